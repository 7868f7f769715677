// The command buttons, clicked for real: the click goes to the button, the group box passes it to the table.
#include "runs.h"
#include "sysname.h"
#include "safety.h"
#include "support/run_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lines joined by line feeds, each text ending with one.
std::string text_of(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &line : lines)
        out += line + "\n";
    return out;
}

const std::string template_help = text_of({
    "　置換後のファイル名を指定できます。",
    "通常の文字のほかに下のものを使えます。",
    "■ファイル名変換■",
    ":F --> ファイル名",
    ":E --> 拡張子名",
    ":C --> CRC32(大文字)",
    ":c --> CRC32(小文字)",
    "例：",
    "「:F.:E」で同じファイル名になります",
    "ただし:Cか:cを指定しない場合は重複チェックはできません",
    "ファイル名「aaa.txt」 変換「(20030328整理中):F:C.:E」だと",
    " 「(20030328整理中)aaa[12345678].txt」となります",
    "■　仕様　■（「ドラッグ＆ドロップ」「起動時引数」によるファイル名変換）",
    "　CRCの計算をし、すでに同じCRCが設定されている場合はファイル名は変更されません",
    "　CRCの計算をし、すでに違うCRCが設定されている場合はファイル名を変更します",
    "　　ただし既存のCRCは上書きされません（破損や変更したかのチェックができなくなるため）",
    "　　「aaa[12345678].txt」 -> 「aaa[12345678][ABCDEF00].txt」",
    "　　重複チェックでは複数CRCが設定されている場合「右」側を優先します",
    "　　そのため「:C:F.:E」を設定することは好ましくないです",
});

const std::string dupcheck_help = text_of({
    "　ディレクトリ以下の重複ファイルのチェックを行えます。",
    "■　「重複チェック開始」設定　■",
    "　サブディレクトリーも再帰的に検索します",
    "　拡張子.exe .dllのファイルがある場合は問い合わせします。（システム破壊防止のため）",
    "　CRCが設定されていないファイルにはCRCの計算～ファイル名の変更をします。",
    "　CRCが設定されているファイルはCRCの計算を行いません。",
    "　CRCが同一のファイルを、完全比較し一致した場合重複ファイルとします。",
    "　フルパス名の大きい方の重複ファイルには.@duplicate@を付加します",
    "　変更後のファイル名が存在する場合a-zをつけます。(b002追加)",
    "■　仕様　■",
    "CRCが設定されているとは",
    "一番右の'['～']'か'{'～'}'で閉じられていて中身は",
    "0-9,A-F,a-fが８個並んでいるものを認識します",
    "×　aaaa-12345678.txt\t\t([]で囲われてないため)",
    "×　aaaa[abcdef].txt\t\t\t(8文字でないため)",
    "×　aaaa[crc00000000].txt\t\t(8文字でないため)",
    "○　aaaa[12345678][abcd0000].txt\t(abcd0000がcrcとして認識)",
    "○　aaaa[12345678][wwwwwwww].txt\t(12345678がcrcとして認識)",
    "■　使い方実例　■",
    "　─jpg",
    "　　├─0master",
    "　　└─1tuika",
    "のようなディレクトリ構成にした場合 0masterディレクトリと1tuikaディレクトリ",
    "両方に同じファイルがあったときは、1tuikaディレクトリのファイルに.@duplicate@",
    "が付加されます。",
    "(0masterと1tuikaでは0masterのほうが小さいため。)",
});

const std::string tidy_help = text_of({
    "■　「DIR整理」設定　■(b002追加)",
    "　サブディレクトリーも再帰的に検索します。",
    "　空のディレクトリを削除します。",
    "　ディレクトリがひとつしかないディレクトリは詰めます。",
    "　これを再帰的に行います。",
    "■　使い方実例　■",
    "　　C:\\test\\あああ\\",
    "　　C:\\test\\あああ\\いいい\\",
    "　　C:\\test\\あああ\\いいい\\いいいの下のファイルです.txt",
    "　　C:\\test\\あああ\\ううう\\",
    "　　C:\\test\\ファイルです.txt",
    "　　　　↓",
    "　　C:\\test\\あああ\\",
    "　　C:\\test\\あああ\\いいいの下のファイルです.txt",
    "　　C:\\test\\ファイルです.txt",
});

const std::string confirm_text = text_of({
    "◆◆ CRCはずし◆◆",
    "",
    "指定のディレクトリーを再帰的に巡って",
    "CRC（例：[01234567]）を削除します。",
    "複数ついてるものも削除します。",
    "",
    "処理を続けますか？",
    "「はい　」---処理を続ける",
    "「いいえ」---処理を中止する",
});

const std::string empty_field_text = "フルパスでのディレクトリーの指定をしてください\n\n例： d:\\files\\jpg";

