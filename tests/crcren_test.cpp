// The CRC rename of one file: outcomes, files on disk afterwards and the exact trace lines.
#include "harness.h"
#include "crcren.h"
#include "crc_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tree holds pairs of a path relative to the temp dir and the file's content. A path ending in a
// backslash stands for a directory, whose content stays empty. Cases build their files from it,
// and it is compared with snapshot_tree.
typedef std::vector<std::pair<std::string, std::string>> Tree;

// "abc" has the CRC 0x352441C2.
const std::string kHead[] = {"\tGetFileAttributes()によるファイル存在確認", "\tCRC32の計算",
                             "\tすでに値が設定されていないか確認"};

// Every call that finds a file logs these four lines before it decides: the progress line with the
// full path, the existence check, the CRC and the check for a tag already present.
std::vector<std::string> lines_until_check(const std::string &path) {
    return {"CRC計算中:" + path, kHead[0], kHead[1], kHead[2]};
}

// A rename adds the lines for building the new name and for MoveFile, the quoted from and to
// paths, and the normal end line.
std::vector<std::string> renamed_lines(const std::string &from, const std::string &to) {
    std::vector<std::string> lines = lines_until_check(from);
    for (std::string line : {"\t変換後のファイル名を作成", "\tMoveFile()の実行"})
        lines.push_back(line);
    lines.push_back("\t変換前 \"" + from + "\"");
    lines.push_back("\t変換後 \"" + to + "\"");
    lines.push_back("*** crcren 正常終了 ***");
    return lines;
}

// An existing tag ends the call right after the tag check, with its own end line and no rename
// lines.
std::vector<std::string> already_lines(const std::string &path) {
    std::vector<std::string> lines = lines_until_check(path);
    lines.push_back("*** crcren 終了(すでにCRC値が設定されている) ***");
    return lines;
}

// A failed move logs the error body for MoveFile() right after the MoveFile line, and no end line
// follows.
std::vector<std::string> move_failed_lines(const std::string &path, DWORD error) {
    std::vector<std::string> lines = lines_until_check(path);
    for (std::string line : {"\t変換後のファイル名を作成", "\tMoveFile()の実行"})
        lines.push_back(line);
    lines.push_back(err_body(error, "MoveFile()"));
    return lines;
}

// A directory or missing path stops after the existence check, so the CRC and tag lines are
// absent.
std::vector<std::string> not_a_file_lines(const std::string &path) {
    return {"CRC計算中:" + path, kHead[0], "*** crcren 終了(ファイルがありません) ***"};
}

// The tagged name and all 26 lettered names from aaa[352441c2]a.txt to aaa[352441c2]z.txt are
// taken, so no candidate is left; the case expects result 1, ERROR_ALREADY_EXISTS and the same
// tree.
Tree all_letters_taken() {
    Tree tree = {{"aaa.txt", "abc"}, {"aaa[352441c2].txt", "taken"}};
    for (char letter = 'a'; letter <= 'z'; ++letter)
        tree.push_back({std::string("aaa[352441c2]") + letter + ".txt", "taken"});
    return tree;
}

// This takes its copy by value and sorts the expected entries, so a case may list them in any
// order.
Tree sorted(Tree tree) {
    std::sort(tree.begin(), tree.end());
    return tree;
}

