// The directory tidy run on real trees: what is deleted, what is collapsed, what stays, and its trace lines.
#include "runs.h"
#include "safety.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace {

// The temporary parking name is the system's choice; everything else of a line is compared.
std::vector<std::string> normalised(const std::vector<std::string> &bodies) {
    static const std::regex temp_name("nyo[0-9a-fA-F]{1,4}\\.tmp", std::regex::icase);
    std::vector<std::string> out;
    for (const std::string &body : bodies)
        out.push_back(std::regex_replace(body, temp_name, "nyoXXXX.TMP"));
    return out;
}

std::vector<std::string> with_root(const std::vector<std::string> &lines, const std::string &root) {
    std::vector<std::string> out;
    for (std::string line : lines) {
        for (size_t at; (at = line.find("<R>")) != std::string::npos;)
            line.replace(at, 3, root);
        out.push_back(line);
    }
    return out;
}

// Entries ending in a backslash are folders; the others files, whose content is their own name.
void build(const TempDir &tmp, const std::string &root, const std::vector<std::string> &entries) {
    tmp.mkdir(root);
    for (const std::string &entry : entries) {
        if (entry.back() == '\\')
            tmp.mkdir(root + "\\" + entry.substr(0, entry.size() - 1));
        else
            tmp.write(root + "\\" + entry, "content of " + entry);
    }
}

std::vector<std::string> names_of(const std::string &root) {
    std::vector<std::string> out;
    for (const auto &entry : snapshot_tree(root))
        out.push_back(entry.first);
    return out;
}

bool has_parked_name(const std::string &dir) {
    for (const std::string &name : names_of(dir))
        if (name.rfind("nyo", 0) == 0)
            return true;
    return false;
}

TEST(DirTidy, WorkedExampleCollapsesAndDeletesWithItsTraceLines) {
    TempDir tmp;
    std::string root = tmp / "test";
    build(tmp, "test",
          {"あああ\\いいい\\いいいの下のファイルです.txt", "あああ\\ううう\\", "ファイルです.txt"});
    TreeGuard guard(root, tmp / "sentinel");

    LogCapture log;
    EXPECT_EQ(1, tidy_dir(root.c_str()));

    std::vector<std::string> expected = with_root(
        {
            "00 01 <R>\\あああ\\いいい\\*.*",
            "deleted ... <R>\\あああ\\ううう",
            "GET TEMPDIR ...<R>\\あああ\\..\\nyoXXXX.TMP",
            "MOVE ...<R>\\あああ\\いいい to <R>\\あああ\\..\\nyoXXXX.TMP",
            "Deleted ... <R>\\あああ",
            "MOVE ...<R>\\あああ\\..\\nyoXXXX.TMP to <R>\\あああ",
            "01 01 <R>\\*.*",
        },
        root);
    EXPECT_EQ(expected, normalised(log.bodies()));
    std::vector<std::string> after = {"あああ\\", "あああ\\いいいの下のファイルです.txt", "ファイルです.txt"};
    EXPECT_EQ(after, names_of(root));
    EXPECT_EQ("", guard.contents_kept());
    EXPECT_EQ("", guard.sentinel_kept());
}

struct TidyCase {
    const char *what;
    std::vector<std::string> before;
    std::vector<std::string> after;    // the tree's entries afterwards; empty: the chosen folder is gone
    std::vector<std::string> lines;    // the trace lines, <R> standing for the chosen folder
    const char *hidden_file = nullptr; // made hidden after the tree is built
};

