// CRC-32 of files, byte-for-byte comparison of two files, and the per-mille progress ratio.
#pragma once

#include <windows.h>

#include <cstddef>

// The standard table of the reflected polynomial 0xEDB88320 (entry 1 is 0x77073096): constant data.
extern const DWORD crc32_table[256];

// Feed bytes through the CRC register (no preset, no final complement). The byte-at-a-time loop through
// crc32_table is the reference; the other two give the same register many bytes per step.
DWORD crc32_update_bytes(DWORD reg, const void *data, size_t size);
DWORD crc32_update_tables(DWORD reg, const void *data, size_t size); // slicing by 8
DWORD crc32_update(DWORD reg, const void *data, size_t size); // carry-less multiply when the CPU has it
int crc32_has_clmul(void);

// Called with the per-mille (0..1000) of the current file read so far; its result is ignored.
typedef int (*progress_fn)(int permille);

// Bytes done out of bytes in all, each as two 32-bit words, high word first.
class mylonglong {
public:
    DWORD total_hi;
    DWORD total_lo;
    DWORD done_hi;
    DWORD done_lo;

    mylonglong();
    void clear();
    void add_total(DWORD low, DWORD high);
    void add_done(DWORD low, DWORD high);
    unsigned permille() const;
};

class run_context;

// 0 and *crc written on success; 1 when the file cannot be opened or read, or the user cancelled.
int file_crc32(const char *path, DWORD *crc, progress_fn progress);
int file_crc32(run_context &ctx, const char *path, DWORD *crc);
// The CRC of what an open file holds from where it stands to its end, with the context's polls and progress.
int handle_crc32(run_context &ctx, HANDLE file, DWORD *crc);
// 0 when dir_a+name_a and dir_b+name_b are identical; 1 when they differ or either cannot be read.
int compare_files(const char *dir_a, const char *name_a, const char *dir_b, const char *name_b);
// The same with the first file open already (its position does not matter): a group's first file is opened
// once for all its comparisons. With a paced run's context the window is asked between blocks (large files
// take minutes): COMPARE_CANCELLED when it said stop.
int compare_with(HANDLE a, const char *dir_b, const char *name_b, run_context *ctx = NULL);
const int COMPARE_CANCELLED = 2;
// An existing file opened for reading (another program may read it too); the failure logged.
HANDLE open_for_reading(const char *path);
HANDLE open_listed(const char *dir, const char *name);
// The reading half of compare_files: 0 when both handles yield the same bytes from where they stand to the
// end.
int compare_handles(HANDLE a, HANDLE b, run_context *ctx = NULL);
