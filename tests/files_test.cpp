// The file list: the walk and its records, the sums, the sort order, the duplicate groups, and what happens
// when memory, the tree or the platform fails.
#include "harness.h"

#include "crc_fixtures.h"
#include "files.h"
#include "support/unix_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

WIN32_FIND_DATAA find_data(const char *name, DWORD size_lo, DWORD size_hi = 0) {
    WIN32_FIND_DATAA fd;
    ZeroMemory(&fd, sizeof(fd));
    fd.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
    fd.nFileSizeLow = size_lo;
    fd.nFileSizeHigh = size_hi;
    lstrcpynA(fd.cFileName, name, sizeof(fd.cFileName));
    return fd;
}

int add_file(files &list, const std::string &dir, const std::string &name, DWORD size_lo, DWORD size_hi = 0) {
    WIN32_FIND_DATAA fd = find_data(name.c_str(), size_lo, size_hi);
    return list.add((dir + name).c_str(), &fd);
}

std::string path_of(files &list, int record) {
    return std::string(list.dirs->get(list.records[record].dir)) + list.names->get(list.records[record].name);
}

// Every record's full path, in record order.
std::vector<std::string> listed(files &list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.file_count(); ++i)
        out.push_back(path_of(list, i));
    return out;
}

std::vector<std::string> sorted_paths(files &list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.file_count(); ++i)
        out.push_back(path_of(list, list.sorted[i]));
    return out;
}

std::vector<int> groups_in_sorted_order(files &list) {
    std::vector<int> out;
    for (int i = 0; i < list.file_count(); ++i)
        out.push_back(list.records[list.sorted[i]].group);
    return out;
}

void expect_each_index_once(files &list) {
    ASSERT_NE(nullptr, list.sorted);
    std::vector<int> seen(list.sorted, list.sorted + list.file_count());
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < list.file_count(); ++i)
        ASSERT_EQ(i, seen[i]);
}

