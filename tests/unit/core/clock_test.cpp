// The frame limiter's sleep and what its first call asks of the scheduler.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/clock.h"

namespace vxl {
namespace {

// The value of one "name : value" line of /proc/thread-self/sched; -1 when
// the kernel does not show it.
long SchedField(const char* name) {
  std::FILE* f = std::fopen("/proc/thread-self/sched", "r");
  if (!f) return -1;
  char line[256];
  long value = -1;
  while (std::fgets(line, sizeof line, f)) {
    const size_t n = std::strlen(name);
    if (std::strncmp(line, name, n) == 0 && (line[n] == ' ' || line[n] == ':')) {
      const char* colon = std::strchr(line, ':');
      if (colon) value = std::atol(colon + 1);
      break;
    }
  }
  std::fclose(f);
  return value;
}

// The first sleep asks for a short slice. The request also carries a nice
// value: a player who started the game niced must keep it (an early version
// of the request put every frame loop back to nice 0). Run in a child, whose
// first sleep it is.
TEST(ClockTest, FirstSleepAsksForAShortSliceAndKeepsTheNiceValue) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setpriority(PRIO_PROCESS, 0, 7) != 0) _exit(10);
    const long sliceBefore = SchedField("se.slice");
    SleepUntilMs(PreciseMs() + 1);
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    if (errno != 0 || nice != 7) _exit(11);
    const long slice = SchedField("se.slice");
    // Kernels without slices of their own (before 6.12) refuse or ignore it.
    if (sliceBefore >= 0 && slice != sliceBefore && slice != 300000) _exit(12);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 10) << "the child could not be niced";
  EXPECT_NE(WEXITSTATUS(status), 11) << "the sleep changed the thread's nice value";
  EXPECT_NE(WEXITSTATUS(status), 12) << "the slice is neither the old nor the one asked for";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Never early, whatever the slice: the absolute sleep wakes at or after its
// deadline, and a deadline already passed returns at once.
TEST(ClockTest, SleepUntilWakesNoEarlierThanItsDeadline) {
  for (int i = 0; i < 20; ++i) {
    const double deadline = PreciseMs() + 2;
    SleepUntilMs(deadline);
    EXPECT_GE(PreciseMs(), deadline);
  }
  const double before = PreciseMs();
  SleepUntilMs(before - 50);
  EXPECT_LT(PreciseMs() - before, 50.0);
}

}  // namespace
}  // namespace vxl