TEST(DirTidy, TreesAreDeletedCollapsedOrKept) {
    const std::vector<TidyCase> cases = {
        {"a chain of empty folders goes, from the bottom up, with the chosen folder",
         {"a\\b\\c\\"},
         {},
         {"deleted ... <R>\\a\\b\\c", "deleted ... <R>\\a\\b", "deleted ... <R>\\a", "deleted ... <R>"}},
        {"a chain of single folders collapses into its top, the file moving up",
         {"a\\b\\c\\file.txt", "top.txt"},
         {"a\\", "a\\file.txt", "top.txt"},
         {"00 01 <R>\\a\\b\\c\\*.*", "GET TEMPDIR ...<R>\\a\\b\\..\\nyoXXXX.TMP",
          "MOVE ...<R>\\a\\b\\c to <R>\\a\\b\\..\\nyoXXXX.TMP", "Deleted ... <R>\\a\\b",
          "MOVE ...<R>\\a\\b\\..\\nyoXXXX.TMP to <R>\\a\\b", "GET TEMPDIR ...<R>\\a\\..\\nyoXXXX.TMP",
          "MOVE ...<R>\\a\\b to <R>\\a\\..\\nyoXXXX.TMP", "Deleted ... <R>\\a",
          "MOVE ...<R>\\a\\..\\nyoXXXX.TMP to <R>\\a", "01 01 <R>\\*.*"}},
        {"a folder with one non-empty folder and a file stays",
         {"d\\sub\\x.txt", "d\\y.txt", "top.txt"},
         {"d\\", "d\\sub\\", "d\\sub\\x.txt", "d\\y.txt", "top.txt"},
         {"00 01 <R>\\d\\sub\\*.*", "01 01 <R>\\d\\*.*", "01 01 <R>\\*.*"}},
        {"a folder with only a hidden file is not empty",
         {"h\\.隠し", "top.txt"},
         {"h\\", "h\\.隠し", "top.txt"},
         {"00 01 <R>\\h\\*.*", "01 01 <R>\\*.*"},
         "h\\.隠し"},
        {"two non-empty folders stay side by side; tagged names are not touched",
         {"二つ\\表\\x[12345678].txt", "二つ\\ソ\\y[ABCDEF00].txt", "二つ\\空\\", "top.txt"},
         {"top.txt", "二つ\\", "二つ\\ソ\\", "二つ\\ソ\\y[ABCDEF00].txt", "二つ\\表\\",
          "二つ\\表\\x[12345678].txt"},
         {"00 01 <R>\\二つ\\ソ\\*.*", "deleted ... <R>\\二つ\\空", "00 01 <R>\\二つ\\表\\*.*",
          "02 00 <R>\\二つ\\*.*", "01 01 <R>\\*.*"}},
    };
    for (const TidyCase &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        std::string root = tmp / "tree";
        build(tmp, "tree", c.before);
        if (c.hidden_file)
            SetFileAttributesA((root + "\\" + c.hidden_file).c_str(), FILE_ATTRIBUTE_HIDDEN);
        TreeGuard guard(root, tmp / "sentinel");

        LogCapture log;
        tidy_dir(root.c_str());
        EXPECT_EQ(with_root(c.lines, root), normalised(log.bodies()));
        if (c.after.empty())
            EXPECT_FALSE(dir_exists(root));
        else
            EXPECT_EQ(c.after, names_of(root));
        EXPECT_FALSE(has_parked_name(tmp.path()));
        EXPECT_EQ("", guard.contents_kept());
        EXPECT_EQ("", guard.sentinel_kept());
    }
}

// The directory names ending in 0x5C bytes (表, ソ) must not be taken for a path ending in a backslash.
TEST(DirTidy, ChosenFolderGivenWithATrailingBackslashOrATrailByte5C) {
    TempDir tmp;
    build(tmp, "表", {"x.txt", "空\\"});
    TreeGuard guard(tmp / "表", tmp / "sentinel");
    LogCapture log;
    EXPECT_EQ(1, tidy_dir(utf8_of(tmp / "表\\").c_str()));
    std::vector<std::string> expected = {"deleted ... " + tmp / "表\\空", "00 01 " + tmp / "表\\*.*"};
    EXPECT_EQ(expected, log.bodies());
    log.clear();
    EXPECT_EQ(1, tidy_dir(utf8_of(tmp / "表").c_str()));
    EXPECT_EQ(std::vector<std::string>{"00 01 " + tmp / "表\\*.*"}, log.bodies());
    EXPECT_EQ("", guard.contents_kept());
    EXPECT_EQ("", guard.sentinel_kept());
}

// When the emptied outer folder cannot be removed, the parked inner folder goes back where it was: no user
// folder may be left under a temporary name.
TEST(DirTidy, FailedCollapsePutsTheParkedFolderBack) {
    TempDir tmp;
    std::string root = tmp / "tree";
    build(tmp, "tree", {"外\\中\\データ.txt", "top.txt"});
    TreeGuard guard(root, tmp / "sentinel");
    std::string outer = root + "\\外";
    // An open handle that does not share deletion keeps the folder from being removed.
    HANDLE hold = CreateFileA(outer.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hold);

    LogCapture log;
    EXPECT_EQ(1, tidy_dir(root.c_str()));
    CloseHandle(hold);

    std::vector<std::string> expected = with_root(
        {
            "00 01 <R>\\外\\中\\*.*",
            "GET TEMPDIR ...<R>\\外\\..\\nyoXXXX.TMP",
            "MOVE ...<R>\\外\\中 to <R>\\外\\..\\nyoXXXX.TMP",
            "Deleted ... <R>\\外",
            err_body(ERROR_SHARING_VIOLATION, "<R>\\外"),
            "MOVE ...<R>\\外\\..\\nyoXXXX.TMP to <R>\\外\\中",
            "01 01 <R>\\*.*",
        },
        root);
    EXPECT_EQ(expected, normalised(log.bodies()));
    std::vector<std::string> after = {"top.txt", "外\\", "外\\中\\", "外\\中\\データ.txt"};
    EXPECT_EQ(after, names_of(root));
    EXPECT_FALSE(has_parked_name(root));
    EXPECT_EQ("", guard.unchanged());
    EXPECT_EQ("", guard.sentinel_kept());
}

