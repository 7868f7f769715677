// The one rule for names that come in from the system: taken in UTF-16, used only when the code page holds
// them exactly.
#include "veltdup.h"

#include "sysname.h"

#include <cstring>
#include <cwchar>
#include <new>

// The program's own path, its settings and its texts are code page 932 whatever the system's: a name that
// passes the check is converted back with the same table by every wide call made with it, so it reaches
// exactly this file.
static const UINT s_code_page = 932;
static const size_t s_max_name_bytes = 1024;

int name_from_wide(const WCHAR *wide, char *dst, size_t cap) {
    if (cap == 0)
        return NAME_TOO_LONG;
    dst[0] = 0;
    if (cap > s_max_name_bytes)
        cap = s_max_name_bytes;
    // No best fit: a character without its own code comes out as the default character, and says so.
    BOOL used_default = FALSE;
    int bytes =
        WideCharToMultiByte(s_code_page, WC_NO_BEST_FIT_CHARS, wide, -1, dst, (int)cap, NULL, &used_default);
    if (bytes == 0) {
        DWORD error = GetLastError();
        dst[0] = 0;
        return error == ERROR_INSUFFICIENT_BUFFER ? NAME_TOO_LONG : NAME_NOT_CP932;
    }
    // And back: only a text that gives the very same UTF-16 name is that name. This also catches a best fit
    // that a system makes in spite of the flag.
    WCHAR back[s_max_name_bytes + 1];
    int chars =
        MultiByteToWideChar(s_code_page, MB_ERR_INVALID_CHARS, dst, -1, back, (int)(sizeof(back) / 2));
    if (used_default || chars == 0 || wcscmp(back, wide) != 0) {
        dst[0] = 0;
        return NAME_NOT_CP932;
    }
    return NAME_HELD;
}

void name_for_log(const WCHAR *wide, char *dst, size_t cap) {
    if (cap == 0)
        return;
    dst[0] = 0;
    size_t used = 0;
    for (size_t i = 0; wide[i];) {
        // One character at a time, a surrogate pair being one: what does not come back unchanged is a "?".
        int units = (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
                        ? 2
                        : 1;
        char bytes[8];
        WCHAR back[4];
        BOOL used_default = FALSE;
        int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide + i, units, bytes, sizeof(bytes), NULL,
                                    &used_default);
        int m = n > 0 ? MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes, n, back, 4) : 0;
        if (n <= 0 || used_default || m != units || wmemcmp(back, wide + i, units) != 0) {
            bytes[0] = '?';
            n = 1;
        }
        if (used + n >= cap)
            break;
        CopyMemory(dst + used, bytes, n);
        used += n;
        i += units;
    }
    dst[used] = 0;
}

int wide_from_name(const char *name, WCHAR *dst, size_t cap) {
    if (cap == 0)
        return 1;
    int chars = MultiByteToWideChar(s_code_page, 0, name, -1, dst, (int)cap);
    if (chars == 0) {
        dst[0] = 0;
        return 1;
    }
    return 0;
}

// Names inside the runs

int utf8_from_wide(const WCHAR *wide, char *dst, size_t cap) {
    if (cap == 0)
        return NAME_TOO_LONG;
    dst[0] = 0;
    int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, dst, (int)cap, NULL, NULL);
    if (bytes == 0) {
        DWORD error = GetLastError();
        dst[0] = 0;
        return error == ERROR_INSUFFICIENT_BUFFER ? NAME_TOO_LONG : NAME_NOT_UTF16;
    }
    return NAME_HELD;
}

// The directory calls refuse a path of MAX_PATH - 12 characters or more without the "\\?\" form.
static const int s_long_from = MAX_PATH - 12;

