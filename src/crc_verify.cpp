// The CRC verify run: every file below a directory whose name carries a CrcTag is read and its CRC-32
// compared with the rightmost tag. Files whose content no longer matches their name, and tagged files that
// cannot be read, are listed in "crccheck.txt" beside the executable. Nothing is renamed.
#include "veltdup.h"
#include "crc32.h"
#include "files.h"
#include "report_file.h"
#include "run_context.h"
#include "runs.h"
#include "sysname.h"

struct verify_counts {
    int verified;   // tagged files read to the end
    int mismatched; // ... whose CRC is not their tag's
    int unreadable; // tagged files that could not be read
    int untagged;   // files without a tag: counted, not read
};

// Reads every tagged file once. 1 when the user cancelled.
static int verify_files(run_context &ctx, files &list, report_file &report, verify_counts &counts) {
    path_buf path;
    char tag[16];
    char actual[16];
    mylonglong overall;
    ULONGLONG all = ((ULONGLONG)list.all_size_hi << 32) | list.all_size_lo;
    ULONGLONG untagged = ((ULONGLONG)list.nocrc_size_hi << 32) | list.nocrc_size_lo;
    overall.add_total((DWORD)(all - untagged), (DWORD)((all - untagged) >> 32));
    for (UINT i = 0; i < list.record_count; ++i) {
        const filerec &record = list.records[i];
        ctx.show_second((int)overall.permille());
        // Re-entry point: the poll dispatches pending messages, a click on the cancel button among them.
        if (ctx.stop_requested())
            return 1;
        if (!record.has_crc) {
            ++counts.untagged;
            continue;
        }
        const char *dir = list.dirs->get(record.dir);
        const char *name = list.names->get(record.name);
        if (!dir || !name || copy_text(path, dir) || append_text(path, name)) {
            TraceLog.log("パスが長すぎるため除外:%s%s", shown(dir), shown(name));
            ++counts.unreadable;
            report.add("ERR\t", dir, name, NULL);
            continue;
        }
        DWORD crc = 0;
        if (file_crc32(ctx, path, &crc) != 0) {
            if (ctx.stopped())
                return 1; // in the middle of the file: the run ends without a verdict
            ++counts.unreadable;
            TraceLog.log("ERR %s", shown(path));
            report.add("ERR\t", path, NULL, NULL);
        } else if (crc != record.crc) {
            ++counts.mismatched;
            format_text(tag, "%08lx\t", record.crc);
            format_text(actual, "%08lx\t", crc);
            TraceLog.log("NG %s (%s)", shown(path), tag);
            report.add("NG\t", tag, actual, path);
            ++counts.verified;
        } else {
            ++counts.verified;
        }
        overall.add_done(record.size_lo, record.size_hi);
    }
    return 0;
}

// The final box is modal: the dispatch re-enters through its message loop.
static void show_result(const verify_counts &counts, const files &list, const char *report_file) {
    char text[1024];
    char line[256];
    ZeroMemory(text, sizeof(text));
    format_text(text,
                "検証したファイル　%10d件\n"
                "CRC不一致　%10d件\n"
                "読めなかったファイル　%10d件\n"
                "CRCタグなし　%10d件\n",
                counts.verified, counts.mismatched, counts.unreadable, counts.untagged);
    if (list.skipped_count > 0) {
        format_text(line, skipped_names_line, list.skipped_count);
        append_text(text, line);
    }
    if (list.windows_own_count > 0) {
        format_text(line, windows_own_line, list.windows_own_count);
        append_text(text, line);
    }
    if (counts.mismatched == 0 && counts.unreadable == 0) {
        message_box(main_hwnd, text, "☆　CRCはすべて一致しました ☆", MB_OK | MB_TOPMOST);
        return;
    }
    append_text(text, "\n");
    offer_report(text, "☆　CRC不一致がありました ☆", "結果ファイル", report_file); // Yes is the default
}

int verify_crc_tags(const char *directory) {
    run_context ctx = run_context::unpaced();
    return verify_crc_tags(ctx, directory);
}

int verify_crc_tags(run_context &ctx, const char *directory) {
    files list(10000, &ctx);
    report_file report("crccheck.txt", "検証結果ファイル");
    verify_counts counts = {0, 0, 0, 0};
    ctx.file_progress = true; // the first bar: the file being read; the second: the bytes of all tagged files
    TraceLog.log("/*【コメント】--------------------------------------------------");
    TraceLog.log("                           CRCタグ検証                          ");
    TraceLog.log("--------------------------------------------------【コメント】*/");
    TraceLog.log("→ 検索対象 : %s", shown(directory));
    list.scan(directory, 1);
    list.log_totals();
    // A cancel asked for while the tree was listed ends the run before the first file is read.
    if (ctx.stop_requested_now() || verify_files(ctx, list, report, counts))
        return 1;
    TraceLog.log("→→ 検証 %d 不一致 %d 読めない %d タグなし %d", counts.verified, counts.mismatched,
                 counts.unreadable, counts.untagged);
    report.write();
    show_result(counts, list, report.path());
    return 0;
}
