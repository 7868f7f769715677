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
