// Names that come in from the system: one table of names, through the conversion, the walk, the drop, the
// command line and the folder browser. A name code page 932 cannot hold is never used; its best-fit form,
// which the ANSI calls would hand back, is the name of another file here, which must stay untouched.
#include "crc_fixtures.h"
#include "crcren.h"
#include "files.h"
#include "run_context.h"
#include "runs.h"
#include "safety.h"
#include "support/run_test.h"
#include "sysname.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool exists_w(const std::wstring &path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct NameCase {
    const wchar_t *name;
    const char *held;     // its CP932 form, or null when the code page cannot hold it
    const char *shown;    // the form a trace line or a box holds
    const char *best_fit; // what the ANSI calls hand back instead, made as a decoy file; or null
};

// U+00A5 comes back from the ANSI calls as 0x5C, a separator; U+FF5E is 0x8160 in the code page and back.
const NameCase kNames[] = {
    {L"caf\u00e9.txt", NULL, "caf?.txt", "cafe.txt"},
    {L"a\u00a5b.txt", NULL, "a?b.txt", "a\\b.txt"},
    {L"\uD55C\uAE00.txt", NULL, "??.txt", NULL},
    {L"\U0001F600.txt", NULL, "?.txt", NULL},
    {L"\u301Cwave.txt", NULL, "?wave.txt", NULL},
    {L"\uFF5Etilde.txt", "\x81\x60tilde.txt", "\x81\x60tilde.txt", NULL},
    {L"\u8868\u793A\u80FD.txt", "表示能.txt", "表示能.txt", NULL},
    {L"plain.txt", "plain.txt", "plain.txt", NULL},
    {L"\u304B\u3099.txt", NULL, "か?.txt", NULL}, // が as a Mac writes it: か and the combining mark
    {L"\uD55C[12345678].txt", NULL, "?[12345678].txt", NULL},
};

TEST(SysName, OnlyNamesTheCodePageHoldsExactlyAreUsed) {
    for (const NameCase &c : kNames) {
        SCOPED_TRACE(c.shown);
        char name[520] = "x";
        int held = name_from_wide(c.name, name);
        EXPECT_EQ(c.held ? NAME_HELD : NAME_NOT_CP932, held);
        EXPECT_EQ(c.held ? c.held : "", std::string(name));
        char shown[520];
        name_for_log(c.name, shown);
        EXPECT_EQ(c.shown, std::string(shown));
    }
    char small[8];
    EXPECT_EQ(NAME_TOO_LONG, name_from_wide(L"表示能表示", small)) << "10 bytes and the NUL";
    EXPECT_EQ("", std::string(small));
    EXPECT_EQ(NAME_HELD, name_from_wide(L"表示能a", small));
    char cut[6];
    name_for_log(L"表示能", cut);
    EXPECT_EQ("表示", std::string(cut)) << "cut before a whole character";
}

// The UTF-8 form the runs hold a name in.
std::string utf8(const std::wstring &name) {
    char out[4096] = "";
    WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, out, sizeof(out), NULL, NULL);
    return out;
}

TEST(SysName, PathLimitIsTheSystemsInCharacters) {
    std::string japanese = u8"C:\\";
    for (int i = 0; i < 32000; ++i)
        japanese += u8"表";
    EXPECT_EQ(32003, utf8_path_chars(japanese.c_str()));
    EXPECT_TRUE(path_fits_system(japanese.c_str())) << japanese.size() << " bytes";
    EXPECT_FALSE(path_fits_system((japanese + std::string(760, 'a')).c_str()));
    wide_path long_path(japanese.c_str());
    ASSERT_TRUE(long_path.ok());
    EXPECT_EQ(0, wcsncmp(long_path, L"\\\\?\\C:\\表表", 9)) << "the long form, made full";
    wide_path short_path(u8"C:\\dir\\..\\表.txt");
    EXPECT_EQ(std::wstring(L"C:\\dir\\..\\表.txt"), std::wstring(short_path)) << "short paths as given";
    EXPECT_FALSE(wide_path("C:\\\x82\xa0").ok()) << "code page 932 bytes are no UTF-8";
}

