// Files dropped on the real window: each renamed in turn, the overall bar before each, cancel, long paths.
#include "harness.h"
#include "crc32.h"
#include "crc_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A drop handle as the shell builds it: a DROPFILES header, then the names, each ended by a NUL, and one more
// NUL. The shell and Wine's drag and drop write UTF-16 names (wide); older senders CP932 ones.
HGLOBAL make_drop(const std::vector<std::string> &paths, bool wide = false) {
    std::wstring list;
    std::string ansi_list;
    for (const std::string &p : paths) {
        std::wstring w = ::wide(p);
        list.append(w.c_str(), w.size() + 1);
        ansi_list.append(p.c_str(), p.size() + 1);
    }
    size_t bytes = wide ? (list.size() + 1) * sizeof(wchar_t) : ansi_list.size() + 1;
    HGLOBAL h = GlobalAlloc(GHND, sizeof(DROPFILES) + bytes);
    DROPFILES *header = (DROPFILES *)GlobalLock(h);
    header->pFiles = sizeof(DROPFILES);
    header->pt.x = 12;
    header->pt.y = 34;
    header->fWide = wide;
    if (wide)
        CopyMemory(header + 1, list.c_str(), list.size() * sizeof(wchar_t));
    else
        CopyMemory(header + 1, ansi_list.data(), ansi_list.size());
    GlobalUnlock(h);
    return h;
}

size_t index_of(const std::vector<std::string> &bodies, const std::string &body) {
    return std::find(bodies.begin(), bodies.end(), body) - bodies.begin();
}

const char kPreExec[] = "src\\w00actn_nowloading        :WMMY_PRE_EXEC   :=== END ===";
const char kPostExec[] = "src\\w00actn_nowloading        :WMMY_POST_EXEC  :=== END ===";

