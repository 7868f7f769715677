// Test helpers shared by every test file.
#include "harness.h"

#include <algorithm>

// LogCapture

LogCapture::LogCapture() : file_(INVALID_HANDLE_VALUE), saved_(GetStdHandle(STD_OUTPUT_HANDLE)), path_() {
    char dir[MAX_PATH];
    GetTempPathA(sizeof(dir), dir);
    GetTempFileNameA(dir, "log", 0, path_);
    // Both share modes are needed so that text() can open the same file a second time, by path,
    // while this handle is still writing to it.
    file_ = CreateFileA(path_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    // Only the process's standard output handle is swapped: anything that fetches it with
    // GetStdHandle afterwards writes into the temporary file, and the old handle is kept in saved_
    // for the destructor.
    SetStdHandle(STD_OUTPUT_HANDLE, file_);
}

LogCapture::~LogCapture() {
    // The old handle is put back before the file is closed, so the standard output handle never
    // names a closed handle; the file is deleted only after its last handle here is gone.
    SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    CloseHandle(file_);
    DeleteFileA(path_);
}

std::string LogCapture::text() const {
    // Reads through a fresh handle by path, so it sees everything written so far without moving
    // file_'s own position.
    return read_file(path_);
}

void LogCapture::clear() {
    // Rewinds and truncates to zero bytes, so later writes through file_ start again at offset 0.
    SetFilePointer(file_, 0, NULL, FILE_BEGIN);
    SetEndOfFile(file_);
}

// Splits on CRLF and keeps only finished lines: "a\r\nb\r\nc" gives {"a", "b"}, and the unfinished
// "c" is left out.
std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> out;
    std::string all = text();
    size_t start = 0;
    for (size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2)
        out.push_back(all.substr(start, end - start));
    return out;
}

// A line shorter than the 29-byte prefix gives an empty body rather than failing.
std::string log_body(const std::string &line) {
    // "2005/10/24(Mon) 09:03:18.042 " is 29 bytes.
    return line.size() >= 29 ? line.substr(29) : std::string();
}

std::vector<std::string> LogCapture::bodies() const {
    std::vector<std::string> out;
    for (const std::string &line : lines())
        out.push_back(log_body(line));
    return out;
}

// Matches a whole body exactly, not a part of one.
bool LogCapture::contains(const std::string &body) const {
    std::vector<std::string> all = bodies();
    return std::find(all.begin(), all.end(), body) != all.end();
}

// Files

std::string read_file(const std::string &path) {
    std::string out;
    // A file that cannot be opened gives an empty string, so a missing file and an empty one look
    // alike to callers.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    char buf[65536];
    DWORD got;
    // Reads in 64 KiB pieces until ReadFile fails or reports zero bytes at the end of the file.
    while (ReadFile(h, buf, sizeof(buf), &got, NULL) && got > 0)
        out.append(buf, got);
    CloseHandle(h);
    return out;
}

