// The CrcTag inside a file name, and the name template that builds a file's new name.
#include "veltdup.h"
#include "crctag.h"
#include "sysname.h"

#include <cwchar>
#include <new>

// Lead bytes as the tag syntax defines them, 81-9F and E0-EF: not the user-defined F0-FC of is_lead_byte.
const unsigned char lead_byte_table[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 00
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 10
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 20
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 30
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 40
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 50
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 60
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 70
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 80
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // A0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // B0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // C0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // D0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // E0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // F0
};

// Second bytes of a double-byte character: 40-7E and 80-FC. "[" and the hex letters are among them.
const unsigned char trail_byte_table[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 00
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 10
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 20
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 30
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 40
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 50
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 60
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, // 70
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 80
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // 90
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // A0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // B0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // C0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // D0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, // E0
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, // F0
};

// ASCII hexadecimal digits: the digit's value plus one; 0 for every other byte.
const unsigned char hex_value_table[256] = {
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0,  0, 0, 0, 0, 0, 0, // 00
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0,  0, 0, 0, 0, 0, 0, // 10
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0,  0, 0, 0, 0, 0, 0, // 20
    1, 2,  3,  4,  5,  6,  7,  8, 9, 10, 0, 0, 0, 0, 0, 0, // 30
    0, 11, 12, 13, 14, 15, 16, 0, 0, 0,  0, 0, 0, 0, 0, 0, // 40
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0,  0, 0, 0, 0, 0, 0, // 50
    0, 11, 12, 13, 14, 15, 16, 0, 0, 0,  0, 0, 0, 0, 0, 0, // 60
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0,  0, 0, 0, 0, 0, 0, // 70
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0,  0, 0, 0, 0, 0, 0, // 80
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0,  0, 0, 0, 0, 0, 0, // 90
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0,  0, 0, 0, 0, 0, 0, // A0
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0,  0, 0, 0, 0, 0, 0, // B0
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0,  0, 0, 0, 0, 0, 0, // C0
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0,  0, 0, 0, 0, 0, 0, // D0
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0,  0, 0, 0, 0, 0, 0, // E0
    0, 0,  0,  0,  0,  0,  0,  0, 0, 0,  0, 0, 0, 0, 0, 0, // F0
};

// Bit 0 opens a tag, bit 1 closes one, the bits above are the pair class: only the square brackets.
const unsigned char bracket_table[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 00
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 10
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 20
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 30
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 40
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, // 50
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 60
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 70
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 80
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 90
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // A0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // B0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // C0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // D0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // E0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // F0
};

// The scan of a code page 932 text steps over whole double-byte characters: "[" and the hex letters are also
// valid second bytes, and a "[" that is the second half of a Japanese character must never start a tag.
// Every later match replaces the earlier one, so the tag furthest to the right wins. With lead_bytes false
// the text is UTF-8, where no byte of a multi-byte character is below 0x80: every "[" is one.
static int scan_crc_tag(const char *text, bool lead_bytes, DWORD *value, int *position) {
    const unsigned char *s = (const unsigned char *)text;
    int length = lstrlenA(text);
    int found = 0;
    DWORD found_value = 0;
    int found_at = 0;
    for (int i = 0; i + 10 <= length;) {
        if (lead_bytes && lead_byte_table[s[i]] && trail_byte_table[s[i + 1]]) {
            i += 2;
            continue;
        }
        unsigned char open = bracket_table[s[i]], close = bracket_table[s[i + 9]];
        if ((open & 1) && (close & 2) && (open & ~3) == (close & ~3)) {
            DWORD v = 0;
            int k = 1;
            for (; k <= 8 && hex_value_table[s[i + k]]; ++k)
                v = (v << 4) | (DWORD)(hex_value_table[s[i + k]] - 1);
            if (k > 8) {
                found = 1;
                found_value = v;
                found_at = i;
            }
        }
        ++i;
    }
    if (!found)
        return 1;
    *value = found_value;
    if (position)
        *position = found_at;
    return 0;
}

// A name code page 932 holds gets the scan of its code page 932 form, lead-byte rules and all, so its tag is
// the one it always was; any other name is read character by character. position is an offset in the UTF-8
// text.
int find_crc_tag(const char *text, DWORD *value, int *position) {
    bool ascii = true;
    for (const char *p = text; *p && ascii; ++p)
        ascii = (unsigned char)*p < 0x80;
    if (ascii)
        return scan_crc_tag(text, true, value, position);
    // A file name fits the stack; a whole long path goes to the heap.
    const size_t stack_chars = 1024;
    size_t chars = (size_t)lstrlenA(text) + 1;
    WCHAR stack_wide[stack_chars], stack_back[stack_chars];
    char stack_cp932[stack_chars * 2];
    bool small = chars <= stack_chars;
    WCHAR *wide = small ? stack_wide : new (std::nothrow) WCHAR[chars];
    WCHAR *back = small ? stack_back : new (std::nothrow) WCHAR[chars];
    char *cp932 = small ? stack_cp932 : new (std::nothrow) char[chars * 2];
    int rc = 1;
    if (!wide || !cp932 || !back || MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, (int)chars) == 0) {
        rc = scan_crc_tag(text, false, value, position);
    } else {
        BOOL used_default = FALSE;
        int bytes = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, -1, cp932, (int)chars * 2, NULL,
                                        &used_default);
        bool held = bytes > 0 && !used_default &&
                    MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, cp932, -1, back, (int)chars) > 0 &&
                    wcscmp(back, wide) == 0;
        int at = 0;
        if (!held) {
            rc = scan_crc_tag(text, false, value, position);
        } else if ((rc = scan_crc_tag(cp932, true, value, &at)) == 0 && position) {
            // The same characters before the tag, counted in UTF-8.
            int before = MultiByteToWideChar(932, 0, cp932, at, back, (int)chars);
            *position = WideCharToMultiByte(CP_UTF8, 0, back, before, NULL, 0, NULL, NULL);
        }
    }
    if (!small) {
        delete[] wide;
        delete[] cp932;
        delete[] back;
    }
    return rc;
}

