// The CRC rename of one file: computes its CRC-32 and renames it after the name template, unless the path
// already carries that CRC; a lettered name is taken when the template's name is in use.
#include "veltdup.h"
#include "crcren.h"
#include "crctag.h"
#include "journal.h"
#include "run_context.h"
#include "sysname.h"

#include <new>

int lettered_name(path_buf &candidate, const char *new_path, char letter) {
    char kept[1024];
    char one[2] = {letter, 0};
    if (copy_text(candidate, new_path))
        return 1;
    char *dot = (char *)utf8_find_extension(candidate); // the terminator when there is no extension
    copy_text(kept, dot);
    *dot = 0;
    return append_text(candidate, one) || append_text(candidate, kept) || !path_fits_system(candidate);
}

int lettered_name(char (&candidate)[1024], const char *new_path, char letter) {
    path_buf built;
    return lettered_name(built, new_path, letter) || copy_text(candidate, built);
}

// The system stores a name without its trailing dots and blanks (":F:c.:E" on a file without an extension
// ends in a dot), and the name a run goes on with must be the one stored; through the "\\?\" form the system
// would even keep them, in a name nothing can open. 0, or 1 (logged) when nothing of the name would be left.
static int as_stored(path_buf &new_path, const char *folder) {
    size_t folder_length = lstrlenA(folder);
    char *path = new_path;
    size_t end = lstrlenA(path);
    while (end > folder_length && (path[end - 1] == '.' || path[end - 1] == ' '))
        path[--end] = 0;
    if (end > folder_length)
        return 0;
    TraceLog.log_error(ERROR_INVALID_NAME, "expand_name_template():%s", shown(path));
    return 1;
}

// Renames the open file, which was opened with DELETE access, never over another file. The error code, or
// ERROR_SUCCESS. Through the handle that read the CRC: MoveFile would open the file again (under Wine four
// round trips to the server instead of one).
static DWORD rename_open_file(HANDLE file, const char *new_path) {
    wide_path wide(new_path);
    if (!wide.ok())
        return ERROR_FILENAME_EXCED_RANGE;
    DWORD name_bytes = lstrlenW(wide) * sizeof(WCHAR);
    DWORD size = sizeof(FILE_RENAME_INFO) + name_bytes;
    FILE_RENAME_INFO *request = (FILE_RENAME_INFO *)new (std::nothrow) BYTE[size];
    if (!request)
        return ERROR_NOT_ENOUGH_MEMORY;
    ZeroMemory(request, size);
    request->FileNameLength = name_bytes;
    CopyMemory(request->FileName, (const WCHAR *)wide, name_bytes);
    DWORD error =
        SetFileInformationByHandle(file, FileRenameInfo, request, size) ? ERROR_SUCCESS : GetLastError();
    delete[](BYTE *) request;
    return error;
}

// What the journal keeps of the file, so that an undo can tell it is still the one renamed: false when it
// cannot be had (the rename then goes on unjournaled, as the run always did). Not GetFileInformationByHandle:
// for the volume's serial number it asks Wine's mount manager, a millisecond per file.
static bool identify(HANDLE file, const char *path, file_identity &identity) {
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (file != INVALID_HANDLE_VALUE &&
        GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof(basic)) &&
        GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof(standard))) {
        identity.size_hi = (DWORD)(standard.EndOfFile.QuadPart >> 32);
        identity.size_lo = (DWORD)standard.EndOfFile.QuadPart;
        identity.last_write_time.dwHighDateTime = (DWORD)(basic.LastWriteTime.QuadPart >> 32);
        identity.last_write_time.dwLowDateTime = (DWORD)basic.LastWriteTime.QuadPart;
        return true;
    }
    wide_path wide(path);
    if (wide.ok() && GetFileAttributesExW(wide, GetFileExInfoStandard, &data)) {
        identity = {data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime};
        return true;
    }
    return false;
}

static DWORD move_file(const char *from, const char *to) {
    wide_path wide_from(from);
    wide_path wide_to(to);
    if (!wide_from.ok() || !wide_to.ok())
        return GetLastError();
    return MoveFileW(wide_from, wide_to) ? ERROR_SUCCESS : GetLastError();
}

