// Message boxes and dialogs answered like a user would.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One message box as the user saw it, its texts in CP932 whatever the system's code page. Wine neither marks
// an MB_TOPMOST box topmost nor hides the empty icon place, so topmost and has_icon come from the flags of
// the MessageBoxW call when there was one.
struct BoxSeen {
    HWND owner; // the box's owner: always a top-level window, even when a control was passed
    std::string caption;
    std::string text;
    UINT type;      // MB_OK, MB_OKCANCEL, MB_YESNO or MB_YESNOCANCEL, from the buttons shown
    int default_id; // the button Enter would press
    bool topmost;
    bool has_icon;
    HWND owner_passed; // the owner the program passed to MessageBoxW
    UINT flags;        // the flags the program passed to MessageBoxW
};

// Answers every message box and dialog of this thread while it lives: the queued answers in order, then
// IDOK/IDNO. Answerers nest: an inner one answers while it lives, then the outer one again.
class BoxAnswerer {
public:
    BoxAnswerer();
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer &) = delete;
    BoxAnswerer &operator=(const BoxAnswerer &) = delete;
    void answer(int id) { answers_.push_back(id); }
    const std::vector<BoxSeen> &seen() const { return seen_; }

private:
    static LRESULT CALLBACK on_activate(int code, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK on_sent(int code, WPARAM wp, LPARAM lp);
    static LRESULT CALLBACK answer_proc(HWND box, UINT msg, WPARAM wp, LPARAM lp);
    BoxAnswerer *outer_;
    HHOOK activate_hook_;
    HHOOK sent_hook_;
    std::vector<int> answers_;
    std::vector<BoxSeen> seen_;
};
