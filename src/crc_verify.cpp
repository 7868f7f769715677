// The CRC verify run: every file below a directory whose name carries a CrcTag is read and its CRC-32
// compared with the rightmost tag. Files whose content no longer matches their name, and tagged files that
// cannot be read, are listed in "crccheck.txt" beside the executable. Nothing is renamed.
#include "veltdup.h"
#include "crc32.h"
#include "files.h"
#include "run_context.h"
#include "runs.h"
#include "sysname.h"

struct verify_counts {
    int verified;   // tagged files read to the end
    int mismatched; // ... whose CRC is not their tag's
    int unreadable; // tagged files that could not be read
    int untagged;   // files without a tag: counted, not read
};

// The report is kept in memory until the run ends, so that a cancelled run leaves the last one as it was.
// It grows in a heap block; a line that cannot be stored is logged all the same.
struct report_text {
    char *data;
    SIZE_T used;
    report_text() : data(NULL), used(0) {}
    ~report_text() { heap_free(data); }
    report_text(const report_text &) = delete;
    report_text &operator=(const report_text &) = delete;
    void add(const char *a, const char *b, const char *c, const char *d) {
        const char *parts[] = {a, b, c, d, "\r\n"};
        SIZE_T length = 0;
        for (const char *p : parts)
            length += p ? lstrlenA(p) : 0;
        if (used + length + 1 > heap_size(data)) {
            char *grown = (char *)heap_grow_logged(data, grown_size(heap_size(data), length + 4096));
            if (!grown)
                return;
            data = grown;
        }
        for (const char *p : parts) {
            if (!p)
                continue;
            SIZE_T n = lstrlenA(p);
            CopyMemory(data + used, p, n);
            used += n;
        }
        data[used] = 0;
    }
};

// Replaces the report file with the lines of this run (none when every tag matched).
static void write_report(const char *path, const report_text &lines) {
    if (!path[0])
        return;
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        TraceLog.log_error(GetLastError(), "CreateFile():%s", path);
        return;
    }
    DWORD written = 0;
    if (lines.used > 0 && !WriteFile(file, lines.data, (DWORD)lines.used, &written, NULL))
        TraceLog.log_error(GetLastError(), "WriteFile():%s", path);
    CloseHandle(file);
}

// Reads every tagged file once. 1 when the user cancelled.
static int verify_files(run_context &ctx, files &list, report_text &report, verify_counts &counts) {
    char path[1024];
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
        ZeroMemory(path, sizeof(path));
        if (!dir || !name || format_text(path, "%s%s", dir, name)) {
            TraceLog.log("パスが長すぎるため除外:%s%s", dir ? dir : "", name ? name : "");
            ++counts.unreadable;
            report.add("ERR\t", dir, name, NULL);
            continue;
        }
        DWORD crc = 0;
        if (file_crc32(ctx, path, &crc) != 0) {
            if (ctx.stopped())
                return 1; // in the middle of the file: the run ends without a verdict
            ++counts.unreadable;
            TraceLog.log("ERR %s", path);
            report.add("ERR\t", path, NULL, NULL);
        } else if (crc != record.crc) {
            ++counts.mismatched;
            format_text(tag, "%08lx\t", record.crc);
            format_text(actual, "%08lx\t", crc);
            TraceLog.log("NG %s (%s)", path, tag);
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
    report_text report;
    verify_counts counts = {0, 0, 0, 0};
    ctx.file_progress = true; // the first bar: the file being read; the second: the bytes of all tagged files
    TraceLog.log("/*【コメント】--------------------------------------------------");
    TraceLog.log("                           CRCタグ検証                          ");
    TraceLog.log("--------------------------------------------------【コメント】*/");
    TraceLog.log("→ 検索対象 : %s", directory);
    list.scan(directory, 1);
    list.log_totals();
    // A cancel asked for while the tree was listed ends the run before the first file is read.
    if (ctx.stop_requested_now() || verify_files(ctx, list, report, counts))
        return 1;
    TraceLog.log("→→ 検証 %d 不一致 %d 読めない %d タグなし %d", counts.verified, counts.mismatched,
                 counts.unreadable, counts.untagged);
    char report_file[520];
    beside_program(report_file, "crccheck.txt", "検証結果ファイル");
    write_report(report_file, report);
    show_result(counts, list, report_file);
    return 0;
}
