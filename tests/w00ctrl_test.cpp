// The controls of the main window: the layout table, the font, the group boxes passing clicks on, the
// progress bars and the folder browser.
#include "harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

enum Parent { kMain, kGroup1, kGroup3 };

struct ControlRow {
    const char *module;
    HWND *hwnd; // null: found by its class among the parent's children
    const char *cls;
    const char *text;
    int id; // with every module of the start-up list present
    Parent parent;
    int x, y, width, height;
    DWORD style;
    DWORD ex_style;
    bool has_font;
};

// In order of creation, which is also the order the identifiers are taken in.
const ControlRow kControls[] = {
    {"w00ctrl_groupbox1", &w00ctrl_groupbox1_hwnd, "Button", "ファイル名変換", 300, kMain, 204, 34, 192, 46,
     WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, true},
    {"w00ctrl_groupbox3", &w00ctrl_groupbox3_hwnd, "Button", "重複チェック・DIR整理", 301, kMain, 204, 84,
     192, 94, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, true},
    {"w00ctrl_button1", &w00ctrl_button1_hwnd, "Button", "解説", 302, kGroup1, 140, 16, 42, 20,
     WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, true},
    {"w00ctrl_button2", &w00ctrl_button2_hwnd, "Button", "解説", 303, kGroup3, 120, 64, 62, 20,
     WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, true},
    {"w00ctrl_button3", &w00ctrl_button3_hwnd, "Button", "重複チェック開始", 304, kGroup3, 10, 40, 106, 20,
     WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, true},
    {"w00ctrl_button4", &w00ctrl_button4_hwnd, "Button", "DIR整理", 305, kGroup3, 120, 40, 62, 20,
     WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, true},
    {"w00ctrl_edit1", &w00ctrl_edit1_hwnd, "Edit", ":F:c.:E", 306, kGroup1, 10, 16, 126, 20,
     WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, true},
    {"w00ctrl_edit401", &w00ctrl_edit401_hwnd, "Edit", "", 307, kGroup3, 10, 16, 126, 20,
     WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, true},
    {"w00ctrl_progbar1", &w00ctrl_progbar1_hwnd, "msctls_progress32", "", 308, kMain, 204, 190, 192, 10,
     WS_CHILD | WS_BORDER, 0, false},
    {"w00ctrl_progbar2", &w00ctrl_progbar2_hwnd, "msctls_progress32", "", 309, kMain, 204, 180, 192, 10,
     WS_CHILD | WS_BORDER, 0, false},
    {"w00ctrl_static1", NULL, "Static", "ファイルをドラッグ＆ドロップする\nとファイルにCRCを付加します。",
     310, kMain, 200, 4, 200, 28, WS_CHILD | WS_VISIBLE | SS_CENTER, 0, true},
    {"w00ctrl_button5", &w00ctrl_button5_hwnd, "Button", "キャンセル", 311, kGroup3, 10, 64, 106, 20,
     WS_CHILD | WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON | BS_VCENTER, 0, true},
    {"w00ctrl_gp3bt1", &w00ctrl_gp3bt1_hwnd, "Button", "参照", 312, kGroup3, 140, 16, 42, 20,
     WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, true},
};

HWND parent_of(Parent p) {
    return p == kMain ? main_hwnd : p == kGroup1 ? w00ctrl_groupbox1_hwnd : w00ctrl_groupbox3_hwnd;
}

HWND control_of(const ControlRow &row) {
    if (row.hwnd)
        return *row.hwnd;
    return FindWindowExA(parent_of(row.parent), NULL, row.cls, NULL);
}

