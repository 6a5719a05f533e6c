// The runtime clock on SDL's ticks, the monotonic clock and the sleeps.
#include "runtime/core/clock.h"

#include <SDL/SDL.h>

#include <sys/prctl.h>

#include <cerrno>
#include <cmath>
#include <ctime>

namespace vxl {
namespace {

bool g_clockStarted = false;
Uint32 g_clockBase = 0;

void SleepFor(timespec want) {
  timespec rest{};
  while (nanosleep(&want, &rest) != 0) {
    if (errno != EINTR) return;
    want = rest;
  }
}

}  // namespace

double Timer() {
  if (!g_clockStarted) {
    g_clockStarted = true;
    g_clockBase = SDL_GetTicks();
  }
  return static_cast<double>(SDL_GetTicks() - g_clockBase);
}

double PreciseMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void Sleep(int ms) {
  if (ms <= 0) return;
  SleepFor(timespec{ms / 1000, static_cast<long>(ms % 1000) * 1000000L});
}

void SleepMs(double ms) {
  if (ms <= 0) return;
  const long ns = static_cast<long>(ms * 1e6);
  SleepFor(timespec{ns / 1000000000L, ns % 1000000000L});
}

void SleepUntilMs(double deadline) {
  // The kernel rounds wake-ups up by the timer slack (50 us by default);
  // the frame limiter wants its deadline, not a batch with other timers.
  static const bool slackSet = [] {
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    return true;
  }();
  (void)slackSet;
  if (!(deadline > 0)) return;
  double whole = 0;
  const double fraction = std::modf(deadline / 1e3, &whole);
  timespec at{static_cast<time_t>(whole), static_cast<long>(fraction * 1e9)};
  if (at.tv_nsec >= 1000000000L) {
    at.tv_sec += 1;
    at.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

}  // namespace vxl
