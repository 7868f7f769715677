// What every module of veltdup shares: the handler table, the private messages, the globals and the trace
// log. Every string in the program is CP932; the window system gets each text in UTF-16, converted with code
// page 932 itself (ui_text.cpp).
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <shlobj.h>

#include <cstdarg>
#include <cstddef>

#include "heapblock.h"
#include "textbuf.h"

// The handler table
// A handler returns 0 to let the dispatch go on, anything else to end it with that result.
typedef int (*MsgHandler)(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

int AddMsgHandler(int mask, UINT msg, MsgHandler handler);
LRESULT CallMsgHandlers(int mask, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
UINT NewUserMsg(void);
int NewCtrlId(void);
void ResetMsgHandlers(void); // tests only: the program never clears the table
UINT MsgHandlerCount(void);
UINT MsgHandlerCapacity(void);

// Private messages, numbered by NewUserMsg at start-up
extern UINT SYS_INIT, SYS_CREATE, SYS_AFTER;
extern UINT WMMY_PRE_EXEC, WMMY_POST_EXEC, WMMY_CHECK_CANCEL;
extern UINT WMMY_PARAMETERS;
extern UINT WMMY_PROG1, WMMY_PROG2;

// Shared globals
extern HWND main_hwnd; // null until the main window exists
extern LPSTR cmd_line; // WinMain's argument string
// The same arguments as the system passed them, in UTF-16: the names are taken from here, where each can be
// checked whole (the ANSI string holds a best-fit form of what the code page cannot).
extern LPCWSTR cmd_line_w;
extern int busy_flag;   // a long operation runs
extern int cancel_flag; // the user asked to cancel it

// Control handles that the busy state switches, named after their owners.
extern HWND w00ctrl_button1_hwnd, w00ctrl_button2_hwnd, w00ctrl_button3_hwnd, w00ctrl_button4_hwnd;
extern HWND w00ctrl_button5_hwnd, w00ctrl_gp3bt1_hwnd;
extern HWND w00ctrl_edit1_hwnd, w00ctrl_edit401_hwnd;
extern HWND w00ctrl_progbar1_hwnd, w00ctrl_progbar2_hwnd;
extern HWND w00ctrl_groupbox1_hwnd, w00ctrl_groupbox3_hwnd;
extern HFONT w00ctrl_font1_font;

// The program's own texts at the window system (ui_text.cpp). They are CP932 whatever the system's code page:
// each goes to the wide call converted with code page 932, and what comes back is converted the same way.
// A text longer than the call's buffer is cut before a whole character, with a trace line.
enum {
    TEXT_WHOLE = 0,    // the whole text, each character as itself
    TEXT_CUT = 1,      // cut before a whole character to fit
    TEXT_REPLACED = 2, // a character code page 932 has no code for stands as "?"
};
// Our CP932 text in UTF-16; TEXT_WHOLE or TEXT_CUT.
int wide_from_text(const char *text, WCHAR *dst, size_t cap);
template <size_t N> int wide_from_text(const char *text, WCHAR (&dst)[N]) {
    return wide_from_text(text, dst, N);
}
// A UTF-16 text in CP932, never in a best fit; a sum of the TEXT_ values.
int text_from_wide(const WCHAR *wide, char *dst, size_t cap);
// A window's text (a field's value) in CP932, the same way; a null window reads as an empty text.
int text_of_window(HWND window, char *dst, size_t cap);
template <size_t N> int text_of_window(HWND window, char (&dst)[N]) {
    return text_of_window(window, dst, N);
}
HWND create_window(DWORD ex_style, const char *cls, const char *text, DWORD style, int x, int y, int width,
                   int height, HWND parent, HMENU menu, HINSTANCE instance);
LRESULT set_window_text(HWND window, const char *text); // WM_SETTEXT
// Modal: the dispatch re-enters through the box's message loop.
int message_box(HWND owner, const char *text, const char *caption, UINT flags);
void shell_open(const char *path); // opens a file with its program, as a double click would

// What several window modules share (ui_shared.cpp)
// A child control of the main window, made with the shared font.
HWND create_control(DWORD ex_style, const char *cls, const char *text, DWORD style, int x, int y, int width,
                    int height, HWND parent, int id, WPARAM instance);
// A group box of the main window that passes its children's WM_COMMAND to the handler table; null when it
// cannot be made, the error left for the caller to log.
HWND create_group_box(const char *title, int x, int y, int width, int height, int id, WPARAM instance);

// The directory field's text for a run into directory (UTF-8, any name): 0, or 1 after a box told the user
// why there is none (the field is empty, longer than the system's path limit, or not valid UTF-16).
int read_directory_or_ask(path_buf &directory);

// The end of a run's final box when it has a report to offer: text (the counts so far) gets the report's
// title and path and the question whether to open it, Yes/No; Yes opens it. Without a report path the box
// says it could not be made, OK only. Modal: the dispatch re-enters through the box's message loop.
void offer_report(char (&text)[1024], const char *caption, const char *title, const char *report_file);

// The cancel rule shared by the close box and the cancel button: 1 when it claimed the request.
int request_cancel(void);
// The progress callback of the drop and argument runs: sends the current file's per mille to the first bar.
int report_file_progress(int permille);
// The poll of a long operation between its steps (WMMY_CHECK_CANCEL): non-zero means stop now.
int poll_cancel(void);

// Start-up
// The three phases; 0, or 1 when one failed. Without wide_args the arguments are args read in UTF-16.
int app_start(HINSTANCE instance, LPSTR args, LPCWSTR wide_args = NULL);
int app_run(void);                            // the message loop; the exit code
int app_main(HINSTANCE instance, LPSTR args); // what WinMain does
// What follows the program's name in a command line, skipped as the start-up code does for WinMain's
// argument string.
LPCWSTR arguments_of(LPCWSTR command_line);

// The modules' start-up handlers, in the order WinMain registers them.
int w00actn_VersionChk_init(HWND, UINT, WPARAM, LPARAM);
int base_syswm_init(HWND, UINT, WPARAM, LPARAM);
int w00_mainwind_init(HWND, UINT, WPARAM, LPARAM);
int w00ctrl_font1_init(HWND, UINT, WPARAM, LPARAM);
int w00ctrl_groupbox1_init(HWND, UINT, WPARAM, LPARAM);
int w00ctrl_groupbox3_init(HWND, UINT, WPARAM, LPARAM);
int w00actn_dragdrop_init(HWND, UINT, WPARAM, LPARAM);
int w00actn_nowloading_init(HWND, UINT, WPARAM, LPARAM);
int w00actn_parameters_init(HWND, UINT, WPARAM, LPARAM);
int w00ctrl_button1_init(HWND, UINT, WPARAM, LPARAM);
int w00ctrl_button2_init(HWND, UINT, WPARAM, LPARAM);
int w00ctrl_button3_init(HWND, UINT, WPARAM, LPARAM);
int w00ctrl_button4_init(HWND, UINT, WPARAM, LPARAM);
int w00ctrl_edit1_init(HWND, UINT, WPARAM, LPARAM);
int w00ctrl_edit401_init(HWND, UINT, WPARAM, LPARAM);
int w00ctrl_progbar1_init(HWND, UINT, WPARAM, LPARAM);
int w00ctrl_progbar2_init(HWND, UINT, WPARAM, LPARAM);
int w00ctrl_static1_init(HWND, UINT, WPARAM, LPARAM);
int w00reso_icon_init(HWND, UINT, WPARAM, LPARAM);
int w00reso_kabe_init(HWND, UINT, WPARAM, LPARAM);
int w00ctrl_button5_init(HWND, UINT, WPARAM, LPARAM);
int w00ctrl_gp3bt1_init(HWND, UINT, WPARAM, LPARAM);
int w00actn_sysmenu_init(HWND, UINT, WPARAM, LPARAM);
int w00actn_profile_init(HWND, UINT, WPARAM, LPARAM);

// The system part of the version block, for any version record.
void log_windows_version(const OSVERSIONINFOA *info);

// The trace log
class debugclass {
public:
    const char *start_fmt;
    const char *end_fmt;
    char log_path[520];
    int to_console;
    int to_file;
    int long_time;

    debugclass();
    int log(const char *fmt, ...);
    int log_error(DWORD code, const char *fmt, ...);
    int set_log_path(HMODULE module);
    int write_line(DWORD code, const char *fmt, va_list args);
};

extern debugclass TraceLog;

// The file beside the executable named after it with another three-character extension ("log", "ini").
// 0; NAME_NOT_CP932 or NAME_TOO_LONG (sysname.h) when the program's path cannot be used; -1 when a call
// failed.
int module_sibling_path(HMODULE module, char (&path)[520], const char *extension);
