// The directory tidy run: below a directory, children first, empty directories are deleted and a directory
// whose only content is one directory is collapsed into it.
#include "veltdup.h"
#include "runs.h"
#include "journal.h"
#include "sysname.h"

// The journal of the tidy under way: each removal and collapse is written down before it is made.
static run_journal *s_journal;

// The pattern "<dir>\*.*" cut back to the directory: the backslash before "*.*" goes too, except after a
// drive ("C:\" stays a root).
static void cut_to_directory(char *pattern, size_t base_len) {
    size_t end = base_len - 1;
    if (end == 2 && pattern[1] == ':')
        end = 3;
    pattern[end] = 0;
}

// Only the read-only bit goes: Windows refuses to remove a read-only directory.
static void clear_read_only(const WCHAR *path) {
    DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
}

static bool move_path(const char *from, const char *to) {
    wide_path wide_from(from);
    wide_path wide_to(to);
    return wide_from.ok() && wide_to.ok() && MoveFileW(wide_from, wide_to);
}

// Puts a parked directory back under its old name, so no user directory stays under a nyoXXXX.TMP name.
static void unpark(const char *parked, const char *original) {
    TraceLog.log("MOVE ...%s to %s", shown(parked), shown(original));
    if (!move_path(parked, original))
        TraceLog.log_error(GetLastError(), "MoveFile()");
}

// A free parking name in the parent of outer, written over temp: the one GetTempFileName makes (it creates
// the file, which the caller removes) in "<outer>\..\". That call takes at most MAX_PATH - 14 characters; for
// a longer path the same form of name is chosen here, one the parent does not hold yet (the move that
// follows never replaces anything in any case). 0, or 1 with the last error set.
static int reserve_temp_name(path_buf &temp, const char *outer) {
    if (copy_text(temp, outer) || append_text(temp, "\\..\\")) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 1;
    }
    if (utf8_path_chars(temp) <= MAX_PATH - 14) {
        wide_path wide_dir(temp);
        WCHAR wide_temp[MAX_PATH + 1];
        ZeroMemory(wide_temp, sizeof(wide_temp));
        if (!wide_dir.ok() || !GetTempFileNameW(wide_dir, L"nyo", 0, wide_temp))
            return 1;
        if (utf8_from_wide(wide_temp, temp) != NAME_HELD) {
            DeleteFileW(wide_temp);
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 1;
        }
        return 0;
    }
    return free_parking_name(temp, outer);
}

int free_parking_name(path_buf &name, const char *beside) {
    if (copy_text(name, beside)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 1;
    }
    char *text = name;
    text[utf8_last_backslash(beside) + 1] = 0; // the parent, with its backslash
    size_t parent_length = lstrlenA(text);
    DWORD start = GetTickCount() & 0xFFFF;
    for (DWORD n = 0; n < 0x10000; ++n) {
        char tail[16];
        format_text(tail, "nyo%x.tmp", (start + n) & 0xFFFF);
        text[parent_length] = 0;
        if (append_text(name, tail)) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 1;
        }
        wide_path wide(name);
        if (!wide.ok())
            return 1;
        if (GetFileAttributesW(wide) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND)
            return 0;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 1;
}

// Moves the directory's only subdirectory up into its place: parked in the parent under a fresh name, the
// emptied directory removed, the parked one renamed to it. pattern holds "<dir>\*.*" with the "*.*" at
// base_len. The result is 1: the directory remains (as the collapsed one, or unchanged).
static int collapse(path_buf &pattern, size_t base_len) {
    path_buf inner;
    path_buf temp;
    char *text = pattern;

    dir_listing entry;
    if (!entry.first(pattern)) {
        TraceLog.log_error(GetLastError(), "FindFirstFile()");
        return 1;
    }
    bool more = true;
    while (more && entry.is_dot())
        more = entry.next();
    if (!more) // emptied meanwhile: nothing to move up
        return 1;
    // The listing that counted it saw a name it could use; one that changed meanwhile stays.
    if (entry.held != NAME_HELD || !entry.is_dir()) {
        text[base_len] = 0;
        entry.log_refused(pattern);
        return 1;
    }
    entry.close(); // nothing below may stay open while its directory moves

    copy_text(inner, pattern);
    ((char *)inner)[base_len] = 0;
    if (append_text(inner, entry.name)) {
        TraceLog.log("path too long ... %s", shown(inner));
        return 1;
    }
    cut_to_directory(text, base_len);
    const char *outer = pattern;

    // Reserves a new name in the parent; the "\..\" stays in the text.
    if (reserve_temp_name(temp, outer)) {
        TraceLog.log_error(GetLastError(), "GetTempFileName()");
        return 1;
    }
    TraceLog.log("GET TEMPDIR ...%s", shown(temp));
    {
        wide_path wide_temp(temp);
        if (GetFileAttributesW(wide_temp) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(wide_temp))
            TraceLog.log_error(GetLastError(), "DeleteFile()");
    }

    TraceLog.log("MOVE ...%s to %s", shown(inner), shown(temp));
    s_journal->collapsed(outer, inner);
    if (!move_path(inner, temp)) {
        // Nothing has changed yet: leave the directory as it is.
        TraceLog.log_error(GetLastError(), "MoveFile()");
        s_journal->not_made();
        return 1;
    }

    TraceLog.log("Deleted ... %s", shown(outer));
    wide_path wide_outer(outer);
    clear_read_only(wide_outer);
    if (!RemoveDirectoryW(wide_outer)) {
        TraceLog.log_error(GetLastError(), "%s", shown(outer));
        unpark(temp, inner);
        s_journal->not_made();
        return 1;
    }

    TraceLog.log("MOVE ...%s to %s", shown(temp), shown(outer));
    if (!move_path(temp, outer)) {
        TraceLog.log_error(GetLastError(), "MoveFile()");
        // The outer directory is gone: make it again and put the parked one back inside.
        CreateDirectoryW(wide_outer, NULL);
        unpark(temp, inner);
        s_journal->not_made();
    }
    return 1;
}

