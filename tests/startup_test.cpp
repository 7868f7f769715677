// Start-up and close of the real window, in-process, and the real program started as a user would.
#include "harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Returns the lines from the first `from` through the first `to` after it, both included, or an
// empty vector when either is missing; for {x, from, y, to, z} it gives {from, y, to}.
std::vector<std::string> between(const std::vector<std::string> &all, const std::string &from,
                                 const std::string &to) {
    auto a = std::find(all.begin(), all.end(), from);
    // The search for `to` starts at `a`, so a `to` that comes before `from` is not counted; when
    // `from` is missing, `a` is end and so is `b`.
    auto b = std::find(a, all.end(), to);
    if (a == all.end() || b == all.end())
        return {};
    return std::vector<std::string>(a, b + 1);
}

// Runs from the message loop that app_main pumps. It kills its own timer first so that it fires
// only once, then asks the main window to close, which ends that loop.
void CALLBACK close_soon(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(NULL, timer);
    PostMessageA(main_hwnd, WM_CLOSE, 0, 0);
}

TEST(Startup, StartsAndClosesWithTheLogOfEveryStep) {
    reset_app_state();
    LogCapture log;
    // A thread timer with no window: the system picks its id and passes it to close_soon, and 50
    // ms after the loop starts it closes the window so app_main returns.
    SetTimer(NULL, 0, 50, close_soon);
    EXPECT_EQ(0, app_main(GetModuleHandleA(NULL), (LPSTR) ""));
    auto bodies = log.bodies();
    ASSERT_FALSE(bodies.empty());
    EXPECT_EQ("WinMain:==start==", bodies.front());
    EXPECT_EQ("WinMain:== end ==", bodies.back());

    auto has = [&](const std::string &s) {
        return std::find(bodies.begin(), bodies.end(), s) != bodies.end();
    };
    EXPECT_TRUE(has("src\\base_syswm                :SYS_INIT        :===START==="));
    EXPECT_TRUE(has("src\\w00_mainwind              :SYS_CREATE      :=== END ==="));
    EXPECT_TRUE(has("src\\base_syswm                :WM_CREATE       :=== END ==="));

    // Only the lines from the start of WM_CLOSE to the end of WM_DESTROY are compared exactly, so
    // any extra or reordered line in the close sequence fails the test.
    std::vector<std::string> close_lines =
        between(bodies, "src\\base_syswm                :WM_CLOSE        :===START===",
                "src\\base_syswm                :WM_DESTROY      :=== END ===");
    std::vector<std::string> expected = {
        "src\\base_syswm                :WM_CLOSE        :===START===",
        "src\\base_syswm                :WM_CLOSE        :=== END ===",
        "src\\base_syswm                :WM_DESTROY      :===START===",
        "/*【コメント】--------------------------------------------------",
        "     このウインドの終了と同時にこのインスタンスの終了を指示     ",
        "--------------------------------------------------【コメント】*/",
        "src\\base_syswm                :WM_DESTROY      :=== END ===",
    };
    EXPECT_EQ(expected, close_lines);
    // The state is reset again so that the next test does not inherit this run's window or handle.
    reset_app_state();
}

TEST(Startup, PhaseMessagesAreTheFirstThreePrivateNumbers) {
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    // 1025 is WM_USER + 1, so the three phase messages take the first three numbers above WM_USER,
    // in the order they are sent.
    EXPECT_EQ(1025u, SYS_INIT);
    EXPECT_EQ(1026u, SYS_CREATE);
    EXPECT_EQ(1027u, SYS_AFTER);
}

TEST(Startup, MainWindowGeometryTitleAndClass) {
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    ASSERT_TRUE(IsWindow(main_hwnd));
    RECT client;
    GetClientRect(main_hwnd, &client);
    // The client area is checked, not the window rectangle, so the frame and caption sizes do not
    // change the result.
    EXPECT_EQ(400, client.right - client.left);
    EXPECT_EQ(200, client.bottom - client.top);
    EXPECT_EQ("重複ファイルチェック「velt」 b004.20051024", window_text(main_hwnd));
    // Scripts find the window by its class name.
    char text[256];
    GetClassNameA(main_hwnd, text, sizeof(text));
    EXPECT_STREQ("velt-b004.20051024", text);
    EXPECT_EQ(main_hwnd, FindWindowA("velt-b004.20051024", NULL));
    // A Unicode window: its title and its messages' texts do not depend on the system's code page.
    EXPECT_TRUE(IsWindowUnicode(main_hwnd));
    // Only the style bits kept by the mask are compared, with WS_CLIPSIBLINGS taken out of them
    // and WS_VISIBLE expected on top of the fixed value.
    EXPECT_EQ((DWORD)0x80C80008 | WS_VISIBLE,
              (DWORD)GetWindowLongA(main_hwnd, GWL_STYLE) & 0xFFFF000F & ~WS_CLIPSIBLINGS);
    EXPECT_TRUE(IsWindowVisible(main_hwnd));
    // The class background is a system colour index plus one, the form a window class takes for a
    // colour instead of an HBRUSH.
    EXPECT_EQ(COLOR_INACTIVEBORDER + 1, (int)GetClassLongPtrA(main_hwnd, GCLP_HBRBACKGROUND));
}

