// The CRC engine: vectors, the fast kernels against the byte loop, progress, cancel, and file comparison.
#include "harness.h"
#include "crc32.h"
#include "crc_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<int> g_progress;
int record_progress(int permille) {
    g_progress.push_back(permille);
    return 0;
}

// Entry i is byte i run through eight shift rounds; 128 (0x80) shifts out seven zero bits and then
// a one, so it holds the reflected polynomial 0xEDB88320 itself.
TEST(Crc32, TableIsTheStandardOne) {
    EXPECT_EQ(0x00000000u, crc32_table[0]);
    EXPECT_EQ(0x77073096u, crc32_table[1]);
    EXPECT_EQ(0xEDB88320u, crc32_table[128]);
    EXPECT_EQ(0x2D02EF8Du, crc32_table[255]);
}

// Each content goes through the file and through all three kernels. The kernels take a register
// preset to 0xFFFFFFFF and leave the inversion to the caller. file_crc32 writes the final value
// itself, so the empty file gives 0.
TEST(Crc32, KnownVectorsThroughFilesAndEveryKernel) {
    struct Case {
        std::string content;
        DWORD crc;
    } cases[] = {
        {"", 0x00000000},
        {"abc", 0x352441C2},
        {"123456789", 0xCBF43926},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
        {std::string(131072, 'a'), 0xCA975130}, // through the carry-less kernel when present
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content.substr(0, 16));
        dir.write("f.bin", c.content);
        // Preset to a value no case expects, so a call that never writes crc cannot pass.
        DWORD crc = 0x5A5A5A5A;
        EXPECT_EQ(0, file_crc32((dir / "f.bin").c_str(), &crc, NULL));
        EXPECT_EQ(c.crc, crc);
        EXPECT_EQ(c.crc, ~crc32_update_bytes(0xFFFFFFFF, c.content.data(), c.content.size()));
        EXPECT_EQ(c.crc, ~crc32_update_tables(0xFFFFFFFF, c.content.data(), c.content.size()));
        EXPECT_EQ(c.crc, ~crc32_update(0xFFFFFFFF, c.content.data(), c.content.size()));
    }
}

TEST(Crc32, FastKernelsAgreeWithTheByteLoopOnEveryLengthAndAlignment) {
    std::string data = pattern(70000, 7);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    // Lengths around 512, 4096 and 65536, and one long run, where a kernel's block handling
    // changes.
    for (size_t n : {511u, 512u, 1000u, 4095u, 4096u, 4097u, 65536u + 7, 69000u})
        lengths.push_back(n);
    const DWORD registers[] = {0xFFFFFFFF, 0x00000000, 0x12345678};
    // 16 offsets × 309 lengths × 3 registers make 14832 checks. Only the first five mismatches are
    // reported, so a broken kernel does not bury the log.
    int mismatches = 0;
    for (size_t align = 0; align < 16; ++align)
        for (size_t n : lengths)
            for (DWORD reg : registers) {
                const char *p = data.data() + align;
                DWORD want = crc32_update_bytes(reg, p, n);
                if (crc32_update(reg, p, n) != want || crc32_update_tables(reg, p, n) != want) {
                    if (++mismatches <= 5)
                        ADD_FAILURE() << "align " << align << " length " << n << " register " << reg;
                }
            }
    EXPECT_EQ(0, mismatches);
    // Feeding in pieces gives the register of feeding at once.
    DWORD pieces = 0xFFFFFFFF;
    // Piece lengths run 1, 4, 13, 40, 121, 364, 97, … (step·3 mod 997 + 1), so pieces start at
    // uneven offsets. The last piece is cut to what is left.
    for (size_t at = 0, step = 1; at < data.size(); at += step, step = step * 3 % 997 + 1)
        pieces = crc32_update(pieces, data.data() + at, std::min(step, data.size() - at));
    EXPECT_EQ(crc32_update_bytes(0xFFFFFFFF, data.data(), data.size()), pieces);
    // The output records whether the carry-less kernel ran, so a pass on a machine without it can
    // be told apart.
    RecordProperty("clmul", crc32_has_clmul());
}

