// A stand-in for the name template field: an edit control whose text the name builder reads.
#pragma once

#include "veltdup.h"

class TemplateField {
public:
    explicit TemplateField(const char *text) {
        saved_ = w00ctrl_edit1_hwnd;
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
