// The help button of the file-name group: explains the name template.
#include "veltdup.h"

static const char s_tag[] = "src\\w00ctrl_button1";
static int s_id;

static const char s_help_text[] =
    "　置換後のファイル名を指定できます。\n"
    "通常の文字のほかに下のものを使えます。\n"
    "■ファイル名変換■\n"
    ":F --> ファイル名\n"
    ":E --> 拡張子名\n"
    ":C --> CRC32(大文字)\n"
    ":c --> CRC32(小文字)\n"
    "例：\n"
    "「:F.:E」で同じファイル名になります\n"
    "ただし:Cか:cを指定しない場合は重複チェックはできません\n"
    "ファイル名「aaa.txt」 変換「(20030328整理中):F:C.:E」だと\n"
    " 「(20030328整理中)aaa[12345678].txt」となります\n"
    "■　仕様　■（「ドラッグ＆ドロップ」「起動時引数」によるファイル名変換）\n"
    "　CRCの計算をし、すでに同じCRCが設定されている場合はファイル名は変更されません\n"
    "　CRCの計算をし、すでに違うCRCが設定されている場合はファイル名を変更します\n"
    "　　ただし既存のCRCは上書きされません（破損や変更したかのチェックができなくなるため）\n"
    "　　「aaa[12345678].txt」 -> 「aaa[12345678][ABCDEF00].txt」\n"
    "　　重複チェックでは複数CRCが設定されている場合「右」側を優先します\n"
    "　　そのため「:C:F.:E」を設定することは好ましくないです\n";

static int on_sys_after(HWND, UINT, WPARAM wp, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_AFTER");
    // A button that cannot be made leaves a gap in the window, nothing worse: the result is not tested.
    w00ctrl_button1_hwnd = create_control(0, "BUTTON", "解説", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 140, 16,
                                          42, 20, w00ctrl_groupbox1_hwnd, s_id, wp);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_AFTER");
    return 0;
}

// The box is modal: the dispatch re-enters through its message loop.
static int on_command(HWND, UINT, WPARAM wp, LPARAM) {
    if (LOWORD(wp) != s_id)
        return 0;
    message_box(w00ctrl_groupbox1_hwnd, s_help_text, "■■■解説■■■", MB_OK | MB_TOPMOST);
    return 0;
}

int w00ctrl_button1_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    s_id = NewCtrlId();
    AddMsgHandler(1, SYS_AFTER, on_sys_after);
    AddMsgHandler(1, WM_COMMAND, on_command);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
