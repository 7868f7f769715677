// The data-safety check shared by the run tests.
#include "safety.h"

#include <algorithm>

// The walk's own flag tells folders from files: a name ending in 能 or ソ also ends with byte 0x5C.
std::vector<std::string> contents_of(const std::string &root) {
    std::vector<std::string> out;
    for (const TreeEntry &e : walk_tree(root))
        if (!e.is_dir)
            out.push_back(e.content);
    // Sorting makes the list independent of names and walk order, so a rename that keeps every
    // file's bytes still compares equal.
    std::sort(out.begin(), out.end());
    return out;
}

// Returns "" when both snapshots match. Otherwise it lists each path with its size in bytes,
// before and after, without printing file contents.
static std::string describe(const std::vector<std::pair<std::string, std::string>> &before,
                            const std::vector<std::pair<std::string, std::string>> &after) {
    if (before == after)
        return "";
    std::string text = "before:\n";
    for (const auto &entry : before)
        text += "  " + entry.first + " (" + std::to_string(entry.second.size()) + " bytes)\n";
    text += "after:\n";
    for (const auto &entry : after)
        text += "  " + entry.first + " (" + std::to_string(entry.second.size()) + " bytes)\n";
    return text;
}

// The sentinel folder is built first and snapshotted along with the tree. The later checks compare
// the tree's sorted contents, the tree's exact paths, and the sentinel's state against these
// snapshots.
TreeGuard::TreeGuard(const std::string &tree, const std::string &sentinel)
    : tree_(tree), sentinel_(sentinel) {
    CreateDirectoryA(sentinel_.c_str(), NULL);
    // CREATE_ALWAYS replaces any earlier file. Empty content skips WriteFile, so the file is
    // created with zero bytes.
    auto put = [&](const std::string &rel, const std::string &content) {
        std::string path = sentinel_ + "\\" + rel;
        HANDLE h =
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        DWORD written = 0;
        if (!content.empty())
            WriteFile(h, content.data(), (DWORD)content.size(), &written, NULL);
        CloseHandle(h);
    };
    // The sentinel holds an empty folder, a folder nested two deep, and a name mixing characters
    // that end in byte 0x5C.
    CreateDirectoryA((sentinel_ + "\\空のフォルダ").c_str(), NULL);
    CreateDirectoryA((sentinel_ + "\\一つだけ").c_str(), NULL);
    CreateDirectoryA((sentinel_ + "\\一つだけ\\中").c_str(), NULL);
    put("一つだけ\\中\\表示ソフト能.txt", "sentinel 1");
    // This file has the same content as the nested one, and the next name carries a bracketed
    // eight-digit tag.
    put("同じ内容.txt", "sentinel 1");
    put("タグ付き[12345678].txt", "sentinel 2");
    put("プログラム.exe", "sentinel 3");
    put("空.txt", "");
    tree_before_ = snapshot_tree(tree_);
    contents_before_ = contents_of(tree_);
    sentinel_before_ = snapshot_tree(sentinel_);
}

// Only contents are compared, so renames inside the tree pass. On a mismatch the text gives both
// file counts and the path listing.
std::string TreeGuard::contents_kept() const {
    std::vector<std::string> after = contents_of(tree_);
    if (contents_before_ == after)
        return "";
    return "file contents differ: " + std::to_string(contents_before_.size()) + " files before, " +
           std::to_string(after.size()) + " after\n" + describe(tree_before_, snapshot_tree(tree_));
}

// Unlike contents_kept, this compares whole snapshot entries, so a rename alone is reported.
std::string TreeGuard::unchanged() const {
    return describe(tree_before_, snapshot_tree(tree_));
}

std::string TreeGuard::sentinel_kept() const {
    return describe(sentinel_before_, snapshot_tree(sentinel_));
}

