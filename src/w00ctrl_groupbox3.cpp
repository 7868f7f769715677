// The group box "重複チェック・DIR整理": parent of the directory field and of the run buttons.
#include "veltdup.h"

static const char s_tag[] = "src\\w00ctrl_groupbox3";
static int s_id;
static WNDPROC s_prev_proc; // the button class's procedure, which the subclass passes everything on to

// The children's notifications arrive here, not at the main window: hand WM_COMMAND to the table as well.
// Re-entered when a run started from a click pumps messages and the cancel click comes through; it keeps
// no state between calls.
static LRESULT CALLBACK subclass_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND)
        CallMsgHandlers(1, hwnd, msg, wp, lp);
    return CallWindowProcA(s_prev_proc, hwnd, msg, wp, lp);
}

// Without this box the directory field and every run button would have no parent: start-up fails, as it
// does without the other box.
static int on_sys_create(HWND, UINT, WPARAM wp, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_CREATE");
    w00ctrl_groupbox3_hwnd =
        create_control(0, "BUTTON", "重複チェック・DIR整理", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 204, 84,
                       192, 94, main_hwnd, s_id, wp);
    if (!w00ctrl_groupbox3_hwnd) {
        TraceLog.log_error(GetLastError(), "CreateWindow()");
        return 1;
    }
    s_prev_proc = (WNDPROC)SetWindowLongPtrA(w00ctrl_groupbox3_hwnd, GWLP_WNDPROC, (LONG_PTR)subclass_proc);
    // The whole 64-bit address, at least eight digits.
    TraceLog.log("lpPrevWndFunc : %8.8I64X", (unsigned long long)(ULONG_PTR)s_prev_proc);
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
