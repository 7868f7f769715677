// Duplicate check benchmark: builds a synthetic tree (about 20,000 files, about 1.5 GB, sizes from 0 to
// 4 MiB with a long tail, about 15% duplicates, equal-size files that differ only in their last byte, some
// Japanese names), then times side by side, with a warm cache, in interleaved rounds:
//   - two real peers on the same platform, when they are there (VELT_PEERS, a Windows path; by default
//     ..\..\shared\peers from the build folder): a checksum tool (CRC-32 of every file) before each first
//     check, and a duplicate finder before each second check; the ratios of each round, and their medians;
//   - the first duplicate check on the untagged tree (CRC, rename, compare, mark) and a second one on the
//     same tree, now tagged; each phase separately, from the second progress bar's checkpoints; then the
//     verify run on the tagged tree, set against the checksum tool of the same round;
//   - two in-process references: a CRC of every file, and a finder that reads only files sharing a size.
// It checks that the results did not change: digests of the final listing and of the report are compared
// with the ones recorded for this tree. It then counts the platform calls of one pair of checks, measures
// the memory a run takes per file, and times a folder of 10,000 files against the same files in 100 folders.
// The program's window is the real one; its boxes are answered at once. The trees are removed at the end.
//   bench_dupcheck [files] [keep]   (default 20000; "keep" leaves the tree and the trace log for a look)
//   bench_dupcheck scale            (time per file of small-file trees of 10,000 and 100,000 files)
#include "veltdup.h"
#include "crc32.h"
#include "run_context.h"
#include "runs.h"
#include "support/imports.h"
#include "support/scratch.h"
#include "support/timer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <psapi.h>
#include <string>
#include <vector>

namespace {

// Timing: seconds, from the support library's clock.
double now() {
    return now_ms() / 1000.0;
}

void print(const char *fmt, ...) {
    char line[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(line, sizeof(line), fmt, args);
    va_end(args);
    // The console wants UTF-8; the names are CP932.
    wchar_t wide[1024];
    char utf8[3072];
    MultiByteToWideChar(932, 0, line, -1, wide, 1024);
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, sizeof(utf8), NULL, NULL);
    fputs(utf8, stdout);
    fflush(stdout);
}

// The synthetic tree

struct PlannedFile {
    std::string rel; // path below the root
    DWORD size;
    unsigned long long seed;
    bool flip_last; // the content of seed, its last byte changed
};

unsigned long long s_rng = 0x9E3779B97F4A7C15ull;
unsigned long long next_random() {
    s_rng ^= s_rng << 13;
    s_rng ^= s_rng >> 7;
    s_rng ^= s_rng << 17;
    return s_rng;
}
double uniform() {
    return (double)(next_random() >> 11) / 9007199254740992.0;
}

// Mostly small files, a tenth of medium ones and a few big ones: a mean of about 75 KB.
DWORD pick_size() {
    double u = uniform();
    if (u < 0.02)
        return 0;
    if (u < 0.885)
        return (DWORD)(100 * pow(655.36, uniform())); // 100 B .. 64 KiB, log-uniform
    if (u < 0.988)
        return (DWORD)(65536 * pow(16.0, uniform()));  // 64 KiB .. 1 MiB, log-uniform
    return (DWORD)(1048576 + uniform() * 3 * 1048576); // 1 .. 4 MiB
}

std::vector<std::string> make_dirs() {
    const char *top[] = {"0master", "1tuika",       "写真",  "表示ソフト",
                         "archive", "ダウンロード", "music", "能楽"};
    const char *mid[] = {"2003", "2004", "2005", "旅行", "仕事", "misc", "ソース", "backup"};
    std::vector<std::string> dirs;
    for (const char *t : top) {
        dirs.push_back(std::string(t) + "\\");
        for (const char *m : mid) {
            dirs.push_back(std::string(t) + "\\" + m + "\\");
            for (int k = 0; k < 2; ++k)
                dirs.push_back(std::string(t) + "\\" + m + "\\sub" + std::to_string(k) + "\\");
        }
    }
    return dirs; // 8 + 64 + 128 = 200 folders
}

std::string make_name(int n) {
    char name[64];
    switch (n % 10) {
    case 0:
        wsprintfA(name, "画像%05d.jpg", n);
        break;
    case 1:
        wsprintfA(name, "表%05dソ.txt", n);
        break;
    case 2:
        wsprintfA(name, "IMG_%05d.JPG", n);
        break;
    default:
        wsprintfA(name, "file%05d.dat", n);
    }
    return name;
}

std::vector<PlannedFile> plan_tree(int count) {
    std::vector<std::string> dirs = make_dirs();
    std::vector<PlannedFile> planned;
    int n = 0;
    auto place = [&](DWORD size, unsigned long long seed, bool flip) {
        PlannedFile s;
        s.rel = dirs[next_random() % dirs.size()] + make_name(n++);
        s.size = size;
        s.seed = seed;
        s.flip_last = flip;
        planned.push_back(s);
    };
    // 15% of the files are copies of another one: groups of two, three, four or five.
    int copies = count * 15 / 100;
    // About 2% come in pairs of equal size that differ only in their last byte.
    int near_pairs = count / 100;
    while (copies > 0) {
        unsigned long long seed = next_random();
        DWORD size = pick_size();
        double u = uniform();
        int extra = u < 0.7 ? 1 : u < 0.9 ? 2 : u < 0.97 ? 3 : 4;
        extra = std::min(extra, copies);
        for (int i = 0; i <= extra; ++i)
            place(size, seed, false);
        copies -= extra;
    }
    for (int i = 0; i < near_pairs; ++i) {
        unsigned long long seed = next_random();
        DWORD size = std::max<DWORD>(1, pick_size());
        place(size, seed, false);
        place(size, seed, true);
    }
    while ((int)planned.size() < count)
        place(pick_size(), next_random(), false);
    return planned;
}

void fill(std::vector<BYTE> &buffer, DWORD size, unsigned long long seed, bool flip_last) {
    buffer.resize(((size_t)size + 7) & ~(size_t)7);
    unsigned long long x = seed | 1;
    for (size_t i = 0; i < buffer.size(); i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        memcpy(&buffer[i], &x, 8);
    }
    if (flip_last && size > 0)
        buffer[size - 1] ^= 0x5A;
}

void make_dirs_of(const std::string &path) {
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = (unsigned char)path[i];
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
            ++i;
            continue;
        }
        if (c == '\\' && i > 2)
            CreateDirectoryA(path.substr(0, i).c_str(), NULL);
    }
}