// A settings file that names other texts would change the fields' texts: every session starts without one.
TEST(Controls, EveryControlOfTheLayoutTable) {
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    ASSERT_TRUE(w00ctrl_font1_font);
    for (const ControlRow &row : kControls) {
        SCOPED_TRACE(row.module);
        HWND h = control_of(row);
        int id = row.id;
        ASSERT_TRUE(h);
        char text[256];
        GetClassNameA(h, text, sizeof(text));
        EXPECT_STREQ(row.cls, text);
        EXPECT_EQ(row.text, window_text(h));
        // A Unicode window holds any text, and its own default handling keeps the text as it was made.
        EXPECT_TRUE(IsWindowUnicode(h));
        EXPECT_EQ(id, GetDlgCtrlID(h));
        EXPECT_EQ(parent_of(row.parent), GetParent(h));
        RECT r;
        GetWindowRect(h, &r);
        MapWindowPoints(NULL, GetParent(h), (POINT *)&r, 2);
        EXPECT_EQ(row.x, r.left);
        EXPECT_EQ(row.y, r.top);
        EXPECT_EQ(row.width, r.right - r.left);
        EXPECT_EQ(row.height, r.bottom - r.top);
        EXPECT_EQ(row.style, (DWORD)GetWindowLongA(h, GWL_STYLE));
        EXPECT_EQ(row.ex_style, (DWORD)GetWindowLongA(h, GWL_EXSTYLE));
        HFONT font = (HFONT)SendMessageA(h, WM_GETFONT, 0, 0);
        if (row.has_font)
            EXPECT_EQ(w00ctrl_font1_font, font);
        else
            EXPECT_NE(w00ctrl_font1_font, font);
    }
}

// Creation refused by a CBT hook for one kind of control: the two group boxes end start-up, the others are
// logged and the window runs on.
const char *g_refused_class;
const char *g_refused_text; // null: any text
LRESULT CALLBACK refuse_creation(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_CREATEWND) {
        const CREATESTRUCTW *cs = ((CBT_CREATEWNDW *)lp)->lpcs;
        bool class_named = HIWORD((ULONG_PTR)cs->lpszClass) != 0;
        if (class_named && lstrcmpiW(cs->lpszClass, wide(g_refused_class).c_str()) == 0 &&
            (!g_refused_text || (cs->lpszName && cp932(cs->lpszName) == g_refused_text)))
            return 1;
    }
    return CallNextHookEx(NULL, code, wp, lp);
}

TEST(Controls, RefusedCreation) {
    const struct {
        const char *module;
        const char *cls;
        const char *text;
        int start_result;
        const char *error; // what the error lines end with
        int errors;
    } cases[] = {
        {"w00ctrl_groupbox1", "BUTTON", "ファイル名変換", 1, "CreateWindow()", 1},
        {"w00ctrl_groupbox3", "BUTTON", "重複チェック・DIR整理", 1, "CreateWindow()", 1},
        {"w00ctrl_progbar1/2", "msctls_progress32", NULL, 0, "CreateWindowEx(pb)", 2},
        {"w00ctrl_static1", "STATIC", "ファイルをドラッグ＆ドロップする\nとファイルにCRCを付加します。", 0,
         "CreateWindow()", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.module);
        reset_app_state();
        g_refused_class = c.cls;
        g_refused_text = c.text;
        HHOOK hook = SetWindowsHookExW(WH_CBT, refuse_creation, NULL, GetCurrentThreadId());
        LogCapture log;
        EXPECT_EQ(c.start_result, app_start(GetModuleHandleA(NULL), (LPSTR) ""));
        UnhookWindowsHookEx(hook);
        std::string tail = c.error;
        int errors = 0;
        for (const std::string &b : log.bodies())
            errors += b.size() >= tail.size() && b.compare(b.size() - tail.size(), tail.size(), tail) == 0;
        EXPECT_EQ(c.errors, errors) << log.text();
        if (c.start_result == 0) {
            EXPECT_EQ(0, SendMessageA(main_hwnd, WMMY_PRE_EXEC, 0, 0));
            EXPECT_EQ(0, SendMessageA(main_hwnd, WMMY_PROG2, 500, 0)) << "a missing bar takes its messages";
            EXPECT_EQ(0, SendMessageA(main_hwnd, WMMY_POST_EXEC, 0, 0));
        } else {
            std::string tag = "src\\" + std::string(c.module);
            tag += std::string(30 - tag.size(), ' ');
            EXPECT_TRUE(log.contains(tag + ":SYS_CREATE      :===START==="));
            EXPECT_FALSE(log.contains(tag + ":SYS_CREATE      :=== END ==="))
                << "a failed handler writes no end line";
            EXPECT_FALSE(log.contains("src\\w00actn_profile           :SYS_AFTER       :===START==="))
                << "no SYS_AFTER";
        }
        reset_app_state();
    }
}