// Builds the expected log body: ERR(, the code as four digits, ):, the system's message in quotes,
// then 情報 and the text. For example, code 8 gives "ERR(0008):...".
std::string err_body(DWORD code, const std::string &text) {
    char message[1024] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code, 0, message,
                   sizeof(message), NULL);
    std::string m = message;
    // The system message ends in CR LF, which would otherwise sit inside the quotes.
    if (m.size() >= 2 && m.compare(m.size() - 2, 2, "\r\n") == 0)
        m.resize(m.size() - 2);
    char number[16];
    wsprintfA(number, "%04d", (int)code);
    return std::string("ERR(") + number + "):\"" + m + "\" 情報 " + text;
}

// Wine starts an ELF program detached: CreateProcess succeeds without a process handle to wait on, so the
// caller waits for the effect it expects.
static bool run_unix(const std::string &command) {
    wchar_t line[4096];
    // The command is kept in a writable buffer, because CreateProcessW may write to its command
    // line.
    if (!MultiByteToWideChar(CP_UTF8, 0, command.c_str(), -1, line, 4096))
        return false;
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof(pi));
    if (!CreateProcessW(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return false;
    if (pi.hThread)
        CloseHandle(pi.hThread);
    // Waits at most 10 seconds, and only when a process handle came back.
    if (pi.hProcess) {
        WaitForSingleObject(pi.hProcess, 10000);
        CloseHandle(pi.hProcess);
    }
    return true;
}

// Polls up to 500 times at 10 ms each, about 5 seconds, until the path's existence matches
// present.
static bool wait_for(const std::string &path, bool present) {
    for (int i = 0; i < 500; ++i) {
        if ((GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) == present)
            return true;
        Sleep(10);
    }
    return false;
}

// Both paths must map to Unix paths. The link counts as made only once the Windows side can see
// the name.
bool make_link(const std::string &target, const std::string &name) {
    std::string to = unix_path(target), from = unix_path(name);
    if (to.empty() || from.empty())
        return false;
    return run_unix("/bin/ln -s \"" + to + "\" \"" + from + "\"") && wait_for(name, true);
}

bool remove_link(const std::string &name) {
    std::string from = unix_path(name);
    return !from.empty() && run_unix("/bin/rm \"" + from + "\"") && wait_for(name, false);
}

// Converts CP932 to UTF-8 through UTF-16 and returns "" if either step fails or overflows its
// buffer.
static std::string utf8_of(const std::string &cp932) {
    wchar_t wide[2048];
    char out[4096];
    int n = MultiByteToWideChar(932, 0, cp932.c_str(), -1, wide, 2048);
    if (!n || !WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, sizeof(out), NULL, NULL))
        return "";
    return out;
}

// Wine's own export takes a wide path. It answers only for paths that exist; a new name is put after its
// folder's Unix path.
std::string unix_path(const std::string &windows_path) {
    // Without the Wine export the result is "". For a name that does not exist, the function
    // recurses on its folder and appends the last part in UTF-8. For example, "C:\t\new.lnk" with
    // C:\t present becomes C:\t's Unix path plus "/new.lnk".
    typedef char *(CDECL * to_unix_fn)(const wchar_t *);
    to_unix_fn to_unix =
        (to_unix_fn)(void *)GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name");
    if (!to_unix)
        return "";
    wchar_t wide[2048];
    if (!MultiByteToWideChar(932, 0, windows_path.c_str(), -1, wide, 2048))
        return "";
    char *name = to_unix(wide);
    if (name) {
        std::string out = name;
        // The returned buffer is copied and then released on the process heap.
        HeapFree(GetProcessHeap(), 0, name);
        return out;
    }
    char folder[MAX_PATH * 4];
    lstrcpynA(folder, windows_path.c_str(), sizeof(folder));
    PathRemoveFileSpecA(folder);
    std::string base = unix_path(folder);
    // If removing the file spec did not shorten the path, as at a root, there is no last part to
    // append and the recursion ends here.
    if (base.empty() || lstrlenA(folder) >= (int)windows_path.size())
        return "";
    return base + "/" + utf8_of(windows_path.substr(lstrlenA(folder) + 1));
}

// The duplicate report is read from duplicate.txt beside the running executable.
std::string report_path() {
    char path[MAX_PATH];
    GetModuleFileNameA(NULL, path, sizeof(path));
    PathRemoveFileSpecA(path);
    return std::string(path) + "\\duplicate.txt";
}
