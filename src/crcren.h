// The CRC rename of one file.
#pragma once

#include "crc32.h"
#include "textbuf.h"

class run_context;

// Renames path (UTF-8, like every name here) so that its name carries its CRC-32. 0 when renamed, and also
// when the CRC already was in the path (then no output is written); 1 when skipped, failed or cancelled. crc
// and new_name (a buffer of 1024 bytes, receiving the new file name without its directory) may be null and
// are written only on a rename.
int crcren(const char *path, DWORD *crc, char *new_name, progress_fn progress);
// The same for the file name in folder (which ends with a backslash), with the template, polls and progress
// of a run. name_listed: name is the file's own name as a listing has just given it (not a short alias), so
// the new name is made from it without looking it up.
// crc_read, when given, says whether the whole file was read: *crc then holds its CRC-32 also when the file
// was not renamed (the rename refused, every lettered name taken, the new path too long, the CRC already in
// the path), so that a run can still compare it under its current name.
// listed: the size and last write the listing gave, for the journal; null: asked of the file.
int crcren(run_context &ctx, const char *folder, const char *name, DWORD *crc, char *new_name,
           bool name_listed, bool *crc_read = NULL, const struct file_identity *listed = NULL);

// A path as a user names it (dropped, on the command line): split into its folder and a name that may be a
// short alias, and renamed with the run's template, polls and progress.
int rename_path(run_context &ctx, const char *path);

// new_path with the letter put before the dot of its extension (at the end when it has none); 1 when the
// result would not fit the buffer or the system's path limit. Paths are UTF-8.
int lettered_name(path_buf &candidate, const char *new_path, char letter);
int lettered_name(char (&candidate)[1024], const char *new_path, char letter);
