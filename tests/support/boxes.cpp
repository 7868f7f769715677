// Message boxes and dialogs answered like a user would.
#include "support/boxes.h"
#include "support/imports.h"
#include "support/texts.h"

namespace {

BoxAnswerer *s_answerer; // the innermost one alive

// The MessageBoxW calls in progress (a box can open inside another's loop): what the box itself does not
// tell under Wine (MB_TOPMOST, the owner when it is a control) is taken from the call.
struct BoxCall {
    HWND owner;
    UINT flags;
};
typedef int(WINAPI *MessageBoxWFn)(HWND, LPCWSTR, LPCWSTR, UINT);
MessageBoxWFn s_message_box;
int s_recorders; // answerers alive: the outermost one patches and restores the import
std::vector<BoxCall> s_box_calls;

int WINAPI message_box_recorder(HWND owner, LPCWSTR text, LPCWSTR caption, UINT flags) {
    s_box_calls.push_back({owner, flags});
    int answer = s_message_box(owner, text, caption, flags);
    s_box_calls.pop_back();
    return answer;
}

const UINT s_answer_msg = WM_APP + 0x3A1;
const char s_answered[] = "velt-answered";
const char s_pending[] = "velt-answer-when-idle";
const char s_prev_proc[] = "velt-prev-proc";

bool has_button(HWND box, int id) {
    HWND b = GetDlgItem(box, id);
    return b && (GetWindowLongA(b, GWL_STYLE) & WS_VISIBLE);
}

void click(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

} // namespace

BoxAnswerer::BoxAnswerer() : outer_(s_answerer), activate_hook_(NULL), sent_hook_(NULL) {
    s_answerer = this;
    activate_hook_ = SetWindowsHookExA(WH_CBT, on_activate, NULL, GetCurrentThreadId());
    sent_hook_ = SetWindowsHookExA(WH_CALLWNDPROC, on_sent, NULL, GetCurrentThreadId());
    if (s_recorders++ == 0)
        s_message_box =
            (MessageBoxWFn)patch_import("user32.dll", "MessageBoxW", (void *)message_box_recorder);
}

BoxAnswerer::~BoxAnswerer() {
    if (--s_recorders == 0 && s_message_box) {
        patch_import("user32.dll", "MessageBoxW", (void *)s_message_box);
        s_message_box = NULL;
    }
    UnhookWindowsHookEx(sent_hook_);
    UnhookWindowsHookEx(activate_hook_);
    s_answerer = outer_;
}

LRESULT CALLBACK BoxAnswerer::on_activate(int code, WPARAM wp, LPARAM lp) {
    BoxAnswerer *self = s_answerer;
    HWND box = (HWND)wp;
    char cls[64] = "";
    if (code == HCBT_ACTIVATE && self)
        GetClassNameA(box, cls, sizeof(cls));
    if (lstrcmpA(cls, "#32770") == 0 && !GetPropA(box, s_answered)) {
        SetPropA(box, s_answered, (HANDLE)1);
        BoxSeen seen;
        seen.owner = GetWindow(box, GW_OWNER);
        seen.caption = window_text(box);
        seen.text = window_text(GetDlgItem(box, 0xFFFF));
        bool ok = has_button(box, IDOK), cancel = has_button(box, IDCANCEL);
        bool yes = has_button(box, IDYES), no = has_button(box, IDNO);
        seen.type = yes && no && cancel ? MB_YESNOCANCEL
                    : yes && no         ? MB_YESNO
                    : ok && cancel      ? MB_OKCANCEL
                                        : MB_OK;
        seen.default_id = 0; // read once the box has set itself up, see answer_proc
        HWND icon = GetDlgItem(box, 0x0440);
        if (!s_box_calls.empty()) {
            seen.owner_passed = s_box_calls.back().owner;
            seen.flags = s_box_calls.back().flags;
            seen.topmost = (seen.flags & MB_TOPMOST) != 0;
            seen.has_icon = (seen.flags & MB_ICONMASK) != 0;
        } else {
            seen.owner_passed = NULL;
            seen.flags = 0;
            seen.topmost = (GetWindowLongA(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
            seen.has_icon = icon && SendMessageA(icon, STM_GETICON, 0, 0) != 0;
        }
        self->seen_.push_back(seen);
        int answer;
        if (!self->answers_.empty()) {
            answer = self->answers_.front();
            self->answers_.erase(self->answers_.begin());
        } else {
            answer = seen.type == MB_YESNO || seen.type == MB_YESNOCANCEL ? IDNO : IDOK;
        }
        if (GetDlgItem(box, 0xFFFF)) {
            // A message box is answered once it has set itself up, to read its default button first.
            SetPropA(box, s_prev_proc, (HANDLE)GetWindowLongPtrW(box, GWLP_WNDPROC));
            SetWindowLongPtrW(box, GWLP_WNDPROC, (LONG_PTR)answer_proc);
            PostMessageA(box, s_answer_msg, answer, (LPARAM)(self->seen_.size() - 1));
        } else {
            // Another dialog (the folder browser) is answered when its modal loop has nothing left to do and
            // waits for the user: it then tells its owner with WM_ENTERIDLE, see on_sent.
            SetPropA(box, s_pending, (HANDLE)(INT_PTR)answer);
        }
    }
    return CallNextHookEx(NULL, code, wp, lp);
}

LRESULT CALLBACK BoxAnswerer::on_sent(int code, WPARAM wp, LPARAM lp) {
    const CWPSTRUCT *sent = (const CWPSTRUCT *)lp;
    if (code == HC_ACTION && sent->message == WM_ENTERIDLE && sent->wParam == MSGF_DIALOGBOX) {
        HWND dialog = (HWND)sent->lParam;
        if (GetPropA(dialog, s_pending))
            click(dialog, (int)(INT_PTR)RemovePropA(dialog, s_pending));
    }
    return CallNextHookEx(NULL, code, wp, lp);
}

// Wine marks the default button only by its style, and only after the box has been activated; DM_GETDEFID
// answers IDOK whatever the default is. So the default is read here, just before the answer.
LRESULT CALLBACK BoxAnswerer::answer_proc(HWND box, UINT msg, WPARAM wp, LPARAM lp) {
    WNDPROC prev = (WNDPROC)GetPropA(box, s_prev_proc);
    if (msg == s_answer_msg) {
        BoxAnswerer *self = s_answerer;
        if (self && (size_t)lp < self->seen_.size()) {
            for (int id = IDOK; id <= IDNO; ++id)
                if (has_button(box, id) &&
                    (GetWindowLongA(GetDlgItem(box, id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                    self->seen_[lp].default_id = id;
        }
        click(box, (int)wp);
        return 0;
    }
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(box, GWLP_WNDPROC, (LONG_PTR)prev);
        RemovePropA(box, s_prev_proc);
    }
    return CallWindowProcW(prev, box, msg, wp, lp);
}
