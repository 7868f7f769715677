// The duplicate check run on real trees, against the real window: names given, files marked, the report and
// the boxes the user sees.
#include "crc_fixtures.h"
#include "run_context.h"
#include "runs.h"
#include "safety.h"
#include "support/run_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The run tests' window, its name template at the default, and the report of an earlier run beside it.
class DupCheck : public RunTest {
protected:
    DupCheck() { write_file(report_path(), "earlier report\r\n"); }
};

std::string result_text(int files, int duplicates) {
    char text[1024];
    wsprintfA(
        text,
        "処理ファイル数　%10d件\n重複ファイル数　%10d件\n\n重複ファイル一覧ファイル\n%s\nを開きますか？\n"
        "「はい　」---ファイルを開く\n「いいえ」---ファイルを開きません\n",
        files, duplicates, report_path().c_str());
    return text;
}

void expect_result_box(const BoxSeen &box, int files, int duplicates) {
    EXPECT_EQ("☆　重複ファイルがありました ☆", box.caption);
    EXPECT_EQ(result_text(files, duplicates), box.text);
    EXPECT_EQ((UINT)(MB_YESNO | MB_TOPMOST), box.flags);
    EXPECT_EQ(main_hwnd, box.owner_passed);
}

// Identical untagged files below 0master and 1tuika: both are named with their CRC first, then the 1tuika one
// is marked and is the report's only line.
TEST_F(DupCheck, MasterAndAdditionBothNamedTheAdditionMarked) {
    std::string photo = "写真のデータ";
    tmp.write("jpg\\0master\\写真.jpg", photo);
    tmp.write("jpg\\1tuika\\写真.jpg", photo);
    tmp.write("jpg\\1tuika\\別の写真.jpg", "ほかのデータ");
    guard_tree("jpg");
    EXPECT_EQ(0, check_duplicates(root.c_str()));

    std::string tagged = "写真" + tag_of(photo) + ".jpg";
    std::string other = "別の写真" + tag_of("ほかのデータ") + ".jpg";
    EXPECT_EQ("0master\\\n0master\\" + tagged + "\n1tuika\\\n1tuika\\" + tagged + ".@duplicate@\n1tuika\\" +
                  other + "\n",
              names_text(root));
    EXPECT_EQ(root + "\\1tuika\\" + tagged + ".@duplicate@\r\n", read_file(report_path()));
    ASSERT_EQ(1u, boxes.seen().size());
    expect_result_box(boxes.seen()[0], 3, 1);
}

// The run's own trace lines, in order; crcren's lines and the progress bar's come in between.
TEST_F(DupCheck, TraceLinesOfTheRun) {
    tmp.write("tree\\a.txt", std::string(0x1234, 'a'));
    tmp.write("tree\\b[12345678].txt", std::string(0x10, 'b'));
    guard_tree();
    check_duplicates(root.c_str());
    std::vector<std::string> own;
    for (const std::string &body : log.bodies())
        if (body.rfind("src\\", 0) != 0 && body.rfind("nNewPos", 0) != 0 && body.rfind("CRC計算中", 0) != 0 &&
            body.rfind("\t", 0) != 0 && body.rfind("***", 0) != 0)
            own.push_back(body);
    std::vector<std::string> expected = {
        "/*【コメント】--------------------------------------------------",
        "                         新重複チェック                         ",
        "--------------------------------------------------【コメント】*/",
        "→ 検索対象 : " + root,
        "【００/０４】 ファイル一覧の抽出中",
        "→→ ＝＝＝対象ファイル＝＝＝",
        "→→ 件数　　 : 2",
        "→→ 全サイズ : 0x0000000000001244",
        "→→ ＝＝＝非CRCファイル＝＝＝",
        "→→ 件数　　 : 1",
        "→→ 全サイズ : 0x0000000000001234",
        "【０１/０４】 EXE,DLLのチェック、.@duplicate@のチェック",
        "【０２/０４】 非CRCファイルのCRC計算",
        "【０３/０４】 ソート実行",
        "→ 重複ファイルの抽出・比較",
        "【０４/０４】 重複ファイル処理",
    };
    EXPECT_EQ(expected, own);
}

