// The two-line hint above the group boxes.
#include "veltdup.h"

// Shows the centered two-line hint as a static control made at SYS_AFTER; the init function must
// run first, since it reserves the control id and registers that handler.
static const char s_tag[] = "src\\w00ctrl_static1";
static const char s_text[] = "ファイルをドラッグ＆ドロップする\nとファイルにCRCを付加します。";
static int s_id;
static HWND s_hwnd;

static int on_sys_after(HWND hwnd, UINT, WPARAM wp, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_AFTER");
    s_hwnd = create_control(0, "STATIC", s_text, WS_CHILD | WS_VISIBLE | SS_CENTER, 200, 4, 200, 28, hwnd,
                            s_id, wp);
    // A missing hint is only logged and the handler still returns 0, so start-up goes on without
    // it, unlike the group boxes.
    if (!s_hwnd)
        TraceLog.log_error(GetLastError(), "CreateWindow()");
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_AFTER");
    return 0;
}

int w00ctrl_static1_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    s_id = NewCtrlId();
    AddMsgHandler(1, SYS_AFTER, on_sys_after);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
