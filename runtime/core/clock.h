// Vexel runtime: the clocks and sleeps every module shares.
//
// Two clocks: Timer() is the runtime's millisecond clock that programs read
// (whole milliseconds, SDL's ticks); PreciseMs() has sub-millisecond
// resolution for the frame limiter and for timing buffer swaps.
#pragma once

namespace vxl {

// Milliseconds since the runtime clock's first use (SDL ticks).
double Timer();
// Milliseconds on the monotonic clock, to a fraction of a millisecond. Only
// differences mean anything.
double PreciseMs();
// Sleep the given time (nothing for <= 0); nanosleep, restarted after
// signals.
void Sleep(int ms);
void SleepMs(double ms);

}  // namespace vxl
