// The "参照" button beside the directory field: picks a folder with the system's folder browser.
#include "veltdup.h"

#include "sysname.h"

static const char s_tag[] = "src\\w00ctrl_gp3bt1";
static int s_id;

static int on_sys_after(HWND, UINT, WPARAM wp, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_AFTER");
    // Not tested, like every field and button.
    w00ctrl_gp3bt1_hwnd = create_control(0, "BUTTON", "参照", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 140, 16,
                                         42, 20, w00ctrl_groupbox3_hwnd, s_id, wp);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_AFTER");
    return 0;
}

// A drive root keeps its backslash; any other path loses one trailing backslash.
static void remove_trailing_backslash(char *path) {
    size_t len = lstrlenA(path);
    bool drive_root = len == 3 && path[1] == ':' && path[2] == '\\';
    if (!drive_root && ends_with_backslash(path))
        path[len - 1] = 0;
}

// Makes the dialog open on the folder the field names (data: the path in UTF-16).
static int CALLBACK on_browse_event(HWND dialog, UINT msg, LPARAM, LPARAM data) {
    if (msg == BFFM_INITIALIZED)
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

// The chosen folder goes into the field as the system names it, whatever characters it has: the field and
// the runs hold any name.
static void take_chosen(HWND, const WCHAR *chosen) {
    SendMessageW(w00ctrl_edit401_hwnd, WM_SETTEXT, 0, (LPARAM)chosen);
}

// The chosen item's path, into the field when a run can use it; the item list is freed.
static void take_path_of(HWND owner, LPITEMIDLIST chosen) {
    // The wide form: the ANSI one would hand back a best fit of a name the code page cannot hold.
    WCHAR wide[MAX_PATH];
    ZeroMemory(wide, sizeof(wide));
    BOOL got = SHGetPathFromIDListW(chosen, wide); // only file-system folders can be chosen
    DWORD error = GetLastError();
    CoTaskMemFree(chosen);
    if (got)
        take_chosen(owner, wide);
    else
        TraceLog.log_error(error, "SHGetPathFromIDList()");
}

// The owner is the group box that passed the click on.
static void browse(HWND owner) {
    char path[260];
    WCHAR selection[260];
    read_field(w00ctrl_edit401_hwnd, path, "uniq_dir");
    remove_trailing_backslash(path);
    wide_from_text(path, selection); // at most 259 characters: never cut

    BROWSEINFOW request;
    ZeroMemory(&request, sizeof(request));
    request.hwndOwner = owner;
    request.ulFlags = BIF_RETURNONLYFSDIRS;
    request.lpfn = on_browse_event;
    request.lParam = (LPARAM)selection;
    // The browser is made of COM objects and requires the thread in a single-threaded apartment. A thread
    // already in one answers S_FALSE, which also wants its CoUninitialize.
    HRESULT com = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(com))
        TraceLog.log_error((DWORD)com, "CoInitializeEx()");
    // Modal: the dialog's own loop dispatches to the main window meanwhile.
    LPITEMIDLIST chosen = SHBrowseForFolderW(&request);
    if (chosen)
        take_path_of(owner, chosen);
    if (SUCCEEDED(com))
        CoUninitialize();
}

static int on_command(HWND hwnd, UINT, WPARAM wp, LPARAM) {
    if (LOWORD(wp) != s_id)
        return 0;
    browse(hwnd);
    return 0;
}

int w00ctrl_gp3bt1_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    s_id = NewCtrlId();
    AddMsgHandler(1, SYS_AFTER, on_sys_after);
    AddMsgHandler(1, WM_COMMAND, on_command);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
