// Texts as the tests compare them: CP932 byte strings, like the program's own, read from and put into windows
// through the wide calls with code page 932 itself. The same literals then compare right whatever the
// system's code page; through the ANSI calls the system would convert them with its own.
#pragma once

#include <windows.h>

#include <string>

// A UTF-16 text in CP932, each character the code page cannot hold as "?".
std::string cp932(const std::wstring &text);
// A window's text (a caption, a label, a field's value) in CP932.
std::string window_text(HWND window);
// Sets a window's text (WM_SETTEXT) from CP932.
void put_window_text(HWND window, const std::string &text);
