// Test helpers: the trace log captured, scratch folders, the real window started in-process, and message
// boxes answered like a user would.
#pragma once

#include "veltdup.h"

#include <string>
#include <vector>

// Captures every trace line written while it lives (the real console sink, redirected to a file).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::string text() const;                // everything written, CR LF and all
    std::vector<std::string> lines() const;  // whole lines, without CR LF
    std::vector<std::string> bodies() const; // lines without their timestamp prefix
    bool contains(const std::string &body) const;
    void clear();

private:
    HANDLE file_;
    HANDLE saved_;
    char path_[MAX_PATH];
};

// The body of a trace line: what follows the "yyyy/mm/dd(Www) hh:mm:ss.mmm " prefix.
std::string log_body(const std::string &line);

// A fresh folder under the temp directory, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string &path() const { return path_; } // ends without a backslash
    std::string operator/(const std::string &relative) const { return path_ + "\\" + relative; }
    // Creates the file (and its folders) with the given content.
    void write(const std::string &relative, const std::string &content) const;
    void mkdir(const std::string &relative) const;

private:
    std::string path_;
};

std::string read_file(const std::string &path);
bool file_exists(const std::string &path);
bool dir_exists(const std::string &path);
void remove_tree(const std::string &path);
// Every entry below root, through the wide calls: relative path, CP932 with each character the code page
// cannot hold as <U+XXXX>; folders (not entered when they are links) with an empty content.
struct TreeEntry {
    std::string path;
    bool is_dir;
    std::string content;
};
std::vector<TreeEntry> walk_tree(const std::string &root);
// Every file below root, as relative path -> content (folders as "name\" -> "").
std::vector<std::pair<std::string, std::string>> snapshot_tree(const std::string &root);

// The program started in-process against the real window: the three start-up phases run at construction.
// The destructor closes and unregisters everything, so the next session starts from scratch.
class AppSession {
public:
    explicit AppSession(const char *args = "");
    ~AppSession();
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

// The settings file of the running test program: veltdup_tests.ini beside it.
std::string settings_path();

// Points the test program's import of `function` from `dll` at `replacement`; returns the previous target, or
// null when the program does not import it. The program's code is linked into the test program, so its
// calls go through this import table.
void *patch_import(const char *dll, const char *function, void *replacement);

// One message box as the user saw it. Wine neither marks an MB_TOPMOST box topmost nor hides the empty icon
// place, so topmost and has_icon come from the flags of the MessageBoxA call when there was one.
struct BoxSeen {
    HWND owner; // the box's owner: always a top-level window, even when a control was passed
    std::string caption;
    std::string text;
    UINT type;      // MB_OK, MB_OKCANCEL, MB_YESNO or MB_YESNOCANCEL, from the buttons shown
    int default_id; // the button Enter would press
    bool topmost;
    bool has_icon;
    HWND owner_passed; // the owner the program passed to MessageBoxA
    UINT flags;        // the flags the program passed to MessageBoxA
};

// Answers every message box of this thread while it lives: the queued answers in order, then IDOK/IDNO.
class BoxAnswerer {
public:
    BoxAnswerer();
    ~BoxAnswerer();
    void answer(int id) { answers_.push_back(id); }
    const std::vector<BoxSeen> &seen() const { return seen_; }

private:
    static LRESULT CALLBACK hook(int code, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK answer_proc(HWND box, UINT msg, WPARAM wp, LPARAM lp);
    HHOOK hook_;
    std::vector<int> answers_;
    std::vector<BoxSeen> seen_;
};

// The real program started as its own process, closed with WM_CLOSE once its window shows; its standard
// output and exit code.
struct ProgramRun {
    DWORD exit_code = 9999;
    std::string out;
};
ProgramRun run_and_close(const std::string &exe);
std::string built_program(); // veltdup.exe beside the test program
