// The duplicate check run: every file below a directory gets its CRC into its name, identical files are
// found, and every copy but the first of each group is marked ".@duplicate@" and listed in "duplicate.txt"
// beside the executable.
#include "veltdup.h"
#include "crc32.h"
#include "crcren.h"
#include "files.h"
#include "journal.h"
#include "report_file.h"
#include "run_context.h"
#include "runs.h"
#include "sysname.h"

static const char s_mark[] = ".@duplicate@";
static const int s_mark_length = 12;

// Sets the second bar, then lets the window answer; true when the user asked to cancel. Between phases, so
// never paced. Re-entry point: the poll dispatches pending messages, a click on the cancel button among them.
static bool checkpoint(run_context &ctx, int permille) {
    ctx.show_second_now(permille);
    return ctx.stop_requested_now();
}

// The endings are ASCII: compared byte by byte, letters without regard to case (no byte of a multi-byte
// UTF-8 character is below 0x80, and the locale's comparison only orders, it never identifies).
static bool ends_with(const char *name, const char *ending) {
    int name_length = lstrlenA(name);
    int ending_length = lstrlenA(ending);
    if (name_length < ending_length)
        return false;
    const char *tail = name + name_length - ending_length;
    for (int i = 0; i < ending_length; ++i) {
        char a = tail[i] >= 'A' && tail[i] <= 'Z' ? (char)(tail[i] + 32) : tail[i];
        char b = ending[i] >= 'A' && ending[i] <= 'Z' ? (char)(ending[i] + 32) : ending[i];
        if (a != b)
            return false;
    }
    return true;
}

// Phase 1: 1 when the user declined to go on with program files in the tree. The boxes are modal: the
// dispatch re-enters through their message loops.
static int warn_about_names(const files &list) {
    bool marked_seen = false;
    bool program_seen = false;
    for (UINT i = 0; i < list.record_count && !(marked_seen && program_seen); ++i) {
        const char *name = list.names->get(list.records[i].name);
        if (!name)
            continue;
        if (!marked_seen && ends_with(name, s_mark))
            marked_seen = true;
        else if (!program_seen && (ends_with(name, ".exe") || ends_with(name, ".dll")))
            program_seen = true;
    }
    if (program_seen && message_box(main_hwnd,
                                    "対象のファイル一覧の中に.exe .dllファイルがありました\n"
                                    "\n"
                                    "このまま実行するとシステムや関連付けなどに\n"
                                    "不整合が発生する可能性があります。\n"
                                    "\n"
                                    "処理を続けますか？\n"
                                    "「はい　」---処理を続ける\n"
                                    "「いいえ」---処理を中止する\n",
                                    "☆　警告　☆", MB_YESNO | MB_DEFBUTTON2 | MB_TOPMOST) != IDYES)
        return 1;
    if (marked_seen)
        message_box(main_hwnd,
                    "対象のファイル一覧の中に.@duplicate@ファイルがありました\n"
                    "\n"
                    "　このまま実行しても問題ありませんが、今残っている.@duplicate@が\n"
                    "重複ファイルかどうかは分かりません。\n"
                    "　そのため、ファイル検索などで.@duplicate@を検索した場合には\n"
                    "重複ファイルではないファイルが含まれる可能性があります。\n"
                    "注意してください\n",
                    "☆　注意　☆", MB_OK | MB_TOPMOST);
    return 0;
}

// Phase 2: every file without a tag gets its CRC computed and written into its name. 1 on cancel.
static int name_untagged_files(run_context &ctx, files &list) {
    char new_name[1024];
    mylonglong progress;
    progress.add_total(list.nocrc_size_lo, list.nocrc_size_hi);
    int last_sent = 0;
    for (UINT i = 0; i < list.record_count; ++i) {
        filerec &record = list.records[i];
        int permille = (int)progress.permille();
        if (permille != last_sent) {
            ctx.show_first(permille);
            last_sent = permille;
        }
        // Re-entry point: the poll dispatches pending messages, a click on the cancel button among them.
        if (ctx.stop_requested())
            return 1;
        if (record.has_crc == 1)
            continue;

        ZeroMemory(new_name, sizeof(new_name));
        const char *dir = list.dirs->get(record.dir);
        const char *name = list.names->get(record.name);
        DWORD crc = 0;
        bool crc_read = false;
        // crcren writes the new name only when it renamed the file; a CRC already in the path leaves new_name
        // empty. The name is the listing's own.
        file_identity listed = {record.size_hi, record.size_lo, record.last_write_time};
        if (dir && name && crcren(ctx, dir, name, &crc, new_name, true, &crc_read, &listed) == 0 &&
            new_name[0] != 0) {
            int index = list.names->add(new_name);
            if (index != -1) {
                record.name = index;
                record.crc = crc;
                record.has_crc = 1;
            }
        } else if (crc_read) {
            // Read but not renamed (a viewer holds it, every name is taken, the path would be too long, the
            // folder's name carries the CRC): the file is still compared, under the name it has.
            record.crc = crc;
            record.has_crc = 1;
        }
        progress.add_done(record.size_lo, record.size_hi);
    }
    return 0;
}

