// The CrcTag inside a file name ("[" + eight hexadecimal digits + "]", the rightmost counting) and the name
// template (":F" base name, ":E" extension, ":C"/":c" the CRC as a tag in upper/lower case).
#pragma once

#include <windows.h>

#include "textbuf.h"

extern const unsigned char lead_byte_table[256];
extern const unsigned char trail_byte_table[256];
extern const unsigned char hex_value_table[256];
extern const unsigned char bracket_table[256];

// 0 and the rightmost tag's value (and its offset, when asked) when the text holds a tag; 1 when not.
int find_crc_tag(const char *text, DWORD *value, int *position);
// 0 when the rightmost tag of text holds crc; 1 when there is none or it holds another value.
int check_crc_tag(DWORD crc, const char *text);
// The full path of the file's new name: its directory, then the template of the name field expanded.
// 0 on success; 1 when the file cannot be found or the result would not fit.
// listed_name: the file's name as a directory listing reported it a moment ago, which spares looking it up.
int expand_name_template(DWORD crc, const char *path, char (&new_path)[1024], const char *listed_name = NULL);
// The same with the template's text given (a run reads it once) for the file name in folder, which ends with
// a backslash. name_listed: name is the file's own name as a listing gave it, not to be looked up.
// Names, folder and template are UTF-8.
int expand_name_template(const char *name_template, DWORD crc, const char *folder, const char *name,
                         bool name_listed, path_buf &new_path);
// The template field's text in UTF-8; 1 when it cannot be read whole (it is then empty or cut).
int template_from_field(char (&name_template)[600]);
