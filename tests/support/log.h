// The trace log as the tests see it: the lines the program writes, and the error lines they should hold.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Captures every trace line written while it lives (the real console sink, redirected to a file). Captures
// nest: the inner one has the lines while it lives, the outer one gets the later ones again.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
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

// The bodies that start with prefix, without it.
std::vector<std::string> with_prefix(const std::vector<std::string> &bodies, const std::string &prefix);

// The system's text for an error code, asked of the system now, without its closing line break: in CP932,
// each character the code page cannot hold as "?", as the log writes it whatever the system's code page.
std::string system_text(DWORD code);

// The body of a trace error line as log_error writes it: ERR(code):"system text" 情報 text.
std::string err_body(DWORD code, const std::string &text);