wide_path::wide_path(const char *utf8) : short_(), long_(NULL), text_(short_), ok_(false) {
    int chars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, short_, MAX_PATH + 8);
    if (chars > 0 && chars - 1 < s_long_from) {
        ok_ = true;
        return;
    }
    if (chars == 0 && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        short_[0] = 0;
        return; // not UTF-8: the last error says so
    }
    // Long: made full (the "\\?\" form takes a path literally: no "..", no trailing dots dropped), then given
    // the prefix. A path that already has it is taken as it is.
    WCHAR *given = new (std::nothrow) WCHAR[PATH_CHARS + 1];
    WCHAR *full = new (std::nothrow) WCHAR[PATH_CHARS + 1];
    long_ = new (std::nothrow) WCHAR[PATH_CHARS + 9];
    short_[0] = 0;
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    if (given && full && long_ &&
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, given, PATH_CHARS + 1) > 0) {
        if (wcsncmp(given, L"\\\\?\\", 4) == 0) {
            lstrcpyW(long_, given);
            ok_ = true;
        } else {
            DWORD length = GetFullPathNameW(given, PATH_CHARS + 1, full, NULL);
            bool unc = full[0] == L'\\' && full[1] == L'\\';
            // \\server\share\x becomes \\?\UNC\server\share\x.
            ok_ = length > 0 && length + (unc ? 6 : 4) <= PATH_CHARS;
            if (ok_) {
                lstrcpyW(long_, unc ? L"\\\\?\\UNC\\" : L"\\\\?\\");
                lstrcatW(long_, unc ? full + 2 : full);
            } else {
                SetLastError(ERROR_FILENAME_EXCED_RANGE);
            }
        }
    }
    delete[] given;
    delete[] full;
    if (long_)
        text_ = long_;
}

wide_path::~wide_path() {
    delete[] long_;
}

const char *shown(const char *utf8) {
    static char s_ring[8][1024];
    static int s_next;
    char *out = s_ring[s_next];
    s_next = (s_next + 1) % 8;
    out[0] = 0;
    if (!utf8)
        return out;
    // What a line can show at most: the start of the text, cut before a whole character.
    const size_t most = 2048;
    size_t length = lstrlenA(utf8);
    if (length > most) {
        length = most;
        while (length > 0 && ((unsigned char)utf8[length] & 0xC0) == 0x80)
            --length;
    }
    // Most names are ASCII, the same bytes in both; most others the code page holds whole. Only the rest is
    // shown character by character. (Trace lines are made for every file, logged or not.)
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i)
        ascii = (unsigned char)utf8[i] < 0x80;
    if (ascii) {
        size_t kept = length < sizeof(s_ring[0]) ? length : sizeof(s_ring[0]) - 1;
        CopyMemory(out, utf8, kept);
        out[kept] = 0;
        return out;
    }
    WCHAR wide[most + 1];
    int chars = MultiByteToWideChar(CP_UTF8, 0, utf8, (int)length, wide, most);
    wide[chars > 0 ? chars : 0] = 0;
    BOOL used_default = FALSE;
    if (WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, -1, out, sizeof(s_ring[0]), NULL,
                            &used_default) > 0 &&
        !used_default)
        return out;
    name_for_log(wide, out, sizeof(s_ring[0]));
    return out;
}

int utf8_path_chars(const char *path) {
    int chars = MultiByteToWideChar(CP_UTF8, 0, path, -1, NULL, 0);
    return chars > 0 ? chars - 1 : 0;
}

// Room for the "\\?\UNC\" form within the system's limit.
bool path_fits_system(const char *path) {
    return utf8_path_chars(path) + 8 < (int)PATH_CHARS;
}

// The Japanese locale explicitly: the keeper of a group must be the same file whatever the system's locale.
static const LCID s_order_locale = MAKELCID(MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN), SORT_DEFAULT);

int order_names(const char *a, const char *b) {
    int order = 0;
    WCHAR short_a[MAX_PATH], short_b[MAX_PATH];
    int length_a = MultiByteToWideChar(CP_UTF8, 0, a, -1, short_a, MAX_PATH);
    int length_b = MultiByteToWideChar(CP_UTF8, 0, b, -1, short_b, MAX_PATH);
    if (length_a > 0 && length_b > 0) {
        order = CompareStringW(s_order_locale, 0, short_a, -1, short_b, -1) - CSTR_EQUAL;
    } else {
        WCHAR *long_a = new (std::nothrow) WCHAR[PATH_CHARS + 1];
        WCHAR *long_b = new (std::nothrow) WCHAR[PATH_CHARS + 1];
        if (long_a && long_b && MultiByteToWideChar(CP_UTF8, 0, a, -1, long_a, PATH_CHARS + 1) > 0 &&
            MultiByteToWideChar(CP_UTF8, 0, b, -1, long_b, PATH_CHARS + 1) > 0)
            order = CompareStringW(s_order_locale, 0, long_a, -1, long_b, -1) - CSTR_EQUAL;
        delete[] long_a;
        delete[] long_b;
    }
    return order != 0 ? order : strcmp(a, b);
}