// Three identical files: the first by directory keeps its name, the two others are listed in sorted order;
// two files of equal size and tag but different content are not duplicates.
TEST_F(DupCheck, GroupsAreMarkedInSortedOrder) {
    tmp.write("tree\\c\\x[1234abcd].txt", "same");
    tmp.write("tree\\a\\x[1234abcd].txt", "same");
    tmp.write("tree\\b\\x[1234abcd].txt", "same");
    tmp.write("tree\\a\\y[deadbeef].txt", "one!");
    tmp.write("tree\\b\\y[deadbeef].txt", "two!");
    guard_tree();
    check_duplicates(root.c_str());
    EXPECT_EQ(root + "\\b\\x[1234abcd].txt.@duplicate@\r\n" + root + "\\c\\x[1234abcd].txt.@duplicate@\r\n",
              read_file(report_path()));
    EXPECT_TRUE(file_exists(root + "\\a\\x[1234abcd].txt"));
    EXPECT_TRUE(file_exists(root + "\\a\\y[deadbeef].txt"));
    EXPECT_TRUE(file_exists(root + "\\b\\y[deadbeef].txt"));
    ASSERT_EQ(1u, boxes.seen().size());
    expect_result_box(boxes.seen()[0], 5, 2);
}

// A duplicate whose marked name is taken keeps its name and gets the failure line; the file that already
// ends in ".@duplicate@" is noticed first and checked like any other.
TEST_F(DupCheck, TakenMarkedNameGivesTheFailureLine) {
    tmp.write("tree\\0\\x[11111111].txt", "same");
    tmp.write("tree\\1\\x[11111111].txt", "same");
    tmp.write("tree\\1\\x[11111111].txt.@duplicate@", "older, other content");
    guard_tree();
    check_duplicates(root.c_str());
    EXPECT_EQ(root + "\\1\\x[11111111].txt(リネーム失敗)\r\n", read_file(report_path()));
    EXPECT_TRUE(log.contains(err_body(ERROR_ALREADY_EXISTS, "MoveFile()")));
    EXPECT_EQ("", guard().unchanged());

    ASSERT_EQ(2u, boxes.seen().size());
    EXPECT_EQ("☆　注意　☆", boxes.seen()[0].caption);
    EXPECT_EQ("対象のファイル一覧の中に.@duplicate@ファイルがありました\n\n"
              "　このまま実行しても問題ありませんが、今残っている.@duplicate@が\n"
              "重複ファイルかどうかは分かりません。\n"
              "　そのため、ファイル検索などで.@duplicate@を検索した場合には\n"
              "重複ファイルではないファイルが含まれる可能性があります。\n"
              "注意してください\n",
              boxes.seen()[0].text);
    EXPECT_EQ((UINT)(MB_OK | MB_TOPMOST), boxes.seen()[0].flags);
    EXPECT_EQ(main_hwnd, boxes.seen()[0].owner_passed);
    expect_result_box(boxes.seen()[1], 3, 1);
}

// A marked name beyond 259 characters goes through the system's long form: a duplicate whose path has 247
// characters is marked as before, and so are ones of 248 and of 300.
TEST_F(DupCheck, PathsOfAnyLengthAreMarked) {
    std::string dir = tmp / "t\\b\\";
    std::vector<std::string> names;
    for (size_t length : {247u, 248u, 300u}) {
        std::string tail = "[" + std::string(8, (char)('0' + length % 10)) + "].txt";
        // A name has at most 255 characters: the longest path goes through a folder of its own.
        std::string folder = length > 255 ? std::string(100, 's') + "\\" : "";
        names.push_back(folder + std::string(length - dir.size() - folder.size() - tail.size(), 'n') + tail);
        ASSERT_EQ(length, (dir + names.back()).size());
        tmp.write("t\\a\\" + names.back(), "content " + std::to_string(length));
        tmp.write("t\\b\\" + names.back(), "content " + std::to_string(length));
    }
    guard_tree("t");
    check_duplicates(root.c_str());
    std::string report = read_file(report_path());
    for (const std::string &name : names) {
        EXPECT_NE(std::string::npos, report.find(dir + name + ".@duplicate@\r\n")) << report;
        EXPECT_TRUE(file_exists(dir + name + ".@duplicate@")) << name.size();
    }
    EXPECT_EQ(3, std::count(report.begin(), report.end(), '\n'));
    ASSERT_EQ(1u, boxes.seen().size());
    expect_result_box(boxes.seen()[0], 6, 3);
}