// Every button test runs against the real window with the keyboard as the test says: Shift up unless held.
// A test that holds Shift first asserts that the program asks the key state through its import.
class Buttons : public RunTest {
protected:
    HeldKeys keys;
};

void click(HWND button) {
    SendMessageA(button, BM_CLICK, 0, 0);
}

void set_field(const std::string &text) {
    put_window_text(w00ctrl_edit401_hwnd, text);
}

bool logged(const LogCapture &log, const std::string &body) {
    return log.contains(body);
}

const std::string pre_exec_end = "src\\w00actn_nowloading        :WMMY_PRE_EXEC   :=== END ===";
const std::string post_exec_end = "src\\w00actn_nowloading        :WMMY_POST_EXEC  :=== END ===";

TEST_F(Buttons, HelpButtonsShowTheirTexts) {
    click(w00ctrl_button1_hwnd);
    click(w00ctrl_button2_hwnd);
    ASSERT_EQ(3u, boxes.seen().size());

    const BoxSeen &templ = boxes.seen()[0];
    EXPECT_EQ("■■■解説■■■", templ.caption);
    EXPECT_EQ(template_help, templ.text);
    EXPECT_EQ((UINT)MB_OK, templ.type);
    EXPECT_EQ((UINT)(MB_OK | MB_TOPMOST), templ.flags);
    EXPECT_EQ(w00ctrl_groupbox1_hwnd, templ.owner_passed);
    EXPECT_FALSE(templ.has_icon);

    const BoxSeen &dup = boxes.seen()[1];
    EXPECT_EQ("■■■「重複チェック」解説■■■", dup.caption);
    EXPECT_EQ(dupcheck_help, dup.text);
    EXPECT_EQ((UINT)MB_OK, dup.flags);
    EXPECT_EQ(w00ctrl_groupbox3_hwnd, dup.owner_passed);

    const BoxSeen &tidy = boxes.seen()[2];
    EXPECT_EQ("■■■「DIR整理」解説■■■", tidy.caption);
    EXPECT_EQ(tidy_help, tidy.text);
    EXPECT_EQ((UINT)(MB_OK | MB_TOPMOST), tidy.flags);
    EXPECT_EQ(w00ctrl_groupbox3_hwnd, tidy.owner_passed);

    // A box owned by a control belongs to the control's top-level window.
    for (const BoxSeen &box : boxes.seen())
        EXPECT_EQ(main_hwnd, box.owner);
    // Help is no operation: no busy state.
    EXPECT_FALSE(logged(log, pre_exec_end));
}

// An empty field gives the same box from both start buttons, Shift held or not, and nothing runs.
TEST_F(Buttons, EmptyFieldShowsTheInformationBoxWhateverShiftSays) {
    struct Case {
        const char *what;
        HWND *button;
        bool shift;
    };
    const std::vector<Case> cases = {
        {"duplicate check", &w00ctrl_button3_hwnd, false},
        {"duplicate check with Shift", &w00ctrl_button3_hwnd, true},
        {"tidy", &w00ctrl_button4_hwnd, false},
        {"tidy with Shift", &w00ctrl_button4_hwnd, true},
    };
    ASSERT_TRUE(keys.patched());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        set_field("");
        BoxAnswerer case_boxes;
        LogCapture case_log;
        if (c.shift)
            keys.press(VK_SHIFT);
        click(*c.button);
        keys.release(VK_SHIFT);
        ASSERT_EQ(1u, case_boxes.seen().size());
        EXPECT_EQ("情報", case_boxes.seen()[0].caption);
        EXPECT_EQ(empty_field_text, case_boxes.seen()[0].text);
        EXPECT_EQ((UINT)(MB_OK | MB_TOPMOST), case_boxes.seen()[0].flags);
        EXPECT_EQ(w00ctrl_groupbox3_hwnd, case_boxes.seen()[0].owner_passed);
        EXPECT_TRUE(logged(case_log, pre_exec_end));
        EXPECT_TRUE(logged(case_log, post_exec_end));
        EXPECT_EQ(std::string::npos, case_log.text().find("【コメント】")) << "a run started";
        EXPECT_EQ(std::string::npos, case_log.text().find("*.*")) << "the tidy ran";
        EXPECT_EQ(0, busy_flag);
        EXPECT_TRUE(IsWindowEnabled(w00ctrl_button3_hwnd));
    }
}