unsigned long long write_tree(const std::string &root, const std::vector<PlannedFile> &planned) {
    std::vector<BYTE> buffer;
    unsigned long long total = 0;
    for (const PlannedFile &s : planned) {
        std::string path = root + "\\" + s.rel;
        make_dirs_of(path);
        HANDLE h =
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (h == INVALID_HANDLE_VALUE) {
            print("cannot create %s\n", path.c_str());
            continue;
        }
        fill(buffer, s.size, s.seed, s.flip_last);
        DWORD written = 0;
        if (s.size)
            WriteFile(h, buffer.data(), s.size, &written, NULL);
        CloseHandle(h);
        total += s.size;
    }
    return total;
}

// The two references

struct Listed {
    std::string path;
    unsigned long long size;
};

void list_files(const std::string &dir, std::vector<Listed> &out) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*.*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            list_files(dir + "\\" + name, out);
        else
            out.push_back(
                {dir + "\\" + name, ((unsigned long long)found.nFileSizeHigh << 32) | found.nFileSizeLow});
    } while (FindNextFileA(h, &found));
    FindClose(h);
}

// A checksum tool: lists the tree and computes the CRC-32 of every file.
double reference_crc_all(const std::string &root, DWORD *checksum) {
    double start = now();
    std::vector<Listed> files;
    list_files(root, files);
    DWORD sum = 0;
    for (const Listed &f : files) {
        DWORD crc = 0;
        file_crc32(utf8_of(f.path).c_str(), &crc, NULL);
        sum ^= crc;
    }
    *checksum = sum;
    return now() - start;
}

// A fast finder: lists the tree, and reads only the files whose size another file shares, to checksum them
// and group equal checksums.
double reference_finder(const std::string &root, int *groups, unsigned long long *bytes_read) {
    double start = now();
    std::vector<Listed> files;
    list_files(root, files);
    std::map<unsigned long long, std::vector<const Listed *>> by_size;
    for (const Listed &f : files)
        by_size[f.size].push_back(&f);
    int found = 0;
    unsigned long long read = 0;
    for (auto &entry : by_size) {
        if (entry.second.size() < 2)
            continue;
        std::map<DWORD, int> by_crc;
        for (const Listed *f : entry.second) {
            DWORD crc = 0;
            file_crc32(utf8_of(f->path).c_str(), &crc, NULL);
            read += f->size;
            if (++by_crc[crc] == 2)
                ++found;
        }
    }
    *groups = found;
    *bytes_read = read;
    return now() - start;
}

// The duplicate check, timed phase by phase

double s_marks[8];
int s_mark_count;
double s_box_time;

SIZE_T heap_bytes();
SIZE_T working_set();
SIZE_T s_peak_heap, s_peak_working_set;

int on_prog2(HWND, UINT, WPARAM, LPARAM) {
    if (s_mark_count < 8)
        s_marks[s_mark_count++] = now();
    s_peak_heap = std::max(s_peak_heap, heap_bytes());
    s_peak_working_set = std::max(s_peak_working_set, working_set());
    return 0;
}

// Answers every box at once, as a user who says No (the report is not opened) or OK.
LRESULT CALLBACK answer_boxes(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_ACTIVATE) {
        HWND box = (HWND)wp;
        char cls[16];
        GetClassNameA(box, cls, sizeof(cls));
        if (lstrcmpA(cls, "#32770") == 0) {
            s_box_time = now();
            PostMessageA(box, WM_COMMAND, GetDlgItem(box, IDNO) ? IDNO : IDOK, 0);
        }
    }
    return CallNextHookEx(NULL, code, wp, lp);
}

struct RunTimes {
    double phase[5]; // list, names, CRC, sort and compare, mark and report
    double total;
};

// The verify run on the tagged tree, started as the button does with Ctrl: seconds.
double timed_verify(const std::string &root) {
    double start = now();
    SendMessageA(main_hwnd, WMMY_PRE_EXEC, 0, 0);
    run_context ctx;
    verify_crc_tags(ctx, root.c_str());
    SendMessageA(main_hwnd, WMMY_POST_EXEC, 0, 0);
    return now() - start;
}

