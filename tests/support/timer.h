// The benchmarks' clock.
#pragma once

// Milliseconds from the performance counter, from an arbitrary start: for measuring, never for waiting.
double now_ms();
