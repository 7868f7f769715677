// The cancel button: asks the running operation to stop at its next poll.
#include "veltdup.h"

static const char s_tag[] = "src\\w00ctrl_button5";
static int s_id;

static int on_sys_after(HWND, UINT, WPARAM wp, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_AFTER");
    // A button that cannot be made leaves a gap in the window, nothing worse: the result is not tested.
    w00ctrl_button5_hwnd =
        create_control(0, "BUTTON", "キャンセル", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_VCENTER, 10, 64,
                       106, 20, w00ctrl_groupbox3_hwnd, s_id, wp);
    EnableWindow(w00ctrl_button5_hwnd, FALSE); // enabled only while an operation runs
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_AFTER");
    return 0;
}

// Usually dispatched from a run's cancel poll, nested inside the start button's handler. The box of the
// cancel rule is modal; claiming the click ends its dispatch.
static int on_command(HWND, UINT, WPARAM wp, LPARAM) {
    if (LOWORD(wp) != s_id)
        return 0;
    return request_cancel();
}

int w00ctrl_button5_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    s_id = NewCtrlId();
    AddMsgHandler(1, SYS_AFTER, on_sys_after);
    AddMsgHandler(1, WM_COMMAND, on_command);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