bool file_exists(const std::string &path) {
    // A directory is not a file here, and dir_exists below is the exact reverse for an existing
    // path.
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool dir_exists(const std::string &path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Through the wide calls: the ANSI ones would hand back a best fit of a name the code page cannot hold (a
// folder named ¥ as \, endlessly its own parent) and miss it.
static void remove_tree_w(const std::wstring &path) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring child = path + L"\\" + name;
            // Attributes are cleared first so that read-only files and folders can be deleted.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            // A directory that is a reparse point is removed as itself and never entered, so the
            // walk does not follow it into its target.
            if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                remove_tree_w(child);
            else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveDirectoryW(child.c_str());
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    // The folder itself goes last, once emptied; it is also tried when the listing could not be
    // opened.
    RemoveDirectoryW(path.c_str());
}

void remove_tree(const std::string &path) {
    WCHAR wide[2048] = L"";
    // The narrow path is taken as CP932 and widened into a buffer of 2048 characters before the
    // wide walk.
    MultiByteToWideChar(932, 0, path.c_str(), -1, wide, 2048);
    remove_tree_w(wide);
}

// A name as the tests compare it: its CP932 form, each character the code page cannot hold as <U+XXXX>.
static std::string shown_name(const WCHAR *name) {
    std::string out;
    // Each UTF-16 unit is converted alone and kept as bytes only if no default character was used
    // and converting back gives the same single unit; a unit 0x00A5 that fails this is written as
    // "<U+00A5>".
    for (const WCHAR *c = name; *c; ++c) {
        char bytes[8];
        WCHAR back[2] = L"";
        BOOL used_default = FALSE;
        int n =
            WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, c, 1, bytes, sizeof(bytes), NULL, &used_default);
        if (n > 0 && !used_default && MultiByteToWideChar(932, 0, bytes, n, back, 2) == 1 && back[0] == *c) {
            out.append(bytes, n);
        } else {
            char escape[16];
            wsprintfA(escape, "<U+%04X>", (unsigned)*c);
            out += escape;
        }
    }
    return out;
}

static std::string read_file_w(const std::wstring &path) {
    std::string out;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    char buf[65536];
    DWORD got;
    while (ReadFile(h, buf, sizeof(buf), &got, NULL) && got > 0)
        out.append(buf, got);
    CloseHandle(h);
    return out;
}

// Through the wide calls, so that a name the code page cannot hold is seen as itself.
static void walk_w(const std::wstring &dir, const std::string &rel, std::vector<TreeEntry> &out) {
    WIN32_FIND_DATAW fd;
    // Depth first in the order FindNextFileW returns: a folder's entry comes before its contents,
    // rel grows by shown names joined with backslashes, folders carry empty content and files
    // their full bytes.
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..")
            continue;
        std::string shown = rel + shown_name(fd.cFileName);
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            out.push_back({shown, true, ""});
            // Reparse-point folders are listed but not entered.
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                walk_w(dir + L"\\" + name, shown + "\\", out);
        } else {
            out.push_back({shown, false, read_file_w(dir + L"\\" + name)});
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

std::vector<TreeEntry> walk_tree(const std::string &root) {
    WCHAR wide[2048] = L"";
    MultiByteToWideChar(932, 0, root.c_str(), -1, wide, 2048);
    std::vector<TreeEntry> out;
    // The root's own entry is not in the result, and a root that cannot be listed gives an empty
    // vector.
    walk_w(wide, "", out);
    return out;
}

std::vector<std::pair<std::string, std::string>> snapshot_tree(const std::string &root) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const TreeEntry &e : walk_tree(root))
        out.emplace_back(e.is_dir ? e.path + "\\" : e.path, e.content);
    std::sort(out.begin(), out.end());
    return out;
}

TempDir::TempDir() {
    static int counter;
    char base[MAX_PATH];
    GetTempPathA(sizeof(base), base);
    char name[MAX_PATH];
    // Temp folder, process id and a per-process counter keep names apart: the second TempDir in
    // process 1234 is "<temp>veltdup-test-1234-2".
    wsprintfA(name, "%sveltdup-test-%lu-%d", base, GetCurrentProcessId(), ++counter);
    path_ = name;
    // Clears a leftover from an earlier process that had the same id.
    remove_tree(path_);
    CreateDirectoryA(path_.c_str(), NULL);
}

TempDir::~TempDir() {
    remove_tree(path_);
}