// One block is 131072 bytes, so 131073 bytes take two blocks. Values truncate: 131072·1000/131073
// gives 999. For 300000 bytes, 65536·1000/150000 gives 436 and 131072·1000/150000 gives 873.
TEST(Crc32, ProgressOncePerBlockAndOnePollPerBlock) {
    struct Case {
        size_t size;
        std::vector<int> progress;
    } cases[] = {
        {0, {}},
        {3, {1000}},
        {131072, {1000}},
        {131073, {999, 1000}},
        {300000, {436, 873, 1000}}, // above 2^18 bytes: both amounts halved before the division
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        dir.write("f.bin", pattern(c.size, 3));
        // The poll count is the same without a callback, so polling goes on even when no progress
        // is reported.
        for (bool with_callback : {true, false}) {
            PollWindow window;
            g_progress.clear();
            DWORD crc = 0;
            EXPECT_EQ(0, file_crc32((dir / "f.bin").c_str(), &crc, with_callback ? record_progress : NULL));
            // Without a callback nothing is recorded at all.
            EXPECT_EQ(with_callback ? c.progress : std::vector<int>(), g_progress);
            EXPECT_EQ((int)c.progress.size(), PollWindow::polls()) << "one poll per non-empty block";
        }
    }
}

TEST(Crc32, CancelMidFileReturns1SilentlyAndClosesTheFile) {
    TempDir dir;
    dir.write("big.bin", pattern(300000, 5));
    LogCapture log;
    {
        // With 1 the run stops after its first block: one poll, one progress value of 436, a
        // return of 1, and crc left as it was.
        PollWindow window(1);
        g_progress.clear();
        DWORD crc = 0x5A5A5A5A;
        EXPECT_EQ(1, file_crc32((dir / "big.bin").c_str(), &crc, record_progress));
        EXPECT_EQ(0x5A5A5A5Au, crc) << "no partial CRC";
        EXPECT_EQ(1, PollWindow::polls());
        EXPECT_EQ(std::vector<int>{436}, g_progress);
    }
    // A cancel is not an error and writes no log line.
    EXPECT_TRUE(log.bodies().empty()) << log.text();
    // The file was opened without write sharing: this rename only works once the handle is closed.
    EXPECT_TRUE(MoveFileA((dir / "big.bin").c_str(), (dir / "moved.bin").c_str())) << GetLastError();
    EXPECT_TRUE(DeleteFileA((dir / "moved.bin").c_str())) << GetLastError();
}

// A missing file returns 1, leaves crc alone and is not created. The logged code 2 is the system's
// file-not-found.
TEST(Crc32, MissingFileIsLoggedAndNeverCreated) {
    TempDir dir;
    std::string path = dir / "gone.txt";
    LogCapture log;
    DWORD crc = 0x5A5A5A5A;
    EXPECT_EQ(1, file_crc32(path.c_str(), &crc, NULL));
    EXPECT_EQ(0x5A5A5A5Au, crc);
    EXPECT_FALSE(file_exists(path));
    EXPECT_EQ(std::vector<std::string>{err_body(2, "CreateFile():" + path)}, log.bodies());
}