// The keeper of a group is the path that sorts first: on names code page 932 holds, the UTF-8 order is the
// one lstrcmpA gives their code page 932 forms (ties between texts the locale calls equal by their bytes).
TEST(SysName, OrderOfNamesIsTheLocalesAsBefore) {
    const char *names[] = {"a",  "A",  "b",  "B",   "a1",         "A1",    "a10",   "a2", "10",
                           "9",  "1",  "ab", "a-b", "-a",         "_a",    " a",    "～", "ぁ",
                           "ｱ",  "ア", "あ", "漢",  "写真",       "写真2", "表示",  "ソ", "能",
                           "ﾞ",  "゛", "ﾟ",  "゜",  "[12345678]", "x.txt", "x.TXT", "ｶﾞ", "ガ",
                           "が", "Ａ", "ａ", "①",   "Ⅰ",          "髙"};
    for (const char *a : names)
        for (const char *b : names) {
            int before = lstrcmpA(a, b);
            if (before == 0)
                before = strcmp(a, b);
            int now = order_names(utf8_of(a).c_str(), utf8_of(b).c_str());
            EXPECT_EQ((before > 0) - (before < 0), (now > 0) - (now < 0)) << a << " vs " << b;
        }
}

// The walk lists every name as itself, the decoys beside them too; a folder named ¥ is entered as itself.
TEST(SysName, WalkListsEveryNameAsItself) {
    TempDir tmp;
    std::wstring root = wide(tmp / "tree");
    CreateDirectoryW(root.c_str(), NULL);
    std::vector<std::string> expected;
    for (const NameCase &c : kNames) {
        ASSERT_TRUE(write_file_w(root + L"\\" + c.name, "x"));
        expected.push_back(utf8(c.name));
    }
    tmp.write("tree\\cafe.txt", "decoy");
    tmp.write("tree\\a\\b.txt", "decoy");
    expected.push_back("cafe.txt");
    expected.push_back("a\\b.txt");
    CreateDirectoryW((root + L"\\d").c_str(), NULL);
    CreateDirectoryW((root + L"\\d\\\u00a5").c_str(), NULL);
    ASSERT_TRUE(write_file_w(root + L"\\d\\\u00a5\\g.txt", "g"));
    ASSERT_TRUE(write_file_w(root + L"\\d\\x.txt", "x"));
    expected.push_back(utf8(L"d\\\u00a5\\g.txt"));
    expected.push_back("d\\x.txt");

    files list(10000);
    LogCapture log;
    list.scan((tmp / "tree").c_str(), 1);
    std::vector<std::string> listed;
    for (DWORD i = 0; i < list.record_count; ++i) {
        std::string path =
            std::string(list.dirs->get(list.records[i].dir)) + list.names->get(list.records[i].name);
        listed.push_back(path.substr((tmp / "tree").size() + 1));
    }
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, listed);
    EXPECT_EQ(0, list.skipped_count);
    EXPECT_TRUE(log.bodies().empty()) << log.text();
}

// A drop handle as Wine's drag and drop builds it: UTF-16 names after a DROPFILES header.
HGLOBAL make_wide_drop(const std::vector<std::wstring> &paths) {
    std::wstring list;
    for (const std::wstring &p : paths)
        list.append(p.c_str(), p.size() + 1);
    HGLOBAL h = GlobalAlloc(GHND, sizeof(DROPFILES) + (list.size() + 1) * sizeof(WCHAR));
    DROPFILES *header = (DROPFILES *)GlobalLock(h);
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    CopyMemory(header + 1, list.c_str(), list.size() * sizeof(WCHAR));
    GlobalUnlock(h);
    return h;
}

