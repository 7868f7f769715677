// The verify run on a real tree: every tagged file read and checked against its rightmost tag, the report,
// the final box, no name changed; and the keys that start it from the button.
#include "crc_fixtures.h"
#include "runs.h"
#include "safety.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string hex(DWORD value, bool upper = false) {
    char text[16];
    wsprintfA(text, upper ? "%08lX" : "%08lx", value);
    return text;
}

std::string verify_report_path() {
    char exe[MAX_PATH];
    GetModuleFileNameA(NULL, exe, sizeof(exe));
    PathRemoveFileSpecA(exe);
    return std::string(exe) + "\\crccheck.txt";
}

void write_verify_report(const std::string &content) {
    write_file(verify_report_path(), content);
}

std::string counts_text(int verified, int mismatched, int unreadable, int untagged) {
    char text[512];
    wsprintfA(
        text,
        "検証したファイル　%10d件\nCRC不一致　%10d件\n読めなかったファイル　%10d件\nCRCタグなし　%10d件\n",
        verified, mismatched, unreadable, untagged);
    return text;
}

// One tree with every case: the report lists the problems in the walk's order, the box counts them, and
// no name changes.
TEST(CrcVerify, EveryTaggedFileIsCheckedAgainstItsRightmostTag) {
    AppSession app;
    TempDir tmp;
    std::string root = tmp / "tree";
    const std::string good = "good content", changed = "changed content", two = "two tags";
    std::string changed_bytes = changed;
    changed_bytes.back() ^= 1; // its last byte, after it was tagged
    struct Entry {
        std::string name;
        std::string content;
        std::string line; // its report line with <R> for the tree, or "" when it is fine
    } entries[] = {
        {"a\\lower[" + hex(crc_of(good)) + "].txt", good, ""},
        {"a\\upper[" + hex(crc_of(good), true) + "].txt", good, ""},
        {"b\\changed[" + hex(crc_of(changed)) + "].jpg", changed_bytes,
         "NG\t" + hex(crc_of(changed)) + "\t" + hex(crc_of(changed_bytes)) + "\t<R>\\b\\changed[" +
             hex(crc_of(changed)) + "].jpg"},
        {"b\\rightmost_wrong[" + hex(crc_of(two)) + "][12345678].txt", two,
         "NG\t12345678\t" + hex(crc_of(two)) + "\t<R>\\b\\rightmost_wrong[" + hex(crc_of(two)) +
             "][12345678].txt"},
        {"b\\rightmost_right[12345678][" + hex(crc_of(two)) + "].txt", two, ""},
        {"c\\untagged.txt", "no tag here", ""},
        {"c\\held[" + hex(crc_of("held")) + "].txt", "held",
         "ERR\t<R>\\c\\held[" + hex(crc_of("held")) + "].txt"},
        {"c\\empty[00000000].txt", "", ""},
        {"c\\marked[" + hex(crc_of(good)) + "].txt.@duplicate@", good, ""},
    };
    std::string expected_report;
    for (const Entry &e : entries) {
        tmp.write("tree\\" + e.name, e.content);
        if (!e.line.empty()) {
            std::string line = e.line;
            line.replace(line.find("<R>"), 3, root);
            expected_report += line + "\r\n";
        }
    }
    TreeGuard guard(root, tmp / "sentinel");
    write_verify_report("an earlier report\r\n");
    HANDLE hold = CreateFileA((root + "\\c\\held[" + hex(crc_of("held")) + "].txt").c_str(), GENERIC_READ, 0,
                              NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hold);
    BoxAnswerer boxes;
    LogCapture log;
    EXPECT_EQ(0, verify_crc_tags(root.c_str()));
    CloseHandle(hold);

    EXPECT_EQ(expected_report, read_file(verify_report_path()));
    ASSERT_EQ(1u, boxes.seen().size());
    const BoxSeen &box = boxes.seen()[0];
    EXPECT_EQ("☆　CRC不一致がありました ☆", box.caption);
    EXPECT_EQ(counts_text(7, 2, 1, 1) + "\n結果ファイル\n" + verify_report_path() +
                  "\nを開きますか？\n「はい　」---ファイルを開く\n「いいえ」---ファイルを開きません\n",
              box.text);
    EXPECT_EQ((UINT)(MB_YESNO | MB_TOPMOST), box.flags);
    EXPECT_EQ(IDYES, box.default_id);
    EXPECT_EQ(main_hwnd, box.owner_passed);
    EXPECT_EQ("", guard.unchanged());
    EXPECT_EQ("", guard.sentinel_kept());
}

