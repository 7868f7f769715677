// Which job each way of starting one starts, and what it asks first: the start button plain, with Shift or
// with Ctrl, the tidy button, and the items of the window's system menu.
#pragma once

class run_context;

enum job_id { JOB_CHECK, JOB_REMOVE_TAGS, JOB_VERIFY, JOB_TIDY, JOB_UNDO };

struct job {
    const char *name;     // for the trace log
    bool needs_directory; // works on the directory field's folder, read (and refused with a box) first
    const char *question; // asked first, Yes/No with No the default, or null
    int (*run)(run_context &ctx, const char *directory);
};

extern const job jobs[];

// The start button's job with the keys the user holds now. Shift wins: the verify run changes nothing, the
// tag removal asks first.
job_id start_button_job(void);

// Runs a job in the busy state: the directory field read first when it needs one (a box says why there is
// none), then its question, then the run. Re-entry points: the busy-state messages sent to the main window,
// the modal boxes and the run's polls.
void start_job(job_id id);
// The same for a job chosen by choose() once the field is read (each of its choices needs the field): the
// keys are read as the user holds them when the click is handled.
void start_chosen_job(job_id (*choose)(void));