// The start-up order fixes the numbers the modules take.
TEST(Controls, PrivateMessageNumbers) {
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    const struct {
        const char *name;
        UINT *msg;
        UINT expected;
    } messages[] = {
        {"SYS_INIT", &SYS_INIT, 1025},
        {"SYS_CREATE", &SYS_CREATE, 1026},
        {"SYS_AFTER", &SYS_AFTER, 1027},
        {"WMMY_PRE_EXEC", &WMMY_PRE_EXEC, 1028},
        {"WMMY_POST_EXEC", &WMMY_POST_EXEC, 1029},
        {"WMMY_CHECK_CANCEL", &WMMY_CHECK_CANCEL, 1030},
        {"WMMY_PARAMETERS", &WMMY_PARAMETERS, 1031},
        {"WMMY_PROG1", &WMMY_PROG1, 1032},
        {"WMMY_PROG2", &WMMY_PROG2, 1033},
    };
    for (const auto &m : messages)
        EXPECT_EQ(m.expected, *m.msg) << m.name;
    EXPECT_EQ(72u, MsgHandlerCount()) << "every module's entries, and no more";
}

TEST(Controls, SharedFontParameters) {
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    LOGFONTW lf;
    ASSERT_EQ((int)sizeof(lf), GetObjectW(w00ctrl_font1_font, sizeof(lf), &lf));
    EXPECT_EQ(12, lf.lfHeight);
    EXPECT_EQ(0, lf.lfWidth);
    EXPECT_EQ(FW_NORMAL, lf.lfWeight);
    EXPECT_EQ(0, lf.lfItalic + lf.lfUnderline + lf.lfStrikeOut);
    EXPECT_EQ(SHIFTJIS_CHARSET, lf.lfCharSet);
    EXPECT_EQ(ANTIALIASED_QUALITY, lf.lfQuality);
    EXPECT_EQ(VARIABLE_PITCH | FF_SCRIPT, lf.lfPitchAndFamily);
    EXPECT_EQ("ＭＳ Ｐゴシック", cp932(lf.lfFaceName));
}

struct CommandSeen {
    HWND hwnd;
    WPARAM wp;
    LPARAM lp;
};
std::vector<CommandSeen> g_commands;
const int kTestButtonId = 999;
int g_test_button_clicks;

int record_command(HWND hwnd, UINT, WPARAM wp, LPARAM lp) {
    g_commands.push_back({hwnd, wp, lp});
    return 0;
}
int on_test_button(HWND, UINT, WPARAM wp, LPARAM) {
    if (LOWORD(wp) != kTestButtonId)
        return 0;
    ++g_test_button_clicks;
    return 0;
}

TEST(Controls, GroupBoxesPassTheirChildrensCommandsToTheTable) {
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    BoxAnswerer boxes; // the browser, should it open, is cancelled
    AddMsgHandler(1, WM_COMMAND, on_test_button);
    AddMsgHandler(1, WM_COMMAND, record_command);
    g_commands.clear();
    g_test_button_clicks = 0;

    // A click on a button of our own in group box 3 reaches the handler with its identifier and nothing
    // else reacts: the browse button's handler ignores it.
    HWND button = CreateWindowExA(0, "BUTTON", "t", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 10, 10,
                                  w00ctrl_groupbox3_hwnd, (HMENU)(INT_PTR)kTestButtonId, NULL, NULL);
    ASSERT_TRUE(button);
    SendMessageA(button, BM_CLICK, 0, 0);
    EXPECT_EQ(1, g_test_button_clicks);
    EXPECT_TRUE(boxes.seen().empty());
    ASSERT_EQ(1u, g_commands.size());
    EXPECT_EQ(w00ctrl_groupbox3_hwnd, g_commands[0].hwnd) << "handlers get the group box that passed it on";
    EXPECT_EQ(MAKEWPARAM(kTestButtonId, BN_CLICKED), g_commands[0].wp);
    EXPECT_EQ((LPARAM)button, g_commands[0].lp);

    // A field's notifications go through every handler without effect.
    g_commands.clear();
    SendMessageA(w00ctrl_edit1_hwnd, WM_SETTEXT, 0, (LPARAM) ":F.:E");
    bool change_seen = false;
    for (const CommandSeen &c : g_commands) {
        EXPECT_EQ(w00ctrl_groupbox1_hwnd, c.hwnd);
        EXPECT_EQ(GetDlgCtrlID(w00ctrl_edit1_hwnd), LOWORD(c.wp));
        change_seen |= HIWORD(c.wp) == EN_CHANGE;
    }
    EXPECT_TRUE(change_seen);
    EXPECT_EQ(1, g_test_button_clicks);
    EXPECT_TRUE(boxes.seen().empty());

    // The browse button's own click opens the browser.
    SendMessageA(w00ctrl_gp3bt1_hwnd, BM_CLICK, 0, 0);
    EXPECT_EQ(1u, boxes.seen().size());
    EXPECT_EQ(1, g_test_button_clicks);
}

