// Cost of the toolkit's frame: one pebbl_show of a full-screen dialog of about
// 40 widgets (a tab bar with two pages, sliders, lists, text fields, check
// boxes, radio groups, buttons and static texts) at 1440 x 900, beside an
// empty frame, on a real window (Xvfb and llvmpipe in CI). Frames include the
// flip and a glFinish, so the figure is the whole cost of a frame; CPU time is
// the whole process's (llvmpipe rasterises on threads of its own). Also
// reported: the widget lookups by id one frame makes (every property access
// and every layout step looks its widget up again).
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "gui/pebbl.h"
#include "gui/pebbl_internal.h"
#include "runtime/app/app.h"
#include "runtime/gfx/renderer.h"

namespace {

using vxl::StringValue;

int g_widgets = 0;

StringValue Id(const char* stem, int i) {
  return StringValue(stem) + i;
}

// The dialog the game's options screen is like, only fuller.
void BuildDialog() {
  pebbl_push_dialog(0, 0, 1440, 860, 0);
  pebbl_set("", "TEXT", "Frame cost");
  pebbl_set("", "MOVEABLE", "1");
  pebbl_tab("tabs", "Sound,pageA|Video,pageB", 0);
  pebbl_spacer(10000, 0);
  pebbl_frame("pageA", "Sliders and fields", 0);
  for (int i = 0; i < 8; ++i) {
    pebbl_widget(Id("label", i), Id("Volume ", i), 120, 0);
    pebbl_slider(Id("slider", i), i / 8.0, 200, 0);
    pebbl_single_text(Id("field", i), Id("value ", i), 160);
    pebbl_spacer(10000, 0);
  }
  pebbl_unframe();
  pebbl_frame("pageB", "Options", 0);
  for (int i = 0; i < 4; ++i) pebbl_checkbox(Id("check", i), Id("Option ", i), 0, 0);
  pebbl_unframe();
  pebbl_spacer(10000, 0);
  for (int i = 0; i < 3; ++i) {
    pebbl_list(Id("list", i), "640x480|800x600|1024x768|1280x1024|1440x900|1920x1080", 200, 0);
  }
  pebbl_spacer(10000, 0);
  pebbl_radio("radio", "Easy|Normal|Hard", 0);
  pebbl_text("notes", "A multi-line text field\nwith a few lines\nof text in it.", 400, 100);
  pebbl_number_text("number", "42", 80);
  pebbl_spacer(10000, 0);
  for (int i = 0; i < 6; ++i) pebbl_button(Id("button", i), Id("Button ", i), 100, 32);
  pebbl_button("ok", "OK", 100, 32);
  pebbl_button("cancel", "Cancel", 100, 32);
  // The first frames measure the frames and the texts and pick the first tab.
  for (int i = 0; i < 3; ++i) {
    pebbl_show(1);
    vxl::ShowScreen();
  }
  // Widgets drawn each frame: neither hidden (the other tab page) nor layout
  // markers (spacers, the ends of frames).
  const PebblDialog* d = pebbl_dialog(pebbl_dialog_count() - 1);
  for (int i = 0; d && i < d->widgets.Size(); ++i) {
    const PebblWidget& w = d->widgets[i];
    if (!w.HIDE && w.TYPE != "SPACER" && w.TYPE != "UNFRAME") ++g_widgets;
  }
}

void BM_EmptyFrame(benchmark::State& state) {
  for (auto _ : state) {
    glFinish();
    vxl::ShowScreen();
  }
  state.SetLabel("1440x900, nothing drawn");
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->MinTime(3)->MeasureProcessCPUTime();

void BM_DialogFrame(benchmark::State& state) {
  const long long before = pebbl::state().lookups;
  for (auto _ : state) {
    pebbl_show(1);
    glFinish();
    vxl::ShowScreen();
  }
  const double lookups = static_cast<double>(pebbl::state().lookups - before);
  state.counters["lookups_per_frame"] =
      benchmark::Counter(lookups, benchmark::Counter::kAvgIterations);
  state.counters["widgets"] = g_widgets;
  state.SetLabel("1440x900, full-screen dialog, pebbl_show + flip");
}
BENCHMARK(BM_DialogFrame)->Unit(benchmark::kMillisecond)->MinTime(3)->MeasureProcessCPUTime();

// The toolkit's own share: pebbl_show without presenting (each iteration
// draws over the last; glFinish keeps the rasteriser's work in the figure).
void BM_DialogShowOnly(benchmark::State& state) {
  for (auto _ : state) {
    pebbl_show(1);
    glFinish();
  }
  vxl::ShowScreen();
  state.SetLabel("1440x900, pebbl_show alone");
}
BENCHMARK(BM_DialogShowOnly)->Unit(benchmark::kMillisecond)->MinTime(3)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  vxl::Settings().width = 1440;
  vxl::Settings().height = 900;
  vxl::Settings().hideMouse = 0;
  // The start-up log is not the figure: silence it, then give the results the
  // real standard output back.
  std::fflush(stdout);
  const int saved = dup(1);
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  vxl::Startup("Quarx gui bench");
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  vxl::SetFrameRate(-1);
  // Focus changes on a shared X server must not hold frames in the pause loop.
  vxl::SetAutoPauseFlag(0);
  pebbl_set_control_height(24);
  BuildDialog();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vxl::End();
}
