// The journals of the runs and the undo that takes a run back: one UTF-8 text file per run in a folder
// beside the program, one line per change, written before the change is made.
#include "veltdup.h"

#include "journal.h"
#include "run_context.h"
#include "runs.h"
#include "sysname.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// The words of a journal line. A person reads the file; the undo reads these back.
static const char s_head[] = u8"veltdup 処理記録";
// parse compares a line's first field with these words. Changing one stops older journals from
// being read back.
static const char s_rename[] = u8"名前変更";
static const char s_removed[] = u8"フォルダ削除";
static const char s_collapsed[] = u8"フォルダ統合";
static const char s_not_made[] = u8"実行されず";
static const char s_undone[] = u8"元に戻し済み";

// When not empty, journals go to this UTF-8 folder instead of the one beside the program.
static char s_folder_override[1024];

void set_journal_folder(const char *utf8_folder) {
    // A null folder clears the override, so journals go beside the program again.
    copy_text(s_folder_override, utf8_folder ? utf8_folder : "");
}

// The folder with its backslash, UTF-8; empty when the program's path cannot be used (logged).
static void journal_folder(path_buf &folder) {
    // Cleared first, so every failure below leaves the folder empty, which open and
    // newest_not_undone take as no folder.
    folder.clear();
    if (s_folder_override[0]) {
        copy_text(folder, s_folder_override);
        if (!ends_with_separator(folder))
            append_text(folder, "\\");
        return;
    }
    char beside[520];
    WCHAR wide[520];
    beside_program(beside, "journal", "処理記録");
    // The name must convert to wide and back to UTF-8 in full (NAME_HELD), and the backslash must
    // fit. If any of these fails, the folder is left empty.
    if (!beside[0] || wide_from_name(beside, wide) || utf8_from_wide(wide, folder) != NAME_HELD ||
        append_text(folder, "\\"))
        folder.clear();
}

// Our text (code page 932) as UTF-8, for the file.
static std::string utf8_of_text(const char *text) {
    WCHAR wide[512];
    char out[1536];
    wide_from_text(text, wide);
    // Text that does not convert in full becomes an empty string.
    return utf8_from_wide(wide, out) == NAME_HELD ? out : "";
}

static void local_time_text(char (&text)[32]) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    format_text(text, "%04d/%02d/%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
}

// The journals' file names, oldest first: they are made of the time they were begun.
static std::vector<std::string> journal_names(const char *folder) {
    std::vector<std::string> names;
    path_buf pattern;
    copy_text(pattern, folder);
    append_text(pattern, "*.txt");
    dir_listing entry;
    // Only files whose names were held in full are listed. Any other .txt file in the folder is
    // listed too.
    for (bool more = entry.first(pattern); more; more = entry.next())
        if (!entry.is_dir() && entry.held == NAME_HELD)
            names.push_back(entry.name);
    // The names start with zero-padded date and time fields, so byte order is also time order.
    std::sort(names.begin(), names.end());
    return names;
}

// Only the newest JOURNALS_KEPT files stay.
static void prune(const char *folder) {
    std::vector<std::string> names = journal_names(folder);
    // Adding instead of subtracting keeps the unsigned test from wrapping. Example: with 7 names
    // and a limit of 5, i = 0 and 1 are deleted.
    for (size_t i = 0; i + JOURNALS_KEPT < names.size(); ++i) {
        path_buf path;
        copy_text(path, folder);
        append_text(path, names[i].c_str());
        wide_path wide(path);
        if (!DeleteFileW(wide))
            TraceLog.log_error(GetLastError(), "DeleteFile():%s", shown(path));
    }
}

run_journal::run_journal(const char *kind, const char *folder)
    : kind_(), folder_(NULL), file_(INVALID_HANDLE_VALUE), failed_(false) {
    copy_text(kind_, kind);
    // A null folder is kept as an empty string. If the copy cannot be allocated, folder_ stays
    // null.
    size_t length = lstrlenA(folder ? folder : "") + 1;
    folder_ = new (std::nothrow) char[length];
    if (folder_)
        CopyMemory(folder_, folder ? folder : "", length);
}