void TempDir::mkdir(const std::string &relative) const {
    std::string full = path_;
    size_t start = 0;
    // CreateDirectoryA makes one level at a time, so each level is created in turn and errors are
    // ignored; "a\\b" makes path_\a, then path_\a\b, and empty parts from doubled or leading
    // backslashes are skipped.
    while (start <= relative.size()) {
        size_t end = std::string::npos;
        // Step over double-byte characters: their second byte may be 0x5C.
        for (size_t i = start; i < relative.size(); ++i) {
            unsigned char c = (unsigned char)relative[i];
            // A CP932 lead byte is 0x81–0x9F or 0xE0–0xFC; its trail byte is stepped over, so a
            // trail byte of 0x5C is never taken as a separator.
            if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
                ++i;
                continue;
            }
            if (c == '\\') {
                end = i;
                break;
            }
        }
        std::string part = relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty()) {
            full += "\\" + part;
            CreateDirectoryA(full.c_str(), NULL);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

void TempDir::write(const std::string &relative, const std::string &content) const {
    std::string full = *this / relative;
    char dir[MAX_PATH * 4];
    // The folder part of the relative path is made first: "tree\\b\\a.txt" makes "tree\\b", while
    // a bare file name leaves an empty string and makes no folder.
    lstrcpynA(dir, relative.c_str(), sizeof(dir));
    PathRemoveFileSpecA(dir);
    if (dir[0])
        mkdir(dir);
    // CREATE_ALWAYS replaces any existing file; with empty content nothing is written and a
    // zero-byte file remains.
    HANDLE h = CreateFileA(full.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written = 0;
    if (!content.empty())
        WriteFile(h, content.data(), (DWORD)content.size(), &written, NULL);
    CloseHandle(h);
}

// AppSession

void reset_app_state() {
    // The window is destroyed, then the queue is drained so that messages posted during
    // destruction are handled now and not by the next session; WM_QUIT is dropped so it cannot end
    // the next session's loop.
    if (main_hwnd && IsWindow(main_hwnd))
        DestroyWindow(main_hwnd);
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE))
        if (msg.message != WM_QUIT)
            DispatchMessageA(&msg);
    // The class is unregistered so that the next app_start can register it again.
    UnregisterClassA("velt-b004.20051024", GetModuleHandleA(NULL));
    // Every global the window sets is put back to zero or NULL here; a new one that app_start sets
    // needs the same treatment, or it leaks into the next test.
    ResetMsgHandlers();
    main_hwnd = NULL;
    cmd_line = NULL;
    cmd_line_w = NULL;
    busy_flag = cancel_flag = 0;
    SYS_INIT = SYS_CREATE = SYS_AFTER = 0;
    WMMY_PRE_EXEC = WMMY_POST_EXEC = WMMY_CHECK_CANCEL = WMMY_PARAMETERS = WMMY_PROG1 = WMMY_PROG2 = 0;
    w00ctrl_button1_hwnd = w00ctrl_button2_hwnd = w00ctrl_button3_hwnd = w00ctrl_button4_hwnd = NULL;
    w00ctrl_button5_hwnd = w00ctrl_gp3bt1_hwnd = w00ctrl_edit1_hwnd = w00ctrl_edit401_hwnd = NULL;
    w00ctrl_progbar1_hwnd = w00ctrl_progbar2_hwnd = w00ctrl_groupbox1_hwnd = w00ctrl_groupbox3_hwnd = NULL;
    w00ctrl_font1_font = NULL;
    // Saved when the window was destroyed: the next session must start like a first run.
    DeleteFileA(settings_path().c_str());
}

std::string settings_path() {
    char exe[MAX_PATH];
    // The settings file sits beside the running test executable.
    GetModuleFileNameA(NULL, exe, sizeof(exe));
    PathRemoveFileSpecA(exe);
    return std::string(exe) + "\\veltdup_tests.ini";
}

// A null args becomes an empty string; args_ owns the text, and &args_[0] hands app_start a
// writable buffer that lives as long as the session.
AppSession::AppSession(const char *args) : start_result_(1), quit_seen_(false), args_(args ? args : "") {
    // Resetting before starting gives each session clean globals even when an earlier one did not
    // end normally.
    reset_app_state();
    start_result_ = app_start(GetModuleHandleA(NULL), &args_[0]);
}

AppSession::~AppSession() {
    reset_app_state();
}

