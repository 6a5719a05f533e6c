// Starts the runtime once for the sound tests: the window, input and the audio
// device (SDL_AUDIODRIVER=dummy under test, which consumes samples in real
// time, so a sample plays for as long as it lasts).
#include <gtest/gtest.h>

#include "runtime/app/app.h"
#include "runtime/gfx/renderer.h"

namespace {

class AudioRuntimeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (vxl::Renderer()) return;
    vxl::Settings().hideMouse = 0;  // never grab the test machine's pointer
    vxl::Startup("Quarx");
  }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new AudioRuntimeEnvironment);

}  // namespace
