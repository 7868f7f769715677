// The version block at the head of the trace log.
#include "harness.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

TEST(VersionLog, BlockFollowsTheFirstLineOfEveryRun) {
    // Resetting here and again at the end means the run starts from a fresh program state and
    // leaves none behind.
    reset_app_state();
    LogCapture log;
    ASSERT_EQ(0, app_start(GetModuleHandleA(NULL), (LPSTR) ""));
    std::vector<std::string> bodies = log.bodies();
    // The checks below read bodies up to index 12, so this guards the indexing.
    ASSERT_GE(bodies.size(), 14u);

    OSVERSIONINFOA os;
    ZeroMemory(&os, sizeof(os));
    os.dwOSVersionInfoSize = sizeof(os);
    // The expected lines come from this system's own answer, so the test holds on any NT machine.
    ASSERT_TRUE(GetVersionExA(&os));
    ASSERT_EQ(2u, os.dwPlatformId) << "the lines below are written for an NT system";
    char build[64];
    // The log shows the build number whole, then its low and high 16-bit halves.
    wsprintfA(build, "dwBuildNumber  : %d(L:%d,H:%d)", (int)os.dwBuildNumber, (int)LOWORD(os.dwBuildNumber),
              (int)HIWORD(os.dwBuildNumber));
    const std::vector<std::string> head = {
        "WinMain:==start==",
        "src\\w00actn_VersionChk        :SYS_INIT        :===START===",
        "*** Windows バージョン ***",
        "dwMajorVersion : " + std::to_string(os.dwMajorVersion),
        "dwMinorVersion : " + std::to_string(os.dwMinorVersion),
        build,
        "dwPlatformId   : VER_PLATFORM_WIN32_NT",
        std::string("szCSDVersion   : ") + os.szCSDVersion,
        "*** DLL バージョン ***",
    };
    // The first nine lines are compared as one block, so both their order and their content count.
    EXPECT_EQ(head, std::vector<std::string>(bodies.begin(), bodies.begin() + head.size()));
    // comctl32 and shlwapi answer DllGetVersion; ws2_32 has no such export.
    EXPECT_TRUE(std::regex_match(bodies[9], std::regex(R"(comctl32\.dll : [1-9]\d*\.\d+)"))) << bodies[9];
    EXPECT_TRUE(std::regex_match(bodies[10], std::regex(R"(shlwapi\.dll  : [1-9]\d*\.\d+)"))) << bodies[10];
    EXPECT_EQ("ws2_32.dll   : 0.0", bodies[11]);
    EXPECT_EQ("src\\w00actn_VersionChk        :SYS_INIT        :=== END ===", bodies[12]);
    reset_app_state();
}

// The second case shows the split: (1034 << 16) | 1998 = 67766222, which is logged as L:1998 and
// H:1034.
TEST(VersionLog, BuildNumberHalvesAndPlatformLine) {
    const struct {
        DWORD build;
        DWORD platform;
        const char *build_line;
        // Platform 3 has no name in the log, so the platform line is left out entirely.
        const char *platform_line; // null: no line
    } cases[] = {
        {2600, 2, "dwBuildNumber  : 2600(L:2600,H:0)", "dwPlatformId   : VER_PLATFORM_WIN32_NT"},
        {(1034u << 16) | 1998u, 1, "dwBuildNumber  : 67766222(L:1998,H:1034)",
         "dwPlatformId   : VER_PLATFORM_WIN32_WINDOWS"},
        {0, 0, "dwBuildNumber  : 0(L:0,H:0)", "dwPlatformId   : VER_PLATFORM_WIN32s"},
        {7601, 3, "dwBuildNumber  : 7601(L:7601,H:0)", NULL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.build_line);
        OSVERSIONINFOA os;
        ZeroMemory(&os, sizeof(os));
        os.dwMajorVersion = 5;
        os.dwMinorVersion = 1;
        os.dwBuildNumber = c.build;
        os.dwPlatformId = c.platform;
        lstrcpyA(os.szCSDVersion, "Service Pack 2");
        // Each case gets a fresh capture, so its lines stand alone.
        LogCapture log;
        // This is called directly with a filled structure, without starting the program.
        log_windows_version(&os);
        std::vector<std::string> expected = {"*** Windows バージョン ***", "dwMajorVersion : 5",
                                             "dwMinorVersion : 1", c.build_line};
        if (c.platform_line)
            expected.push_back(c.platform_line);
        expected.push_back("szCSDVersion   : Service Pack 2");
        // The capture must hold exactly these lines and nothing else.
        EXPECT_EQ(expected, log.bodies());
    }
}

} // namespace
