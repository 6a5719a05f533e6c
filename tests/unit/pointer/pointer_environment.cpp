// Starts the runtime once for the pointer tests: a real window under the X
// server, moved and clicked with real pointer input.
#include <gtest/gtest.h>

#include "runtime/app/app.h"
#include "runtime/gfx/renderer.h"

namespace {

class PointerRuntimeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (vxl::Renderer()) return;
    vxl::Settings().hideMouse = 0;  // never grab the test machine's pointer
    vxl::Startup("Quarx");
    // The pointer of an earlier window test may sit anywhere; its leaving or
    // entering the window must not stop the frame loop in a pause.
    vxl::SetAutoPauseFlag(0);
  }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new PointerRuntimeEnvironment);

}  // namespace
