// Unix symbolic links made from inside Wine.
#include "support/unix_link.h"

#include <windows.h>
#include <shlwapi.h>

// Wine starts an ELF program detached: CreateProcess succeeds without a process handle to wait on, so the
// caller waits for the effect it expects. What hThread holds then is no handle of this process: closing it
// closed one of Wine's own, and the next CreateWindowEx never returned.
static bool run_unix(const std::string &command) {
    wchar_t line[4096];
    if (!MultiByteToWideChar(CP_UTF8, 0, command.c_str(), -1, line, 4096))
        return false;
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof(pi));
    if (!CreateProcessW(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
        return false;
    if (pi.hProcess) {
        WaitForSingleObject(pi.hProcess, 10000);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    return true;
}

static bool wait_for(const std::string &path, bool present) {
    for (int i = 0; i < 500; ++i) {
        if ((GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) == present)
            return true;
        Sleep(10);
    }
    return false;
}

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

// Every path in the tests is CP932, whatever the process's ANSI code page happens to be.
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
        HeapFree(GetProcessHeap(), 0, name);
        return out;
    }
    char folder[MAX_PATH * 4];
    lstrcpynA(folder, windows_path.c_str(), sizeof(folder));
    PathRemoveFileSpecA(folder);
    std::string base = unix_path(folder);
    if (base.empty() || lstrlenA(folder) >= (int)windows_path.size())
        return "";
    return base + "/" + utf8_of(windows_path.substr(lstrlenA(folder) + 1));
}
