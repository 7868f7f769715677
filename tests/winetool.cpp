// A tool for the scripts that run veltdup under Wine.
//   winetool keep              holds a hidden window, so Wine's desktop process stays up between test runs
//   winetool close CLASS [MS]  posts WM_CLOSE to the first window of CLASS and waits for its process to end
//   winetool rect CLASS        prints the window's screen rectangle as WxH+X+Y (for cropping screenshots)
//   winetool send CLASS MSG [WPARAM]  sends a message to the window and prints the result
//   winetool bars CLASS POS...  sets the window's progress bars, top to bottom, to the given positions
#include <windows.h>
#include <commctrl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static int keep(HINSTANCE instance) {
    WNDCLASSA wc;
    ZeroMemory(&wc, sizeof(wc));
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = instance;
    wc.lpszClassName = "veltdup-winetool-keeper";
    RegisterClassA(&wc);
    CreateWindowA(wc.lpszClassName, "", 0, 0, 0, 1, 1, NULL, NULL, instance, NULL);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}

static int close_window(const char *class_name, DWORD wait_ms) {
    HWND hwnd = FindWindowA(class_name, NULL);
    if (!hwnd)
        return 2;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    if (!process)
        return 0;
    DWORD waited = WaitForSingleObject(process, wait_ms);
    CloseHandle(process);
    return waited == WAIT_OBJECT_0 ? 0 : 3;
}

static int print_rect(const char *class_name) {
    HWND hwnd = FindWindowA(class_name, NULL);
    RECT r;
    if (!hwnd || !GetWindowRect(hwnd, &r))
        return 2;
    printf("%ldx%ld+%ld+%ld\n", r.right - r.left, r.bottom - r.top, r.left, r.top);
    return 0;
}

static int send(const char *class_name, UINT msg, WPARAM wp) {
    HWND hwnd = FindWindowA(class_name, NULL);
    if (!hwnd)
        return 2;
    printf("%lld\n", (long long)SendMessageA(hwnd, msg, wp, 0));
    return 0;
}

struct Bars {
    HWND bars[8];
    int count;
};

static BOOL CALLBACK collect_bar(HWND child, LPARAM lp) {
    Bars *found = (Bars *)lp;
    char cls[64];
    GetClassNameA(child, cls, sizeof(cls));
    if (lstrcmpiA(cls, PROGRESS_CLASSA) == 0 && found->count < 8)
        found->bars[found->count++] = child;
    return TRUE;
}

static int top_of(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    return r.top;
}

static int set_bars(const char *class_name, int argc, char **positions) {
    HWND hwnd = FindWindowA(class_name, NULL);
    if (!hwnd)
        return 2;
    Bars found = {};
    EnumChildWindows(hwnd, collect_bar, (LPARAM)&found);
    for (int i = 1; i < found.count; ++i) // few bars: sort by height on screen
        for (int j = i; j > 0 && top_of(found.bars[j]) < top_of(found.bars[j - 1]); --j) {
            HWND t = found.bars[j];
            found.bars[j] = found.bars[j - 1];
            found.bars[j - 1] = t;
        }
    for (int i = 0; i < found.count && i < argc; ++i)
        SendMessageA(found.bars[i], PBM_SETPOS, (WPARAM)atoi(positions[i]), 0);
    return 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (__argc >= 2 && strcmp(__argv[1], "keep") == 0)
        return keep(instance);
    if (__argc >= 3 && strcmp(__argv[1], "close") == 0)
        return close_window(__argv[2], __argc >= 4 ? (DWORD)atoi(__argv[3]) : 10000);
    if (__argc >= 3 && strcmp(__argv[1], "rect") == 0)
        return print_rect(__argv[2]);
    if (__argc >= 4 && strcmp(__argv[1], "send") == 0)
        return send(__argv[2], (UINT)atoi(__argv[3]), __argc >= 5 ? (WPARAM)atoi(__argv[4]) : 0);
    if (__argc >= 4 && strcmp(__argv[1], "bars") == 0)
        return set_bars(__argv[2], __argc - 3, __argv + 3);
    return 1;
}
