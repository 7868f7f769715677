// The file list of one run: the walk below a directory, one record per file, and the sort and full
// comparisons that number the groups of identical files.
#include "veltdup.h"

#include "crc32.h"
#include "crctag.h"
#include "files.h"
#include "run_context.h"
#include "sysname.h"

#include <cstring>
#include <new>

static const DWORD s_string_step = 65536;
static const DWORD s_link_step = 1024;
static const UINT s_tree_grow_pages = 1024;

static_assert(sizeof(filerec) == 14 * 4, "a record is fourteen 32-bit words");
static_assert(offsetof(filerec, size_lo) - offsetof(filerec, attributes) ==
                  offsetof(WIN32_FIND_DATAA, nFileSizeLow) - offsetof(WIN32_FIND_DATAA, dwFileAttributes),
              "the record copies the find data's first nine words as they lie");
static_assert(offsetof(WIN32_FIND_DATAW, nFileSizeLow) == offsetof(WIN32_FIND_DATAA, nFileSizeLow),
              "both forms of the find data begin alike");

static void add_size(DWORD *sum_hi, DWORD *sum_lo, DWORD size_hi, DWORD size_lo) {
    DWORD before = *sum_lo;
    *sum_lo += size_lo;
    *sum_hi += size_hi + (*sum_lo < before ? 1 : 0);
}

files::files(int record_step, run_context *context)
    : dirs(new (std::nothrow) LPSTRList(s_string_step, s_link_step)),
      names(new (std::nothrow) LPSTRList(s_string_step, s_link_step)), records(NULL), all_size_hi(0),
      all_size_lo(0), nocrc_size_hi(0), nocrc_size_lo(0), nocrc_count(0), sorted(NULL),
      tree(0, s_tree_grow_pages), record_step(record_step > 0 ? record_step : 1), record_bytes(0),
      record_count(0), skipped_count(0), windows_own_count(0), context(context) {}

files::~files() {
    delete dirs;
    delete names;
    heap_free(records);
    heap_free(sorted);
}

int files::file_count() {
    return (int)record_count;
}

int files::scan(const char *directory, int recurse) {
    if (!directory) {
        TraceLog.log("引数がNULL");
        return 0;
    }
    path_buf path;
    int cut = copy_text(path, directory);
    size_t prefix = lstrlenA(path);
    if (!cut && (prefix == 0 || utf8_last_backslash(path) != (int)prefix - 1)) {
        cut = append_text(path, "\\");
        ++prefix;
    }
    if (cut) {
        TraceLog.log("パスが長すぎるため除外:%s", shown(directory));
        return 0;
    }
    return scan_into(path, prefix, recurse);
}

// path holds the directory with its backslash (prefix bytes); one buffer serves the whole descent, each level
// writing its entries' names behind its own prefix.
int files::scan_into(path_buf &path, size_t prefix, int recurse) {
    char *text = path;
    if (append_text(path, "*.*")) {
        text[prefix] = 0;
        TraceLog.log("パスが長すぎるため除外:%s", shown(path));
        return 0;
    }
    dir_listing entry;
    bool listed = entry.first(path);
    text[prefix] = 0;
    if (!listed) {
        TraceLog.log_error(GetLastError(), "FindFirstFile()");
        return 0;
    }
    do {
        if (entry.is_dot())
            continue;
        text[prefix] = 0;
        if (entry.windows_own()) {
            entry.log_windows_own(path);
            ++windows_own_count;
            continue;
        }
        // A name no text stands for could not be reached again by any later call.
        if (entry.held != NAME_HELD) {
            entry.log_refused(path);
            ++skipped_count;
            continue;
        }
        if (append_text(path, entry.name) || !path_fits_system(path)) {
            text[prefix] = 0;
            TraceLog.log("パスが長すぎるため除外:%s%s", shown(path), shown(entry.name));
            continue;
        }
        // A junction or a symbolic link can lead out of the chosen tree or back into it, without end.
        if (entry.found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            TraceLog.log("リパースポイントを除外:%s", shown(path));
            continue;
        }
        if (entry.is_dir()) {
            if (!recurse)
                continue;
            size_t length = lstrlenA(path);
            if (append_text(path, "\\")) {
                TraceLog.log("パスが長すぎるため除外:%s", shown(path));
                continue;
            }
            scan_into(path, length + 1, recurse);
            continue;
        }
        add(path, &entry.found);
    } while (entry.next());
    text[prefix] = 0;
    return 0;
}