// Every tag right: the OK box with the four counts, and a report with no line.
TEST(CrcVerify, AllTagsRightGivesTheOkBoxAndAnEmptyReport) {
    AppSession app;
    TempDir tmp;
    std::string root = tmp / "tree";
    tmp.write("tree\\x[" + hex(crc_of("x")) + "].txt", "x");
    tmp.write("tree\\plain.txt", "plain");
    TreeGuard guard(root, tmp / "sentinel");
    write_verify_report("an earlier report\r\n");
    BoxAnswerer boxes;
    EXPECT_EQ(0, verify_crc_tags(root.c_str()));
    EXPECT_EQ("", read_file(verify_report_path()));
    EXPECT_TRUE(file_exists(verify_report_path()));
    ASSERT_EQ(1u, boxes.seen().size());
    EXPECT_EQ("☆　CRCはすべて一致しました ☆", boxes.seen()[0].caption);
    EXPECT_EQ(counts_text(1, 0, 0, 1), boxes.seen()[0].text);
    EXPECT_EQ((UINT)(MB_OK | MB_TOPMOST), boxes.seen()[0].flags);
    EXPECT_EQ("", guard.unchanged());
}

// A cancel ends the run without a verdict: no report written, no final box.
TEST(CrcVerify, CancelledRunWritesNoReportAndShowsNoResult) {
    AppSession app;
    TempDir tmp;
    std::string root = tmp / "tree";
    tmp.write("tree\\x[12345678].txt", "not its tag");
    write_verify_report("an earlier report\r\n");
    BoxAnswerer boxes;
    app.send(WMMY_PRE_EXEC);
    PostMessageA(w00ctrl_button5_hwnd, BM_CLICK, 0, 0); // dispatched by the run's first poll
    EXPECT_EQ(1, verify_crc_tags(root.c_str()));
    app.send(WMMY_POST_EXEC);
    EXPECT_EQ("an earlier report\r\n", read_file(verify_report_path()));
    ASSERT_EQ(1u, boxes.seen().size());
    EXPECT_EQ("キャンセルします", boxes.seen()[0].text);
}

// Which keys the button reads: Ctrl alone verifies, without asking; Shift, with Ctrl or not, asks whether to
// remove the tags; no key runs the duplicate check.
TEST(CrcVerify, CtrlStartsTheVerifyAndShiftStillAsksForTheTagRemoval) {
    struct Case {
        const char *what;
        bool shift, ctrl;
        const char *first_caption;
        const char *banner; // the run's banner in the log, or null when none ran
    } cases[] = {
        {"Ctrl", false, true, "☆　CRC不一致がありました ☆",
         "                           CRCタグ検証                          "},
        {"Ctrl and Shift", true, true, "☆　確認　☆", NULL},
        {"Shift", true, false, "☆　確認　☆", NULL},
        {"no key", false, false, "☆　重複ファイルはありませんでした ☆",
         "                         新重複チェック                         "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HeldKeys keys;
        ASSERT_TRUE(keys.patched());
        if (c.shift)
            keys.press(VK_SHIFT);
        if (c.ctrl)
            keys.press(VK_CONTROL);
        AppSession app;
        TempDir tmp;
        std::string root = tmp / "tree";
        tmp.write("tree\\damaged[12345678].txt", "not what the tag says");
        TreeGuard guard(root, tmp / "sentinel");
        SetWindowTextA(w00ctrl_edit401_hwnd, root.c_str());
        BoxAnswerer boxes;
        boxes.answer(IDNO);
        LogCapture log;
        SendMessageA(w00ctrl_button3_hwnd, BM_CLICK, 0, 0);
        ASSERT_EQ(1u, boxes.seen().size());
        EXPECT_EQ(c.first_caption, boxes.seen()[0].caption);
        if (c.banner) {
            EXPECT_TRUE(log.contains(c.banner));
        }
        EXPECT_EQ(std::string::npos, log.text().find("CRCタグ削除")) << "No was answered";
        EXPECT_EQ("", guard.unchanged());
        EXPECT_EQ(0, busy_flag);
    }
}

} // namespace