// A program file in the tree asks first; declining changes nothing, not even the report. A name without the
// dot before "exe" asks nothing.
TEST_F(DupCheck, ProgramFilesWarningDeclinedChangesNothing) {
    struct Case {
        const char *name;
        bool warns;
    };
    const std::vector<Case> cases = {
        {"setup.exe", true}, {"LIB.DLL", true}, {"tool.Exe", true}, {"setup_exe", false}, {"exe", false}};
    // A tree of its own for each case, beside the others, and the earlier report written again.
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        write_file(report_path(), "earlier report\r\n");
        std::string tree = "tree" + std::to_string(i);
        std::string case_root = tmp / tree;
        tmp.write(tree + "\\" + c.name, "program");
        tmp.write(tree + "\\a.txt", "same");
        tmp.write(tree + "\\下\\a.txt", "same");
        TreeGuard case_guard(case_root, tmp / ("sentinel" + std::to_string(i)));

        BoxAnswerer case_boxes;
        case_boxes.answer(IDNO);
        EXPECT_EQ(0, check_duplicates(case_root.c_str()));
        ASSERT_FALSE(case_boxes.seen().empty());
        const BoxSeen &first = case_boxes.seen()[0];
        if (c.warns) {
            ASSERT_EQ(1u, case_boxes.seen().size());
            EXPECT_EQ("☆　警告　☆", first.caption);
            EXPECT_EQ("対象のファイル一覧の中に.exe .dllファイルがありました\n\n"
                      "このまま実行するとシステムや関連付けなどに\n"
                      "不整合が発生する可能性があります。\n\n"
                      "処理を続けますか？\n"
                      "「はい　」---処理を続ける\n"
                      "「いいえ」---処理を中止する\n",
                      first.text);
            EXPECT_EQ((UINT)(MB_YESNO | MB_DEFBUTTON2 | MB_TOPMOST), first.flags);
            EXPECT_EQ(IDNO, first.default_id);
            EXPECT_EQ(main_hwnd, first.owner_passed);
            EXPECT_EQ("", case_guard.unchanged());
            EXPECT_EQ("earlier report\r\n", read_file(report_path()));
        } else {
            EXPECT_EQ("☆　重複ファイルがありました ☆", first.caption);
            EXPECT_EQ("", case_guard.contents_kept());
        }
        EXPECT_EQ("", case_guard.sentinel_kept());
    }
    EXPECT_TRUE(boxes.seen().empty()) << "every box went to its case";
}

// Yes to the warning goes on like any other run.
TEST_F(DupCheck, ProgramFilesWarningAcceptedGoesOn) {
    tmp.write("tree\\a\\tool.dll", "program");
    tmp.write("tree\\b\\tool.dll", "program");
    guard_tree();
    boxes.answer(IDYES);
    check_duplicates(root.c_str());
    ASSERT_EQ(2u, boxes.seen().size());
    EXPECT_EQ(root + "\\b\\tool" + tag_of("program") + ".dll.@duplicate@\r\n", read_file(report_path()));
}

TEST_F(DupCheck, EmptyDirectoryRunsEveryPhaseAndSaysSo) {
    tmp.mkdir("空");
    guard_tree("空");
    std::vector<WPARAM> bars;
    static std::vector<WPARAM> *s_bars;
    s_bars = &bars;
    AddMsgHandler(-1, WMMY_PROG2, [](HWND, UINT, WPARAM wp, LPARAM) {
        s_bars->push_back(wp);
        return 0;
    });
    EXPECT_EQ(0, check_duplicates(root.c_str()));
    EXPECT_EQ((std::vector<WPARAM>{0, 250, 500, 750, 1000}), bars);
    EXPECT_EQ("", read_file(report_path()));
    EXPECT_TRUE(file_exists(report_path()));
    ASSERT_EQ(1u, boxes.seen().size());
    EXPECT_EQ("☆　重複ファイルはありませんでした ☆", boxes.seen()[0].caption);
    EXPECT_EQ("処理ファイル数　         0件\n", boxes.seen()[0].text);
    EXPECT_EQ((UINT)(MB_OK | MB_TOPMOST), boxes.seen()[0].flags);
    EXPECT_EQ(main_hwnd, boxes.seen()[0].owner_passed);
    EXPECT_EQ("", guard().unchanged());
}

