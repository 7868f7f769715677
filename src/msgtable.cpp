// The table of message handlers through which every module hooks itself into the window and the start-up.
#include "veltdup.h"

struct MsgEntry {
    int mask;
    UINT msg;
    MsgHandler handler; // null: a marker that turns the default processing into 0
};

static const UINT s_grow_entries = 100;

static MsgEntry *s_entries; // never freed: the table lives as long as the process
static UINT s_count;
static UINT s_capacity;
static UINT s_next_msg = WM_USER + 1;
static int s_next_ctrl_id = 300;

int AddMsgHandler(int mask, UINT msg, MsgHandler handler) {
    if (s_capacity == 0) {
        MsgEntry *first = (MsgEntry *)heap_alloc(s_grow_entries * sizeof(MsgEntry));
        if (!first) {
            TraceLog.log_error(GetLastError(), "::GlobalAllocでエラー");
            return -1;
        }
        s_entries = first;
        s_capacity = s_grow_entries;
    }
    if (s_count == s_capacity) {
        MsgEntry *grown = (MsgEntry *)heap_grow(s_entries, (s_capacity + s_grow_entries) * sizeof(MsgEntry));
        if (!grown) {
            TraceLog.log_error(GetLastError(), "::GlobalReAllocでエラー");
            return -1;
        }
        s_entries = grown;
        s_capacity += s_grow_entries;
    }
    s_entries[s_count].mask = mask;
    s_entries[s_count].msg = msg;
    s_entries[s_count].handler = handler;
    ++s_count;
    return 0;
}

// Re-entered routinely (handlers send messages, the cancel poll pumps), and a handler may append entries,
// which can move the storage: all state stays in locals and each entry is copied out before its call.
LRESULT CallMsgHandlers(int mask, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (!s_entries)
        return -1;
    bool marker_seen = false;
    for (UINT i = 0; i < s_count; ++i) {
        MsgEntry entry = s_entries[i];
        if ((entry.mask & mask) == 0 || entry.msg != msg)
            continue;
        if (!entry.handler) {
            marker_seen = true;
            continue;
        }
        int result = entry.handler(hwnd, msg, wp, lp);
        if (result != 0)
            return result;
    }
    return marker_seen ? 0 : DefWindowProcW(hwnd, msg, wp, lp);
}

UINT NewUserMsg(void) {
    return s_next_msg++;
}

int NewCtrlId(void) {
    return s_next_ctrl_id++;
}

UINT MsgHandlerCount(void) {
    return s_count;
}

UINT MsgHandlerCapacity(void) {
    return s_capacity;
}

void ResetMsgHandlers(void) {
    heap_free(s_entries);
    s_entries = NULL;
    s_count = 0;
    s_capacity = 0;
    s_next_msg = WM_USER + 1;
    s_next_ctrl_id = 300;
}
