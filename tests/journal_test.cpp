// The journals of the runs and the undo that takes a run back, on real trees against the real window.
#include "crc_fixtures.h"
#include "journal.h"
#include "run_context.h"
#include "runs.h"
#include "safety.h"
#include "support/run_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The run tests' window, with the journals kept in the scratch folder.
class Undo : public RunTest {
protected:
    Undo() { set_journal_folder((tmp / "journal").c_str()); }

    // The undo as the menu starts it, Yes to its question; the boxes it showed.
    std::vector<BoxSeen> undo(int answer = IDYES) {
        BoxAnswerer undo_boxes;
        undo_boxes.answer(answer);
        run_context ctx;
        undo_last_run(ctx);
        return undo_boxes.seen();
    }
};

std::string counts(int done, int left) {
    char text[256];
    wsprintfA(text, "元に戻した変更　%10d件\n戻せなかった変更　%10d件\n", done, left);
    return text;
}

// A first check's CRC names and marks are taken back exactly; the tag a file came with stays.
TEST_F(Undo, FirstCheckIsTakenBackExactly) {
    tmp.write("tree\\a.txt", "same");
    tmp.write("tree\\b\\a.txt", "same");
    tmp.write("tree\\c[12345678].txt", "came with a tag of its own");
    guard_tree();
    check_duplicates(root.c_str());
    ASSERT_NE("", guard().unchanged());
    std::vector<BoxSeen> seen = undo();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ("☆　元に戻す　☆", seen[0].caption);
    EXPECT_NE(std::string::npos, seen[0].text.find("処理　　：重複チェック\n")) << seen[0].text;
    EXPECT_NE(std::string::npos, seen[0].text.find("フォルダ：" + root + "\n")) << seen[0].text;
    EXPECT_NE(std::string::npos, seen[0].text.find("変更　　：3件\n")) << seen[0].text;
    EXPECT_EQ((UINT)(MB_YESNO | MB_DEFBUTTON2 | MB_TOPMOST), seen[0].flags);
    EXPECT_EQ(counts(3, 0), seen[1].text);
    EXPECT_EQ("", guard().unchanged());
}

// No to the question changes nothing; the run can still be taken back later.
TEST_F(Undo, NoChangesNothing) {
    tmp.write("tree\\x[12345678][abcdef01].txt", "tags");
    guard_tree();
    remove_crc_tags(root.c_str());
    std::string after = names_text(root);
    EXPECT_EQ(1u, undo(IDNO).size());
    EXPECT_EQ(after, names_text(root));
    EXPECT_EQ(counts(2, 0), undo()[1].text);
    EXPECT_EQ("", guard().unchanged());
}

// A tidy's removed folders are made again and its collapses split again, files where they were.
TEST_F(Undo, TidyIsTakenBack) {
    tmp.mkdir("tree\\empty\\inner");
    tmp.write("tree\\a\\b\\c\\file.txt", "deep");
    tmp.write("tree\\keep\\x.txt", "x");
    tmp.mkdir("tree\\keep\\gone");
    guard_tree();
    tidy_dir(root.c_str());
    ASSERT_FALSE(dir_exists(root + "\\empty"));
    ASSERT_FALSE(dir_exists(root + "\\a\\b"));
    std::vector<BoxSeen> seen = undo();
    ASSERT_EQ(2u, seen.size());
    EXPECT_NE(std::string::npos, seen[0].text.find("処理　　：DIR整理\n")) << seen[0].text;
    EXPECT_EQ(counts(5, 0), seen[1].text);
    EXPECT_EQ("", guard().unchanged());
}

// What changed since the run is left alone and counted, with its reason in the log: a file renamed by hand,
// one whose content changed, one whose old name was taken meanwhile. The others are taken back.
TEST_F(Undo, ChangesSinceTheRunAreLeftAlone) {
    for (const char *name : {"moved", "changed", "taken", "plain"})
        tmp.write(std::string("tree\\") + name + ".txt", std::string("content of ") + name);
    root = tmp / "tree";
    check_duplicates(root.c_str());
    std::string moved = root + "\\moved" + tag_of("content of moved") + ".txt";
    std::string changed = root + "\\changed" + tag_of("content of changed") + ".txt";
    ASSERT_TRUE(MoveFileA(moved.c_str(), (root + "\\by hand.txt").c_str()));
    ASSERT_TRUE(write_file(changed, "content of changed, and more"));
    tmp.write("tree\\taken.txt", "a new file under the old name");
    guard_tree(); // what the user has now is what the undo must not lose
    std::vector<BoxSeen> seen = undo();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(counts(1, 3) + "\n戻せなかった変更とその理由はログにあります\n", seen[1].text);
    EXPECT_TRUE(file_exists(root + "\\plain.txt"));
    EXPECT_TRUE(file_exists(root + "\\by hand.txt"));
    EXPECT_TRUE(file_exists(changed));
    EXPECT_EQ("a new file under the old name", read_file(root + "\\taken.txt"));
    EXPECT_TRUE(file_exists(root + "\\taken" + tag_of("content of taken") + ".txt"));
    EXPECT_TRUE(log.contains("元に戻せません（名前が変わったか、ファイルがありません）:" + moved))
        << log.text();
    EXPECT_TRUE(log.contains("元に戻せません（内容が変わっています）:" + changed));
    EXPECT_TRUE(log.contains("元に戻せません（元の名前が使われています）:" + root + "\\taken.txt"));
}