TEST(Startup, MouseActivateIsAnsweredWithZero) {
    AppSession app;
    ASSERT_EQ(0, app.start_result());
    // The parameters mimic a left click in the client area of the main window; send returns what
    // the window procedure answered.
    EXPECT_EQ(0, app.send(WM_MOUSEACTIVATE, (WPARAM)main_hwnd, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)));
}

TEST(Startup, FailedClassRegistrationEndsWithExitCode1AndAnErrLine) {
    reset_app_state();
    // Registering the program's class name first, under the same module, makes the program's own
    // RegisterClassEx fail with 1410, ERROR_CLASS_ALREADY_EXISTS.
    WNDCLASSEXA taken;
    ZeroMemory(&taken, sizeof(taken));
    taken.cbSize = sizeof(taken);
    taken.lpfnWndProc = DefWindowProcA;
    taken.hInstance = GetModuleHandleA(NULL);
    taken.lpszClassName = "velt-b004.20051024";
    ASSERT_TRUE(RegisterClassExA(&taken));

    LogCapture log;
    EXPECT_EQ(1, app_main(GetModuleHandleA(NULL), (LPSTR) ""));
    auto bodies = log.bodies();
    auto err = std::find_if(bodies.begin(), bodies.end(),
                            [](const std::string &b) { return b.rfind("ERR(1410):", 0) == 0; });
    ASSERT_NE(bodies.end(), err) << log.text();
    EXPECT_NE(std::string::npos, err->find(" 情報 RegisterClassEx"));
    // Without the end line, app_main returned before it reached its closing log step.
    EXPECT_EQ(bodies.end(), std::find(bodies.begin(), bodies.end(), "WinMain:== end =="));
    EXPECT_EQ(NULL, main_hwnd);
    reset_app_state();
}

HHOOK g_block_hook;

// HCBT_CREATEWND arrives before each window of this thread is created, and a nonzero answer
// cancels the creation so CreateWindow returns NULL. Only a top-level window with the main title
// is refused, and every other window goes on to the next hook.
LRESULT CALLBACK block_main_window(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_CREATEWND) {
        // The structure is the wide one because the hook was installed with SetWindowsHookExW.
        const CREATESTRUCTW *cs = ((CBT_CREATEWNDW *)lp)->lpcs;
        if (cs->hwndParent == NULL && cs->lpszName &&
            cp932(cs->lpszName) == "重複ファイルチェック「velt」 b004.20051024")
            return 1; // refuse the creation
    }
    return CallNextHookEx(NULL, code, wp, lp);
}

TEST(Startup, FailedWindowCreationEndsWithExitCode1AndAnErrLine) {
    reset_app_state();
    LogCapture log;
    // The hook is limited to this thread and needs no module handle, so it sees only the windows
    // that app_main creates here.
    g_block_hook = SetWindowsHookExW(WH_CBT, block_main_window, NULL, GetCurrentThreadId());
    int code = app_main(GetModuleHandleA(NULL), (LPSTR) "");
    // The hook is removed before the checks, so a failed expectation cannot leave it refusing
    // windows in later tests.
    UnhookWindowsHookEx(g_block_hook);
    EXPECT_EQ(1, code);
    auto bodies = log.bodies();
    auto err = std::find_if(bodies.begin(), bodies.end(), [](const std::string &b) {
        return b.rfind("ERR(", 0) == 0 && b.find(" 情報 CreateWindow()") != std::string::npos;
    });
    EXPECT_NE(bodies.end(), err) << log.text();
    EXPECT_EQ(bodies.end(), std::find(bodies.begin(), bodies.end(), "WinMain:== end =="));
    reset_app_state();
}

TEST(Program, LogsCp932LinesWithCrLfAndExitsWithZeroOnClose) {
    ProgramRun run = run_and_close(built_program());
    EXPECT_EQ(0u, run.exit_code);
    ASSERT_GE(run.out.size(), 2u);
    EXPECT_EQ("\r\n", run.out.substr(run.out.size() - 2));
    EXPECT_EQ(std::string::npos, run.out.find("\n\r"));
    // Starting the search at position 1 means lf - 1 never underflows. The loop checks that every
    // LF after the first byte follows a CR, and together with the checks above that means every
    // line ends with CR LF.
    size_t lf = 0;
    while ((lf = run.out.find('\n', lf + 1)) != std::string::npos)
        EXPECT_EQ('\r', run.out[lf - 1]);
    EXPECT_NE(std::string::npos, run.out.find(" WinMain:==start==\r\n"));
    EXPECT_NE(std::string::npos, run.out.find(" WinMain:== end ==\r\n"));
    // CP932 bytes of "コメント" in the WM_DESTROY comment lines.
    EXPECT_NE(std::string::npos, run.out.find("\x83\x52\x83\x81\x83\x93\x83\x67"));
}

} // namespace
