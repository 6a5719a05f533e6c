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
// Sleeps until the PreciseMs() clock reads `deadline` (at once when it has
// passed): one absolute clock_nanosleep on the monotonic clock, so a late
// start of the sleep does not push the wake-up later. The first call narrows
// the thread's timer slack, so the wake-up lands within tens of microseconds
// on an idle machine.
void SleepUntilMs(double deadline);

}  // namespace vxl