int files::add(const char *path, const WIN32_FIND_DATAA *found) {
    return add_found(path, found ? &found->dwFileAttributes : NULL);
}

int files::add(const char *path, const WIN32_FIND_DATAW *found) {
    return add_found(path, found ? &found->dwFileAttributes : NULL);
}

// found: the first nine words of either form of the find data (attributes, the three times, the size), which
// lie alike in both.
int files::add_found(const char *path, const DWORD *found) {
    if (!path || !found) {
        TraceLog.log("引数がNULL");
        return -1;
    }
    int cut = utf8_last_backslash(path);
    if (copy_text(dir_scratch_, path)) {
        TraceLog.log("パスが長すぎるため除外:%s", shown(path));
        return -1;
    }
    char *dir = dir_scratch_;
    dir[cut + 1] = 0;
    if (!dirs || !names) {
        TraceLog.log("ERROR:メモリalloc");
        return -1;
    }
    int name_index = names->add(path + cut + 1);
    if (name_index == -1)
        return -1;
    // The walk adds the files of one directory one after the other: the last record's directory, when it is
    // the same text, is the index add_unique would find, without a search of the tree per file.
    int dir_index = -1;
    if (record_count > 0 && strcmp(dirs->get(records[record_count - 1].dir), dir) == 0)
        dir_index = records[record_count - 1].dir;
    else
        dir_index = dirs->add_unique(dir);
    if (dir_index == -1)
        return -1;

    if (record_bytes / sizeof(filerec) <= record_count + 1) {
        SIZE_T want = grown_size(record_bytes / sizeof(filerec), record_step) * sizeof(filerec);
        filerec *grown = (filerec *)heap_grow_logged(records, want);
        if (!grown)
            return -1;
        records = grown;
        record_bytes = (DWORD)heap_size(grown);
    }

    filerec *r = &records[record_count];
    r->dir = dir_index;
    r->name = name_index;
    // attributes, the three times and the size: the first nine words of the find data, as listed.
    CopyMemory(&r->attributes, found, 9 * sizeof(DWORD));
    r->group = 0;
    DWORD crc = 0;
    int position;
    // The name as listed is the path's last part.
    if (find_crc_tag(path + cut + 1, &crc, &position) == 0) {
        r->has_crc = 1;
        r->crc = crc;
    } else {
        r->has_crc = 0;
        r->crc = 0;
        ++nocrc_count;
        add_size(&nocrc_size_hi, &nocrc_size_lo, r->size_hi, r->size_lo);
    }
    ++record_count;
    add_size(&all_size_hi, &all_size_lo, r->size_hi, r->size_lo);
    // Re-entry point: the main window pumps pending messages here. Its handlers do not touch this list. The
    // answer is the run's to take at its next checkpoint.
    if (context)
        context->stop_requested(record_count % 1000 == 0);
    else if (record_count % 1000 == 0)
        poll_cancel();
    return (int)record_count - 1;
}

// a is the record already in the tree, b the one being placed. Order: size, CRC, directory path, name.
int files::compare_records(int a, int b, void *list) {
    files *self = (files *)list;
    const filerec *ra = &self->records[a];
    const filerec *rb = &self->records[b];
    if (ra->size_hi != rb->size_hi)
        return ra->size_hi < rb->size_hi ? -1 : 1;
    if (ra->size_lo != rb->size_lo)
        return ra->size_lo < rb->size_lo ? -1 : 1;
    if (!ra->has_crc && !rb->has_crc) {
        TraceLog.log("両方CRCない \n%s%s\n%s%s\n", shown(self->dirs->get(ra->dir)),
                     shown(self->names->get(ra->name)), shown(self->dirs->get(rb->dir)),
                     shown(self->names->get(rb->name)));
        return 1;
    }
    if (ra->crc != rb->crc)
        return ra->crc < rb->crc ? -1 : 1;
    if (ra->dir == rb->dir)
        return order_names(self->names->get(ra->name), self->names->get(rb->name));
    return order_names(self->dirs->get(ra->dir), self->dirs->get(rb->dir));
}

