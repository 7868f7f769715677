// Unix symbolic links made from inside Wine: Wine 8's CreateSymbolicLinkA answers TRUE but makes nothing,
// while a link made on the Unix side is listed by Wine, a link to a folder as DIRECTORY | REPARSE_POINT.
#pragma once

#include <string>

// A link named `name` that points at `target`; true once Wine sees it.
bool make_link(const std::string &target, const std::string &name);
bool remove_link(const std::string &name);
// The Unix path (UTF-8) of a Windows path (CP932).
std::string unix_path(const std::string &windows_path);
