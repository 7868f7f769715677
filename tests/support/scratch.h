// Scratch folders and files for the tests, and the one walk over a tree that every tree helper uses.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// A fresh folder under the temp directory, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; } // ends without a backslash
    std::string operator/(const std::string &relative) const { return path_ + "\\" + relative; }
    // Creates the file (and its folders) with the given content.
    void write(const std::string &relative, const std::string &content) const;
    void mkdir(const std::string &relative) const;

private:
    std::string path_;
};

std::string read_file(const std::string &path);
// Creates or replaces the file with exactly this content; false when it could not be written.
bool write_file(const std::string &path, const std::string &content);
// The same for a path in UTF-16: names the code page cannot hold are made so.
bool write_file_w(const std::wstring &path, const std::string &content);
// A full path as the system takes it beyond 247 characters: in the "\\?\" form.
std::wstring long_form(const std::wstring &path);
// A CP932 path in UTF-16.
std::wstring wide(const std::string &cp932);
// The UTF-8 form the program's runs take names and paths in, of UTF-16 or CP932 text, and back to CP932.
std::string utf8_of(const std::wstring &text);
std::string utf8_of(const std::string &cp932);
std::string cp932_of(const std::string &utf8);
bool file_exists(const std::string &path);
bool dir_exists(const std::string &path);

// One entry of a walk: its full path, its path below the walked root, and its attributes. The walk goes
// through the wide calls, so that a name the code page cannot hold is seen as itself: path and relative
// spell such a character as <U+XXXX> (only wide_path then names the entry for the system).
struct TreeEntry {
    std::string path;
    std::string relative;
    DWORD attributes;
    std::wstring wide_path;
    bool is_folder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool is_link() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
};

// Visits every entry below root in the system's listing order, a folder before what it holds. visit answers
// whether to go into a folder; after, when given, sees each entry once everything below it was visited.
void walk_tree(const std::string &root, const std::function<bool(const TreeEntry &)> &visit,
               const std::function<void(const TreeEntry &)> &after = nullptr);

// Removes the folder with everything in it. A linked folder is removed as a link: what it points at stays.
void remove_tree(const std::string &path);
// Every entry below root, as relative path -> content (folders as "name\" -> ""), sorted. Linked folders are
// entered: what a run could reach through them is part of the picture.
std::vector<std::pair<std::string, std::string>> snapshot_tree(const std::string &root);
// The names of snapshot_tree, one per line.
std::string names_text(const std::string &root);
// The contents of every file below root, sorted: a multiset that renames and moves do not change.
std::vector<std::string> contents_of(const std::string &root);

// A file beside the running executable.
std::string beside_program(const std::string &name);
// "duplicate.txt" beside the running executable: where the duplicate check writes its report.
std::string report_path();
