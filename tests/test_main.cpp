// The test runner: a crash or a failed assertion must fail the test, never wait on a dialog.
#include <windows.h>
#include <gtest/gtest.h>

#include "run_context.h"

// Runs started from the window pace their polls and progress by the clock; a clock that has always moved on
// far enough gives every message where the steps place them, as the tests expect. Tests of the pacing set
// a clock of their own.
static ULONGLONG always_later(void) {
    static ULONGLONG now;
    return now += 1000;
}

int main(int argc, char **argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    run_clock = always_later;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
