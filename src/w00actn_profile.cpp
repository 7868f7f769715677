// The settings file beside the executable: fills the two fields at start-up and saves them at the end.
#include "veltdup.h"

static const char s_tag[] = "src\\w00actn_profile";
static const char s_section[] = "crcren";
static const char s_template_key[] = "replace_str";
static const char s_directory_key[] = "uniq_dir";
static const char s_template_default[] = ":F:c.:E";
// Empty until the load has made it, and again after the save: a window that never had its fields filled
// must not overwrite the file with empty ones. Without a path the profile calls would use win.ini.
static char s_ini_path[520];

static void make_ini_path(void) {
    if (module_sibling_path(NULL, s_ini_path, "ini") != 0)
        TraceLog.log_error(GetLastError(), "GetModuleFileName()");
}

// Only an empty result is an error: a missing file or key gives the default.
static void load_field(HWND field, const char *key, const char *fallback) {
    char value[200];
    ZeroMemory(value, sizeof(value));
    if (!s_ini_path[0])
        copy_text(value, fallback);
    else if (GetPrivateProfileStringA(s_section, key, fallback, value, sizeof(value), s_ini_path) == 0)
        TraceLog.log_error(GetLastError(), "GetPrivateProfileString() %s", s_ini_path);
    SendMessageA(field, WM_SETTEXT, 0, (LPARAM)value);
}

static void save_field(HWND field, const char *key) {
    char value[200];
    read_field(field, value, key);
    if (!WritePrivateProfileStringA(s_section, key, value, s_ini_path))
        TraceLog.log_error(GetLastError(), "WritePrivateProfileString() %s", s_ini_path);
}

// The last SYS_AFTER handler: both fields exist.
static int on_sys_after(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_AFTER");
    make_ini_path();
    load_field(w00ctrl_edit1_hwnd, s_template_key, s_template_default);
    load_field(w00ctrl_edit401_hwnd, s_directory_key, "");
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_AFTER");
    return 0;
}

// The last WM_DESTROY handler: the fields, children of the window, are destroyed after it.
static int on_destroy(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "WM_DESTROY");
    if (s_ini_path[0]) {
        save_field(w00ctrl_edit1_hwnd, s_template_key);
        save_field(w00ctrl_edit401_hwnd, s_directory_key);
        s_ini_path[0] = 0;
    }
    TraceLog.log(TraceLog.end_fmt, s_tag, "WM_DESTROY");
    return 0;
}

int w00actn_profile_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    AddMsgHandler(-1, SYS_AFTER, on_sys_after);
    AddMsgHandler(-1, WM_DESTROY, on_destroy);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
