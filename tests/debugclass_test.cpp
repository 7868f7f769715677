// The trace log: line formats, the error line, both sinks and the bounds of its buffers.
#include "harness.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

TEST(TraceLog, PlainLineHasTheLongTimePrefixAndCrLf) {
    LogCapture log;
    EXPECT_EQ(0, TraceLog.log("WinMain:==start=="));
    std::string all = log.text();
    std::regex line(
        R"(\d{4}/\d\d/\d\d\((Sun|Mon|Tue|Wed|Thu|Fri|Sat)\) \d\d:\d\d:\d\d\.\d{3} WinMain:==start==\r\n)");
    EXPECT_TRUE(std::regex_match(all, line)) << all;
}

TEST(TraceLog, BracketLinesPadAndCut) {
    LogCapture log;
    TraceLog.log(TraceLog.start_fmt, "src\\base_syswm", "WM_CLOSE");
    TraceLog.log(TraceLog.end_fmt, "src\\a_module_name_longer_than_thirty", "AN_EVENT_LONGER_THAN_16");
    auto bodies = log.bodies();
    ASSERT_EQ(2u, bodies.size());
    EXPECT_EQ("src\\base_syswm                :WM_CLOSE        :===START===", bodies[0]);
    EXPECT_EQ("src\\a_module_name_longer_than_:AN_EVENT_LONGER_:=== END ===", bodies[1]);
}

TEST(TraceLog, ErrorLineQuotesTheSystemTextWithoutItsLineBreak) {
    LogCapture log;
    SetLastError(1234);
    EXPECT_EQ(0, TraceLog.log_error(5, "CreateFile():%s", "x.txt"));
    EXPECT_EQ(1234u, GetLastError()) << "the writer must leave the caller's last error alone";
    TraceLog.log_error(2, "ReadFile()");
    TraceLog.log_error(0, "plain %d", 7);
    TraceLog.log_error(0x7FFFFFF0, "unknown"); // no system text for it
    auto bodies = log.bodies();
    ASSERT_EQ(4u, bodies.size());
    ASSERT_FALSE(system_text(5).empty());
    EXPECT_EQ("ERR(0005):\"" + system_text(5) + "\" 情報 CreateFile():x.txt", bodies[0]);
    EXPECT_EQ("ERR(0002):\"" + system_text(2) + "\" 情報 ReadFile()", bodies[1]);
    EXPECT_EQ("plain 7", bodies[2]);
    EXPECT_EQ("ERR(2147483632):\"\" 情報 unknown", bodies[3]);
}

// The program asks the system's text through its import, so a text of the test's own can be handed in for a
// code of the test's own.
const DWORD kMarkedCode = 0x7FFFFFF1;
const DWORD kForeignCode = 0x7FFFFFF2;
// The arguments pointer as void *: the same pointer, without the attributes of va_list a template drops.
typedef DWORD(WINAPI *FormatMessageFn)(DWORD, LPCVOID, DWORD, DWORD, LPWSTR, DWORD, void *);
FormatMessageFn g_real_format;
DWORD WINAPI marked_text(DWORD flags, LPCVOID source, DWORD code, DWORD language, LPWSTR buffer, DWORD size,
                         void *args) {
    const WCHAR *text = code == kMarkedCode    ? L"100% %s %d %1 %%\r\n"
                        : code == kForeignCode ? L"ファイル caf\u00e9 \u00a5 \U0001F600 表示\r\n"
                                               : NULL;
    if (!text)
        return g_real_format(flags, source, code, language, buffer, size, args);
    lstrcpynW(buffer, text, size);
    return lstrlenW(buffer);
}

// A system text may hold percent signs and insert marks: the line must quote it as it stands.
TEST(TraceLog, SystemTextIsCopiedNotExpanded) {
    LogCapture log;
    {
        ImportPatch<FormatMessageFn> format("kernel32.dll", "FormatMessageW", marked_text);
        ASSERT_TRUE(format);
        g_real_format = format.real();
        TraceLog.log_error(kMarkedCode, "CreateFile():%s", "x.txt");
    }
    // The arguments of the caller's own format are copied as they stand too.
    TraceLog.log("%s", "100% %s %d");
    auto bodies = log.bodies();
    ASSERT_EQ(2u, bodies.size());
    EXPECT_EQ("ERR(2147483633):\"100% %s %d %1 %%\" 情報 CreateFile():x.txt", bodies[0]);
    EXPECT_EQ("100% %s %d", bodies[1]);
}