// Each table name as a file with the content "abc" (CRC 352441c2), and each best fit as a decoy file.
struct NamedFiles {
    TempDir tmp;
    std::wstring dir;
    std::vector<std::wstring> paths;
    NamedFiles() : dir(wide(tmp.path())) {
        for (const NameCase &c : kNames) {
            paths.push_back(dir + L"\\" + c.name);
            EXPECT_TRUE(write_file_w(paths.back(), "abc"));
            if (c.best_fit)
                tmp.write(c.best_fit, "decoy");
        }
    }
    // Every name is renamed as itself; every decoy keeps its name and content.
    void expect_outcome(const LogCapture &log) const {
        std::vector<std::string> tried = with_prefix(log.bodies(), "CRC計算中:");
        std::vector<std::string> expected_tried;
        for (const NameCase &c : kNames) {
            SCOPED_TRACE(c.shown);
            std::wstring name = c.name;
            std::wstring tagged = name.substr(0, name.size() - 4) + L"[352441c2].txt";
            EXPECT_FALSE(exists_w(dir + L"\\" + name));
            EXPECT_TRUE(exists_w(dir + L"\\" + tagged));
            expected_tried.push_back(tmp / c.shown);
            if (c.best_fit) {
                EXPECT_EQ("decoy", read_file(tmp / c.best_fit));
            }
        }
        EXPECT_EQ(expected_tried, tried);
    }
};

TEST(SysName, DropRenamesEveryNameAsItself) {
    NamedFiles files;
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    SetWindowTextA(w00ctrl_edit1_hwnd, ":F:c.:E");
    LogCapture log;
    app.send(WM_DROPFILES, (WPARAM)make_wide_drop(files.paths));
    files.expect_outcome(log);
    EXPECT_EQ(0, busy_flag);
}

TEST(SysName, CommandLineRenamesEveryNameAsItself) {
    NamedFiles files;
    std::wstring args;
    for (const std::wstring &p : files.paths)
        args += (args.empty() ? L"\"" : L" \"") + p + L"\"";
    // The ANSI string holds the best fits, as the system's own would: only its emptiness counts.
    char ansi[4096] = "";
    WideCharToMultiByte(932, 0, args.c_str(), -1, ansi, sizeof(ansi), NULL, NULL);
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    SetWindowTextA(w00ctrl_edit1_hwnd, ":F:c.:E");
    cmd_line = ansi;
    cmd_line_w = args.c_str();
    LogCapture log;
    app.send(WMMY_PARAMETERS);
    files.expect_outcome(log);
    EXPECT_EQ(0, busy_flag);
}

