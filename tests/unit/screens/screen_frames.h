// The screens tests' fixture: the game's screen set at one size (640 x 480 or
// 1440 x 900), a screen's third frame read back just before its swap, and
// two such frames compared. The window environment is started once for the
// binary (screens_environment.cpp).
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/files.h"
#include "runtime/gfx/frame_cache.h"
#include "runtime/gfx/renderer.h"
#include "tests/support/back_buffer.h"
#include "tests/support/screen_set.h"

namespace screens_test {

using quarx_test::ScreenCase;

// The frame read before its swap (by the renderer's hook).
inline std::vector<unsigned char>& g_read = quarx_test::ShownFrame();
inline bool& g_readNext = quarx_test::ReadNextFrame();
using quarx_test::ReadBeforeSwap;

// How two frames differ: pixels whose red, green or blue differ, the largest
// difference of one channel, and the first such pixel.
struct FrameDifference {
  size_t differing = 0, lit = 0;
  int largest = 0;
  size_t first = 0;
};

inline FrameDifference Differences(const std::vector<unsigned char>& a,
                                   const std::vector<unsigned char>& b) {
  FrameDifference d;
  for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    // The window has no alpha channel: red, green and blue are what shows.
    int most = 0;
    for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(a[i + c] - b[i + c]));
    if (most > 0) {
      if (d.differing++ == 0) d.first = i / 4;
      d.largest = std::max(d.largest, most);
    }
    if (a[i] | a[i + 1] | a[i + 2]) ++d.lit;
  }
  return d;
}

class ScreenFramesTest : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  void SetUp() override {
    previous_ = vxl::CurrentDirectory();
    ASSERT_EQ(vxl::SetCurrentDirectory(QUARX_BINARY_DIR), 1);
    vxl::SetFrameRate(-1);
    char folder[] = "/tmp/quarx-screen-frames-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    const auto [width, height] = GetParam();
    game_ = quarx_test::OpenScreenSet(width, height, folder_);
    ASSERT_TRUE(game_);
    ASSERT_EQ(vxl::Renderer()->width, width);
    vxl::SetBeforeSwapHook(ReadBeforeSwap);
  }

  void TearDown() override {
    vxl::SetBeforeSwapHook(nullptr);
    vxl::SetFrameCache(0);
    quarx_test::CloseScreenSet(game_);
    vxl::SetScreen(640, 480, 0);
    if (!previous_.empty()) vxl::SetCurrentDirectory(previous_);
    if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
  }

  // The third frame of the screen drawn one way; how many of its operations
  // the cache's picture held goes to `cached`.
  std::vector<unsigned char> ThirdFrame(const ScreenCase& s, int cache, int* cached) {
    vxl::SetFrameCache(cache);
    s.prepare();
    if (s.hold) s.hold();
    s.frame();
    s.frame();
    g_readNext = true;
    s.frame();
    EXPECT_FALSE(g_readNext) << s.name << ": the frame was never shown";
    vxl::FrameCacheFigures(nullptr, cached);
    vxl::SetFrameCache(0);
    return g_read;
  }

  // "x 12, row from the bottom 34" of pixel number `i`.
  std::string Where(size_t i) const {
    const int w = vxl::Renderer()->width;
    return "x " + std::to_string(i % w) + ", row from the bottom " + std::to_string(i / w);
  }

  std::unique_ptr<quarx::TGame> game_;
  vxl::StringValue previous_;
  std::string folder_;
};

inline std::string SizeName(const ::testing::TestParamInfo<std::pair<int, int>>& info) {
  return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
}

}  // namespace screens_test