int check_crc_tag(DWORD crc, const char *text) {
    DWORD value;
    if (find_crc_tag(text, &value, NULL) != 0)
        return 1;
    return value == crc ? 0 : 1;
}

// The template field's text (code page 932) as the runs use it: UTF-8, like the names it is put between.
int template_from_field(char (&name_template)[600]) {
    char field[200];
    WCHAR wide[200];
    ZeroMemory(field, sizeof(field));
    name_template[0] = 0;
    // Null until the field exists: the text then stays empty.
    read_field(w00ctrl_edit1_hwnd, field, "replace_str");
    if (MultiByteToWideChar(932, 0, field, -1, wide, 200) == 0)
        return 1;
    return utf8_from_wide(wide, name_template) != NAME_HELD;
}

int expand_name_template(DWORD crc, const char *path, char (&new_path)[1024], const char *listed_name) {
    char name_template[600];
    path_buf folder;
    path_buf expanded;
    template_from_field(name_template);

    // The directory is the path up to its last backslash, kept. (PathAddBackslash gives up at MAX_PATH bytes,
    // and without the backslash the new name would land in the parent directory.)
    int slash = utf8_last_backslash(path);
    if (copy_text(folder, path) || !path_fits_system(path)) {
        TraceLog.log_error(ERROR_FILENAME_EXCED_RANGE, "expand_name_template():%s", shown(path));
        return 1;
    }
    ((char *)folder)[slash + 1] = 0;
    if (expand_name_template(name_template, crc, folder, listed_name ? listed_name : path + slash + 1,
                             listed_name != NULL, expanded) != 0)
        return 1;
    if (copy_text(new_path, expanded)) {
        TraceLog.log_error(ERROR_FILENAME_EXCED_RANGE, "expand_name_template():%s", shown(path));
        new_path[0] = 0;
        return 1;
    }
    return 0;
}

int expand_name_template(const char *name_template, DWORD crc, const char *folder, const char *name,
                         bool name_listed, path_buf &new_path) {
    char base[1024];
    char extension[1024];
    char field[16];
    char long_name[1024];
    ZeroMemory(base, sizeof(base));
    ZeroMemory(extension, sizeof(extension));
    ZeroMemory(long_name, sizeof(long_name));

    // The name as the file system keeps it: the long name also when the caller has a short alias. A listing
    // has just said so when name_listed; under Wine the lookup costs a third of a millisecond.
    if (!name_listed || copy_text(long_name, name)) {
        path_buf path;
        if (copy_text(path, folder) || append_text(path, name)) {
            TraceLog.log_error(ERROR_FILENAME_EXCED_RANGE, "expand_name_template():%s%s", shown(folder),
                               shown(name));
            return 1;
        }
        dir_listing entry;
        bool listed = entry.first(path);
        DWORD error = GetLastError();
        if (!listed) {
            TraceLog.log_error(error, "FindFirstFile()");
            return 1;
        }
        if (entry.held != NAME_HELD) {
            entry.log_refused(folder);
            return 1;
        }
        copy_text(long_name, entry.name);
    }
    char *dot = (char *)utf8_find_extension(long_name);
    copy_text(extension, *dot ? dot + 1 : dot);
    *dot = 0;
    copy_text(base, long_name);

    int cut = copy_text(new_path, folder);
    for (int i = 0; name_template[i] && !cut; ++i) {
        if (name_template[i] != ':') {
            char byte[2] = {name_template[i], 0};
            cut = append_text(new_path, byte);
            continue;
        }
        // The byte after a colon is a field letter; an unknown one is dropped with its colon.
        char letter = name_template[++i];
        if (letter == 0)
            break;
        switch (letter) {
        case 'C':
            format_text(field, "[%08lX]", crc);
            cut = append_text(new_path, field);
            break;
        case 'c':
            format_text(field, "[%08lx]", crc);
            cut = append_text(new_path, field);
            break;
        case 'F':
        case 'f':
            cut = append_text(new_path, base);
            break;
        case 'E':
        case 'e':
            cut = append_text(new_path, extension);
            break;
        default:
            break;
        }
    }
    // Beyond the system's limit no call could reach the file any more.
    if (cut || !path_fits_system(new_path)) {
        TraceLog.log_error(ERROR_FILENAME_EXCED_RANGE, "expand_name_template():%s%s", shown(folder),
                           shown(name));
        return 1;
    }
    return 0;
}