run_journal::~run_journal() {
    if (file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
    delete[] folder_;
}

void run_journal::name_folder_of(const char *path) {
    // The folder is taken only while the journal is not open and none was named. It is the path up
    // to and including its last backslash: "C:\a\b.txt" gives "C:\a\".
    if (file_ != INVALID_HANDLE_VALUE || (folder_ && folder_[0]))
        return;
    int slash = utf8_last_backslash(path);
    delete[] folder_;
    folder_ = new (std::nothrow) char[slash + 2];
    if (folder_) {
        CopyMemory(folder_, path, slash + 1);
        folder_[slash + 1] = 0;
    }
}

bool run_journal::open() {
    // Once open, later calls just return true. After a failure, failed_ makes every later call
    // return false without trying again.
    if (file_ != INVALID_HANDLE_VALUE)
        return true;
    if (failed_)
        return false;
    // Set first, so each early return below leaves the failure in place.
    failed_ = true; // until it is open
    path_buf folder;
    journal_folder(folder);
    if (!((const char *)folder)[0])
        return false;
    {
        wide_path wide(folder);
        // A folder that already exists is fine.
        if (!CreateDirectoryW(wide, NULL) && GetLastError() != ERROR_ALREADY_EXISTS) {
            TraceLog.log_error(GetLastError(), "CreateDirectory():%s", shown(folder));
            return false;
        }
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    path_buf path;
    // CREATE_NEW fails with ERROR_FILE_EXISTS when a name is taken, and the next two-digit counter
    // is tried. Any other error stops. If all 100 names are taken, no journal is opened.
    for (int n = 0; n < 100 && file_ == INVALID_HANDLE_VALUE; ++n) {
        char name[64];
        // The name is date, time, milliseconds and counter, zero-padded, so journal_names sorts
        // them by time.
        format_text(name, "%04d%02d%02d-%02d%02d%02d-%03d-%02d.txt", now.wYear, now.wMonth, now.wDay,
                    now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, n);
        copy_text(path, folder);
        append_text(path, name);
        wide_path wide(path);
        file_ =
            CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file_ == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            TraceLog.log_error(GetLastError(), "CreateFile():%s", shown(path));
            return false;
        }
    }
    if (file_ == INVALID_HANDLE_VALUE)
        return false;
    // Cleared before the header is written: write_line sets it again and closes the file if that
    // write fails.
    failed_ = false;
    DWORD written = 0;
    // A UTF-8 byte order mark, which parse strips. The result of this write is not checked.
    WriteFile(file_, "\xEF\xBB\xBF", 3, &written, NULL);
    char when[32];
    local_time_text(when);
    // The header gives s_head, the kind turned from code page 932 into UTF-8, the local time and
    // the folder. parse reads these as kind, when and folder, and needs all four.
    write_line(s_head, utf8_of_text(kind_).c_str(), when, folder_);
    // Pruning runs after the new file exists, so it counts among the journals kept.
    prune(folder);
    // False when the header write failed and closed the file.
    return file_ != INVALID_HANDLE_VALUE;
}

void run_journal::write_line(const char *a, const char *b, const char *c, const char *d) {
    // Null parts are left out, the rest are joined by tabs, and the line ends in CRLF, as split
    // and parse read them back.
    std::string line = a;
    for (const char *part : {b, c, d})
        if (part)
            line += std::string("\t") + part;
    line += "\r\n";
    DWORD written = 0;
    // A failed or short write closes the journal and sets failed_, so later changes write nothing
    // and open returns false.
    if (!WriteFile(file_, line.data(), (DWORD)line.size(), &written, NULL) || written != line.size()) {
        TraceLog.log_error(GetLastError(), "WriteFile():処理記録");
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        failed_ = true;
    }
}

// The size in bytes, then the last write as UTC time to the 100 ns: what a person can read and the undo
// compares.
static void identity_text(const file_identity &identity, char (&text)[80]) {
    SYSTEMTIME t;
    // The time is converted as UTC. The fraction is the ticks within the second: ticks ending in
    // 1234567 give ".1234567".
    FileTimeToSystemTime(&identity.last_write_time, &t);
    ULONGLONG ticks =
        ((ULONGLONG)identity.last_write_time.dwHighDateTime << 32) | identity.last_write_time.dwLowDateTime;
    // The two 32-bit halves are joined into one 64-bit size, printed in decimal.
    ULONGLONG size = ((ULONGLONG)identity.size_hi << 32) | identity.size_lo;
    char size_text[32];
    snprintf(size_text, sizeof(size_text), "%llu", size);
    format_text(text, "%s\t%04d/%02d/%02d %02d:%02d:%02d.%07lu", size_text, t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond, (unsigned long)(ticks % 10000000));
}

void run_journal::renamed(const char *from, const char *to, const file_identity &identity) {
    if (!open())
        return;
    char id[80];
    identity_text(identity, id);
    // Five fields: the kind, the old name, the new name, the size and the time. parse keeps a
    // rename only with exactly five.
    write_line(s_rename, from, to, id);
}

void run_journal::folder_removed(const char *path) {
    if (open())
        write_line(s_removed, path, NULL, NULL);
}

void run_journal::collapsed(const char *outer, const char *inner) {
    if (open())
        write_line(s_collapsed, outer, inner, NULL);
}

void run_journal::not_made() {
    // Never opens a journal. It cancels the change whose line was written just before it.
    if (file_ != INVALID_HANDLE_VALUE)
        write_line(s_not_made, NULL, NULL, NULL);
}

journal_attached::journal_attached(run_context &ctx, run_journal &journal) : ctx(ctx) {
    // The context points at the journal only while this object lives; the destructor clears the
    // pointer again.
    ctx.journal = &journal;
}

journal_attached::~journal_attached() {
    ctx.journal = NULL;
}

// The undo

struct journal_entry {
    std::vector<std::string> fields; // the line's words: its kind first
};

struct journal_file {
    std::string path;
    std::string kind, when, folder; // from its first line
    std::vector<journal_entry> entries;
    bool undone;
};

// There is always at least one field. An empty line gives one empty field, and "a\t\tb" gives "a",
// "" and "b".
static std::vector<std::string> split(const std::string &line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

static bool read_whole(const char *path, std::string &text) {
    wide_path wide(path);
    // Write sharing lets a journal that is still open for writing be read.
    HANDLE file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        TraceLog.log_error(GetLastError(), "CreateFile():%s", shown(path));
        return false;
    }
    char block[65536];
    DWORD got = 0;
    text.clear();
    while (ReadFile(file, block, sizeof(block), &got, NULL) && got > 0)
        text.append(block, got);
    CloseHandle(file);
    return true;
}

// A change whose line is followed by "not made" never happened: it is dropped here.
static bool parse(const std::string &path, journal_file &journal) {
    std::string text;
    if (!read_whole(path.c_str(), text))
        return false;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    journal.path = path;
    journal.undone = false;
    journal.entries.clear();
    size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        // A line counts only with its CRLF.
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) // a line cut short by a crash: nothing of it was done yet
            break;
        std::vector<std::string> fields = split(text.substr(start, end - start));
        start = end + 2;
        if (first) {
            // If the first line is not a header with four fields, the whole file is refused.
            if (fields.size() < 4 || fields[0] != s_head)
                return false;
            journal.kind = fields[1];
            journal.when = fields[2];
            journal.folder = fields[3];
            first = false;
        } else if (fields[0] == s_not_made) {
            if (!journal.entries.empty())
                journal.entries.pop_back();
        } else if (fields[0] == s_undone) {
            // The entries are still read, but newest_not_undone passes this journal over.
            journal.undone = true;
        } else if ((fields[0] == s_rename && fields.size() == 5) ||
                   (fields[0] == s_removed && fields.size() == 2) ||
                   (fields[0] == s_collapsed && fields.size() == 3)) {
            journal.entries.push_back({fields});
        }
    }
    // False when not even the header line was complete.
    return !first;
}

