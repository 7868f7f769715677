// The program in the tests: its real window started in-process, the real program as a process of its own,
// and the shared state a test can leave behind.
#pragma once

#include "veltdup.h"

#include <string>

// The program started in-process against the real window: the three start-up phases run at construction.
// The destructor closes and unregisters everything, so the next session starts from scratch.
class AppSession {
public:
    explicit AppSession(const char *args = "");
    ~AppSession();
    AppSession(const AppSession &) = delete;
    AppSession &operator=(const AppSession &) = delete;
    int start_result() const { return start_result_; }
    LRESULT send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const {
        return SendMessageA(main_hwnd, msg, wp, lp);
    }
    void pump(); // dispatches what is queued now
    // Closes the window like a user (WM_CLOSE) and runs the message loop until it ends; the exit code.
    int close();
    bool quit_seen() const { return quit_seen_; }

private:
    int start_result_;
    bool quit_seen_;
    std::string args_;
};

// Tears down what a session left: window, class, handler table, shared flags and the settings file it saved.
void reset_app_state();

// Everything a test can leave behind in the process, put back as a fresh test program has it: the session's
// state as above, the allocation-failure countdown, the trace log's settings, every patched import and the
// standard output handle.
void reset_shared_state();
// The clock the tests' runs read: every reading is a second later than the one before.
ULONGLONG always_later(void);

// The settings file of the running test program: veltdup_tests.ini beside it.
std::string settings_path();

// The real program started as its own process, closed with WM_CLOSE once its window shows; its standard
// output and exit code.
struct ProgramRun {
    DWORD exit_code = 9999;
    std::string out;
};
ProgramRun run_and_close(const std::string &exe);
std::string built_program(); // veltdup.exe beside the test program
