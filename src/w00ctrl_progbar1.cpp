// The lower progress bar: the current file or phase, set in per mille with WMMY_PROG1.
#include "veltdup.h"

static const char s_tag[] = "src\\w00ctrl_progbar1";
static int s_id;

// Created hidden: only the busy state shows it.
static int on_sys_after(HWND hwnd, UINT, WPARAM wp, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_AFTER");
    InitCommonControls();
    w00ctrl_progbar1_hwnd = create_window(0, PROGRESS_CLASSA, NULL, WS_CHILD | WS_BORDER, 204, 190, 192, 10,
                                          hwnd, (HMENU)(INT_PTR)s_id, (HINSTANCE)wp);
    if (!w00ctrl_progbar1_hwnd)
        TraceLog.log_error(GetLastError(), "CreateWindowEx(pb)");
    SendMessageA(w00ctrl_progbar1_hwnd, PBM_SETRANGE, 0, MAKELPARAM(0, 1000));
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_AFTER");
    return 0;
}

// Sent very often: no trace lines.
static int on_prog1(HWND, UINT, WPARAM wp, LPARAM) {
    SendMessageA(w00ctrl_progbar1_hwnd, PBM_SETPOS, wp, 0);
    return 0;
}

int w00ctrl_progbar1_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    s_id = NewCtrlId();
    WMMY_PROG1 = NewUserMsg();
    AddMsgHandler(1, SYS_AFTER, on_sys_after);
    AddMsgHandler(1, WMMY_PROG1, on_prog1);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
