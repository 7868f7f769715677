// Growable blocks from the platform's global heap: allocated zeroed, grown at their end with the new part
// zeroed. Tests can make the next allocations fail, to reach the code that handles running out of memory.
#pragma once

#include <windows.h>

void *heap_alloc(SIZE_T bytes);             // zeroed fixed block, or null with the last error set
void *heap_grow(void *block, SIZE_T bytes); // may move; null and the block unchanged on failure
SIZE_T heap_size(const void *block);
void heap_free(void *block);

// Tests: after `successes` more allocations or growths succeed, the next `failures` ones fail.
void heap_fail_after(int successes, int failures = 1);
