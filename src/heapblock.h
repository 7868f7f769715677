// Growable blocks from the platform's global heap: allocated zeroed, grown at their end with the new part
// zeroed. Tests can make the next allocations fail, to reach the code that handles running out of memory.
#pragma once

#include <windows.h>

void *heap_alloc(SIZE_T bytes);             // zeroed fixed block, or null with the last error set
void *heap_grow(void *block, SIZE_T bytes); // may move; null and the block unchanged on failure
SIZE_T heap_size(const void *block);
void heap_free(void *block);

// The size a block of `current` units grows to: by its step, and by half its size once that is more. Growing
// moves the block, so growing a million-unit block by a fixed step alone copied it again and again, in time
// proportional to the number of units squared.
SIZE_T grown_size(SIZE_T current, SIZE_T step);
// heap_grow that writes the one trace line of a failure: "::GlobalAllocでエラー" for a first block,
// "::GlobalReAllocでエラー" for a growth, with the system's code. Sizes stop at 4 GiB: the owners keep them
// in 32 bits. Null and the block as it was on failure.
void *heap_grow_logged(void *block, SIZE_T bytes);

// Tests: after `successes` more allocations or growths succeed, the next `failures` ones fail.
void heap_fail_after(int successes, int failures = 1);