// Files of size 0 without tags all get the CRC 0 in their names and form one group; a file already marked is
// marked again.
TEST_F(DupCheck, EmptyFilesFormOneGroupAndMarksAddUp) {
    tmp.write("tree\\a\\空.txt", "");
    tmp.write("tree\\b\\空.txt", "");
    tmp.write("tree\\a\\m[33333333].txt.@duplicate@", "marked");
    tmp.write("tree\\b\\m[33333333].txt.@duplicate@", "marked");
    guard_tree();
    check_duplicates(root.c_str());
    EXPECT_EQ(root + "\\b\\空[00000000].txt.@duplicate@\r\n" + root +
                  "\\b\\m[33333333].txt.@duplicate@.@duplicate@\r\n",
              read_file(report_path()));
    EXPECT_TRUE(file_exists(root + "\\a\\空[00000000].txt"));
}

// A cancel during the CRC phase: the files named so far keep their CRC names, the others are untouched, and
// no report is written.
HWND s_cancel_button;
LRESULT s_cancel_posted;
int post_cancel_after_first_file(HWND, UINT, WPARAM wp, LPARAM) {
    if (wp > 0 && !s_cancel_posted)
        s_cancel_posted = PostMessageA(s_cancel_button, BM_CLICK, 0, 0);
    return 0;
}

TEST_F(DupCheck, CancelDuringTheCrcPhaseKeepsNamesGivenAndWritesNoReport) {
    const char *contents[] = {"1111", "2222", "3333", "4444"};
    for (int i = 0; i < 4; ++i)
        tmp.write("tree\\f" + std::to_string(i) + ".txt", contents[i]);
    guard_tree();
    s_cancel_button = w00ctrl_button5_hwnd;
    s_cancel_posted = 0;
    AddMsgHandler(-1, WMMY_PROG1, post_cancel_after_first_file);

    app.send(WMMY_PRE_EXEC);
    EXPECT_EQ(1, check_duplicates(root.c_str()));
    app.send(WMMY_POST_EXEC);

    EXPECT_TRUE(s_cancel_posted);
    ASSERT_EQ(1u, boxes.seen().size());
    EXPECT_EQ("キャンセルします", boxes.seen()[0].text);
    EXPECT_EQ("f0" + tag_of("1111") + ".txt\nf1.txt\nf2.txt\nf3.txt\n", names_text(root));
    EXPECT_EQ("earlier report\r\n", read_file(report_path()));
}

// Names from a Mac (NFD), beyond code page 932 and beside their best-fit look-alikes: each is taken as
// itself. Every name's copy in "copy" is its duplicate and is marked; each look-alike, of other content, is
// left alone; the report, listing names the code page cannot hold, is UTF-8 with a byte-order mark.
TEST_F(DupCheck, EveryNameIsTakenAsItself) {
    const wchar_t *names[] = {L"\u304B\u3099.txt",     L"\u301Cwave.txt",        L"caf\u00e9.jpg",
                              L"a\u00a5b.txt",         L"\uD55C\uAE00.txt",      L"\U0001F600.txt",
                              L"\uD55C[90faf617].txt", L"\u8868\u793A\u80FD.txt"};
    std::wstring tree = wide(tmp / "tree");
    CreateDirectoryW(tree.c_str(), NULL);
    CreateDirectoryW((tree + L"\\copy").c_str(), NULL);
    for (const wchar_t *name : names) {
        std::string data = "content of " + utf8_of(std::wstring(name));
        ASSERT_TRUE(write_file_w(tree + L"\\" + name, data));
        ASSERT_TRUE(write_file_w(tree + L"\\copy\\" + name, data));
    }
    tmp.write("tree\\cafe.jpg", "a look-alike");
    tmp.write("tree\\a\\b.txt", "another look-alike");
    guard_tree();
    check_duplicates(root.c_str());

    std::string report = read_file(report_path());
    ASSERT_EQ(0u, report.rfind("\xEF\xBB\xBF", 0)) << report;
    for (const wchar_t *name : names) {
        std::wstring stem = name;
        std::wstring extension = stem.substr(stem.size() - 4);
        stem = stem.substr(0, stem.size() - 4);
        std::string data = "content of " + utf8_of(std::wstring(name));
        char tag[16];
        wsprintfA(tag, "[%08x]", crc_of(data));
        std::wstring tagged = stem.find(L"[90faf617]") == std::wstring::npos ? stem + wide(tag) : stem;
        std::wstring kept = tree + L"\\" + tagged + extension;
        std::wstring marked = tree + L"\\copy\\" + tagged + extension + L".@duplicate@";
        EXPECT_TRUE(GetFileAttributesW(kept.c_str()) != INVALID_FILE_ATTRIBUTES) << utf8_of(kept);
        EXPECT_TRUE(GetFileAttributesW(marked.c_str()) != INVALID_FILE_ATTRIBUTES) << utf8_of(marked);
        EXPECT_NE(std::string::npos, report.find(utf8_of(marked) + "\r\n")) << utf8_of(marked);
    }
    EXPECT_TRUE(file_exists(root + "\\cafe" + tag_of("a look-alike") + ".jpg"));
    EXPECT_TRUE(file_exists(root + "\\a\\b" + tag_of("another look-alike") + ".txt"));
    ASSERT_EQ(1u, boxes.seen().size());
    expect_result_box(boxes.seen()[0], 18, 8);
}