// What follows the program's name, as the start-up code cuts it for WinMain.
TEST(SysName, ArgumentsFollowTheProgramsName) {
    const struct {
        const wchar_t *command_line;
        const wchar_t *arguments;
    } cases[] = {
        {L"veltdup.exe a.txt b.txt", L"a.txt b.txt"},
        {L"\"C:\\My Tools\\veltdup.exe\" \"a b.txt\"", L"\"a b.txt\""},
        {L"veltdup.exe   a.txt ", L"a.txt "},
        {L"veltdup.exe", L""},
        {L"\"C:\\caf\u00e9\\veltdup.exe\"\tx", L"x"},
        {L"C:\\a\"b c\"\\veltdup.exe y", L"y"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(std::wstring(c.arguments), std::wstring(arguments_of(c.command_line)));
}

// The folder browser replaced by one that answers with a given folder; SHGetPathFromIDListW is the real one.
std::wstring g_chosen;
LPITEMIDLIST WINAPI browse_answering(LPBROWSEINFOW) {
    return ILCreateFromPathW(g_chosen.c_str());
}

// The browsed folder goes into the field as itself, whatever characters it has, and a run reads it whole.
TEST(SysName, BrowsedFolderGoesIntoTheFieldAsItself) {
    TempDir tmp;
    ImportPatch<decltype(&SHBrowseForFolderW)> browser("shell32.dll", "SHBrowseForFolderW", browse_answering);
    ASSERT_TRUE(browser);
    for (const NameCase &c : kNames) {
        SCOPED_TRACE(c.shown);
        g_chosen = wide(tmp.path()) + L"\\" + c.name;
        CreateDirectoryW(g_chosen.c_str(), NULL);
        AppSession app;
        ASSERT_EQ(0, app.start_result());
        SetWindowTextA(w00ctrl_edit401_hwnd, "D:\\before");
        BoxAnswerer boxes;
        SendMessageA(w00ctrl_gp3bt1_hwnd, BM_CLICK, 0, 0);
        WCHAR text[300] = L"";
        GetWindowTextW(w00ctrl_edit401_hwnd, text, 300);
        EXPECT_EQ(g_chosen, std::wstring(text));
        EXPECT_TRUE(boxes.seen().empty());
        path_buf directory;
        EXPECT_EQ(0, read_directory_or_ask(directory));
        EXPECT_EQ(utf8(g_chosen), std::string(directory));
    }
}

// The browser is made of COM objects and needs the thread in a single-threaded apartment while it is open;
// the thread leaves it again afterwards. A thread already in one refuses another kind of apartment.
HRESULT g_apartment_while_browsing;
LPITEMIDLIST WINAPI browse_checking_com(LPBROWSEINFOW) {
    g_apartment_while_browsing = CoInitializeEx(NULL, COINIT_MULTITHREADED);
    if (SUCCEEDED(g_apartment_while_browsing))
        CoUninitialize();
    return NULL;
}

TEST(SysName, BrowserOpensInASingleThreadedApartment) {
    ImportPatch<decltype(&SHBrowseForFolderW)> browser("shell32.dll", "SHBrowseForFolderW",
                                                       browse_checking_com);
    ASSERT_TRUE(browser);
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    g_apartment_while_browsing = S_OK;
    SendMessageA(w00ctrl_gp3bt1_hwnd, BM_CLICK, 0, 0);
    EXPECT_EQ(RPC_E_CHANGED_MODE, g_apartment_while_browsing);
    HRESULT after = CoInitializeEx(NULL, COINIT_MULTITHREADED);
    EXPECT_EQ(S_OK, after) << "the browser's apartment was left";
    if (SUCCEEDED(after))
        CoUninitialize();
}

// A program whose own path the code page cannot hold would write its settings and its report through a best
// fit, elsewhere: it runs without both, and says so in the log and in the final box.
const wchar_t kUnheldProgram[] = L"C:\\caf\u00e9\\veltdup.exe";
DWORD WINAPI module_file_name_unheld(HMODULE, LPWSTR path, DWORD size) {
    lstrcpynW(path, kUnheldProgram, (int)size);
    return lstrlenW(kUnheldProgram);
}

TEST(SysName, ProgramPathTheCodePageCannotHoldRunsWithoutSettingsAndReport) {
    TempDir tmp;
    tmp.write("tree\\a\\x.txt", "same");
    tmp.write("tree\\b\\x.txt", "same");
    DeleteFileA(report_path().c_str());
    {
        ImportPatch<decltype(&GetModuleFileNameW)> own_path("kernel32.dll", "GetModuleFileNameW",
                                                            module_file_name_unheld);
        ASSERT_TRUE(own_path);
        LogCapture log;
        AppSession app;
        ASSERT_EQ(0, app.start_result());
        EXPECT_TRUE(log.contains(
            "プログラムのパスをCP932で表せないため設定ファイルを使いません:C:\\caf?\\veltdup.exe"))
            << log.text();
        SetWindowTextA(w00ctrl_edit1_hwnd, ":F:c.:E");
        BoxAnswerer boxes;
        check_duplicates((tmp / "tree").c_str());
        EXPECT_TRUE(log.contains("プログラムのパスをCP932で表せないため重複ファイル一覧ファイルを使いません:"
                                 "C:\\caf?\\veltdup.exe"));
        ASSERT_EQ(1u, boxes.seen().size());
        EXPECT_EQ("☆　重複ファイルがありました ☆", boxes.seen()[0].caption);
        EXPECT_EQ("処理ファイル数　         2件\n重複ファイル数　         1件\n\n"
                  "重複ファイル一覧ファイルは作れませんでした\n"
                  "（プログラムのパスをCP932で表せないか、長すぎます）\n",
                  boxes.seen()[0].text);
        EXPECT_EQ((UINT)(MB_OK | MB_TOPMOST), boxes.seen()[0].flags);
        EXPECT_EQ(0, app.close());
    }
    EXPECT_FALSE(file_exists(report_path()));
    EXPECT_FALSE(file_exists(settings_path()));
}

// A drive-like tree: the Recycle Bin holding the only other copy of a live photo (the bin's $R name is what
// its restore needs), an old bin and System Restore's folder without attributes, desktop.ini and Thumbs.db
// (hidden and system) beside the user's files, an empty bin in a folder of its own. Hidden alone is the
// user's own file.
const DWORD kHiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
const int kWindowsItems = 8; // the first level of each of Windows' own items below

void build_drive(const TempDir &tmp, const std::string &drive) {
    std::string d = drive + "\\";
    tmp.write(d + "$RECYCLE.BIN\\S-1-5-21-1\\$RAB12CD.jpg", "photo");
    tmp.write(d + "$RECYCLE.BIN\\S-1-5-21-1\\$IAB12CD.jpg", "restore information");
    tmp.write(d + "RECYCLER\\$Rold[12345678].txt", "stale tag");
    tmp.write(d + "System Volume Information\\tracking.log", "restore point");
    tmp.write(d + "photos\\desktop.ini", "[.ShellClassInfo]");
    tmp.write(d + "music\\desktop.ini", "[.ShellClassInfo]");
    tmp.write(d + "photos\\Thumbs.db", "thumbnails");
    tmp.write(d + "named\\desktop.ini", "[.ShellClassInfo] LocalizedResourceName");
    tmp.mkdir(d + "old\\$RECYCLE.BIN");
    tmp.mkdir(d + "gone");
    tmp.write(d + "photos\\a.jpg", "photo");
    tmp.write(d + ".hidden.txt", "mine");
    for (const char *item : {"$RECYCLE.BIN", "photos\\desktop.ini", "music\\desktop.ini", "photos\\Thumbs.db",
                             "named\\desktop.ini", "old\\$RECYCLE.BIN"})
        ASSERT_TRUE(SetFileAttributesA((tmp / (d + item)).c_str(), kHiddenSystem)) << item;
    ASSERT_TRUE(SetFileAttributesA((tmp / (d + ".hidden.txt")).c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_EQ(kHiddenSystem, GetFileAttributesA((tmp / (d + "photos\\Thumbs.db")).c_str()) & kHiddenSystem);
}

// Windows' own entries of a snapshot: everything below them, with their contents.
std::vector<std::pair<std::string, std::string>> windows_items(const std::string &root) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &entry : snapshot_tree(root))
        for (const char *item :
             {"$RECYCLE.BIN", "RECYCLER", "System Volume Information", "desktop.ini", "Thumbs.db"})
            if (entry.first.find(item) != std::string::npos) {
                out.push_back(entry);
                break;
            }
    return out;
}

std::string with_count(const char *line, int count) {
    char text[128];
    wsprintfA(text, line, count);
    return text;
}

class WindowsOwn : public RunTest {};

// No job enters, renames, marks, verifies or removes what Windows keeps for itself, and each final box counts
// it on a line of its own; the user's files, the hidden one among them, are handled as always.
TEST_F(WindowsOwn, EveryJobLeavesThemAlone) {
    struct Job {
        const char *name;
        int (*run)(const char *);
        const char *caption; // of the final box; null: the job has none
        std::string text;
    };
    const std::string windows_line = with_count(windows_own_line, kWindowsItems);
    const Job jobs[] = {
        {"duplicate check", check_duplicates, "☆　重複ファイルはありませんでした ☆",
         "処理ファイル数　         2件\n" + windows_line},
        {"tag removal", remove_crc_tags, "☆　CRCはずし　☆",
         "対象外のファイルがあります\n\n" + windows_line +
             "\n他のプログラムが使用中のファイルなどは、元の名前のまま残っています\n"},
        {"verify", verify_crc_tags, "☆　CRCはすべて一致しました ☆",
         "検証したファイル　         0件\nCRC不一致　         0件\n読めなかったファイル　         0件\n"
         "CRCタグなし　         2件\n" +
             windows_line},
        {"tidy", [](const char *dir) { return tidy_dir(dir); }, NULL, ""},
    };
    for (size_t i = 0; i < sizeof(jobs) / sizeof(jobs[0]); ++i) {
        const Job &job = jobs[i];
        SCOPED_TRACE(job.name);
        std::string drive = "drive" + std::to_string(i);
        build_drive(tmp, drive);
        std::string drive_root = tmp / drive;
        TreeGuard drive_guard(drive_root, tmp / ("sentinel" + std::to_string(i)));
        auto before = windows_items(drive_root);
        BoxAnswerer job_boxes;
        LogCapture job_log;
        job.run(drive_root.c_str());

        EXPECT_EQ(before, windows_items(drive_root));
        EXPECT_EQ("", drive_guard.contents_kept());
        EXPECT_EQ("", drive_guard.sentinel_kept());
        EXPECT_TRUE(job_log.contains("Windowsが管理する項目のため除外:" + drive_root + "\\$RECYCLE.BIN"))
            << job_log.text();
        EXPECT_TRUE(
            job_log.contains("Windowsが管理する項目のため除外:" + drive_root + "\\photos\\desktop.ini"));
        if (!job.caption) {
            EXPECT_TRUE(job_boxes.seen().empty());
            EXPECT_FALSE(dir_exists(drive_root + "\\gone"));
            EXPECT_TRUE(dir_exists(drive_root + "\\old\\$RECYCLE.BIN"));
            continue;
        }
        ASSERT_EQ(1u, job_boxes.seen().size());
        EXPECT_EQ(job.caption, job_boxes.seen()[0].caption);
        EXPECT_EQ(job.text, job_boxes.seen()[0].text);
        if (i == 0) {
            char photo[32], mine[32];
            wsprintfA(photo, "\\photos\\a[%08x].jpg", crc_of("photo"));
            wsprintfA(mine, "\\.hidden[%08x].txt", crc_of("mine"));
            EXPECT_EQ("", read_file(report_path()));
            EXPECT_TRUE(file_exists(drive_root + photo)) << names_text(drive_root);
            EXPECT_TRUE(file_exists(drive_root + mine)) << names_text(drive_root);
        } else {
            EXPECT_EQ("", drive_guard.unchanged());
        }
    }
}

// A dropped item Windows keeps for itself is left as it is, like one found by a walk.
TEST_F(WindowsOwn, DroppedOrNamedItemsAreLeftAlone) {
    build_drive(tmp, "drive");
    guard_tree("drive");
    run_context ctx = run_context::unpaced();
    ctx.take_template();
    for (const char *item : {"photos\\desktop.ini", "$RECYCLE.BIN\\S-1-5-21-1\\$RAB12CD.jpg",
                             "System Volume Information\\tracking.log"}) {
        SCOPED_TRACE(item);
        EXPECT_EQ(1, rename_path(ctx, (root + "\\" + item).c_str()));
        EXPECT_TRUE(log.contains("Windowsが管理する項目のため除外:" + root + "\\" + item));
    }
    EXPECT_EQ("", guard().unchanged());
    EXPECT_EQ(0, rename_path(ctx, (root + "\\.hidden.txt").c_str())) << "hidden alone is the user's own";
}

} // namespace
