// Starts the runtime once for the input tests: a real window under the X
// server, so pointer warps and key state go through SDL as in the game.
#include "tests/support/window_environment.h"

namespace {

const auto* const g_env = quarx_test::AddWindowEnvironment();

}  // namespace