// A field text a run cannot use whole is refused with a box before anything runs: cut, it could name a
// sibling folder. Any name is used as itself (café is never cafe), up to the system's limit of 32,767
// characters.
TEST_F(Buttons, FieldTextThatCannotBeUsedWholeIsRefusedWithABox) {
    std::wstring fits = L"C:\\ab";
    while (fits.size() < 300)
        fits += L"表";
    const std::string too_long_text = "ディレクトリーのパスが長すぎます\n\n指定できるのは32767文字までです\n";
    const std::string not_utf16_text = "ディレクトリーのパスに、正しくない文字があります\n\nC:\\?\n\n"
                                       "（その文字を?で示しています）\n";
    struct Case {
        const char *what;
        HWND *button;
        std::wstring text;
        const std::string *box; // null: the run starts
    };
    std::wstring too_long = L"C:\\" + std::wstring(32767, L'a');
    const std::vector<Case> cases = {
        {"32770 characters, duplicate check", &w00ctrl_button3_hwnd, too_long, &too_long_text},
        {"32770 characters, tidy", &w00ctrl_button4_hwnd, too_long, &too_long_text},
        {"a lone surrogate, duplicate check", &w00ctrl_button3_hwnd, L"C:\\\xD800", &not_utf16_text},
        {"a lone surrogate, tidy", &w00ctrl_button4_hwnd, L"C:\\\xD800", &not_utf16_text},
        {"300 characters", &w00ctrl_button3_hwnd, fits, NULL},
        {"names beyond the code page", &w00ctrl_button3_hwnd, L"C:\\caf\u00e9\\a\u00a5b", NULL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SendMessageW(w00ctrl_edit401_hwnd, WM_SETTEXT, 0, (LPARAM)c.text.c_str());
        BoxAnswerer case_boxes;
        LogCapture case_log;
        click(*c.button);
        if (!c.box) {
            char shown_text[1024] = "";
            name_for_log(c.text.c_str(), shown_text);
            EXPECT_TRUE(logged(case_log, std::string("→ 検索対象 : ") + shown_text)) << case_log.text();
            continue;
        }
        ASSERT_EQ(1u, case_boxes.seen().size());
        EXPECT_EQ("情報", case_boxes.seen()[0].caption);
        EXPECT_EQ(*c.box, case_boxes.seen()[0].text);
        EXPECT_EQ((UINT)(MB_OK | MB_TOPMOST), case_boxes.seen()[0].flags);
        EXPECT_EQ(w00ctrl_groupbox3_hwnd, case_boxes.seen()[0].owner_passed);
        EXPECT_EQ(std::string::npos, case_log.text().find("【コメント】")) << "a run started";
        EXPECT_EQ(std::string::npos, case_log.text().find("*.*")) << "the tidy ran";
        EXPECT_EQ(0, busy_flag);
    }
}

// Shift held on the start button asks before removing the tags: No changes nothing, Yes removes every tag.
TEST_F(Buttons, ShiftAsksBeforeTheTagRemoval) {
    const struct {
        const char *what;
        int answer;
        bool removes;
    } cases[] = {
        {"No", IDNO, false},
        {"Yes", IDYES, true},
    };
    ASSERT_TRUE(keys.patched());
    // A tree of its own for each case, beside the other.
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.what);
        std::string tree = "tree" + std::to_string(i);
        tmp.write(tree + "\\a[12345678].txt", "a");
        tmp.write(tree + "\\下\\b[ABCDEF00][12345678].txt", "b");
        TreeGuard case_guard(tmp / tree, tmp / ("sentinel" + std::to_string(i)));
        set_field(tmp / tree);
        BoxAnswerer case_boxes;
        case_boxes.answer(c.answer);
        LogCapture case_log;
        keys.press(VK_SHIFT);
        click(w00ctrl_button3_hwnd);
        keys.release(VK_SHIFT);

        ASSERT_EQ(1u, case_boxes.seen().size());
        const BoxSeen &box = case_boxes.seen()[0];
        EXPECT_EQ("☆　確認　☆", box.caption);
        EXPECT_EQ(confirm_text, box.text);
        EXPECT_EQ((UINT)(MB_YESNO | MB_DEFBUTTON2 | MB_TOPMOST), box.flags);
        EXPECT_EQ(IDNO, box.default_id);
        EXPECT_EQ(main_hwnd, box.owner_passed);
        EXPECT_TRUE(logged(case_log, pre_exec_end));
        EXPECT_TRUE(logged(case_log, post_exec_end));
        EXPECT_EQ(c.removes, case_log.text().find("【コメント】") != std::string::npos)
            << "whether a run started";
        if (c.removes) {
            EXPECT_TRUE(file_exists(tmp / tree + "\\a.txt"));
            EXPECT_TRUE(file_exists(tmp / tree + "\\下\\b.txt"));
            EXPECT_EQ("", case_guard.contents_kept());
        } else {
            EXPECT_EQ("", case_guard.unchanged());
        }
        EXPECT_EQ("", case_guard.sentinel_kept());
        EXPECT_EQ(0, busy_flag);
    }
    EXPECT_TRUE(boxes.seen().empty()) << "every box went to its case";
}

