// The busy state: what it switches, its message pump and the cancel rule, against the real window.
#include "harness.h"
#include "crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The busy column: enabled (bars: shown) while busy, or while idle.
struct Switched {
    const char *name;
    HWND *hwnd;
    bool on_when_busy;
    bool is_bar;
    bool built_elsewhere; // a button module of its own: checked once it exists
};
const Switched kSwitched[] = {
    {"help 1", &w00ctrl_button1_hwnd, false, false, true},
    {"help 2", &w00ctrl_button2_hwnd, false, false, true},
    {"duplicate check", &w00ctrl_button3_hwnd, false, false, true},
    {"dir tidy", &w00ctrl_button4_hwnd, false, false, true},
    {"cancel", &w00ctrl_button5_hwnd, true, false, true},
    {"browse", &w00ctrl_gp3bt1_hwnd, false, false, false},
    {"template field", &w00ctrl_edit1_hwnd, false, false, false},
    {"directory field", &w00ctrl_edit401_hwnd, false, false, false},
    {"progress bar 1", &w00ctrl_progbar1_hwnd, true, true, false},
    {"progress bar 2", &w00ctrl_progbar2_hwnd, true, true, false},
};

bool accepts_drops() {
    return (GetWindowLongA(main_hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
}

int bar_position(HWND bar) {
    return (int)SendMessageA(bar, PBM_GETPOS, 0, 0);
}

void expect_column(bool busy) {
    for (const Switched &c : kSwitched) {
        SCOPED_TRACE(c.name);
        if (c.built_elsewhere && !*c.hwnd)
            continue;
        ASSERT_TRUE(*c.hwnd);
        bool on = c.is_bar ? IsWindowVisible(*c.hwnd) != 0 : IsWindowEnabled(*c.hwnd) != 0;
        EXPECT_EQ(busy ? c.on_when_busy : !c.on_when_busy, on);
    }
    EXPECT_EQ(busy ? 1 : 0, busy_flag);
    EXPECT_EQ(0, cancel_flag);
    EXPECT_EQ(!busy, accepts_drops());
}

TEST(BusyState, PreAndPostExecSwitchEveryControlTheDropsAndTheFlags) {
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    {
        SCOPED_TRACE("as created");
        for (const Switched &c : kSwitched) {
            if (!*c.hwnd)
                continue;
            bool on = c.is_bar ? IsWindowVisible(*c.hwnd) != 0 : IsWindowEnabled(*c.hwnd) != 0;
            EXPECT_EQ(!c.on_when_busy, on) << c.name;
        }
    }
    app.send(WMMY_PROG1, 600);
    app.send(WMMY_PROG2, 300);

    LogCapture log;
    EXPECT_EQ(0, app.send(WMMY_PRE_EXEC));
    {
        SCOPED_TRACE("busy");
        expect_column(true);
    }
    EXPECT_EQ(0, bar_position(w00ctrl_progbar1_hwnd)) << "both bars start empty";
    EXPECT_EQ(0, bar_position(w00ctrl_progbar2_hwnd));
    EXPECT_TRUE(log.contains("src\\w00actn_nowloading        :WMMY_PRE_EXEC   :===START==="));
    EXPECT_TRUE(log.contains("src\\w00actn_nowloading        :WMMY_PRE_EXEC   :=== END ==="));

    app.send(WMMY_PROG1, 700);
    cancel_flag = 1; // a cancel that came after the operation's last poll
    EXPECT_EQ(0, app.send(WMMY_POST_EXEC));
    {
        SCOPED_TRACE("idle again");
        expect_column(false);
    }
    EXPECT_EQ(700, bar_position(w00ctrl_progbar1_hwnd)) << "a hidden bar keeps its last position";
    EXPECT_TRUE(log.contains("src\\w00actn_nowloading        :WMMY_POST_EXEC  :=== END ==="));
}

TEST(BusyState, SecondPreExecKeepsBusyAndClearsTheCancelRequest) {
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    app.send(WMMY_PRE_EXEC);
    cancel_flag = 1;
    app.send(WMMY_PRE_EXEC);
    expect_column(true);
}

int g_dispatched;
int count_test_message(HWND, UINT, WPARAM, LPARAM) {
    ++g_dispatched;
    return 0;
}

TEST(BusyState, CheckCancelPumpsTenMessagesAndReturnsTheFlag) {
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    app.pump();
    UINT test_msg = NewUserMsg();
    AddMsgHandler(1, test_msg, count_test_message);
    g_dispatched = 0;
    app.send(WMMY_PRE_EXEC);

    for (int i = 0; i < 15; ++i)
        PostMessageA(main_hwnd, test_msg, 0, 0);
    EXPECT_EQ(0, app.send(WMMY_CHECK_CANCEL));
    EXPECT_EQ(10, g_dispatched) << "at most 10 per poll";
    cancel_flag = 1;
    EXPECT_EQ(1, app.send(WMMY_CHECK_CANCEL));
    EXPECT_EQ(15, g_dispatched) << "the other 5 at the next poll; an empty queue ends nothing early";
    EXPECT_EQ(1, app.send(WMMY_CHECK_CANCEL)) << "empty queue, cancelling";

    // The form with wParam stores the flag and pumps nothing.
    PostMessageA(main_hwnd, test_msg, 0, 0);
    EXPECT_EQ(0, app.send(WMMY_CHECK_CANCEL, 7));
    EXPECT_EQ(7, cancel_flag);
    EXPECT_EQ(15, g_dispatched);
    cancel_flag = 0;
    EXPECT_EQ(0, app.send(WMMY_CHECK_CANCEL)) << "empty queue but one, busy";
    EXPECT_EQ(16, g_dispatched);
}

TEST(BusyState, CancelRuleAsksOnceAndOnlyWhileBusy) {
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    BoxAnswerer boxes;
    EXPECT_EQ(0, request_cancel()) << "idle: nothing to cancel";
    EXPECT_EQ(0, cancel_flag);

    app.send(WMMY_PRE_EXEC);
    EXPECT_EQ(1, app.send(WM_CLOSE)) << "the close is claimed as a cancel request";
    EXPECT_TRUE(IsWindow(main_hwnd));
    EXPECT_EQ(1, cancel_flag);
    EXPECT_EQ(0, request_cancel()) << "a second request is silent";
    ASSERT_EQ(1u, boxes.seen().size());
    const BoxSeen &box = boxes.seen()[0];
    EXPECT_EQ("キャンセルします", box.text);
    EXPECT_EQ("", box.caption);
    EXPECT_EQ(main_hwnd, box.owner);
    EXPECT_EQ((UINT)MB_OK, box.type);
    EXPECT_TRUE(box.topmost);
    EXPECT_FALSE(box.has_icon);
    EXPECT_EQ(1, app.send(WMMY_CHECK_CANCEL)) << "the operation sees the request at its next poll";
}

// An operation as the program runs them: inside a handler, between WMMY_PRE_EXEC and WMMY_POST_EXEC,
// polling as it goes. The user closes the window once (cancel box) and again while it winds down; like
// the file list, this operation does not stop at the first poll that reports the cancel.
int g_polls;
int run_operation(HWND, UINT, WPARAM, LPARAM) {
    SendMessageA(main_hwnd, WMMY_PRE_EXEC, 0, 0);
    PostMessageA(main_hwnd, WM_CLOSE, 0, 0);
    for (g_polls = 0; g_polls < 20; ++g_polls) {
        if (g_polls == 3)
            PostMessageA(main_hwnd, WM_CLOSE, 0, 0);
        SendMessageA(main_hwnd, WMMY_CHECK_CANCEL, 0, 0);
    }
    SendMessageA(main_hwnd, WMMY_POST_EXEC, 0, 0);
    return 0;
}

void CALLBACK give_up(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(NULL, timer);
    PostQuitMessage(99); // the quit request was lost: end the loop with a code the test rejects
}

TEST(BusyState, CloseWhileCancellingEndsTheProgramOnceTheOperationReturns) {
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    BoxAnswerer boxes;
    UINT start_msg = NewUserMsg();
    AddMsgHandler(1, start_msg, run_operation);
    PostMessageA(main_hwnd, start_msg, 0, 0);
    UINT_PTR timer = SetTimer(NULL, 0, 5000, give_up);

    LogCapture log;
    int code = app_run();
    KillTimer(NULL, timer);
    EXPECT_EQ(0, code);
    EXPECT_EQ(20, g_polls) << "the operation ran to its end";
    EXPECT_FALSE(IsWindow(main_hwnd));
    EXPECT_EQ(1u, boxes.seen().size()) << "the second close asks nothing";
    EXPECT_TRUE(log.contains("src\\base_syswm                :WM_DESTROY      :=== END ==="));
    ASSERT_FALSE(log.bodies().empty());
    EXPECT_EQ("WinMain:== end ==", log.bodies().back());
}

// After that second close the window is gone while the operation still runs: its polls must say stop,
// or it would go on renaming files, unseen, until its end.
int g_blocks_read;
int count_block(int) {
    return ++g_blocks_read, 0;
}

TEST(BusyState, PollsAfterTheWindowWasDestroyedSayStop) {
    EXPECT_EQ(0, poll_cancel()) << "with no window at all an operation is never stopped";

    AppSession app;
    ASSERT_EQ(0, app.start_result());
    TempDir dir;
    dir.write("big.bin", std::string(4 * 131072, 'x'));
    app.send(WMMY_PRE_EXEC);
    EXPECT_EQ(0, poll_cancel());
    DestroyWindow(main_hwnd);
    EXPECT_EQ(1, poll_cancel());
    DWORD crc = 0;
    g_blocks_read = 0;
    EXPECT_EQ(1, file_crc32((dir / "big.bin").c_str(), &crc, count_block));
    EXPECT_EQ(1, g_blocks_read) << "the CRC stops at its first poll";
}

// The reasons the program gives the system for not ending the session now, and when it takes them back.
std::vector<std::wstring> g_block_reasons;
int g_block_destroyed;
BOOL WINAPI record_block_create(HWND, LPCWSTR reason) {
    g_block_reasons.push_back(reason);
    return TRUE;
}
BOOL WINAPI record_block_destroy(HWND) {
    ++g_block_destroyed;
    return TRUE;
}

// A logoff waits while a run is busy (a tidy between its two moves would leave a folder under its parking
// name): the answer is "not now", with a reason for the user, and the run is asked to stop. Idle, the session
// ends as usual.
TEST(BusyState, SessionEndWaitsForARunningOperation) {
    ImportPatch<decltype(&ShutdownBlockReasonCreate)> create("user32.dll", "ShutdownBlockReasonCreate",
                                                             record_block_create);
    ImportPatch<decltype(&ShutdownBlockReasonDestroy)> destroy("user32.dll", "ShutdownBlockReasonDestroy",
                                                               record_block_destroy);
    ASSERT_TRUE(create && destroy);
    g_block_reasons.clear();
    g_block_destroyed = 0;
    {
        AppSession app;
        ASSERT_EQ(0, app.start_result());
        EXPECT_NE(0, app.send(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF)) << "idle: the session may end";
        EXPECT_TRUE(g_block_reasons.empty());

        app.send(WMMY_PRE_EXEC);
        BoxAnswerer boxes;
        EXPECT_EQ(0, app.send(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
        EXPECT_EQ(0, app.send(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF)) << "asked again while still busy";
        EXPECT_EQ(1, cancel_flag) << "the run stops at its next poll";
        EXPECT_TRUE(boxes.seen().empty()) << "no box while the session ends";
        ASSERT_EQ(1u, g_block_reasons.size());
        EXPECT_EQ(L"処理中です。キャンセルしていますので、終わるまでお待ちください。", g_block_reasons[0]);
        EXPECT_EQ(0, g_block_destroyed);

        app.send(WMMY_POST_EXEC);
        EXPECT_EQ(1, g_block_destroyed);
        EXPECT_NE(0, app.send(WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
    }
}

} // namespace
