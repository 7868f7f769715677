// How fast the CRC runs next to a plain read of the same file: prints GB/s and the ratios of one run.
#include "veltdup.h"
#include "crc32.h"
#include "support/timer.h"

#include <cstdio>
#include <string>

// 128 KiB, the block of the plain read and the piece size of the pieced kernel run. It matches the
// "128 KiB" in the printed lines.
static const DWORD s_block = 0x20000;
// 1 GiB, written as 16 copies of the 64 MiB memory buffer (1 GiB / 64 MiB = 16).
static const LONGLONG s_file_size = 1LL << 30;
static const size_t s_memory_size = 64u << 20;

// The best of a few runs: the machine is shared, and the slow runs measure the neighbours.
template <typename F> static double best_seconds(int runs, F work) {
    // Starts far above any real time, so the first run always replaces it; with zero runs the
    // result stays 1e30.
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        double start = now_ms();
        work();
        double took = (now_ms() - start) / 1000.0;
        if (took < best)
            best = took;
    }
    return best;
}

template <typename F> static double best_gbps(double bytes, int runs, F work) {
    // Decimal gigabytes: 64 MiB (67,108,864 bytes) in a best of 0.02 s gives 67,108,864 / 0.02 /
    // 1e9 = 3.36 GB/s.
    return bytes / best_seconds(runs, work) / 1e9;
}

// Each timed loop stores its result here; a volatile store cannot be dropped, so the work behind
// it cannot be optimised away.
static volatile DWORD s_sink;

static void plain_read(const char *path) {
    // Static, so 128 KiB do not sit on the stack; the same buffer serves every call.
    static BYTE block[s_block];
    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD got = 0, sum = 0;
    while (ReadFile(file, block, sizeof(block), &got, NULL) && got > 0)
        sum += block[got - 1];
    s_sink = sum;
    CloseHandle(file);
}

static int ignore_progress(int) {
    return 0;
}