TEST(Crcren, Cases) {
    enum Lines { RENAMED, ALREADY, MOVE_FAILED, NOT_A_FILE };
    // Result 0 covers both a rename and an existing tag. The tag check is not case sensitive: an
    // upper-case tag with the lower-case template still counts. A tag in a directory of the path
    // counts too.
    struct Case {
        const char *name;
        const char *name_template;
        Tree before;
        std::string target;
        int result;
        Tree after;
        Lines lines;
        std::string new_name; // the renamed file, or the error of a failed move
        DWORD error;
    } cases[] = {
        {"renamed",
         ":F:c.:E",
         {{"aaa.txt", "abc"}},
         "aaa.txt",
         0,
         {{"aaa[352441c2].txt", "abc"}},
         RENAMED,
         "aaa[352441c2].txt",
         0},
        {"empty file: eight digits",
         ":F:c.:E",
         {{"e.txt", ""}},
         "e.txt",
         0,
         {{"e[00000000].txt", ""}},
         RENAMED,
         "e[00000000].txt",
         0},
        {"already tagged, upper case",
         ":F:c.:E",
         {{"aaa[352441C2].txt", "abc"}},
         "aaa[352441C2].txt",
         0,
         {{"aaa[352441C2].txt", "abc"}},
         ALREADY,
         "",
         0},
        {"already tagged, lower case",
         ":F:C.:E",
         {{"aaa[352441c2].txt", "abc"}},
         "aaa[352441c2].txt",
         0,
         {{"aaa[352441c2].txt", "abc"}},
         ALREADY,
         "",
         0},
        {"tag in a directory of the path",
         ":F:c.:E",
         {{"x[352441C2]\\aaa.txt", "abc"}},
         "x[352441C2]\\aaa.txt",
         0,
         {{"x[352441C2]\\", ""}, {"x[352441C2]\\aaa.txt", "abc"}},
         ALREADY,
         "",
         0},
        {"another tag is kept",
         ":F:C.:E",
         {{"aaa[12345678].txt", "abc"}},
         "aaa[12345678].txt",
         0,
         {{"aaa[12345678][352441C2].txt", "abc"}},
         RENAMED,
         "aaa[12345678][352441C2].txt",
         0},
        {"name taken: letter a",
         ":F:c.:E",
         {{"aaa.txt", "abc"}, {"aaa[352441c2].txt", "other"}},
         "aaa.txt",
         0,
         {{"aaa[352441c2].txt", "other"}, {"aaa[352441c2]a.txt", "abc"}},
         RENAMED,
         "aaa[352441c2]a.txt",
         0},
        {"a taken too: letter b",
         ":F:c.:E",
         {{"aaa.txt", "abc"}, {"aaa[352441c2].txt", "1"}, {"aaa[352441c2]a.txt", "2"}},
         "aaa.txt",
         0,
         {{"aaa[352441c2].txt", "1"}, {"aaa[352441c2]a.txt", "2"}, {"aaa[352441c2]b.txt", "abc"}},
         RENAMED,
         "aaa[352441c2]b.txt",
         0},
        {"all 26 letters taken", ":F:c.:E", all_letters_taken(), "aaa.txt", 1, all_letters_taken(),
         MOVE_FAILED, "", ERROR_ALREADY_EXISTS},
        {"target directory missing",
         "nodir\\:F.:E",
         {{"aaa.txt", "abc"}},
         "aaa.txt",
         1,
         {{"aaa.txt", "abc"}},
         MOVE_FAILED,
         "",
         ERROR_PATH_NOT_FOUND},
        {"a directory", ":F:c.:E", {{"folder\\", ""}}, "folder", 1, {{"folder\\", ""}}, NOT_A_FILE, "", 0},
        {"a missing path",
         ":F:c.:E",
         {{"aaa.txt", "abc"}},
         "gone.txt",
         1,
         {{"aaa.txt", "abc"}},
         NOT_A_FILE,
         "",
         0},
    };
    // One field serves every case; each case sets its own template text before its call.
    TemplateField field("");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const auto &f : c.before)
            if (f.first.back() == '\\')
                dir.mkdir(f.first.substr(0, f.first.size() - 1));
            else
                dir.write(f.first, f.second);
        field.set(c.name_template);
        std::string path = dir / c.target;
        // Marker values show whether crcren wrote its outputs. Only a rename changes them; every
        // other outcome leaves both as they were.
        DWORD crc = 0x5A5A5A5A;
        char new_name[1024] = "untouched";
        LogCapture log;
        EXPECT_EQ(c.result, crcren(path.c_str(), &crc, new_name, NULL));

        EXPECT_EQ(sorted(c.after), snapshot_tree(dir.path()));
        std::vector<std::string> expected;
        switch (c.lines) {
        case RENAMED:
            // The expected to-path joins the temp dir and the case's new_name, so a lettered name
            // such as aaa[352441c2]a.txt appears in the 変換後 line.
            expected = renamed_lines(path, dir / c.new_name);
            break;
        case ALREADY:
            expected = already_lines(path);
            break;
        case MOVE_FAILED:
            expected = move_failed_lines(path, c.error);
            break;
        case NOT_A_FILE:
            expected = not_a_file_lines(path);
            break;
        }
        EXPECT_EQ(expected, log.bodies());
        if (c.lines == RENAMED) {
            EXPECT_EQ(c.new_name, new_name);
            EXPECT_NE(0x5A5A5A5Au, crc);
        } else {
            EXPECT_STREQ("untouched", new_name);
            EXPECT_EQ(0x5A5A5A5Au, crc);
        }
    }
}

