// The window's system menu (the title bar's menu, Alt+Space): the undo of the last run and the verify run,
// each with a mnemonic, so a keyboard user reaches them too.
#include "veltdup.h"

#include "jobs.h"

static const char s_tag[] = "src\\w00actn_sysmenu";
// System command ids keep their low four bits clear, and stay below the system's own (0xF000 on).
static const UINT s_undo_id = 0x1010;
static const UINT s_verify_id = 0x1020;

static int on_sys_after(HWND hwnd, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_AFTER");
    HMENU menu = GetSystemMenu(hwnd, FALSE);
    // A menu that cannot be had, or an item that cannot be added, leaves the menu as the system made it.
    if (!menu || !AppendMenuW(menu, MF_SEPARATOR, 0, NULL) ||
        !AppendMenuW(menu, MF_STRING, s_undo_id, L"直前の処理を元に戻す(&U)…") ||
        !AppendMenuW(menu, MF_STRING, s_verify_id, L"CRCを検証(&V)…"))
        TraceLog.log_error(GetLastError(), "AppendMenu()");
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_AFTER");
    return 0;
}

// Claimed whether busy or not: while a run is busy the menu starts nothing (the busy state locks the buttons
// the same way). Re-entry points: see start_job.
static int on_sys_command(HWND, UINT, WPARAM wp, LPARAM) {
    UINT id = (UINT)(wp & 0xFFF0);
    if (id != s_undo_id && id != s_verify_id)
        return 0;
    if (!busy_flag)
        start_job(id == s_undo_id ? JOB_UNDO : JOB_VERIFY);
    return 1;
}

int w00actn_sysmenu_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    AddMsgHandler(-1, SYS_AFTER, on_sys_after);
    AddMsgHandler(-1, WM_SYSCOMMAND, on_sys_command);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
