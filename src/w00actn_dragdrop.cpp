// Files dropped on the main window: each is CRC-renamed in turn, with both progress bars and cancel.
#include "veltdup.h"
#include "crcren.h"

static const char s_tag[] = "src\\w00actn_dragdrop";

static int on_sys_after(HWND hwnd, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_AFTER");
    DragAcceptFiles(hwnd, TRUE);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_AFTER");
    return 0;
}

// Re-entrant: crcren's cancel polls dispatch pending messages; the busy state refuses drops meanwhile.
static int on_drop_files(HWND, UINT, WPARAM wp, LPARAM) {
    HDROP drop = (HDROP)wp;
    char path[261];
    TraceLog.log(TraceLog.start_fmt, s_tag, "WM_DROPFILES");
    UINT count = DragQueryFileA(drop, 0xFFFFFFFF, NULL, 0);
    SendMessageA(main_hwnd, WMMY_PRE_EXEC, 0, 0);
    for (UINT i = 0; i < count; ++i) {
        ZeroMemory(path, sizeof(path));
        // The system cuts a name to the buffer it is given, and a cut name can be another file's.
        UINT length = DragQueryFileA(drop, i, NULL, 0);
        DragQueryFileA(drop, i, path, sizeof(path));
        SendMessageA(main_hwnd, WMMY_PROG2, (WPARAM)(int)((double)i / count * 1000), 0);
        if (length >= sizeof(path))
            TraceLog.log_error(ERROR_FILENAME_EXCED_RANGE, "DragQueryFile():%s", path);
        else
            crcren(path, NULL, NULL, report_file_progress);
        if (cancel_flag)
            break;
    }
    DragFinish(drop);
    SendMessageA(main_hwnd, WMMY_POST_EXEC, 0, 0);
    TraceLog.log(TraceLog.end_fmt, s_tag, "WM_DROPFILES");
    return 0;
}

int w00actn_dragdrop_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    AddMsgHandler(-1, SYS_AFTER, on_sys_after);
    AddMsgHandler(-1, WM_DROPFILES, on_drop_files);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
