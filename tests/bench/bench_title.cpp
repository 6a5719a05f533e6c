// Figures of the title screen at 1440 x 900, printed: process CPU per frame
// (median of 600 frames, llvmpipe's threads included) of an empty frame, of
// the title at rest and of the title with a button growing under the pointer.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "game/data/localisation.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/data/options.h"
#include "game/shell/game.h"
#include "game/shell/title.h"
#include "game/ui/pointer.h"
#include "runtime/app/app.h"
#include "runtime/core/files.h"
#include "tests/bench/frame_figures.h"

int main() {
  if (!bench::StartQuietly("Quarx title figures", 1440, 900)) return 1;
  auto game = std::make_unique<quarx::TGame>();
  quarx::TGame& g = *game;
  quarx::TSetup& setup = g.setup;
  quarx::SetScreenMetrics(setup, 1440, 900);
  setup.mediaFolder = "Media/";
  setup.archive = "Media/ProgramData.sbx";
  setup.musicVolume = 0;
  setup.versionText = "1.0";
  vxl::StringValue error;
  int w = 0, h = 0;
  if (!quarx::LoadMedia(setup, &w, &h, &error)) {
    std::fprintf(stderr, "media: %s\n", error.c_str());
    return 1;
  }
  quarx::AnchorSpritesTopLeft(setup);
  quarx::InitLocalisation(g.localisation, 0);
  quarx::InitPointer(g.pointer, setup);
  quarx::LoadTitleTexts(g.title, g);
  quarx::InitTitle(g.title, g);
  quarx::TTitle& title = g.title;

  const double empty = bench::FrameCpu(600, [] { vxl::ShowScreen(); });
  g.pointer.x = 5;
  g.pointer.y = 890;
  auto frame = [&] {
    quarx::DrawTitle(title, g);
    quarx::MenuStep(title, g, 1.0);
    quarx::DrawPointer(g.pointer);
    vxl::ShowScreen();
  };
  const double rest = bench::FrameCpu(600, frame);
  const quarx::MenuItem& single = title.items[1];
  g.pointer.x = static_cast<int>(single.centreX);
  g.pointer.y = static_cast<int>(single.centreY);
  const double growing = bench::FrameCpu(600, [&] {
    // Kept growing: back to the start of the growth whenever it is full.
    if (title.items[1].zoom >= 1.9) title.items[1].zoom = 1.0;
    title.items[1].growth = 1;
    frame();
  });
  std::printf(
      "1440x900 CPU per frame (median of 600): empty %.2f ms, title at rest %.2f ms, "
      "title with a button growing %.2f ms\n",
      empty, rest, growing);
  quarx::ReleasePointer(g.pointer);
  quarx::ReleaseMediaTables(setup);
  game.reset();
  vxl::End();
}
