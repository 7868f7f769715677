// The one font every text-bearing control of the main window uses.
#include "veltdup.h"

static const char s_tag[] = "src\\w00ctrl_font1";
static const char s_face[] = "ＭＳ Ｐゴシック";

// Not tested: a failed creation leaves a null font, and the controls then keep the system one.
static void create_font(void) {
    WCHAR face[LF_FACESIZE];
    wide_from_text(s_face, face);
    w00ctrl_font1_font =
        CreateFontW(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SCRIPT, face);
}

// The controls still exist here (children are destroyed after their parent's WM_DESTROY) and still hold the
// font, but nothing paints any more.
static int on_destroy(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "WM_DESTROY");
    DeleteObject(w00ctrl_font1_font);
    w00ctrl_font1_font = NULL;
    TraceLog.log(TraceLog.end_fmt, s_tag, "WM_DESTROY");
    return 0;
}

// The font is made here, before SYS_CREATE, because the group boxes are created with it.
int w00ctrl_font1_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    AddMsgHandler(1, WM_DESTROY, on_destroy);
    create_font();
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
