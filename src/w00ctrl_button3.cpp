// The duplicate check button: starts the duplicate check on the directory field's folder; with Shift held
// (after a confirmation) the CRC tag removal; with Ctrl held (and not Shift) the verify run, which lists the
// files whose content no longer matches the CRC in their name.
#include "veltdup.h"
#include "run_context.h"
#include "runs.h"

static const char s_tag[] = "src\\w00ctrl_button3";
static int s_id;

static const char s_confirm_text[] = "◆◆ CRCはずし◆◆\n"
                                     "\n"
                                     "指定のディレクトリーを再帰的に巡って\n"
                                     "CRC（例：[01234567]）を削除します。\n"
                                     "複数ついてるものも削除します。\n"
                                     "\n"
                                     "処理を続けますか？\n"
                                     "「はい　」---処理を続ける\n"
                                     "「いいえ」---処理を中止する\n";

static int on_sys_after(HWND, UINT, WPARAM wp, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_AFTER");
    // A button that cannot be made leaves a gap in the window, nothing worse: the result is not tested.
    w00ctrl_button3_hwnd =
        create_control(0, "BUTTON", "重複チェック開始", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 40, 106,
                       20, w00ctrl_groupbox3_hwnd, s_id, wp);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_AFTER");
    return 0;
}

// The run executes inside this handler. Re-entry points: the busy-state messages sent to the main window,
// the modal boxes, and the cancel polls of the runs, which dispatch pending messages (a click on the cancel
// button among them) while this handler is still on the stack.
static int on_command(HWND, UINT, WPARAM wp, LPARAM) {
    if (LOWORD(wp) != s_id)
        return 0;
    SendMessageA(main_hwnd, WMMY_PRE_EXEC, 0, 0);
    char directory[260];
    if (read_directory_or_ask(directory) == 0) {
        run_context ctx;
        // The keys are read after the field, as the user holds them when the click is handled. Shift wins:
        // the verify run changes nothing, the tag removal asks first.
        bool shift = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
        bool ctrl = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
        if (shift) {
            if (message_box(main_hwnd, s_confirm_text, "☆　確認　☆", MB_YESNO | MB_DEFBUTTON2 | MB_TOPMOST) ==
                IDYES)
                remove_crc_tags(ctx, directory);
        } else if (ctrl) {
            verify_crc_tags(ctx, directory);
        } else {
            check_duplicates(ctx, directory);
        }
    }
    SendMessageA(main_hwnd, WMMY_POST_EXEC, 0, 0);
    return 0;
}

int w00ctrl_button3_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    s_id = NewCtrlId();
    AddMsgHandler(1, SYS_AFTER, on_sys_after);
    AddMsgHandler(1, WM_COMMAND, on_command);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