// The report stays code page 932, byte for byte as before, when every path it lists is held by it, even
// though the tree has other names.
TEST_F(DupCheck, ReportIsCodePage932WhenItsPathsAre) {
    std::wstring tree = wide(tmp / "tree");
    CreateDirectoryW(tree.c_str(), NULL);
    ASSERT_TRUE(write_file_w(tree + L"\\caf\u00e9.jpg", "alone"));
    tmp.write("tree\\写真\\表.jpg", "same");
    tmp.write("tree\\写真2\\表.jpg", "same");
    guard_tree();
    check_duplicates(root.c_str());
    EXPECT_EQ(root + "\\写真2\\表" + tag_of("same") + ".jpg.@duplicate@\r\n", read_file(report_path()));
}

// A folder named ¥ is entered as itself, never taken for its parent.
TEST_F(DupCheck, FolderNamedYenIsEnteredAsItself) {
    std::string tree = tmp / "tree";
    tmp.write("tree\\d\\only.txt", "only");
    tmp.write("tree\\other.txt", "other");
    CreateDirectoryW((wide(tree) + L"\\d\\\u00a5").c_str(), NULL);
    ASSERT_TRUE(write_file_w(wide(tree) + L"\\d\\\u00a5\\g.txt", "g"));
    guard_tree();
    check_duplicates(root.c_str());
    EXPECT_EQ("", read_file(report_path()));
    EXPECT_TRUE(log.contains("→→ 件数　　 : 3")) << log.text();
    EXPECT_TRUE(GetFileAttributesW((wide(tree) + L"\\d\\\u00a5\\g" + wide(tag_of("g")) + L".txt").c_str()) !=
                INVALID_FILE_ATTRIBUTES);
    ASSERT_EQ(1u, boxes.seen().size());
    EXPECT_EQ("処理ファイル数　         3件\n", boxes.seen()[0].text);
}

// The system's limit is 260 characters, not bytes: identical files under a Japanese path of 162 characters
// (over 260 bytes) are named with their CRC, compared and marked.
TEST_F(DupCheck, JapanesePathOf162CharactersIsNamedComparedAndMarked) {
    // Two components: under Wine one name takes at most 255 bytes of UTF-8 on the Unix side.
    std::string folder;
    for (int i = 0; i < 60; ++i)
        folder += "真";
    std::string tree = tmp / "t";
    std::string name;
    int chars = (int)(tree.size() + 1 + 60 + 3); // "\<folder>\a\"
    while (chars + 4 < 162) {
        name += "写";
        ++chars;
    }
    name = folder + "\\a\\" + name + ".jpg";
    std::string other = folder + "\\b\\" + name.substr(folder.size() + 3);
    ASSERT_EQ(162, MultiByteToWideChar(932, 0, (tree + "\\" + name).c_str(), -1, NULL, 0) - 1);
    ASSERT_GT((tree + "\\" + name).size(), 260u);
    tmp.write("t\\" + name, "same photo");
    tmp.write("t\\" + other, "same photo");
    guard_tree("t");
    check_duplicates(root.c_str());
    std::string tag = tag_of("same photo") + ".jpg";
    std::string kept = root + "\\" + name.substr(0, name.size() - 4) + tag;
    std::string marked = root + "\\" + other.substr(0, other.size() - 4) + tag + ".@duplicate@";
    EXPECT_TRUE(file_exists(kept));
    EXPECT_TRUE(file_exists(marked));
    EXPECT_EQ(marked + "\r\n", read_file(report_path()));
    ASSERT_EQ(1u, boxes.seen().size());
    expect_result_box(boxes.seen()[0], 2, 1);
}

