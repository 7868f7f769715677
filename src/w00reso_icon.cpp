// The window's icon, from the resource "IDI_ICON1".
#include "veltdup.h"

static const char s_tag[] = "src\\w00reso_icon";
static HICON s_icon; // a shared resource icon: the system frees it, never the program

// The class was registered without an icon; a missing one is logged and the class keeps none.
static int on_sys_after(HWND hwnd, UINT, WPARAM wp, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_AFTER");
    s_icon = LoadIconA((HINSTANCE)wp, "IDI_ICON1");
    if (!s_icon)
        TraceLog.log_error(GetLastError(), "::LoadIcon()");
    SetClassLongPtrA(hwnd, GCLP_HICON, (LONG_PTR)s_icon);
    // The window is already shown: its caption still shows the system's default icon until redrawn.
    RedrawWindow(hwnd, NULL, NULL, RDW_FRAME | RDW_INVALIDATE);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_AFTER");
    return 0;
}

static int on_destroy(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "WM_DESTROY");
    TraceLog.log(TraceLog.end_fmt, s_tag, "WM_DESTROY");
    return 0;
}

int w00reso_icon_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    AddMsgHandler(1, SYS_AFTER, on_sys_after);
    AddMsgHandler(1, WM_DESTROY, on_destroy);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
