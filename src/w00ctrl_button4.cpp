// The directory tidy button: tidies the folder named in the directory field.
#include "veltdup.h"
#include "runs.h"

static const char s_tag[] = "src\\w00ctrl_button4";
static int s_id;

static const char s_empty_field_text[] = "フルパスでのディレクトリーの指定をしてください\n"
                                         "\n"
                                         "例： d:\\files\\jpg";

static bool is_lead_byte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// WM_GETTEXT cuts a longer text at the buffer's end, under Wine even between the two bytes of a double-byte
// character: cut before that character instead, and say so.
static void read_directory_field(char (&directory)[260]) {
    ZeroMemory(directory, sizeof(directory));
    SendMessageA(w00ctrl_edit401_hwnd, WM_GETTEXT, sizeof(directory), (LPARAM)directory);
    size_t length = 0;
    while (directory[length]) {
        size_t step = is_lead_byte((unsigned char)directory[length]) ? 2 : 1;
        if (step == 2 && !directory[length + 1]) // half a character
            break;
        length += step;
    }
    directory[length] = 0;
    if (GetWindowTextLengthA(w00ctrl_edit401_hwnd) >= (int)sizeof(directory))
        TraceLog.log("uniq_dir: %d バイトで切りました", (int)length);
}

static int on_sys_after(HWND, UINT, WPARAM wp, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_AFTER");
    // A button that cannot be made leaves a gap in the window, nothing worse: the result is not tested.
    w00ctrl_button4_hwnd =
        CreateWindowExA(0, "BUTTON", "DIR整理", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 120, 40, 62, 20,
                        w00ctrl_groupbox3_hwnd, (HMENU)(INT_PTR)s_id, (HINSTANCE)wp, NULL);
    SendMessageA(w00ctrl_button4_hwnd, WM_SETFONT, (WPARAM)w00ctrl_font1_font, 1);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_AFTER");
    return 0;
}

// The tidy runs inside this handler and does not poll: the window answers again once it is done. Re-entry
// points: the busy-state messages sent to the main window and the modal box.
static int on_command(HWND, UINT, WPARAM wp, LPARAM) {
    if (LOWORD(wp) != s_id)
        return 0;
    SendMessageA(main_hwnd, WMMY_PRE_EXEC, 0, 0);
    char directory[260];
    read_directory_field(directory);
    if (directory[0] == 0)
        MessageBoxA(w00ctrl_groupbox3_hwnd, s_empty_field_text, "情報", MB_OK | MB_TOPMOST);
    else
        tidy_dir(directory);
    SendMessageA(main_hwnd, WMMY_POST_EXEC, 0, 0);
    return 0;
}

int w00ctrl_button4_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    s_id = NewCtrlId();
    AddMsgHandler(1, SYS_AFTER, on_sys_after);
    AddMsgHandler(1, WM_COMMAND, on_command);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
