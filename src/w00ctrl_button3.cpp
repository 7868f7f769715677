// The duplicate check button: starts the duplicate check on the directory field's folder; with Shift held
// (after a confirmation) the CRC tag removal; with Ctrl held (and not Shift) the verify run, which lists the
// files whose content no longer matches the CRC in their name.
#include "veltdup.h"
#include "jobs.h"

static const char s_tag[] = "src\\w00ctrl_button3";
static int s_id;

static int on_sys_after(HWND, UINT, WPARAM wp, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_AFTER");
    // A button that cannot be made leaves a gap in the window, nothing worse: the result is not tested.
    w00ctrl_button3_hwnd =
        create_control(0, "BUTTON", "重複チェック開始", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 40, 106,
                       20, w00ctrl_groupbox3_hwnd, s_id, wp);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_AFTER");
    return 0;
}

// The run executes inside this handler (see start_chosen_job for its re-entry points).
static int on_command(HWND, UINT, WPARAM wp, LPARAM) {
    if (LOWORD(wp) != s_id)
        return 0;
    start_chosen_job(start_button_job);
    return 0;
}

int w00ctrl_button3_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    s_id = NewCtrlId();
    AddMsgHandler(1, SYS_AFTER, on_sys_after);
    AddMsgHandler(1, WM_COMMAND, on_command);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
