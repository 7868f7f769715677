// The ordered index and the lists at the sizes users have (100,000 to 1,000,000 files): time, memory and time
// per item at 1000x, 100x, 10x fewer items and the full size, side by side in one run, so growth shows.
#include "veltdup.h"

#include "btree.h"
#include "crc2_LPSTRList.h"
#include "files.h"
#include "support/scratch.h"
#include "support/timer.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

// Returns the process's private commit (PagefileUsage) in megabytes; if the call fails, the zeroed
// counters give 0 MB.
static double private_mb() {
    PROCESS_MEMORY_COUNTERS counters;
    ZeroMemory(&counters, sizeof(counters));
    counters.cb = sizeof(counters);
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PagefileUsage / 1048576.0;
}

// per_item is ms*1e6/n nanoseconds, and the x column divides it by per_item_base, the per-item
// time at the smallest size, so linear growth shows as about x1.00. For example, 2 ms over 1000
// items is 2000 ns/item, and 300 ms over 100,000 items is 3000 ns/item, printed as x1.50. Private
// memory is read when the row prints, so it includes everything the current test still holds.
static void row(const char *what, size_t n, double ms, double per_item_base, double block_mb) {
    double per_item = ms * 1e6 / n;
    printf("%-34s %9zu %10.1f ms %9.1f ns/item  x%-5.2f %9.1f MB blocks %8.1f MB private\n", what, n, ms,
           per_item, per_item / per_item_base, block_mb, private_mb());
    // Flushing after each row shows the figures while the larger sizes are still running, even
    // when output goes to a pipe or file.
    fflush(stdout);
}

// Largest item count: the size loops run s_full/1000, /100, /10 and s_full, that is 1000, 10,000,
// 100,000 and 1,000,000 items.
static const size_t s_full = 1000000;

// ---- btree: keys are indexes into an array of values, as in the file list.
static int compare_values(int stored, int placed, void *user) {
    // user is the values array given to set_compare, and stored and placed are indexes into it, so
    // the tree orders indexes by the values they point to.
    const unsigned *values = (const unsigned *)user;
    return values[stored] < values[placed] ? -1 : values[stored] > values[placed] ? 1 : 0;
}

// Without random_order the values equal their indexes, so keys arrive in ascending order, the case
// that exercises the scan_from start of alloc_page; shuffled values spread inserts across the
// whole tree.
static void bench_btree(const char *what, bool random_order) {
    double base = 0;
    // Multiplying by 10 past s_full ends the loop after the full size.
    for (size_t n = s_full / 1000; n <= s_full; n *= 10) {
        std::vector<unsigned> values(n);
        for (size_t i = 0; i < n; ++i)
            values[i] = (unsigned)i;
        if (random_order)
            std::shuffle(values.begin(), values.end(), std::mt19937(1));
        // The timer starts before the tree is built, so the first block allocation counts as
        // insert time.
        double t0 = now_ms();
        // Mode 0 is not -1, so insert never stops at an equal key; here every value is distinct
        // anyway.
        btree tree(0, 1024);
        tree.set_compare(compare_values, values.data());
        // insert returns 0 only when no page can be had, and then this bench ends.
        for (size_t i = 0; i < n; ++i)
            if (!tree.insert((int)i, NULL)) {
                printf("insert failed at %zu\n", i);
                return;
            }
        double ms = now_ms() - t0;
        // walk writes each data key in key order through one shared position counter, so out needs
        // room for all n keys.
        std::vector<int> out(n);
        tree.walk(out.data());
        // values is a permutation of 0..n-1, so the i-th index in sorted order must point to value
        // i; any other value means the walk came out of order.
        for (size_t i = 0; i < n; ++i)
            if (values[out[i]] != i) {
                printf("walk out of order at %zu\n", i);
                return;
            }
        // A page counts as used when its first ref is nonzero, the same test alloc_page uses to
        // find a free page.
        UINT used = 0;
        for (UINT p = 0; p < tree.page_count; ++p)
            used += tree.pages[p].entries[0].ref != 0;
        // The smallest size sets the base that later rows compare with.
        if (n == s_full / 1000)
            base = ms * 1e6 / n;
        // page_count covers the whole block, free pages included, so this is the memory allocated
        // rather than the memory filled.
        row(what, n, ms, base, tree.page_count * sizeof(btree_page) / 1048576.0);
        if (n == s_full)
            printf("%-34s pages in use %u of %u\n", "", used, tree.page_count);
    }
}

