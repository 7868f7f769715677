// Files dropped on the main window: each is CRC-renamed in turn, with both progress bars and cancel.
#include "veltdup.h"
#include "crcren.h"
#include "run_context.h"
#include "sysname.h"

static const char s_tag[] = "src\\w00actn_dragdrop";

static int on_sys_after(HWND hwnd, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_AFTER");
    DragAcceptFiles(hwnd, TRUE);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_AFTER");
    return 0;
}

// The CP932 path of dropped item i, or empty when it is refused (logged): a name the code page cannot hold,
// or one longer than the 260 characters a path may have. Never cut: a cut name can be another file's.
static void dropped_path(HDROP drop, UINT i, char (&path)[1024]) {
    WCHAR wide[MAX_PATH + 2];
    char shown[1024];
    ZeroMemory(path, sizeof(path));
    ZeroMemory(wide, sizeof(wide));
    UINT length = DragQueryFileW(drop, i, NULL, 0);
    DragQueryFileW(drop, i, wide, MAX_PATH + 2);
    int held = length > MAX_PATH ? NAME_TOO_LONG : name_from_wide(wide, path);
    if (held == NAME_HELD)
        return;
    name_for_log(wide, shown);
    if (held == NAME_TOO_LONG)
        TraceLog.log_error(ERROR_FILENAME_EXCED_RANGE, "DragQueryFile():%s", shown);
    else
        TraceLog.log("名前をCP932で表せないため除外:%s", shown);
}

// Re-entrant: crcren's cancel polls dispatch pending messages; the busy state refuses drops meanwhile.
static int on_drop_files(HWND, UINT, WPARAM wp, LPARAM) {
    HDROP drop = (HDROP)wp;
    char path[1024];
    TraceLog.log(TraceLog.start_fmt, s_tag, "WM_DROPFILES");
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, NULL, 0);
    SendMessageA(main_hwnd, WMMY_PRE_EXEC, 0, 0);
    run_context ctx; // the second bar: the files done; the first: the current file's reading
    ctx.file_progress = true;
    for (UINT i = 0; i < count; ++i) {
        dropped_path(drop, i, path);
        ctx.show_second((int)((double)i / count * 1000));
        if (path[0])
            rename_path(ctx, path);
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
