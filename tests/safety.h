// The data-safety check that ends every run-level test: no file content lost or changed below the chosen
// tree, and a sentinel folder beside it left byte for byte as it was.
#pragma once

#include "harness.h"

#include <string>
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

// The contents of every file below root, sorted: a multiset that renames and moves do not change.
std::vector<std::string> contents_of(const std::string &root);

// The body of a trace error line as log_error writes it, with the system's own text for the code.
std::string err_body(DWORD code, const std::string &text);

// A Unix symbolic link (Wine lists a link to a folder as a reparse point), made and removed from inside Wine.
bool make_link(const std::string &target, const std::string &name);
bool remove_link(const std::string &name);
// The Unix path (UTF-8) of a Windows path.
std::string unix_path(const std::string &windows_path);

// "duplicate.txt" beside the running executable: where the duplicate check writes its report.
std::string report_path();
