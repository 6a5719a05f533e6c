// Starts the runtime once for the screens test binary: a real SDL window with
// a GL context (Xvfb + llvmpipe), before any test runs, Pebbl's controls at
// the game's height.
#include "gui/pebbl.h"
#include "tests/support/window_environment.h"

namespace {

const auto* const g_env = quarx_test::AddWindowEnvironment(quarx_test::AutoPause::kOff, [] {
  pebbl_set_control_height(24);
  pebbl_set_caret_colour(0);
});

}  // namespace
