// Names that come in from the system: listings, dropped files, the command line, the folder browser and the
// program's own path. The ANSI calls hand a name that the code page cannot hold back in a "best-fit" form,
// and that form can be another file's name (café → cafe, a¥b → a\b, a folder ¥ → \). So every name is taken
// in its UTF-16 form. Inside the runs a name or path is UTF-8, which holds every name the system can give,
// and every call that touches a file takes it back as UTF-16 (wide_path), long paths through "\\?\". The
// program's own path, its settings and its texts stay in code page 932.
#pragma once

#include <windows.h>

#include <cstddef>

#include "textbuf.h"

enum {
    NAME_HELD = 0,      // the CP932 text stands for exactly this name
    NAME_NOT_CP932 = 1, // a character the code page cannot hold: the name is never used
    NAME_TOO_LONG = 2,  // it would not fit the buffer: never used cut
    NAME_NOT_UTF16 = 3, // not valid UTF-16 (a lone surrogate): no text stands for it
};

// The UTF-8 form of a NUL-terminated UTF-16 name, into dst (cap bytes). NAME_HELD, or NAME_NOT_UTF16 or
// NAME_TOO_LONG with dst left empty.
int utf8_from_wide(const WCHAR *wide, char *dst, size_t cap);
template <size_t N> int utf8_from_wide(const WCHAR *wide, char (&dst)[N]) {
    return utf8_from_wide(wide, dst, N);
}
inline int utf8_from_wide(const WCHAR *wide, path_buf &dst) {
    return dst.capacity() ? utf8_from_wide(wide, dst, dst.capacity()) : NAME_TOO_LONG;
}

// A UTF-8 path as a call that touches a file takes it: UTF-16, and from 248 characters on (where the
// directory calls stop) made full and given the "\\?\" form, up to the system's limit. ok() is false, with
// the last error set, for a path that is not valid UTF-8 or longer than that.
class wide_path {
public:
    explicit wide_path(const char *utf8);
    ~wide_path();
    wide_path(const wide_path &) = delete;
    wide_path &operator=(const wide_path &) = delete;
    operator const WCHAR *() const { return text_; }
    bool ok() const { return ok_; }

private:
    WCHAR short_[MAX_PATH + 8];
    WCHAR *long_;
    const WCHAR *text_;
    bool ok_;
};

// A UTF-8 name or path in the form a trace line or a box holds: code page 932 with "?" for each character it
// cannot hold. The text lives until the eighth call after this one.
const char *shown(const char *utf8);

// UTF-16 characters in a UTF-8 path, and whether a path of that many fits the system's limit with the
// "\\?\" form.
int utf8_path_chars(const char *path);
bool path_fits_system(const char *path);

// The order of names and paths (UTF-8): the Japanese locale's, as lstrcmpA gives it on code page 932 names,
// and where it calls two different texts equal, their bytes (which is the order of their code points).
// Negative, 0 or positive; 0 only for the same text.
int order_names(const char *a, const char *b);

// The CP932 form of a NUL-terminated UTF-16 name, into dst (cap bytes, at most 1024). NAME_HELD, or one of
// the refusals with dst left empty.
int name_from_wide(const WCHAR *wide, char *dst, size_t cap);
template <size_t N> int name_from_wide(const WCHAR *wide, char (&dst)[N]) {
    return name_from_wide(wide, dst, N);
}

// The form a trace line or a message box can hold, in code page 932 (the log's) whatever the system's: each
// character it cannot hold as "?", never a best fit; cut before a whole character when it does not fit.
void name_for_log(const WCHAR *wide, char *dst, size_t cap);
template <size_t N> void name_for_log(const WCHAR *wide, char (&dst)[N]) {
    name_for_log(wide, dst, N);
}

// Our own CP932 text in UTF-16, for the few wide calls. 0, or 1 when it does not fit (dst then empty).
int wide_from_name(const char *name, WCHAR *dst, size_t cap);
template <size_t N> int wide_from_name(const char *name, WCHAR (&dst)[N]) {
    return wide_from_name(name, dst, N);
}

