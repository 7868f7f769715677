// The global-heap blocks behind the table, the B-tree pages, the string lists and the file records.
#include "veltdup.h"

static int s_fail_countdown = -1; // allocations left to succeed before failing; -1: never fail
// Failures still to inject once the countdown reaches zero; after the last one the countdown goes
// back to -1.
static int s_fail_remaining;

void heap_fail_after(int successes, int failures) {
    s_fail_countdown = successes;
    s_fail_remaining = failures;
}

// Example: heap_fail_after(2, 1) lets two calls pass, fails the third, then turns injection off
// again.
static bool injected_failure(void) {
    if (s_fail_countdown < 0)
        return false;
    if (s_fail_countdown > 0) {
        --s_fail_countdown;
        return false;
    }
    if (--s_fail_remaining <= 0)
        s_fail_countdown = -1;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return true;
}

void *heap_alloc(SIZE_T bytes) {
    if (injected_failure())
        return NULL;
    // GPTR asks for a fixed block with its bytes zeroed.
    return (void *)GlobalAlloc(GPTR, bytes);
}

void *heap_grow(void *block, SIZE_T bytes) {
    if (!block)
        return heap_alloc(bytes);
    if (injected_failure())
        return NULL;
    // GMEM_MOVEABLE lets the block move to grow, and GMEM_ZEROINIT zeroes the added bytes.
    return (void *)GlobalReAlloc((HGLOBAL)block, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT);
}

SIZE_T grown_size(SIZE_T current, SIZE_T step) {
    // Example: grown_size(10, 4) is 10 + 5 = 15, and grown_size(4, 16) is 4 + 16 = 20.
    return current + (current / 2 > step ? current / 2 : step);
}

void *heap_grow_logged(void *block, SIZE_T bytes) {
    void *grown = bytes > MAXDWORD ? NULL : heap_grow(block, bytes);
    if (!grown) {
        // The code is read before the log call, which could overwrite the last error.
        DWORD error = bytes > MAXDWORD ? ERROR_NOT_ENOUGH_MEMORY : GetLastError();
        TraceLog.log_error(error, block ? "::GlobalReAllocでエラー" : "::GlobalAllocでエラー");
    }
    return grown;
}

SIZE_T heap_size(const void *block) {
    return block ? GlobalSize((HGLOBAL)block) : 0;
}

void heap_free(void *block) {
    if (block)
        GlobalFree((HGLOBAL)block);
}
