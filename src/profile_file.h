// The settings file, read and written byte for byte. Its text is CP932 whatever the system's code page: the
// system's profile calls read a file without a byte order mark in the system's code page, and under 1252 or
// 65001 they would turn its kanji into other characters and write them back so. The layout rules are the
// ones those calls follow under code page 932 (measured under Wine 8):
// - a line ends at CR LF, LF or CR; blanks (and ^Z) around a line, a name or a value do not count;
// - "[name]" opens a section, the name ending at the line's last "]"; "key=value" is a key, the first "="
//   ending its name; a key line without "=" has no value;
// - names are compared without regard to case, and only the first section of a name and the first key of a
//   name in it count;
// - a value between a pair of double or single quotes is read without them.
#pragma once

#include <windows.h>

#include <cstddef>

// The value of key in section into dst (cap bytes), or fallback when the file, the section or the key is
// missing or the key's line has no "=". 0, or 1 when it was cut before a whole character to fit. The last
// error is then 0, or the open's error when the file could not be read (2 for a missing file).
int profile_read(const char *path, const char *section, const char *key, const char *fallback, char *dst,
                 size_t cap);

// Sets key in section to value, without the value's leading blanks: the key's line is replaced, or the key
// added after the last line of its section, or the section added at the end of the file. Every other line is
// kept as it stands. 0, or the error code of the call that failed (also left as the last error).
DWORD profile_write(const char *path, const char *section, const char *key, const char *value);