// ---- LPSTRList
static void bench_names() {
    double base = 0;
    char name[64];
    for (size_t n = s_full / 1000; n <= s_full; n *= 10) {
        // Re-seeding at each size makes the first n names the same at every size.
        std::mt19937 rng(2);
        double t0 = now_ms();
        LPSTRList list(65536, 1024);
        for (size_t i = 0; i < n; ++i) {
            // The counter keeps all n names distinct, and the name needs at most 25 characters,
            // well within name's 64.
            wsprintfA(name, "IMG_%07d[%08X].JPG", (int)i, (unsigned)rng());
            // A negative result counts as failure and ends this bench.
            if (list.add(name) < 0) {
                printf("add failed at %zu\n", i);
                return;
            }
        }
        double ms = now_ms() - t0;
        if (n == s_full / 1000)
            base = ms * 1e6 / n;
        row("LPSTRList add (file names)", n, ms, base, (list.string.alloced + list.link.alloced) / 1048576.0);
    }
}

// Builds n distinct paths: the year is 2000 + i%20, the month is i/20%12+1, and the album number i
// keeps them distinct. For example, i=45 gives year 2005, month 3 and album 00045.
static std::vector<std::string> directory_paths(size_t n) {
    std::vector<std::string> paths;
    char path[128];
    for (size_t i = 0; i < n; ++i) {
        wsprintfA(path, "Z:\\写真\\%04d\\%02d\\album %05d\\", (int)(2000 + i % 20), (int)(i / 20 % 12 + 1),
                  (int)i);
        paths.push_back(path);
    }
    // The shuffle with seed 3 keeps the paths from arriving in ascending order.
    std::shuffle(paths.begin(), paths.end(), std::mt19937(3));
    return paths;
}

static void bench_dirs() {
    double base = 0;
    // Directories are sized at a tenth of the file counts, so n runs from 100 to 100,000.
    size_t full = s_full / 10;
    for (size_t n = full / 1000; n <= full; n *= 10) {
        std::vector<std::string> paths = directory_paths(n);
        double t0 = now_ms();
        LPSTRList list(65536, 1024);
        // Each path offered twice: once to store it, once to find it.
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < n; ++i)
                if (list.add_unique(paths[i].c_str()) < 0) {
                    printf("add_unique failed at %zu\n", i);
                    return;
                }
        // The timed span holds 2n add_unique calls, but row divides by n, so the per-item figure
        // is per distinct path.
        double ms = now_ms() - t0;
        // After both rounds link.counted must equal n exactly; any other count ends this bench.
        if (list.link.counted != n) {
            printf("add_unique stored %u of %zu\n", (unsigned)list.link.counted, n);
            return;
        }
        if (n == full / 1000)
            base = ms * 1e6 / n;
        // This figure also includes the list's own tree pages.
        row("LPSTRList add_unique (dirs, twice)", n, ms, base,
            (list.string.alloced + list.link.alloced + list.tree->page_count * sizeof(btree_page)) /
                1048576.0);
        // The average divides by 2n because every path was offered twice.
        if (n == full)
            printf("%-34s %u comparisons, %.1f per offered path\n", "", (unsigned)list.numstrcmp,
                   list.numstrcmp / (2.0 * n));
    }
}