// The locale's order calls the folders xﾞ and x゛ equal. Taken for one folder, the files of one were looked
// up in the other and k[90faf617].txt of one was compared with itself and marked: the only copy of its
// content. Each folder is its own: every untagged file gets its CRC name, and only the copy of g.txt is
// marked (x゛ sorts first by its bytes).
TEST_F(DupCheck, FoldersTheLocaleCallsEqualAreTwoFolders) {
    const char *folders[] = {"xﾞ", "x゛"};
    for (int i = 0; i < 2; ++i) {
        std::string f = std::string("tree\\") + folders[i] + "\\";
        tmp.write(f + "g.txt", "same content");
        tmp.write(f + "h.txt", "same size " + std::to_string(i));
        tmp.write(f + "k[90faf617].txt", "stale tag " + std::to_string(i));
    }
    guard_tree();
    check_duplicates(root.c_str());
    std::string g = "g" + tag_of("same content") + ".txt";
    std::string marked = root + "\\xﾞ\\" + g + ".@duplicate@";
    EXPECT_EQ(marked + "\r\n", read_file(report_path()));
    EXPECT_EQ("x゛\\\nx゛\\" + g + "\nx゛\\h" + tag_of("same size 1") +
                  ".txt\nx゛\\k[90faf617].txt\nxﾞ\\\nxﾞ\\" + g + ".@duplicate@\nxﾞ\\h" +
                  tag_of("same size 0") + ".txt\nxﾞ\\k[90faf617].txt\n",
              names_text(root));
    ASSERT_EQ(1u, boxes.seen().size());
    expect_result_box(boxes.seen()[0], 6, 1);
}

// Every CRC the run has read is compared, also where the file kept its name: a copy a viewer holds open (read
// allowed, rename refused) is kept and its duplicate marked; a file whose folder's name carries its CRC is
// marked as the duplicate of a copy elsewhere.
TEST_F(DupCheck, FilesReadButNotRenamedAreStillCompared) {
    std::string photo = "the photo", release = "the release";
    tmp.write("tree\\a\\x.jpg", photo);
    tmp.write("tree\\b\\x.jpg", photo);
    tmp.write("tree\\other\\file.bin", release);
    tmp.write("tree\\rel " + tag_of(release) + "\\file.bin", release);
    guard_tree();
    HANDLE viewer = CreateFileA((root + "\\a\\x.jpg").c_str(), GENERIC_READ, FILE_SHARE_READ, NULL,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, viewer);
    check_duplicates(root.c_str());
    CloseHandle(viewer);

    std::string marked_photo = root + "\\b\\x" + tag_of(photo) + ".jpg.@duplicate@";
    std::string marked_release = root + "\\rel " + tag_of(release) + "\\file.bin.@duplicate@";
    EXPECT_EQ(marked_photo + "\r\n" + marked_release + "\r\n", read_file(report_path()));
    EXPECT_TRUE(file_exists(root + "\\a\\x.jpg")) << "held open: it keeps its name, and is the kept copy";
    EXPECT_TRUE(file_exists(root + "\\other\\file" + tag_of(release) + ".bin"));
    ASSERT_EQ(1u, boxes.seen().size());
    expect_result_box(boxes.seen()[0], 4, 2);
}

