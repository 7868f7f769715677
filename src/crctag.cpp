// The CrcTag inside a file name, and the name template that builds a file's new name.
#include "veltdup.h"
#include "crctag.h"
#include "sysname.h"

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

// The scan steps over whole double-byte characters: "[" and the hex letters are also valid second bytes, and
// a
// "[" that is the second half of a Japanese character must never start a tag. Every later match replaces the
// earlier one, so the tag furthest to the right wins.
int find_crc_tag(const char *text, DWORD *value, int *position) {
    const unsigned char *s = (const unsigned char *)text;
    int length = lstrlenA(text);
    int found = 0;
    DWORD found_value = 0;
    int found_at = 0;
    for (int i = 0; i + 10 <= length;) {
        if (lead_byte_table[s[i]] && trail_byte_table[s[i + 1]]) {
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

int check_crc_tag(DWORD crc, const char *text) {
    DWORD value;
    if (find_crc_tag(text, &value, NULL) != 0)
        return 1;
    return value == crc ? 0 : 1;
}

int expand_name_template(DWORD crc, const char *path, char (&new_path)[1024], const char *listed_name) {
    char name_template[200];
    char folder[1024];
    ZeroMemory(name_template, sizeof(name_template));
    ZeroMemory(folder, sizeof(folder));
    // Null until the field exists: the text then stays empty.
    read_field(w00ctrl_edit1_hwnd, name_template, "replace_str");

    // The directory is the path up to its last backslash, kept. (PathAddBackslash gives up at MAX_PATH bytes,
    // and without the backslash the new name would land in the parent directory; the system counts its limit
    // in characters, not bytes.)
    int slash = last_backslash(path);
    if (slash + 1 >= (int)sizeof(folder) || !path_fits_system(path)) {
        TraceLog.log_error(ERROR_FILENAME_EXCED_RANGE, "expand_name_template():%s", path);
        return 1;
    }
    CopyMemory(folder, path, slash + 1);
    return expand_name_template(name_template, crc, folder, listed_name ? listed_name : path + slash + 1,
                                listed_name != NULL, new_path);
}

int expand_name_template(const char *name_template, DWORD crc, const char *folder, const char *name,
                         bool name_listed, char (&new_path)[1024]) {
    char base[1024];
    char extension[1024];
    char field[16];
    char long_name[520];
    ZeroMemory(base, sizeof(base));
    ZeroMemory(extension, sizeof(extension));
    ZeroMemory(long_name, sizeof(long_name));

    // The name as the file system keeps it: the long name also when the caller has a short alias. A listing
    // has just said so when name_listed; under Wine the lookup costs a third of a millisecond. The long name
    // too must be one the code page holds, or the new name would be made from a best fit.
    if (!name_listed || copy_text(long_name, name)) {
        char path[1024];
        ZeroMemory(path, sizeof(path));
        if (copy_text(path, folder) || append_text(path, name)) {
            TraceLog.log_error(ERROR_FILENAME_EXCED_RANGE, "expand_name_template():%s%s", folder, name);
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
    char *dot = PathFindExtensionA(long_name);
    copy_text(extension, *dot ? dot + 1 : dot);
    PathRemoveExtensionA(long_name);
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
    // A longer name MoveFile would give under Wine, and leave the file out of reach of every later call.
    if (cut || !path_fits_system(new_path)) {
        TraceLog.log_error(ERROR_FILENAME_EXCED_RANGE, "expand_name_template():%s%s", folder, name);
        return 1;
    }
    return 0;
}
