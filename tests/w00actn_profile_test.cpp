// The settings file: first run, round trip, cut values, an empty template, a file that can't be written and
// the name taken from the executable's.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The path as the program builds it and writes it into its error lines.
std::string ini_as_logged() {
    WCHAR exe[MAX_PATH];
    GetModuleFileNameW(NULL, exe, MAX_PATH);
    return cp932(exe) + "\\..\\veltdup_tests.ini";
}

// Start-up with a settings file prepared (AppSession always starts without one); reset_app_state() ends it.
int start_with_settings(const std::string &content) {
    reset_app_state();
    EXPECT_TRUE(write_file(settings_path(), content));
    return app_start(GetModuleHandleA(NULL), (LPSTR) "");
}

int close_window() {
    PostMessageA(main_hwnd, WM_CLOSE, 0, 0);
    return app_run();
}

// Error lines of a profile call. A present but empty key leaves the last error at 0 under Wine, and a line
// with code 0 has no "ERR(...)" head: count the lines by their end.
int count_errors(const LogCapture &log, const std::string &call) {
    std::string tail = call + " " + ini_as_logged();
    int n = 0;
    for (const std::string &b : log.bodies())
        if (b.size() >= tail.size() && b.compare(b.size() - tail.size(), tail.size(), tail) == 0)
            ++n;
    return n;
}

std::string repeat(const std::string &s, int n) {
    std::string out;
    while (n-- > 0)
        out += s;
    return out;
}

TEST(Settings, FirstRunShowsTheDefaultsAndCreatesTheFile) {
    reset_app_state();
    ASSERT_FALSE(file_exists(settings_path()));
    LogCapture log;
    ASSERT_EQ(0, app_start(GetModuleHandleA(NULL), (LPSTR) ""));
    EXPECT_EQ(":F:c.:E", window_text(w00ctrl_edit1_hwnd));
    EXPECT_EQ("", window_text(w00ctrl_edit401_hwnd));
    EXPECT_EQ(1, count_errors(log, "GetPrivateProfileString()")) << "the empty uniq_dir only" << log.text();
    EXPECT_EQ(0, close_window());
    EXPECT_EQ(0, count_errors(log, "WritePrivateProfileString()"));
    EXPECT_EQ("[crcren]\r\nreplace_str=:F:c.:E\r\nuniq_dir=\r\n", read_file(settings_path()));
    reset_app_state();
}

TEST(Settings, RoundTripOfBothFields) {
    const std::string templ = "(整理中):F:C.:E";
    const std::string dir = "C:\\files\\表示ソフト能\\"; // trail bytes 0x5C, and a real backslash at the end
    reset_app_state();
    ASSERT_EQ(0, app_start(GetModuleHandleA(NULL), (LPSTR) ""));
    put_window_text(w00ctrl_edit1_hwnd, templ);
    put_window_text(w00ctrl_edit401_hwnd, dir);
    ASSERT_EQ(0, close_window());
    std::string saved = read_file(settings_path());
    EXPECT_EQ("[crcren]\r\nreplace_str=" + templ + "\r\nuniq_dir=" + dir + "\r\n", saved);

    LogCapture log;
    ASSERT_EQ(0, start_with_settings(saved));
    EXPECT_EQ(templ, window_text(w00ctrl_edit1_hwnd));
    EXPECT_EQ(dir, window_text(w00ctrl_edit401_hwnd));
    EXPECT_EQ(0, count_errors(log, "GetPrivateProfileString()"));
    reset_app_state();
}

// The template keeps at most 199 bytes, and never half a character: WM_GETTEXT would cut one in two. The
// directory is never stored cut (a cut can name a sibling folder) nor in a best fit: the file keeps the last
// value that fitted whole, and the log says why.
TEST(Settings, OverLongFieldsAreStoredCut) {
    const std::string kept = "D:\\kept";
    const struct {
        const char *name;
        std::string text;
        std::string stored;   // the template as stored
        const char *line;     // the trace line of the template's cut, or null
        const char *dir_line; // the trace line of a directory not stored, or null
    } cases[] = {
        {"199 bytes fit", std::string(199, 'x'), std::string(199, 'x'), NULL, NULL},
        {"300 bytes", std::string(300, 'x'), std::string(199, 'x'), "replace_str: 199 バイトで切りました",
         "uniq_dir: 199バイトを超えるため保存しません"},
        {"ends on a whole character", "a" + repeat("あ", 120), "a" + repeat("あ", 99),
         "replace_str: 199 バイトで切りました", "uniq_dir: 199バイトを超えるため保存しません"},
        {"would end inside one", "ab" + repeat("あ", 120), "ab" + repeat("あ", 98),
         "replace_str: 198 バイトで切りました", "uniq_dir: 199バイトを超えるため保存しません"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, start_with_settings("[crcren]\r\nreplace_str=:F:c.:E\r\nuniq_dir=" + kept + "\r\n"));
        put_window_text(w00ctrl_edit1_hwnd, c.text);
        put_window_text(w00ctrl_edit401_hwnd, c.text);
        LogCapture log;
        ASSERT_EQ(0, close_window());
        std::string dir = c.dir_line ? kept : c.text;
        EXPECT_EQ("[crcren]\r\nreplace_str=" + c.stored + "\r\nuniq_dir=" + dir + "\r\n",
                  read_file(settings_path()));
        EXPECT_EQ(c.line != NULL, c.line && log.contains(c.line));
        EXPECT_EQ(c.dir_line != NULL, c.dir_line && log.contains(c.dir_line)) << log.text();
        reset_app_state();
    }
}