void AppSession::pump() {
    MSG msg;
    // Handles only what is already queued and never blocks; WM_QUIT is recorded in quit_seen_ and
    // does not stop the draining.
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit_seen_ = true;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

int AppSession::close() {
    PostMessageA(main_hwnd, WM_CLOSE, 0, 0);
    // WM_CLOSE is posted first, so app_run's loop handles it and returns the program's exit code.
    int code = app_run();
    quit_seen_ = true;
    return code;
}

// Import patching

void *patch_import(const char *dll, const char *function, void *replacement) {
    // Searches only this executable's import table: the DLL name is compared case-insensitively,
    // the function name exactly, and imports by ordinal are skipped; it gives the slot's previous
    // address, or NULL if nothing matched.
    BYTE *base = (BYTE *)GetModuleHandleA(NULL);
    IMAGE_NT_HEADERS *nt = (IMAGE_NT_HEADERS *)(base + ((IMAGE_DOS_HEADER *)base)->e_lfanew);
    IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (IMAGE_IMPORT_DESCRIPTOR *d = (IMAGE_IMPORT_DESCRIPTOR *)(base + dir.VirtualAddress); d->Name; ++d) {
        if (lstrcmpiA((const char *)(base + d->Name), dll) != 0)
            continue;
        IMAGE_THUNK_DATA *names = (IMAGE_THUNK_DATA *)(base + d->OriginalFirstThunk);
        IMAGE_THUNK_DATA *slots = (IMAGE_THUNK_DATA *)(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            IMAGE_IMPORT_BY_NAME *name = (IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData);
            if (lstrcmpA((const char *)name->Name, function) != 0)
                continue;
            DWORD old_protect;
            // The import slot may sit in read-only memory; it is made writable for the one store
            // and its old protection is restored.
            VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &old_protect);
            void *previous = (void *)slots->u1.Function;
            slots->u1.Function = (ULONG_PTR)replacement;
            VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), old_protect, &old_protect);
            return previous;
        }
    }
    return NULL;
}

// BoxAnswerer

static BoxAnswerer *s_answerer;
static void CALLBACK answer_later(HWND box, UINT, UINT_PTR timer, DWORD);

// The MessageBoxA calls in progress (a box can open inside another's loop): what the box itself does not
// tell under Wine (MB_TOPMOST, the owner when it is a control) is taken from the call.
struct BoxCall {
    HWND owner;
    UINT flags;
};
typedef int(WINAPI *MessageBoxAFn)(HWND, LPCSTR, LPCSTR, UINT);
static MessageBoxAFn s_message_box;
// A stack of the MessageBoxA calls in progress; back() is always the innermost, which is the box
// now being shown.
static std::vector<BoxCall> s_box_calls;

static int WINAPI message_box_recorder(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
    // Pushed before and popped after the real call, so the entry stays on the stack for exactly as
    // long as that box is open.
    s_box_calls.push_back({owner, flags});
    int answer = s_message_box(owner, text, caption, flags);
    s_box_calls.pop_back();
    return answer;
}

BoxAnswerer::BoxAnswerer() : hook_(NULL) {
    s_answerer = this;
    // The hook is installed for this thread only, and s_answerer always points to the newest
    // answerer.
    hook_ = SetWindowsHookExA(WH_CBT, hook, NULL, GetCurrentThreadId());
    if (!s_message_box) // already recording for an outer answerer
        s_message_box =
            (MessageBoxAFn)patch_import("user32.dll", "MessageBoxA", (void *)message_box_recorder);
}

BoxAnswerer::~BoxAnswerer() {
    // The saved real MessageBoxA is put back and the pointer cleared, so the next answerer patches
    // the import again.
    if (s_message_box)
        patch_import("user32.dll", "MessageBoxA", (void *)s_message_box);
    s_message_box = NULL;
    UnhookWindowsHookEx(hook_);
    s_answerer = NULL;
}

// Private message that carries the answer from the hook to answer_proc.
static const UINT s_answer_msg = WM_APP + 0x3A1;

static bool has_button(HWND box, int id) {
    HWND b = GetDlgItem(box, id);
    // A button counts only if it exists and is visible.
    return b && (GetWindowLongA(b, GWL_STYLE) & WS_VISIBLE);
}

