// The directory tidy run: below a directory, children first, empty directories are deleted and a directory
// whose only content is one directory is collapsed into it.
#include "veltdup.h"
#include "runs.h"

static bool is_dot_entry(const char *name) {
    return lstrcmpA(name, ".") == 0 || lstrcmpA(name, "..") == 0;
}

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

// Moves the directory's only subdirectory up into its place: parked in the parent under a fresh name, the
// emptied directory removed, the parked one renamed to it. pattern holds "<dir>\*.*" with the "*.*" at
// base_len. The result is 1: the directory remains (as the collapsed one, or unchanged).
static int collapse(char (&pattern)[1024], size_t base_len) {
    char inner[1024];
    char temp[1024];
    ZeroMemory(inner, sizeof(inner));
    ZeroMemory(temp, sizeof(temp));

    WIN32_FIND_DATAA found;
    ZeroMemory(&found, sizeof(found));
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        TraceLog.log_error(GetLastError(), "FindFirstFile()");
        return 1;
    }
    BOOL more = TRUE;
    while (more && is_dot_entry(found.cFileName))
        more = FindNextFileA(search, &found);
    FindClose(search);
    if (!more) // emptied meanwhile: nothing to move up
        return 1;

    copy_text(inner, pattern);
    inner[base_len] = 0;
    if (append_text(inner, found.cFileName)) {
        TraceLog.log("path too long ... %s", inner);
        return 1;
    }
    cut_to_directory(pattern, base_len);
    const char *outer = pattern;

    copy_text(temp, outer);
    // GetTempFileName takes a directory of at most MAX_PATH - 14 characters, so that its result fits.
    if (append_text(temp, "\\..\\") || lstrlenA(temp) > MAX_PATH - 14) {
        TraceLog.log("path too long ... %s", outer);
        return 1;
    }
    // Reserves a new name in the parent by creating an empty file there; the "\..\" stays in the text.
    if (!GetTempFileNameA(temp, "nyo", 0, temp)) {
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

// path holds the directory on entry and is used as the search pattern; 1 when the directory remains.
static int tidy_level(char (&path)[1024]) {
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

    WIN32_FIND_DATAA found;
    ZeroMemory(&found, sizeof(found));
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE) {
        TraceLog.log_error(GetLastError(), "FindFirstFile()");
        return 0;
    }
    int file_count = 0;
    int remaining_count = 0;
    int linked_count = 0; // remaining subdirectories that are reparse points
    do {
        if (is_dot_entry(found.cFileName))
            continue;
        bool is_dir = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        copy_text(child, path);
        child[base_len] = 0;
        if (append_text(child, found.cFileName)) {
            // Left as it is, and it keeps its parent from being removed or collapsed.
            TraceLog.log("path too long ... %s", child);
            is_dir ? ++remaining_count : ++file_count;
            continue;
        }
        if (!is_dir) {
            ++file_count;
        } else if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // A link or junction: what it points at is not part of this tree, so it is neither entered nor
            // removed.
            ++remaining_count;
            ++linked_count;
        } else {
            remaining_count += tidy_level(child);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);

    if (remaining_count == 0 && file_count == 0) {
        cut_to_directory(path, base_len);
        TraceLog.log("deleted ... %s", path);
        clear_read_only(path);
        if (!RemoveDirectoryA(path))
            TraceLog.log_error(GetLastError(), "%s", path);
        return 0;
    }
    // A link moved one level up would point elsewhere when its target is relative: such a directory stays.
    if (remaining_count == 1 && file_count == 0 && linked_count == 0)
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
    return tidy_level(pattern);
}
