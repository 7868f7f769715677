// The CRC tag removal run: every CrcTag is cut out of the names of all files below a directory, from the
// right, one move per tag.
#include "veltdup.h"
#include "crctag.h"
#include "files.h"
#include "journal.h"
#include "run_context.h"
#include "runs.h"
#include "sysname.h"

// Strips the tags of one record's file, rightmost first. 0 when the record is done (every tag gone, or a name
// that is taken stopped it), 1 when the file could not be renamed: a move failed, or a path too long.
static int strip_tags(files &list, filerec &record, run_journal &journal) {
    path_buf old_path;
    path_buf new_path;
    char new_name[1024];
    for (;;) {
        ZeroMemory(new_name, sizeof(new_name));
        const char *dir = list.dirs->get(record.dir);
        const char *name = list.names->get(record.name);
        DWORD value;
        int position;
        if (!dir || !name || find_crc_tag(name, &value, &position) != 0)
            return 0;

        // The tag's ten bytes go; nothing around them changes.
        copy_text(new_name, name);
        new_name[position] = 0;
        append_text(new_name, name + position + 10);
        // As the system stores it: without trailing dots and blanks ("x.[1234abcd]" becomes "x").
        for (size_t end = lstrlenA(new_name);
             end > 0 && (new_name[end - 1] == '.' || new_name[end - 1] == ' ');)
            new_name[--end] = 0;
        if (copy_text(old_path, dir) || append_text(old_path, name) || copy_text(new_path, dir) ||
            append_text(new_path, new_name)) {
            TraceLog.log("パスが長すぎるため除外:%s%s", shown(dir), shown(name));
            return 1;
        }

        // MoveFile never replaces a file: a taken name fails with ERROR_ALREADY_EXISTS.
        wide_path wide_old(old_path);
        wide_path wide_new(new_path);
        journal.renamed(old_path, new_path, {record.size_hi, record.size_lo, record.last_write_time});
        if (!wide_old.ok() || !wide_new.ok() || !MoveFileW(wide_old, wide_new)) {
            DWORD error = GetLastError();
            journal.not_made();
            if (error != ERROR_ALREADY_EXISTS) {
                TraceLog.log_error(error, "MoveFile()");
                return 1;
            }
            // The file keeps its name and its tags; the record goes on naming it as it is on disk.
            return 0;
        }
        int index = list.names->add(new_name);
        if (index == -1) // the record would name a file that no longer exists: leave it here
            return 0;
        record.name = index;
    }
}

// One box at the end when some file kept its tags against the user's wish: a file another program holds
// open, a path too long, a name the code page cannot hold, or an item Windows keeps for itself. Modal: the
// dispatch re-enters through its loop.
static void report_leftovers(int failed, int skipped, int windows_own) {
    char text[512];
    char line[128];
    ZeroMemory(text, sizeof(text));
    copy_text(text,
              failed > 0 ? "CRCを外せなかったファイルがあります\n\n" : "対象外のファイルがあります\n\n");
    if (failed > 0) {
        format_text(line, "名前を変更できなかったファイル　%10d件\n", failed);
        append_text(text, line);
    }
    if (skipped > 0) {
        format_text(line, skipped_names_line, skipped);
        append_text(text, line);
    }
    if (windows_own > 0) {
        format_text(line, windows_own_line, windows_own);
        append_text(text, line);
    }
    append_text(text, "\n他のプログラムが使用中のファイルなどは、元の名前のまま残っています\n");
    message_box(main_hwnd, text, "☆　CRCはずし　☆", MB_OK | MB_TOPMOST);
}

int remove_crc_tags(const char *directory) {
    run_context ctx = run_context::unpaced();
    return remove_crc_tags(ctx, directory);
}

int remove_crc_tags(run_context &ctx, const char *directory) {
    files list(10000, &ctx);
    run_journal journal("CRCはずし", directory);
    TraceLog.log("/*【コメント】--------------------------------------------------");
    TraceLog.log("                           CRCタグ削除                          ");
    TraceLog.log("--------------------------------------------------【コメント】*/");
    TraceLog.log("→ 検索対象 : %s", shown(directory));
    list.scan(directory, 1);
    list.log_totals();

    // A file that cannot be renamed keeps its name and tags; the others still lose theirs.
    int failed = 0;
    UINT count = list.file_count();
    for (UINT i = 0; i < count; ++i) {
        // The bar and the poll every 20th record; a paced run takes them whenever its pace has passed.
        bool designed = i % 20 == 0;
        if (designed || ctx.paced) {
            ctx.show_first((int)((ULONGLONG)i * 1000 / count));
            // Re-entry point: the poll dispatches pending messages, a click on the cancel button among them.
            if (ctx.stop_requested(designed))
                return 1;
        }
        failed += strip_tags(list, list.records[i], journal);
    }
    if (failed > 0 || list.skipped_count > 0 || list.windows_own_count > 0)
        report_leftovers(failed, list.skipped_count, list.windows_own_count);
    return failed > 0 ? 1 : 0;
}