// Listing

dir_listing::dir_listing() : found(), name(), held(NAME_HELD), search_(INVALID_HANDLE_VALUE) {}

dir_listing::~dir_listing() {
    close();
}

void dir_listing::close() {
    if (search_ != INVALID_HANDLE_VALUE)
        FindClose(search_);
    search_ = INVALID_HANDLE_VALUE;
}

void dir_listing::take_name() {
    held = utf8_from_wide(found.cFileName, name);
}

bool dir_listing::first(const char *pattern) {
    close();
    wide_path wide(pattern);
    if (!wide.ok())
        return false;
    search_ = FindFirstFileW(wide, &found);
    if (search_ == INVALID_HANDLE_VALUE)
        return false;
    take_name();
    return true;
}

bool dir_listing::next() {
    if (search_ == INVALID_HANDLE_VALUE || !FindNextFileW(search_, &found))
        return false;
    take_name();
    return true;
}

bool dir_listing::is_dot() const {
    const WCHAR *n = found.cFileName;
    return n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0));
}

bool dir_listing::windows_own() const {
    return windows_own_item(found);
}

void dir_listing::log_windows_own(const char *folder) const {
    char name_shown[520];
    name_for_log(found.cFileName, name_shown);
    TraceLog.log("Windowsが管理する項目のため除外:%s%s", shown(folder), name_shown);
}

void dir_listing::log_refused(const char *folder) const {
    char name_shown[520];
    name_for_log(found.cFileName, name_shown);
    if (held == NAME_TOO_LONG)
        TraceLog.log("パスが長すぎるため除外:%s%s", shown(folder), name_shown);
    else
        TraceLog.log("名前を読み取れないため除外:%s%s", shown(folder), name_shown);
}

// The program's own path

int module_path(HMODULE module, char (&path)[520]) {
    WCHAR wide[1024];
    ZeroMemory(path, sizeof(path));
    DWORD n = GetModuleFileNameW(module, wide, sizeof(wide) / sizeof(wide[0]));
    if (n == 0)
        return -1;
    if (n >= sizeof(wide) / sizeof(wide[0])) // cut short: it names no file
        return NAME_TOO_LONG;
    return name_from_wide(wide, path);
}

HANDLE open_program_file(const char *path, DWORD access, DWORD share, DWORD disposition) {
    WCHAR wide[1024];
    if (wide_from_name(path, wide)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(wide, access, share, NULL, disposition, FILE_ATTRIBUTE_NORMAL, NULL);
}

void log_unused_name(int held, const WCHAR *wide, const char *call) {
    char name_shown[1024];
    name_for_log(wide, name_shown);
    if (held == NAME_TOO_LONG)
        TraceLog.log_error(ERROR_FILENAME_EXCED_RANGE, "%s:%s", call, name_shown);
    else
        TraceLog.log("名前を読み取れないため除外:%s", name_shown);
}

const char skipped_names_line[] = "名前を読み取れないため対象外　%10d件\n";
const char windows_own_line[] = "Windowsが管理する項目のため対象外　%10d件\n";

// Windows' own folders. The Recycle Bin keeps deleted files under $R… names that its restore needs; a copy
// there taken for the kept one would leave the user with nothing once the bin is emptied.
static const WCHAR *const s_windows_folders[] = {L"$RECYCLE.BIN", L"RECYCLER", L"System Volume Information"};

// Names on disk compare without regard to letter case, by the file system's own upper-casing, never by the
// locale's order.
static bool is_windows_folder_name(const WCHAR *name, int length) {
    for (const WCHAR *folder : s_windows_folders)
        if (CompareStringOrdinal(name, length, folder, -1, TRUE) == CSTR_EQUAL)
            return true;
    return false;
}

bool windows_own_item(const WIN32_FIND_DATAW &found) {
    const DWORD hidden_system = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if ((found.dwFileAttributes & hidden_system) == hidden_system)
        return true;
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && is_windows_folder_name(found.cFileName, -1);
}

bool windows_own_path(const char *path) {
    wide_path wide(path);
    if (!wide.ok())
        return false; // such a path is refused on its own before any call
    DWORD attributes = GetFileAttributesW(wide);
    const DWORD hidden_system = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & hidden_system) == hidden_system)
        return true;
    // Each folder on the way, the drive aside; in UTF-16 a backslash is always a separator.
    int start = 0;
    for (int i = 0; wide[i]; ++i) {
        if (wide[i] != L'\\')
            continue;
        if (i > start && is_windows_folder_name(wide + start, i - start))
            return true;
        start = i + 1;
    }
    return false;
}