// An empty total counts as finished (1000) and does not divide by zero. Results truncate, so one
// byte of 1 TiB is 0. Totals past 4 GiB need their high words: 0x1_80000000 is 6 GiB, and
// 0xC0000000 done of it gives 500.
TEST(Crc32, Permille) {
    struct Case {
        const char *name;
        DWORD total_lo, total_hi, done_lo, done_hi;
        unsigned expected;
    } cases[] = {
        {"fresh", 0, 0, 0, 0, 1000},
        {"1 GiB, 256 MiB done", 0x40000000, 0, 0x10000000, 0, 250},
        {"one third", 3, 0, 1, 0, 333},
        {"nothing done", 1000, 0, 0, 0, 0},
        {"all done", 0x3FFFF, 0, 0x3FFFF, 0, 1000},
        {"6 GiB, 3 GiB done (high words)", 0x80000000, 1, 0xC0000000, 0, 500},
        {"done only in the high word", 0, 4, 0, 1, 250},
        {"1 TiB, 1 byte done", 0, 0x100, 1, 0, 0},
    };
    for (const Case &c : cases) {
        mylonglong r;
        r.add_total(c.total_lo, c.total_hi);
        r.add_done(c.done_lo, c.done_hi);
        EXPECT_EQ(c.expected, r.permille()) << c.name;
    }
    // 0xFFFFFFFF added twice is 0x1_FFFFFFFE, so the low word must carry into the high one. The
    // done value reaches exactly 2^32, a little over half the total, which still gives 500.
    mylonglong carry;
    carry.add_total(0xFFFFFFFF, 0);
    carry.add_total(0xFFFFFFFF, 0);
    carry.add_done(0x80000000, 0);
    carry.add_done(0x80000000, 0);
    EXPECT_EQ(1u, carry.total_hi);
    EXPECT_EQ(0xFFFFFFFEu, carry.total_lo);
    EXPECT_EQ(1u, carry.done_hi);
    EXPECT_EQ(0u, carry.done_lo);
    EXPECT_EQ(500u, carry.permille());
    carry.clear();
    EXPECT_EQ(0u, carry.total_hi | carry.total_lo | carry.done_hi | carry.done_lo);
}

// The first 0x1F000 bytes fill one block and 1000 more need a second read, so a difference can be
// placed in either block.
TEST(CompareFiles, Cases) {
    std::string block = pattern(0x1F000, 9);
    std::string two_blocks = block + pattern(1000, 11);
    std::string last_changed = two_blocks;
    last_changed.back() ^= 1;
    std::string first_changed = two_blocks;
    first_changed[0] ^= 1;
    struct Case {
        const char *name;
        std::string a, b;
        int expected;
    } cases[] = {
        {"equal", "hello", "hello", 0},
        {"both empty", "", "", 0},
        {"last byte differs", "hellp", "hello", 1},
        {"sizes differ", "hello", "hello!", 1},
        {"empty and not", "", "x", 1},
        {"equal over two blocks", two_blocks, two_blocks, 0},
        {"last byte of the second block differs", two_blocks, last_changed, 1},
        {"first byte differs", two_blocks, first_changed, 1},
    };
    TempDir dir;
    // compare_files joins directory and name itself, as the logged paths below show, so the
    // directory carries its trailing backslash.
    std::string base = dir.path() + "\\";
    LogCapture log;
    for (const Case &c : cases) {
        dir.write("a.bin", c.a);
        dir.write("b.bin", c.b);
        EXPECT_EQ(c.expected, compare_files(base.c_str(), "a.bin", base.c_str(), "b.bin")) << c.name;
    }
    EXPECT_TRUE(log.bodies().empty()) << log.text();
}

TEST(CompareFiles, MissingFileIsLoggedNeverCreatedAndTheOtherClosed) {
    TempDir dir;
    dir.write("a.bin", "x");
    std::string base = dir.path() + "\\";
    LogCapture log;
    // Both orders: once the missing file is opened first, once the existing one is opened before
    // the failure.
    EXPECT_EQ(1, compare_files(base.c_str(), "gone.bin", base.c_str(), "a.bin"));
    EXPECT_EQ(1, compare_files(base.c_str(), "a.bin", base.c_str(), "gone.bin"));
    EXPECT_FALSE(file_exists(dir / "gone.bin"));
    std::vector<std::string> expected = {err_body(2, "CreateFile():" + base + "gone.bin"),
                                         err_body(2, "CreateFile():" + base + "gone.bin")};
    EXPECT_EQ(expected, log.bodies());
    // The delete succeeds only if neither call kept a.bin open.
    EXPECT_TRUE(DeleteFileA((dir / "a.bin").c_str())) << "the first file was left open";
}

