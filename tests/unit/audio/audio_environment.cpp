// Starts the runtime once for the sound tests: the window, input and the audio
// device (SDL_AUDIODRIVER=dummy under test, which consumes samples in real
// time, so a sample plays for as long as it lasts).
#include "tests/support/window_environment.h"

namespace {

const auto* const g_env = quarx_test::AddWindowEnvironment();

}  // namespace
