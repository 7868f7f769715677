// The busy state of long operations: locks the controls and shows the progress bars, and lets the operation
// keep the window alive and learn of a cancel request.
#include "veltdup.h"

static const char s_tag[] = "src\\w00actn_nowloading";
static const int s_pump_passes = 10;
static bool s_blocking_end; // a reason not to end the session is shown

// What the busy state switches, in switching order: enabled (or, for the bars, shown) while busy or while
// idle. A handle stays null while its control's module is missing; it is skipped.
struct Switched {
    HWND *hwnd;
    bool on_when_busy;
    bool is_bar;
};
static const Switched s_switched[] = {
    {&w00ctrl_button1_hwnd, false, false}, {&w00ctrl_button2_hwnd, false, false},
    {&w00ctrl_button3_hwnd, false, false}, {&w00ctrl_button4_hwnd, false, false},
    {&w00ctrl_button5_hwnd, true, false},  {&w00ctrl_gp3bt1_hwnd, false, false},
    {&w00ctrl_edit1_hwnd, false, false},   {&w00ctrl_edit401_hwnd, false, false},
    {&w00ctrl_progbar1_hwnd, true, true},  {&w00ctrl_progbar2_hwnd, true, true},
};

static void switch_controls(bool busy) {
    for (const Switched &c : s_switched) {
        if (!*c.hwnd)
            continue;
        bool on = busy ? c.on_when_busy : !c.on_when_busy;
        if (c.is_bar)
            ShowWindow(*c.hwnd, on ? SW_SHOW : SW_HIDE);
        else
            EnableWindow(*c.hwnd, on);
    }
}

// Called very often: no trace lines. Re-entry point: the messages it dispatches run any handler, nested
// inside the operation that polls.
static int on_check_cancel(HWND, UINT, WPARAM wp, LPARAM) {
    if (wp != 0) {
        cancel_flag = (int)wp;
        return 0;
    }
    for (int pass = 0; pass < s_pump_passes; ++pass) {
        // Once the queue is empty the remaining passes would find nothing. Asking first spares the
        // peeks: under Wine ten of them cost about 60 us, which per 128 KiB block halved the CRC's speed.
        if (HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0)
            break;
        MSG msg;
        if (!PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE))
            continue;
        // The window was destroyed under a running operation (a close while cancelling). Taking the quit
        // request away would leave the message loop waiting for ever once the operation returns: post it
        // again and stop pumping, or the next pass would only pick it up again.
        if (msg.message == WM_QUIT) {
            PostQuitMessage((int)msg.wParam);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return cancel_flag;
}

static int on_pre_exec(HWND hwnd, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "WMMY_PRE_EXEC");
    DragAcceptFiles(hwnd, FALSE);
    switch_controls(true);
    cancel_flag = 0;
    busy_flag = 1;
    SendMessageA(main_hwnd, WMMY_PROG1, 0, 0);
    SendMessageA(main_hwnd, WMMY_PROG2, 0, 0);
    TraceLog.log(TraceLog.end_fmt, s_tag, "WMMY_PRE_EXEC");
    return 0;
}

// The bars keep their last position while hidden; the next WMMY_PRE_EXEC resets them.
static int on_post_exec(HWND hwnd, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "WMMY_POST_EXEC");
    DragAcceptFiles(hwnd, TRUE);
    switch_controls(false);
    cancel_flag = 0;
    busy_flag = 0;
    if (s_blocking_end) { // the session may end again
        ShutdownBlockReasonDestroy(hwnd);
        s_blocking_end = false;
    }
    TraceLog.log(TraceLog.end_fmt, s_tag, "WMMY_POST_EXEC");
    return 0;
}

// A logoff in the middle of a run would stop it between two steps that belong together: a tidy between its
// two moves leaves a folder under its nyoXXXX.tmp name. While busy the answer is "not now", with the reason
// the system shows the user, and the run is asked to stop at its next poll. Idle, the session ends as usual.
// The answer travels through the null entry registered after this handler, which makes the result 0.
static int on_query_end_session(HWND hwnd, UINT, WPARAM, LPARAM) {
    if (!busy_flag)
        return TRUE;
    cancel_flag = 1;
    TraceLog.log("WM_QUERYENDSESSION: 処理中のため終了を待ってもらいます");
    // The reason is a wide text: this call has no ANSI form.
    if (!s_blocking_end &&
        !ShutdownBlockReasonCreate(hwnd, L"処理中です。キャンセルしていますので、終わるまでお待ちください。"))
        TraceLog.log_error(GetLastError(), "ShutdownBlockReasonCreate()");
    else
        s_blocking_end = true;
    return 0;
}

int w00actn_nowloading_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    WMMY_PRE_EXEC = NewUserMsg();
    WMMY_POST_EXEC = NewUserMsg();
    WMMY_CHECK_CANCEL = NewUserMsg();
    AddMsgHandler(-1, WMMY_CHECK_CANCEL, on_check_cancel);
    AddMsgHandler(-1, WMMY_PRE_EXEC, on_pre_exec);
    AddMsgHandler(-1, WMMY_POST_EXEC, on_post_exec);
    AddMsgHandler(-1, WM_QUERYENDSESSION, on_query_end_session);
    AddMsgHandler(-1, WM_QUERYENDSESSION, NULL);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
