// The trace log as the tests see it.
#include "support/log.h"
#include "support/scratch.h"
#include "support/texts.h"

#include <algorithm>

// Standard output is pointed at a new temporary file, and the handle it had before is kept in
// saved_; when captures nest, that saved handle is the outer capture's file.
LogCapture::LogCapture() : file_(INVALID_HANDLE_VALUE), saved_(GetStdHandle(STD_OUTPUT_HANDLE)), path_() {
    char dir[MAX_PATH];
    GetTempPathA(sizeof(dir), dir);
    // With 0 as its unique number, GetTempFileNameA creates the file, and CREATE_ALWAYS then opens
    // it again and truncates it.
    GetTempFileNameA(dir, "log", 0, path_);
    // Read and write sharing lets read_file open the file while this handle is still open and
    // being written.
    file_ = CreateFileA(path_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    SetStdHandle(STD_OUTPUT_HANDLE, file_);
}

LogCapture::~LogCapture() {
    // Standard output gets its old handle back before this file is closed, so no trace line goes
    // to a closed handle.
    SetStdHandle(STD_OUTPUT_HANDLE, saved_);
    CloseHandle(file_);
    DeleteFileA(path_);
}

std::string LogCapture::text() const {
    return read_file(path_);
}

void LogCapture::clear() {
    // The file is truncated to zero and the write position goes back to its start, so later lines
    // are written from the beginning.
    SetFilePointer(file_, 0, NULL, FILE_BEGIN);
    SetEndOfFile(file_);
}

std::vector<std::string> LogCapture::lines() const {
    std::vector<std::string> out;
    std::string all = text();
    size_t start = 0;
    // Only lines ended by CR LF are kept: a last line without CR LF is dropped, and empty text
    // gives no lines.
    for (size_t end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2)
        out.push_back(all.substr(start, end - start));
    return out;
}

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

bool LogCapture::contains(const std::string &body) const {
    std::vector<std::string> all = bodies();
    return std::find(all.begin(), all.end(), body) != all.end();
}

std::vector<std::string> with_prefix(const std::vector<std::string> &bodies, const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &b : bodies)
        if (b.compare(0, prefix.size(), prefix) == 0)
            out.push_back(b.substr(prefix.size()));
    return out;
}

std::string system_text(DWORD code) {
    WCHAR text[1024] = L"";
    // Language 0 lets the system choose the language of the text; the buffer holds 1024 wide
    // characters.
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code, 0, text, 1024,
                   NULL);
    std::string s = cp932(text);
    // Only one closing CR LF is removed.
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0)
        s.resize(s.size() - 2);
    return s;
}

std::string err_body(DWORD code, const std::string &text) {
    char number[16];
    // %04d pads the code to four digits: 5 becomes "0005", and 1410 stays "1410".
    wsprintfA(number, "%04d", (int)code);
    return std::string("ERR(") + number + "):\"" + system_text(code) + "\" 情報 " + text;
}