RunTimes timed_check(const std::string &root) {
    s_mark_count = 0;
    s_box_time = 0;
    double start = now();
    // As the button starts it: a context paced by the real clock.
    SendMessageA(main_hwnd, WMMY_PRE_EXEC, 0, 0);
    run_context ctx;
    check_duplicates(ctx, root.c_str());
    SendMessageA(main_hwnd, WMMY_POST_EXEC, 0, 0);
    double end = now();
    RunTimes t;
    // Checkpoints 0, 250, 500, 750 and 1000 end the start and phases 0 to 3; the final box ends phase 4.
    // The first mark is the busy state's own reset of the bar.
    const double *m = s_marks + 1;
    for (int i = 0; i < 4; ++i)
        t.phase[i] = m[i + 1] - m[i];
    t.phase[4] = s_box_time - m[4];
    t.total = end - start;
    return t;
}

void print_run(const char *title, const RunTimes &t, int files, double mb, double crc_mb) {
    static const char *names[5] = {"【００】 list", "【０１】 names", "【０２】 CRC+rename",
                                   "【０３】 sort+compare", "【０４】 mark+report"};
    print("%s: %.3f s in all (%.0f files/s, %.1f MB/s)\n", title, t.total, files / t.total, mb / t.total);
    for (int i = 0; i < 5; ++i) {
        double mbs = (i == 2 ? crc_mb : mb) / t.phase[i];
        print("  %-24s %8.3f s %10.0f files/s %9.1f MB/s%s\n", names[i], t.phase[i], files / t.phase[i], mbs,
              i == 2 ? " (of untagged bytes)" : "");
    }
}

// What single platform calls cost here, in microseconds: where the time of a run goes.
template <typename F> double per_call(int n, F f) {
    double start = now();
    for (int i = 0; i < n; ++i)
        f(i);
    return (now() - start) * 1e6 / n;
}

