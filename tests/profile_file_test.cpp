// The settings file read and written byte for byte: the layout rules of the system's profile calls, CP932
// values whatever the system's code page, every other line kept, cuts and failures.
#include "harness.h"
#include "profile_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Under code page 932 the system's profile calls read and write a file as the program means it: each case
// is then also asked of them. Under another code page they would take the kanji for other characters.
bool system_reads_cp932() {
    return GetACP() == 932;
}

std::string read_value(const std::string &path, const char *key, size_t cap, int *cut) {
    char value[1024] = "";
    *cut = profile_read(path.c_str(), "crcren", key, "DEF", value, cap);
    return value;
}

std::string system_value(const std::string &path, const char *key, DWORD cap) {
    char value[1024] = "";
    GetPrivateProfileStringA("crcren", key, "DEF", value, cap, path.c_str());
    return value;
}

std::string repeat(const std::string &s, int n) {
    std::string out;
    while (n-- > 0)
        out += s;
    return out;
}

TEST(ProfileFile, ReadsWhatTheProfileCallsRead) {
    const struct {
        std::string content;
        std::string value;
    } cases[] = {
        {"[crcren]\r\nreplace_str=abc\r\n", "abc"},
        {"[crcren]\r\n  replace_str =  abc  \r\n", "abc"},
        {" [ CRCREN ] \r\nREPLACE_STR=abc\r\n", "abc"},
        {"[crcren]\r\nreplace_str=\"a b\"\r\n", "a b"},
        {"[crcren]\r\nreplace_str='abc'\r\n", "abc"},
        {"[crcren]\r\nreplace_str=\"abc\r\n", "\"abc"},
        {"[crcren]\r\nreplace_str=\"\r\n", "\""},
        {"[crcren]\r\nreplace_str=\"\"\r\n", ""},
        {"[crcren]\r\nreplace_str=\r\n", ""},
        {"[crcren]\r\nreplace_str=first\r\nreplace_str=second\r\n", "first"},
        {"[crcren]\r\na=1\r\n[other]\r\n[crcren]\r\nreplace_str=second\r\n", "DEF"},
        {"[crcren]\nreplace_str=lf\n", "lf"},
        {"[crcren]\rreplace_str=cr\r", "cr"},
        {"[crcren]\r\nreplace_str=a=b\r\n", "a=b"},
        {"[crcren]\r\nreplace_str=x\x1a\r\n", "x"},
        {"[crcren]\r\n;replace_str=x\r\n", "DEF"},
        {"[crcren]\r\nreplace_str\r\n", "DEF"},
        {"replace_str=before\r\n[crcren]\r\n", "DEF"},
        {"[crcren\r\nreplace_str=x\r\n", "DEF"},
        {"[crcren]x]\r\nreplace_str=x\r\n", "DEF"},
        {"[crcren] ; note\r\nreplace_str=x\r\n", "x"},
        {"[crcren]\r\n  [other]\r\nreplace_str=x\r\n", "DEF"},
        {"", "DEF"},
        // Double-byte characters: 転 ends in byte 0x5D (]), 表, ソ and 能 in 0x5C; the full-width blank is
        // no blank.
        {"[crcren]転\r\nreplace_str=x\r\n", "x"},
        {"[ゾ]\r\nreplace_str=no\r\n[crcren]\r\nreplace_str=yes\r\n", "yes"},
        {"[crcren]\r\nreplace_str=D:\\表示ソフト能\\\r\n", "D:\\表示ソフト能\\"},
        {"[crcren]\r\nreplace_str=　全角　\r\n", "　全角　"},
    };
    TempDir tmp;
    std::string path = tmp / "p.ini";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content);
        ASSERT_TRUE(write_file(path, c.content));
        int cut = -1;
        EXPECT_EQ(c.value, read_value(path, "replace_str", 200, &cut));
        EXPECT_EQ(0, cut);
        if (system_reads_cp932()) {
            EXPECT_EQ(c.value, system_value(path, "replace_str", 200));
        }
    }
}