// The file opened for the CRC and, when the system allows it, for the rename (DELETE access, sharing
// deletion with others). Where that open is refused, a plain one for reading; the rename then goes by path.
// INVALID_HANDLE_VALUE when the path names no file, or when it cannot be read (logged).
static HANDLE open_for_crc(const char *path, bool *by_handle) {
    wide_path wide(path);
    HANDLE file = wide.ok() ? CreateFileW(wide, GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                          NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL)
                            : INVALID_HANDLE_VALUE;
    *by_handle = file != INVALID_HANDLE_VALUE;
    if (file != INVALID_HANDLE_VALUE)
        return file;
    DWORD error = GetLastError();
    // The open stands in for the existence check: a missing file or folder, and a directory (which only
    // opens with backup semantics), end here as the check would have ended them.
    DWORD attributes = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                               error == ERROR_INVALID_NAME || !wide.ok()
                           ? INVALID_FILE_ATTRIBUTES
                           : GetFileAttributesW(wide);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        TraceLog.log("*** crcren 終了(ファイルがありません) ***");
        return INVALID_HANDLE_VALUE;
    }
    return open_for_reading(path);
}

int crcren(run_context &ctx, const char *folder, const char *name, DWORD *crc, char *new_name,
           bool name_listed, bool *crc_read, const file_identity *listed) {
    path_buf path;
    path_buf new_path;
    path_buf candidate;
    DWORD value = 0;
    int rc = 1;
    bool by_handle = false;
    if (crc_read)
        *crc_read = false;
    if (copy_text(path, folder) || append_text(path, name)) {
        TraceLog.log("パスが長すぎるため除外:%s%s", shown(folder), shown(name));
        return 1;
    }

    TraceLog.log("CRC計算中:%s", shown(path));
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
        file_identity identity;
        if (listed)
            identity = *listed;
        run_journal *journal = ctx.journal && (listed || identify(file, path, identity)) ? ctx.journal : NULL;
        // Each try is written down first; one that fails is struck off again.
        auto rename_to = [&](const char *target) {
            if (journal)
                journal->renamed(path, target, identity);
            DWORD result = by_handle ? rename_open_file(file, target) : move_file(path, target);
            if (journal && result != ERROR_SUCCESS)
                journal->not_made();
            return result;
        };
        copy_text(candidate, new_path);
        DWORD error = rename_to(candidate);
        for (char letter = 'a'; error == ERROR_ALREADY_EXISTS && letter <= 'z'; ++letter) {
            if (lettered_name(candidate, new_path, letter)) {
                TraceLog.log_error(ERROR_FILENAME_EXCED_RANGE, "crcren():%s", shown(new_path));
                goto out;
            }
            error = rename_to(candidate);
        }
        if (error != ERROR_SUCCESS) {
            TraceLog.log_error(error, "MoveFile()");
            goto out;
        }
    }

    TraceLog.log("\t変換前 \"%s\"", shown(path));
    TraceLog.log("\t変換後 \"%s\"", shown(candidate));
    TraceLog.log("*** crcren 正常終了 ***");
    if (crc)
        *crc = value;
    if (new_name)
        text_copy(new_name, 1024, utf8_file_name(candidate));
    rc = 0;
out:
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return rc;
}

static int crcren_path(run_context &ctx, const char *path, DWORD *crc, char *new_name) {
    int slash = utf8_last_backslash(path);
    path_buf folder;
    if (copy_text(folder, path)) {
        TraceLog.log("パスが長すぎるため除外:%s", shown(path));
        return 1;
    }
    ((char *)folder)[slash + 1] = 0;
    return crcren(ctx, folder, path + slash + 1, crc, new_name, false);
}

int rename_path(run_context &ctx, const char *path) {
    // A user may drop what a folder window shows of a system folder: Windows' own items stay as they are.
    if (windows_own_path(path)) {
        TraceLog.log("Windowsが管理する項目のため除外:%s", shown(path));
        return 1;
    }
    return crcren_path(ctx, path, NULL, NULL);
}

int crcren(const char *path, DWORD *crc, char *new_name, progress_fn progress) {
    run_context ctx = run_context::unpaced(progress);
    ctx.take_template();
    return crcren_path(ctx, path, crc, new_name);
}
