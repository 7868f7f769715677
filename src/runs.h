// The long runs the command buttons start on the directory field's text. The callers ignore the results.
#pragma once

class run_context;

int check_duplicates(const char *directory); // 0 ended or declined, 1 cancelled
int remove_crc_tags(const char *directory);  // 0 every record handled, 1 cancelled or a move failed
int verify_crc_tags(const char *directory);  // 0 ended, 1 cancelled
// The same with the template, polls and bars of the handler that starts them (the names above send every
// poll and progress message where the steps place them).
int check_duplicates(run_context &ctx, const char *directory);
int remove_crc_tags(run_context &ctx, const char *directory);
int verify_crc_tags(run_context &ctx, const char *directory);
int tidy_dir(const char *path); // 1 when the directory remains, 0 when it is gone
// A name "nyoXXXX.tmp" (UTF-8, full path) that the folder holding beside does not hold yet, where the tidy
// parks a folder; the move that follows never replaces anything in any case. 0, or 1 with the last error set.
class path_buf;
int free_parking_name(path_buf &name, const char *beside);
