// File names on the command line: each is CRC-renamed in turn once start-up is over, like dropped files.
#include "veltdup.h"
#include "crcren.h"
#include "journal.h"
#include "run_context.h"
#include "sysname.h"

#include <new>

static const char s_tag[] = "src\\w00actn_parameters";

// One token as a UTF-8 name; NAME_HELD, or a refusal with its trace line: a name no text stands for, or one
// beyond the system's limit. A cut name could be another file's.
static int token_name(const WCHAR *text, int length, path_buf &name) {
    name.clear();
    if (length >= (int)PATH_CHARS) {
        TraceLog.log_error(ERROR_FILENAME_EXCED_RANGE, "cmd_line:");
        return NAME_TOO_LONG;
    }
    WCHAR *wide = new (std::nothrow) WCHAR[length + 1];
    if (!wide)
        return NAME_TOO_LONG;
    CopyMemory(wide, text, length * sizeof(WCHAR));
    wide[length] = 0;
    int held = utf8_from_wide(wide, name);
    if (held != NAME_HELD)
        log_unused_name(held, wide, "cmd_line");
    delete[] wide;
    return held;
}

// Counts the tokens (pass 0) or renames each (pass 1). Only a blank outside double quotes ends a token, so
// two blanks in a row or a trailing blank give an empty token; quotes around a whole token are dropped.
// The arguments are read as the system passed them, in UTF-16, so that each name is checked whole.
// 1 when a cancel stopped the pass.
static int run_tokens(run_context &ctx, const WCHAR *args, int pass, int *total, int *done) {
    path_buf token;
    int length = lstrlenW(args);
    int start = 0;
    bool quoted = false;
    for (int pos = 0; pos <= length; ++pos) {
        WCHAR c = args[pos];
        if (c == L'"')
            quoted = !quoted;
        if (c != 0 && (c != L' ' || quoted))
            continue;
        const WCHAR *text = args + start;
        int text_length = pos - start;
        start = pos + 1;
        if (text_length >= 1 && text[0] == L'"' && text[text_length - 1] == L'"') {
            text += 1;
            text_length = text_length >= 2 ? text_length - 2 : 0;
        }
        if (pass == 0) {
            ++*total;
            continue;
        }
        ctx.show_second((int)((double)*done / *total * 1000));
        // An empty token too is tried: the rename finds no such file and says so.
        if (token_name(text, text_length, token) == NAME_HELD) {
            if (ctx.journal)
                ctx.journal->name_folder_of(token);
            rename_path(ctx, token);
        }
        if (cancel_flag)
            return 1;
        ++*done;
    }
    return 0;
}

static int on_sys_after(HWND hwnd, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_AFTER");
    // Posted, not sent: the names are handled from the message loop, once start-up has ended.
    if (cmd_line && cmd_line[0])
        PostMessageA(hwnd, WMMY_PARAMETERS, 0, 0);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_AFTER");
    return 0;
}

static int on_parameters(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "WMMY_PARAMETERS");
    const WCHAR *args = cmd_line_w ? cmd_line_w : L"";
    int total = 0, done = 0;
    SendMessageA(main_hwnd, WMMY_PRE_EXEC, 0, 0);
    run_context ctx; // the second bar: the names done; the first: the current file's reading
    ctx.file_progress = true;
    run_journal journal("ファイルのCRC付加", "");
    journal_attached attached(ctx, journal);
    if (run_tokens(ctx, args, 0, &total, &done) == 0)
        run_tokens(ctx, args, 1, &total, &done);
    SendMessageA(main_hwnd, WMMY_POST_EXEC, 0, 0);
    TraceLog.log(TraceLog.end_fmt, s_tag, "WMMY_PARAMETERS");
    return 0;
}

int w00actn_parameters_init(HWND, UINT, WPARAM, LPARAM) {
    TraceLog.log(TraceLog.start_fmt, s_tag, "SYS_INIT");
    WMMY_PARAMETERS = NewUserMsg();
    AddMsgHandler(-1, SYS_AFTER, on_sys_after);
    AddMsgHandler(-1, WMMY_PARAMETERS, on_parameters);
    TraceLog.log(TraceLog.end_fmt, s_tag, "SYS_INIT");
    return 0;
}
