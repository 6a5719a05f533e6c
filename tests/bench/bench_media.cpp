// The start-up's media load and the music fade, on a real window and mixer:
// LoadMedia over the real media set (archive lookups, decoding, uploads, font
// measuring, samples, models, the busy indicator's frames), and one round of
// FadeOutMusic's loop. Wall time is the figure for the load (the player waits
// for it); CPU time for the fade's loop, which spins while the music fades.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/ui/frame_timer.h"
#include "runtime/app/app.h"
#include "runtime/audio/sound.h"
#include "runtime/core/clock.h"
#include "runtime/core/files.h"
#include "runtime/gfx/renderer.h"

namespace {

quarx::TSetup MediaSetup() {
  quarx::TSetup setup;
  setup.mediaFolder = "Media/";
  setup.archive = "Media/ProgramData.sbx";
  setup.screenWidth = 640;
  setup.screenHeight = 480;
  setup.musicVolume = 1.0;
  return setup;
}

void BM_LoadMedia(benchmark::State& state) {
  quarx::TSetup setup = MediaSetup();
  for (auto _ : state) {
    vxl::StringValue error;
    int w = 0, h = 0;
    if (!quarx::LoadMedia(setup, &w, &h, &error)) state.SkipWithError(error.c_str());
    state.PauseTiming();
    quarx::ReleaseMediaTables(setup);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadMedia)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One step of the fade: volume, tick, 1 ms sleep.
void BM_FadeOutMusicStep(benchmark::State& state) {
  quarx::TSetup setup = MediaSetup();
  vxl::PlayMusic("Media/Music/Machinations.ogg", 1);
  quarx::TFrameTimer timer;
  quarx::ResetFrameTimer(timer);
  quarx::TickFrameTimer(timer);
  double v = 1.0;
  for (auto _ : state) {
    vxl::MusicVolume(v);
    const double f = quarx::TickFrameTimer(timer);
    vxl::Sleep(1);
    v -= 0.025 * f;
    if (v <= 0) v = 1.0;
  }
  vxl::StopMusic();
}
BENCHMARK(BM_FadeOutMusicStep)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// The whole fade from full volume: wall and CPU time.
void BM_FadeOutMusicWhole(benchmark::State& state) {
  quarx::TSetup setup = MediaSetup();
  for (auto _ : state) {
    state.PauseTiming();
    vxl::PlayMusic("Media/Music/Machinations.ogg", 1);
    state.ResumeTiming();
    quarx::TFrameTimer timer;
    quarx::ResetFrameTimer(timer);
    quarx::FadeOutMusic(setup, timer);
  }
}
BENCHMARK(BM_FadeOutMusicWhole)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  vxl::Settings().hideMouse = 0;
  // The start-up log is not the figure: silence it, then give the results the
  // real standard output back.
  std::fflush(stdout);
  const int saved = dup(1);
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  vxl::Startup("Quarx media bench");
  vxl::SetAutoPauseFlag(0);
  vxl::SetFrameRate(-1);  // as the game runs
  // The media lie beside the game, in the build folder.
  vxl::SetCurrentDirectory(QUARX_BINARY_DIR);
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vxl::End();
}