// ---- files: records added the way scan adds them, then the sort of the duplicate check.
static void bench_records() {
    double add_base = 0, sort_base = 0;
    char name[64];
    char path[128];
    for (size_t n = s_full / 1000; n <= s_full; n *= 10) {
        // Re-seeding at each size gives the same names and sizes for the first n records.
        std::mt19937 rng(4);
        WIN32_FIND_DATAA found;
        // Zeroing leaves every find-data field except the name and the low size word at 0 for
        // every record.
        ZeroMemory(&found, sizeof(found));
        double t0 = now_ms();
        files list(10000);
        for (size_t i = 0; i < n; ++i) {
            wsprintfA(name, "IMG_%07d[%08X].JPG", (int)i, (unsigned)rng());
            // i/100 puts 100 consecutive files in each album directory, as the row label says.
            wsprintfA(path, "Z:\\写真\\album %05d\\%s", (int)(i / 100), name);
            lstrcpyA(found.cFileName, name);
            found.nFileSizeLow = rng();
            if (list.add(path, &found) < 0) {
                printf("files add failed at %zu\n", i);
                return;
            }
        }
        // t1 splits the add time from the find_duplicates time, and both rows share the same
        // memory figure.
        double t1 = now_ms();
        list.find_duplicates();
        double t2 = now_ms();
        if (n == s_full / 1000) {
            add_base = (t1 - t0) * 1e6 / n;
            sort_base = (t2 - t1) * 1e6 / n;
        }
        // The sum covers the record bytes, the pools and tables of both name lists, the pages of
        // all three trees, and n ints more.
        double blocks = (list.record_bytes + list.names->string.alloced + list.names->link.alloced +
                         list.dirs->string.alloced + list.dirs->link.alloced +
                         (list.tree.page_count + list.names->tree->page_count + list.dirs->tree->page_count) *
                             sizeof(btree_page) +
                         n * sizeof(int)) /
                        1048576.0;
        row("files add (records, 100 per dir)", n, t1 - t0, add_base, blocks);
        row("files find_duplicates (sort)", n, t2 - t1, sort_base, blocks);
    }
}

// ---- scan of a real tree: g0..g9 \ d0..d9 \ 1000 files, with g0\d0 split into s0..s9 of 100 files each, so
// that g0\d0\s0 holds 100 files, g0\d0 1000, g0 10,000 and the root 100,000.
static int make_tree(const std::string &root) {
    // CreateDirectoryA results are ignored, so an existing directory is simply reused; only a
    // failed file creation stops the build, which then returns the count made so far.
    CreateDirectoryA(root.c_str(), NULL);
    char name[64];
    int made = 0;
    for (int g = 0; g < 10; ++g) {
        std::string gdir = root + "\\g" + std::to_string(g);
        CreateDirectoryA(gdir.c_str(), NULL);
        for (int d = 0; d < 10; ++d) {
            std::string ddir = gdir + "\\d" + std::to_string(d);
            CreateDirectoryA(ddir.c_str(), NULL);
            for (int f = 0; f < 1000; ++f) {
                std::string dir = ddir;
                // In g0\d0 alone, f/100 picks the subdirectory, so files 0..99 go to s0 and
                // 100..199 to s1. The create call repeats for each file, but only the first one
                // per subdirectory makes it.
                if (g == 0 && d == 0) {
                    dir += "\\s" + std::to_string(f / 100);
                    CreateDirectoryA(dir.c_str(), NULL);
                }
                // Odd f get a bracketed hex tag and even f a plain name, so each form covers half
                // of every directory.
                if (f % 2)
                    wsprintfA(name, "\\DSC%05d[%08X].JPG", f, (unsigned)(f * 2654435761u));
                else
                    wsprintfA(name, "\\DSC%05d.JPG", f);
                // The files are opened and closed at once, so they stay empty and the tree costs
                // only directory entries.
                HANDLE h = CreateFileA((dir + name).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, NULL);
                if (h == INVALID_HANDLE_VALUE)
                    return made;
                CloseHandle(h);
                ++made;
            }
        }
    }
    return made;
}

static void bench_scan() {
    char temp[MAX_PATH];
    // GetTempPathA ends its path with a backslash, so appending the name places the root inside
    // the temp directory.
    GetTempPathA(sizeof(temp), temp);
    std::string root = std::string(temp) + "veltdup-bench-tree";
    // Removes any tree left by an earlier run before building a fresh one.
    remove_tree(root);
    double t0 = now_ms();
    int made = make_tree(root);
    printf("%-34s %9d files made in %.1f ms\n", "generated tree", made, now_ms() - t0);
    // Each subtree holds ten times the one before: 100, 1000, 10,000 and 100,000 files. The empty
    // string scans the root itself.
    const char *subtrees[] = {"\\g0\\d0\\s0", "\\g0\\d0", "\\g0", ""};
    double base = 0;
    size_t expected = 100;
    for (const char *sub : subtrees) {
        double t1 = now_ms();
        files list(10000);
        list.scan((root + sub).c_str(), 1);
        double ms = now_ms() - t1;
        // A mismatch is printed, but the row still follows, computed against the expected count.
        if ((size_t)list.file_count() != expected)
            printf("scan listed %d of %zu\n", list.file_count(), expected);
        if (expected == 100)
            base = ms * 1e6 / expected;
        row("files scan (real tree)", expected, ms, base,
            (list.record_bytes + list.names->string.alloced + list.dirs->string.alloced) / 1048576.0);
        expected *= 10;
    }
    double t2 = now_ms();
    remove_tree(root);
    // The root's attributes are read after removal to report whether it still exists.
    printf("%-34s removed in %.1f ms (%s)\n", "generated tree", now_ms() - t2,
           GetFileAttributesA(root.c_str()) == INVALID_FILE_ATTRIBUTES ? "gone" : "NOT REMOVED");
}