// A run cut short between a journal line and its rename (a crash) leaves a journal that undoes cleanly: the
// change that was made is taken back, the one that was not is nothing to take back.
TEST_F(Undo, RunCutShortAfterItsJournalLineUndoesCleanly) {
    tmp.write("tree\\done.txt", "renamed");
    tmp.write("tree\\cut.txt", "never renamed");
    guard_tree();
    {
        run_journal journal("重複チェック", root.c_str());
        WIN32_FILE_ATTRIBUTE_DATA data;
        for (const char *name : {"done", "cut"}) {
            std::string from = root + "\\" + name + ".txt";
            ASSERT_TRUE(GetFileAttributesExA(from.c_str(), GetFileExInfoStandard, &data));
            journal.renamed(from.c_str(), (root + "\\" + name + "[00000000].txt").c_str(),
                            {data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime});
        }
        ASSERT_TRUE(MoveFileA((root + "\\done.txt").c_str(), (root + "\\done[00000000].txt").c_str()));
    } // the run ends here, before its second rename
    std::vector<BoxSeen> seen = undo();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(counts(1, 0), seen[1].text);
    EXPECT_EQ("", guard().unchanged());
}

// Two undos take back the last two runs, newest first; then there is nothing left to take back.
TEST_F(Undo, TwoUndosTakeBackTheLastTwoRunsInOrder) {
    tmp.write("tree\\x[12345678].txt", "tagged");
    tmp.write("tree\\y.txt", "plain");
    guard_tree();
    remove_crc_tags(root.c_str());
    std::string after_removal = names_text(root);
    check_duplicates(root.c_str());
    std::vector<BoxSeen> first = undo();
    EXPECT_NE(std::string::npos, first[0].text.find("重複チェック")) << first[0].text;
    EXPECT_EQ(after_removal, names_text(root));
    std::vector<BoxSeen> second = undo();
    EXPECT_NE(std::string::npos, second[0].text.find("CRCはずし")) << second[0].text;
    EXPECT_EQ("", guard().unchanged());
    std::vector<BoxSeen> none = undo();
    ASSERT_EQ(1u, none.size());
    EXPECT_EQ("元に戻せる処理はありません\n", none[0].text);
}

// Only the newest journals are kept; a run that changes nothing leaves none.
TEST_F(Undo, OnlyTheLastTenRunsAreKept) {
    tmp.mkdir("tree\\kept");
    tmp.write("tree\\kept\\x.txt", "x");
    guard_tree();
    for (int i = 0; i < JOURNALS_KEPT + 2; ++i) {
        tmp.mkdir("tree\\empty");
        tidy_dir(root.c_str());
        ASSERT_FALSE(dir_exists(root + "\\empty"));
    }
    verify_crc_tags(root.c_str());
    tidy_dir(root.c_str());
    int journals = 0;
    walk_tree(tmp / "journal", [&](const TreeEntry &) {
        ++journals;
        return false;
    });
    EXPECT_EQ(JOURNALS_KEPT, journals);
}

// The system menu holds both items with their mnemonics; each starts its job, the verify on the folder
// field's folder; while a run is busy they start nothing.
TEST_F(Undo, SystemMenuItemsStartTheUndoAndTheVerify) {
    HMENU menu = GetSystemMenu(main_hwnd, FALSE);
    ASSERT_NE(nullptr, menu);
    WCHAR text[64] = L"";
    GetMenuStringW(menu, 0x1010, text, 64, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(L"直前の処理を元に戻す(&U)…"), text);
    GetMenuStringW(menu, 0x1020, text, 64, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(L"CRCを検証(&V)…"), text);

    tmp.write("tree\\a" + tag_of("a") + ".txt", "a");
    guard_tree();
    SetWindowTextA(w00ctrl_edit401_hwnd, root.c_str());
    app.send(WM_SYSCOMMAND, 0x1010);
    app.send(WM_SYSCOMMAND, 0x1020);
    busy_flag = 1;
    app.send(WM_SYSCOMMAND, 0x1010);
    busy_flag = 0;
    ASSERT_EQ(2u, boxes.seen().size());
    EXPECT_EQ("元に戻せる処理はありません\n", boxes.seen()[0].text);
    EXPECT_EQ("☆　CRCはすべて一致しました ☆", boxes.seen()[1].caption);
    EXPECT_EQ("", guard().unchanged());
}

} // namespace
