// The runs' reports: lines kept in memory while the run goes on, written in one piece at its end.
#include "veltdup.h"

#include "report_file.h"
#include "sysname.h"

#include <cstring>
#include <new>

// path_ starts as an empty string and data_ as null, so write() does nothing unless the program's
// path could be built, and the first add allocates the buffer.
report_file::report_file(const char *file_name, const char *going_without) : path_(), data_(NULL), used_(0) {
    beside_program(path_, file_name, going_without);
}

report_file::~report_file() {
    heap_free(data_);
}

void report_file::add(const char *a, const char *b, const char *c, const char *d) {
    // The trailing "\r\n" part ends every line, and null parts count as zero bytes. For example,
    // add("a", NULL, "bc") stores the five bytes "abc\r\n".
    const char *parts[] = {a, b, c, d, "\r\n"};
    SIZE_T length = 0;
    for (const char *p : parts)
        length += p ? lstrlenA(p) : 0;
    // The +1 keeps room for the NUL written after the last line. When the line does not fit, the
    // growth asks for at least 4096 spare bytes. If that fails, the line is dropped and the
    // earlier lines stay as they were.
    if (used_ + length + 1 > heap_size(data_)) {
        char *grown = (char *)heap_grow_logged(data_, grown_size(heap_size(data_), length + 4096));
        if (!grown)
            return;
        data_ = grown;
    }
    for (const char *p : parts) {
        if (!p)
            continue;
        SIZE_T n = lstrlenA(p);
        CopyMemory(data_ + used_, p, n);
        used_ += n;
    }
    data_[used_] = 0;
}

// The code page 932 form of the UTF-8 lines, when it stands for exactly the same text: new[] bytes and their
// count, or null.
static char *as_cp932(const char *utf8, SIZE_T bytes, int *cp932_bytes) {
    int chars = MultiByteToWideChar(CP_UTF8, 0, utf8, (int)bytes, NULL, 0);
    WCHAR *wide = new (std::nothrow) WCHAR[chars + 1];
    WCHAR *back = new (std::nothrow) WCHAR[chars + 1];
    // Each UTF-16 unit becomes at most two CP932 bytes, which is why the buffer holds chars * 2
    // bytes.
    char *cp932 = new (std::nothrow) char[chars * 2 + 1];
    bool held = wide && back && cp932;
    if (held) {
        MultiByteToWideChar(CP_UTF8, 0, utf8, (int)bytes, wide, chars);
        BOOL used_default = FALSE;
        *cp932_bytes = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, chars, cp932, chars * 2, NULL,
                                           &used_default);
        // The round trip must give back every UTF-16 unit unchanged. A character that had to be
        // replaced with a default, or bytes that do not decode, send the file to UTF-8.
        held = !used_default &&
               MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, cp932, *cp932_bytes, back, chars) == chars &&
               memcmp(back, wide, chars * sizeof(WCHAR)) == 0;
    }
    delete[] wide;
    delete[] back;
    if (!held) {
        delete[] cp932;
        return NULL;
    }
    return cp932;
}

void report_file::write() {
    if (!path_[0])
        return;
    HANDLE file = open_program_file(path_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    CREATE_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) {
        TraceLog.log_error(GetLastError(), "CreateFile():%s", path_);
        return;
    }
    DWORD written = 0;
    int cp932_bytes = 0;
    // With no lines, nothing is converted or written, and CREATE_ALWAYS has already left the file
    // empty.
    char *cp932 = used_ ? as_cp932(data_, used_, &cp932_bytes) : NULL;
    BOOL ok = TRUE;
    if (cp932) {
        ok = WriteFile(file, cp932, (DWORD)cp932_bytes, &written, NULL);
    } else if (used_ > 0) {
        static const char bom[] = "\xEF\xBB\xBF";
        ok = WriteFile(file, bom, 3, &written, NULL) && WriteFile(file, data_, (DWORD)used_, &written, NULL);
    }
    if (!ok)
        TraceLog.log_error(GetLastError(), "WriteFile():%s", path_);
    delete[] cp932;
    CloseHandle(file);
}
