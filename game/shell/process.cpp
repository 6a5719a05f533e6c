// Process start-up and end, shared by every entry into the game.
#include "game/shell/process.h"

#include <cstdlib>
#include <cstring>

#include "game/play/computer_turn.h"
#include "game/shell/command_line.h"
#include "game/shell/game.h"
#include "runtime/app/app.h"
#include "runtime/core/error.h"
#include "runtime/core/files.h"
#include "runtime/core/platform.h"
#include "runtime/gfx/frame_cache.h"
#include "runtime/gfx/sprite.h"

namespace quarx {

namespace {

// The game's word at the end of the run: a computer's search still running
// is stopped and joined (the program may end in the middle of a turn), and any
// open archive is closed. Pausing and resuming need nothing of the game, so
// those hooks stay empty.
void CloseArchivesOnQuit() {
  StopAllThinking();
  vxl::SetArchives("", "");
}

}  // namespace

void RunGameProcess(int argc, char** argv, int (*flow)(TGame&)) {
  vxl::SetCommandLine(BuildCommandLine(argc, argv));
  vxl::ProjectSettings& s = vxl::Settings();
  s.width = 640;
  s.height = 480;
  s.colourDepth = 0;
  s.frameRate = 60;
  s.multisample = 0;
  s.fullScreen = 0;
  s.hideMouse = 1;
  s.debug = 0;
  vxl::SetAppHooks({.onPause = {}, .onResume = {}, .onQuit = CloseArchivesOnQuit});
  vxl::Startup("Quarx");
  // Only the title's model is drawn with a mipmapped sprite: the copies of the
  // others (the fonts' several megabytes among them) are never made.
  vxl::SetMipmapsOnDemand(true);
  // Pictures the title does not show wait, encoded, for the screen that
  // first draws them.
  vxl::SetLoadingAtFirstUse(true);
  // What stays the same from frame to frame is drawn once and copied after;
  // QUARX_FRAME_CACHE=0 draws every frame in full (to compare the two).
  const char* cache = std::getenv("QUARX_FRAME_CACHE");
  vxl::SetFrameCache(cache && std::strcmp(cache, "0") == 0 ? 0 : 1);
  vxl::ClearError();
  GameMainWith(flow);
  vxl::End();
}

}  // namespace quarx
