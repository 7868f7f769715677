// The directory tidy run: below a directory, children first, empty directories are deleted and a directory
// whose only content is one directory is collapsed into it.
#include "veltdup.h"
#include "runs.h"
#include "sysname.h"

// The pattern "<dir>\*.*" cut back to the directory: the backslash before "*.*" goes too, except after a
// drive ("C:\" stays a root).
static void cut_to_directory(char *pattern, size_t base_len) {
    size_t end = base_len - 1;
    if (end == 2 && pattern[1] == ':')
        end = 3;
    pattern[end] = 0;
}

// Only the read-only bit goes: Windows refuses to remove a read-only directory.
static void clear_read_only(const char *path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
}

// Puts a parked directory back under its old name, so no user directory stays under a nyoXXXX.TMP name.
static void unpark(const char *parked, const char *original) {
    TraceLog.log("MOVE ...%s to %s", parked, original);
    if (!MoveFileA(parked, original))
        TraceLog.log_error(GetLastError(), "MoveFile()");
}

// The temporary name GetTempFileName makes in the folder dir names ("<outer>\..\"), written over dir. 0, or 1
// with the last error set.
static int reserve_temp_name(char (&dir)[1024]) {
    WCHAR wide_dir[1024];
    WCHAR wide_temp[MAX_PATH + 1];
    ZeroMemory(wide_temp, sizeof(wide_temp));
    if (wide_from_name(dir, wide_dir)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 1;
    }
    if (!GetTempFileNameW(wide_dir, L"nyo", 0, wide_temp))
        return 1;
    // Made of our own folder's name and the system's "nyoXXXX.tmp": always held.
    if (name_from_wide(wide_temp, dir) != NAME_HELD) {
        DeleteFileW(wide_temp);
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 1;
    }
    return 0;
}

// Moves the directory's only subdirectory up into its place: parked in the parent under a fresh name, the
// emptied directory removed, the parked one renamed to it. pattern holds "<dir>\*.*" with the "*.*" at
// base_len. The result is 1: the directory remains (as the collapsed one, or unchanged).
static int collapse(char (&pattern)[1024], size_t base_len) {
    char inner[1024];
    char temp[1024];
    ZeroMemory(inner, sizeof(inner));
    ZeroMemory(temp, sizeof(temp));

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
    // The listing that counted it saw a name the code page holds; one that changed meanwhile stays.
    if (entry.held != NAME_HELD || !entry.is_dir()) {
        pattern[base_len] = 0;
        entry.log_refused(pattern);
        return 1;
    }
    entry.close(); // nothing below may stay open while its directory moves

    copy_text(inner, pattern);
    inner[base_len] = 0;
    if (append_text(inner, entry.name)) {
        TraceLog.log("path too long ... %s", inner);
        return 1;
    }
    cut_to_directory(pattern, base_len);
    const char *outer = pattern;

    copy_text(temp, outer);
    // GetTempFileName takes a directory of at most MAX_PATH - 14 characters, so that its result fits.
    if (append_text(temp, "\\..\\") || path_chars(temp) > MAX_PATH - 14) {
        TraceLog.log("path too long ... %s", outer);
        return 1;
    }
    // Reserves a new name in the parent by creating an empty file there; the "\..\" stays in the text. The
    // wide call: the ANSI one cuts its result at MAX_PATH bytes, and a Japanese path is longer than that
    // long before it reaches the limit in characters.
    if (reserve_temp_name(temp)) {
        TraceLog.log_error(GetLastError(), "GetTempFileName()");
        return 1;
    }
    TraceLog.log("GET TEMPDIR ...%s", temp);
    if (!DeleteFileA(temp))
        TraceLog.log_error(GetLastError(), "DeleteFile()");

    TraceLog.log("MOVE ...%s to %s", inner, temp);
    if (!MoveFileA(inner, temp)) {
        // Nothing has changed yet: leave the directory as it is.
        TraceLog.log_error(GetLastError(), "MoveFile()");
        return 1;
    }

    TraceLog.log("Deleted ... %s", outer);
    clear_read_only(outer);
    if (!RemoveDirectoryA(outer)) {
        TraceLog.log_error(GetLastError(), "%s", outer);
        unpark(temp, inner);
        return 1;
    }

    TraceLog.log("MOVE ...%s to %s", temp, outer);
    if (!MoveFileA(temp, outer)) {
        TraceLog.log_error(GetLastError(), "MoveFile()");
        // The outer directory is gone: make it again and put the parked one back inside.
        CreateDirectoryA(outer, NULL);
        unpark(temp, inner);
    }
    return 1;
}

// path holds the directory on entry and is used as the search pattern; 1 when the directory remains. *fixed
// is set when it remains as it is whatever it holds, so its parent is neither removed nor collapsed.
static int tidy_level(char (&path)[1024], bool *fixed) {
    char child[1024];
    ZeroMemory(child, sizeof(child));

    if (!ends_with_backslash(path) && append_text(path, "\\")) {
        TraceLog.log("path too long ... %s", path);
        return 1;
    }
    size_t base_len = lstrlenA(path);
    if (append_text(path, "*.*")) {
        TraceLog.log("path too long ... %s", path);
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
        copy_text(child, path);
        child[base_len] = 0;
        if (entry.windows_own()) {
            // Content all the same (desktop.ini gives its folder its shown name): its folder stays as it is.
            entry.log_windows_own(child);
            is_dir ? ++remaining_count : ++file_count;
            fixed_count += is_dir ? 1 : 0;
            continue;
        }
        if (entry.held != NAME_HELD) {
            // A name the code page cannot hold is never used; it is content all the same, so its folder is
            // neither removed nor collapsed.
            entry.log_refused(child);
            if (is_dir) {
                ++remaining_count;
                ++fixed_count;
            } else {
                ++file_count;
            }
            continue;
        }
        if (append_text(child, entry.name)) {
            // Left as it is, and it keeps its parent from being removed or collapsed.
            TraceLog.log("path too long ... %s", child);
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
            remaining_count += tidy_level(child, &child_fixed);
            fixed_count += child_fixed ? 1 : 0;
        }
    } while (entry.next());
    entry.close(); // a directory being listed cannot be removed

    if (remaining_count == 0 && file_count == 0) {
        cut_to_directory(path, base_len);
        TraceLog.log("deleted ... %s", path);
        clear_read_only(path);
        if (!RemoveDirectoryA(path))
            TraceLog.log_error(GetLastError(), "%s", path);
        return 0;
    }
    // A link moved one level up would point elsewhere when its target is relative, and a name the code page
    // cannot hold cannot be moved at all: such a directory stays.
    if (remaining_count == 1 && file_count == 0 && fixed_count == 0)
        return collapse(path, base_len);

    TraceLog.log("%2.2d %2.2d %s", remaining_count, file_count, path);
    return 1;
}

int tidy_dir(const char *path) {
    char pattern[1024];
    ZeroMemory(pattern, sizeof(pattern));
    if (copy_text(pattern, path)) {
        TraceLog.log("path too long ... %s", pattern);
        return 1;
    }
    bool fixed = false;
    return tidy_level(pattern, &fixed);
}
