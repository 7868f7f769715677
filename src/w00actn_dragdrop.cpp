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
    // The shell and Wine hand over UTF-16 names, which the ANSI call converts to CP932 at up to two bytes a
    // character. Fetched whole into this roomier buffer first, whatever length the query reported, a name is
    // never cut (a cut name can be another file's) nor left without its terminator.
    char fetched[2 * sizeof(path)];
    TraceLog.log(TraceLog.start_fmt, s_tag, "WM_DROPFILES");
    UINT count = DragQueryFileA(drop, 0xFFFFFFFF, NULL, 0);
    SendMessageA(main_hwnd, WMMY_PRE_EXEC, 0, 0);
    for (UINT i = 0; i < count; ++i) {
        ZeroMemory(path, sizeof(path));
        ZeroMemory(fetched, sizeof(fetched));
        UINT length = DragQueryFileA(drop, i, NULL, 0);
        DragQueryFileA(drop, i, fetched, sizeof(fetched));
        fetched[sizeof(fetched) - 1] = 0;
        int too_long = length >= sizeof(path) || copy_text(path, fetched);
        SendMessageA(main_hwnd, WMMY_PROG2, (WPARAM)(int)((double)i / count * 1000), 0);
        if (too_long)
            TraceLog.log_error(ERROR_FILENAME_EXCED_RANGE, "DragQueryFile():%s", fetched);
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