// Marks one duplicate and writes its report line.
static void mark(report_file &report, run_journal *journal, const filerec &record, const char *dir,
                 const char *name) {
    path_buf old_path;
    path_buf new_path;
    // The marked name must stay within the system's limit, as the system counts it (UTF-16 characters).
    if (copy_text(old_path, dir) || append_text(old_path, name) || copy_text(new_path, old_path) ||
        append_text(new_path, s_mark) || !path_fits_system(new_path)) {
        report.add(dir, name, u8"(リネーム失敗名前長すぎ)");
        return;
    }
    // MoveFile never replaces a file: a taken marked name fails and the file keeps its name.
    wide_path wide_old(old_path);
    wide_path wide_new(new_path);
    if (journal)
        journal->renamed(old_path, new_path, {record.size_hi, record.size_lo, record.last_write_time});
    if (wide_old.ok() && wide_new.ok() && MoveFileW(wide_old, wide_new)) {
        report.add(new_path);
    } else {
        TraceLog.log_error(GetLastError(), "MoveFile()");
        if (journal)
            journal->not_made();
        report.add(old_path, u8"(リネーム失敗)");
    }
}

// Phase 4: the first of each group in sorted order keeps its name; the number of duplicates found. Once begun
// the marking runs to its end, so a paced run only lets the window paint meanwhile.
static int mark_duplicates(run_context &ctx, files &list, report_file &report) {
    int duplicates = 0;
    for (UINT i = 0; list.sorted && i < list.record_count; ++i) {
        const filerec &first = list.records[list.sorted[i]];
        if (first.group == 0)
            continue;
        for (UINT j = i + 1; j < list.record_count; ++j) {
            filerec &other = list.records[list.sorted[j]];
            if (other.size_hi != first.size_hi || other.size_lo != first.size_lo)
                break;
            if (other.group != first.group)
                continue;
            other.group = 0;
            ++duplicates;
            ctx.answer_paints();
            const char *dir = list.dirs->get(other.dir);
            const char *name = list.names->get(other.name);
            if (dir && name)
                mark(report, ctx.journal, other, dir, name);
        }
    }
    // Replaced only once the marking is done: one encoding for the whole file.
    report.write();
    return duplicates;
}

// The final box is modal: the dispatch re-enters through its message loop. Names left out because the code
// page cannot hold them get a line of their own; without a report path there is nothing to open.
static void show_result(const files &list, int duplicates, const char *report_file) {
    char text[1024];
    char line[256];
    ZeroMemory(text, sizeof(text));
    format_text(text, "処理ファイル数　%10d件\n", (int)list.record_count);
    if (list.skipped_count > 0) {
        format_text(line, skipped_names_line, list.skipped_count);
        append_text(text, line);
    }
    if (list.windows_own_count > 0) {
        format_text(line, windows_own_line, list.windows_own_count);
        append_text(text, line);
    }
    if (duplicates == 0) {
        message_box(main_hwnd, text, "☆　重複ファイルはありませんでした ☆", MB_OK | MB_TOPMOST);
        return;
    }
    format_text(line, "重複ファイル数　%10d件\n\n", duplicates);
    append_text(text, line);
    offer_report(text, "☆　重複ファイルがありました ☆", "重複ファイル一覧ファイル", report_file);
}

int check_duplicates(const char *directory) {
    run_context ctx = run_context::unpaced();
    ctx.take_template();
    return check_duplicates(ctx, directory);
}

int check_duplicates(run_context &ctx, const char *directory) {
    files list(10000, &ctx);
    run_journal journal("重複チェック", directory);
    journal_attached attached(ctx, journal);
    TraceLog.log("/*【コメント】--------------------------------------------------");
    TraceLog.log("                         新重複チェック                         ");
    TraceLog.log("--------------------------------------------------【コメント】*/");
    TraceLog.log("→ 検索対象 : %s", shown(directory));
    if (checkpoint(ctx, 0))
        return 1;

    TraceLog.log("【００/０４】 ファイル一覧の抽出中");
    list.scan(directory, 1);
    list.log_totals();
    if (checkpoint(ctx, 250))
        return 1;

    TraceLog.log("【０１/０４】 EXE,DLLのチェック、.@duplicate@のチェック");
    if (warn_about_names(list))
        return 0;
    if (checkpoint(ctx, 500))
        return 1;

    TraceLog.log("【０２/０４】 非CRCファイルのCRC計算");
    if (name_untagged_files(ctx, list))
        return 1;
    if (checkpoint(ctx, 750))
        return 1;

    TraceLog.log("【０３/０４】 ソート実行");
    int found = list.find_duplicates();
    if (found == FIND_CANCELLED)
        return 1;
    if (found != 0) {
        // Without the sorted order no group is known: marking nothing is the only safe answer.
        message_box(main_hwnd,
                    "メモリが足りないため、重複ファイルを比較できませんでした\n\n"
                    "重複ファイルの印は付けていません。\n"
                    "ほかのプログラムを終了してから、もう一度実行してください\n",
                    "☆　エラー　☆", MB_OK | MB_ICONERROR | MB_TOPMOST);
        return 1;
    }
    if (checkpoint(ctx, 1000))
        return 1;

    TraceLog.log("【０４/０４】 重複ファイル処理");
    report_file report("duplicate.txt", "重複ファイル一覧ファイル");
    int duplicates = mark_duplicates(ctx, list, report);
    show_result(list, duplicates, report.path());
    return 0;
}
