// The group box "重複チェック・DIR整理": parent of the directory field and of the run buttons.
#include "veltdup.h"

static const char s_tag[] = "src\\w00ctrl_groupbox3";
static int s_id;

// Without this box the directory field and every run button would have no parent: start-up fails, as it
// does without the other box.
static int on_sys_create(HWND, UINT, WPARAM wp, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_CREATE");
    w00ctrl_groupbox3_hwnd = create_group_box("重複チェック・DIR整理", 204, 84, 192, 94, s_id, wp);
    if (!w00ctrl_groupbox3_hwnd) {
        TraceLog.log_error(GetLastError(), "CreateWindow()");
        return 1;
    }
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_CREATE");
    return 0;
}

int w00ctrl_groupbox3_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    s_id = NewCtrlId();
    AddMsgHandler(1, SYS_CREATE, on_sys_create);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