// For comparison with the program's own poll: a pump that asks the queue whether anything waits and looks
// ten times only then.
static LRESULT CALLBACK asking_poll_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_APP + 1) {
        // The high word of GetQueueStatus holds the kinds of messages now waiting. Zero means an
        // empty queue, so the poll returns without a single PeekMessage.
        if (HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0)
            return 0;
        MSG pending;
        // At most ten messages are taken per poll, even if more wait.
        for (int i = 0; i < 10; ++i)
            if (PeekMessageW(&pending, NULL, 0, 0, PM_REMOVE)) {
                TranslateMessage(&pending);
                DispatchMessageW(&pending);
            }
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

static double poll_microseconds() {
    const int polls = 20000;
    // Per-poll cost: if 20,000 sends take 0.1 s at best, then 1e6 / 20000 * 0.1 = 5 us. The
    // program polls once per 128 KiB block, as the printed lines state.
    return 1e6 / polls * best_seconds(3, [&] {
               for (int i = 0; i < polls; ++i)
                   SendMessageA(main_hwnd, WMMY_CHECK_CANCEL, 0, 0);
           });
}

int main() {
    char dir[MAX_PATH];
    char path[MAX_PATH];
    GetTempPathA(sizeof(dir), dir);
    // The process id keeps two runs at once from writing the same file.
    wsprintfA(path, "%sbench_crc-%lu.bin", dir, GetCurrentProcessId());
    TraceLog.to_console = 0;

    // Memory: a buffer of reproducible bytes, fed through each loop.
    BYTE *memory = (BYTE *)heap_alloc(s_memory_size);
    DWORD seed = 1;
    for (size_t i = 0; i < s_memory_size; ++i) {
        // A linear congruential step from a fixed seed, so every run hashes the same bytes; bits
        // 16 to 23 of each state become a byte.
        seed = seed * 1103515245u + 12345u;
        memory[i] = (BYTE)(seed >> 16);
    }
    double bytes_rate =
        best_gbps(s_memory_size, 3, [&] { s_sink = crc32_update_bytes(0xFFFFFFFF, memory, s_memory_size); });
    // Shorter loops run several passes per timing (4 here, 16 for the kernel) so that each timing
    // lasts long enough; the byte count passed is scaled to match.
    double tables_rate = best_gbps(4.0 * s_memory_size, 5, [&] {
        for (int i = 0; i < 4; ++i)
            s_sink = crc32_update_tables(0xFFFFFFFF, memory, s_memory_size);
    });
    double kernel_rate = best_gbps(16.0 * s_memory_size, 5, [&] {
        for (int i = 0; i < 16; ++i)
            s_sink = crc32_update(0xFFFFFFFF, memory, s_memory_size);
    });
    double kernel_blocks_rate = best_gbps(16.0 * s_memory_size, 5, [&] {
        for (int i = 0; i < 16; ++i) {
            // Each pass restarts the register and carries it from piece to piece across the same
            // buffer. Against the whole-buffer kernel run, this shows the cost of calling in 128
            // KiB pieces.
            DWORD reg = 0xFFFFFFFF;
            for (size_t at = 0; at < s_memory_size; at += s_block)
                reg = crc32_update(reg, memory + at, s_block);
            s_sink = reg;
        }
    });

    // The file: 1 GiB written once, then read once so that every run finds it in the page cache.
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        printf("cannot create %s (%lu)\n", path, GetLastError());
        return 1;
    }
    for (LONGLONG written = 0; written < s_file_size; written += s_memory_size) {
        DWORD done = 0;
        WriteFile(file, memory, (DWORD)s_memory_size, &done, NULL);
    }
    CloseHandle(file);
    plain_read(path);

    double read_rate = best_gbps((double)s_file_size, 5, [&] { plain_read(path); });
    DWORD crc = 0;
    double file_rate = best_gbps((double)s_file_size, 5, [&] { file_crc32(path, &crc, ignore_progress); });

    // The program's own window, busy as during a drop: every block is polled through its pump and the first
    // bar moves.
    char no_args[] = "";
    app_start(GetModuleHandleA(NULL), no_args);
    SendMessageA(main_hwnd, WMMY_PRE_EXEC, 0, 0);
    double window_rate =
        best_gbps((double)s_file_size, 5, [&] { file_crc32(path, &crc, report_file_progress); });
    double window_poll = poll_microseconds();
    SendMessageA(main_hwnd, WMMY_POST_EXEC, 0, 0);

    // poll_microseconds sends WMMY_CHECK_CANCEL to main_hwnd. Pointing both at a window of
    // asking_poll_proc sends the polls through that pump instead; both are restored after the
    // timings.
    HWND program_window = main_hwnd;
    UINT program_poll = WMMY_CHECK_CANCEL;
    WNDCLASSA wc;
    ZeroMemory(&wc, sizeof(wc));
    wc.lpfnWndProc = asking_poll_proc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "bench-crc-poll";
    RegisterClassA(&wc);
    main_hwnd = CreateWindowExA(0, "bench-crc-poll", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL, NULL,
                                GetModuleHandleA(NULL), NULL);
    // Must equal the message that asking_poll_proc tests for, or every poll falls through to
    // DefWindowProcA.
    WMMY_CHECK_CANCEL = WM_APP + 1;
    double asked_rate = best_gbps((double)s_file_size, 5, [&] { file_crc32(path, &crc, ignore_progress); });
    double asked_poll = poll_microseconds();
    DestroyWindow(main_hwnd);
    main_hwnd = program_window;
    WMMY_CHECK_CANCEL = program_poll;
    DeleteFileA(path);
    heap_free(memory);

    printf("CRC-32 on %s (carry-less multiply %s)\n", path,
           crc32_has_clmul() ? "available" : "not available");
    printf("  plain ReadFile loop, 128 KiB blocks   %6.2f GB/s\n", read_rate);
    printf("  byte-at-a-time table loop (memory)    %6.2f GB/s\n", bytes_rate);
    printf("  slicing-by-8 tables (memory)          %6.2f GB/s   %5.1fx the byte loop\n", tables_rate,
           tables_rate / bytes_rate);
    printf("  kernel (memory)                       %6.2f GB/s   %5.1fx the byte loop\n", kernel_rate,
           kernel_rate / bytes_rate);
    printf("  kernel in 128 KiB pieces (memory)     %6.2f GB/s   %5.1fx the byte loop\n", kernel_blocks_rate,
           kernel_blocks_rate / bytes_rate);
    printf("  file_crc32, no window to poll         %6.2f GB/s   %5.1f%% of the plain read\n", file_rate,
           100.0 * file_rate / read_rate);
    printf("  file_crc32 in the busy window          %5.2f GB/s   %5.1f%% of the plain read\n", window_rate,
           100.0 * window_rate / read_rate);
    printf("    its cancel poll (10 peeks) takes    %6.1f us per 128 KiB block\n", window_poll);
    printf("  file_crc32, a poll asking first        %5.2f GB/s   %5.1f%% of the plain read\n", asked_rate,
           100.0 * asked_rate / read_rate);
    printf("    that poll takes                     %6.1f us per 128 KiB block\n", asked_poll);
    // The CRC left by the last file_crc32 call, the asking-poll run; every run reads the same
    // file.
    printf("  CRC of the file: %08lX\n", crc);
    return 0;
}