TEST(Controls, ProgressBarsTakeTheirPositionsWhileHidden) {
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    for (HWND bar : {w00ctrl_progbar1_hwnd, w00ctrl_progbar2_hwnd}) {
        PBRANGE range;
        SendMessageA(bar, PBM_GETRANGE, TRUE, (LPARAM)&range);
        EXPECT_EQ(0, range.iLow);
        EXPECT_EQ(1000, range.iHigh);
        EXPECT_FALSE(IsWindowVisible(bar));
    }
    LogCapture log;
    EXPECT_EQ(0, app.send(WMMY_PROG1, 250));
    EXPECT_TRUE(log.bodies().empty()) << "WMMY_PROG1 is sent too often to be traced";
    EXPECT_EQ(0, app.send(WMMY_PROG2, 1000));
    EXPECT_EQ(250, SendMessageA(w00ctrl_progbar1_hwnd, PBM_GETPOS, 0, 0));
    EXPECT_EQ(1000, SendMessageA(w00ctrl_progbar2_hwnd, PBM_GETPOS, 0, 0));
    std::vector<std::string> expected = {
        "src\\w00ctrl_progbar2          :WMMY_PROG2      :===START===",
        "nNewPos : 1000",
        "src\\w00ctrl_progbar2          :WMMY_PROG2      :=== END ===",
    };
    EXPECT_EQ(expected, log.bodies());
}

// The folder browser as the module asks for it, with the shell's dialog replaced: the request, the path the
// callback preselects and what becomes of the field.
struct BrowseSeen {
    BROWSEINFOW request;
    bool selection_asked;
    WPARAM selection_wp;
    std::string selection;
};
BrowseSeen g_browse;
std::string g_browse_result; // the folder the user picks; empty: cancelled

