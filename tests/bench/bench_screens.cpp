// Figures of every screen's frame, printed as one table: for 1440 x 900 and
// 640 x 480, the median process CPU of 600 frames of each screen (llvmpipe's
// threads included) beside an empty frame (clear and swap) measured in the
// same run, and the ratio to it. Each screen is measured twice: drawing every
// operation at once ("direct", as the game drew before the frame cache) and
// with the frame cache on ("cached", as the game draws now). The screens are
// built as the game builds them (tests/support/screen_set.h); each frame is
// the screen's own frame: drawing, pointer and show.
//
//   bench_screens            every screen
//   bench_screens <word>     only the screens whose name holds the word (for a profiler)
//   bench_screens <word> <way> <width>
//                            ... and only one way ("direct" or "cached") at one
//                            width (1440 or 640), for a profiler
//
// QUARX_OLD_WAYS=outlines,rings,hiscores in the environment draws those the
// old way (turned sprites as whole squares, rings as polygon strips, the
// hiscore rows each frame): one change's share in one build.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/front/hiscore_screen.h"
#include "game/play/explosions.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/frame_cache.h"
#include "tests/bench/frame_figures.h"
#include "tests/support/screen_set.h"

namespace {

constexpr int kFrames = 600;
const char* g_only = nullptr;
int g_way = -1;    // -1: both ways; 0: direct only; 1: cached only
int g_width = 0;   // 0: both sizes

struct Row {
  std::string screen;
  double direct = 0, cached = 0;
};

// One way of drawing: the screen from its start, a few frames that fill the
// cache's picture, then the measured frames.
double Way(const quarx_test::ScreenCase& s, int cache) {
  vxl::SetFrameCache(cache);
  s.prepare();
  for (int i = 0; i < 5; ++i) s.frame();
  const double cpu = bench::FrameCpu(kFrames, s.frame);
  vxl::SetFrameCache(0);
  return cpu;
}

void Figures(int width, int height) {
  char folder[] = "/tmp/quarx-bench-screens-XXXXXX";
  if (!mkdtemp(folder)) return;
  // The start-up log of the new size is no figure.
  std::fflush(stdout);
  const int saved = dup(1);
  if (!std::freopen("/dev/null", "w", stdout)) return;
  auto game = quarx_test::OpenScreenSet(width, height, folder);
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  if (!game) {
    std::fprintf(stderr, "the screens could not be built (media?)\n");
    return;
  }
  std::vector<Row> rows;
  const double emptyBefore = bench::FrameCpu(kFrames, [] { vxl::ShowScreen(); });
  for (const quarx_test::ScreenCase& s : quarx_test::ScreenCases(*game)) {
    if (g_only && s.name.find(g_only) == std::string::npos) continue;
    Row row;
    row.screen = s.name;
    if (g_way != 1) row.direct = Way(s, 0);
    if (g_way != 0) row.cached = Way(s, 1);
    rows.push_back(row);
  }
  while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
  const double emptyAfter = bench::FrameCpu(kFrames, [] { vxl::ShowScreen(); });
  // The floor: the mean of the empty frame before and after the screens, so
  // a drift of the shared machine's load weighs on both sides alike.
  const double empty = (emptyBefore + emptyAfter) / 2;
  std::printf("%d x %d: CPU per frame, median of %d frames; empty frame %.2f ms (%.2f before, "
              "%.2f after the screens)\n",
              width, height, kFrames, empty, emptyBefore, emptyAfter);
  std::printf("  %-30s %9s %7s %9s %7s\n", "screen", "direct", "ratio", "cached", "ratio");
  for (const Row& r : rows) {
    std::printf("  %-30s %6.2f ms %6.2fx %6.2f ms %6.2fx\n", r.screen.c_str(), r.direct,
                r.direct / empty, r.cached, r.cached / empty);
  }
  std::fflush(stdout);
  quarx_test::CloseScreenSet(game);
  std::system((std::string("rm -rf '") + folder + "'").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) g_only = argv[1];
  if (argc > 2) g_way = std::string(argv[2]) == "direct" ? 0 : 1;
  if (argc > 3) g_width = std::atoi(argv[3]);
  if (const char* old = std::getenv("QUARX_OLD_WAYS")) {
    const std::string ways = old;
    if (ways.find("outlines") != std::string::npos) vxl::SetSpriteOutlines(0);
    if (ways.find("rings") != std::string::npos) quarx::SetRingPictures(false);
    if (ways.find("hiscores") != std::string::npos) quarx::SetHiscoreRowsCanvas(false);
  }
  if (!bench::StartQuietly("Quarx screen figures", 640, 480)) return 1;
  if (g_width == 0 || g_width == 1440) Figures(1440, 900);
  if (g_width == 0 || g_width == 640) Figures(640, 480);
  vxl::End();
}
