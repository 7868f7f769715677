// The CrcTag inside a file name, and the name template that builds a file's new name.
#include "veltdup.h"
#include "crctag.h"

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
    char directory[1024];
    char base[1024];
    char extension[1024];
    char name_template[200];
    char field[16];
    ZeroMemory(directory, sizeof(directory));
    ZeroMemory(base, sizeof(base));
    ZeroMemory(extension, sizeof(extension));
    ZeroMemory(name_template, sizeof(name_template));

    // Null until the field exists: the text then stays empty.
    read_field(w00ctrl_edit1_hwnd, name_template, "replace_str");

    // PathAddBackslash gives up on a directory of MAX_PATH bytes or more; without the backslash the new name
    // would land in the parent directory.
    int too_long = copy_text(directory, path);
    if (!too_long) {
        PathRemoveFileSpecA(directory);
        too_long = PathAddBackslashA(directory) == NULL;
    }
    if (too_long) {
        TraceLog.log_error(ERROR_FILENAME_EXCED_RANGE, "expand_name_template():%s", path);
        return 1;
    }

    // The name as the file system keeps it: the long name also when path spells a short alias. A listing
    // has just said so when the caller passes its name; under Wine the lookup costs a third of a millisecond.
    WIN32_FIND_DATAA found;
    ZeroMemory(&found, sizeof(found));
    if (!listed_name || copy_text(found.cFileName, listed_name)) {
        found.cFileName[0] = 0;
        HANDLE search = FindFirstFileA(path, &found);
        DWORD error = GetLastError();
        if (search != INVALID_HANDLE_VALUE)
            FindClose(search);
        if (found.cFileName[0] == 0) {
            TraceLog.log_error(error, "FindFirstFile()");
            return 1;
        }
    }
    char *dot = PathFindExtensionA(found.cFileName);
    copy_text(extension, *dot ? dot + 1 : dot);
    PathRemoveExtensionA(found.cFileName);
    copy_text(base, found.cFileName);

    int cut = copy_text(new_path, directory);
    for (int i = 0; i < (int)sizeof(name_template) && name_template[i] && !cut; ++i) {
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
    if (cut) {
        TraceLog.log_error(ERROR_FILENAME_EXCED_RANGE, "expand_name_template():%s", path);
        return 1;
    }
    return 0;
}
