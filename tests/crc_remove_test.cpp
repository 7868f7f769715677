// The CRC tag removal run on real trees: every tag cut out from the right, taken names left alone.
#include "runs.h"
#include "safety.h"
#include "support/run_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<WPARAM> *s_progress;
int record_progress(HWND, UINT, WPARAM wp, LPARAM) {
    s_progress->push_back(wp);
    return 0;
}

class CrcRemove : public RunTest {};

struct NameCase {
    const char *before;
    const char *after;
};

TEST_F(CrcRemove, EveryTagIsCutOutFromTheRight) {
    const std::vector<NameCase> cases = {
        {"aaa[12345678].txt", "aaa.txt"},           {"bbb[12345678][abcd0000].txt", "bbb.txt"},
        {"ccc [12345678] (2).txt", "ccc  (2).txt"}, {"ddd{12345678}.txt", "ddd{12345678}.txt"},
        {"eee[1234567].txt", "eee[1234567].txt"},   {"fff[123456789].txt", "fff[123456789].txt"},
        {"表[ABCDEF01]ソ.txt", "表ソ.txt"},         {"下\\能[00000000]", "下\\能"},
    };
    for (const NameCase &c : cases)
        tmp.write(std::string("tree\\") + c.before, c.before);
    guard_tree();
    EXPECT_EQ(0, remove_crc_tags(root.c_str()));

    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.before);
        EXPECT_EQ(std::string(c.before), read_file(root + "\\" + c.after));
    }
    std::vector<std::string> lines = {
        "/*【コメント】--------------------------------------------------",
        "                           CRCタグ削除                          ",
        "--------------------------------------------------【コメント】*/",
        "→ 検索対象 : " + root,
        "→→ ＝＝＝対象ファイル＝＝＝",
        "→→ 件数　　 : 8",
        "→→ 全サイズ : 0x0000000000000096",
        "→→ ＝＝＝非CRCファイル＝＝＝",
        "→→ 件数　　 : 3",
        "→→ 全サイズ : 0x0000000000000033",
    };
    EXPECT_EQ(lines, log.bodies());
    EXPECT_TRUE(boxes.seen().empty());
}

// A stripped name that is taken leaves the file as it is, tags and all, and the run goes on without an error
// line. Going on with the stripped name instead would move whatever else bears it (here a folder).
TEST_F(CrcRemove, TakenNameKeepsTheFileAndTheRunGoesOn) {
    tmp.write("tree\\aaa.txt", "plain");
    tmp.write("tree\\aaa[12345678].txt", "tagged");
    tmp.mkdir("tree\\c[11111111].txt");
    tmp.write("tree\\c[11111111].txt\\inside.txt", "inside");
    tmp.write("tree\\c[11111111][22222222].txt", "two tags");
    tmp.write("tree\\zzz[87654321].txt", "last");
    guard_tree();
    EXPECT_EQ(0, remove_crc_tags(root.c_str()));
    EXPECT_EQ("aaa.txt\naaa[12345678].txt\nc[11111111].txt\\\nc[11111111].txt\\inside.txt\n"
              "c[11111111][22222222].txt\nzzz.txt\n",
              names_text(root));
    EXPECT_EQ("plain", read_file(root + "\\aaa.txt"));
    for (const std::string &body : log.bodies())
        EXPECT_EQ(std::string::npos, body.find("ERR(")) << body;
    EXPECT_TRUE(boxes.seen().empty());
}

// A file another program holds open keeps its name and tags; the run goes on with the others, and one box at
// the end says how many could not be renamed. Result 1: not every record could be handled.
TEST_F(CrcRemove, FileHeldOpenIsLeftAndTheRunGoesOn) {
    tmp.write("tree\\a[11111111].txt", "a");
    tmp.write("tree\\b[22222222].txt", "b");
    tmp.write("tree\\c[33333333][44444444].txt", "c");
    guard_tree();
    HANDLE hold =
        CreateFileA((root + "\\b[22222222].txt").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hold);
    EXPECT_EQ(1, remove_crc_tags(root.c_str()));
    CloseHandle(hold);
    EXPECT_EQ("a.txt\nb[22222222].txt\nc.txt\n", names_text(root));
    EXPECT_TRUE(log.contains(err_body(ERROR_SHARING_VIOLATION, "MoveFile()"))) << log.text();
    ASSERT_EQ(1u, boxes.seen().size());
    EXPECT_EQ("☆　CRCはずし　☆", boxes.seen()[0].caption);
    EXPECT_EQ("CRCを外せなかったファイルがあります\n\n"
              "名前を変更できなかったファイル　         1件\n"
              "\n他のプログラムが使用中のファイルなどは、元の名前のまま残っています\n",
              boxes.seen()[0].text);
    EXPECT_EQ((UINT)(MB_OK | MB_TOPMOST), boxes.seen()[0].flags);
    EXPECT_EQ(main_hwnd, boxes.seen()[0].owner_passed);
}

// The first bar counts records: a value before every 20th, then the poll; none for an empty tree.
TEST_F(CrcRemove, ProgressEveryTwentyRecords) {
    for (int i = 0; i < 45; ++i)
        tmp.write("tree\\f" + std::to_string(100 + i) + ".txt", "x");
    tmp.mkdir("empty");
    guard_tree();
    std::vector<WPARAM> progress;
    s_progress = &progress;
    AddMsgHandler(-1, WMMY_PROG1, record_progress);

    EXPECT_EQ(0, remove_crc_tags(root.c_str()));
    EXPECT_EQ((std::vector<WPARAM>{0, 444, 888}), progress);
    progress.clear();
    log.clear();
    EXPECT_EQ(0, remove_crc_tags((tmp / "empty").c_str()));
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(log.contains("→→ 件数　　 : 0"));
    EXPECT_TRUE(log.contains("→→ 全サイズ : 0x0000000000000000"));
    EXPECT_EQ("", guard().unchanged());
    EXPECT_TRUE(boxes.seen().empty());
}

// A cancel seen at a poll ends the run before the record it would have started.
TEST_F(CrcRemove, CancelStopsAtThePoll) {
    for (int i = 0; i < 25; ++i)
        tmp.write("tree\\f" + std::to_string(100 + i) + "[12345678].txt", "x" + std::to_string(i));
    guard_tree();
    AddMsgHandler(-1, WMMY_PROG1, [](HWND, UINT, WPARAM wp, LPARAM) {
        if (wp > 0)
            cancel_flag = 1;
        return 0;
    });
    app.send(WMMY_PRE_EXEC);
    EXPECT_EQ(1, remove_crc_tags(root.c_str()));
    app.send(WMMY_POST_EXEC);
    std::string names = names_text(root);
    for (int i = 0; i < 25; ++i)
        EXPECT_NE(std::string::npos,
                  names.find("f" + std::to_string(100 + i) + (i < 20 ? ".txt" : "[12345678]")))
            << i;
    EXPECT_TRUE(boxes.seen().empty());
}

} // namespace