void measure_calls(const std::string &root, const std::vector<PlannedFile> &planned) {
    std::string any = root + "\\" + planned[0].rel;
    std::string dir = any.substr(0, any.rfind('\\'));
    int entries = 0;
    double list = per_call(20, [&](int) {
        WIN32_FIND_DATAA found;
        HANDLE h = FindFirstFileA((dir + "\\*.*").c_str(), &found);
        entries = 0;
        while (FindNextFileA(h, &found))
            ++entries;
        FindClose(h);
    });
    print("  FindFirstFile+FindNextFile, per entry:   %7.1f us (%d entries)\n", list / (entries + 1),
          entries + 1);
    print("  FindFirstFile+FindClose on one file:     %7.1f us\n", per_call(2000, [&](int) {
              WIN32_FIND_DATAA found;
              FindClose(FindFirstFileA(any.c_str(), &found));
          }));
    print("  GetFileAttributes:                       %7.1f us\n",
          per_call(2000, [&](int) { GetFileAttributesA(any.c_str()); }));
    print("  CreateFile+CloseHandle:                  %7.1f us\n", per_call(2000, [&](int) {
              CloseHandle(
                  CreateFileA(any.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
          }));
    std::string other = any + ".moved";
    print("  MoveFile:                                %7.1f us\n", per_call(2000, [&](int i) {
              if (i % 2)
                  MoveFileA(other.c_str(), any.c_str());
              else
                  MoveFileA(any.c_str(), other.c_str());
          }));
    std::string current = any;
    print("  MoveFile, a new name each time:          %7.1f us\n", per_call(1000, [&](int i) {
              std::string next = any + "." + std::to_string(i);
              MoveFileA(current.c_str(), next.c_str());
              current = next;
          }));
    MoveFileA(current.c_str(), any.c_str());
    MSG msg;
    print("  PeekMessage, empty queue:                %7.1f us\n",
          per_call(20000, [&](int) { PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE); }));
    print("  GetQueueStatus:                          %7.1f us\n",
          per_call(20000, [&](int) { GetQueueStatus(QS_ALLINPUT); }));
    print("  SendMessage WMMY_CHECK_CANCEL (a poll):  %7.1f us\n",
          per_call(2000, [&](int) { SendMessageA(main_hwnd, WMMY_CHECK_CANCEL, 0, 0); }));
    print("  SendMessage WMMY_PROG1:                  %7.1f us\n",
          per_call(2000, [&](int i) { SendMessageA(main_hwnd, WMMY_PROG1, i % 1000, 0); }));
    print("  TraceLog.log, no console:                %7.1f us\n",
          per_call(20000, [&](int i) { TraceLog.log("\t変換前 \"%s\" %d", any.c_str(), i); }));
    print("  lstrcmpA of two names:                   %7.2f us\n", per_call(200000, [&](int i) {
              lstrcmpA(planned[i % planned.size()].rel.c_str(),
                       planned[(i + 1) % planned.size()].rel.c_str());
          }));
    print("  lstrcmpiA of a name's end:               %7.2f us\n",
          per_call(200000, [&](int i) { lstrcmpiA(planned[i % planned.size()].rel.c_str() + 4, ".exe"); }));
}

// Where the time goes: the calls of one run counted and timed through the import table.

struct Counter {
    const char *name;
    void *real;
    double seconds;
    long long calls;
};

#define PROFILED(fn, R, PARAMS, ARGS)                                                                        \
    Counter c_##fn = {#fn, NULL, 0, 0};                                                                      \
    R WINAPI p_##fn PARAMS {                                                                                 \
        double start = now();                                                                                \
        R result = ((R(WINAPI *) PARAMS)c_##fn.real)ARGS;                                                    \
        DWORD error = GetLastError();                                                                        \
        c_##fn.seconds += now() - start;                                                                     \
        ++c_##fn.calls;                                                                                      \
        SetLastError(error);                                                                                 \
        return result;                                                                                       \
    }

PROFILED(FindFirstFileA, HANDLE, (LPCSTR a, LPWIN32_FIND_DATAA b), (a, b))
PROFILED(FindNextFileA, BOOL, (HANDLE a, LPWIN32_FIND_DATAA b), (a, b))
PROFILED(FindClose, BOOL, (HANDLE a), (a))
PROFILED(CreateFileA, HANDLE,
         (LPCSTR a, DWORD b, DWORD c, LPSECURITY_ATTRIBUTES d, DWORD e, DWORD f, HANDLE g),
         (a, b, c, d, e, f, g))
PROFILED(ReadFile, BOOL, (HANDLE a, LPVOID b, DWORD c, LPDWORD d, LPOVERLAPPED e), (a, b, c, d, e))
PROFILED(CloseHandle, BOOL, (HANDLE a), (a))
PROFILED(GetFileSize, DWORD, (HANDLE a, LPDWORD b), (a, b))
PROFILED(GetFileAttributesA, DWORD, (LPCSTR a), (a))
PROFILED(MoveFileA, BOOL, (LPCSTR a, LPCSTR b), (a, b))
PROFILED(CreateFileW, HANDLE,
         (LPCWSTR a, DWORD b, DWORD c, LPSECURITY_ATTRIBUTES d, DWORD e, DWORD f, HANDLE g),
         (a, b, c, d, e, f, g))
PROFILED(GetFileAttributesW, DWORD, (LPCWSTR a), (a))
PROFILED(MoveFileW, BOOL, (LPCWSTR a, LPCWSTR b), (a, b))
PROFILED(CompareStringW, int, (LCID a, DWORD b, LPCWCH c, int d, LPCWCH e, int f), (a, b, c, d, e, f))
PROFILED(PeekMessageW, BOOL, (LPMSG a, HWND b, UINT c, UINT d, UINT e), (a, b, c, d, e))
PROFILED(GetQueueStatus, DWORD, (UINT a), (a))
PROFILED(WriteFile, BOOL, (HANDLE a, LPCVOID b, DWORD c, LPDWORD d, LPOVERLAPPED e), (a, b, c, d, e))
PROFILED(lstrcmpA, int, (LPCSTR a, LPCSTR b), (a, b))
PROFILED(lstrcmpiA, int, (LPCSTR a, LPCSTR b), (a, b))
PROFILED(wvnsprintfA, int, (LPSTR a, int b, LPCSTR c, va_list d), (a, b, c, d))
PROFILED(FindFirstFileW, HANDLE, (LPCWSTR a, LPWIN32_FIND_DATAW b), (a, b))
PROFILED(FindNextFileW, BOOL, (HANDLE a, LPWIN32_FIND_DATAW b), (a, b))
PROFILED(SetFileInformationByHandle, BOOL, (HANDLE a, FILE_INFO_BY_HANDLE_CLASS b, LPVOID c, DWORD d),
         (a, b, c, d))
PROFILED(SetFilePointer, DWORD, (HANDLE a, LONG b, PLONG c, DWORD d), (a, b, c, d))
PROFILED(SendMessageA, LRESULT, (HWND a, UINT b, WPARAM c, LPARAM d), (a, b, c, d))
PROFILED(WideCharToMultiByte, int, (UINT a, DWORD b, LPCWCH c, int d, LPSTR e, int f, LPCCH g, LPBOOL h),
         (a, b, c, d, e, f, g, h))
PROFILED(MultiByteToWideChar, int, (UINT a, DWORD b, LPCCH c, int d, LPWSTR e, int f), (a, b, c, d, e, f))

struct Import {
    const char *dll;
    Counter *counter;
    void *wrapper;
};

const Import s_imports[] = {
    {"kernel32.dll", &c_FindFirstFileA, (void *)p_FindFirstFileA},
    {"kernel32.dll", &c_FindNextFileA, (void *)p_FindNextFileA},
    {"kernel32.dll", &c_FindClose, (void *)p_FindClose},
    {"kernel32.dll", &c_CreateFileA, (void *)p_CreateFileA},
    {"kernel32.dll", &c_ReadFile, (void *)p_ReadFile},
    {"kernel32.dll", &c_CloseHandle, (void *)p_CloseHandle},
    {"kernel32.dll", &c_GetFileSize, (void *)p_GetFileSize},
    {"kernel32.dll", &c_GetFileAttributesA, (void *)p_GetFileAttributesA},
    {"kernel32.dll", &c_MoveFileA, (void *)p_MoveFileA},
    {"kernel32.dll", &c_CreateFileW, (void *)p_CreateFileW},
    {"kernel32.dll", &c_GetFileAttributesW, (void *)p_GetFileAttributesW},
    {"kernel32.dll", &c_MoveFileW, (void *)p_MoveFileW},
    {"kernel32.dll", &c_CompareStringW, (void *)p_CompareStringW},
    {"user32.dll", &c_PeekMessageW, (void *)p_PeekMessageW},
    {"user32.dll", &c_GetQueueStatus, (void *)p_GetQueueStatus},
    {"kernel32.dll", &c_WriteFile, (void *)p_WriteFile},
    {"kernel32.dll", &c_lstrcmpA, (void *)p_lstrcmpA},
    {"kernel32.dll", &c_lstrcmpiA, (void *)p_lstrcmpiA},
    {"shlwapi.dll", &c_wvnsprintfA, (void *)p_wvnsprintfA},
    {"kernel32.dll", &c_FindFirstFileW, (void *)p_FindFirstFileW},
    {"kernel32.dll", &c_FindNextFileW, (void *)p_FindNextFileW},
    {"kernel32.dll", &c_SetFileInformationByHandle, (void *)p_SetFileInformationByHandle},
    {"kernel32.dll", &c_SetFilePointer, (void *)p_SetFilePointer},
    {"user32.dll", &c_SendMessageA, (void *)p_SendMessageA},
    {"kernel32.dll", &c_WideCharToMultiByte, (void *)p_WideCharToMultiByte},
    {"kernel32.dll", &c_MultiByteToWideChar, (void *)p_MultiByteToWideChar},
};

void profile(bool on) {
    for (const Import &i : s_imports) {
        if (on) {
            i.counter->seconds = 0;
            i.counter->calls = 0;
            // The wrapper must know its target before its slot points at it: the patcher itself compares
            // names with lstrcmpA, which is one of the calls counted.
            i.counter->real = (void *)GetProcAddress(GetModuleHandleA(i.dll), i.counter->name);
            if (!i.counter->real || !patch_import(i.dll, i.counter->name, i.wrapper))
                i.counter->real = NULL;
        } else if (i.counter->real) {
            patch_import(i.dll, i.counter->name, i.counter->real);
        }
    }
}

void print_profile(const char *title, double total, int files) {
    std::vector<const Counter *> sorted;
    for (const Import &i : s_imports)
        if (i.counter->real && i.counter->calls)
            sorted.push_back(i.counter);
    std::sort(sorted.begin(), sorted.end(),
              [](const Counter *a, const Counter *b) { return a->seconds > b->seconds; });
    double counted = 0;
    print("%s, %.3f s in all:\n", title, total);
    for (const Counter *c : sorted) {
        print("  %-28s %9lld calls %6.2f/file %8.3f s %5.1f%% %8.1f us/call\n", c->name, c->calls,
              (double)c->calls / files, c->seconds, 100 * c->seconds / total, 1e6 * c->seconds / c->calls);
        counted += c->seconds;
    }
    print("  %-28s %36.3f s %5.1f%%\n", "everything else", total - counted, 100 * (total - counted) / total);
}

// Gives every file its name from before the checks back, so the next first check starts untagged.
void reset_names(const std::string &root, const std::vector<PlannedFile> &planned) {
    std::map<std::string, std::string> original; // path up to the first '[' -> original name
    for (const PlannedFile &s : planned) {
        std::string path = root + "\\" + s.rel;
        size_t dot = path.rfind('.');
        original[path.substr(0, dot)] = path;
    }
    std::vector<Listed> files;
    list_files(root, files);
    for (const Listed &f : files) {
        size_t bracket = f.path.find('[', f.path.rfind('\\'));
        if (bracket == std::string::npos)
            continue;
        auto it = original.find(f.path.substr(0, bracket));
        if (it != original.end())
            MoveFileA(f.path.c_str(), it->second.c_str());
    }
}

// Turns the trace log off while the runs are timed: a program started from the desktop has no console, so
// its log writes nothing.
struct QuietLog {
    HANDLE saved;
    QuietLog() : saved(GetStdHandle(STD_OUTPUT_HANDLE)) { SetStdHandle(STD_OUTPUT_HANDLE, NULL); }
    ~QuietLog() { SetStdHandle(STD_OUTPUT_HANDLE, saved); }
};

// The peers

std::string peers_dir() {
    char dir[MAX_PATH] = "";
    if (GetEnvironmentVariableA("VELT_PEERS", dir, sizeof(dir)) > 0)
        return dir;
    GetModuleFileNameA(NULL, dir, sizeof(dir));
    PathRemoveFileSpecA(dir);
    return std::string(dir) + "\\..\\..\\shared\\peers";
}

// The peer's full path, or "" when it is not there.
std::string find_peer(const char *exe) {
    std::string path = peers_dir() + "\\" + exe;
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY) ? path : "";
}

