// Test support: the runtime's one start-up in a window-test binary, a real SDL
// window with a GL context (Xvfb and llvmpipe under test), made before any
// test runs. Header-only.
//
// Each test file that needs the window registers it at namespace scope:
//
//   const auto* const g_env = quarx_test::AddWindowEnvironment();
//   const auto* const g_env = quarx_test::AddWindowEnvironment(quarx_test::AutoPause::kOff);
//
// Several files of one binary may each register one: the first to run starts
// the runtime, the others find the window open and do nothing (their `then`
// does not run either), so the files of a binary ask for the same start.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "runtime/app/app.h"
#include "runtime/core/clock.h"
#include "runtime/gfx/renderer.h"

namespace quarx_test {

// Off for screens driven frame by frame: a focus change on the shared X
// server (another test's window, the pointer of an earlier test leaving) must
// not hold a frame in the pause loop.
enum class AutoPause { kOn, kOff };

class WindowEnvironment : public ::testing::Environment {
 public:
  WindowEnvironment(AutoPause pause, std::function<void()> then, const char* title)
      : pause_(pause), then_(std::move(then)), title_(title) {}

  void SetUp() override {
    if (vxl::Renderer()) return;    // already started by another file's environment
    vxl::Settings().hideMouse = 0;  // never grab the test machine's pointer
    vxl::Startup(title_);
    if (pause_ == AutoPause::kOff) vxl::SetAutoPauseFlag(0);
    if (then_) then_();
  }

 private:
  AutoPause pause_;
  std::function<void()> then_;
  const char* title_;
};

// `then` runs once after the start-up: settings the game makes at its own start.
inline ::testing::Environment* AddWindowEnvironment(AutoPause pause = AutoPause::kOn,
                                                    std::function<void()> then = {},
                                                    const char* title = "Quarx") {
  return ::testing::AddGlobalTestEnvironment(new WindowEnvironment(pause, std::move(then), title));
}

}  // namespace quarx_test
