// CrcTags in names and the name template.
#include "harness.h"
#include "crctag.h"
#include "crc_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The UTF-8 form of a code page 932 text; false when a byte of it is no character of the code page.
bool utf8_of_cp932(const std::string &cp932, std::string *out) {
    if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, cp932.c_str(), -1, NULL, 0) == 0)
        return false;
    *out = utf8_of(cp932);
    return true;
}

TEST(CrcTag, ByteClassTables) {
    struct Case {
        const unsigned char *table;
        const char *name;
        int byte;
        int expected;
    } cases[] = {
        {lead_byte_table, "lead", 0x80, 0},   {lead_byte_table, "lead", 0x81, 1},
        {lead_byte_table, "lead", 0x9F, 1},   {lead_byte_table, "lead", 0xA0, 0},
        {lead_byte_table, "lead", 0xE0, 1},   {lead_byte_table, "lead", 0xEF, 1},
        {lead_byte_table, "lead", 0xF0, 0},   {trail_byte_table, "trail", 0x3F, 0},
        {trail_byte_table, "trail", 0x40, 1}, {trail_byte_table, "trail", 0x5B, 1},
        {trail_byte_table, "trail", 0x7E, 1}, {trail_byte_table, "trail", 0x7F, 0},
        {trail_byte_table, "trail", 0x80, 1}, {trail_byte_table, "trail", 0xFC, 1},
        {trail_byte_table, "trail", 0xFD, 0}, {hex_value_table, "hex", '0', 1},
        {hex_value_table, "hex", '9', 10},    {hex_value_table, "hex", 'A', 11},
        {hex_value_table, "hex", 'f', 16},    {hex_value_table, "hex", 'g', 0},
        {hex_value_table, "hex", 0xA3, 0},    {bracket_table, "bracket", '[', 1},
        {bracket_table, "bracket", ']', 2},   {bracket_table, "bracket", '{', 0},
        {bracket_table, "bracket", '}', 0},   {bracket_table, "bracket", '(', 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, c.table[c.byte]) << c.name << " " << std::hex << c.byte;
    int brackets = 0;
    for (int b = 0; b < 256; ++b)
        brackets += bracket_table[b] != 0;
    EXPECT_EQ(2, brackets);
}

TEST(CrcTag, FindAndCheck) {
    struct Case {
        const char *text;
        int result;
        DWORD value;
        int position;
    } cases[] = {
        {"aaaa[12345678][abcd0000].txt", 0, 0xABCD0000, 14},
        {"aaaa[12345678][wwwwwwww].txt", 0, 0x12345678, 4},
        {"aaaa-12345678.txt", 1, 0, 0},
        {"aaaa[abcdef].txt", 1, 0, 0},
        {"aaaa[crc00000000].txt", 1, 0, 0},
        {"aaaa[123456789].txt", 1, 0, 0},
        {"aaaa{12345678}.txt", 1, 0, 0},
        {"[12345678]", 0, 0x12345678, 0},
        {"[1234567]", 1, 0, 0},
        {"", 1, 0, 0},
        {"[DeadBeef]", 0, 0xDEADBEEF, 0},
        {"[00000000]", 0, 0, 0},
        {"x[FFFFFFFF]", 0, 0xFFFFFFFF, 1},
        {"[あいうえ].txt", 1, 0, 0}, // eight bytes, none of them an ASCII digit
        {"a\x83\x5B"
         "12345678].txt",
         1, 0, 0},                                       // aゼ12345678].txt: the "[" is half of ゼ
        {"x\x83[12345678]", 1, 0, 0},                    // the same with a lead byte before a literal "["
        {"ゼ[12345678]", 0, 0x12345678, 2},              // a whole character before the tag
        {"\x81 [12345678]", 0, 0x12345678, 2},           // a lead byte without its trail byte is one byte
        {"表[11111111]ソ[22222222]", 0, 0x22222222, 14}, // trail bytes 0x5C on the way
        {"[[12345678]]", 0, 0x12345678, 1},
        {"[12345678].[ABCDEF01", 0, 0x12345678, 0},
        {"d:\\x[0000ABCD]\\aaa.txt", 0, 0x0000ABCD, 4},
    };
    // The runs hold names in UTF-8: each code page 932 text as the name it stands for, its position counted
    // in UTF-8. A byte that is no character of the code page stands for no name.
    int tried = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string text;
        if (!utf8_of_cp932(c.text, &text))
            continue;
        ++tried;
        int position_utf8 = (int)utf8_of(std::string(c.text, c.result == 0 ? c.position : 0)).size();
        DWORD value = 0x5A5A5A5A;
        int position = -7;
        EXPECT_EQ(c.result, find_crc_tag(text.c_str(), &value, &position));
        EXPECT_EQ(c.result == 0 ? c.value : 0x5A5A5A5A, value);
        EXPECT_EQ(c.result == 0 ? position_utf8 : -7, position);
        DWORD no_position = 0x5A5A5A5A;
        EXPECT_EQ(c.result, find_crc_tag(text.c_str(), &no_position, NULL));
        EXPECT_EQ(value, no_position);
        EXPECT_EQ(c.result, check_crc_tag(c.value, text.c_str()));
        EXPECT_EQ(1, check_crc_tag(c.value ^ 1, text.c_str())) << "another value never matches";
    }
    EXPECT_EQ(21, tried);
}