// A directory the code page cannot hold would come back as a best fit, another folder: it is not stored.
TEST(Settings, DirectoryTheCodePageCannotHoldIsNotStored) {
    ASSERT_EQ(0, start_with_settings("[crcren]\r\nreplace_str=:F:c.:E\r\nuniq_dir=D:\\kept\r\n"));
    SendMessageW(w00ctrl_edit401_hwnd, WM_SETTEXT, 0, (LPARAM)L"D:\\caf\u00e9");
    LogCapture log;
    ASSERT_EQ(0, close_window());
    EXPECT_EQ("[crcren]\r\nreplace_str=:F:c.:E\r\nuniq_dir=D:\\kept\r\n", read_file(settings_path()));
    EXPECT_TRUE(log.contains("uniq_dir: CP932で表せない文字があるため保存しません")) << log.text();
    reset_app_state();
}

// A stored directory longer than the read can hold is not loaded cut: the field stays empty.
TEST(Settings, StoredDirectoryIsLoadedWholeOrNotAtAll) {
    std::string long_dir = "D:\\" + std::string(1100, 'd');
    LogCapture log;
    ASSERT_EQ(0, start_with_settings("[crcren]\r\nreplace_str=:F:c.:E\r\nuniq_dir=" + long_dir + "\r\n"));
    EXPECT_EQ("", window_text(w00ctrl_edit401_hwnd));
    EXPECT_TRUE(log.contains("uniq_dir: 長すぎるため読み込みません"));
    reset_app_state();
    std::string fits = "D:\\" + std::string(300, 'd'); // whole in the field; a run refuses it with a box
    ASSERT_EQ(0, start_with_settings("[crcren]\r\nreplace_str=:F:c.:E\r\nuniq_dir=" + fits + "\r\n"));
    EXPECT_EQ(fits, window_text(w00ctrl_edit401_hwnd));
    reset_app_state();
}

// A file written or edited by hand keeps what the program does not own: other sections, comments, blank
// lines.
TEST(Settings, OtherLinesOfTheFileAreKept) {
    const std::string before =
        "; 手で書いた行\r\n[crcren]\r\nreplace_str=(整理中):F:C.:E\r\n\r\n[other]\r\nkey=値\r\n";
    ASSERT_EQ(0, start_with_settings(before));
    EXPECT_EQ("(整理中):F:C.:E", window_text(w00ctrl_edit1_hwnd));
    put_window_text(w00ctrl_edit401_hwnd, "D:\\表示");
    ASSERT_EQ(0, close_window());
    EXPECT_EQ("; "
              "手で書いた行\r\n[crcren]\r\nreplace_str=(整理中):F:C.:E\r\nuniq_dir=D:\\表示\r\n\r\n[other]"
              "\r\nkey=値\r\n",
              read_file(settings_path()));
    reset_app_state();
}

TEST(Settings, EmptySavedTemplateStaysEmpty) {
    LogCapture log;
    ASSERT_EQ(0, start_with_settings("[crcren]\r\nreplace_str=\r\nuniq_dir=D:\\files\\jpg\r\n"));
    EXPECT_EQ("", window_text(w00ctrl_edit1_hwnd)) << "the default only replaces a missing key";
    EXPECT_EQ("D:\\files\\jpg", window_text(w00ctrl_edit401_hwnd));
    EXPECT_EQ(1, count_errors(log, "GetPrivateProfileString()"));
    reset_app_state();
}

// A folder where the file should be: nothing can be written there.
TEST(Settings, UnwritableFileIsLoggedAndTheProgramStillEnds) {
    reset_app_state();
    ASSERT_TRUE(CreateDirectoryW(wide(settings_path()).c_str(), NULL));
    LogCapture log;
    ASSERT_EQ(0, app_start(GetModuleHandleA(NULL), (LPSTR) ""));
    EXPECT_EQ(":F:c.:E", window_text(w00ctrl_edit1_hwnd));
    EXPECT_EQ(0, close_window());
    EXPECT_EQ(2, count_errors(log, "WritePrivateProfileString()")) << log.text();
    EXPECT_EQ("WinMain:== end ==", log.bodies().back());
    RemoveDirectoryW(wide(settings_path()).c_str());
    reset_app_state();
}

// The real program under another name, in a folder of its own: its settings file takes that name.
TEST(Settings, RenamedProgramUsesItsOwnName) {
    TempDir tmp;
    ASSERT_TRUE(CopyFileW(wide(built_program()).c_str(), wide(tmp / "ツール.exe").c_str(), FALSE));
    ProgramRun run = run_and_close(tmp / "ツール.exe");
    EXPECT_EQ(0u, run.exit_code);
    EXPECT_EQ("[crcren]\r\nreplace_str=:F:c.:E\r\nuniq_dir=\r\n", read_file(tmp / "ツール.ini"));
    EXPECT_FALSE(file_exists(tmp / "veltdup.ini"));
}

TEST(Settings, ProgramExitsWithZeroWhenItCannotSave) {
    TempDir tmp;
    ASSERT_TRUE(CopyFileW(wide(built_program()).c_str(), wide(tmp / "velt.exe").c_str(), FALSE));
    tmp.mkdir("velt.ini");
    ProgramRun run = run_and_close(tmp / "velt.exe");
    EXPECT_EQ(0u, run.exit_code);
    std::string tail = " 情報 WritePrivateProfileString() " + (tmp / "velt.exe") + "\\..\\velt.ini\r\n";
    size_t first = run.out.find(tail);
    ASSERT_NE(std::string::npos, first) << run.out;
    EXPECT_NE(std::string::npos, run.out.find(tail, first + 1)) << "one line per key";
    EXPECT_NE(std::string::npos, run.out.find(" WinMain:== end ==\r\n"));
}

} // namespace