// ---- The growth steps alone, side by side: a block grown to the size a million items reach, by a fixed step
// and by the step or half its size, whichever is more (what the lists do).
static void bench_growth(const char *what, SIZE_T target, SIZE_T step) {
    double ms[2];
    int growths[2];
    // Pass 0 always adds step. Pass 1 adds size/2 once that exceeds step: with step 65536, sizes
    // go 65536, 131072, 196608, then 294912, growing by half each time after that.
    for (int geometric = 0; geometric < 2; ++geometric) {
        double t0 = now_ms();
        void *block = heap_alloc(step);
        SIZE_T size = step;
        growths[geometric] = 0;
        // A failed grow leaves block null and ends the loop.
        while (block && size < target) {
            size += geometric && size / 2 > step ? size / 2 : step;
            block = heap_grow(block, size);
            ++growths[geometric];
        }
        heap_free(block);
        ms[geometric] = now_ms() - t0;
    }
    printf("%-34s %7.1f MB: fixed step %5d growths %8.1f ms | step or half %3d growths %6.1f ms  (x%.0f)\n",
           what, target / 1048576.0, growths[0], ms[0], growths[1], ms[1], ms[0] / ms[1]);
    fflush(stdout);
}

// ---- First fit, side by side: the page scan of every split from page 1 against the scan from the lowest
// page that can be free, over the pages a million sorted keys fill.
static void bench_first_fit(UINT pages_used) {
    // Allocates pages_used+1 pages, so indexes 1..pages_used are valid and page 0 stays untouched,
    // as in the tree.
    btree_page *pages = (btree_page *)heap_alloc((SIZE_T)(pages_used + 1) * sizeof(btree_page));
    double ms[2];
    for (int hinted = 0; hinted < 2; ++hinted) {
        // Both passes start from an all-free block.
        for (UINT i = 1; i <= pages_used; ++i)
            pages[i].entries[0].ref = 0;
        double t0 = now_ms();
        UINT from = 1;
        for (UINT n = 0; n < pages_used; ++n) {
            // Without the hint, the n-th search rereads every page already taken, about
            // pages_used²/2 reads in all (about 31 million for 7874 pages). With from left at the
            // last page taken, each search reads two pages.
            UINT i = hinted ? from : 1;
            while (pages[i].entries[0].ref != 0)
                ++i;
            // Marking the page with BTREE_DATA makes the next search see it as used.
            pages[i].entries[0].ref = BTREE_DATA;
            from = i;
        }
        ms[hinted] = now_ms() - t0;
    }
    heap_free(pages);
    printf("%-34s %7u pages: scan from page 1 %8.1f ms | from the lowest free %6.2f ms\n",
           "first-fit page search", pages_used, ms[0], ms[1]);
    fflush(stdout);
}

int main() {
    TraceLog.to_console = 0; // the lists' own trace lines would drown the figures
    // The header's widths match the columns that row prints.
    printf("%-34s %9s %13s %17s %6s (x: per-item time against the smallest size)\n", "", "items", "time",
           "per item", "");
    bench_btree("btree insert, random order", true);
    bench_btree("btree insert, sorted order", false);
    bench_names();
    bench_dirs();
    bench_records();
    bench_scan();
    printf("\n");
    bench_growth("string pool (64 KiB step)", 28600000, 65536);
    bench_growth("offset table (1024-entry step)", 4000000, 4096);
    bench_growth("records (10000-record step)", 56000000, 10000 * sizeof(filerec));
    bench_growth("btree pages (1024-page step)", 8192 * sizeof(btree_page), 1024 * sizeof(btree_page));
    bench_first_fit(7874);
    return 0;
}