// ":F:c.:E" on a file without an extension ends in a dot, which the system does not store: the run goes on
// with the stored name, so the mark lands on it and the report names a file that exists.
TEST_F(DupCheck, TemplateEndingInADotNamesTheStoredFile) {
    tmp.write("tree\\a\\README", "read me");
    tmp.write("tree\\b\\README", "read me");
    guard_tree();
    check_duplicates(root.c_str());
    std::string marked = root + "\\b\\README" + tag_of("read me") + ".@duplicate@";
    EXPECT_TRUE(file_exists(marked)) << names_text(root);
    EXPECT_EQ(marked + "\r\n", read_file(report_path()));
    EXPECT_TRUE(log.contains("\t変換後 \"" + root + "\\a\\README" + tag_of("read me") + "\"")) << log.text();
}

// The comparisons of large identical files take minutes: a paced run asks the window between blocks, and a
// cancel asked for before the first mark ends the run like any cancel, nothing marked and no report.
int s_reads;
decltype(&ReadFile) s_real_read;
BOOL WINAPI counting_read(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
    ++s_reads;
    return s_real_read(file, buffer, size, got, overlapped);
}
int stop_after_two_reads(void) {
    return s_reads > 2;
}

TEST_F(DupCheck, CancelDuringTheComparisonsMarksNothing) {
    std::string big = pattern(8 << 20, 7);
    tmp.write("tree\\a\\big" + tag_of(big) + ".bin", big);
    tmp.write("tree\\b\\big" + tag_of(big) + ".bin", big);
    guard_tree();
    run_context ctx;
    ctx.ask = stop_after_two_reads;
    s_reads = 0;
    ImportPatch<decltype(&ReadFile)> reads("kernel32.dll", "ReadFile", counting_read);
    ASSERT_TRUE(reads);
    s_real_read = reads.real();
    EXPECT_EQ(1, check_duplicates(ctx, root.c_str()));
    EXPECT_LT(s_reads, 10) << "two files of 8 MiB are 132 reads when compared to the end";
    EXPECT_EQ("", guard().unchanged());
    EXPECT_EQ("earlier report\r\n", read_file(report_path()));
    EXPECT_TRUE(boxes.seen().empty());
}

// Once begun, the marking runs to its end: a paced run lets the window paint meanwhile and asks nothing.
bool s_painted;
void note_paint(void) {
    s_painted = true;
}
int stop_once_painted(void) {
    return s_painted;
}

TEST_F(DupCheck, MarkingRunsToItsEndAndOnlyPaints) {
    for (const char *dir : {"a", "b", "c"})
        tmp.write(std::string("tree\\") + dir + "\\x[4e2c1b2d].txt", "same");
    guard_tree();
    run_context ctx;
    ctx.ask = stop_once_painted;
    ctx.paint = note_paint;
    s_painted = false;
    EXPECT_EQ(0, check_duplicates(ctx, root.c_str()));
    EXPECT_TRUE(s_painted);
    EXPECT_EQ(root + "\\b\\x[4e2c1b2d].txt.@duplicate@\r\n" + root + "\\c\\x[4e2c1b2d].txt.@duplicate@\r\n",
              read_file(report_path()));
}

// Without memory for the sorted order no group is known: an error box, nothing marked, no report.
int fail_the_sort_allocation(HWND, UINT, WPARAM wp, LPARAM) {
    if (wp == 750)
        heap_fail_after(0);
    return 0;
}

TEST_F(DupCheck, SortWithoutMemoryMarksNothingAndSaysSo) {
    tmp.write("tree\\a\\x[4e2c1b2d].txt", "same");
    tmp.write("tree\\b\\x[4e2c1b2d].txt", "same");
    guard_tree();
    AddMsgHandler(-1, WMMY_PROG2, fail_the_sort_allocation);
    EXPECT_EQ(1, check_duplicates(root.c_str()));
    EXPECT_EQ("", guard().unchanged());
    EXPECT_EQ("earlier report\r\n", read_file(report_path()));
    ASSERT_EQ(1u, boxes.seen().size());
    EXPECT_EQ("☆　エラー　☆", boxes.seen()[0].caption);
    EXPECT_EQ(
        "メモリが足りないため、重複ファイルを比較できませんでした\n\n重複ファイルの印は付けていません。\n"
        "ほかのプログラムを終了してから、もう一度実行してください\n",
        boxes.seen()[0].text);
    EXPECT_EQ((UINT)(MB_OK | MB_ICONERROR | MB_TOPMOST), boxes.seen()[0].flags);
}

} // namespace
