// The trace log: one line per call, to standard output and (when switched on) to a file beside the
// executable.
#include "veltdup.h"

#include "sysname.h"

debugclass TraceLog;

// Shared by every call: the writer is not re-entrant, and nothing it calls leads back into it.
static char s_line[1024];
static char s_error_text[1024];
static WCHAR s_error_wide[1024];

static const char *const s_weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

debugclass::debugclass()
    : start_fmt("%-30.30s:%-16.16s:===START==="), end_fmt("%-30.30s:%-16.16s:=== END ==="), log_path(),
      to_console(1), to_file(0), long_time(1) {
    set_log_path(NULL);
}

// <dir>\<name>.exe\..\<name>.<ext>: the file system resolves the "\..\" to the executable's directory, and
// exactly the last three characters of the name, as the file system stores it, are replaced. The log and the
// settings file are named so. NAME_HELD, or what module_path says (the path then empty); -1 with the last
// error set when a call failed or the result would not fit.
int module_sibling_path(HMODULE module, char (&path)[520], const char *extension) {
    int held = module_path(module, path);
    if (held != NAME_HELD)
        return held;
    // The program's own name as the file system stores it, in the code page its path is held in.
    WCHAR wide[520];
    WIN32_FIND_DATAW found;
    char name[520];
    HANDLE search = wide_from_name(path, wide) ? INVALID_HANDLE_VALUE : FindFirstFileW(wide, &found);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        path[0] = 0;
        SetLastError(error);
        return -1;
    }
    FindClose(search);
    held = name_from_wide(found.cFileName, name);
    if (held != NAME_HELD) {
        path[0] = 0;
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return held;
    }
    size_t name_len = lstrlenA(name);
    name[text_fit(name, name_len >= 3 ? name_len - 3 : 0)] = 0;
    if (append_text(path, "\\..\\") || append_text(path, name) || append_text(path, extension)) {
        path[0] = 0;
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return -1;
    }
    return NAME_HELD;
}

// The log never reports its own failures: without a path the file sink stays silent.
int debugclass::set_log_path(HMODULE module) {
    DWORD saved_error = GetLastError();
    module_sibling_path(module, log_path, "log");
    SetLastError(saved_error);
    return 0;
}

int debugclass::log(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    write_line(0, fmt, args);
    va_end(args);
    return 0;
}

int debugclass::log_error(DWORD code, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    write_line(code, fmt, args);
    va_end(args);
    return 0;
}

static void write_to_file(const char *path, const char *line) {
    HANDLE file = open_program_file(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE)
        return; // the log never reports its own failures
    DWORD written;
    SetFilePointer(file, 0, NULL, FILE_END);
    WriteFile(file, line, lstrlenA(line), &written, NULL);
    WriteFile(file, "\r\n", 2, &written, NULL);
    CloseHandle(file);
}

static void write_to_console(const char *line) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == INVALID_HANDLE_VALUE || out == NULL)
        return;
    DWORD written;
    WriteFile(out, line, lstrlenA(line), &written, NULL);
    WriteFile(out, "\r\n", 2, &written, NULL);
}

int debugclass::write_line(DWORD code, const char *fmt, va_list args) {
    // Callers take GetLastError right after a failed call and may take it again after logging.
    DWORD saved_error = GetLastError();

    ZeroMemory(s_line, sizeof(s_line));
    ZeroMemory(s_error_text, sizeof(s_error_text));
    ZeroMemory(s_error_wide, sizeof(s_error_wide));

    // The log is CP932 whatever the system's code page: the system's text is taken in UTF-16 and converted
    // with code page 932, "?" standing for what it cannot hold.
    if (code != 0) {
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL, code, 0,
                       s_error_wide, sizeof(s_error_wide) / sizeof(s_error_wide[0]), NULL);
        s_error_wide[sizeof(s_error_wide) / sizeof(s_error_wide[0]) - 1] = 0;
        text_from_wide(s_error_wide, s_error_text, sizeof(s_error_text));
        int len = lstrlenA(s_error_text);
        if (len >= 2 && s_error_text[len - 2] == '\r' && s_error_text[len - 1] == '\n')
            s_error_text[len - 2] = 0;
    }

    SYSTEMTIME now;
    GetLocalTime(&now);
    if (long_time)
        format_text(s_line, "%04.4d/%02.2d/%02.2d(%s) %02.2d:%02.2d:%02.2d.%03.3d ", now.wYear, now.wMonth,
                    now.wDay, s_weekdays[now.wDayOfWeek % 7], now.wHour, now.wMinute, now.wSecond,
                    now.wMilliseconds);
    else
        format_text(s_line, "%02.2d/%02.2d %02.2d:%02.2d:%02.2d ", now.wMonth, now.wDay, now.wHour,
                    now.wMinute, now.wSecond);

    if (code != 0) {
        append_text(s_line, "ERR(");
        size_t used = lstrlenA(s_line);
        text_format(s_line + used, sizeof(s_line) - used, "%04.4d", (int)code);
        append_text(s_line, "):\"");
        append_text(s_line, s_error_text);
        append_text(s_line, "\" 情報 ");
    }
    size_t used = lstrlenA(s_line);
    text_vformat(s_line + used, sizeof(s_line) - used, fmt, args);

    if (to_file && log_path[0])
        write_to_file(log_path, s_line);
    if (to_console)
        write_to_console(s_line);

    SetLastError(saved_error);
    return 0;
}
