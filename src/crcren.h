// The CRC rename of one file.
#pragma once

#include "crc32.h"

// Renames path so that its name carries its CRC-32. 0 when renamed, and also when the CRC already was in the
// path (then no output is written); 1 when skipped, failed or cancelled. crc and new_name (a buffer of 1024
// bytes, receiving the new file name without its directory) may be null and are written only on a rename.
// listed_name: the file's name as a directory listing has just reported it, or null to look it up.
int crcren(const char *path, DWORD *crc, char *new_name, progress_fn progress,
           const char *listed_name = NULL);

// new_path with the letter put before the dot of its extension (at the end when it has none); 1 when the
// result would not fit the buffer or the system's path limit.
int lettered_name(char (&candidate)[1024], const char *new_path, char letter);
