// Seams in the test program's import table. The program's code is linked into the test program, so every
// platform call it makes goes through this table, and a test can point one at a stand-in of its own.
#pragma once

#include <windows.h>

// Points every import of `function` from `dll` at `replacement`; returns the previous target, or null when
// the program does not import it.
void *patch_import(const char *dll, const char *function, void *replacement);

// Points every import patched so far back at its original target.
void restore_imports();

// An import pointed at a stand-in while it lives; real() is what it pointed at before.
template <typename Fn> class ImportPatch {
public:
    ImportPatch(const char *dll, const char *function, Fn replacement)
        : dll_(dll), function_(function), real_((Fn)patch_import(dll, function, (void *)replacement)) {}
    ~ImportPatch() {
        if (real_)
            patch_import(dll_, function_, (void *)real_);
    }
    ImportPatch(const ImportPatch &) = delete;
    ImportPatch &operator=(const ImportPatch &) = delete;
    Fn real() const { return real_; }
    explicit operator bool() const { return real_ != nullptr; }

private:
    const char *dll_;
    const char *function_;
    Fn real_;
};

// The keyboard as GetAsyncKeyState tells it to the program while this lives: up, but for the keys the test
// holds. The real key state belongs to Wine's desktop, which every process shares, and Wine sets it again
// from the X server's whenever a window takes the focus; the import is what the program alone sees.
class HeldKeys {
public:
    HeldKeys();
    ~HeldKeys();
    HeldKeys(const HeldKeys &) = delete;
    HeldKeys &operator=(const HeldKeys &) = delete;
    bool patched() const { return static_cast<bool>(patch_); }
    void press(int vk) { down_[vk & 0xFF] = true; }
    void release(int vk) { down_[vk & 0xFF] = false; }

private:
    static SHORT WINAPI key_state(int vk);
    static bool down_[256];
    ImportPatch<decltype(&GetAsyncKeyState)> patch_;
};
