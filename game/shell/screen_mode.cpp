// The screen mode from the options file.
#include "game/shell/screen_mode.h"

#include "game/data/media.h"
#include "game/data/options.h"
#include "game/front/logos.h"
#include "game/shell/game.h"
#include "runtime/app/app.h"
#include "runtime/gfx/font.h"
#include "runtime/gfx/renderer.h"

namespace quarx {
namespace {

void OpenScreen(TSetup& setup) {
  int width = setup.screenWidth, height = setup.screenHeight;
  if (width < 1 || height < 1) vxl::DesktopSize(&width, &height);
  if (width < 1 || height < 1) width = 640, height = 480;
  vxl::SetScreen(width, height, setup.fullScreen);
  // A size below 1 opens the desktop size; whatever the window got is what
  // every layout must use (the options file keeps the stored value).
  const vxl::RendererInfo* r = vxl::Renderer();
  if (r && r->width > 0 && r->height > 0) SetScreenMetrics(setup, r->width, r->height);
}

}  // namespace

int InitScreenAndFonts(TGame& game) {
  TSetup& setup = game.setup;
  ReleaseMediaTables(setup);
  ReadSetupOptions(setup);
  ReadGameRules(game.options, setup.optionsPath);
  // Taken by the video mode set below.
  vxl::SetVerticalSyncWanted(game.options.verticalSync);
  if (setup.screenModes.Count() > 0 &&
      !IsOfferedSize(setup, setup.screenWidth, setup.screenHeight)) {
    if (!IsOfferedSize(setup, setup.defaultWidth, setup.defaultHeight)) return 0;
    SetScreenMetrics(setup, setup.defaultWidth, setup.defaultHeight);
  }
  OpenScreen(setup);
  if (setup.fullScreen && !vxl::IsFullScreen()) {
    // The display refused full screen: go on in a window, and remember that
    // the next time the options are saved.
    setup.fullScreen = 0;
    setup.defaultFullScreen = 0;
    OpenScreen(setup);
  }
  vxl::InitFonts();
  // Once per run: a re-initialisation after an options change shows no logos
  // and keeps the probe's answer.
  if (!setup.logosShown) {
    ShowLogos(setup);
    // Read before the probe had answered, the upload default was "off".
    TakeProbeAsUploadDefault(setup);
  }
  return 1;
}

}  // namespace quarx
