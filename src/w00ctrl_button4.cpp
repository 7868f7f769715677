// The directory tidy button: tidies the folder named in the directory field.
#include "veltdup.h"
#include "jobs.h"

static const char s_tag[] = "src\\w00ctrl_button4";
static int s_id;

static int on_sys_after(HWND, UINT, WPARAM wp, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_AFTER");
    // A button that cannot be made leaves a gap in the window, nothing worse: the result is not tested.
    w00ctrl_button4_hwnd = create_control(0, "BUTTON", "DIR整理", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 120,
                                          40, 62, 20, w00ctrl_groupbox3_hwnd, s_id, wp);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_AFTER");
    return 0;
}

// The tidy runs inside this handler and does not poll: the window answers again once it is done (see
// start_job for its re-entry points).
static int on_command(HWND, UINT, WPARAM wp, LPARAM) {
    if (LOWORD(wp) != s_id)
        return 0;
    start_job(JOB_TIDY);
    return 0;
}

int w00ctrl_button4_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    s_id = NewCtrlId();
    AddMsgHandler(1, SYS_AFTER, on_sys_after);
    AddMsgHandler(1, WM_COMMAND, on_command);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
