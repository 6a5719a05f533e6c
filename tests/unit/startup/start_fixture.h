// Test support for the start-up tests: a fresh HOME for the game's data folder
// (created empty, as .vexel/quarx), the build folder (where Media/ lies) as the
// working folder and "quarx" as the command line, as they are for the game.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/core/files.h"
#include "runtime/app/app.h"
#include "runtime/core/clock.h"
#include "runtime/gfx/renderer.h"
#include "runtime/core/platform.h"
#include "tests/support/scoped_env.h"
#include "tests/unit/core/temp_folder.h"

namespace quarx_test {

class GameHomeTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    home_.emplace("HOME", folder_.c_str());
    ASSERT_EQ(vxl::SetCurrentDirectory(QUARX_BINARY_DIR), 1);
    vxl::SetCommandLine("\"quarx\"");
    data_ = folder_ + "/.vexel/quarx";
    ASSERT_EQ(RunCommand("mkdir -p '" + data_ + "'"), 0);
  }
  void TearDown() override {
    vxl::SetScreen(640, 480, 0);
    home_.reset();
    vxl::SetCommandLine("");
    TempFolderTest::TearDown();
  }

  std::optional<ScopedEnv> home_;
  std::string data_;
};

}  // namespace quarx_test
