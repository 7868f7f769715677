// The program's own texts at the window system: windows and controls, their texts, message boxes and the
// shell. The texts are CP932 by design, and an ANSI call reads a text in the system's code page: under 1252
// or 65001 every Japanese text would come out garbled. So each goes to the wide call converted with code page
// 932 itself, and what comes back is converted the same way.
#include "veltdup.h"

#include <cwchar>

static const UINT s_code_page = 932;
// The longest text of ours a box shows is the duplicate check's help, about 760 characters; a formatted one
// holds at most 1023 bytes.
static const size_t s_box_chars = 2048;
// A caption, a control's label, a field's value: a field of ours holds at most 1024 characters.
static const size_t s_window_chars = 1024;

// Every text of ours fits; a cut comes only from a text made longer than any of them, and one line says so.
static void log_cut(int cut, const WCHAR *kept) {
    if (cut != TEXT_WHOLE)
        TraceLog.log("画面の文字列を %d 文字で切りました", lstrlenW(kept));
}

int wide_from_text(const char *text, WCHAR *dst, size_t cap) {
    if (cap == 0)
        return TEXT_CUT;
    dst[0] = 0;
    if (!text)
        return TEXT_WHOLE;
    // Every CP932 character is one UTF-16 unit (the code page holds nothing beyond the first plane): the text
    // is cut after as many characters as dst holds, never inside one.
    size_t bytes = 0;
    for (size_t chars = 0; text[bytes] && chars + 1 < cap; ++chars)
        bytes += is_lead_byte((unsigned char)text[bytes]) && text[bytes + 1] ? 2 : 1;
    int units = bytes ? MultiByteToWideChar(s_code_page, 0, text, (int)bytes, dst, (int)(cap - 1)) : 0;
    dst[units] = 0;
    return text[bytes] != 0 || (bytes > 0 && units == 0) ? TEXT_CUT : TEXT_WHOLE;
}

// One character at a time, a surrogate pair being one: a character that does not come back from 932 as
// itself has no code there, and a best fit of it could be another character altogether (¥ as \).
int text_from_wide(const WCHAR *wide, char *dst, size_t cap) {
    if (cap == 0)
        return TEXT_CUT;
    int result = TEXT_WHOLE;
    size_t used = 0;
    for (size_t i = 0; wide[i];) {
        bool pair = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF;
        int units = pair ? 2 : 1;
        char bytes[8];
        WCHAR back[4];
        BOOL used_default = FALSE;
        int n = WideCharToMultiByte(s_code_page, WC_NO_BEST_FIT_CHARS, wide + i, units, bytes, sizeof(bytes),
                                    NULL, &used_default);
        int m = n > 0 ? MultiByteToWideChar(s_code_page, MB_ERR_INVALID_CHARS, bytes, n, back, 4) : 0;
        if (n <= 0 || used_default || m != units || wmemcmp(back, wide + i, units) != 0) {
            bytes[0] = '?';
            n = 1;
            result |= TEXT_REPLACED;
        }
        if (used + n >= cap) {
            result |= TEXT_CUT;
            break;
        }
        CopyMemory(dst + used, bytes, n);
        used += n;
        i += units;
    }
    dst[used] = 0;
    return result;
}

int text_of_window(HWND window, char *dst, size_t cap) {
    WCHAR wide[s_window_chars + 1];
    ZeroMemory(wide, sizeof(wide));
    LRESULT length = 0;
    if (window) {
        length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
        SendMessageW(window, WM_GETTEXT, s_window_chars + 1, (LPARAM)wide);
    }
    int result = text_from_wide(wide, dst, cap);
    return length > (LRESULT)s_window_chars ? result | TEXT_CUT : result;
}

// Class names are ours and plain ASCII. The caller logs a failed creation: the trace line of a cut leaves
// the last error as it was.
HWND create_window(DWORD ex_style, const char *cls, const char *text, DWORD style, int x, int y, int width,
                   int height, HWND parent, HMENU menu, HINSTANCE instance) {
    WCHAR wide_class[64];
    WCHAR wide_text[s_window_chars];
    log_cut(wide_from_text(cls, wide_class), wide_class);
    log_cut(wide_from_text(text, wide_text), wide_text);
    return CreateWindowExW(ex_style, wide_class, text ? wide_text : NULL, style, x, y, width, height, parent,
                           menu, instance, NULL);
}

LRESULT set_window_text(HWND window, const char *text) {
    WCHAR wide[s_window_chars];
    log_cut(wide_from_text(text, wide), wide);
    return SendMessageW(window, WM_SETTEXT, 0, (LPARAM)wide);
}

int message_box(HWND owner, const char *text, const char *caption, UINT flags) {
    WCHAR wide_text[s_box_chars];
    WCHAR wide_caption[256];
    log_cut(wide_from_text(text, wide_text), wide_text);
    log_cut(wide_from_text(caption, wide_caption), wide_caption);
    // Modal: the dispatch re-enters through the box's message loop.
    return MessageBoxW(owner, wide_text, wide_caption, flags);
}

// A path is never cut: it would name another file. Ours hold fewer than 520 bytes, so never more characters.
void shell_open(const char *path) {
    WCHAR wide[520];
    if (wide_from_text(path, wide) != TEXT_WHOLE) {
        TraceLog.log_error(ERROR_FILENAME_EXCED_RANGE, "ShellExecute():%s", path);
        return;
    }
    ShellExecuteW(NULL, L"open", wide, NULL, NULL, SW_SHOWNORMAL);
}
