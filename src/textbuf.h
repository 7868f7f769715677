// Writes into fixed-size text buffers that can never run past their end. Every helper takes the array itself,
// so the size can't be passed wrong; a text that does not fit is cut before a whole character and reported.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstddef>

// 0 when the whole text fit, 1 when it was cut. The buffer always ends with a NUL.
int text_copy(char *dst, size_t cap, const char *src);
int text_append(char *dst, size_t cap, const char *src);
int text_format(char *dst, size_t cap, const char *fmt, ...);
int text_vformat(char *dst, size_t cap, const char *fmt, va_list args);

// Length of the longest prefix of text (at most limit bytes) that ends on a character boundary in CP932.
size_t text_fit(const char *text, size_t limit);

// CP932 paths are walked character by character: 0x5C is also the second byte of 表, ソ, 能...
bool is_lead_byte(unsigned char c);
int last_backslash(const char *text); // offset of the last backslash that is a character of its own, or -1
bool ends_with_backslash(const char *text);

// The text of an edit field in CP932 whatever the system's code page, cut before a whole character when it
// does not fit. A cut, or a character the code page cannot hold, is written to the trace log under the key's
// name.
int text_from_field(HWND field, char *dst, size_t cap, const char *key);

// A path inside the runs: UTF-8, up to the system's limit of 32,767 UTF-16 characters (three bytes each at
// most, a surrogate pair four for two). Too large for the stack several times over, so it lives on the heap;
// when that memory cannot be had its capacity is 0 and every write reports a cut, so the path is refused.
const size_t PATH_CHARS = 32767;
const size_t PATH_BYTES = PATH_CHARS * 3 + 1;
class path_buf {
public:
    path_buf();
    ~path_buf();
    path_buf(const path_buf &) = delete;
    path_buf &operator=(const path_buf &) = delete;
    operator char *() { return data_ ? data_ : empty_; }
    operator const char *() const { return data_ ? data_ : empty_; }
    size_t capacity() const { return data_ ? PATH_BYTES : 0; }
    void clear() {
        if (data_)
            data_[0] = 0;
    }

private:
    char *data_;
    char empty_[1];
};
inline int copy_text(path_buf &dst, const char *src) {
    return dst.capacity() ? text_copy(dst, dst.capacity(), src) : 1;
}
inline int append_text(path_buf &dst, const char *src) {
    return dst.capacity() ? text_append(dst, dst.capacity(), src) : 1;
}

// UTF-8 paths: a backslash, a dot or a blank byte is always that character (no byte of a multi-byte
// sequence is below 0x80).
int utf8_last_backslash(const char *path); // offset of the last backslash, or -1
// The extension's dot of the path's last name, or its terminator when it has none: the last dot after the
// last backslash or blank, as the system's path functions find it.
const char *utf8_find_extension(const char *path);
inline bool ends_with_separator(const char *path) {
    int length = lstrlenA(path);
    return length > 0 && path[length - 1] == '\\';
}
// The last name of a path: what follows its last backslash, slash or colon that is not at its end.
const char *utf8_file_name(const char *path);

template <size_t N> int copy_text(char (&dst)[N], const char *src) {
    return text_copy(dst, N, src);
}
template <size_t N> int append_text(char (&dst)[N], const char *src) {
    return text_append(dst, N, src);
}
template <size_t N> int read_field(HWND field, char (&dst)[N], const char *key) {
    return text_from_field(field, dst, N, key);
}
template <size_t N, typename... Args> int format_text(char (&dst)[N], const char *fmt, Args... args) {
    return text_format(dst, N, fmt, args...);
}
