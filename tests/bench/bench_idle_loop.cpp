// CPU use of the idle frame loop: nothing drawn, ShowScreen only, for a fixed
// time at a given frame rate. Prints frames shown and CPU seconds used.
//   bench_idle_loop <fps> <seconds>     (fps -1 = free running, paced by vertical
//                                        sync alone; "sync" = the game's pacing: vertical
//                                        sync where the swap waits, else 60 a second)
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/app/app.h"
#include "runtime/core/clock.h"
#include "runtime/core/error.h"
#include "runtime/gfx/renderer.h"

int main(int argc, char** argv) {
  const bool bySync = argc > 1 && std::strcmp(argv[1], "sync") == 0;
  const double fps = argc > 1 && !bySync ? std::atof(argv[1]) : 60;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
  vxl::Settings().hideMouse = 0;
  std::FILE* log = std::freopen("/dev/null", "w", stdout);  // the start-up log is not the figure
  vxl::Startup("Quarx idle loop");
  if (bySync) {
    vxl::SetFrameRateBySync(fps);
  } else {
    vxl::SetFrameRate(fps);
  }
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const double start = vxl::Timer();
  long frames = 0;
  while (vxl::Timer() - start < seconds * 1000) {
    vxl::ShowScreen();
    ++frames;
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  auto cpu = [](const rusage& r) {
    return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec +
           r.ru_stime.tv_usec / 1e6;
  };
  const double used = cpu(after) - cpu(before);
  (void)log;
  std::fprintf(stderr,
               "idle loop at %s%g fps: %ld frames in %.1f s (%.1f a second), CPU %.2f s (%.0f%% of "
               "one core)\n",
               bySync ? "sync or " : "", fps, frames, seconds, frames / seconds, used,
               100.0 * used / seconds);
  vxl::End();
}
