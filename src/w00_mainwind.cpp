// The main window: a fixed-size captioned window whose procedure hands every message to the handler table.
#include "veltdup.h"

static const char s_tag[] = "src\\w00_mainwind";
static const char s_class_name[] = "velt-b004.20051024";
static const char s_title[] = "重複ファイルチェック「velt」 b004.20051024";

// WS_POPUP | WS_CAPTION | WS_SYSMENU plus the class-specific bit 0x0008, which this class does not use.
static const DWORD s_style = 0x80C80008;

static const int s_client_width = 400;
static const int s_client_height = 200;
static const BOOL s_has_menu = FALSE;
static int s_window_width = s_client_width; // replaced by the outer size once the frame is known
static int s_window_height = s_client_height;

static LRESULT CALLBACK main_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return CallMsgHandlers(1, hwnd, msg, wp, lp);
}

static int on_sys_create(HWND, UINT, WPARAM wp, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_CREATE");
    HINSTANCE instance = (HINSTANCE)wp;

    RECT outer = {0, 0, s_client_width, s_client_height};
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    if (AdjustWindowRect(&outer, s_style, s_has_menu)) {
        s_window_width = outer.right - outer.left;
        s_window_height = outer.bottom - outer.top;
    }

    // A wide class: the procedure gets its messages in UTF-16, and the default handling keeps the title as
    // it was made whatever the system's code page.
    WCHAR class_name[sizeof(s_class_name)];
    wide_from_text(s_class_name, class_name);
    WNDCLASSEXW wc;
    ZeroMemory(&wc, sizeof(wc));
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = main_window_proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_INACTIVEBORDER + 1);
    wc.lpszClassName = class_name;
    if (!RegisterClassExW(&wc)) {
        TraceLog.log_error(GetLastError(), "RegisterClassEx");
        return 1;
    }

    main_hwnd = create_window(0, s_class_name, s_title, s_style, x, y, s_window_width, s_window_height, NULL,
                              NULL, instance);
    if (!main_hwnd) {
        TraceLog.log_error(GetLastError(), "CreateWindow()");
        return 1;
    }
    ShowWindow(main_hwnd, SW_SHOW);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_CREATE");
    return 0;
}

int w00_mainwind_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    AddMsgHandler(1, SYS_CREATE, on_sys_create);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
