// File names on the command line: the tokens, the overall bar, renames after start-up, cancel.
#include "harness.h"
#include "crc_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The arguments as the program gets them: the ANSI string and the same in UTF-16, where the names are read.
std::wstring s_wide_args;
// Points cmd_line into args' own buffer, so args must outlive every send that reads it. The UTF-16
// copy comes from code page 932. Size plus one is enough room because each byte or byte pair
// becomes at most one UTF-16 unit, and the -1 length also copies the terminating zero.
void set_args(std::string &args) {
    cmd_line = &args[0];
    s_wide_args.assign(args.size() + 1, L'\0');
    MultiByteToWideChar(932, 0, args.c_str(), -1, &s_wide_args[0], (int)s_wide_args.size());
    cmd_line_w = s_wide_args.c_str();
}

// The trace lines that open and close the WMMY_PARAMETERS handler; every send is expected to end
// with the end line.
const char kParametersStart[] = "src\\w00actn_parameters        :WMMY_PARAMETERS :===START===";
const char kParametersEnd[] = "src\\w00actn_parameters        :WMMY_PARAMETERS :=== END ===";

// Each token reaches the rename, which names it in its first line; the names need not exist.
TEST(Parameters, Tokenizer) {
    struct Case {
        std::string args;
        std::vector<std::string> tokens;
        // Bar positions follow i*1000/n, truncated, for the i-th of n tokens: three tokens give 0,
        // 333, 666.
        std::vector<std::string> overall; // WMMY_PROG2 after the busy state's 0
    } cases[] = {
        {"a.txt b.txt", {"a.txt", "b.txt"}, {"0", "500"}},
        {"\"C:\\My Files\\a.txt\"", {"C:\\My Files\\a.txt"}, {"0"}},
        {"a.txt  b.txt", {"a.txt", "", "b.txt"}, {"0", "333", "666"}},
        {"a.txt ", {"a.txt", ""}, {"0", "500"}},
        {"\"a b\" c", {"a b", "c"}, {"0", "500"}},
        {"x\"y z\"w", {"x\"y z\"w"}, {"0"}}, // quotes inside a token stay
        {"\"a\"b\"", {"a\"b"}, {"0"}},
        {"\"", {""}, {"0"}},
        {"\"\"", {""}, {"0"}},
        {"a \"", {"a", ""}, {"0", "500"}},
        {"a\tb", {"a\tb"}, {"0"}}, // only the blank separates
        {"\"表 ソ.txt\" 能", {"表 ソ.txt", "能"}, {"0", "500"}},
    };
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    for (Case &c : cases) {
        SCOPED_TRACE(c.args);
        // Each case replaces the command line; the pointer stays valid because cases outlives the
        // loop.
        set_args(c.args);
        LogCapture log;
        app.send(WMMY_PARAMETERS);
        std::vector<std::string> bodies = log.bodies();
        EXPECT_EQ(c.tokens, with_prefix(bodies, "CRC計算中:"));
        // Every run first logs a 0 before the per-token positions.
        std::vector<std::string> overall = {"0"};
        overall.insert(overall.end(), c.overall.begin(), c.overall.end());
        EXPECT_EQ(overall, with_prefix(bodies, "nNewPos : "));
        EXPECT_EQ(kParametersEnd, bodies.back());
        EXPECT_EQ(0, busy_flag);
    }
}

// Three tokens. The middle one is PATH_CHARS long, is refused with ERROR_FILENAME_EXCED_RANGE and
// is never tried.
TEST(Parameters, ANameBeyondTheSystemsLimitIsReportedAndLeftAlone) {
    std::string fits(1023, 'f');
    std::string too_long(PATH_CHARS, 'l');
    std::string args = fits + " " + too_long + " b";
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    set_args(args);
    LogCapture log;
    app.send(WMMY_PARAMETERS);
    std::vector<std::string> bodies = log.bodies();
    std::vector<std::string> tried = with_prefix(bodies, "CRC計算中:");
    ASSERT_EQ(2u, tried.size());
    // The logged line is cut, so only a 900-byte prefix of the 1023-byte name is compared.
    EXPECT_EQ(0u, tried[0].find(std::string(900, 'f'))) << "the name that fits is tried (the line is cut)";
    EXPECT_EQ("b", tried[1]);
    std::string refused = err_body(ERROR_FILENAME_EXCED_RANGE, "cmd_line:");
    EXPECT_EQ(1u, with_prefix(bodies, refused).size()) << log.text();
    // The refused name still takes its share of the bar: 0, then 0, 333, 666 for three tokens.
    EXPECT_EQ((std::vector<std::string>{"0", "0", "333", "666"}), with_prefix(bodies, "nNewPos : "));
}

