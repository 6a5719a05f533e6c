// Starts the runtime once for the input tests: a real window under the X
// server, so pointer warps and key state go through SDL as in the game.
#include <gtest/gtest.h>

#include "runtime/app/app.h"
#include "runtime/gfx/renderer.h"

namespace {

class InputRuntimeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (vxl::Renderer()) return;
    vxl::Settings().hideMouse = 0;  // never grab the test machine's pointer
    vxl::Startup("Quarx");
  }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new InputRuntimeEnvironment);

}  // namespace
