// Support for the figure programs that print medians of per-frame CPU time:
// the runtime started on a real window with its start-up log silenced, and the
// process CPU of a frame (llvmpipe rasterises on threads of its own, so the
// whole process is what a frame costs).
#pragma once

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "runtime/app/app.h"
#include "runtime/core/files.h"
#include "runtime/gfx/renderer.h"

namespace bench {

inline double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The median process CPU of `frames` calls of `frame`.
inline double FrameCpu(int frames, const std::function<void()>& frame) {
  std::vector<double> samples;
  samples.reserve(frames);
  for (int i = 0; i < frames; ++i) {
    const double before = ProcessCpuMs();
    frame();
    samples.push_back(ProcessCpuMs() - before);
  }
  return Median(samples);
}

// Starts the runtime with a width x height window, frames paced by nothing but
// the work, no pause when the focus goes elsewhere, and the build folder (where
// the media lie) as the current folder. The start-up log is not a figure: it
// goes nowhere, and the figures get standard output back. False when standard
// output could not be put aside.
inline bool StartQuietly(const char* title, int width, int height) {
  vxl::Settings().width = width;
  vxl::Settings().height = height;
  vxl::Settings().hideMouse = 0;
  std::fflush(stdout);
  const int saved = dup(1);
  if (!std::freopen("/dev/null", "w", stdout)) return false;
  vxl::Startup(title);
  vxl::SetFrameRate(-1);
  vxl::SetAutoPauseFlag(0);
  vxl::SetCurrentDirectory(QUARX_BINARY_DIR);
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  return true;
}

}  // namespace bench
