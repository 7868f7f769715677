// The settings file beside the executable: fills the two fields at start-up and saves them at the end. The
// file is CP932 whatever the system's code page: it is read and written byte for byte, not through the
// system's profile calls, which would read it in the system's code page.
#include "veltdup.h"

#include "profile_file.h"
#include "sysname.h"

static const char s_tag[] = "src\\w00actn_profile";
static const char s_section[] = "crcren";
static const char s_template_key[] = "replace_str";
static const char s_directory_key[] = "uniq_dir";
static const char s_template_default[] = ":F:c.:E";
static const size_t s_value_bytes = 200; // a value holds at most 199 bytes
// Empty until the load has made it, and again after the save: a window that never had its fields filled
// must not overwrite the file with empty ones.
static char s_ini_path[520];

// Without a path the program runs without the file: a name the code page cannot hold would put it elsewhere.
static void make_ini_path(void) {
    int held = module_sibling_path(NULL, s_ini_path, "ini");
    if (held != NAME_HELD)
        log_module_path_refused(held, "設定ファイル");
}

// The trace lines keep the names the log has always given these two steps.
static void write_value(const char *key, const char *value) {
    DWORD error = profile_write(s_ini_path, s_section, key, value);
    if (error != NO_ERROR)
        TraceLog.log_error(error, "WritePrivateProfileString() %s", s_ini_path);
}

// Only an empty result is an error: a missing file or key gives the default. A value the buffer cuts is not
// loaded: a cut directory could name a sibling of the one the user chose.
static void load_field(HWND field, const char *key, const char *fallback, bool whole_only) {
    char value[1024];
    ZeroMemory(value, sizeof(value));
    int cut = 0;
    if (!s_ini_path[0])
        copy_text(value, fallback);
    else if ((cut = profile_read(s_ini_path, s_section, key, fallback, value,
                                 whole_only ? sizeof(value) : s_value_bytes)) == 0 &&
             !value[0])
        TraceLog.log_error(GetLastError(), "GetPrivateProfileString() %s", s_ini_path);
    if (cut && whole_only) {
        TraceLog.log("%s: 長すぎるため読み込みません", key);
        value[0] = 0;
    } else if (cut) {
        TraceLog.log("%s: %d バイトで切りました", key, lstrlenA(value));
    }
    set_window_text(field, value);
}

// The template is kept cut to what the value holds. The directory is never kept cut, nor with a character
// the code page cannot hold: the file then keeps the last value that fitted whole.
static void save_template(void) {
    char value[s_value_bytes];
    read_field(w00ctrl_edit1_hwnd, value, s_template_key);
    write_value(s_template_key, value);
}

static void save_directory(void) {
    char value[s_value_bytes];
    int got = text_of_window(w00ctrl_edit401_hwnd, value);
    if (got == TEXT_WHOLE)
        write_value(s_directory_key, value);
    else if (got & TEXT_CUT)
        TraceLog.log("%s: %dバイトを超えるため保存しません", s_directory_key, (int)sizeof(value) - 1);
    else
        TraceLog.log("%s: CP932で表せない文字があるため保存しません", s_directory_key);
}

// The last SYS_AFTER handler: both fields exist.
static int on_sys_after(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_AFTER");
    make_ini_path();
    load_field(w00ctrl_edit1_hwnd, s_template_key, s_template_default, false);
    load_field(w00ctrl_edit401_hwnd, s_directory_key, "", true);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_AFTER");
    return 0;
}

// The last WM_DESTROY handler: the fields, children of the window, are destroyed after it.
static int on_destroy(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "WM_DESTROY");
    if (s_ini_path[0]) {
        save_template();
        save_directory();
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