TEST(Parameters, NamesOnTheCommandLineAreRenamedOnceStartUpIsOver) {
    TempDir dir;
    dir.write("a b.txt", "abc");
    dir.write("c.txt", "");
    std::string args = "\"" + (dir / "a b.txt") + "\" " + (dir / "c.txt");
    // The command line is given at start-up. The run is posted, so no file is renamed until the
    // message queue is pumped.
    AppSession app(args.c_str());
    ASSERT_EQ(0, app.start_result());
    // Set before pump, so the posted run uses this template.
    SetWindowTextA(w00ctrl_edit1_hwnd, ":F:c.:E");
    EXPECT_TRUE(file_exists(dir / "a b.txt")) << "posted, not run during start-up";
    LogCapture log;
    app.pump();
    std::vector<std::string> bodies = log.bodies();
    EXPECT_EQ(1u, with_prefix(bodies, kParametersStart).size());
    EXPECT_EQ(2u, with_prefix(bodies, "*** crcren 正常終了 ***").size());
    // Each name gains the CRC of its content in brackets; the empty file gives 00000000.
    auto expected = std::vector<std::pair<std::string, std::string>>{{"a b[352441c2].txt", "abc"},
                                                                     {"c[00000000].txt", ""}};
    EXPECT_EQ(expected, snapshot_tree(dir.path()));
    EXPECT_EQ(0, busy_flag);
}

TEST(Parameters, NoArgumentsNoRun) {
    LogCapture log;
    // An empty command line starts no run and no busy state, yet SYS_AFTER still writes its end
    // line.
    AppSession app("");
    ASSERT_EQ(0, app.start_result());
    app.pump();
    std::vector<std::string> bodies = log.bodies();
    EXPECT_TRUE(with_prefix(bodies, kParametersStart).empty());
    EXPECT_TRUE(with_prefix(bodies, "src\\w00actn_nowloading        :WMMY_PRE_EXEC").empty());
    EXPECT_EQ(1u, with_prefix(bodies, "src\\w00actn_parameters        :SYS_AFTER       :=== END ===").size());
}

TEST(Parameters, CloseDuringTheFirstFileStopsTheRun) {
    TempDir dir;
    // The file is large enough that the cancel poll runs while its CRC is still being computed.
    dir.write("a.txt", pattern(300000, 4));
    dir.write("b.txt", "abc");
    auto before = snapshot_tree(dir.path());
    std::string args = (dir / "a.txt") + " " + (dir / "b.txt");
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    SetWindowTextA(w00ctrl_edit1_hwnd, ":F:c.:E");
    set_args(args);
    BoxAnswerer boxes;
    LogCapture log;
    // Posted rather than sent, so the close waits in the queue until the handler's first cancel
    // poll pumps it.
    PostMessageA(main_hwnd, WM_CLOSE, 0, 0); // pumped by the first cancel poll
    app.send(WMMY_PARAMETERS);
    std::vector<std::string> bodies = log.bodies();
    EXPECT_EQ(1u, boxes.seen().size());
    EXPECT_EQ((std::vector<std::string>{dir / "a.txt"}), with_prefix(bodies, "CRC計算中:"));
    // The first file is left unrenamed and the second is never tried; both flags are cleared
    // afterwards.
    EXPECT_EQ(before, snapshot_tree(dir.path()));
    EXPECT_EQ(kParametersEnd, bodies.back());
    EXPECT_EQ(0, busy_flag);
    EXPECT_EQ(0, cancel_flag);
}

} // namespace