TEST(ProfileFile, WritesTheKeysLineAndKeepsEveryOtherLine) {
    const std::string v = "  \tv 表 "; // leading blanks are dropped, trailing ones kept
    const struct {
        const char *what;
        bool missing; // no file yet
        std::string before;
        std::string after;
        bool as_the_system; // the system's call writes the same bytes
    } cases[] = {
        {"new file", true, "", "[crcren]\r\nreplace_str=v 表 \r\n", true},
        {"line replaced", false, "[crcren]\r\nreplace_str=old\r\nuniq_dir=D\r\n",
         "[crcren]\r\nreplace_str=v 表 \r\nuniq_dir=D\r\n", true},
        {"key added to its section", false, "[crcren]\r\nuniq_dir=D\r\n[b]\r\ny=2\r\n",
         "[crcren]\r\nuniq_dir=D\r\nreplace_str=v 表 \r\n[b]\r\ny=2\r\n", true},
        {"section added", false, "[a]\r\nx=1\r\n", "[a]\r\nx=1\r\n[crcren]\r\nreplace_str=v 表 \r\n", true},
        {"last line ended first", false, "[a]\r\nx=1", "[a]\r\nx=1\r\n[crcren]\r\nreplace_str=v 表 \r\n",
         true},
        {"names keep their spelling", false, "[CrcRen]\r\nReplace_Str=old\r\n",
         "[CrcRen]\r\nReplace_Str=v 表 \r\n", true},
        {"first section only", false, "top=1\r\n[crcren]\r\nreplace_str=old\r\n[crcren]\r\nreplace_str=2\r\n",
         "top=1\r\n[crcren]\r\nreplace_str=v 表 \r\n[crcren]\r\nreplace_str=2\r\n", true},
        // The system's call writes the whole file anew, without blank lines, with CR LF and "key=value";
        // here every line but the key's stays as it was.
        {"blank lines, comments and blanks kept", false,
         "; settings\r\n\r\n[a]\r\nx = 1\r\n\r\n[crcren]\r\n  replace_str = old  \r\n\r\n[b]\r\ny=2\r\n",
         "; settings\r\n\r\n[a]\r\nx = 1\r\n\r\n[crcren]\r\nreplace_str=v 表 \r\n\r\n[b]\r\ny=2\r\n", false},
        {"added after the section's last line", false, "[crcren]\r\nuniq_dir=D\r\n\r\n[b]\r\ny=2\r\n",
         "[crcren]\r\nuniq_dir=D\r\nreplace_str=v 表 \r\n\r\n[b]\r\ny=2\r\n", false},
        {"line feeds kept", false, "[crcren]\nreplace_str=old\nuniq_dir=D\n",
         "[crcren]\nreplace_str=v 表 \nuniq_dir=D\n", false},
    };
    TempDir tmp;
    std::string ours = tmp / "ours.ini", theirs = tmp / "theirs.ini";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileW(wide(ours).c_str());
        DeleteFileW(wide(theirs).c_str());
        if (!c.missing) {
            ASSERT_TRUE(write_file(ours, c.before) && write_file(theirs, c.before));
        }
        EXPECT_EQ(0u, profile_write(ours.c_str(), "crcren", "replace_str", v.c_str()));
        EXPECT_EQ(c.after, read_file(ours));
        int cut = -1;
        EXPECT_EQ("v 表", read_value(ours, "replace_str", 200, &cut)) << "trailing blanks are not read";
        if (c.as_the_system && system_reads_cp932()) {
            WritePrivateProfileStringA("crcren", "replace_str", v.c_str(), theirs.c_str());
            EXPECT_EQ(read_file(theirs), read_file(ours));
        }
    }
}

// A line break in a value would make its rest a line of its own: a key of the section, or a section.
TEST(ProfileFile, ValueEndsAtALineBreak) {
    TempDir tmp;
    std::string path = tmp / "p.ini";
    EXPECT_EQ(0u, profile_write(path.c_str(), "crcren", "uniq_dir", "D:\\a\r\n[crcren]\r\nreplace_str=x"));
    EXPECT_EQ("[crcren]\r\nuniq_dir=D:\\a\r\n", read_file(path));
}

// Cut before a whole character, as the profile call cuts under code page 932.
TEST(ProfileFile, LongValueIsCutBeforeAWholeCharacter) {
    const struct {
        std::string value;
        std::string read;
        int cut;
    } cases[] = {
        {std::string(199, 'x'), std::string(199, 'x'), 0},
        {std::string(300, 'x'), std::string(199, 'x'), 1},
        {"a" + repeat("あ", 120), "a" + repeat("あ", 99), 1},
        {"ab" + repeat("あ", 120), "ab" + repeat("あ", 98), 1},
    };
    TempDir tmp;
    std::string path = tmp / "p.ini";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.read.size());
        ASSERT_TRUE(write_file(path, "[crcren]\r\nreplace_str=" + c.value + "\r\n"));
        int cut = -1;
        EXPECT_EQ(c.read, read_value(path, "replace_str", 200, &cut));
        EXPECT_EQ(c.cut, cut);
        if (system_reads_cp932()) {
            EXPECT_EQ(c.read, system_value(path, "replace_str", 200));
        }
    }
}

// A missing file gives the fallback and the open's error, as the profile call does; a folder in the file's
// place can be neither read nor written, and stays as it was.
TEST(ProfileFile, FilesThatCannotBeReadOrWritten) {
    TempDir tmp;
    std::string missing = tmp / "missing.ini";
    int cut = -1;
    SetLastError(1234);
    EXPECT_EQ("DEF", read_value(missing, "replace_str", 200, &cut));
    EXPECT_EQ((DWORD)ERROR_FILE_NOT_FOUND, GetLastError());

    tmp.mkdir("folder.ini");
    std::string folder = tmp / "folder.ini";
    EXPECT_EQ("DEF", read_value(folder, "replace_str", 200, &cut));
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, profile_write(folder.c_str(), "crcren", "replace_str", "v"));
    EXPECT_EQ((DWORD)ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_TRUE(dir_exists(folder));

    std::string present = tmp / "present.ini";
    ASSERT_TRUE(write_file(present, "[crcren]\r\nreplace_str=\r\n"));
    SetLastError(1234);
    EXPECT_EQ("", read_value(present, "replace_str", 200, &cut));
    EXPECT_EQ(0u, GetLastError()) << "an empty value is no error of the file";
}

// Running out of memory leaves the file as it was.
TEST(ProfileFile, WriteWithoutMemoryChangesNothing) {
    TempDir tmp;
    std::string path = tmp / "p.ini";
    ASSERT_TRUE(write_file(path, "[crcren]\r\nreplace_str=old\r\n"));
    LogCapture log;
    heap_fail_after(1); // the file's text is read, its new text finds no memory
    EXPECT_EQ((DWORD)ERROR_NOT_ENOUGH_MEMORY, profile_write(path.c_str(), "crcren", "replace_str", "new"));
    EXPECT_EQ("[crcren]\r\nreplace_str=old\r\n", read_file(path));
    EXPECT_TRUE(log.contains(err_body(ERROR_NOT_ENOUGH_MEMORY, "::GlobalAllocでエラー"))) << log.text();
}

} // namespace
