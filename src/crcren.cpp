// The CRC rename of one file: computes its CRC-32 and renames it after the name template, unless the path
// already carries that CRC; a lettered name is taken when the template's name is in use.
#include "veltdup.h"
#include "crcren.h"
#include "crctag.h"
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

int crcren(const char *path, DWORD *crc, char *new_name, progress_fn progress, const char *listed_name) {
    char new_path[1024];
    char candidate[1024];
    DWORD value = 0;
    ZeroMemory(new_path, sizeof(new_path));
    ZeroMemory(candidate, sizeof(candidate));

    TraceLog.log("CRC計算中:%s", path);
    TraceLog.log("\tGetFileAttributes()によるファイル存在確認");
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        TraceLog.log("*** crcren 終了(ファイルがありません) ***");
        return 1;
    }

    TraceLog.log("\tCRC32の計算");
    if (file_crc32(path, &value, progress) != 0)
        return 1; // the CRC engine logged its own error; a cancel is silent

    // The whole path counts, so a file inside a directory named after its CRC is left alone too.
    TraceLog.log("\tすでに値が設定されていないか確認");
    if (check_crc_tag(value, path) == 0) {
        TraceLog.log("*** crcren 終了(すでにCRC値が設定されている) ***");
        return 0;
    }

    TraceLog.log("\t変換後のファイル名を作成");
    if (expand_name_template(value, path, new_path, listed_name) != 0)
        return 1;

    // MoveFile never replaces a file: a taken name fails with ERROR_ALREADY_EXISTS and changes nothing.
    TraceLog.log("\tMoveFile()の実行");
    copy_text(candidate, new_path);
    if (!MoveFileA(path, candidate)) {
        DWORD error = GetLastError();
        for (char letter = 'a'; error == ERROR_ALREADY_EXISTS && letter <= 'z'; ++letter) {
            if (lettered_name(candidate, new_path, letter)) {
                TraceLog.log_error(ERROR_FILENAME_EXCED_RANGE, "crcren():%s", new_path);
                return 1;
            }
            error = MoveFileA(path, candidate) ? ERROR_SUCCESS : GetLastError();
        }
        if (error != ERROR_SUCCESS) {
            TraceLog.log_error(error, "MoveFile()");
            return 1;
        }
    }

    TraceLog.log("\t変換前 \"%s\"", path);
    TraceLog.log("\t変換後 \"%s\"", candidate);
    TraceLog.log("*** crcren 正常終了 ***");
    if (crc)
        *crc = value;
    if (new_name)
        text_copy(new_name, 1024, PathFindFileNameA(candidate));
    return 0;
}