// The newest journal not taken back yet; false when there is none.
static bool newest_not_undone(journal_file &journal) {
    path_buf folder;
    journal_folder(folder);
    if (!((const char *)folder)[0])
        return false;
    std::vector<std::string> names = journal_names(folder);
    // Newest first. A file that fails to parse is skipped and the next older one is tried. parse
    // clears the entries each time, so nothing carries over.
    std::reverse(names.begin(), names.end());
    for (const std::string &name : names)
        if (parse(std::string(folder) + name, journal) && !journal.undone)
            return true;
    return false;
}

static bool parse_identity(const std::string &size, const std::string &time, file_identity &identity) {
    unsigned long long bytes = 0;
    int year, month, day, hour, minute, second;
    unsigned long fraction;
    if (sscanf(size.c_str(), "%llu", &bytes) != 1 ||
        sscanf(time.c_str(), "%d/%d/%d %d:%d:%d.%lu", &year, &month, &day, &hour, &minute, &second,
               &fraction) != 7)
        return false;
    // The fields in order: year, month, day of week (0, not used), day, hour, minute, second and
    // milliseconds (0). The fraction is added back as 100 ns ticks, which undoes identity_text's
    // split of the time.
    SYSTEMTIME t = {(WORD)year, (WORD)month, 0, (WORD)day, (WORD)hour, (WORD)minute, (WORD)second, 0};
    FILETIME ft;
    if (!SystemTimeToFileTime(&t, &ft))
        return false;
    ULONGLONG ticks = (((ULONGLONG)ft.dwHighDateTime << 32) | ft.dwLowDateTime) + fraction;
    identity.last_write_time.dwHighDateTime = (DWORD)(ticks >> 32);
    identity.last_write_time.dwLowDateTime = (DWORD)ticks;
    identity.size_hi = (DWORD)(bytes >> 32);
    identity.size_lo = (DWORD)bytes;
    return true;
}

