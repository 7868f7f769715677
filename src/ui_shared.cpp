// What several window modules share: the child controls with the shared font, the group boxes that pass
// their children's commands on, the cancel rule, the first bar's progress callback, and the directory field
// read for a run or the box that says why not.
#include "veltdup.h"

#include "sysname.h"

// Every text-bearing control of the main window gets the shared font right after its creation. Null when the
// window could not be made; the font then goes nowhere.
HWND create_control(DWORD ex_style, const char *cls, const char *text, DWORD style, int x, int y, int width,
                    int height, HWND parent, int id, WPARAM instance) {
    HWND control = create_window(ex_style, cls, text, style, x, y, width, height, parent, (HMENU)(INT_PTR)id,
                                 (HINSTANCE)instance);
    if (control) // a send to no window would overwrite the error the caller logs
        SendMessageA(control, WM_SETFONT, (WPARAM)w00ctrl_font1_font, 1);
    return control;
}

// The button class's own procedure, which both group boxes pass everything on to.
static WNDPROC s_group_box_proc;

// The children's notifications arrive at the group box, not at the main window: hand WM_COMMAND to the table
// as well. Re-entered when a run started from a click pumps messages and the cancel click comes through; it
// keeps no state between calls.
static LRESULT CALLBACK group_box_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND)
        CallMsgHandlers(1, hwnd, msg, wp, lp);
    return CallWindowProcW(s_group_box_proc, hwnd, msg, wp, lp);
}

HWND create_group_box(const char *title, int x, int y, int width, int height, int id, WPARAM instance) {
    HWND box = create_control(0, "BUTTON", title, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, x, y, width, height,
                              main_hwnd, id, instance);
    if (!box) // the caller logs the creation's error, which nothing here has overwritten
        return NULL;
    // The wide call keeps the box a Unicode window: its title stays as it was made.
    s_group_box_proc = (WNDPROC)SetWindowLongPtrW(box, GWLP_WNDPROC, (LONG_PTR)group_box_proc);
    // The whole 64-bit address, at least eight digits.
    TraceLog.log("lpPrevWndFunc : %8.8I64X", (unsigned long long)(ULONG_PTR)s_group_box_proc);
    return box;
}

void offer_report(char (&text)[1024], const char *caption, const char *title, const char *report_file) {
    append_text(text, title);
    if (!report_file[0]) {
        append_text(text, "は作れませんでした\n"
                          "（プログラムのパスをCP932で表せないか、長すぎます）\n");
        message_box(main_hwnd, text, caption, MB_OK | MB_TOPMOST);
        return;
    }
    append_text(text, "\n");
    append_text(text, report_file);
    append_text(text, "\nを開きますか？\n"
                      "「はい　」---ファイルを開く\n"
                      "「いいえ」---ファイルを開きません\n");
    if (message_box(main_hwnd, text, caption, MB_YESNO | MB_TOPMOST) == IDYES)
        shell_open(report_file);
}

// A close or a cancel click while an operation runs asks it to stop instead; the operation sees the flag at
// its next poll. The box is modal: the dispatch re-enters through its message loop.
int request_cancel(void) {
    if (!busy_flag || cancel_flag)
        return 0;
    cancel_flag = 1;
    message_box(main_hwnd, "キャンセルします", "", MB_OK | MB_TOPMOST);
    return 1;
}

// The progress callback of the drop and argument runs: the current file's share, to the first bar.
int report_file_progress(int permille) {
    SendMessageA(main_hwnd, WMMY_PROG1, (WPARAM)permille, 0);
    return 0;
}

static const char s_empty_field_text[] = "フルパスでのディレクトリーの指定をしてください\n"
                                         "\n"
                                         "例： d:\\files\\jpg";

static const char s_too_long_text[] = "ディレクトリーのパスが長すぎます\n"
                                      "\n"
                                      "指定できるのは32767文字までです\n";

static const char s_not_cp932_text[] = "ディレクトリーのパスに、正しくない文字があります\n"
                                       "\n"
                                       "%s\n"
                                       "\n"
                                       "（その文字を?で示しています）\n";

// A text cut to what a run reads could name a sibling (...\photos_old cut to ...\photos), and a best fit
// another folder altogether (café → cafe): the run would then change a tree nobody chose. So the field is
// read as the control holds it, whole, in UTF-8, and only a text no path can be made of is refused here.
int read_directory_or_ask(path_buf &directory) {
    char text[1024];
    int held = utf8_from_field(w00ctrl_edit401_hwnd, directory);
    if (held == NAME_HELD && ((const char *)directory)[0] != 0)
        return 0;
    ZeroMemory(text, sizeof(text));
    if (held == NAME_HELD) {
        copy_text(text, s_empty_field_text);
    } else if (held == NAME_TOO_LONG) {
        copy_text(text, s_too_long_text);
    } else {
        char field_shown[520];
        field_for_log(w00ctrl_edit401_hwnd, field_shown);
        format_text(text, s_not_cp932_text, field_shown);
    }
    if (held != NAME_HELD)
        TraceLog.log("uniq_dir: %s",
                     held == NAME_TOO_LONG ? "長すぎるため実行しません" : "読み取れないため実行しません");
    // Modal: the dispatch re-enters through the box's message loop.
    message_box(w00ctrl_groupbox3_hwnd, text, "情報", MB_OK | MB_TOPMOST);
    return 1;
}
