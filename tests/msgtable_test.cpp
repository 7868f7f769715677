// The handler table: registration order, markers, masks, growth and the counters.
#include "harness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each handler appends its letter here, so a test can check which handlers ran and in what order.
std::string g_calls;

// The comma expression logs "z" and then yields 0. In the dispatch cases, a 0 result lets later
// entries run, while h_five and h_seven end the dispatch with their nonzero value.
int h_zero(HWND, UINT, WPARAM, LPARAM) {
    return g_calls += "z", 0;
}
int h_five(HWND, UINT, WPARAM, LPARAM) {
    return g_calls += "5", 5;
}
int h_seven(HWND, UINT, WPARAM, LPARAM) {
    return g_calls += "7", 7;
}

// The h_index handlers append "N," here, so the growth test can compare the full call order before
// and after the table moves.
std::string g_order; // the indexed handlers' calls, see below

// The table is global, so it is emptied before and after each test to keep registrations from
// leaking into the next test.
struct TableFixture : testing::Test {
    void SetUp() override {
        ResetMsgHandlers();
        g_calls.clear();
        g_order.clear();
    }
    void TearDown() override { ResetMsgHandlers(); }
};

// Up to three entries are registered in order for one message. The case then dispatches with
// dispatch_mask and checks the result and the letters logged. The cases show mask 1 skipped by
// dispatch 2, while -1 on either side matches.
struct DispatchCase {
    const char *name;
    struct Entry {
        int mask;
        MsgHandler handler;
    } entries[3];
    int entry_count;
    int dispatch_mask;
    LRESULT expected;
    const char *expected_calls;
};

// Message 0x0400 + 77 is private: DefWindowProc answers it with 0 too, so a case that falls through to the
// default procedure is told apart by WM_GETTEXTLENGTH below.
TEST_F(TableFixture, DispatchRules) {
    // A NULL handler is a marker. On its own it makes the answer 0, and a marker placed first does
    // not stop a later handler from running.
    const DispatchCase cases[] = {
        {"first 0 then 5: both run, 5 wins", {{-1, h_zero}, {-1, h_five}}, 2, 1, 5, "z5"},
        {"first 7 ends the dispatch", {{-1, h_seven}, {-1, h_five}}, 2, 1, 7, "7"},
        {"only a marker: 0", {{-1, NULL}}, 1, 1, 0, ""},
        {"marker then 0: handler runs, 0", {{-1, NULL}, {1, h_zero}}, 2, 1, 0, "z"},
        {"mask 1 against dispatch 2: skipped", {{1, h_seven}, {-1, NULL}}, 2, 2, 0, ""},
        {"mask -1 answers dispatch 2", {{-1, h_seven}}, 1, 2, 7, "7"},
        {"mask 1 answers dispatch -1", {{1, h_five}}, 1, -1, 5, "5"},
    };
    // Every case starts from an empty table, because SetUp runs only once for the whole loop.
    for (const DispatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        ResetMsgHandlers();
        g_calls.clear();
        for (int i = 0; i < c.entry_count; ++i)
            ASSERT_EQ(0, AddMsgHandler(c.entries[i].mask, WM_USER + 77, c.entries[i].handler));
        EXPECT_EQ(c.expected, CallMsgHandlers(c.dispatch_mask, NULL, WM_USER + 77, 0, 0));
        EXPECT_EQ(c.expected_calls, g_calls);
    }
}

