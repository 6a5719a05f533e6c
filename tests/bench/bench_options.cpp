// Figures of the options dialog, printed (not a Google Benchmark run: each
// figure is the median of 600 frames): process CPU per frame at 1440 x 900
// of an empty frame (nothing drawn, only shown), of the dialog on each of
// its four tabs and of the display dialog over it. The dialog runs its real
// frame (draw, pointer, show, pointer update, the reactions) with the mouse
// resting outside every widget. CPU time is the whole process's: llvmpipe
// rasterises on threads of its own.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "game/data/localisation.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/data/options.h"
#include "game/front/options_dialog.h"
#include "game/ui/pointer.h"
#include "game/shell/game.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/core/files.h"
#include "runtime/input/input.h"
#include "tests/bench/frame_figures.h"

namespace {

using quarx::TGame;

std::unique_ptr<TGame> OpenGame(int width, int height) {
  vxl::SetScreen(width, height, 0);
  pebbl_set_control_height(24);
  auto game = std::make_unique<TGame>();
  TGame& g = *game;
  quarx::TSetup& setup = g.setup;
  quarx::BuildScreenModes(setup);
  quarx::SetScreenMetrics(setup, width, height);
  g.screenWidth = width;
  g.screenHeight = height;
  setup.mediaFolder = "Media/";
  setup.archive = "Media/ProgramData.sbx";
  setup.musicVolume = 0;
  setup.effectsVolume = 0;
  setup.nameSlots = 4;
  for (const char* name : {"Anna", "Ben", "Cleo", "Dora"}) setup.playerNames.Push(name);
  vxl::StringValue error;
  int w = 0, h = 0;
  if (!quarx::LoadMedia(setup, &w, &h, &error)) {
    std::fprintf(stderr, "media: %s\n", error.c_str());
    return nullptr;
  }
  quarx::AnchorSpritesTopLeft(setup);
  quarx::InitLocalisation(g.localisation, 1);
  quarx::LoadLanguage(g.localisation, "Media/Language.INI", "en");
  quarx::InitPointer(g.pointer, setup);
  quarx::SetPointerMode(g.pointer, 0);
  quarx::LoadOptionsDialogTexts(quarx::OptionsRecords(g));
  quarx::InitOptionsView(quarx::OptionsRecords(g));
  return game;
}

void CloseGame(std::unique_ptr<TGame>& game) {
  while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
  quarx::ReleasePointer(game->pointer);
  quarx::ReleaseMediaTables(game->setup);
  game.reset();
}

void FrameFigures(int width, int height) {
  auto game = OpenGame(width, height);
  if (!game) return;
  TGame& g = *game;
  // The mouse rests in the empty lower right corner of every page.
  vxl::WarpMouse(width - 40, height - 40);

  const double empty = bench::FrameCpu(600, [] { vxl::ShowScreen(); });

  quarx::TOptionsRun run;
  quarx::OpenOptionsDialog(quarx::OptionsRecords(g), run);
  const char* const names[4] = {"general", "game", "names", "save"};
  double tabs[4] = {0, 0, 0, 0};
  for (int tab = 0; tab < 4; ++tab) {
    // Chosen as the strip does it, so no check of the page left runs.
    pebbl_select_tab("tab", tab);
    run.currentTab = tab;
    tabs[tab] = bench::FrameCpu(600, [&] { quarx::OptionsDialogFrame(quarx::OptionsRecords(g), run); });
  }
  pebbl_select_tab("tab", 0);
  run.currentTab = 0;
  quarx::OpenDisplayDialog(quarx::OptionsRecords(g), run);
  const double display = bench::FrameCpu(600, [&] { quarx::OptionsDialogFrame(quarx::OptionsRecords(g), run); });

  std::printf("%dx%d  CPU per frame (median of 600): empty frame %.2f ms", width, height, empty);
  for (int tab = 0; tab < 4; ++tab) std::printf(", %s tab %.2f ms", names[tab], tabs[tab]);
  std::printf(", display dialog %.2f ms\n", display);
  CloseGame(game);
}

}  // namespace

int main() {
  if (!bench::StartQuietly("Quarx options figures", 640, 480)) return 1;
  FrameFigures(1440, 900);
  FrameFigures(640, 480);
  std::fflush(stdout);
  vxl::End();
}
