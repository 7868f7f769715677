// The test runner: a crash or a failed assertion must fail the test, never wait on a dialog, and every test
// starts from the state a fresh test program has, whether it runs in a process of its own (ctest) or after
// the others in one (the test program run by hand).
#include <windows.h>
#include <gtest/gtest.h>

#include "support/session.h"

namespace {

// After each test, however it ended: a failed assertion returns before the clean-up a test does by hand.
class SharedStateReset : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo &) override { reset_shared_state(); }
};

} // namespace

int main(int argc, char **argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    reset_shared_state();
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new SharedStateReset);
    return RUN_ALL_TESTS();
}