// Names code page 932 cannot hold are read character by character; the position is in UTF-8 bytes.
TEST(CrcTag, NamesBeyondTheCodePage) {
    const struct {
        const char *text;
        int result;
        int position;
    } cases[] = {
        {u8"café[12345678].txt", 0, 5},     {u8"\uD55C[12345678].txt", 0, 3},
        {u8"\u304B\u3099[12345678]", 0, 6}, // が as a Mac writes it
        {u8"\U0001F600[12345678]", 0, 4},   {u8"\u301C[1234567].txt", 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        DWORD value = 0;
        int position = -7;
        EXPECT_EQ(c.result, find_crc_tag(c.text, &value, &position));
        if (c.result == 0) {
            EXPECT_EQ(0x12345678u, value);
            EXPECT_EQ(c.position, position);
        }
    }
}

TEST(NameTemplate, Expansions) {
    struct Case {
        const char *name_template;
        const char *name;
        DWORD crc;
        const char *expected;
    } cases[] = {
        {":F:c.:E", "aaa.txt", 0x1234ABCD, "aaa[1234abcd].txt"},
        {":F:C.:E", "aaa.txt", 0x1234ABCD, "aaa[1234ABCD].txt"},
        {"(20030328整理中):F:C.:E", "aaa.txt", 0x1234ABCD, "(20030328整理中)aaa[1234ABCD].txt"},
        {":F.:E", "aaa.txt", 0x1234ABCD, "aaa.txt"},
        {":F:c.:E", "README", 0x1234ABCD, "README[1234abcd]."},
        {"::F", "aaa.txt", 0x1234ABCD, "F"},
        {":f-:e", "aaa.txt", 1, "aaa-txt"},
        {":F:x.:E", "aaa.txt", 1, "aaa.txt"},
        {":F:c.:E:", "aaa.txt", 0x0000ABCD, "aaa[0000abcd].txt"},
        {":F:C.:E", "aaa[12345678].txt", 0xABCDEF00, "aaa[12345678][ABCDEF00].txt"},
        {":C:F.:E", "aaa[12345678].txt", 0xABCDEF00, "[ABCDEF00]aaa[12345678].txt"},
        {":F:c.:E", "a.b.tar", 0xFFFFFFFF, "a.b[ffffffff].tar"},
        {":F:c.:E", ".hidden", 0, "[00000000].hidden"},
        {"表:F_:E", "ソ能.表", 0, "表ソ能_表"},
        {"copy of :F.:E", "aaa.txt", 0, "copy of aaa.txt"},
    };
    TempDir dir;
    dir.mkdir("sub");
    TemplateField field("");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name_template) + " " + c.name);
        std::string path = dir / "sub" + "\\" + c.name;
        dir.write(std::string("sub\\") + c.name, "x");
        field.set(c.name_template);
        char new_path[1024];
        ASSERT_EQ(0, expand_name_template(c.crc, utf8_of(path).c_str(), new_path));
        EXPECT_EQ(utf8_of(dir / "sub" + "\\" + c.expected), new_path);
        DeleteFileA(path.c_str());
    }
}

TEST(NameTemplate, FieldTextIsReadCutTo199Bytes) {
    TempDir dir;
    dir.write("aaa.txt", "x");
    std::string long_template(250, 'x');
    TemplateField field(long_template.c_str());
    char new_path[1024];
    ASSERT_EQ(0, expand_name_template(0, (dir / "aaa.txt").c_str(), new_path));
    EXPECT_EQ(dir / std::string(199, 'x'), new_path);
}

TEST(NameTemplate, ShortAliasGivesTheLongName) {
    TempDir dir;
    dir.write("a long file name.text", "x");
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir / "a long file name.text").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    FindClose(h);
    ASSERT_NE('\0', found.cAlternateFileName[0]);
    TemplateField field(":F:c.:E");
    char new_path[1024];
    ASSERT_EQ(0, expand_name_template(0x1234ABCD, (dir / found.cAlternateFileName).c_str(), new_path));
    EXPECT_EQ(dir / "a long file name[1234abcd].text", new_path);
}

// The duplicate check passes the name its listing reported: it is taken as it stands, with no lookup (a
// listed name that differs from the path's shows which one was used).
TEST(NameTemplate, ListedNameIsTakenWithoutALookup) {
    TempDir dir;
    TemplateField field(":F:c.:E");
    char new_path[1024];
    ASSERT_EQ(0, expand_name_template(0x1234ABCD, (dir / "not there.txt").c_str(), new_path, "listed.jpg"));
    EXPECT_EQ(dir / "listed[1234abcd].jpg", new_path);
}

TEST(NameTemplate, MissingFileAndOverlongResultsFailWithALine) {
    TempDir dir;
    std::string long_name = std::string(200, 'n') + ".txt";
    dir.write(long_name, "x");
    TemplateField field(":F:F:F:F:F:F:c.:E"); // six times 200 bytes: more than the 1023 the caller has
    LogCapture log;
    char new_path[1024];
    EXPECT_EQ(1, expand_name_template(0, (dir / "gone.txt").c_str(), new_path));
    EXPECT_EQ(1, expand_name_template(0, (dir / long_name).c_str(), new_path));
    std::string too_long_path =
        dir.path() + "\\" + std::string(33000, 'p') + ".txt"; // beyond the system's limit
    EXPECT_EQ(1, expand_name_template(0, too_long_path.c_str(), new_path));
    std::vector<std::string> expected = {
        err_body(ERROR_FILE_NOT_FOUND, "FindFirstFile()"),
        err_body(ERROR_FILENAME_EXCED_RANGE, "expand_name_template():" + (dir / long_name)),
        err_body(ERROR_FILENAME_EXCED_RANGE, "expand_name_template():" + too_long_path).substr(0, 994),
    };
    std::vector<std::string> bodies = log.bodies();
    ASSERT_EQ(3u, bodies.size());
    bodies[2] = bodies[2].substr(0, 994); // the trace line itself is cut at 1023 bytes
    EXPECT_EQ(expected, bodies);
}

} // namespace