// Runs a peer with its output thrown away; the seconds it took, or -1 when it did not start.
double run_peer(const std::string &exe, const std::string &args) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), NULL, TRUE};
    HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, NULL);
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = nul;
    si.hStdError = nul;
    PROCESS_INFORMATION pi;
    std::string line = "\"" + exe + "\" " + args;
    double start = now();
    BOOL started = CreateProcessA(NULL, &line[0], NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi);
    if (started) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    double took = now() - start;
    CloseHandle(nul);
    return started ? took : -1;
}

// The results, as digests: they must not change whatever the program does faster

unsigned long long fnv(unsigned long long h, const std::string &text) {
    for (unsigned char c : text)
        h = (h ^ c) * 0x100000001B3ull;
    return h;
}

// The final listing: every path below root with its size, sorted.
unsigned long long listing_digest(const std::string &root) {
    std::vector<Listed> files;
    list_files(root, files);
    std::vector<std::string> lines;
    for (const Listed &f : files)
        lines.push_back(f.path.substr(root.size()) + "\t" + std::to_string(f.size));
    std::sort(lines.begin(), lines.end());
    unsigned long long h = 0xCBF29CE484222325ull;
    for (const std::string &line : lines)
        h = fnv(h, line + "\n");
    return h;
}

std::string report_file() {
    char report[MAX_PATH];
    GetModuleFileNameA(NULL, report, sizeof(report));
    PathRemoveFileSpecA(report);
    lstrcatA(report, "\\duplicate.txt");
    return report;
}