// A handler for a different message does not claim WM_GETTEXTLENGTH. A handler returning 0 still
// falls through to the default procedure, and only a marker replaces its answer with 0. "zz" is
// h_zero running once in each of the last two dispatches.
TEST_F(TableFixture, UnclaimedMessageIsTheDefaultProcedureAndMarkerSuppressesIt) {
    HWND label = CreateWindowA("STATIC", "four", 0, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    ASSERT_TRUE(label);
    AddMsgHandler(-1, WM_USER + 1, h_zero);
    // DefWindowProc reads the window text for WM_GETTEXTLENGTH: 4.
    EXPECT_EQ(4, CallMsgHandlers(1, label, WM_GETTEXTLENGTH, 0, 0));
    AddMsgHandler(-1, WM_GETTEXTLENGTH, h_zero);
    EXPECT_EQ(4, CallMsgHandlers(1, label, WM_GETTEXTLENGTH, 0, 0));
    AddMsgHandler(-1, WM_GETTEXTLENGTH, NULL);
    EXPECT_EQ(0, CallMsgHandlers(1, label, WM_GETTEXTLENGTH, 0, 0));
    EXPECT_EQ("zz", g_calls);
    DestroyWindow(label);
}

// With nothing registered, dispatch answers -1 instead of calling the default procedure.
TEST_F(TableFixture, DispatchBeforeAnyEntryIsMinusOne) {
    EXPECT_EQ(0u, MsgHandlerCapacity());
    EXPECT_EQ(-1, CallMsgHandlers(1, NULL, WM_USER + 1, 0, 0));
}

// Each handler logs its index, so order and content survive the move to a bigger block.
template <int N> int h_index(HWND, UINT, WPARAM, LPARAM) {
    g_order += std::to_string(N) + ",";
    return 0;
}
// The fold expression registers h_index<0> through h_index<N-1> in that order, all for WM_USER +
// 5.
template <int... N> void add_indexed(std::integer_sequence<int, N...>) {
    (AddMsgHandler(-1, WM_USER + 5, h_index<N>), ...);
}

// 100 entries fill the first block exactly. The 101st grows capacity to 200, and the WM_USER + 5
// handlers must still run as 0,1,...,99.
TEST_F(TableFixture, GrowsByOneHundredKeepingOrder) {
    add_indexed(std::make_integer_sequence<int, 100>());
    EXPECT_EQ(100u, MsgHandlerCapacity());
    CallMsgHandlers(1, NULL, WM_USER + 5, 0, 0);
    std::string before = g_order;
    ASSERT_EQ(0, AddMsgHandler(-1, WM_USER + 6, h_zero));
    EXPECT_EQ(200u, MsgHandlerCapacity());
    EXPECT_EQ(101u, MsgHandlerCount());
    g_order.clear();
    CallMsgHandlers(1, NULL, WM_USER + 5, 0, 0);
    EXPECT_EQ(before, g_order);
    EXPECT_EQ(0u, before.find("0,1,2,"));
    EXPECT_NE(std::string::npos, before.find(",99,"));
}

// heap_fail_after(0) fails the next allocation. The first add fails in GlobalAlloc, and the 101st
// add fails in GlobalReAlloc. Either way one error line is logged and the count and capacity stay
// where they were.
TEST_F(TableFixture, AllocationFailuresAreLoggedAndRefused) {
    LogCapture log;
    heap_fail_after(0);
    EXPECT_EQ(-1, AddMsgHandler(-1, WM_USER + 1, h_zero));
    EXPECT_EQ(0u, MsgHandlerCapacity());
    ASSERT_EQ(1u, log.bodies().size());
    EXPECT_EQ(0u, log.bodies()[0].find("ERR(0008):"));
    EXPECT_NE(std::string::npos, log.bodies()[0].find(" 情報 ::GlobalAllocでエラー"));

    add_indexed(std::make_integer_sequence<int, 100>());
    log.clear();
    heap_fail_after(0);
    EXPECT_EQ(-1, AddMsgHandler(-1, WM_USER + 6, h_zero));
    EXPECT_EQ(100u, MsgHandlerCount());
    EXPECT_EQ(100u, MsgHandlerCapacity());
    ASSERT_EQ(1u, log.bodies().size());
    EXPECT_NE(std::string::npos, log.bodies()[0].find(" 情報 ::GlobalReAllocでエラー"));
}

// The private-message counter starts one past WM_USER (1024 + 1 = 1025), and control ids start at
// 300.
TEST_F(TableFixture, CountersStartAtFirstPrivateMessageAndControlId300) {
    EXPECT_EQ(1025u, NewUserMsg());
    EXPECT_EQ(1026u, NewUserMsg());
    EXPECT_EQ(1027u, NewUserMsg());
    EXPECT_EQ(300, NewCtrlId());
    EXPECT_EQ(301, NewCtrlId());
}

// Only on its first call, when g_calls is just "a", this handler adds h_five for the same message.
int h_appends(HWND, UINT msg, WPARAM, LPARAM) {
    g_calls += "a";
    if (g_calls.size() == 1)
        AddMsgHandler(-1, msg, h_five);
    return 0;
}

// The dispatch sees an entry appended while it runs: "a", then "z", then the new h_five ends it
// with 5.
TEST_F(TableFixture, EntryAppendedDuringDispatchRunsInTheSameDispatch) {
    AddMsgHandler(-1, WM_USER + 9, h_appends);
    AddMsgHandler(-1, WM_USER + 9, h_zero);
    EXPECT_EQ(5, CallMsgHandlers(1, NULL, WM_USER + 9, 0, 0));
    EXPECT_EQ("az5", g_calls);
}

// Appending from inside a dispatch can move the storage; the running dispatch must not read the old block.
int h_appends_many(HWND, UINT, WPARAM, LPARAM) {
    // Two entries plus 250 appended make 252, so capacity grows from 100 to 200 to 300 while
    // h_appends_many is still running.
    g_calls += "m";
    for (int i = 0; i < 250; ++i)
        AddMsgHandler(-1, WM_USER + 99, h_zero);
    return 0;
}

TEST_F(TableFixture, DispatchSurvivesTheTableMovingUnderIt) {
    AddMsgHandler(-1, WM_USER + 9, h_appends_many);
    AddMsgHandler(-1, WM_USER + 9, h_seven);
    EXPECT_EQ(7, CallMsgHandlers(1, NULL, WM_USER + 9, 0, 0));
    EXPECT_EQ("m7", g_calls);
    EXPECT_EQ(300u, MsgHandlerCapacity());
}

} // namespace
