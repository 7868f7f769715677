// Files dropped on the main window: each is CRC-renamed in turn, with both progress bars and cancel.
#include "veltdup.h"
#include "crcren.h"
#include "journal.h"
#include "run_context.h"
#include "sysname.h"

#include <new>

static const char s_tag[] = "src\\w00actn_dragdrop";

static int on_sys_after(HWND hwnd, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_AFTER");
    DragAcceptFiles(hwnd, TRUE);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_AFTER");
    return 0;
}

// The UTF-8 path of dropped item i, or empty when it is refused (logged): a name no text stands for, or one
// beyond the system's limit. Never cut: a cut name can be another file's.
static void dropped_path(HDROP drop, UINT i, path_buf &path) {
    path.clear();
    UINT length = DragQueryFileW(drop, i, NULL, 0);
    WCHAR *wide = new (std::nothrow) WCHAR[length + 1];
    if (!wide) {
        TraceLog.log_error(ERROR_NOT_ENOUGH_MEMORY, "DragQueryFile()");
        return;
    }
    wide[0] = 0;
    DragQueryFileW(drop, i, wide, length + 1);
    int held = length >= PATH_CHARS ? NAME_TOO_LONG : utf8_from_wide(wide, path);
    if (held != NAME_HELD) {
        log_unused_name(held, wide, "DragQueryFile()");
        path.clear();
    }
    delete[] wide;
}

// Re-entrant: crcren's cancel polls dispatch pending messages; the busy state refuses drops meanwhile.
static int on_drop_files(HWND, UINT, WPARAM wp, LPARAM) {
    HDROP drop = (HDROP)wp;
    path_buf path;
    TraceLog.log(TraceLog.start_fmt, s_tag, "WM_DROPFILES");
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, NULL, 0);
    SendMessageA(main_hwnd, WMMY_PRE_EXEC, 0, 0);
    run_context ctx; // the second bar: the files done; the first: the current file's reading
    ctx.file_progress = true;
    run_journal journal("ファイルのCRC付加", "");
    journal_attached attached(ctx, journal);
    for (UINT i = 0; i < count; ++i) {
        dropped_path(drop, i, path);
        ctx.show_second((int)((double)i / count * 1000));
        journal.name_folder_of(path);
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
