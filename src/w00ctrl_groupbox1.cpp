// The group box "ファイル名変換": parent of the name template field and its help button.
#include "veltdup.h"

static const char s_tag[] = "src\\w00ctrl_groupbox1";
static int s_id;

// Without this box there is no window to work with: start-up fails.
static int on_sys_create(HWND, UINT, WPARAM wp, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_CREATE");
    w00ctrl_groupbox1_hwnd = create_group_box("ファイル名変換", 204, 34, 192, 46, s_id, wp);
    if (!w00ctrl_groupbox1_hwnd) {
        TraceLog.log_error(GetLastError(), "CreateWindow()");
        return 1;
    }
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_CREATE");
    return 0;
}

int w00ctrl_groupbox1_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    s_id = NewCtrlId();
    AddMsgHandler(1, SYS_CREATE, on_sys_create);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