// The report with the tree's own path taken out, so that the digest does not depend on where it lies.
unsigned long long report_digest(const std::string &root) {
    std::string text;
    HANDLE h =
        CreateFileA(report_file().c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (h != INVALID_HANDLE_VALUE) {
        char buffer[65536];
        DWORD got;
        while (ReadFile(h, buffer, sizeof(buffer), &got, NULL) && got > 0)
            text.append(buffer, got);
        CloseHandle(h);
    }
    for (size_t at; (at = text.find(root)) != std::string::npos;)
        text.replace(at, root.size(), "<root>");
    return fnv(0xCBF29CE484222325ull, text);
}

struct Digests {
    unsigned long long first_listing, first_report, second_listing, second_report;
    bool operator==(const Digests &o) const {
        return first_listing == o.first_listing && first_report == o.first_report &&
               second_listing == o.second_listing && second_report == o.second_report;
    }
};

// Recorded with the program as it was before its speed work, on the default tree of 20,000 files.
const Digests s_recorded_20000 = {0x228236b73e8678b3ull, 0xbbc306a1e567f8d5ull, 0x6aaa7d717b52f417ull,
                                  0x9f8083118a81ad8dull};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Memory: the run's blocks (the file list, its strings, the sort tree and order) all come from the global
// heap; the bytes held there are counted through the import table and sampled at every checkpoint.
SIZE_T s_heap_live;
void *s_real_alloc, *s_real_realloc, *s_real_free;
HGLOBAL WINAPI counting_alloc(UINT flags, SIZE_T bytes) {
    HGLOBAL h = ((HGLOBAL(WINAPI *)(UINT, SIZE_T))s_real_alloc)(flags, bytes);
    if (h)
        s_heap_live += GlobalSize(h);
    return h;
}
HGLOBAL WINAPI counting_realloc(HGLOBAL old, SIZE_T bytes, UINT flags) {
    SIZE_T before = GlobalSize(old);
    HGLOBAL h = ((HGLOBAL(WINAPI *)(HGLOBAL, SIZE_T, UINT))s_real_realloc)(old, bytes, flags);
    if (h)
        s_heap_live += GlobalSize(h) - before;
    return h;
}
HGLOBAL WINAPI counting_free(HGLOBAL h) {
    if (h)
        s_heap_live -= GlobalSize(h);
    return ((HGLOBAL(WINAPI *)(HGLOBAL))s_real_free)(h);
}
SIZE_T heap_bytes() {
    return s_heap_live;
}
// And what the process has in memory (its working set): blocks are allocated zeroed, and the pages a run
// never touches (the B-tree's room to grow) take none.
SIZE_T working_set() {
    PROCESS_MEMORY_COUNTERS counters;
    ZeroMemory(&counters, sizeof(counters));
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.WorkingSetSize;
}

// A tree of small files (100 B to 4 KiB), files_per_folder to a folder, a tenth of them copies.
std::vector<PlannedFile> plan_small(int count, int files_per_folder) {
    std::vector<PlannedFile> planned;
    for (int n = 0; n < count; ++n) {
        PlannedFile s;
        char rel[64];
        wsprintfA(rel, "d%04d\\", n / files_per_folder);
        s.rel = std::string(rel) + make_name(n);
        bool copy = n % 10 == 9;
        s.seed = copy ? planned[n - 1 - (n % 7)].seed : next_random();
        s.size = copy ? planned[n - 1 - (n % 7)].size : 100 + (DWORD)(next_random() % 4000);
        s.flip_last = false;
        planned.push_back(s);
    }
    return planned;
}

// First and second check of a fresh tree, in seconds per file: {first, second}.
struct PerFile {
    double first, second; // seconds per file
    double memory;        // bytes per file of working set above the start of the first check, at its peak
};

PerFile per_file(const std::string &root, const std::vector<PlannedFile> &planned) {
    remove_tree(root);
    make_dirs_of(root + "\\");
    write_tree(root, planned);
    {
        std::vector<Listed> warm;
        list_files(root, warm);
    }
    QuietLog quiet;
    SIZE_T base = s_peak_working_set = working_set();
    RunTimes a = timed_check(root);
    SIZE_T peak = std::max(s_peak_working_set, working_set());
    RunTimes b = timed_check(root);
    remove_tree(root);
    double n = (double)planned.size();
    return {a.total / n, b.total / n, (double)(peak - base) / n};
}

int scale(const std::string &base) {
    print(
        "time per file of small-file trees, 100 files to a folder (first check / second check / memory):\n");
    double first10 = 0, second10 = 0;
    for (int count : {10000, 100000}) {
        PerFile t = per_file(base + "\\scale", plan_small(count, 100));
        print("  %6d files: %7.1f us/file  %7.1f us/file  %5.0f bytes/file\n", count, t.first * 1e6,
              t.second * 1e6, t.memory);
        if (count == 10000) {
            first10 = t.first;
            second10 = t.second;
        } else {
            print("  100,000 / 10,000 per file: %.2f  %.2f (goal: flat)\n", t.first / first10,
                  t.second / second10);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    bool scale_only = argc > 1 && strcmp(argv[1], "scale") == 0;
    int count = argc > 1 && !scale_only ? atoi(argv[1]) : 20000;
    bool keep = argc > 2 && strcmp(argv[2], "keep") == 0;
    char temp[MAX_PATH];
    GetTempPathA(sizeof(temp), temp);
    std::string base = std::string(temp) + "veltdup-bench";
    std::string root = base + "\\tree";

    if (app_start(GetModuleHandleA(NULL), (LPSTR) "") != 0) {
        print("the window did not start\n");
        return 1;
    }
    SetWindowTextA(w00ctrl_edit1_hwnd, ":F:c.:E");
    AddMsgHandler(-1, WMMY_PROG2, on_prog2);
    HHOOK hook = SetWindowsHookExA(WH_CBT, answer_boxes, NULL, GetCurrentThreadId());
    if (scale_only) {
        int rc = scale(base);
        UnhookWindowsHookEx(hook);
        DestroyWindow(main_hwnd);
        RemoveDirectoryA(base.c_str());
        DeleteFileA(report_file().c_str());
        return rc;
    }

    remove_tree(root);
    make_dirs_of(root + "\\");
    std::vector<PlannedFile> planned = plan_tree(count);
    double t0 = now();
    unsigned long long bytes = write_tree(root, planned);
    double mb = bytes / 1e6;
    print("tree: %d files, %.1f MB in %s (written in %.1f s)\n", count, mb, root.c_str(), now() - t0);

    std::string rhash = find_peer("rhash.exe");
    std::string jdupes = find_peer("jdupes.exe");
    if (rhash.empty() || jdupes.empty())
        print("peers: not found in %s (set VELT_PEERS); their ratios are left out\n", peers_dir().c_str());
    std::string quoted_root = "\"" + root + "\"";

    // Warm the cache.
    DWORD checksum = 0;
    reference_crc_all(root, &checksum);
    if (!rhash.empty())
        run_peer(rhash, "-r --crc32 " + quoted_root);

    // Interleaved rounds: each peer right before the check it is set against, the names put back between
    // rounds.
    const int rounds = 3;
    std::vector<double> first_ratio, second_ratio, verify_ratio, first_s, second_s, verify_s, rhash_s,
        jdupes_s;
    RunTimes first, second;
    first.total = second.total = 1e30;
    Digests digests = {0, 0, 0, 0};
    bool same_every_round = true;
    s_real_alloc = patch_import("kernel32.dll", "GlobalAlloc", (void *)counting_alloc);
    s_real_realloc = patch_import("kernel32.dll", "GlobalReAlloc", (void *)counting_realloc);
    s_real_free = patch_import("kernel32.dll", "GlobalFree", (void *)counting_free);
    // Memory: the first round's first check, from what the process held when it started. (Later rounds start
    // after the benchmark's own digests have used the heap.)
    SIZE_T base_memory = 0, peak_memory = 0, base_working_set = 0, peak_working_set = 0;
    for (int r = 0; r < rounds; ++r) {
        if (r > 0)
            reset_names(root, planned);
        double t_rhash = rhash.empty() ? -1 : run_peer(rhash, "-r --crc32 " + quoted_root);
        RunTimes a, b;
        Digests d;
        {
            QuietLog quiet;
            if (r == 0) {
                s_peak_heap = base_memory = heap_bytes();
                s_peak_working_set = base_working_set = working_set();
            }
            a = timed_check(root);
            if (r == 0) {
                peak_memory = std::max(s_peak_heap, heap_bytes());
                peak_working_set = std::max(s_peak_working_set, working_set());
            }
        }
        d.first_listing = listing_digest(root);
        d.first_report = report_digest(root);
        double t_jdupes = jdupes.empty() ? -1 : run_peer(jdupes, "-r -q " + quoted_root);
        {
            QuietLog quiet;
            b = timed_check(root);
        }
        d.second_listing = listing_digest(root);
        d.second_report = report_digest(root);
        double t_verify;
        {
            QuietLog quiet;
            t_verify = timed_verify(root);
        }
        verify_s.push_back(t_verify);
        if (r == 0)
            digests = d;
        else if (!(d == digests))
            same_every_round = false;
        first_s.push_back(a.total);
        second_s.push_back(b.total);
        if (a.total < first.total)
            first = a;
        if (b.total < second.total)
            second = b;
        if (t_rhash > 0 && t_jdupes > 0) {
            rhash_s.push_back(t_rhash);
            jdupes_s.push_back(t_jdupes);
            first_ratio.push_back(a.total / t_rhash);
            second_ratio.push_back(b.total / t_jdupes);
            verify_ratio.push_back(t_verify / t_rhash);
            print("round %d: rhash %.3f s, first check %.3f s (%.2fx); jdupes %.3f s, second check %.3f s "
                  "(%.2fx); "
                  "verify %.3f s (%.2fx rhash)\n",
                  r + 1, t_rhash, a.total, a.total / t_rhash, t_jdupes, b.total, b.total / t_jdupes, t_verify,
                  t_verify / t_rhash);
        } else {
            print("round %d: first check %.3f s, second check %.3f s, verify %.3f s\n", r + 1, a.total,
                  b.total, t_verify);
        }
    }
    print_run("first check (untagged), best round", first, count, mb, mb);
    print_run("second check (tagged), best round", second, count, mb, 0.0);
    if (!first_ratio.empty()) {
        print("medians of %d rounds: rhash %.3f s, first check %.3f s, jdupes %.3f s, second check %.3f s\n",
              rounds, median(rhash_s), median(first_s), median(jdupes_s), median(second_s));
        print("first check / rhash.exe -r --crc32:   %.2f (median; goal: 0.80 or less)\n",
              median(first_ratio));
        print("second check / jdupes.exe -r -q:      %.2f (median; goal: 0.15 or less)\n",
              median(second_ratio));
        print("verify (tagged tree) / rhash.exe:     %.2f (median; goal: 0.80 or less)\n",
              median(verify_ratio));
    }
    print("digests: first %016llx %016llx, second %016llx %016llx%s\n", digests.first_listing,
          digests.first_report, digests.second_listing, digests.second_report,
          same_every_round ? "" : " (NOT the same in every round)");
    if (count == 20000)
        print("results: %s\n", digests == s_recorded_20000 && same_every_round
                                   ? "identical to the recorded ones"
                                   : "DIFFERENT from the recorded ones");
    patch_import("kernel32.dll", "GlobalAlloc", s_real_alloc);
    patch_import("kernel32.dll", "GlobalReAlloc", s_real_realloc);
    patch_import("kernel32.dll", "GlobalFree", s_real_free);
    print(
        "memory at the peak of a first check, per file: %.0f bytes in the working set above the base (goal: "
        "200 or less); %.0f bytes of blocks allocated\n",
        (double)(peak_working_set - base_working_set) / count, (double)(peak_memory - base_memory) / count);

    // The in-process references, the best of two runs each.
    double crc_all = 1e30, finder = 1e30;
    int groups = 0;
    unsigned long long finder_bytes = 0;
    for (int i = 0; i < 2; ++i) {
        crc_all = std::min(crc_all, reference_crc_all(root, &checksum));
        finder = std::min(finder, reference_finder(root, &groups, &finder_bytes));
    }
    print(
        "reference, CRC-32 of every file:         %.3f s (%.0f files/s, %.1f MB/s); first check / it: %.2f\n",
        crc_all, count / crc_all, mb / crc_all, median(first_s) / crc_all);
    print("reference, finder reading equal sizes:   %.3f s (%.1f MB read, %d groups); second check / it: "
          "%.2f\n",
          finder, finder_bytes / 1e6, groups, median(second_s) / finder);

    // One more pair with the calls counted: where the time goes.
    {
        QuietLog quiet;
        print("cost of single calls under this system (log off):\n");
        measure_calls(root, planned);
        reset_names(root, planned);
        profile(true);
        double start = now();
        timed_check(root);
        double took = now() - start;
        profile(false);
        print_profile("first check, calls counted", took, count);
        profile(true);
        start = now();
        timed_check(root);
        took = now() - start;
        profile(false);
        print_profile("second check, calls counted", took, count);
    }
    if (!keep)
        remove_tree(root);

    // A folder of 10,000 files against the same files in 100 folders: under Wine every rename reads the whole
    // target folder.
    {
        std::vector<PlannedFile> spread = plan_small(10000, 100);
        std::vector<PlannedFile> one = spread;
        for (PlannedFile &f : one)
            f.rel = "one\\" + f.rel.substr(f.rel.find('\\') + 1);
        PerFile t_spread = per_file(base + "\\spread", spread);
        PerFile t_one = per_file(base + "\\one", one);
        print("10,000 small files, first check: %.1f us/file in 100 folders, %.1f us/file in one folder "
              "(%.1fx)\n",
              t_spread.first * 1e6, t_one.first * 1e6, t_one.first / t_spread.first);
        print("                     second check: %.1f us/file in 100 folders, %.1f us/file in one folder "
              "(%.1fx)\n",
              t_spread.second * 1e6, t_one.second * 1e6, t_one.second / t_spread.second);
    }

    UnhookWindowsHookEx(hook);
    DestroyWindow(main_hwnd);
    if (!keep) {
        RemoveDirectoryA(base.c_str());
        DeleteFileA(report_file().c_str());
    }
    return 0;
}
