// The data-safety check shared by the run tests.
#include "support/tree_guard.h"
#include "support/scratch.h"

// Empty when both snapshots match; otherwise lists every entry of each, by relative path and size,
// so a failing expectation shows what changed.
static std::string describe(const std::vector<std::pair<std::string, std::string>> &before,
                            const std::vector<std::pair<std::string, std::string>> &after) {
    if (before == after)
        return "";
    std::string text = "before:\n";
    for (const auto &entry : before)
        text += "  " + entry.first + " (" + std::to_string(entry.second.size()) + " bytes)\n";
    text += "after:\n";
    for (const auto &entry : after)
        text += "  " + entry.first + " (" + std::to_string(entry.second.size()) + " bytes)\n";
    return text;
}

TreeGuard::TreeGuard(const std::string &tree, const std::string &sentinel)
    : tree_(tree), sentinel_(sentinel) {
    // The sentinel is filled before any snapshot is taken, so sentinel_before_ records these files
    // and folders, and a run that touches any of them shows up in sentinel_kept.
    CreateDirectoryA(sentinel_.c_str(), NULL);
    CreateDirectoryA((sentinel_ + "\\空のフォルダ").c_str(), NULL);
    CreateDirectoryA((sentinel_ + "\\一つだけ").c_str(), NULL);
    CreateDirectoryA((sentinel_ + "\\一つだけ\\中").c_str(), NULL);
    write_file(sentinel_ + "\\一つだけ\\中\\表示ソフト能.txt", "sentinel 1");
    write_file(sentinel_ + "\\同じ内容.txt", "sentinel 1");
    write_file(sentinel_ + "\\タグ付き[12345678].txt", "sentinel 2");
    write_file(sentinel_ + "\\プログラム.exe", "sentinel 3");
    write_file(sentinel_ + "\\空.txt", "");
    // Each snapshot is taken once, here; every check later compares against it.
    tree_before_ = snapshot_tree(tree_);
    contents_before_ = contents_of(tree_);
    sentinel_before_ = snapshot_tree(sentinel_);
}

// Only the sorted contents are compared, so a renamed or moved file still counts as kept; on a
// difference the name listing is added to show where.
std::string TreeGuard::contents_kept() const {
    std::vector<std::string> after = contents_of(tree_);
    if (contents_before_ == after)
        return "";
    return "file contents differ: " + std::to_string(contents_before_.size()) + " files before, " +
           std::to_string(after.size()) + " after\n" + describe(tree_before_, snapshot_tree(tree_));
}

std::string TreeGuard::unchanged() const {
    return describe(tree_before_, snapshot_tree(tree_));
}

std::string TreeGuard::sentinel_kept() const {
    return describe(sentinel_before_, snapshot_tree(sentinel_));
}
