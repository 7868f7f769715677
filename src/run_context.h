// What a run takes from the window, filled in once by the handler that starts it: the name template, the
// cancel poll and the two progress bars. Under Wine every message to the window is a round trip to the
// server, and a poll per file and per block cost a quarter of a duplicate check: a paced context asks the
// window and moves the bars only when about 16 ms have passed since it last did (a clock read costs no
// server call), so a cancel or a close is still seen, and the window still repaints, within that time.
#pragma once

#include <windows.h>

class run_journal;

// The clock every new context reads, in milliseconds: GetTickCount64 in the program; tests set their own.
typedef ULONGLONG (*run_clock_fn)(void);
extern run_clock_fn run_clock;

class run_context {
public:
    char name_template[600]; // the template field's text in UTF-8, read once when the run starts
    int (*ask)(void);        // the cancel poll: non-zero means stop
    int (*first_bar)(int permille);
    int (*second_bar)(int permille);
    void (*paint)(void);  // lets the window paint, and nothing else
    run_journal *journal; // where the run writes each change before it makes it; null: nowhere
    bool file_progress;   // the reading of each file moves the first bar (drop, command line)
    bool paced;

    // Paced, with the window's sinks and the template field's text.
    run_context();
    // Every send where the step itself places it, no pacing; no template (take_template reads it). With a
    // sink, the reading of each file reports to it. For the names of single steps (file_crc32, crcren) and
    // of the runs, as callers outside a handler know them.
    static run_context unpaced(int (*file_progress_sink)(int permille) = 0);
    void take_template(); // from the template field, whole characters only

    // A checkpoint of the run: true when it must stop. An unpaced context asks the window at the points the
    // design gives (designed); a paced one asks whenever its pace has passed, whatever the point.
    bool stop_requested(bool designed = true);
    bool stop_requested_now();                // asks at once: the few checkpoints between phases
    bool stopped() const { return stopped_; } // a poll has said stop
    // Where a step must run to its end: a paced context lets the window paint at its pace, so it never shows
    // as hung; a click waits until the step is done. Re-entry point: the window's paint handlers run.
    void answer_paints();
    // The bars, each value only once, and at the pace. The now form sends at once (the checkpoints).
    void show_first(int permille);
    void show_second(int permille);
    void show_second_now(int permille);

private:
    explicit run_context(bool paced);
    bool due(ULONGLONG &next);
    ULONGLONG next_ask_;
    ULONGLONG next_first_;
    ULONGLONG next_second_;
    int first_sent_;
    int second_sent_;
    bool stopped_;
};
