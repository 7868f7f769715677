// The main window's create, close and destroy behaviour.
#include "veltdup.h"

static const char s_tag[] = "src\\base_syswm";

// PostQuitMessage(0) queues WM_QUIT with exit code 0, so the message loop ends once the main
// window is destroyed.
static int on_destroy(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "WM_DESTROY");
    TraceLog.log("/*【コメント】--------------------------------------------------");
    TraceLog.log("     このウインドの終了と同時にこのインスタンスの終了を指示     ");
    TraceLog.log("--------------------------------------------------【コメント】*/");
    PostQuitMessage(0);
    TraceLog.log(TraceLog.end_fmt, s_tag, "WM_DESTROY");
    return 0;
}

static int on_create(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "WM_CREATE");
    TraceLog.log(TraceLog.end_fmt, s_tag, "WM_CREATE");
    return 0;
}

// Returning 0 lets the default procedure destroy the window.
static int on_close(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "WM_CLOSE");
    // When request_cancel returns nonzero, the handler returns 1 at once, skipping the end trace,
    // instead of the 0 that lets the window be destroyed.
    if (request_cancel())
        return 1;
    TraceLog.log(TraceLog.end_fmt, s_tag, "WM_CLOSE");
    return 0;
}

int base_syswm_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    // Hooks destroy, create and close to the three handlers above.
    AddMsgHandler(-1, WM_DESTROY, on_destroy);
    AddMsgHandler(-1, WM_CREATE, on_create);
    AddMsgHandler(-1, WM_CLOSE, on_close);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
