// The directory field in the group box "重複チェック・DIR整理": the folder the runs work on.
#include "veltdup.h"

static const char s_tag[] = "src\\w00ctrl_edit401";
static int s_id;

static int on_sys_after(HWND, UINT, WPARAM wp, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_AFTER");
    // Not tested, like every field and button: a missing control reads as an empty text.
    w00ctrl_edit401_hwnd =
        create_control(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 16, 126, 20,
                       w00ctrl_groupbox3_hwnd, s_id, wp);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_AFTER");
    return 0;
}

// EN_CHANGE and the other notifications mean nothing here: the text is read when someone needs it.
static int on_command(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

int w00ctrl_edit401_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    s_id = NewCtrlId();
    AddMsgHandler(1, SYS_AFTER, on_sys_after);
    AddMsgHandler(1, WM_COMMAND, on_command);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
