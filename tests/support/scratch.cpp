// Scratch folders and files for the tests, and the one walk over a tree.
#include "support/scratch.h"
#include "support/texts.h"

#include <algorithm>

std::wstring long_form(const std::wstring &path) {
    if (path.size() < MAX_PATH - 12 || path.compare(0, 4, L"\\\\?\\") == 0)
        return path;
    return L"\\\\?\\" + path;
}

bool write_file(const std::string &path, const std::string &content) {
    return write_file_w(wide(path), content);
}

bool write_file_w(const std::wstring &path, const std::string &content) {
    HANDLE h = CreateFileW(long_form(path).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // Empty content skips WriteFile, and a short write counts as a failure.
    bool ok = content.empty() || (WriteFile(h, content.data(), (DWORD)content.size(), &written, NULL) &&
                                  written == content.size());
    CloseHandle(h);
    return ok;
}

bool file_exists(const std::string &path) {
    DWORD a = GetFileAttributesW(long_form(wide(path)).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool dir_exists(const std::string &path) {
    DWORD a = GetFileAttributesW(wide(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring wide(const std::string &cp932) {
    // One CP932 byte never gives more than one UTF-16 unit, so size + 1 has room for the text and
    // its terminator. With length -1, n counts the terminator, hence n - 1, and a failed
    // conversion gives an empty string.
    std::wstring out(cp932.size() + 1, L'\0');
    int n = MultiByteToWideChar(932, 0, cp932.c_str(), -1, &out[0], (int)out.size());
    out.resize(n > 0 ? n - 1 : 0);
    return out;
}

std::string utf8_of(const std::wstring &text) {
    // Each UTF-16 unit takes at most three UTF-8 bytes, so size * 3 + 1 is enough room.
    std::string out(text.size() * 3 + 1, '\0');
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], (int)out.size(), NULL, NULL);
    out.resize(n > 0 ? n - 1 : 0);
    return out;
}

std::string utf8_of(const std::string &cp932) {
    return utf8_of(wide(cp932));
}

std::string cp932_of(const std::string &utf8) {
    std::wstring text(utf8.size() + 1, L'\0');
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &text[0], (int)text.size());
    text.resize(n > 0 ? n - 1 : 0);
    // Each character takes at most two CP932 bytes.
    std::string out(text.size() * 2 + 1, '\0');
    n = WideCharToMultiByte(932, 0, text.c_str(), -1, &out[0], (int)out.size(), NULL, NULL);
    out.resize(n > 0 ? n - 1 : 0);
    return out;
}

// A name as the tests compare it: its CP932 form, each character the code page cannot hold as <U+XXXX>.
static std::string shown_name(const WCHAR *name) {
    std::string out;
    for (const WCHAR *c = name; *c; ++c) {
        char bytes[8];
        WCHAR back[2] = L"";
        BOOL used_default = FALSE;
        // WC_NO_BEST_FIT_CHARS and used_default reject characters that have no exact CP932 form.
        // The round trip back to one identical unit rejects the rest, so é comes out as <U+00E9>,
        // and each half of a surrogate pair is escaped on its own.
        int n =
            WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, c, 1, bytes, sizeof(bytes), NULL, &used_default);
        if (n > 0 && !used_default && MultiByteToWideChar(932, 0, bytes, n, back, 2) == 1 && back[0] == *c) {
            out.append(bytes, n);
        } else {
            char escape[16];
            wsprintfA(escape, "<U+%04X>", (unsigned)*c);
            out += escape;
        }
    }
    return out;
}

static std::string read_wide(const std::wstring &path) {
    std::string out;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    char buf[65536];
    DWORD got;
    // The loop reads until a read returns zero bytes or fails. A file that cannot be opened gives
    // an empty string, the same as an empty file.
    while (ReadFile(h, buf, sizeof(buf), &got, NULL) && got > 0)
        out.append(buf, got);
    CloseHandle(h);
    return out;
}

std::string read_file(const std::string &path) {
    return read_wide(wide(path));
}

// Through the wide calls: the ANSI ones would hand back a best fit of a name the code page cannot hold (a
// folder named ¥ as \, endlessly its own parent; café as cafe, another file).
static void walk_below(const std::string &root, const std::wstring &wide_folder, const std::string &relative,
                       const std::function<bool(const TreeEntry &)> &visit,
                       const std::function<void(const TreeEntry &)> &after) {
    // folder is the shown form of the folder being listed, and it is the root itself at the top
    // level.
    std::string folder = relative.empty() ? root : root + "\\" + relative;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((wide_folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..")
            continue;
        std::string shown = shown_name(found.cFileName);
        // The entry carries shown paths for comparing and the real wide path for file calls,
        // because a shown name may not convert back to the real one.
        TreeEntry entry = {folder + "\\" + shown, relative.empty() ? shown : relative + "\\" + shown,
                           found.dwFileAttributes, wide_folder + L"\\" + name};
        // A false answer from visit keeps the walk out of that folder. after is called once an
        // entry's contents are done, so a folder is already empty when remove_tree removes it.
        if (visit(entry) && entry.is_folder())
            walk_below(root, entry.wide_path, entry.relative, visit, after);
        if (after)
            after(entry);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

void walk_tree(const std::string &root, const std::function<bool(const TreeEntry &)> &visit,
               const std::function<void(const TreeEntry &)> &after) {
    walk_below(root, wide(root), "", visit, after);
}

void remove_tree(const std::string &path) {
    walk_tree(
        path,
        [](const TreeEntry &entry) {
            // The attributes are reset so that read-only entries can be deleted. A link is not
            // followed, so only the link itself is removed and nothing it points at.
            SetFileAttributesW(entry.wide_path.c_str(), FILE_ATTRIBUTE_NORMAL);
            return !entry.is_link();
        },
        [](const TreeEntry &entry) {
            if (entry.is_folder())
                RemoveDirectoryW(entry.wide_path.c_str());
            else
                DeleteFileW(entry.wide_path.c_str());
        });
    // The root is removed last. A missing root makes FindFirstFileW fail, and nothing is removed.
    RemoveDirectoryW(wide(path).c_str());
}

std::vector<std::pair<std::string, std::string>> snapshot_tree(const std::string &root) {
    std::vector<std::pair<std::string, std::string>> out;
    walk_tree(root, [&out](const TreeEntry &entry) {
        // A folder gets a trailing backslash and empty content, so folder a and file a stay
        // distinct. Sorting makes the result independent of the order the listing returns.
        if (entry.is_folder())
            out.emplace_back(entry.relative + "\\", "");
        else
            out.emplace_back(entry.relative, read_wide(entry.wide_path));
        return true;
    });
    std::sort(out.begin(), out.end());
    return out;
}

std::string names_text(const std::string &root) {
    std::string out;
    for (const auto &entry : snapshot_tree(root))
        out += entry.first + "\n";
    return out;
}

std::vector<std::string> contents_of(const std::string &root) {
    std::vector<std::string> out;
    walk_tree(root, [&out](const TreeEntry &entry) {
        if (!entry.is_folder())
            out.push_back(read_wide(entry.wide_path));
        return true;
    });
    // Only contents are kept, sorted, so renaming or moving a file leaves the result equal.
    std::sort(out.begin(), out.end());
    return out;
}

TempDir::TempDir() {
    // The process id and a counter that counts up for each TempDir give each one its own name. Any
    // leftover folder of that name is removed first.
    static int counter;
    WCHAR base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    char name[64];
    wsprintfA(name, "veltdup-test-%lu-%d", GetCurrentProcessId(), ++counter);
    path_ = cp932(base) + name;
    remove_tree(path_);
    CreateDirectoryW(wide(path_).c_str(), NULL);
}

TempDir::~TempDir() {
    remove_tree(path_);
}

void TempDir::mkdir(const std::string &relative) const {
    std::string full = path_;
    size_t start = 0;
    // Each backslash-separated part is created in turn: "a\b" makes tmp\a, then tmp\a\b. Empty
    // parts from doubled or trailing backslashes are skipped.
    while (start <= relative.size()) {
        size_t end = std::string::npos;
        // Step over double-byte characters: their second byte may be 0x5C.
        for (size_t i = start; i < relative.size(); ++i) {
            // The trail byte is skipped with its lead byte, so it is never taken for a separator.
            if (IsDBCSLeadByteEx(932, (BYTE)relative[i])) {
                ++i;
                continue;
            }
            if (relative[i] == '\\') {
                end = i;
                break;
            }
        }
        std::string part = relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty()) {
            full += "\\" + part;
            CreateDirectoryW(long_form(wide(full)).c_str(), NULL);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

// The folder of a CP932 path: what comes before its last backslash that is a character of its own.
static std::string folder_of(const std::string &path) {
    size_t last = std::string::npos;
    // "a\b.txt" gives "a", and a path with no backslash of its own gives an empty string.
    for (size_t i = 0; i < path.size(); ++i) {
        if (IsDBCSLeadByteEx(932, (BYTE)path[i]))
            ++i;
        else if (path[i] == '\\')
            last = i;
    }
    return last == std::string::npos ? std::string() : path.substr(0, last);
}

void TempDir::write(const std::string &relative, const std::string &content) const {
    std::string dir = folder_of(relative);
    if (!dir.empty())
        mkdir(dir);
    // The parent folders are created before the file, since write_file does not create them.
    write_file(*this / relative, content);
}

std::string beside_program(const std::string &name) {
    WCHAR path[MAX_PATH];
    GetModuleFileNameW(NULL, path, MAX_PATH);
    // The name goes in the folder of the running executable.
    return folder_of(cp932(path)) + "\\" + name;
}

std::string report_path() {
    return beside_program("duplicate.txt");
}
