// The CRC rename of one file: computes its CRC-32 and renames it after the name template, unless the path
// already carries that CRC; a lettered name is taken when the template's name is in use.
#include "veltdup.h"
#include "crcren.h"
#include "crctag.h"
#include "run_context.h"
#include "sysname.h"

int lettered_name(char (&candidate)[1024], const char *new_path, char letter) {
    char kept[1024];
    char one[2] = {letter, 0};
    if (copy_text(candidate, new_path))
        return 1;
    char *dot = PathFindExtensionA(candidate); // the terminator when there is no extension
    copy_text(kept, dot);
    *dot = 0;
    return append_text(candidate, one) || append_text(candidate, kept) || !path_fits_system(candidate);
}

// The system stores a name without its trailing dots and blanks (":F:c.:E" on a file without an extension
// ends in a dot), and the name a run goes on with must be the one stored. 0, or 1 (logged) when nothing of
// the name would be left. Neither byte is ever the second byte of a double-byte character.
static int as_stored(char (&new_path)[1024], const char *folder) {
    size_t folder_length = lstrlenA(folder);
    size_t end = lstrlenA(new_path);
    while (end > folder_length && (new_path[end - 1] == '.' || new_path[end - 1] == ' '))
        new_path[--end] = 0;
    if (end > folder_length)
        return 0;
    TraceLog.log_error(ERROR_INVALID_NAME, "expand_name_template():%s", new_path);
    return 1;
}

// Renames the open file, which was opened with DELETE access, never over another file. The error code, or
// ERROR_SUCCESS. Through the handle that read the CRC: MoveFile would open the file again (under Wine four
// round trips to the server instead of one).
static DWORD rename_open_file(HANDLE file, const char *new_path) {
    union {
        FILE_RENAME_INFO info;
        BYTE bytes[sizeof(FILE_RENAME_INFO) + 1024 * sizeof(WCHAR)];
    } request;
    ZeroMemory(&request, sizeof(request));
    WCHAR *name = request.info.FileName;
    if (wide_from_name(new_path, name, 1024))
        return ERROR_FILENAME_EXCED_RANGE;
    request.info.FileNameLength = lstrlenW(name) * sizeof(WCHAR);
    if (!SetFileInformationByHandle(file, FileRenameInfo, &request.info,
                                    sizeof(FILE_RENAME_INFO) + request.info.FileNameLength))
        return GetLastError();
    return ERROR_SUCCESS;
}

// The file opened for the CRC and, when the system allows it, for the rename (DELETE access, sharing
// deletion with others). Where that open is refused, a plain one for reading; the rename then goes by path.
// INVALID_HANDLE_VALUE when the path names no file, or when it cannot be read (logged).
static HANDLE open_for_crc(const char *path, bool *by_handle) {
    HANDLE file = CreateFileA(path, GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    *by_handle = file != INVALID_HANDLE_VALUE;
    if (file != INVALID_HANDLE_VALUE)
        return file;
    DWORD error = GetLastError();
    // The open stands in for the existence check: a missing file or folder, and a directory (which only
    // opens with backup semantics), end here as the check would have ended them.
    DWORD attributes =
        error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME
            ? INVALID_FILE_ATTRIBUTES
            : GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        TraceLog.log("*** crcren 終了(ファイルがありません) ***");
        return INVALID_HANDLE_VALUE;
    }
    return open_for_reading(path);
}

int crcren(run_context &ctx, const char *folder, const char *name, DWORD *crc, char *new_name,
           bool name_listed, bool *crc_read) {
    char path[1024];
    char new_path[1024];
    char candidate[1024];
    DWORD value = 0;
    int rc = 1;
    bool by_handle = false;
    ZeroMemory(path, sizeof(path));
    ZeroMemory(new_path, sizeof(new_path));
    ZeroMemory(candidate, sizeof(candidate));
    if (crc_read)
        *crc_read = false;
    if (copy_text(path, folder) || append_text(path, name)) {
        TraceLog.log("パスが長すぎるため除外:%s%s", folder, name);
        return 1;
    }

    TraceLog.log("CRC計算中:%s", path);
    TraceLog.log("\tGetFileAttributes()によるファイル存在確認");
    HANDLE file = open_for_crc(path, &by_handle);
    if (file == INVALID_HANDLE_VALUE)
        return 1;

    TraceLog.log("\tCRC32の計算");
    if (handle_crc32(ctx, file, &value) != 0)
        goto out; // the CRC engine logged its own error; a cancel is silent
    if (crc_read) {
        *crc_read = true;
        if (crc)
            *crc = value;
    }
    // Read only, without sharing deletion: MoveFile could not rename it while it is open.
    if (!by_handle) {
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }

    // The whole path counts, so a file inside a directory named after its CRC is left alone too.
    TraceLog.log("\tすでに値が設定されていないか確認");
    if (check_crc_tag(value, path) == 0) {
        TraceLog.log("*** crcren 終了(すでにCRC値が設定されている) ***");
        rc = 0;
        goto out;
    }

    TraceLog.log("\t変換後のファイル名を作成");
    if (expand_name_template(ctx.name_template, value, folder, name, name_listed, new_path) != 0 ||
        as_stored(new_path, folder) != 0)
        goto out;

    // Neither way of renaming replaces a file: a taken name fails with ERROR_ALREADY_EXISTS and changes
    // nothing, also when it differs from ours only in letter case.
    TraceLog.log("\tMoveFile()の実行");
    {
        copy_text(candidate, new_path);
        DWORD error = by_handle ? rename_open_file(file, candidate)
                                : (MoveFileA(path, candidate) ? ERROR_SUCCESS : GetLastError());
        for (char letter = 'a'; error == ERROR_ALREADY_EXISTS && letter <= 'z'; ++letter) {
            if (lettered_name(candidate, new_path, letter)) {
                TraceLog.log_error(ERROR_FILENAME_EXCED_RANGE, "crcren():%s", new_path);
                goto out;
            }
            error = by_handle ? rename_open_file(file, candidate)
                              : (MoveFileA(path, candidate) ? ERROR_SUCCESS : GetLastError());
        }
        if (error != ERROR_SUCCESS) {
            TraceLog.log_error(error, "MoveFile()");
            goto out;
        }
    }

    TraceLog.log("\t変換前 \"%s\"", path);
    TraceLog.log("\t変換後 \"%s\"", candidate);
    TraceLog.log("*** crcren 正常終了 ***");
    if (crc)
        *crc = value;
    if (new_name)
        text_copy(new_name, 1024, PathFindFileNameA(candidate));
    rc = 0;
out:
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return rc;
}

static int crcren_path(run_context &ctx, const char *path, DWORD *crc, char *new_name) {
    int slash = last_backslash(path);
    char folder[1024];
    ZeroMemory(folder, sizeof(folder));
    if (slash + 1 >= (int)sizeof(folder)) {
        TraceLog.log("パスが長すぎるため除外:%s", path);
        return 1;
    }
    CopyMemory(folder, path, slash + 1);
    return crcren(ctx, folder, path + slash + 1, crc, new_name, false);
}

int rename_path(run_context &ctx, const char *path) {
    // A user may drop what a folder window shows of a system folder: Windows' own items stay as they are.
    if (windows_own_path(path)) {
        TraceLog.log("Windowsが管理する項目のため除外:%s", path);
        return 1;
    }
    return crcren_path(ctx, path, NULL, NULL);
}

int crcren(const char *path, DWORD *crc, char *new_name, progress_fn progress) {
    run_context ctx = run_context::unpaced(progress);
    ctx.take_template();
    return crcren_path(ctx, path, crc, new_name);
}
