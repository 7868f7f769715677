// The settings file, read and written byte for byte in CP932 whatever the system's code page.
#include "veltdup.h"

#include "profile_file.h"
#include "sysname.h"

// Where key stands in the first section named section.
struct profile_spot {
    bool section_found;
    size_t section_end; // after the section's last line that is not blank: where a new key goes
    bool key_found;
    size_t line_start, line_end; // the key's line, without its line break
    size_t name_start, name_end; // the key's name as written
    bool has_value;
    size_t value_start, value_end; // without blanks and quotes
};

// CR and LF end a line; ^Z, which old editors left at the end of a file, is a blank too. None of them is ever
// the second byte of a double-byte character (those are 0x40 and above).
static bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n' || c == 0x1A;
}

static void trim(const char *text, size_t *start, size_t *end) {
    while (*start < *end && is_blank(text[*start]))
        ++*start;
    while (*end > *start && is_blank(text[*end - 1]))
        --*end;
}

// Our section and key names are ASCII, and no byte of a double-byte character is an ASCII letter's lead.
static bool same_name(const char *text, size_t start, size_t end, const char *name) {
    size_t length = lstrlenA(name);
    if (end - start != length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        char a = text[start + i], b = name[i];
        if (a >= 'A' && a <= 'Z')
            a = (char)(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = (char)(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

// The last "]" of the line that is a character of its own (0x5D is also the second byte of ゾ, 転, 脳...),
// or end.
static size_t last_bracket(const char *text, size_t start, size_t end) {
    size_t found = end;
    for (size_t i = start; i < end;) {
        if (is_lead_byte((unsigned char)text[i]) && i + 1 < end) {
            i += 2;
            continue;
        }
        if (text[i] == ']')
            found = i;
        ++i;
    }
    return found;
}

static void take_key(const char *text, size_t line_start, size_t line_end, size_t start, size_t end,
                     profile_spot *spot) {
    size_t equals = start;
    while (equals < end && text[equals] != '=') // "=" is below 0x40: never a second byte
        ++equals;
    size_t name_end = equals;
    trim(text, &start, &name_end);
    spot->key_found = true;
    spot->line_start = line_start;
    spot->line_end = line_end;
    spot->name_start = start;
    spot->name_end = name_end;
    spot->has_value = equals < end;
    if (!spot->has_value)
        return;
    size_t value_start = equals + 1, value_end = end;
    trim(text, &value_start, &value_end);
    char quote = value_end - value_start >= 2 ? text[value_start] : 0;
    if ((quote == '"' || quote == '\'') && text[value_end - 1] == quote) {
        ++value_start;
        --value_end;
    }
    spot->value_start = value_start;
    spot->value_end = value_end;
}

static void find_spot(const char *text, size_t length, const char *section, const char *key,
                      profile_spot *spot) {
    ZeroMemory(spot, sizeof(*spot));
    bool inside = false;
    for (size_t pos = 0; pos < length;) {
        size_t line_start = pos, line_end = pos;
        while (line_end < length && text[line_end] != '\r' && text[line_end] != '\n')
            ++line_end;
        size_t next = line_end;
        if (next < length && text[next] == '\r')
            ++next;
        if (next < length && text[next] == '\n') // LF, or the LF of CR LF
            ++next;
        pos = next;

        size_t start = line_start, end = line_end;
        trim(text, &start, &end);
        if (start == end)
            continue;
        size_t bracket = text[start] == '[' ? last_bracket(text, start + 1, end) : end;
        if (bracket < end) {
            if (spot->section_found)
                return; // only the first section of the name counts
            size_t name_start = start + 1, name_end = bracket;
            trim(text, &name_start, &name_end);
            inside = same_name(text, name_start, name_end, section);
            if (inside) {
                spot->section_found = true;
                spot->section_end = next;
            }
            continue;
        }
        if (!inside)
            continue;
        spot->section_end = next;
        if (spot->key_found)
            continue;
        profile_spot candidate = *spot;
        take_key(text, line_start, line_end, start, end, &candidate);
        if (same_name(text, candidate.name_start, candidate.name_end, key))
            *spot = candidate;
    }
}

// The whole file into a heap block with a NUL after its end; null with the last error set when it cannot be
// read. A settings file is a few lines: one far larger is not ours to rewrite, and is refused.
static const LONGLONG s_max_file_bytes = 1 << 20;

static char *read_whole(HANDLE file, size_t *length) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size))
        return NULL;
    if (size.QuadPart > s_max_file_bytes) {
        SetLastError(ERROR_FILE_TOO_LARGE);
        return NULL;
    }
    DWORD bytes = (DWORD)size.QuadPart;
    char *text = (char *)heap_grow_logged(NULL, bytes + 1);
    if (!text)
        return NULL;
    DWORD got = 0;
    BOOL read = bytes == 0 || ReadFile(file, text, bytes, &got, NULL);
    if (!read || (bytes > 0 && got != bytes)) {
        DWORD error = read ? ERROR_HANDLE_EOF : GetLastError(); // a file that shrank meanwhile
        heap_free(text);
        SetLastError(error);
        return NULL;
    }
    *length = bytes;
    return text;
}

// Whole characters only: a cut inside one would leave a lead byte that swallows the next byte of whatever
// follows.
static int copy_span(const char *src, size_t length, char *dst, size_t cap) {
    if (cap == 0)
        return 1;
    size_t fit = text_fit(src, length < cap - 1 ? length : cap - 1);
    CopyMemory(dst, src, fit);
    dst[fit] = 0;
    return fit < length && src[fit] != 0 ? 1 : 0;
}

int profile_read(const char *path, const char *section, const char *key, const char *fallback, char *dst,
                 size_t cap) {
    char *text = NULL;
    size_t length = 0;
    DWORD error = NO_ERROR;
    HANDLE file = open_program_file(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
    } else {
        text = read_whole(file, &length);
        error = text ? NO_ERROR : GetLastError();
        CloseHandle(file);
    }
    profile_spot spot;
    ZeroMemory(&spot, sizeof(spot));
    if (text)
        find_spot(text, length, section, key, &spot);
    int cut = spot.key_found && spot.has_value
                  ? copy_span(text + spot.value_start, spot.value_end - spot.value_start, dst, cap)
                  : copy_span(fallback, lstrlenA(fallback), dst, cap);
    heap_free(text);
    SetLastError(error);
    return cut;
}

static void put(char *out, size_t *used, const char *src, size_t length) {
    CopyMemory(out + *used, src, length);
    *used += length;
}

static void put_text(char *out, size_t *used, const char *src) {
    put(out, used, src, lstrlenA(src));
}

// A line added after the file's last line needs that line ended first.
static void end_line_before(const char *text, size_t at, char *out, size_t *used) {
    if (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r')
        put_text(out, used, "\r\n");
}

// The new text into out, which holds length plus the room the caller counted; its length.
static size_t edit(const char *text, size_t length, const char *section, const char *key, const char *value,
                   size_t value_length, char *out) {
    profile_spot spot;
    find_spot(text, length, section, key, &spot);
    size_t used = 0;
    if (spot.key_found) {
        put(out, &used, text, spot.line_start);
        put(out, &used, text + spot.name_start, spot.name_end - spot.name_start);
        put_text(out, &used, "=");
        put(out, &used, value, value_length);
        put(out, &used, text + spot.line_end, length - spot.line_end);
        return used;
    }
    size_t at = spot.section_found ? spot.section_end : length;
    put(out, &used, text, at);
    end_line_before(text, at, out, &used);
    if (!spot.section_found) {
        put_text(out, &used, "[");
        put_text(out, &used, section);
        put_text(out, &used, "]\r\n");
    }
    put_text(out, &used, key);
    put_text(out, &used, "=");
    put(out, &used, value, value_length);
    put_text(out, &used, "\r\n");
    put(out, &used, text + at, length - at);
    return used;
}

// The file is open for reading and writing; it is rewritten from its start.
static DWORD rewrite(HANDLE file, const char *section, const char *key, const char *value,
                     size_t value_length) {
    size_t length = 0;
    char *text = read_whole(file, &length);
    if (!text)
        return GetLastError();
    DWORD error = NO_ERROR;
    size_t room = length + lstrlenA(section) + lstrlenA(key) + value_length + 16;
    char *out = (char *)heap_grow_logged(NULL, room);
    if (!out) {
        error = GetLastError();
    } else {
        size_t used = edit(text, length, section, key, value, value_length, out);
        DWORD written = 0;
        if (SetFilePointer(file, 0, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
            !WriteFile(file, out, (DWORD)used, &written, NULL) || !SetEndOfFile(file))
            error = GetLastError();
    }
    heap_free(out);
    heap_free(text);
    return error;
}

DWORD profile_write(const char *path, const char *section, const char *key, const char *value) {
    while (*value && is_blank(*value))
        ++value;
    // A line break in the value would end its line and make the rest a line of its own.
    size_t value_length = 0;
    while (value[value_length] && value[value_length] != '\r' && value[value_length] != '\n')
        ++value_length;
    DWORD error = NO_ERROR;
    HANDLE file = open_program_file(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
    } else {
        error = rewrite(file, section, key, value, value_length);
        CloseHandle(file);
    }
    SetLastError(error);
    return error;
}
