// The run context: the template, the cancel poll and the bars a run takes from the window, paced by a clock.
#include "veltdup.h"

#include "crctag.h"
#include "run_context.h"

static const ULONGLONG s_pace_ms = 16;

run_clock_fn run_clock = GetTickCount64;

static int send_second_bar(int permille) {
    SendMessageA(main_hwnd, WMMY_PROG2, (WPARAM)permille, 0);
    return 0;
}

// Paint messages only, a few passes: a window that never validates would otherwise be painted for ever.
static void dispatch_paints(void) {
    MSG msg;
    for (int pass = 0; pass < 10 && PeekMessageW(&msg, NULL, WM_PAINT, WM_PAINT, PM_REMOVE); ++pass)
        DispatchMessageW(&msg);
}

run_context::run_context() : run_context(true) {
    take_template();
}

// The field is disabled while a run is busy, so one reading at its start is what the user set.
void run_context::take_template() {
    template_from_field(name_template);
}

run_context run_context::unpaced(int (*file_progress_sink)(int permille)) {
    run_context ctx(false);
    if (file_progress_sink) {
        ctx.first_bar = file_progress_sink;
        ctx.file_progress = true;
    }
    return ctx;
}

run_context::run_context(bool paced)
    : name_template(), ask(poll_cancel), first_bar(report_file_progress), second_bar(send_second_bar),
      paint(dispatch_paints), journal(NULL), file_progress(false), paced(paced), next_ask_(0), next_first_(0),
      next_second_(0), first_sent_(-1), second_sent_(-1), stopped_(false) {}

bool run_context::due(ULONGLONG &next) {
    ULONGLONG now = run_clock();
    if (now < next)
        return false;
    next = now + s_pace_ms;
    return true;
}

// Re-entry point: the poll dispatches pending messages (a click on the cancel button, a close) before it
// answers.
bool run_context::stop_requested(bool designed) {
    if (paced ? !due(next_ask_) : !designed)
        return false;
    stopped_ = ask() != 0;
    return stopped_;
}

bool run_context::stop_requested_now() {
    next_ask_ = run_clock() + s_pace_ms;
    stopped_ = ask() != 0;
    return stopped_;
}

void run_context::answer_paints() {
    if (paced && due(next_ask_))
        paint();
}

void run_context::show_first(int permille) {
    if (paced && (permille == first_sent_ || !due(next_first_)))
        return;
    first_sent_ = permille;
    first_bar(permille);
}

void run_context::show_second(int permille) {
    if (paced && (permille == second_sent_ || !due(next_second_)))
        return;
    second_sent_ = permille;
    second_bar(permille);
}

void run_context::show_second_now(int permille) {
    second_sent_ = permille;
    second_bar(permille);
}
