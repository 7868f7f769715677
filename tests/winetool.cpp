// A tool for the scripts that run veltdup under Wine.
//   winetool keep              holds a hidden window, so Wine's desktop process stays up between test runs
//   winetool close CLASS [MS]  posts WM_CLOSE to the first window of CLASS and waits for its process to end
#include <windows.h>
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

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (__argc >= 2 && strcmp(__argv[1], "keep") == 0)
        return keep(instance);
    if (__argc >= 3 && strcmp(__argv[1], "close") == 0)
        return close_window(__argv[2], __argc >= 4 ? (DWORD)atoi(__argv[3]) : 10000);
    return 1;
}
