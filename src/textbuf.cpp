// Bounded text helpers; formatting follows the platform's wsprintf conventions.
#include "veltdup.h"

#include <new>

// Code page 932 as the system has it, with the user-defined lead bytes F0-FC that the tag scan leaves out.
bool is_lead_byte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

int last_backslash(const char *text) {
    int found = -1;
    for (int i = 0; text[i];) {
        if (is_lead_byte((unsigned char)text[i]) && text[i + 1]) {
            i += 2;
            continue;
        }
        if (text[i] == '\\')
            found = i;
        ++i;
    }
    return found;
}

// A run makes and drops several path buffers per file: the last few dropped are kept for the next ones
// instead of going back to the heap (one thread: no lock). Only the pages a path touched are ever used.
static char *s_spare[8];
static int s_spare_count;

path_buf::path_buf()
    : data_(s_spare_count > 0 ? s_spare[--s_spare_count] : new (std::nothrow) char[PATH_BYTES]), empty_() {
    if (data_)
        data_[0] = 0;
}

path_buf::~path_buf() {
    if (data_ && s_spare_count < (int)(sizeof(s_spare) / sizeof(s_spare[0])))
        s_spare[s_spare_count++] = data_;
    else
        delete[] data_;
}

int utf8_last_backslash(const char *path) {
    int found = -1;
    for (int i = 0; path[i]; ++i)
        if (path[i] == '\\')
            found = i;
    return found;
}

const char *utf8_find_extension(const char *path) {
    const char *dot = NULL;
    const char *p = path;
    for (; *p; ++p) {
        if (*p == '\\' || *p == ' ')
            dot = NULL;
        else if (*p == '.')
            dot = p;
    }
    return dot ? dot : p;
}

const char *utf8_file_name(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if ((*p == '\\' || *p == '/' || *p == ':') && p[1] && p[1] != '\\' && p[1] != '/')
            name = p + 1;
    return name;
}

bool ends_with_backslash(const char *text) {
    int at = last_backslash(text);
    return at >= 0 && text[at + 1] == 0;
}

// A character the code page has no code for becomes "?", never a best fit: ¥ would become a backslash, a
// folder separator in a name made from the text.
int text_from_field(HWND field, char *dst, size_t cap, const char *key) {
    int got = text_of_window(field, dst, cap);
    if (got & TEXT_CUT)
        TraceLog.log("%s: %d バイトで切りました", key, lstrlenA(dst));
    if (got & TEXT_REPLACED)
        TraceLog.log("%s: CP932で表せない文字を?にしました", key);
    return got & TEXT_CUT ? 1 : 0;
}

size_t text_fit(const char *text, size_t limit) {
    size_t i = 0;
    while (i < limit && text[i]) {
        size_t step = (is_lead_byte((unsigned char)text[i]) && text[i + 1]) ? 2 : 1;
        if (i + step > limit)
            break;
        i += step;
    }
    return i;
}

int text_copy(char *dst, size_t cap, const char *src) {
    if (cap == 0)
        return 1;
    dst[0] = 0;
    return text_append(dst, cap, src);
}

int text_append(char *dst, size_t cap, const char *src) {
    if (cap == 0)
        return 1;
    size_t used = lstrlenA(dst);
    if (used >= cap) // not terminated inside its buffer: treat it as full
        used = cap - 1;
    if (!src)
        src = "";
    size_t room = cap - 1 - used;
    size_t n = text_fit(src, room);
    CopyMemory(dst + used, src, n);
    dst[used + n] = 0;
    return src[n] ? 1 : 0;
}

int text_vformat(char *dst, size_t cap, const char *fmt, va_list args) {
    if (cap == 0)
        return 1;
    // One byte more than the caller has tells a cut apart from an exact fit.
    char scratch[4096];
    size_t size = cap < sizeof(scratch) ? cap + 1 : sizeof(scratch);
    scratch[0] = 0;
    wvnsprintfA(scratch, (int)size, fmt ? fmt : "", args);
    scratch[size - 1] = 0;
    return text_copy(dst, cap, scratch) || lstrlenA(scratch) >= (int)sizeof(scratch) - 1;
}

int text_format(char *dst, size_t cap, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int cut = text_vformat(dst, cap, fmt, args);
    va_end(args);
    return cut;
}