// An empty folder that cannot be removed is logged with its path and counted as gone, as the run goes on.
TEST(DirTidy, EmptyFolderThatCannotBeRemovedIsLogged) {
    TempDir tmp;
    std::string root = tmp / "tree";
    build(tmp, "tree", {"空\\", "x.txt"});
    TreeGuard guard(root, tmp / "sentinel");
    HANDLE hold = CreateFileA((root + "\\空").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, hold);
    LogCapture log;
    tidy_dir(root.c_str());
    CloseHandle(hold);
    std::vector<std::string> expected = with_root(
        {"deleted ... <R>\\空", err_body(ERROR_SHARING_VIOLATION, "<R>\\空"), "00 01 <R>\\*.*"}, root);
    EXPECT_EQ(expected, log.bodies());
    EXPECT_TRUE(dir_exists(root + "\\空"));
    EXPECT_EQ("", guard.unchanged());
    EXPECT_EQ("", guard.sentinel_kept());
}

// A linked folder is not part of the tree: the run neither enters it nor removes it, even when what it
// points at is empty or holds empty folders; a folder holding only a link is not collapsed.
TEST(DirTidy, LinkedFoldersAreNeitherEnteredNorRemoved) {
    TempDir tmp;
    std::string root = tmp / "tree";
    build(tmp, "tree", {"リンクだけ\\", "top.txt"});
    tmp.mkdir("外部\\空の中身");
    tmp.mkdir("外部の空");
    // Links outlive a failed test otherwise: the scratch folder's clean-up does not remove them.
    struct Links {
        std::vector<std::string> names;
        ~Links() {
            for (const std::string &name : names)
                remove_link(name);
        }
    } links;
    links.names = {root + "\\リンクだけ\\L", root + "\\空リンク"};
    ASSERT_TRUE(make_link(tmp / "外部", links.names[0]));
    ASSERT_TRUE(make_link(tmp / "外部の空", links.names[1]));
    DWORD attributes = GetFileAttributesA((root + "\\空リンク").c_str());
    ASSERT_EQ((DWORD)(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
              attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    TreeGuard guard(tmp / "外部", tmp / "sentinel");
    TreeGuard tree_guard(root, tmp / "sentinel2");

    LogCapture log;
    EXPECT_EQ(1, tidy_dir(root.c_str()));
    std::vector<std::string> expected = with_root({"01 00 <R>\\リンクだけ\\*.*", "02 01 <R>\\*.*"}, root);
    EXPECT_EQ(expected, log.bodies());
    EXPECT_TRUE(dir_exists(tmp / "外部\\空の中身"));
    EXPECT_TRUE(dir_exists(tmp / "外部の空"));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((root + "\\空リンク").c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((root + "\\リンクだけ\\L").c_str()));
    EXPECT_EQ("", guard.unchanged());
    EXPECT_EQ("", guard.sentinel_kept());
    EXPECT_EQ("", tree_guard.unchanged());
}

// A path that cannot take "\*.*" within the run's buffer (as long as the system's longest path) is refused
// with a trace line, and nothing is touched.
TEST(DirTidy, PathTooLongForTheBufferIsRefused) {
    for (size_t length : {PATH_BYTES - 2, PATH_BYTES + 100}) {
        std::string path = "C:\\" + std::string(length - 3, 'a');
        LogCapture log;
        EXPECT_EQ(1, tidy_dir(path.c_str()));
        auto bodies = log.bodies();
        ASSERT_EQ(1u, bodies.size());
        EXPECT_EQ(0u, bodies[0].rfind("path too long ... C:\\aaa", 0)) << bodies[0];
    }
}

// A chain of single folders below a long Japanese path collapses like any other: one of well over 243 bytes
// (the old limit counted bytes), and one of over 300 characters (the system's long form, where the parking
// name is chosen without GetTempFileName, which takes no such path).
TEST(DirTidy, ChainsBelowLongPathsCollapse) {
    for (int levels : {2, 4}) {
        SCOPED_TRACE(levels);
        TempDir tmp;
        std::string root = tmp / "長";
        // Components of 70 characters: under Wine one name takes at most 255 bytes of UTF-8 on the Unix side.
        std::string part;
        for (int i = 0; i < 70; ++i)
            part += "深";
        std::string deep = part;
        for (int i = 1; i < levels; ++i)
            deep += "\\" + part;
        build(tmp, "長", {deep + "\\中\\下\\file.txt", "top.txt"});
        ASSERT_GT((root + "\\" + deep + "\\中").size(), 260u);
        TreeGuard guard(root, tmp / "sentinel");
        LogCapture log;
        tidy_dir(utf8_of(root).c_str());
        std::vector<std::string> names = names_of(root);
        std::sort(names.begin(), names.end());
        EXPECT_EQ((std::vector<std::string>{"top.txt", part + "\\", part + "\\file.txt"}), names)
            << log.text();
        EXPECT_FALSE(has_parked_name(tmp.path()));
        EXPECT_EQ("", guard.contents_kept());
        EXPECT_EQ("", guard.sentinel_kept());
    }
}

// Names beyond the code page are tidied as themselves: the empty folder ¥ is removed (never taken for its
// parent), and so is its then empty parent; the folder holding café.txt stays.
TEST(DirTidy, NamesBeyondTheCodePageAreTidiedAsThemselves) {
    TempDir tmp;
    std::string root = tmp / "tree";
    build(tmp, "tree", {"f\\", "g\\", "top.txt"});
    std::wstring wroot = wide(root);
    ASSERT_TRUE(write_file_w(wroot + L"\\f\\caf\u00e9.txt", "x"));
    ASSERT_TRUE(CreateDirectoryW((wroot + L"\\g\\\u00a5").c_str(), NULL));
    TreeGuard guard(root, tmp / "sentinel");
    LogCapture log;
    tidy_dir(root.c_str());
    EXPECT_TRUE(GetFileAttributesW((wroot + L"\\f\\caf\u00e9.txt").c_str()) != INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(dir_exists(root + "\\g"));
    std::vector<std::string> expected = {"00 01 <R>\\f\\*.*", "deleted ... <R>\\g\\?", "deleted ... <R>\\g",
                                         "01 01 <R>\\*.*"};
    EXPECT_EQ(with_root(expected, root), normalised(log.bodies()));
    EXPECT_EQ("", guard.contents_kept());
    EXPECT_EQ("", guard.sentinel_kept());
}

// A folder that cannot be listed (no permission to read it, say) holds what nobody knows: it is content, so
// its parent is neither removed nor collapsed around it.
decltype(&FindFirstFileW) s_real_find_first;
HANDLE WINAPI refuse_locked(LPCWSTR pattern, LPWIN32_FIND_DATAW found) {
    if (wcsstr(pattern, L"\\locked\\")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return s_real_find_first(pattern, found);
}

TEST(DirTidy, FolderThatCannotBeListedCountsAsContent) {
    TempDir tmp;
    std::string root = tmp / "tree";
    build(tmp, "tree", {"alone\\locked\\", "beside\\locked\\", "beside\\sub\\f.txt", "empty\\"});
    TreeGuard guard(root, tmp / "sentinel");
    ImportPatch<decltype(&FindFirstFileW)> find("kernel32.dll", "FindFirstFileW", refuse_locked);
    ASSERT_TRUE(find);
    s_real_find_first = find.real();
    LogCapture log;
    tidy_dir(root.c_str());
    std::vector<std::string> expected = {err_body(ERROR_ACCESS_DENIED, "FindFirstFile()"),
                                         "01 00 <R>\\alone\\*.*",
                                         err_body(ERROR_ACCESS_DENIED, "FindFirstFile()"),
                                         "02 00 <R>\\beside\\*.*",
                                         "00 01 <R>\\beside\\sub\\*.*",
                                         "deleted ... <R>\\empty",
                                         "02 00 <R>\\*.*"};
    std::vector<std::string> seen = normalised(log.bodies());
    std::sort(expected.begin(), expected.end());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(with_root(expected, root), seen);
    EXPECT_TRUE(dir_exists(root + "\\alone\\locked"));
    EXPECT_TRUE(dir_exists(root + "\\beside\\locked"));
    EXPECT_FALSE(dir_exists(root + "\\empty"));
    EXPECT_EQ("", guard.contents_kept());
    EXPECT_EQ("", guard.sentinel_kept());
}

} // namespace