// The log is CP932 whatever the system's code page: the system's text comes in its CP932 form, "?" for each
// character the code page has no code for (never a best fit: ¥ would read as a backslash).
TEST(TraceLog, SystemTextIsWrittenInCp932) {
    LogCapture log;
    {
        ImportPatch<FormatMessageFn> format("kernel32.dll", "FormatMessageW", marked_text);
        ASSERT_TRUE(format);
        g_real_format = format.real();
        TraceLog.log_error(kForeignCode, "ReadFile()");
    }
    ASSERT_EQ(1u, log.bodies().size());
    EXPECT_EQ("ERR(2147483634):\"ファイル caf? ? ? 表示\" 情報 ReadFile()", log.bodies()[0]);
}

TEST(TraceLog, LongLinesAreCutAt1023WhateverTheArguments) {
    LogCapture log;
    std::string huge(5000, 'x');
    TraceLog.log("%s", huge.c_str());
    TraceLog.log_error(2, "%s%s%s", huge.c_str(), huge.c_str(), huge.c_str());
    TraceLog.log(TraceLog.start_fmt, huge.c_str(), huge.c_str());
    auto lines = log.lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(1023u, lines[0].size());
    EXPECT_EQ(1023u, lines[1].size());
    EXPECT_EQ(29u + 30 + 1 + 16 + 12, lines[2].size());
}

TEST(TraceLog, CutNeverSplitsADoubleByteCharacter) {
    LogCapture log;
    std::string kanji;
    while (kanji.size() < 2000)
        kanji += "表";
    TraceLog.log("%s", kanji.c_str());
    std::string line = log.lines().at(0);
    EXPECT_LE(line.size(), 1023u);
    EXPECT_GE(line.size(), 1022u);
    EXPECT_EQ(0u, (line.size() - 29) % 2) << "a lead byte was left without its trail byte";
}

TEST(TraceLog, ShortTimePrefix) {
    LogCapture log;
    TraceLog.long_time = 0;
    TraceLog.log("short");
    TraceLog.long_time = 1;
    std::string all = log.text();
    EXPECT_TRUE(std::regex_match(all, std::regex(R"(\d\d/\d\d \d\d:\d\d:\d\d short\r\n)"))) << all;
}

TEST(TraceLog, LogPathIsTheExecutableNameWithLog) {
    char exe[MAX_PATH];
    GetModuleFileNameA(NULL, exe, sizeof(exe));
    std::string expected = std::string(exe) + "\\..\\veltdup_tests.log";
    EXPECT_EQ(expected, TraceLog.log_path);
}

TEST(TraceLog, FileSinkCreatesThenAppends) {
    TempDir dir;
    std::string path = dir / "trace.log";
    debugclass writer;
    writer.to_console = 0;
    writer.to_file = 1;
    lstrcpyA(writer.log_path, path.c_str());
    writer.log("first");
    ASSERT_TRUE(file_exists(path));
    std::string after_first = read_file(path);
    EXPECT_EQ("first\r\n", log_body(after_first));

    debugclass later; // a later run of the program appends to the same file
    later.to_console = 0;
    later.to_file = 1;
    lstrcpyA(later.log_path, path.c_str());
    later.log_error(3, "second");
    std::string all = read_file(path);
    ASSERT_EQ(0u, all.find(after_first));
    std::string second = all.substr(after_first.size());
    EXPECT_EQ("ERR(0003):\"" + system_text(3) + "\" 情報 second\r\n", log_body(second));
}

TEST(TraceLog, FileSinkThatCannotOpenChangesNothingElse) {
    LogCapture log;
    debugclass writer;
    writer.to_file = 1;
    lstrcpyA(writer.log_path, "Z:\\no\\such\\directory\\x.log");
    SetLastError(77);
    EXPECT_EQ(0, writer.log("still on the console"));
    EXPECT_EQ(77u, GetLastError());
    EXPECT_EQ(std::vector<std::string>{"still on the console"}, log.bodies());
}

TEST(TraceLog, JapaneseLiteralIsCompiledToCp932) {
    // A lost -fexec-charset flag would make this UTF-8.
    const unsigned char expected[] = {0x8F, 0x64, 0x95, 0xA1, 0x95, 0x5C, 0x5C, 0};
    EXPECT_STREQ((const char *)expected, "重複表\\");
}

} // namespace