LRESULT CALLBACK BoxAnswerer::hook(int code, WPARAM wp, LPARAM lp) {
    BoxAnswerer *self = s_answerer;
    if (code == HCBT_ACTIVATE && self) {
        HWND box = (HWND)wp;
        char cls[64];
        GetClassNameA(box, cls, sizeof(cls));
        // Dialog-class windows only; the property marks a box once answered, because activation
        // can come again for the same box.
        if (lstrcmpA(cls, "#32770") == 0 && !GetPropA(box, "velt-answered")) {
            SetPropA(box, "velt-answered", (HANDLE)1);
            BoxSeen seen;
            seen.owner = GetWindow(box, GW_OWNER);
            char text[16384];
            GetWindowTextA(box, text, sizeof(text));
            seen.caption = text;
            text[0] = 0;
            GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
            seen.text = text;
            bool ok = has_button(box, IDOK), cancel = has_button(box, IDCANCEL);
            bool yes = has_button(box, IDYES), no = has_button(box, IDNO);
            // Yes, No and Cancel give MB_YESNOCANCEL; Yes and No alone give MB_YESNO; OK and
            // Cancel give MB_OKCANCEL; anything else counts as MB_OK.
            seen.type = yes && no && cancel ? MB_YESNOCANCEL
                        : yes && no         ? MB_YESNO
                        : ok && cancel      ? MB_OKCANCEL
                                            : MB_OK;
            seen.default_id = 0; // read once the box has set itself up, see answer_proc
            HWND icon = GetDlgItem(box, 0x0440);
            // When the box came through the recorded MessageBoxA, owner and flags come from that
            // call; otherwise they are read from the window.
            if (!s_box_calls.empty()) {
                seen.owner_passed = s_box_calls.back().owner;
                seen.flags = s_box_calls.back().flags;
                seen.topmost = (seen.flags & MB_TOPMOST) != 0;
                seen.has_icon = (seen.flags & MB_ICONMASK) != 0;
            } else {
                seen.owner_passed = NULL;
                seen.flags = 0;
                seen.topmost = (GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
                seen.has_icon = icon && SendMessageA(icon, STM_GETICON, 0, 0) != 0;
            }
            self->seen_.push_back(seen);
            int answer;
            // Queued answers are used first in, first out; once the queue is empty a yes/no box
            // gets IDNO and any other box gets IDOK.
            if (!self->answers_.empty()) {
                answer = self->answers_.front();
                self->answers_.erase(self->answers_.begin());
            } else {
                answer = seen.type == MB_YESNO || seen.type == MB_YESNOCANCEL ? IDNO : IDOK;
            }
            // A message box (the one with the text control) is answered once it has set itself up, to read
            // its default button first. Other dialogs (the folder browser) are answered a moment later:
            // Wine's browser fills its tree after activation and would otherwise sometimes answer with the
            // desktop.
            if (GetDlgItem(box, 0xFFFF)) {
                SetPropA(box, "velt-prev-proc", (HANDLE)GetWindowLongPtrA(box, GWLP_WNDPROC));
                SetWindowLongPtrA(box, GWLP_WNDPROC, (LONG_PTR)answer_proc);
                // lParam carries the record's index in seen_, so answer_proc updates the right
                // entry even when boxes are nested.
                PostMessageA(box, s_answer_msg, answer, (LPARAM)(self->seen_.size() - 1));
            } else {
                SetPropA(box, "velt-answer", (HANDLE)(INT_PTR)answer);
                SetTimer(box, 1, 300, answer_later);
            }
        }
    }
    // Every event, answered or not, is passed on to the next hook.
    return CallNextHookEx(NULL, code, wp, lp);
}

static void CALLBACK answer_later(HWND box, UINT, UINT_PTR timer, DWORD) {
    // The timer fires only once; the stored answer arrives as a click on that button's id.
    KillTimer(box, timer);
    PostMessageA(box, WM_COMMAND, MAKEWPARAM((int)(INT_PTR)GetPropA(box, "velt-answer"), BN_CLICKED), 0);
}

// Wine marks the default button only by its style, and only after the box has been activated; DM_GETDEFID
// answers IDOK whatever the default is. So the default is read here, just before the answer.
LRESULT CALLBACK BoxAnswerer::answer_proc(HWND box, UINT msg, WPARAM wp, LPARAM lp) {
    WNDPROC prev = (WNDPROC)GetPropA(box, "velt-prev-proc");
    if (msg == s_answer_msg) {
        BoxAnswerer *self = s_answerer;
        if (self && (size_t)lp < self->seen_.size()) {
            // Ids IDOK through IDNO are checked, and the last visible button with the default
            // style wins; if there is none, default_id stays 0.
            for (int id = IDOK; id <= IDNO; ++id)
                if (has_button(box, id) &&
                    (GetWindowLongA(GetDlgItem(box, id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                    self->seen_[lp].default_id = id;
        }
        // Posted as a button click, so the box closes through its own handling.
        PostMessageA(box, WM_COMMAND, MAKEWPARAM((int)wp, BN_CLICKED), 0);
        return 0;
    }
    if (msg == WM_NCDESTROY) {
        // The previous window procedure is put back on the window's final message, and its
        // property is removed.
        SetWindowLongPtrA(box, GWLP_WNDPROC, (LONG_PTR)prev);
        RemovePropA(box, "velt-prev-proc");
    }
    return CallWindowProcA(prev, box, msg, wp, lp);
}

// The real program, as a process of its own

// Standard output goes to a file, not a pipe: the log written before the window exists can be larger than a
// pipe holds, and a pipe nobody reads yet would stop the program before it shows its window.
ProgramRun run_and_close(const std::string &exe) {
    ProgramRun run;
    // The output handle is inheritable and CreateProcessA passes TRUE, so the child writes
    // straight into the file.
    SECURITY_ATTRIBUTES sa = {sizeof(sa), NULL, TRUE};
    char dir[MAX_PATH], out_path[MAX_PATH];
    GetTempPathA(sizeof(dir), dir);
    GetTempFileNameA(dir, "out", 0, out_path);
    HANDLE out = CreateFileA(out_path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = out;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi;
    std::string cmd = "\"" + exe + "\"";
    if (!CreateProcessA(exe.c_str(), &cmd[0], NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi)) {
        CloseHandle(out);
        DeleteFileA(out_path);
        // If the process cannot start, the untouched ProgramRun is returned and the output file is
        // deleted.
        return run;
    }
    // The child holds its own copy, so the parent's handle can be closed at once.
    CloseHandle(out);
    HWND window = NULL;
    // Polls every 50 ms, up to 200 times (about ten seconds), for a top-level window of the
    // program's class owned by the child's process id.
    for (int i = 0; i < 200 && !window; ++i) {
        Sleep(50);
        for (HWND w = NULL; (w = FindWindowExA(NULL, w, "velt-b004.20051024", NULL)) != NULL;) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == pi.dwProcessId)
                window = w;
        }
    }
    // A window that was found is closed like a user would close it; with no window the process is
    // ended with code 9998.
    if (window)
        PostMessageA(window, WM_CLOSE, 0, 0);
    else
        TerminateProcess(pi.hProcess, 9998);
    // Waits up to 20 seconds; if the child is still running then, the exit code read is
    // STILL_ACTIVE.
    WaitForSingleObject(pi.hProcess, 20000);
    GetExitCodeProcess(pi.hProcess, &run.exit_code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    // The output is read only after the wait, so it holds everything the child wrote before
    // exiting.
    run.out = read_file(out_path);
    DeleteFileA(out_path);
    return run;
}

std::string built_program() {
    char exe[MAX_PATH];
    GetModuleFileNameA(NULL, exe, sizeof(exe));
    PathRemoveFileSpecA(exe);
    // The program under test is expected beside the test executable.
    return std::string(exe) + "\\veltdup.exe";
}
