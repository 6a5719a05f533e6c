// Process start-up and end, shared by every entry into the game.
#include "game/shell/process.h"

#include "game/shell/command_line.h"
#include "game/shell/game.h"
#include "gui/pebbl.h"
#include "runtime/core/error.h"
#include "runtime/core/frame.h"
#include "runtime/core/platform.h"

namespace quarx {

namespace {

void CallQuit() {
  VXL_ON_QUIT();
}
void CallPause() {
  VXL_ON_PAUSE();
}
void CallResume() {
  VXL_ON_RESUME();
}

// The routines the runtime may call by name: the game's pause, quit and
// resume handlers and the toolkit's three section markers.
const vxl::NamedRoutine kNamedRoutines[] = {
    {CallPause, "VXL_ON_PAUSE"},
    {CallQuit, "VXL_ON_QUIT"},
    {CallResume, "VXL_ON_RESUME"},
    {pebbl_marker_callbacks, "__Pebbl_Callbacks__"},
    {pebbl_marker_helpers, "__Pebbl_Helpers___"},
    {pebbl_marker_widgets, "__Pebbl_Widgets___"},
    {nullptr, nullptr},
};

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
  vxl::SetNamedRoutines(kNamedRoutines);
  vxl::Startup("Quarx");
  vxl::ClearError();
  GameMainWith(flow);
  vxl::End();
}

}  // namespace quarx
