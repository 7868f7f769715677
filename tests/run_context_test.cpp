// The run context: polls and bars paced by a clock, and the platform calls a file costs (the CRC's open also
// serves the rename, a short read ends the file, a group's first file is opened once).
#include "crc_fixtures.h"
#include "crcren.h"
#include "files.h"
#include "run_context.h"
#include "runs.h"
#include "safety.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ULONGLONG g_now;
ULONGLONG manual_clock() {
    return g_now;
}

// Sets the clock every new context reads while it lives.
struct ManualClock {
    run_clock_fn saved;
    explicit ManualClock(ULONGLONG start) : saved(run_clock) {
        g_now = start;
        run_clock = manual_clock;
    }
    ~ManualClock() { run_clock = saved; }
};

int g_asks;
int g_answer;
std::vector<int> g_first, g_second;
int count_ask() {
    ++g_asks;
    return g_answer;
}
int record_first(int permille) {
    g_first.push_back(permille);
    return 0;
}
int record_second(int permille) {
    g_second.push_back(permille);
    return 0;
}

void attach(run_context &ctx) {
    g_asks = 0;
    g_answer = 0;
    g_first.clear();
    g_second.clear();
    ctx.ask = count_ask;
    ctx.first_bar = record_first;
    ctx.second_bar = record_second;
}

// A paced context asks the window when 16 ms have passed since it last asked, and moves a bar only to a new
// value and at that pace; an unpaced one does both wherever the step places it.
TEST(RunContext, PollsAndBarsFollowThePace) {
    ManualClock clock(1000);
    run_context ctx;
    attach(ctx);
    struct Step {
        ULONGLONG at;
        int first; // a value for the first bar, or -1 to ask whether to stop
        int asks_after;
        std::vector<int> bar_after;
    } steps[] = {
        {1000, -1, 1, {}},       // the first checkpoint always asks
        {1010, -1, 1, {}},       // 10 ms later: not yet
        {1015, -1, 1, {}},       //
        {1016, -1, 2, {}},       // 16 ms: asks again
        {1016, 10, 2, {10}},     // the first value goes out
        {1040, 10, 2, {10}},     // the same value never again
        {1041, 20, 2, {10, 20}}, // a new one, once the pace has passed
        {1045, 30, 2, {10, 20}}, // a new one too early: left out
        {1100, 30, 2, {10, 20, 30}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.at);
        g_now = s.at;
        if (s.first < 0)
            EXPECT_FALSE(ctx.stop_requested());
        else
            ctx.show_first(s.first);
        EXPECT_EQ(s.asks_after, g_asks);
        EXPECT_EQ(s.bar_after, g_first);
    }
    g_answer = 1;
    g_now = 1200;
    EXPECT_TRUE(ctx.stop_requested()) << "the window's answer is the run's";
    EXPECT_TRUE(ctx.stop_requested_now()) << "a checkpoint between phases asks at once";
    EXPECT_EQ(4, g_asks);

    run_context every = run_context::unpaced(record_first);
    attach(every);
    EXPECT_FALSE(every.stop_requested(false)) << "not a designed point";
    EXPECT_FALSE(every.stop_requested(true));
    EXPECT_FALSE(every.stop_requested(true));
    every.show_first(10);
    every.show_first(10);
    EXPECT_EQ(2, g_asks);
    EXPECT_EQ((std::vector<int>{10, 10}), g_first);
}