void log_module_path_refused(int result, const char *going_without) {
    WCHAR wide[1024];
    char shown[520];
    DWORD error = GetLastError();
    DWORD n = GetModuleFileNameW(NULL, wide, sizeof(wide) / sizeof(wide[0]));
    wide[n < sizeof(wide) / sizeof(wide[0]) ? n : 0] = 0;
    name_for_log(wide, shown);
    if (result == NAME_NOT_CP932)
        TraceLog.log("プログラムのパスをCP932で表せないため%sを使いません:%s", going_without, shown);
    else if (result == NAME_TOO_LONG)
        TraceLog.log("プログラムのパスが長すぎるため%sを使いません:%s", going_without, shown);
    else
        TraceLog.log_error(error, "GetModuleFileName()");
}

void beside_program(char (&path)[520], const char *name, const char *going_without) {
    int held = module_path(NULL, path);
    if (held != NAME_HELD) {
        log_module_path_refused(held, going_without);
        path[0] = 0;
        return;
    }
    path[last_backslash(path) + 1] = 0;
    if (append_text(path, name)) {
        TraceLog.log("パスが長すぎるため除外:%s", path);
        path[0] = 0;
    }
}

// Fields

// Long enough for any text a field of ours can sensibly hold; a longer one is refused, never cut.
static const int s_field_chars = 1024;

static int field_wide(HWND field, WCHAR (&wide)[s_field_chars + 1]) {
    ZeroMemory(wide, sizeof(wide));
    if (!field)
        return NAME_HELD; // a missing control reads as an empty text
    LRESULT length = SendMessageW(field, WM_GETTEXTLENGTH, 0, 0);
    SendMessageW(field, WM_GETTEXT, s_field_chars + 1, (LPARAM)wide); // cut when longer: only to be shown
    return length > s_field_chars ? NAME_TOO_LONG : NAME_HELD;
}

int name_from_field(HWND field, char *dst, size_t cap) {
    WCHAR wide[s_field_chars + 1];
    if (cap > 0)
        dst[0] = 0;
    if (field_wide(field, wide) != NAME_HELD)
        return NAME_TOO_LONG;
    return name_from_wide(wide, dst, cap);
}

int utf8_from_field(HWND field, path_buf &dst) {
    dst.clear();
    if (!field)
        return NAME_HELD;
    LRESULT length = SendMessageW(field, WM_GETTEXTLENGTH, 0, 0);
    if (length >= (LRESULT)PATH_CHARS)
        return NAME_TOO_LONG;
    WCHAR *wide = new (std::nothrow) WCHAR[length + 1];
    if (!wide)
        return NAME_TOO_LONG;
    wide[0] = 0;
    SendMessageW(field, WM_GETTEXT, length + 1, (LPARAM)wide);
    int held = utf8_from_wide(wide, dst);
    delete[] wide;
    return held;
}

void field_for_log(HWND field, char *dst, size_t cap) {
    WCHAR wide[s_field_chars + 1];
    field_wide(field, wide);
    name_for_log(wide, dst, cap);
}