// Heap sort of 0 .. record_count - 1 in sorted, by the tree's comparison. It only ever swaps entries, so
// every index stays exactly once whatever the comparison answers (for two records without a CRC it is no
// order), and it needs no memory beyond sorted.
void files::sort_without_tree() {
    int n = (int)record_count;
    for (int i = 0; i < n; ++i)
        sorted[i] = i;
    auto sift_down = [this](int top, int end) {
        for (;;) {
            int child = 2 * top + 1;
            if (child >= end)
                return;
            if (child + 1 < end && compare_records(sorted[child], sorted[child + 1], this) < 0)
                ++child;
            if (compare_records(sorted[top], sorted[child], this) >= 0)
                return;
            int swap = sorted[top];
            sorted[top] = sorted[child];
            sorted[child] = swap;
            top = child;
        }
    };
    for (int i = n / 2 - 1; i >= 0; --i)
        sift_down(i, n);
    for (int end = n - 1; end > 0; --end) {
        int swap = sorted[0];
        sorted[0] = sorted[end];
        sorted[end] = swap;
        sift_down(0, end);
    }
}

int files::find_duplicates() {
    tree.set_compare(compare_records, this);
    heap_free(sorted);
    // Taken before the sort: without it no order can be handed on, so no work is spent first.
    sorted = (int *)heap_alloc((record_count ? record_count : 1) * sizeof(int));
    if (!sorted) {
        TraceLog.log_error(GetLastError(), "GlobalAlloc()");
        return 1;
    }
    // A tree that already holds keys (a second call) would hand out more keys than sorted has room for.
    bool tree_empty = !tree.pages || tree.pages[tree.root].count == 0;
    DWORD inserted = 0;
    while (tree_empty && inserted < record_count && tree.insert((int)inserted, NULL) != 0) {
        ++inserted;
        if (keep_window_alive(inserted))
            return FIND_CANCELLED;
    }
    if (!tree_empty) {
        TraceLog.log("ソート木は使用済みです。木を使わずに並べ替えます");
        sort_without_tree();
    } else if (inserted < record_count) {
        // An insert either completes or leaves the tree as it was, but the tree now holds only part of the
        // records: sort them all without it.
        TraceLog.log("ソート木に%d件目を登録できません。木を使わずに並べ替えます", (int)inserted + 1);
        sort_without_tree();
    } else {
        tree.walk(sorted);
    }

    TraceLog.log("→ 重複ファイルの抽出・比較");
    int counter = 0;
    for (DWORD i = 0; i < record_count; ++i) {
        if (keep_window_alive(i))
            return FIND_CANCELLED;
        filerec *r = &records[sorted[i]];
        if (r->group != 0)
            continue;
        // The group's first file is opened once, when a second file of its size and CRC turns up, and serves
        // every comparison of the group.
        HANDLE first = INVALID_HANDLE_VALUE;
        int compared = 1;
        for (DWORD j = i + 1; j < record_count; ++j) {
            filerec *s = &records[sorted[j]];
            if (s->size_hi != r->size_hi || s->size_lo != r->size_lo || s->crc != r->crc)
                break;
            if (s->group != 0)
                continue;
            if (first == INVALID_HANDLE_VALUE)
                first = open_listed(dirs->get(r->dir), names->get(r->name));
            if (first == INVALID_HANDLE_VALUE) // logged; it can match none of them
                break;
            compared = compare_with(first, dirs->get(s->dir), names->get(s->name), context);
            if (compared == COMPARE_CANCELLED)
                break;
            if (compared == 0) {
                if (r->group == 0)
                    r->group = ++counter;
                s->group = r->group;
            }
        }
        if (first != INVALID_HANDLE_VALUE)
            CloseHandle(first);
        if (compared == COMPARE_CANCELLED)
            return FIND_CANCELLED;
    }
    return 0;
}

// The sort and the comparisons are no designed poll points: only a paced run asks the window here, so that
// it paints and answers however long the phase takes. True when the run must stop. Re-entry point: the poll
// dispatches pending messages; their handlers do not touch this list.
bool files::keep_window_alive(DWORD done) {
    if (!context || !context->paced)
        return false;
    context->show_first((int)((ULONGLONG)done * 1000 / (record_count ? record_count : 1)));
    return context->stop_requested(false);
}

void files::log_totals() const {
    TraceLog.log("→→ ＝＝＝対象ファイル＝＝＝");
    TraceLog.log("→→ 件数　　 : %d", (int)record_count);
    TraceLog.log("→→ 全サイズ : 0x%8.8X%8.8X", all_size_hi, all_size_lo);
    TraceLog.log("→→ ＝＝＝非CRCファイル＝＝＝");
    TraceLog.log("→→ 件数　　 : %d", nocrc_count);
    TraceLog.log("→→ 全サイズ : 0x%8.8X%8.8X", nocrc_size_hi, nocrc_size_lo);
}