TEST(CompareFiles, PathThatDoesNotFitIsRefusedWithoutOpeningAnything) {
    TempDir dir;
    // The directory part is PATH_BYTES − 28 characters and the 31-character name brings the path
    // to PATH_BYTES + 3. Only that joined path overflows, while b.bin would still fit.
    std::string long_dir = dir.path() + "\\" + std::string(PATH_BYTES - 30 - dir.path().size(), 'd') + "\\";
    LogCapture log;
    EXPECT_EQ(1,
              compare_files(long_dir.c_str(), "a-name-that-crosses-the-end.bin", long_dir.c_str(), "b.bin"));
    std::vector<std::string> bodies = log.bodies();
    ASSERT_EQ(1u, bodies.size());
    EXPECT_EQ(err_body(ERROR_FILENAME_EXCED_RANGE, "CreateFile():" + long_dir).substr(0, 900),
              bodies[0].substr(0, 900));
}

// Sets the size by moving the pointer and setting the end of the file, without writing a byte.
void make_sparse(const std::string &path, LONGLONG size) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    LARGE_INTEGER at;
    at.QuadPart = size;
    EXPECT_TRUE(SetFilePointerEx(h, at, NULL, FILE_BEGIN));
    EXPECT_TRUE(SetEndOfFile(h));
    CloseHandle(h);
}

// Counts the program's ReadFile calls through its import.
int g_reads;
// counting_read forwards every call here after counting it.
decltype(&ReadFile) g_real_read;
BOOL WINAPI counting_read(HANDLE h, LPVOID buf, DWORD n, LPDWORD got, LPOVERLAPPED ov) {
    ++g_reads;
    return g_real_read(h, buf, n, got, ov);
}

TEST(CompareFiles, SizesDifferingOnlyInTheHighWordAreToldApartWithoutReading) {
    TempDir dir;
    std::string base = dir.path() + "\\";
    // The sizes 0x1_0000000A and 10 share the low word 10 and differ only in the high word.
    make_sparse(dir / "big.bin", 0x100000000LL + 10);
    make_sparse(dir / "small.bin", 10);
    make_sparse(dir / "small2.bin", 10);
    LogCapture log;
    ImportPatch<decltype(&ReadFile)> reads("kernel32.dll", "ReadFile", counting_read);
    ASSERT_TRUE(reads);
    g_real_read = reads.real();
    g_reads = 0;
    EXPECT_EQ(1, compare_files(base.c_str(), "big.bin", base.c_str(), "small.bin"));
    EXPECT_EQ(1, compare_files(base.c_str(), "small.bin", base.c_str(), "big.bin"));
    // No read at all: a size difference alone decides the result, and that holds only if the full
    // 64-bit size is compared.
    EXPECT_EQ(0, g_reads);
    // The counter does see reads: files of equal size take one block and one empty read each.
    EXPECT_EQ(0, compare_files(base.c_str(), "small.bin", base.c_str(), "small2.bin"));
    EXPECT_EQ(4, g_reads);
    EXPECT_TRUE(log.bodies().empty()) << log.text();
}

// Two streams that agree up to where one of them ends early, as when a file shrinks during the comparison:
// the buffer of the short side still holds the bytes of the block before, which match the long side.
TEST(CompareFiles, AShortReadOnOneSideIsADifferenceNeverStaleBytes) {
    TempDir dir;
    std::string block = pattern(0x1F000, 13);
    dir.write("long.bin", block + block.substr(0, 100));
    dir.write("short.bin", block + block.substr(0, 60));
    // Both handles allow shared reads, as compare_handles takes open handles and does not open
    // files itself.
    HANDLE a =
        CreateFileA((dir / "long.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    HANDLE b =
        CreateFileA((dir / "short.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    // The second reads return 100 and 60 bytes. Positions 60 to 99 of the short side's buffer
    // still hold block[60..99], the same as the long side, so ignoring the counts would find the
    // streams equal.
    EXPECT_EQ(1, compare_handles(a, b));
    // The first comparison moved both pointers, so the second one starts again from the beginning
    // with the sides swapped.
    SetFilePointer(a, 0, NULL, FILE_BEGIN);
    SetFilePointer(b, 0, NULL, FILE_BEGIN);
    EXPECT_EQ(1, compare_handles(b, a));
    CloseHandle(a);
    CloseHandle(b);
}

} // namespace
