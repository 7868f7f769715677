// The program in the tests, in-process and as a process of its own.
#include "support/session.h"

#include "journal.h"

#include "run_context.h"
#include "support/imports.h"
#include "support/scratch.h"
#include "support/texts.h"

void reset_app_state() {
    if (main_hwnd && IsWindow(main_hwnd))
        DestroyWindow(main_hwnd);
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE))
        if (msg.message != WM_QUIT)
            DispatchMessageW(&msg);
    UnregisterClassA("velt-b004.20051024", GetModuleHandleA(NULL));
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
    DeleteFileW(wide(settings_path()).c_str());
}

// The standard output the test program was started with, taken before any test could redirect it.
static const HANDLE s_program_stdout = GetStdHandle(STD_OUTPUT_HANDLE);

// Runs started from the window pace their polls and progress by the clock; a clock that has always moved on
// far enough gives every message where the steps place them, as the tests expect. Tests of the pacing set
// a clock of their own.
ULONGLONG always_later(void) {
    static ULONGLONG now;
    return now += 1000;
}

void reset_shared_state() {
    restore_imports();
    reset_app_state();
    run_clock = always_later;
    heap_fail_after(-1, 0);
    TraceLog = debugclass();
    SetStdHandle(STD_OUTPUT_HANDLE, s_program_stdout);
    // The runs' journals go to a folder of the tests' own, never beside the program a user starts.
    char temp[MAX_PATH] = "";
    GetTempPathA(sizeof(temp), temp);
    set_journal_folder((std::string(temp) + "veltdup-test-journal").c_str());
}

std::string settings_path() {
    return beside_program("veltdup_tests.ini");
}

AppSession::AppSession(const char *args) : start_result_(1), quit_seen_(false), args_(args ? args : "") {
    reset_app_state();
    start_result_ = app_start(GetModuleHandleA(NULL), &args_[0]);
}

AppSession::~AppSession() {
    reset_app_state();
}

void AppSession::pump() {
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quit_seen_ = true;
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

int AppSession::close() {
    PostMessageA(main_hwnd, WM_CLOSE, 0, 0);
    int code = app_run();
    quit_seen_ = true;
    return code;
}

// Standard output goes to a file, not a pipe: the log written before the window exists can be larger than a
// pipe holds, and a pipe nobody reads yet would stop the program before it shows its window.
ProgramRun run_and_close(const std::string &exe) {
    ProgramRun run;
    SECURITY_ATTRIBUTES sa = {sizeof(sa), NULL, TRUE};
    WCHAR dir[MAX_PATH], out_path[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    GetTempFileNameW(dir, L"out", 0, out_path);
    HANDLE out = CreateFileW(out_path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = out;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi;
    std::wstring program = wide(exe);
    std::wstring cmd = L"\"" + program + L"\"";
    if (!CreateProcessW(program.c_str(), &cmd[0], NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi)) {
        CloseHandle(out);
        DeleteFileW(out_path);
        return run;
    }
    CloseHandle(out);
    HWND window = NULL;
    for (int i = 0; i < 200 && !window; ++i) {
        Sleep(50);
        for (HWND w = NULL; (w = FindWindowExA(NULL, w, "velt-b004.20051024", NULL)) != NULL;) {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == pi.dwProcessId)
                window = w;
        }
    }
    if (window)
        PostMessageA(window, WM_CLOSE, 0, 0);
    else
        TerminateProcess(pi.hProcess, 9998);
    WaitForSingleObject(pi.hProcess, 20000);
    GetExitCodeProcess(pi.hProcess, &run.exit_code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    run.out = read_file(cp932(out_path));
    DeleteFileW(out_path);
    return run;
}

std::string built_program() {
    return beside_program("veltdup.exe");
}
