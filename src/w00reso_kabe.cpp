// The wallpaper: the resource picture "BMPKABE" painted into the left 200 x 200 of the client area.
#include "veltdup.h"

static const char s_tag[] = "src\\w00reso_kabe";
static const int s_side = 200;
static HBITMAP s_bitmap; // loaded at SYS_AFTER, deleted at WM_DESTROY

static int on_sys_after(HWND, UINT, WPARAM wp, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_AFTER");
    s_bitmap = LoadBitmapA((HINSTANCE)wp, "BMPKABE");
    if (!s_bitmap)
        TraceLog.log_error(GetLastError(), "::LoadBitmap()");
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_AFTER");
    return 0;
}

// Runs on every repaint: no trace lines but errors. Every GDI object made here is gone when it returns.
// Without a picture (GetObject fails) nothing is copied and the class background shows.
static int on_paint(HWND hwnd, UINT, WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    BITMAP info;
    ZeroMemory(&info, sizeof(info));
    bool have_size = GetObjectA(s_bitmap, sizeof(info), &info) != 0;
    if (!have_size)
        TraceLog.log_error(GetLastError(), "GetObject()");
    HDC memory = CreateCompatibleDC(dc);
    if (!memory) {
        TraceLog.log_error(GetLastError(), "CreateCompatibleDC()");
    } else {
        HGDIOBJ previous = SelectObject(memory, s_bitmap);
        if (have_size &&
            !StretchBlt(dc, 0, 0, s_side, s_side, memory, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY))
            TraceLog.log_error(GetLastError(), "StretchBlt()");
        SelectObject(memory, previous);
        DeleteDC(memory);
    }
    EndPaint(hwnd, &ps);
    return 0;
}

static int on_destroy(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "WM_DESTROY");
    DeleteObject(s_bitmap);
    s_bitmap = NULL;
    TraceLog.log(TraceLog.end_fmt, s_tag, "WM_DESTROY");
    return 0;
}

int w00reso_kabe_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    AddMsgHandler(1, SYS_AFTER, on_sys_after);
    AddMsgHandler(1, WM_PAINT, on_paint);
    AddMsgHandler(1, WM_DESTROY, on_destroy);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
