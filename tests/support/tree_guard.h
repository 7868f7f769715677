// The data-safety check that ends every run-level test: no file content lost or changed below the chosen
// tree, and a sentinel folder beside it left byte for byte as it was.
#pragma once

#include <string>
#include <utility>
#include <vector>

class TreeGuard {
public:
    // Snapshots the tree as it is now and fills the sentinel folder (a sibling of the tree) with files that
    // look like the tree's own: tagged names, duplicates, empty folders.
    TreeGuard(const std::string &tree, const std::string &sentinel);
    // "" when every file content of the tree is still there, as often as before (names aside).
    std::string contents_kept() const;
    // "" when the tree holds exactly the same names and contents as before.
    std::string unchanged() const;
    // "" when the sentinel folder is exactly as it was.
    std::string sentinel_kept() const;

private:
    std::string tree_;
    std::string sentinel_;
    std::vector<std::pair<std::string, std::string>> tree_before_;
    std::vector<std::string> contents_before_;
    std::vector<std::pair<std::string, std::string>> sentinel_before_;
};
