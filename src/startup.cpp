// Start-up: the three phases every module hooks into, the shared globals and the message loop.
#include "veltdup.h"

UINT SYS_INIT, SYS_CREATE, SYS_AFTER;
UINT WMMY_PRE_EXEC, WMMY_POST_EXEC, WMMY_CHECK_CANCEL;
UINT WMMY_PARAMETERS;
UINT WMMY_PROG1, WMMY_PROG2;

HWND main_hwnd;
LPSTR cmd_line;
LPCWSTR cmd_line_w;
int busy_flag;
int cancel_flag;

HWND w00ctrl_button1_hwnd, w00ctrl_button2_hwnd, w00ctrl_button3_hwnd, w00ctrl_button4_hwnd;
HWND w00ctrl_button5_hwnd, w00ctrl_gp3bt1_hwnd;
HWND w00ctrl_edit1_hwnd, w00ctrl_edit401_hwnd;
HWND w00ctrl_progbar1_hwnd, w00ctrl_progbar2_hwnd;
HWND w00ctrl_groupbox1_hwnd, w00ctrl_groupbox3_hwnd;
HFONT w00ctrl_font1_font;

// Re-entry point: the busy state's pump dispatches pending messages before it answers. A main window that
// was destroyed under the operation (a second close while cancelling) can no longer answer, and a send to it
// yields 0: the operation would run on, unseen, to its end. Its user asked twice to stop, so stop.
int poll_cancel(void) {
    if (main_hwnd && !IsWindow(main_hwnd))
        return 1;
    return (int)SendMessageA(main_hwnd, WMMY_CHECK_CANCEL, 0, 0);
}

// The order of this list fixes the order of every later dispatch, the message numbers (1025 on) and the
// control ids (300 on). What each place depends on is written beside it.
static int run_sys_init(HINSTANCE instance) {
    SYS_INIT = NewUserMsg();
    SYS_CREATE = NewUserMsg();
    SYS_AFTER = NewUserMsg();

    // clang-format off
    AddMsgHandler(-1, SYS_INIT, NULL);                    // marker: the SYS_INIT dispatch ends with 0
    AddMsgHandler(-1, WM_MOUSEACTIVATE, NULL);            // marker: the window answers 0 to a mouse activation
    AddMsgHandler(-1, SYS_INIT, w00actn_VersionChk_init); // first: the version block opens the log
    AddMsgHandler(-1, SYS_INIT, base_syswm_init);         // its WM_DESTROY posts the quit before the others run
    AddMsgHandler(-1, SYS_INIT, w00_mainwind_init);       // SYS_CREATE: the main window before its children
    AddMsgHandler(-1, SYS_INIT, w00ctrl_font1_init);      // the font is made here, before the group boxes use it
    AddMsgHandler(-1, SYS_INIT, w00ctrl_groupbox1_init);  // id 300; SYS_CREATE: parent of the template field
    AddMsgHandler(-1, SYS_INIT, w00ctrl_groupbox3_init);  // id 301; SYS_CREATE: parent of the run controls
    AddMsgHandler(-1, SYS_INIT, w00actn_dragdrop_init);   // SYS_AFTER: the window takes drops from here on
    AddMsgHandler(-1, SYS_INIT, w00actn_nowloading_init); // messages 1028 to 1030
    AddMsgHandler(-1, SYS_INIT, w00actn_parameters_init); // message 1031
    AddMsgHandler(-1, SYS_INIT, w00ctrl_button1_init);    // id 302
    AddMsgHandler(-1, SYS_INIT, w00ctrl_button2_init);    // id 303
    AddMsgHandler(-1, SYS_INIT, w00ctrl_button3_init);    // id 304
    AddMsgHandler(-1, SYS_INIT, w00ctrl_button4_init);    // id 305
    AddMsgHandler(-1, SYS_INIT, w00ctrl_edit1_init);      // id 306
    AddMsgHandler(-1, SYS_INIT, w00ctrl_edit401_init);    // id 307
    AddMsgHandler(-1, SYS_INIT, w00ctrl_progbar1_init);   // message 1032, id 308
    AddMsgHandler(-1, SYS_INIT, w00ctrl_progbar2_init);   // message 1033, id 309
    AddMsgHandler(-1, SYS_INIT, w00ctrl_static1_init);    // id 310
    AddMsgHandler(-1, SYS_INIT, w00reso_icon_init);       // SYS_AFTER: after the label and the bars are made,
    AddMsgHandler(-1, SYS_INIT, w00reso_kabe_init);       //   before the cancel and browse buttons
    AddMsgHandler(-1, SYS_INIT, w00ctrl_button5_init);    // id 311
    AddMsgHandler(-1, SYS_INIT, w00ctrl_gp3bt1_init);     // id 312
    AddMsgHandler(-1, SYS_INIT, w00actn_sysmenu_init);    // SYS_AFTER: the menu's items once the window exists
    AddMsgHandler(-1, SYS_INIT, w00actn_profile_init);    // last: loads both fields once they exist, saves last
    // clang-format on

    return (int)CallMsgHandlers(-1, NULL, SYS_INIT, (WPARAM)instance, 0);
}

// A command line holds at most 32767 characters.
static WCHAR s_converted_args[32768];

// The program's name ends at the first blank outside double quotes; the blanks after it are not arguments.
LPCWSTR arguments_of(LPCWSTR command_line) {
    if (!command_line)
        return L"";
    bool quoted = false;
    while (*command_line > L' ' || (*command_line && quoted)) {
        if (*command_line == L'"')
            quoted = !quoted;
        ++command_line;
    }
    while (*command_line && *command_line <= L' ')
        ++command_line;
    return command_line;
}

int app_start(HINSTANCE instance, LPSTR args, LPCWSTR wide_args) {
    cmd_line = args;
    cmd_line_w = wide_args;
    if (!cmd_line_w) {
        // A caller with only the ANSI form (a test) gets it read back in UTF-16; its names are then held.
        if (!args ||
            !MultiByteToWideChar(CP_ACP, 0, args, -1, s_converted_args, sizeof(s_converted_args) / 2))
            s_converted_args[0] = 0;
        cmd_line_w = s_converted_args;
    }
    TraceLog.log("WinMain:==start==");
    if (run_sys_init(instance) != 0)
        return 1;
    if (CallMsgHandlers(-1, NULL, SYS_CREATE, (WPARAM)instance, 0) != 0)
        return 1;
    if (CallMsgHandlers(-1, main_hwnd, SYS_AFTER, (WPARAM)instance, 0) != 0)
        return 1;
    return 0;
}

int app_run(void) {
    MSG msg;
    ZeroMemory(&msg, sizeof(msg));
    BOOL got;
    while ((got = GetMessageW(&msg, NULL, 0, 0)) != 0) {
        if (got == -1) {
            TraceLog.log_error(GetLastError(), "GetMessage()");
            return 1;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    TraceLog.log("WinMain:== end ==");
    return (int)msg.wParam;
}

int app_main(HINSTANCE instance, LPSTR args) {
    if (app_start(instance, args, arguments_of(GetCommandLineW())) != 0)
        return 1;
    return app_run();
}