// path holds the directory on entry and is used as the search pattern, and by the levels below as theirs;
// 1 when the directory remains. *fixed is set when it remains as it is whatever it holds, so its parent is
// neither removed nor collapsed.
static int tidy_level(path_buf &path, bool *fixed) {
    char *text = path;
    if (!ends_with_separator(text) && append_text(path, "\\")) {
        TraceLog.log("path too long ... %s", shown(path));
        *fixed = true;
        return 1;
    }
    size_t base_len = lstrlenA(path);
    if (append_text(path, "*.*")) {
        TraceLog.log("path too long ... %s", shown(path));
        *fixed = true;
        return 1;
    }

    dir_listing entry;
    if (!entry.first(path)) {
        // What a folder holds that cannot be listed is unknown: it is content, never an empty folder.
        TraceLog.log_error(GetLastError(), "FindFirstFile()");
        *fixed = true;
        return 1;
    }
    int file_count = 0;
    int remaining_count = 0;
    int fixed_count = 0; // remaining subdirectories that stay as they are, whatever they hold
    do {
        if (entry.is_dot())
            continue;
        bool is_dir = entry.is_dir();
        text[base_len] = 0;
        if (entry.windows_own()) {
            // Content all the same (desktop.ini gives its folder its shown name): its folder stays as it is.
            entry.log_windows_own(path);
            is_dir ? ++remaining_count : ++file_count;
            fixed_count += is_dir ? 1 : 0;
            continue;
        }
        if (entry.held != NAME_HELD) {
            // A name no text stands for is never used; it is content all the same, so its folder is neither
            // removed nor collapsed.
            entry.log_refused(path);
            if (is_dir) {
                ++remaining_count;
                ++fixed_count;
            } else {
                ++file_count;
            }
            continue;
        }
        if (append_text(path, entry.name) || !path_fits_system(path)) {
            // Left as it is, and it keeps its parent from being removed or collapsed.
            TraceLog.log("path too long ... %s", shown(path));
            is_dir ? ++remaining_count : ++file_count;
            continue;
        }
        if (!is_dir) {
            ++file_count;
        } else if (entry.found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // A link or junction: what it points at is not part of this tree, so it is neither entered nor
            // removed.
            ++remaining_count;
            ++fixed_count;
        } else {
            bool child_fixed = false;
            remaining_count += tidy_level(path, &child_fixed);
            fixed_count += child_fixed ? 1 : 0;
        }
    } while (entry.next());
    entry.close(); // a directory being listed cannot be removed
    text[base_len] = 0;
    append_text(path, "*.*"); // as on entry to the loop: the pattern

    if (remaining_count == 0 && file_count == 0) {
        cut_to_directory(text, base_len);
        TraceLog.log("deleted ... %s", shown(path));
        wide_path wide(path);
        clear_read_only(wide);
        s_journal->folder_removed(path);
        if (!RemoveDirectoryW(wide)) {
            TraceLog.log_error(GetLastError(), "%s", shown(path));
            s_journal->not_made();
        }
        return 0;
    }
    // A link moved one level up would point elsewhere when its target is relative, and a name no text
    // stands for cannot be moved at all: such a directory stays.
    if (remaining_count == 1 && file_count == 0 && fixed_count == 0)
        return collapse(path, base_len);

    TraceLog.log("%2.2d %2.2d %s", remaining_count, file_count, shown(path));
    return 1;
}

int tidy_dir(const char *path) {
    path_buf pattern;
    if (copy_text(pattern, path)) {
        TraceLog.log("path too long ... %s", shown(path));
        return 1;
    }
    bool fixed = false;
    run_journal journal("DIR整理", path);
    s_journal = &journal;
    int remains = tidy_level(pattern, &fixed);
    s_journal = NULL;
    return remains;
}
