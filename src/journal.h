// The journal of a run: every change a run makes (a file renamed, a folder removed, a folder collapsed) is
// written down before it is made, so that the run can be taken back later, in reverse, exactly.
#pragma once

#include <windows.h>

// What identifies a file's content well enough to tell that it is still the one a run renamed.
struct file_identity {
    DWORD size_hi;
    DWORD size_lo;
    FILETIME last_write_time;
};

class run_journal {
public:
    // kind: what the run is, as the undo's question names it ("重複チェック"); folder: what it worked on
    // (UTF-8). The file is made on the first change, so a run that changes nothing leaves none.
    run_journal(const char *kind, const char *folder);
    ~run_journal();
    run_journal(const run_journal &) = delete;
    run_journal &operator=(const run_journal &) = delete;

    // For runs on files a user names: the folder of the first of them, when none is known yet.
    void name_folder_of(const char *path);
    // Each is written before the change; paths are UTF-8.
    void renamed(const char *from, const char *to, const file_identity &identity);
    void folder_removed(const char *path);
    // The folder outer's only subfolder inner (its full path) took outer's place.
    void collapsed(const char *outer, const char *inner);
    // The change written last was not made after all.
    void not_made();

private:
    bool open();
    void write_line(const char *a, const char *b, const char *c, const char *d);
    char kind_[64];
    char *folder_;
    HANDLE file_;
    bool failed_;
};

// Hands a run's journal to its context while it lives.
class run_context;
struct journal_attached {
    run_context &ctx;
    journal_attached(run_context &ctx, run_journal &journal);
    ~journal_attached();
    journal_attached(const journal_attached &) = delete;
    journal_attached &operator=(const journal_attached &) = delete;
};

// The number of runs whose journals are kept.
const int JOURNALS_KEPT = 10;
// Takes back the newest run not taken back yet, asking first (the undo of the window's system menu). 0; 1
// when there was nothing to take back, the user declined, or it was cancelled.
int undo_last_run(class run_context &ctx);
// Tests: where the journals are kept (default: "journal" beside the program).
void set_journal_folder(const char *utf8_folder);
