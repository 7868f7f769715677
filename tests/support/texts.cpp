// Texts as the tests compare them: CP932 whatever the system's code page.
#include "support/texts.h"
#include "support/scratch.h"

#include <vector>

// The first call, with no buffer, only counts the bytes; each character code page 932 lacks
// becomes "?" instead of a look-alike.
std::string cp932(const std::wstring &text) {
    if (text.empty())
        return std::string();
    int bytes =
        WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, text.c_str(), (int)text.size(), NULL, 0, "?", NULL);
    // A failed count of 0 leaves the string empty, never a negative size.
    std::string out(bytes > 0 ? bytes : 0, '\0');
    if (bytes > 0)
        WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, text.c_str(), (int)text.size(), &out[0], bytes, "?",
                            NULL);
    return out;
}

std::string window_text(HWND window) {
    int length = GetWindowTextLengthW(window);
    // One more than the length leaves room for the NUL GetWindowTextW writes.
    std::vector<WCHAR> text(length + 1, L'\0');
    GetWindowTextW(window, text.data(), length + 1);
    return cp932(text.data());
}

void put_window_text(HWND window, const std::string &text) {
    SendMessageW(window, WM_SETTEXT, 0, (LPARAM)wide(text).c_str());
}
