// Starts the runtime once for the graphics test binary: a real SDL window with
// a GL context (Xvfb + llvmpipe), before any test runs; the other files of
// this folder rely on it.
#include "tests/support/window_environment.h"

namespace {

const auto* const g_env = quarx_test::AddWindowEnvironment();

}  // namespace
