// Fixtures shared by the CRC, tag, rename and drop tests: a stand-in for the main window's cancel poll, a
// stand-in for the name template field, and reproducible file contents.
#pragma once

#include "harness.h"

#include <string>

// err_body under the name the CRC tests were first written with.
inline std::string err_line(DWORD code, const std::string &info) {
    return err_body(code, info);
}

// Stands in for the main window: counts the cancel polls and answers 1 from the given poll on (0: never).
class PollWindow {
public:
    explicit PollWindow(int cancel_from = 0) {
        polls_ = 0;
        cancel_from_ = cancel_from;
        WNDCLASSA wc;
        ZeroMemory(&wc, sizeof(wc));
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleA(NULL);
        wc.lpszClassName = "crc-test-poll";
        RegisterClassA(&wc);
        main_hwnd = CreateWindowExA(0, "crc-test-poll", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                                    GetModuleHandleA(NULL), NULL);
        WMMY_CHECK_CANCEL = WM_APP + 30;
    }
    ~PollWindow() {
        DestroyWindow(main_hwnd);
        main_hwnd = NULL;
        WMMY_CHECK_CANCEL = 0;
        UnregisterClassA("crc-test-poll", GetModuleHandleA(NULL));
    }
    static int polls() { return polls_; }

private:
    static LRESULT CALLBACK proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WMMY_CHECK_CANCEL && WMMY_CHECK_CANCEL != 0) {
            ++polls_;
            return cancel_from_ > 0 && polls_ >= cancel_from_ ? 1 : 0;
        }
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
    static inline int polls_;
    static inline int cancel_from_;
};

// An edit control standing in for the name template field while it lives.
class TemplateField {
public:
    explicit TemplateField(const char *text) : saved_(w00ctrl_edit1_hwnd) {
        w00ctrl_edit1_hwnd = CreateWindowExA(0, "EDIT", text, WS_POPUP | ES_AUTOHSCROLL, 0, 0, 100, 20, NULL,
                                             NULL, GetModuleHandleA(NULL), NULL);
    }
    ~TemplateField() {
        DestroyWindow(w00ctrl_edit1_hwnd);
        w00ctrl_edit1_hwnd = saved_;
    }
    void set(const char *text) const { SetWindowTextA(w00ctrl_edit1_hwnd, text); }

private:
    HWND saved_;
};

// The CRC-32 of the bytes, bit by bit: the expectation the table-driven engine is checked against.
inline DWORD crc_of(const std::string &data) {
    DWORD crc = 0xFFFFFFFF;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// The tag a run writes into a name for this content: "[xxxxxxxx]", lower case.
inline std::string tag_of(const std::string &data) {
    char tag[16];
    wsprintfA(tag, "[%08x]", crc_of(data));
    return tag;
}

// Reproducible bytes of every value.
inline std::string pattern(size_t size, unsigned seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = (char)(seed >> 16);
    }
    return s;
}
