// Starts the runtime once for the pointer tests: a real window under the X
// server, moved and clicked with real pointer input.
#include "tests/support/window_environment.h"

namespace {

const auto* const g_env = quarx_test::AddWindowEnvironment(quarx_test::AutoPause::kOff);

}  // namespace