// The entries of one directory through the wide listing calls, each name in UTF-8.
class dir_listing {
public:
    WIN32_FIND_DATAW found; // the entry as listed: attributes, times and size as the system has them
    char name[1024];        // its UTF-8 name (255 UTF-16 characters at most), else empty
    int held;               // NAME_HELD, or NAME_NOT_UTF16 for a name no text stands for

    dir_listing();
    ~dir_listing();
    // First entry of a search pattern (UTF-8: "<dir>\*.*", or a path to look up one name); false with the
    // last error set when there is none.
    bool first(const char *pattern);
    bool next();         // false at the end (the last error then says why)
    void close();        // ends the search before the destructor would
    bool is_dot() const; // "." or ".."
    bool is_dir() const { return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    // An item Windows keeps for itself: never entered, renamed, marked, verified or removed.
    bool windows_own() const;
    // The one trace line for an entry whose name is not used: its folder and the name with "?" for what
    // cannot be written.
    void log_refused(const char *folder) const;
    // The one trace line for an item Windows keeps for itself.
    void log_windows_own(const char *folder) const;

private:
    HANDLE search_;
    void take_name();
    dir_listing(const dir_listing &);
    dir_listing &operator=(const dir_listing &);
};

// The full path of a module's file (null: the program's own). NAME_HELD; NAME_NOT_CP932 or NAME_TOO_LONG when
// it cannot be used; -1 when the call failed (the last error says why). The path is empty unless held.
int module_path(HMODULE module, char (&path)[520]);

// The one trace line for a name a user gave (dropped, on the command line) that is not used: beyond the
// system's limit (logged as the failure of call) or not valid UTF-16.
void log_unused_name(int held, const WCHAR *wide, const char *call);

// A file beside the program (its path in code page 932, as module_path gives it) opened through the wide
// call; INVALID_HANDLE_VALUE with the last error set.
HANDLE open_program_file(const char *path, DWORD access, DWORD share, DWORD disposition);

// The line a run's final box gives the names it left out (not valid UTF-16), with their count (%10d, as the
// other counts).
extern const char skipped_names_line[];
// The line a run's final box gives the items Windows keeps for itself that it left alone, with their count.
extern const char windows_own_line[];

// Whether a found item is one Windows keeps for itself: an item both hidden and system (what Explorer hides
// as a protected operating system file: desktop.ini, Thumbs.db), or a folder of the Recycle Bin or of
// System Restore, whatever its attributes.
bool windows_own_item(const WIN32_FIND_DATAW &found);
// The same for a UTF-8 path a user names (dropped, on the command line): the item itself, or any folder on
// its way, is one of those.
bool windows_own_path(const char *path);

// The trace line of a program whose own path cannot be used (result of module_path): what it does without.
void log_module_path_refused(int result, const char *going_without);
// A file in the program's own folder ("duplicate.txt"). Empty, with the trace line saying what the program
// does without, when the program's path cannot be used (a best fit would put the file elsewhere) or the
// result would not fit.
void beside_program(char (&path)[520], const char *name, const char *going_without);

// The text of an edit field as the control holds it (in UTF-16), under the same rule. NAME_HELD with the
// whole text in dst, or a refusal with dst empty.
int name_from_field(HWND field, char *dst, size_t cap);
template <size_t N> int name_from_field(HWND field, char (&dst)[N]) {
    return name_from_field(field, dst, N);
}
// The field's text in UTF-8, whatever it holds (a folder typed, pasted or browsed). NAME_HELD, or
// NAME_TOO_LONG beyond the system's path limit, NAME_NOT_UTF16; dst is then empty.
int utf8_from_field(HWND field, path_buf &dst);
// The field's text in the form a trace line or a box can hold.
void field_for_log(HWND field, char *dst, size_t cap);
template <size_t N> void field_for_log(HWND field, char (&dst)[N]) {
    field_for_log(field, dst, N);
}