LRESULT CALLBACK fake_dialog_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == BFFM_SETSELECTIONW) {
        g_browse.selection_asked = true;
        g_browse.selection_wp = wp;
        g_browse.selection = cp932((const WCHAR *)lp);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LPITEMIDLIST WINAPI fake_browse(LPBROWSEINFOW request) {
    g_browse.request = *request;
    HWND dialog = CreateWindowW(L"STATIC", L"", 0, 0, 0, 1, 1, NULL, NULL, NULL, NULL);
    SetWindowLongPtrW(dialog, GWLP_WNDPROC, (LONG_PTR)fake_dialog_proc);
    if (request->lpfn)
        request->lpfn(dialog, BFFM_INITIALIZED, 0, request->lParam);
    DestroyWindow(dialog);
    return g_browse_result.empty() ? NULL : ILCreateFromPathW(wide(g_browse_result).c_str());
}

TEST(Controls, FolderBrowserRequestAndPreselection) {
    TempDir tmp;
    tmp.mkdir("表");
    tmp.mkdir("あ");
    const std::string windows = "C:\\windows";
    const struct {
        std::string field;
        std::string preselected;
        std::string picked; // empty: cancelled
        std::string after;
    } cases[] = {
        {windows + "\\", windows, "", windows + "\\"},    // one trailing backslash dropped; cancel keeps all
        {"C:\\", "C:\\", tmp.path(), tmp.path()},         // a drive root keeps it; the pick replaces the text
        {tmp / "表", tmp / "表", tmp / "あ", tmp / "あ"}, // 表 ends in byte 0x5C: not a backslash
        {tmp / "あ\\", tmp / "あ", "", tmp / "あ\\"},
        {"", "", windows, windows}, // empty: the selection is still asked for
    };
    ImportPatch<decltype(&SHBrowseForFolderW)> browser("shell32.dll", "SHBrowseForFolderW", fake_browse);
    ASSERT_TRUE(browser);
    for (const auto &c : cases) {
        SCOPED_TRACE("field " + c.field);
        AppSession app;
        ASSERT_EQ(0, app.start_result());
        put_window_text(w00ctrl_edit401_hwnd, c.field);
        g_browse = BrowseSeen();
        g_browse_result = c.picked;
        SendMessageA(w00ctrl_gp3bt1_hwnd, BM_CLICK, 0, 0);

        EXPECT_EQ(w00ctrl_groupbox3_hwnd, g_browse.request.hwndOwner);
        EXPECT_EQ(NULL, g_browse.request.pidlRoot);
        EXPECT_EQ(NULL, g_browse.request.pszDisplayName);
        EXPECT_EQ(NULL, g_browse.request.lpszTitle);
        EXPECT_EQ((UINT)BIF_RETURNONLYFSDIRS, g_browse.request.ulFlags);
        EXPECT_EQ(0, g_browse.request.iImage);
        EXPECT_TRUE(g_browse.selection_asked);
        EXPECT_EQ((WPARAM)TRUE, g_browse.selection_wp) << "lParam is a path";
        EXPECT_EQ(c.preselected, g_browse.selection);
        EXPECT_EQ(c.after, window_text(w00ctrl_edit401_hwnd));
    }
}

// The real dialog opens on the field's folder: confirming it at once gives that folder back.
// Wine's own browser, once: the preselection logic itself is tested above with the dialog replaced. Only a
// system folder is used: for a freshly made folder under the profile, Wine's dialog sometimes (8 runs in 25)
// selects nothing and answers with the desktop, even when it is answered only once it waits for the user.
TEST(Controls, FolderBrowserDialogOpensOnTheFieldsFolder) {
    for (const std::string &folder : {std::string("C:\\windows"), std::string("C:\\windows\\system32")}) {
        SCOPED_TRACE(folder);
        AppSession app;
        ASSERT_EQ(0, app.start_result());
        put_window_text(w00ctrl_edit401_hwnd, folder + "\\");
        BoxAnswerer boxes;
        boxes.answer(IDOK);
        SendMessageA(w00ctrl_gp3bt1_hwnd, BM_CLICK, 0, 0);
        ASSERT_EQ(1u, boxes.seen().size());
        EXPECT_EQ(main_hwnd, boxes.seen()[0].owner)
            << "the system hands the ownership to the top-level window";
        EXPECT_EQ(folder, window_text(w00ctrl_edit401_hwnd));
    }
}

// WM_GETTEXT may cut between the two bytes of a character; the browser's copy is cut before it.
TEST(Controls, OverLongDirectoryIsCutForTheBrowser) {
    const struct {
        std::string field;
        const char *line;
    } cases[] = {
        {std::string(300, 'a'), "uniq_dir: 259 バイトで切りました"},
        {"ab" +
             [] {
                 std::string s;
                 for (int i = 0; i < 150; ++i)
                     s += "あ";
                 return s;
             }(),
         "uniq_dir: 258 バイトで切りました"},
    };
    for (const auto &c : cases) {
        AppSession app;
        ASSERT_EQ(0, app.start_result());
        put_window_text(w00ctrl_edit401_hwnd, c.field);
        BoxAnswerer boxes;
        boxes.answer(IDCANCEL);
        LogCapture log;
        SendMessageA(w00ctrl_gp3bt1_hwnd, BM_CLICK, 0, 0);
        EXPECT_TRUE(log.contains(c.line)) << log.text();
        EXPECT_EQ(c.field, window_text(w00ctrl_edit401_hwnd)) << "the field itself is left alone";
    }
}

} // namespace
