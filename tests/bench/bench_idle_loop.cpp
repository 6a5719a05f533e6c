// CPU use and pace of the idle frame loop: nothing drawn, ShowScreen only, for
// a fixed time at a given frame rate. Prints frames shown, the CPU used, and
// the frame start error: how far each frame's start lies behind the grid of
// frame periods (p50, p99, worst). The grid's phase is the earliest start of
// a stretch of frames, never the first one's: the limiter never starts a
// frame early, so its earliest start lies on its schedule, while a first
// frame that happened to be late would shift the grid and count every
// punctual frame after it as off by that much. A dropped frame makes the
// limiter start its schedule afresh, and a new stretch with its own phase
// begins, so a drop is not smeared over all the later frames.
//
// With a positive frame rate it also runs the loop unthrottled for a while
// first, in the same process, and takes its CPU per frame as the cost of the
// frame itself (swap and clear): what the paced loop spends beyond that many
// frames is the cost of waiting.
//   bench_idle_loop <fps> <seconds>     (fps -1 = free running, paced by vertical
//                                        sync alone; "sync" = the game's pacing: vertical
//                                        sync where the swap waits, else 60 a second)
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "runtime/app/app.h"
#include "runtime/core/clock.h"
#include "runtime/core/error.h"
#include "runtime/gfx/renderer.h"

namespace {

double CpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec +
         r.ru_stime.tv_usec / 1e6;
}

// The frame loop's own thread: the limiter sleeps and spins here, while the
// GL driver's threads (llvmpipe's rasterisers) only draw.
double LoopThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

struct Run {
  long frames = 0;
  double cpu = 0;
  double loopCpu = 0;  // of that, the frame loop's own thread
  std::vector<double> startErrors;  // ms behind the period grid
};

// The starts of one stretch (offsets from its first frame's place on the
// grid, in ms) as their distance behind the stretch's earliest start.
void TakeStretch(std::vector<double>* offsets, std::vector<double>* errors) {
  if (offsets->empty()) return;
  const double earliest = *std::min_element(offsets->begin(), offsets->end());
  for (double offset : *offsets) errors->push_back(offset - earliest);
  offsets->clear();
}

Run Loop(double seconds, double period) {
  Run run;
  const double cpuBefore = CpuSeconds();
  const double loopBefore = LoopThreadCpuSeconds();
  const double start = vxl::PreciseMs();
  double anchor = -1;
  long sinceAnchor = 0;
  std::vector<double> stretch;
  double earliest = 0;
  for (;;) {
    vxl::ShowScreen();
    const double now = vxl::PreciseMs();
    ++run.frames;
    // The first two frames still follow the pace set before this loop.
    if (period > 0 && run.frames > 2) {
      if (anchor < 0) {
        anchor = now;
        sinceAnchor = 0;
        stretch.push_back(0);
        earliest = 0;
      } else {
        ++sinceAnchor;
        const double offset = now - (anchor + sinceAnchor * period);
        if (!stretch.empty() && offset - earliest > period) {
          // A frame more than a period late was dropped: it counts with its
          // lateness, and the limiter starts its schedule afresh from it, so
          // a new stretch of the grid begins there.
          TakeStretch(&stretch, &run.startErrors);
          run.startErrors.push_back(offset - earliest);
          anchor = now;
          sinceAnchor = 0;
        } else {
          if (stretch.empty() || offset < earliest) earliest = offset;
          stretch.push_back(offset);
        }
      }
    }
    if (now - start >= seconds * 1000) break;
  }
  TakeStretch(&stretch, &run.startErrors);
  run.cpu = CpuSeconds() - cpuBefore;
  run.loopCpu = LoopThreadCpuSeconds() - loopBefore;
  return run;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

}  // namespace

int main(int argc, char** argv) {
  const bool bySync = argc > 1 && std::strcmp(argv[1], "sync") == 0;
  const double fps = argc > 1 && !bySync ? std::atof(argv[1]) : 60;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
  vxl::Settings().hideMouse = 0;
  std::FILE* log = std::freopen("/dev/null", "w", stdout);  // the start-up log is not the figure
  (void)log;
  vxl::Startup("Quarx idle loop");

  // The frame's own cost, unthrottled, in the same run as the figure.
  double framesCpu = 0, framesLoopCpu = 0;
  if (fps > 0 && !bySync) {
    vxl::SetFrameRate(-1);
    const Run free = Loop(std::min(seconds, 3.0), 0);
    framesCpu = free.frames > 0 ? free.cpu / free.frames : 0;
    framesLoopCpu = free.frames > 0 ? free.loopCpu / free.frames : 0;
  }

  if (bySync) {
    vxl::SetFrameRateBySync(fps);
  } else {
    vxl::SetFrameRate(fps);
  }
  const Run run = Loop(seconds, fps > 0 && !(bySync && vxl::Renderer()->swapWaits) ? 1000 / fps : 0);
  std::fprintf(stderr,
               "idle loop at %s%g fps: %ld frames in %.1f s (%.1f a second), CPU %.2f s (%.1f%% of "
               "one core)\n",
               bySync ? "sync or " : "", fps, run.frames, seconds, run.frames / seconds, run.cpu,
               100.0 * run.cpu / seconds);
  if (framesCpu > 0) {
    const double drawing = framesCpu * run.frames;
    std::fprintf(stderr,
                 "  the frames themselves (swap and clear, unthrottled: %.3f ms CPU a frame): "
                 "%.1f%% of one core; the waiting beyond them: %.1f%% of one core\n",
                 framesCpu * 1000, 100.0 * drawing / seconds, 100.0 * (run.cpu - drawing) / seconds);
    // The same split for the frame loop's thread alone, where the limiter
    // waits: the rest of the difference above is the driver's threads
    // starting cold on every paced frame rather than running back to back.
    const double loopDrawing = framesLoopCpu * run.frames;
    const double driverDrawing = drawing - loopDrawing;
    std::fprintf(stderr,
                 "  the frame loop's thread: %.3f ms a frame unthrottled, %.3f ms paced; its waiting "
                 "beyond the frames: %.1f%% of one core\n"
                 "  the GL driver's threads: %.3f ms a frame unthrottled, %.3f ms paced\n",
                 framesLoopCpu * 1000, run.loopCpu / run.frames * 1000,
                 100.0 * (run.loopCpu - loopDrawing) / seconds, driverDrawing / run.frames * 1000,
                 (run.cpu - run.loopCpu) / run.frames * 1000);
  }
  if (!run.startErrors.empty()) {
    std::fprintf(stderr, "  frame start error: p50 %.3f ms, p99 %.3f ms, worst %.3f ms\n",
                 Percentile(run.startErrors, 0.5), Percentile(run.startErrors, 0.99),
                 Percentile(run.startErrors, 1.0));
  }
  vxl::End();
}
