// The prologue and the ending that the run-level tests share.
#pragma once

#include "support/boxes.h"
#include "support/log.h"
#include "support/scratch.h"
#include "support/session.h"
#include "support/tree_guard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The real window is up, a scratch folder is ready, message boxes are answered and the trace log is captured
// from the end of start-up on. A test that works on a tree builds it in tmp, then calls guard_tree(): from
// then on the tree is guarded, and the test ends with the data-safety check whatever else it checked: every
// file content of the tree still there and the sentinel beside it untouched.
class RunTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, app.start_result()); }

    void TearDown() override {
        if (!guard_)
            return;
        EXPECT_EQ("", guard_->contents_kept());
        EXPECT_EQ("", guard_->sentinel_kept());
    }

    // Snapshots tmp / tree and fills the sentinel folder beside it; root is then the tree's path.
    void guard_tree(const std::string &tree = "tree") {
        root = tmp / tree;
        guard_.reset(new TreeGuard(root, tmp / "sentinel"));
    }
    const TreeGuard &guard() const { return *guard_; }

    AppSession app;
    TempDir tmp;
    BoxAnswerer boxes;
    LogCapture log;
    std::string root;

private:
    std::unique_ptr<TreeGuard> guard_;
};