TEST(Files, ScanListsEveryFileDepthFirstWithItsFindData) {
    TempDir d;
    d.write(".profile", "dot");
    d.write("a[1234ABCD].txt", "tagged");
    d.write("b.txt", "bb");
    d.write("only_dirs\\x\\y.txt", "yyy");
    d.write("sub\\c.bin", "");
    d.write("z_hidden", "h");
    d.write("zz_system", "Windows' own");
    d.mkdir("empty");
    SetFileAttributesA((d / "z_hidden").c_str(), FILE_ATTRIBUTE_HIDDEN);
    SetFileAttributesA((d / "zz_system").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    SetFileAttributesA((d / "b.txt").c_str(), FILE_ATTRIBUTE_READONLY);

    files list(10000);
    LogCapture log;
    EXPECT_EQ(0, list.scan(d.path().c_str(), 1));
    std::string root = d.path() + "\\";
    EXPECT_EQ(std::vector<std::string>{"Windowsが管理する項目のため除外:" + root + "zz_system"},
              log.bodies());
    EXPECT_EQ(1, list.windows_own_count);
    // Wine lists a directory sorted by name; a subdirectory is walked where it is met.
    EXPECT_EQ(
        (std::vector<std::string>{root + ".profile", root + "a[1234ABCD].txt", root + "b.txt",
                                  root + "only_dirs\\x\\y.txt", root + "sub\\c.bin", root + "z_hidden"}),
        listed(list));
    EXPECT_EQ(3u, list.dirs->link.counted) << "each directory stored once";
    EXPECT_EQ(root, list.dirs->get(0));

    for (int i = 0; i < list.file_count(); ++i) {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA(path_of(list, i).c_str(), &fd);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        FindClose(h);
        EXPECT_EQ(0, memcmp(&list.records[i].attributes, &fd.dwFileAttributes, 9 * sizeof(DWORD))) << i;
        EXPECT_EQ(0, list.records[i].group);
    }
    EXPECT_TRUE(list.records[5].attributes & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(list.records[2].attributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(1, list.records[1].has_crc);
    EXPECT_EQ(0x1234ABCDu, list.records[1].crc);
    EXPECT_EQ(5, list.nocrc_count);
    EXPECT_EQ(0u, list.all_size_hi);
    EXPECT_EQ(3u + 6 + 2 + 3 + 0 + 1, list.all_size_lo);
    EXPECT_EQ(3u + 2 + 3 + 0 + 1, list.nocrc_size_lo);
    EXPECT_EQ(nullptr, list.sorted);
}

TEST(Files, DirectoryFormsTableOfCases) {
    TempDir d;
    d.mkdir("empty");
    d.write("表\\f.txt", "f"); // 表 ends in the byte 0x5C, which is not a backslash here
    d.write("plain\\g.txt", "g");
    struct Case {
        std::string directory;
        std::vector<std::string> expected;
    } cases[] = {
        {d / "empty", {}},
        {d / "表", {d / "表\\f.txt"}},
        {d / "plain\\", {d / "plain\\g.txt"}},
        {d / "plain", {d / "plain\\g.txt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.directory);
        files list(10000);
        LogCapture log;
        EXPECT_EQ(0, list.scan(utf8_of(c.directory).c_str(), 1));
        std::vector<std::string> expected;
        for (const std::string &path : c.expected)
            expected.push_back(utf8_of(path));
        EXPECT_EQ(expected, listed(list));
        EXPECT_TRUE(log.bodies().empty());
    }
}

TEST(Files, MissingDirectoryIsLoggedAndYieldsNothing) {
    TempDir d;
    files list(10000);
    LogCapture log;
    EXPECT_EQ(0, list.scan((d / "missing").c_str(), 1));
    EXPECT_EQ(0, list.file_count());
    EXPECT_EQ(std::vector<std::string>{err_body(ERROR_PATH_NOT_FOUND, "FindFirstFile()")}, log.bodies());
}

TEST(Files, WithoutRecurseSubdirectoriesAreIgnored) {
    TempDir d;
    d.write("a.txt", "a");
    d.write("sub\\b.txt", "b");
    files list(10000);
    list.scan(d.path().c_str(), 0);
    EXPECT_EQ(std::vector<std::string>{d / "a.txt"}, listed(list));
}

// A link to a directory is neither entered nor listed: here it points back at the scanned root, which would
// list the tree again and again.
TEST(Files, ScanDoesNotFollowDirectoryLinks) {
    TempDir d;
    d.write("a.txt", "a");
    d.write("real\\b.txt", "b");
    ASSERT_TRUE(make_link(d.path(), d / "loop"));
    ASSERT_TRUE(make_link(d / "real", d / "other"));
    DWORD attributes = GetFileAttributesA((d / "loop").c_str());
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT,
              attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));

    files list(10000);
    LogCapture log;
    list.scan(d.path().c_str(), 1);
    remove_link(d / "loop");
    remove_link(d / "other");
    EXPECT_EQ((std::vector<std::string>{d / "a.txt", d / "real\\b.txt"}), listed(list));
    EXPECT_EQ((std::vector<std::string>{"リパースポイントを除外:" + (d / "loop"),
                                        "リパースポイントを除外:" + (d / "other")}),
              log.bodies());
}

// Paths are built in buffers as large as the system's longest path, so the refusals are seen here at the
// two places a caller's text comes in.
TEST(Files, TextsThatDoNotFitTheirBuffersAreRefused) {
    files list(10000);
    LogCapture log;
    std::string dir = "C:\\" + std::string(PATH_BYTES - 4, 'd'); // its pattern would not fit
    EXPECT_EQ(0, list.scan(dir.c_str(), 1));
    std::string too_long = "C:\\" + std::string(PATH_BYTES, 'd');
    EXPECT_EQ(0, list.scan(too_long.c_str(), 1));
    WIN32_FIND_DATAA fd = find_data("n.txt", 1);
    std::string long_path = too_long + "\\n.txt";
    EXPECT_EQ(-1, list.add(long_path.c_str(), &fd));
    EXPECT_EQ(0, list.file_count());
    // A trace line holds 1023 bytes, its 29-byte time stamp included.
    auto line = [](const std::string &path) {
        return ("パスが長すぎるため除外:" + path).substr(0, 1023 - 29);
    };
    EXPECT_EQ((std::vector<std::string>{line(dir + "\\"), line(too_long), line(long_path)}), log.bodies());
}

TEST(Files, AddSplitsAtTheLastRealBackslash) {
    struct Case {
        const char *path;
        const char *dir;
        const char *name;
    } cases[] = {
        {u8"C:\\d\\ソ.txt", "C:\\d\\", u8"ソ.txt"},
        {u8"C:\\表\\能", u8"C:\\表\\", u8"能"},
        {"C:\\a\\b\\c", "C:\\a\\b\\", "c"},
        {"bare.txt", "", "bare.txt"},
    };
    files list(10000);
    for (const Case &c : cases) {
        WIN32_FIND_DATAA fd = find_data("x", 1);
        int i = list.add(c.path, &fd);
        ASSERT_NE(-1, i) << c.path;
        EXPECT_STREQ(c.dir, list.dirs->get(list.records[i].dir));
        EXPECT_STREQ(c.name, list.names->get(list.records[i].name));
    }
    LogCapture log;
    WIN32_FIND_DATAA fd = find_data("x", 1);
    EXPECT_EQ(-1, list.add(NULL, &fd));
    EXPECT_EQ(std::vector<std::string>{"引数がNULL"}, log.bodies());
}

TEST(Files, SumsCarryIntoTheHighWord) {
    files list(10000);
    add_file(list, "C:\\", "a.txt", 0xFFFFFFFF);
    add_file(list, "C:\\", "b[00000000].txt", 0xFFFFFFFF, 2);
    add_file(list, "C:\\", "c.txt", 0x00000003);
    EXPECT_EQ(4u, list.all_size_hi);
    EXPECT_EQ(0x00000001u, list.all_size_lo);
    EXPECT_EQ(1u, list.nocrc_size_hi);
    EXPECT_EQ(0x00000002u, list.nocrc_size_lo);
    EXPECT_EQ(2, list.nocrc_count);
    EXPECT_EQ(1, list.records[1].has_crc);
    EXPECT_EQ(0u, list.records[1].crc);
}

TEST(Files, EveryThousandthRecordPollsTheWindow) {
    PollWindow window;
    files list(10000);
    for (int i = 1; i <= 2001; ++i) {
        add_file(list, "C:\\d\\", "f" + std::to_string(i), i);
        int expected = i / 1000;
        ASSERT_EQ(expected, PollWindow::polls()) << "after record " << i;
    }
}

TEST(Files, RecordsBlockGrowsByItsStepBeforeTheLastFreeRecordIsUsed) {
    files list(10000);
    EXPECT_EQ(nullptr, list.records);
    add_file(list, "C:\\", "first", 1);
    EXPECT_EQ(10000u * sizeof(filerec), list.record_bytes);
    for (int i = 2; i < 10000; ++i)
        add_file(list, "C:\\", "f" + std::to_string(i), i);
    EXPECT_EQ(10000u * sizeof(filerec), list.record_bytes);
    add_file(list, "C:\\", "f10000", 10000);
    EXPECT_EQ(20000u * sizeof(filerec), list.record_bytes);
    EXPECT_EQ(10000, list.file_count());
    EXPECT_EQ("C:\\first", path_of(list, 0));
    EXPECT_EQ("C:\\f10000", path_of(list, 9999));
}

TEST(Files, RecordsBlockGrowsByItsStepThenByHalf) {
    files list(1000);
    std::vector<DWORD> sizes;
    for (int i = 0; i < 5000; ++i) {
        add_file(list, "C:\\", "f" + std::to_string(i), 1);
        if (sizes.empty() || sizes.back() != list.record_bytes)
            sizes.push_back(list.record_bytes);
    }
    for (DWORD &size : sizes)
        size /= sizeof(filerec);
    EXPECT_EQ((std::vector<DWORD>{1000, 2000, 3000, 4500, 6750}), sizes);
}

// The files of one directory come one after the other: the directory is looked up once, not once per file,
// and a directory met again later still gets its first index.
TEST(Files, DirectoryOfTheLastRecordIsReusedWithoutASearch) {
    files list(10000);
    add_file(list, "C:\\b\\", "1", 1);
    add_file(list, "C:\\a\\", "1", 1);
    DWORD compared = list.dirs->numstrcmp;
    for (int i = 2; i < 50; ++i)
        add_file(list, "C:\\a\\", std::to_string(i), 1);
    EXPECT_EQ(compared, list.dirs->numstrcmp);
    add_file(list, "C:\\b\\", "2", 1);
    EXPECT_LT(compared, list.dirs->numstrcmp);
    EXPECT_EQ(2u, list.dirs->link.counted);
    for (int i = 1; i < 50; ++i)
        EXPECT_EQ(1, list.records[i].dir);
    EXPECT_EQ(0, list.records[0].dir);
    EXPECT_EQ(0, list.records[50].dir);
}

// compare_records(stored, placed): size, then CRC, then directory path, then name.
TEST(Files, CompareRecordsOrder) {
    files list(10000);
    int small = add_file(list, "C:\\z\\", "[00000009].bin", 5);
    int big = add_file(list, "C:\\a\\", "[00000001].bin", 6);
    int huge = add_file(list, "C:\\a\\", "[00000001].dat", 0, 1);
    int crc2 = add_file(list, "C:\\a\\", "x[00000002].bin", 6);
    int master = add_file(list, "C:\\p\\0master\\", "f[00000002].bin", 6);
    int tuika = add_file(list, "C:\\p\\1tuika\\", "f[00000002].bin", 6);
    int tuika_a = add_file(list, "C:\\p\\1tuika\\", "a[00000002].bin", 6);
    int untagged = add_file(list, "C:\\p\\", "u.bin", 6);
    int untagged2 = add_file(list, "C:\\p\\", "v.bin", 6);
    struct Case {
        int a, b, sign;
    } cases[] = {
        {small, big, -1}, {big, small, 1},     {huge, big, 1},     {big, huge, -1},      {big, crc2, -1},
        {crc2, big, 1},   {master, tuika, -1}, {tuika, master, 1}, {tuika_a, tuika, -1}, {tuika, tuika_a, 1},
        {big, big, 0},    {untagged, big, -1}, {big, untagged, 1},
    };
    LogCapture log;
    for (const Case &c : cases) {
        int r = files::compare_records(c.a, c.b, &list);
        EXPECT_EQ(c.sign, (r > 0) - (r < 0)) << c.a << " vs " << c.b;
    }
    EXPECT_TRUE(log.bodies().empty());
    EXPECT_EQ(1, files::compare_records(untagged, untagged2, &list));
    EXPECT_EQ(1, files::compare_records(untagged2, untagged, &list));
    EXPECT_EQ((std::vector<std::string>{"両方CRCない \nC:\\p\\u.bin\nC:\\p\\v.bin\n",
                                        "両方CRCない \nC:\\p\\v.bin\nC:\\p\\u.bin\n"}),
              log.bodies());
}

// The duplicate groups, on real files: identical files share a group whose first member in sorted order has
// the smallest directory path, equal size and CRC alone make no group, and a wrong tag sorts by its value.
TEST(Files, FindDuplicatesGroupsIdenticalFilesOnly) {
    TempDir d;
    std::string same = pattern(3000, 1), other = pattern(3000, 2);
    d.write("1tuika\\b[11111111].dat", same);
    d.write("1tuika\\a[11111111].dat", same);
    d.write("0master\\z[11111111].dat", same);
    d.write("0master\\diff[11111111].dat", other); // same size and CRC tag, other content
    d.write("wrong[11111110].dat", same);          // identical content, but its tag holds another value
    d.write("small[22222222].dat", "xy");
    d.write("tiny[22222222].dat", "xy");
    d.write("gone[22222222].dat", "xy");

    files list(10000);
    list.scan(d.path().c_str(), 1);
    DeleteFileA((d / "gone[22222222].dat").c_str()); // cannot be opened for the comparison
    LogCapture log;
    EXPECT_EQ(0, list.find_duplicates());
    expect_each_index_once(list);
    EXPECT_EQ((std::vector<std::string>{d / "gone[22222222].dat", d / "small[22222222].dat",
                                        d / "tiny[22222222].dat", d / "wrong[11111110].dat",
                                        d / "0master\\diff[11111111].dat", d / "0master\\z[11111111].dat",
                                        d / "1tuika\\a[11111111].dat", d / "1tuika\\b[11111111].dat"}),
              sorted_paths(list));
    EXPECT_EQ((std::vector<int>{0, 1, 1, 0, 0, 2, 2, 2}), groups_in_sorted_order(list));
    ASSERT_FALSE(log.bodies().empty());
    EXPECT_EQ("→ 重複ファイルの抽出・比較", log.bodies()[0]);
}

// Untagged empty files all have CRC 0, sort next to each other and are identical: one group.
TEST(Files, ZeroLengthUntaggedFilesFormOneGroup) {
    TempDir d;
    d.write("e1", "");
    d.write("e2", "");
    d.write("e3", "");
    d.write("full", "x");
    files list(10000);
    list.scan(d.path().c_str(), 1);
    LogCapture log;
    EXPECT_EQ(0, list.find_duplicates());
    expect_each_index_once(list);
    EXPECT_EQ((std::vector<int>{1, 1, 1, 0}), groups_in_sorted_order(list));
    std::string both_untagged = "両方CRCない \n";
    EXPECT_EQ(both_untagged, log.bodies().at(0).substr(0, both_untagged.size()));
}

// Records of every kind, all tagged so that the comparison is an order: sizes over both words, CRCs,
// directories and names. They name no real files: the few full comparisons fail to open them.
void add_random_records(files &list, int n, unsigned seed) {
    std::mt19937 rng(seed);
    for (int i = 0; i < n; ++i) {
        char name[64];
        wsprintfA(name, "n%d_%d[%08X].bin", (int)(rng() % 50), i,
                  (unsigned)(rng() % 4)); // no two paths equal
        std::string dir = "C:\\d" + std::to_string(rng() % 7) + "\\s" + std::to_string(i % 40) + "\\";
        ASSERT_EQ(i, add_file(list, dir, name, rng() % 40, rng() % 2));
    }
}

std::vector<std::string> first_lines(const LogCapture &log, size_t n) {
    std::vector<std::string> all = log.bodies();
    all.resize(std::min(n, all.size()));
    return all;
}

std::vector<int> sorted_indexes(files &list) {
    return std::vector<int>(list.sorted, list.sorted + list.file_count());
}

// Without its tree, or when the tree runs out of pages part way, find_duplicates still hands on every index
// once, in the same order the tree gives.
TEST(Files, SortWithoutTheTreeGivesTheTreesOrder) {
    files reference(10000);
    add_random_records(reference, 800, 7);
    reference.find_duplicates();
    std::vector<int> expected = sorted_indexes(reference);

    {
        heap_fail_after(2); // both string lists get their trees, the list's own tree gets no pages
        files list(10000);
        heap_fail_after(-1);
        ASSERT_EQ(nullptr, list.tree.pages);
        add_random_records(list, 800, 7);
        LogCapture log;
        EXPECT_EQ(0, list.find_duplicates());
        expect_each_index_once(list);
        EXPECT_EQ(expected, sorted_indexes(list));
        EXPECT_EQ((std::vector<std::string>{"空きページがありません",
                                            "ソート木に1件目を登録できません。木を使わずに並べ替えます",
                                            "→ 重複ファイルの抽出・比較"}),
                  first_lines(log, 3));
    }
    {
        files list(10000);
        add_random_records(list, 800, 7);
        // Every page but the root and the first leaf taken: the first split must grow the block, and fails.
        for (UINT i = 2; i < list.tree.page_count; ++i)
            list.tree.pages[i].entries[0].ref = BTREE_DATA;
        LogCapture log;
        heap_fail_after(1); // sorted is allocated, the growth fails
        EXPECT_EQ(0, list.find_duplicates());
        expect_each_index_once(list);
        EXPECT_EQ(expected, sorted_indexes(list));
        EXPECT_EQ((std::vector<std::string>{err_body(ERROR_NOT_ENOUGH_MEMORY, "::GlobalReAllocでエラー"),
                                            "空きページがありません",
                                            "ソート木に257件目を登録できません。木を使わずに並べ替えます",
                                            "→ 重複ファイルの抽出・比較"}),
                  first_lines(log, 4));
    }
}

TEST(Files, SortedThatCannotBeAllocatedIsLeftNullAndReported) {
    files list(10000);
    add_file(list, "C:\\", "a[00000001]", 1);
    add_file(list, "C:\\", "b[00000001]", 1);
    LogCapture log;
    heap_fail_after(0);
    EXPECT_EQ(1, list.find_duplicates());
    EXPECT_EQ(nullptr, list.sorted);
    EXPECT_EQ(0, list.records[0].group);
    EXPECT_EQ(std::vector<std::string>{err_body(ERROR_NOT_ENOUGH_MEMORY, "GlobalAlloc()")}, log.bodies());
}

TEST(Files, SecondCallSortsWithoutTheFilledTree) {
    files list(10000);
    add_random_records(list, 500, 3);
    ASSERT_EQ(0, list.find_duplicates());
    std::vector<int> first = sorted_indexes(list);
    LogCapture log;
    EXPECT_EQ(0, list.find_duplicates());
    expect_each_index_once(list);
    EXPECT_EQ(first, sorted_indexes(list));
    EXPECT_EQ("ソート木は使用済みです。木を使わずに並べ替えます", log.bodies().at(0));
}

TEST(Files, EmptyListSortsToAnEmptyArray) {
    files list(10000);
    EXPECT_EQ(0, list.find_duplicates());
    EXPECT_NE(nullptr, list.sorted);
}

// A file that cannot be stored is left out with its trace line, and the walk goes on with the next one.
TEST(Files, RecordsThatCannotBeStoredAreLeftOut) {
    struct Case {
        int successes_first;
        std::string line;
    } cases[] = {
        {0, err_body(ERROR_NOT_ENOUGH_MEMORY, "::GlobalAllocでエラー")}, // the names' table
        {2, err_body(ERROR_NOT_ENOUGH_MEMORY, "::GlobalAllocでエラー")}, // the directories' table
        {4, err_body(ERROR_NOT_ENOUGH_MEMORY, "::GlobalAllocでエラー")}, // the records block
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.successes_first);
        TempDir d;
        d.write("a.txt", "a");
        d.write("b.txt", "b");
        files list(10000);
        LogCapture log;
        heap_fail_after(c.successes_first);
        EXPECT_EQ(0, list.scan(d.path().c_str(), 1));
        EXPECT_EQ(std::vector<std::string>{d / "b.txt"}, listed(list));
        ASSERT_FALSE(log.bodies().empty());
        EXPECT_EQ(c.line, log.bodies()[0]);
    }
    files list(10000);
    for (int i = 0; i < 9999; ++i)
        add_file(list, "C:\\", "f" + std::to_string(i), 1);
    LogCapture log;
    heap_fail_after(0);
    EXPECT_EQ(-1, add_file(list, "C:\\", "last", 1));
    EXPECT_EQ(9999, list.file_count());
    EXPECT_EQ(10000u * sizeof(filerec), list.record_bytes);
    EXPECT_EQ(std::vector<std::string>{err_body(ERROR_NOT_ENOUGH_MEMORY, "::GlobalReAllocでエラー")},
              log.bodies());
    EXPECT_EQ("C:\\f9998", path_of(list, 9998));
}

} // namespace