void expect_idle() {
    EXPECT_EQ(0, busy_flag);
    EXPECT_EQ(0, cancel_flag);
    EXPECT_TRUE(GetWindowLongA(main_hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) << "drops accepted again";
}

TEST(DragDrop, ThreeFilesRenamedWithTheOverallBarBeforeEach) {
    TempDir dir;
    dir.write("a.txt", "abc");
    dir.write("b.txt", pattern(300000, 1));
    dir.write("c.txt", "");
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    SetWindowTextA(w00ctrl_edit1_hwnd, ":F:c.:E");
    EXPECT_TRUE(GetWindowLongA(main_hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
    LogCapture log;
    app.send(WM_DROPFILES, (WPARAM)make_drop({dir / "a.txt", dir / "b.txt", dir / "c.txt"}));

    std::vector<std::string> bodies = log.bodies();
    EXPECT_EQ((std::vector<std::string>{"0", "0", "333", "666"}), with_prefix(bodies, "nNewPos : "))
        << "the busy state's reset, then one value before each file";
    EXPECT_EQ((std::vector<std::string>{dir / "a.txt", dir / "b.txt", dir / "c.txt"}),
              with_prefix(bodies, "CRC計算中:"));
    EXPECT_EQ(3u, with_prefix(bodies, "*** crcren 正常終了").size());
    EXPECT_LT(index_of(bodies, kPreExec), index_of(bodies, "CRC計算中:" + (dir / "a.txt")));
    EXPECT_LT(index_of(bodies, "*** crcren 正常終了 ***"), index_of(bodies, kPostExec));
    EXPECT_EQ("src\\w00actn_dragdrop          :WM_DROPFILES    :=== END ===", bodies.back());

    std::string b = pattern(300000, 1);
    char b_name[32];
    wsprintfA(b_name, "b[%08lx].txt", ~crc32_update_bytes(0xFFFFFFFF, b.data(), b.size()));
    auto expected = std::vector<std::pair<std::string, std::string>>{
        {"a[352441c2].txt", "abc"}, {b_name, b}, {"c[00000000].txt", ""}};
    EXPECT_EQ(expected, snapshot_tree(dir.path()));
    // The first bar shows the last block of the last non-empty file.
    EXPECT_EQ(1000, (int)SendMessageA(w00ctrl_progbar1_hwnd, PBM_GETPOS, 0, 0));
    expect_idle();
}

TEST(DragDrop, AFolderIsSkippedAndTheFileBesideItRenamed) {
    TempDir dir;
    dir.mkdir("folder");
    dir.write("folder\\inside.txt", "x");
    dir.write("a.txt", "abc");
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    SetWindowTextA(w00ctrl_edit1_hwnd, ":F:c.:E");
    LogCapture log;
    app.send(WM_DROPFILES, (WPARAM)make_drop({dir / "folder", dir / "a.txt"}));
    std::vector<std::string> bodies = log.bodies();
    EXPECT_EQ((std::vector<std::string>{"0", "0", "500"}), with_prefix(bodies, "nNewPos : "));
    EXPECT_EQ(1u, with_prefix(bodies, "*** crcren 終了(ファイルがありません) ***").size());
    auto expected = std::vector<std::pair<std::string, std::string>>{
        {"a[352441c2].txt", "abc"}, {"folder\\", ""}, {"folder\\inside.txt", "x"}};
    EXPECT_EQ(expected, snapshot_tree(dir.path()));
    expect_idle();
}

TEST(DragDrop, CloseDuringTheFirstFileCancelsTheRestAndLeavesTheWindowIdle) {
    TempDir dir;
    dir.write("a.txt", pattern(300000, 2));
    dir.write("b.txt", "abc");
    dir.write("c.txt", "abc");
    auto before = snapshot_tree(dir.path());
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    SetWindowTextA(w00ctrl_edit1_hwnd, ":F:c.:E");
    BoxAnswerer boxes;
    LogCapture log;
    // Waits in the queue until the first cancel poll pumps it, inside the CRC of the first file.
    PostMessageA(main_hwnd, WM_CLOSE, 0, 0);
    app.send(WM_DROPFILES, (WPARAM)make_drop({dir / "a.txt", dir / "b.txt", dir / "c.txt"}));

    std::vector<std::string> bodies = log.bodies();
    ASSERT_EQ(1u, boxes.seen().size());
    EXPECT_EQ("キャンセルします", boxes.seen()[0].text);
    EXPECT_EQ((std::vector<std::string>{dir / "a.txt"}), with_prefix(bodies, "CRC計算中:"));
    EXPECT_EQ((std::vector<std::string>{"0", "0"}), with_prefix(bodies, "nNewPos : "));
    EXPECT_EQ(before, snapshot_tree(dir.path()));
    EXPECT_LT(index_of(bodies, "\tCRC32の計算"), index_of(bodies, kPostExec));
    EXPECT_TRUE(IsWindow(main_hwnd));
    expect_idle();
}

// A path beyond the system's limit is refused whole, never cut (a cut name could be another file's); any
// shorter one is handed on.
TEST(DragDrop, APathBeyondTheSystemsLimitIsRefusedNeverCut) {
    TempDir dir;
    dir.write("a.txt", "abc");
    std::string base = dir.path() + "\\";
    std::string fits = base + std::string(300, 'f');            // no such file: tried all the same
    std::string too_long = base + std::string(PATH_CHARS, 'l'); // no room within the limit
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    SetWindowTextA(w00ctrl_edit1_hwnd, ":F:c.:E");
    LogCapture log;
    app.send(WM_DROPFILES, (WPARAM)make_drop({fits, too_long, dir / "a.txt"}));
    std::vector<std::string> bodies = log.bodies();
    EXPECT_EQ((std::vector<std::string>{fits, dir / "a.txt"}), with_prefix(bodies, "CRC計算中:"));
    std::string refused = err_body(ERROR_FILENAME_EXCED_RANGE, "DragQueryFile():" + base + "lll");
    EXPECT_EQ(1u, with_prefix(bodies, refused).size()) << log.text();
    EXPECT_EQ((std::vector<std::string>{"0", "0", "333", "666"}), with_prefix(bodies, "nNewPos : "));
    EXPECT_TRUE(file_exists(dir / "a[352441c2].txt"));
    expect_idle();
}

// The names as the shell and Wine's drag and drop hand them over: UTF-16. A Japanese path of well over 260
// characters is renamed through the system's long form.
TEST(DragDrop, WideNamesOfAnyLengthAreRenamed) {
    TempDir dir;
    dir.write("テスト 1.txt", "abc");
    std::string base = dir.path() + "\\";
    // Components of 80 characters: under Wine one name takes at most 255 bytes of UTF-8 on the Unix side.
    std::string part;
    for (int i = 0; i < 80; ++i)
        part += "あ";
    std::string long_name = part + "\\" + part + "\\" + part + "\\" + part;
    dir.write(long_name + ".txt", "abc");
    ASSERT_GT(MultiByteToWideChar(932, 0, (base + long_name).c_str(), -1, NULL, 0), 300);
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    SetWindowTextA(w00ctrl_edit1_hwnd, ":F:c.:E");
    LogCapture log;
    app.send(WM_DROPFILES, (WPARAM)make_drop({dir / "テスト 1.txt", base + long_name + ".txt"}, true));
    std::vector<std::string> bodies = log.bodies();
    EXPECT_EQ((std::vector<std::string>{dir / "テスト 1.txt", base + long_name + ".txt"}),
              with_prefix(bodies, "CRC計算中:"));
    EXPECT_TRUE(file_exists(dir / "テスト 1[352441c2].txt"));
    EXPECT_TRUE(GetFileAttributesW((L"\\\\?\\" + wide(base + long_name + "[352441c2].txt")).c_str()) !=
                INVALID_FILE_ATTRIBUTES);
    expect_idle();
}

} // namespace