TEST(Crcren, OutputsAreOptionalAndCarryTheCrc) {
    TempDir dir;
    dir.write("a.txt", "abc");
    dir.write("b.txt", "abc");
    TemplateField field(":F:c.:E");
    LogCapture log;
    // All three outputs may be null, and the file is still renamed.
    EXPECT_EQ(0, crcren((dir / "a.txt").c_str(), NULL, NULL, NULL));
    DWORD crc = 0;
    // With only the crc pointer given, it receives 0x352441C2, the CRC of "abc".
    EXPECT_EQ(0, crcren((dir / "b.txt").c_str(), &crc, NULL, NULL));
    EXPECT_EQ(0x352441C2u, crc);
    EXPECT_TRUE(file_exists(dir / "a[352441c2].txt"));
    EXPECT_TRUE(file_exists(dir / "b[352441c2].txt"));
}

TEST(Crcren, CancelDuringTheCrcLeavesTheFileAndEndsAfterTheCrcLine) {
    TempDir dir;
    // The content is large enough that the CRC step reaches a cancel poll before it finishes.
    std::string content = pattern(300000, 21);
    dir.write("big.bin", content);
    TemplateField field(":F:c.:E");
    std::string path = dir / "big.bin";
    LogCapture log;
    {
        // The window answers cancel from the first poll on. Its scope closes before the checks, so
        // the cancel message is reset.
        PollWindow window(1);
        EXPECT_EQ(1, crcren(path.c_str(), NULL, NULL, NULL));
    }
    // The cancel lands inside the CRC step: the log ends with the CRC line, with no end line, and
    // big.bin keeps its name and bytes.
    std::vector<std::string> expected = {"CRC計算中:" + path, kHead[0], kHead[1]};
    EXPECT_EQ(expected, log.bodies());
    EXPECT_EQ((Tree{{"big.bin", content}}), snapshot_tree(dir.path()));
}

std::string repeat(const std::string &text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// The letter goes before the last dot of the final component only. A dot in a directory, as in
// d.x\README, does not count, and a trailing dot stays after the letter.
TEST(Crcren, LetteredName) {
    struct Case {
        std::string new_path;
        char letter;
        int result;
        std::string expected;
    } cases[] = {
        {"d\\aaa[1234abcd].txt", 'a', 0, "d\\aaa[1234abcd]a.txt"},
        {"d\\a.b.txt", 'z', 0, "d\\a.bz.txt"},
        {"d\\README[1234abcd].", 'b', 0, "d\\README[1234abcd]b."},
        {"d.x\\README", 'c', 0, "d.x\\READMEc"},
        {utf8_of("d\\表ソ.能"), 'a', 0, utf8_of("d\\表ソa.能")},
        {"d\\my file.txt", 'a', 0, "d\\my filea.txt"},
        {"d\\a.b c", 'a', 0, "d\\a.b ca"}, // a blank after the last dot: no extension, as the system sees it
        {std::string(1019, 'n') + ".txt", 'a', 1, ""}, // 1024 bytes with the letter: no room for the NUL
    };
    for (const Case &c : cases) {
        char candidate[1024];
        // A result of 1 means the lettered name does not fit the buffer, and candidate is then not
        // checked.
        EXPECT_EQ(c.result, lettered_name(candidate, c.new_path.c_str(), c.letter)) << c.new_path;
        if (c.result == 0) {
            EXPECT_EQ(c.expected, candidate);
        }
    }
    // The system's limit counts UTF-16 characters, the "\\?\" form included.
    path_buf candidate;
    // 表 is one UTF-16 unit but three UTF-8 bytes, so this path is far beyond 1024 bytes yet within
    // the UTF-16 limit. The subtraction leaves room for exactly the one letter, so adding "x"
    // makes the next call fail.
    std::string longest = "C:\\" + repeat(u8"表", 32767 - 8 - 1 - 3 - 4 - 1) + ".txt";
    EXPECT_EQ(0, lettered_name(candidate, longest.c_str(), 'a'));
    EXPECT_EQ(1, lettered_name(candidate, (longest + "x").c_str(), 'a'));
}

} // namespace
