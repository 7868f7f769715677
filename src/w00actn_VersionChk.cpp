// The version block at the head of every trace log: the system's version and three system libraries'.
#include "veltdup.h"

static const char s_tag[] = "src\\w00actn_VersionChk";

// 0.0 when the library, its export or the call is missing or fails.
static int get_dll_version(const char *file, int *major, int *minor) {
    *major = 0;
    *minor = 0;
    HMODULE library = LoadLibraryA(file);
    if (!library)
        return 0;
    DLLGETVERSIONPROC get_version = (DLLGETVERSIONPROC)(void *)GetProcAddress(library, "DllGetVersion");
    if (get_version) {
        DLLVERSIONINFO info;
        ZeroMemory(&info, sizeof(info));
        info.cbSize = sizeof(info);
        if (get_version(&info) == 0) {
            *major = (int)info.dwMajorVersion;
            *minor = (int)info.dwMinorVersion;
        }
    }
    FreeLibrary(library);
    return 0;
}

// Also fed made-up records by the tests.
void log_windows_version(const OSVERSIONINFOA *info) {
    static const char *const platforms[] = {
        "dwPlatformId   : VER_PLATFORM_WIN32s",
        "dwPlatformId   : VER_PLATFORM_WIN32_WINDOWS",
        "dwPlatformId   : VER_PLATFORM_WIN32_NT",
    };
    TraceLog.log("*** Windows バージョン ***");
    TraceLog.log("dwMajorVersion : %d", (int)info->dwMajorVersion);
    TraceLog.log("dwMinorVersion : %d", (int)info->dwMinorVersion);
    TraceLog.log("dwBuildNumber  : %d(L:%d,H:%d)", (int)info->dwBuildNumber, (int)LOWORD(info->dwBuildNumber),
                 (int)HIWORD(info->dwBuildNumber));
    if (info->dwPlatformId < sizeof(platforms) / sizeof(platforms[0]))
        TraceLog.log("%s", platforms[info->dwPlatformId]);
    TraceLog.log("szCSDVersion   : %s", info->szCSDVersion);
}

static void log_versions(void) {
    OSVERSIONINFOA os;
    ZeroMemory(&os, sizeof(os));
    os.dwOSVersionInfoSize = sizeof(os);
    if (!GetVersionExA(&os)) {
        TraceLog.log_error(GetLastError(), "::GetVersionEx()");
        ZeroMemory(&os, sizeof(os));
    }
    log_windows_version(&os);

    static const struct {
        const char *file;
        const char *line;
    } libraries[] = {
        {"comctl32.dll", "comctl32.dll : %d.%d"},
        {"shlwapi.dll", "shlwapi.dll  : %d.%d"},
        {"ws2_32.dll", "ws2_32.dll   : %d.%d"},
    };
    TraceLog.log("*** DLL バージョン ***");
    for (const auto &library : libraries) {
        int major, minor;
        get_dll_version(library.file, &major, &minor);
        TraceLog.log(library.line, major, minor);
    }
}

// The first module the start-up calls: the block follows "WinMain:==start==". It registers nothing.
int w00actn_VersionChk_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    log_versions();
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