static bool attributes_of(const char *path, WIN32_FILE_ATTRIBUTE_DATA &data) {
    wide_path wide(path);
    return wide.ok() && GetFileAttributesExW(wide, GetFileExInfoStandard, &data);
}

// UNDO_NOTHING_TO_DO counts neither as done nor as left.
enum undo_outcome { UNDO_DONE, UNDO_NOTHING_TO_DO, UNDO_LEFT };

// A file renamed back when it still has the name and the identity the run gave it and its old name is free.
static undo_outcome undo_rename(const journal_entry &e) {
    const char *from = e.fields[1].c_str();
    const char *to = e.fields[2].c_str();
    file_identity identity;
    WIN32_FILE_ATTRIBUTE_DATA now, old;
    bool is_there = attributes_of(to, now);
    bool old_there = attributes_of(from, old);
    // New name missing and old name present means the change was never made. Both missing means
    // the file is gone or renamed again.
    if (!is_there) {
        if (old_there) // the run stopped before this change: nothing to take back
            return UNDO_NOTHING_TO_DO;
        TraceLog.log("元に戻せません（名前が変わったか、ファイルがありません）:%s", shown(to));
        return UNDO_LEFT;
    }
    // The size and last write time must match the journal exactly, and a folder under the new name
    // is refused.
    if (!parse_identity(e.fields[3], e.fields[4], identity) || identity.size_hi != now.nFileSizeHigh ||
        identity.size_lo != now.nFileSizeLow ||
        CompareFileTime(&identity.last_write_time, &now.ftLastWriteTime) != 0 ||
        (now.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        TraceLog.log("元に戻せません（内容が変わっています）:%s", shown(to));
        return UNDO_LEFT;
    }
    // The file is left where it is rather than overwrite a file with its old name.
    if (old_there) {
        TraceLog.log("元に戻せません（元の名前が使われています）:%s", shown(from));
        return UNDO_LEFT;
    }
    wide_path wide_to(to);
    wide_path wide_from(from);
    // MoveFile never replaces a file.
    if (!MoveFileW(wide_to, wide_from)) {
        TraceLog.log_error(GetLastError(), "MoveFile():%s", shown(to));
        return UNDO_LEFT;
    }
    TraceLog.log("元に戻しました:%s → %s", shown(to), shown(from));
    return UNDO_DONE;
}

static undo_outcome undo_removal(const journal_entry &e) {
    const char *path = e.fields[1].c_str();
    wide_path wide(path);
    // Makes the folder again, empty.
    if (CreateDirectoryW(wide, NULL)) {
        TraceLog.log("フォルダを作り直しました:%s", shown(path));
        return UNDO_DONE;
    }
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesW(wide);
    // An existing folder counts as nothing to do. A file under that path, or any other failure,
    // leaves the change and logs the creation error.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return UNDO_NOTHING_TO_DO; // there already: the run never removed it, or it was made again
    TraceLog.log_error(error, "CreateDirectory():%s", shown(path));
    return UNDO_LEFT;
}

// The collapse moved inner up into outer's place: outer is moved aside, made again, and what was moved
// aside goes back inside it under inner's name.
static undo_outcome undo_collapse(const journal_entry &e) {
    const char *outer = e.fields[1].c_str();
    const char *inner = e.fields[2].c_str();
    WIN32_FILE_ATTRIBUTE_DATA data;
    // inner's path in use means the collapse never moved it.
    if (attributes_of(inner, data))
        return UNDO_NOTHING_TO_DO; // the collapse was not made
    if (!attributes_of(outer, data) || !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        TraceLog.log("元に戻せません（フォルダがありません）:%s", shown(outer));
        return UNDO_LEFT;
    }
    path_buf aside;
    wide_path wide_outer(outer);
    // A nonzero result means no free name was found to move outer aside to.
    if (free_parking_name(aside, outer)) {
        TraceLog.log_error(GetLastError(), "GetTempFileName():%s", shown(outer));
        return UNDO_LEFT;
    }
    wide_path wide_aside(aside);
    if (!MoveFileW(wide_outer, wide_aside)) {
        TraceLog.log_error(GetLastError(), "MoveFile():%s", shown(outer));
        return UNDO_LEFT;
    }
    wide_path wide_inner(inner);
    // The new empty outer is made first, and then the folder moved aside goes into it under
    // inner's path.
    if (CreateDirectoryW(wide_outer, NULL) && MoveFileW(wide_aside, wide_inner)) {
        TraceLog.log("フォルダを分け直しました:%s", shown(inner));
        return UNDO_DONE;
    }
    TraceLog.log_error(GetLastError(), "MoveFile():%s", shown(inner));
    // As it was before this step: the folder moved aside goes back under its name.
    RemoveDirectoryW(wide_outer);
    if (!MoveFileW(wide_aside, wide_outer))
        TraceLog.log_error(GetLastError(), "MoveFile():%s", shown(aside));
    return UNDO_LEFT;
}

static void mark_undone(const journal_file &journal) {
    wide_path wide(journal.path.c_str());
    // FILE_APPEND_DATA alone makes every write go to the end of the file.
    HANDLE file = CreateFileW(wide, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        TraceLog.log_error(GetLastError(), "CreateFile():%s", shown(journal.path.c_str()));
        return;
    }
    char when[32];
    local_time_text(when);
    // parse marks a journal undone on any line with this first word, whatever follows.
    std::string line = std::string(s_undone) + "\t" + when + "\r\n";
    DWORD written = 0;
    if (!WriteFile(file, line.data(), (DWORD)line.size(), &written, NULL))
        TraceLog.log_error(GetLastError(), "WriteFile():%s", shown(journal.path.c_str()));
    CloseHandle(file);
}

int undo_last_run(run_context &ctx) {
    journal_file journal;
    if (!newest_not_undone(journal)) {
        // Returns 1 when there is nothing to undo, when the user declines or stops, and 0 after a
        // full pass.
        message_box(main_hwnd, "元に戻せる処理はありません\n", "☆　元に戻す　☆", MB_OK | MB_TOPMOST);
        return 1;
    }
    char text[1024];
    format_text(text,
                "直前の処理を元に戻します\n\n処理　　：%s\n日時　　：%s\nフォルダ：%s\n変更　　：%d件\n\n"
                "元に戻しますか？\n「はい　」---元に戻す\n「いいえ」---何もしない\n",
                shown(journal.kind.c_str()), journal.when.c_str(), shown(journal.folder.c_str()),
                (int)journal.entries.size());
    if (message_box(main_hwnd, text, "☆　元に戻す　☆", MB_YESNO | MB_DEFBUTTON2 | MB_TOPMOST) != IDYES)
        return 1;
    TraceLog.log("/*【コメント】--------------------------------------------------");
    TraceLog.log("                            元に戻す                            ");
    TraceLog.log("--------------------------------------------------【コメント】*/");
    TraceLog.log("→ 処理記録 : %s", shown(journal.path.c_str()));
    int done = 0, left = 0;
    size_t count = journal.entries.size();
    for (size_t k = 0; k < count; ++k) {
        // Progress is given in thousandths. count is nonzero inside the loop, so there is no
        // division by zero: 4 entries give 0, 250, 500 and 750.
        ctx.show_second((int)((ULONGLONG)k * 1000 / count));
        // Re-entry point: the poll dispatches pending messages, a click on the cancel button among them. What
        // was taken back so far stays; a later undo finds those changes already undone and goes on.
        if (ctx.stop_requested())
            return 1;
        // Last change first, the reverse of the order the run made them in, so each change is
        // taken back in the state it left.
        const journal_entry &e = journal.entries[count - 1 - k];
        // parse keeps only three kinds, so anything that is not a rename or a removal is a
        // collapse.
        undo_outcome outcome = e.fields[0] == s_rename    ? undo_rename(e)
                               : e.fields[0] == s_removed ? undo_removal(e)
                                                          : undo_collapse(e);
        // Each bool adds 0 or 1.
        done += outcome == UNDO_DONE;
        left += outcome == UNDO_LEFT;
    }
    // Marked even when some changes were left, so the next undo moves on to an older journal. A
    // stop returns before this line, so that journal stays the newest one not undone.
    mark_undone(journal);
    format_text(text, "元に戻した変更　%10d件\n戻せなかった変更　%10d件\n", done, left);
    if (left > 0)
        append_text(text, "\n戻せなかった変更とその理由はログにあります\n");
    message_box(main_hwnd, text, "☆　元に戻す　☆", MB_OK | MB_TOPMOST);
    return 0;
}