// With a clock that never moves, a paced duplicate check asks the window at its five checkpoints only, and
// its result is that of a check with every poll.
TEST(RunContext, PacedCheckAsksAtTheCheckpointsAndGivesTheSameResult) {
    std::string results[2];
    for (int paced = 0; paced < 2; ++paced) {
        AppSession app;
        SetWindowTextA(w00ctrl_edit1_hwnd, ":F:c.:E");
        TempDir tmp;
        std::string root = tmp / "tree";
        for (int i = 0; i < 30; ++i)
            tmp.write("tree\\d" + std::to_string(i % 3) + "\\f" + std::to_string(i) + ".txt",
                      "content " + std::to_string(i % 10));
        TreeGuard guard(root, tmp / "sentinel");
        ManualClock clock(5000);
        run_context ctx = paced ? run_context() : run_context::unpaced();
        if (!paced)
            ctx.take_template();
        attach(ctx);
        BoxAnswerer boxes;
        EXPECT_EQ(0, check_duplicates(ctx, root.c_str()));
        if (paced) {
            EXPECT_EQ(5, g_asks);
        } else {
            EXPECT_EQ(5 + 30 + 30, g_asks) << "the checkpoints, once per file and once per block";
        }
        EXPECT_EQ((std::vector<int>{0, 250, 500, 750, 1000}), g_second);
        for (const auto &entry : snapshot_tree(root))
            results[paced] += entry.first + "\n";
        results[paced] += read_file(report_path());
        for (size_t at; (at = results[paced].find(root)) != std::string::npos;)
            results[paced].replace(at, root.size(), "<root>");
        EXPECT_EQ("", guard.contents_kept());
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_NE(std::string::npos, results[0].find(".@duplicate@")) << results[0];
}

// The platform calls of one file, counted through the import table.
struct Counted {
    const char *dll;
    const char *name;
    void *replacement;
    void *real;
};
int g_opens, g_delete_opens, g_moves, g_handle_renames, g_reads;
bool g_refuse_delete;
HANDLE WINAPI counting_create(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                              DWORD disposition, DWORD flags, HANDLE templ);
BOOL WINAPI counting_move(LPCWSTR from, LPCWSTR to);
BOOL WINAPI counting_set_info(HANDLE file, FILE_INFO_BY_HANDLE_CLASS cls, LPVOID info, DWORD size);
BOOL WINAPI counting_read(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped);
Counted g_counted[] = {
    {"kernel32.dll", "CreateFileW", (void *)counting_create, NULL},
    {"kernel32.dll", "MoveFileW", (void *)counting_move, NULL},
    {"kernel32.dll", "SetFileInformationByHandle", (void *)counting_set_info, NULL},
    {"kernel32.dll", "ReadFile", (void *)counting_read, NULL},
};
HANDLE WINAPI counting_create(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                              DWORD disposition, DWORD flags, HANDLE templ) {
    ++g_opens;
    if (access & DELETE) {
        ++g_delete_opens;
        if (g_refuse_delete) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
    }
    return ((decltype(&CreateFileW))g_counted[0].real)(path, access, share, sa, disposition, flags, templ);
}
BOOL WINAPI counting_move(LPCWSTR from, LPCWSTR to) {
    ++g_moves;
    return ((decltype(&MoveFileW))g_counted[1].real)(from, to);
}
BOOL WINAPI counting_set_info(HANDLE file, FILE_INFO_BY_HANDLE_CLASS cls, LPVOID info, DWORD size) {
    ++g_handle_renames;
    return ((decltype(&SetFileInformationByHandle))g_counted[2].real)(file, cls, info, size);
}
BOOL WINAPI counting_read(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
    ++g_reads;
    return ((decltype(&ReadFile))g_counted[3].real)(file, buffer, size, got, overlapped);
}

struct CountCalls {
    CountCalls() {
        g_opens = g_delete_opens = g_moves = g_handle_renames = g_reads = 0;
        g_refuse_delete = false;
        for (Counted &c : g_counted)
            c.real = patch_import(c.dll, c.name, c.replacement);
    }
    ~CountCalls() {
        for (Counted &c : g_counted)
            patch_import(c.dll, c.name, c.real);
    }
};

// The file opened for the CRC is renamed through that handle: one open, one read for a small file, no
// MoveFile. Where the system refuses that open, the plain one and MoveFile do the same, with the same lines.
TEST(RunContext, TheCrcsOpenServesTheRenameAndFallsBackToMoveFile) {
    std::vector<std::string> bodies[2];
    for (int refused = 0; refused < 2; ++refused) {
        SCOPED_TRACE(refused ? "open with DELETE refused" : "open with DELETE");
        TempDir dir;
        dir.write("a.txt", "abc");
        dir.write("a[352441c2].txt", "taken");
        TemplateField field(":F:c.:E");
        LogCapture log;
        {
            CountCalls calls;
            g_refuse_delete = refused != 0;
            EXPECT_EQ(0, crcren((dir / "a.txt").c_str(), NULL, NULL, NULL));
            EXPECT_EQ(refused ? 2 : 1, g_opens);
            EXPECT_EQ(1, g_reads) << "a short read ends the file";
            EXPECT_EQ(refused ? 2 : 0, g_moves);
            EXPECT_EQ(refused ? 0 : 2, g_handle_renames)
                << "the template's name was taken, then the letter a";
        }
        EXPECT_EQ("abc", read_file(dir / "a[352441c2]a.txt"));
        EXPECT_EQ("taken", read_file(dir / "a[352441c2].txt"));
        for (std::string body : log.bodies()) {
            for (size_t at; (at = body.find(dir.path())) != std::string::npos;)
                body.replace(at, dir.path().size(), "<dir>");
            bodies[refused].push_back(body);
        }
    }
    EXPECT_EQ(bodies[0], bodies[1]);
}

// A group's first file is opened once for all its comparisons: three identical files, three opens.
TEST(RunContext, AGroupsFirstFileIsOpenedOnce) {
    TempDir dir;
    for (const char *name : {"a[11111111].txt", "b[11111111].txt", "c[11111111].txt"})
        dir.write(name, "same content");
    files list(10000);
    list.scan(dir.path().c_str(), 1);
    ASSERT_EQ(3u, list.record_count);
    {
        CountCalls calls;
        EXPECT_EQ(0, list.find_duplicates());
        EXPECT_EQ(3, g_opens);
    }
    for (DWORD i = 0; i < list.record_count; ++i)
        EXPECT_EQ(1, list.records[i].group);
}

} // namespace