// Shift is looked at after the field has been read: a Shift that goes down while the field is read counts.
WNDPROC s_edit_proc;
HeldKeys *s_keys;
LRESULT CALLBACK press_shift_on_read(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_GETTEXT)
        s_keys->press(VK_SHIFT);
    return CallWindowProcW(s_edit_proc, hwnd, msg, wp, lp);
}

TEST_F(Buttons, ShiftIsSampledAfterTheFieldIsRead) {
    ASSERT_TRUE(keys.patched());
    tmp.write("tree\\a[12345678].txt", "a");
    guard_tree();
    set_field(root);
    s_keys = &keys;
    s_edit_proc =
        (WNDPROC)SetWindowLongPtrW(w00ctrl_edit401_hwnd, GWLP_WNDPROC, (LONG_PTR)press_shift_on_read);
    click(w00ctrl_button3_hwnd);
    SetWindowLongPtrW(w00ctrl_edit401_hwnd, GWLP_WNDPROC, (LONG_PTR)s_edit_proc);
    ASSERT_EQ(1u, boxes.seen().size());
    EXPECT_EQ("☆　確認　☆", boxes.seen()[0].caption);
    EXPECT_EQ("", guard().unchanged());
}

// The tidy button works on the field's folder, with the busy state around it.
TEST_F(Buttons, TidyButtonTidiesTheFieldsFolder) {
    tmp.write("test\\あああ\\いいい\\いいいの下のファイルです.txt", "x");
    tmp.mkdir("test\\あああ\\ううう");
    tmp.write("test\\ファイルです.txt", "y");
    guard_tree("test");
    set_field(root);
    click(w00ctrl_button4_hwnd);
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_TRUE(file_exists(tmp / "test\\あああ\\いいいの下のファイルです.txt"));
    EXPECT_FALSE(dir_exists(tmp / "test\\あああ\\いいい"));
    EXPECT_TRUE(logged(log, pre_exec_end));
    EXPECT_TRUE(logged(log, "01 01 " + tmp / "test\\*.*"));
    EXPECT_TRUE(logged(log, post_exec_end));
}

// Two clicks on "キャンセル" during one run: one box, the run stops at its poll, nothing is renamed and no
// report is written.
TEST_F(Buttons, CancelClickedTwiceShowsOneBox) {
    tmp.write("tree\\a.txt", "same");
    tmp.write("tree\\b.txt", "same");
    guard_tree();
    ASSERT_TRUE(write_file(report_path(), "earlier report\r\n"));

    set_field(root);
    // Both clicks wait in the queue until the run's first poll dispatches them.
    PostMessageA(w00ctrl_button5_hwnd, BM_CLICK, 0, 0);
    PostMessageA(w00ctrl_button5_hwnd, BM_CLICK, 0, 0);
    click(w00ctrl_button3_hwnd);
    app.pump();

    ASSERT_EQ(1u, boxes.seen().size());
    const BoxSeen &box = boxes.seen()[0];
    EXPECT_EQ("", box.caption);
    EXPECT_EQ("キャンセルします", box.text);
    EXPECT_EQ((UINT)(MB_OK | MB_TOPMOST), box.flags);
    EXPECT_FALSE(box.has_icon);
    EXPECT_EQ(main_hwnd, box.owner_passed);
    EXPECT_TRUE(logged(log, "                         新重複チェック                         "));
    EXPECT_FALSE(logged(log, "【００/０４】 ファイル一覧の抽出中"));
    EXPECT_EQ("earlier report\r\n", read_file(report_path()));
    EXPECT_EQ(0, busy_flag);
    EXPECT_EQ(0, cancel_flag);
    EXPECT_FALSE(IsWindowEnabled(w00ctrl_button5_hwnd));
    EXPECT_TRUE(IsWindowEnabled(w00ctrl_button3_hwnd));
    EXPECT_EQ("", guard().unchanged());
}

// Commands that are not a start or help click do nothing: the idle cancel button, the fields' notifications.
TEST_F(Buttons, OtherCommandsReachNoButton) {
    EXPECT_EQ(0, SendMessageA(w00ctrl_groupbox3_hwnd, WM_COMMAND, MAKEWPARAM(311, BN_CLICKED),
                              (LPARAM)w00ctrl_button5_hwnd));
    set_field("C:\\changed");
    SendMessageA(w00ctrl_groupbox3_hwnd, WM_COMMAND, MAKEWPARAM(307, EN_CHANGE),
                 (LPARAM)w00ctrl_edit401_hwnd);
    SendMessageA(w00ctrl_groupbox1_hwnd, WM_COMMAND, MAKEWPARAM(306, EN_CHANGE), (LPARAM)w00ctrl_edit1_hwnd);
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_EQ(0, cancel_flag);
    EXPECT_FALSE(logged(log, pre_exec_end));
}

} // namespace
