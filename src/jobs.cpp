// The table of jobs and the one way they are started.
#include "veltdup.h"

#include "jobs.h"
#include "journal.h"
#include "run_context.h"
#include "runs.h"

// Shown before the tag removal run, which starts only on Yes.
static const char s_remove_tags_question[] = "◆◆ CRCはずし◆◆\n"
                                             "\n"
                                             "指定のディレクトリーを再帰的に巡って\n"
                                             "CRC（例：[01234567]）を削除します。\n"
                                             "複数ついてるものも削除します。\n"
                                             "\n"
                                             "処理を続けますか？\n"
                                             "「はい　」---処理を続ける\n"
                                             "「いいえ」---処理を中止する\n";

// These adapters give each run the one signature that job::run holds.
static int run_check(run_context &ctx, const char *directory) {
    return check_duplicates(ctx, directory);
}
static int run_remove_tags(run_context &ctx, const char *directory) {
    return remove_crc_tags(ctx, directory);
}
static int run_verify(run_context &ctx, const char *directory) {
    return verify_crc_tags(ctx, directory);
}
// The tidy run takes no context.
static int run_tidy(run_context &, const char *directory) {
    return tidy_dir(directory);
}
// The undo asks its own question: it names the run it takes back.
static int run_undo(run_context &ctx, const char *) {
    return undo_last_run(ctx);
}

// In job_id order.
const job jobs[] = {
    {"重複チェック", true, NULL, run_check}, {"CRCはずし", true, s_remove_tags_question, run_remove_tags},
    {"CRC検証", true, NULL, run_verify},     {"DIR整理", true, NULL, run_tidy},
    {"元に戻す", false, NULL, run_undo},
};

job_id start_button_job(void) {
    // The high bit means the key is down now. Shift is tested first, so Shift with Ctrl starts the
    // tag removal.
    if (GetAsyncKeyState(VK_SHIFT) & 0x8000)
        return JOB_REMOVE_TAGS;
    if (GetAsyncKeyState(VK_CONTROL) & 0x8000)
        return JOB_VERIFY;
    return JOB_CHECK;
}

static void run_job(const job &chosen, const char *directory) {
    // Each run gets a fresh context that lives only as long as the run.
    run_context ctx;
    // A job without a question runs at once. With one, it runs only on IDYES, and MB_DEFBUTTON2
    // makes No the default. The run's result is dropped.
    if (!chosen.question ||
        message_box(main_hwnd, chosen.question, "☆　確認　☆", MB_YESNO | MB_DEFBUTTON2 | MB_TOPMOST) == IDYES)
        chosen.run(ctx, directory);
}

void start_job(job_id id) {
    // The pre and post messages always come as a pair, also when the field is refused or the
    // answer is No.
    SendMessageA(main_hwnd, WMMY_PRE_EXEC, 0, 0);
    path_buf directory;
    // A result of 0 means the field gave a usable folder. A job that needs none, such as the undo,
    // gets the buffer as it was constructed.
    if (!jobs[id].needs_directory || read_directory_or_ask(directory) == 0)
        run_job(jobs[id], directory);
    SendMessageA(main_hwnd, WMMY_POST_EXEC, 0, 0);
}

void start_chosen_job(job_id (*choose)(void)) {
    SendMessageA(main_hwnd, WMMY_PRE_EXEC, 0, 0);
    path_buf directory;
    // The keys are read after the field, as the user holds them when the click is handled.
    if (read_directory_or_ask(directory) == 0)
        run_job(jobs[choose()], directory);
    SendMessageA(main_hwnd, WMMY_POST_EXEC, 0, 0);
}
