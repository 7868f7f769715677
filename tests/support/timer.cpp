// The benchmarks' clock.
#include "support/timer.h"

#include <windows.h>

double now_ms() {
    // The frequency is read on the first call only and kept for every later one.
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart * 1000.0 / frequency.QuadPart;
}
