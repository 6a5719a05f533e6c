// The frame cache changes nothing a player sees: every screen drawn with the
// cache (its picture of the unchanged run of operations copied, the rest
// drawn) gives the same pixels as drawing every operation at once, at
// 640 x 480 and 1440 x 900. Each screen runs the same three frames from the
// same start both ways (so its animations stand at the same place); the third
// frame is read from the back buffer just before its swap and the two are
// compared pixel for pixel with no tolerance: the picture is made by the same
// operations on the same rasteriser, so not even filtering may differ.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/gfx/draw.h"
#include "runtime/gfx/frame_cache.h"
#include "runtime/gfx/renderer.h"
#include "runtime/gfx/sprite.h"
#include "tests/unit/screens/screen_frames.h"

namespace {

using screens_test::g_read;
using screens_test::g_readNext;
using screens_test::ScreenCase;

class FrameCacheTest : public screens_test::ScreenFramesTest {
 protected:
  // `allowed`: how many pixels may differ.
  void Compare(const ScreenCase& s, size_t allowed = 0) {
    int cachedDirect = 0, cached = 0;
    const std::vector<unsigned char> direct = ThirdFrame(s, 0, &cachedDirect);
    const std::vector<unsigned char> withCache = ThirdFrame(s, 1, &cached);
    // The comparison only means something where the picture was used.
    EXPECT_GT(cached, 0) << s.name;
    ASSERT_EQ(direct.size(), withCache.size()) << s.name;
    const screens_test::FrameDifference d = screens_test::Differences(direct, withCache);
    EXPECT_LE(d.differing, allowed) << s.name << ": the first at " << Where(d.first);
    // A black frame would compare equal and show nothing (the standings,
    // texts on black, light about 1.5 % of the window).
    EXPECT_GT(d.lit, direct.size() / 4 / 200) << s.name << ": " << d.lit << " pixels lit";
  }
};

TEST_P(FrameCacheTest, EveryScreenLooksTheSame) {
  for (const ScreenCase& s : quarx_test::ScreenCases(*game_)) {
    SCOPED_TRACE(s.name);
    Compare(s);
  }
}

// The long chain is one: after its first frames, arrivals are still queued
// and the corner, where the ball was dropped, has exploded (it was full).
// Otherwise the case shows a still board and measures nothing of a chain.
TEST_P(FrameCacheTest, TheLongChainRuns) {
  for (const ScreenCase& s : quarx_test::ScreenCases(*game_)) {
    if (s.name != "play, a long chain") continue;
    s.prepare();
    for (int frame = 0; frame < 3; ++frame) s.frame();
    EXPECT_FALSE(game_->board.chain.queue.empty());
    EXPECT_LT(game_->board.match.at(0, 0).count, game_->board.match.at(0, 0).capacity);
    return;
  }
  FAIL() << "no long chain among the screens";
}

// A sprite grabbed from the back buffer in the middle of a frame and a
// sprite's picture replaced after it was drawn: the grab sees what was drawn
// before it, and what was drawn keeps the old picture, as drawing at once gives.
TEST_P(FrameCacheTest, ReadsAndChangesInTheMiddleOfAFrame) {
  quarx::TGame& g = *game_;
  const int slot = vxl::FreeSpriteSlot();
  ASSERT_GE(slot, 1);
  const int grabbed = slot - 1;
  auto square = [slot](unsigned colour) {
    vxl::ArrayValue<int> pixels;
    pixels.Dimension(4);
    for (int i = 0; i < 4; ++i) pixels[i] = static_cast<int>(colour);
    vxl::MemoryToSprite(pixels, slot, 2, 2);
  };
  const ScreenCase s{"grab and replace", [square] { square(0xff0000ffu); },
                     [&g, square, slot, grabbed] {
                       quarx::DrawTitle(g.title, g);
                       vxl::SetAlphaMode(0);
                       vxl::StretchSprite(slot, 10, 10, 40, 40);
                       vxl::GrabSprite(grabbed, 10, 10, 40, 40);
                       vxl::DrawSprite(grabbed, 60, 10);
                       square(0xff00ff00u);
                       vxl::StretchSprite(slot, 110, 10, 40, 40);
                       square(0xff0000ffu);
                       vxl::ShowScreen();
                     }};
  Compare(s);
  // Red (the first picture), its grabbed copy, then green.
  const int h = vxl::Renderer()->height, w = vxl::Renderer()->width;
  auto at = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(h - 1 - y) * w + x) * 4;
    return (g_read[i] << 16) | (g_read[i + 1] << 8) | g_read[i + 2];
  };
  EXPECT_EQ(at(30, 30), 0xff0000);
  EXPECT_EQ(at(80, 30), 0xff0000);
  EXPECT_EQ(at(130, 30), 0x00ff00);
  vxl::EmptySlot(slot);
  vxl::EmptySlot(grabbed);
}

// A panel over something that changes every frame along its edge (the
// in-game menu over the turning balls): a border of one-pixel lines, an
// opaque panel inside it and a square on the panel. The moving bar comes
// down across the top border into the panel, so the panel cuts it at its top
// edge; the panel fills its box to the pixel, no further, so it touches
// nothing of the bar left above it, and it and the square on it go into the
// picture with the three border lines the bar does not reach. Only the top
// line, drawn over the bar's last row, stays out. Pixels as drawing at once.
TEST_P(FrameCacheTest, APanelCuttingAChangingOperationStaysInThePicture) {
  auto moved = std::make_shared<int>(0);
  const ScreenCase s{"panel over a moving bar", [moved] { *moved = 0; },
                     [moved] {
                       const int grey = 0xc0c0c0;
                       vxl::SetAlphaMode(0);
                       vxl::DrawRectangle(100 + (*moved)++ % 7, 60, 40, 50, 0x0000ff);
                       vxl::DrawLine(0, 150, 300, 150, grey);
                       vxl::DrawLine(300, 99, 300, 150, grey);
                       vxl::DrawLine(0, 99, 300, 99, grey);
                       vxl::DrawLine(0, 99, 0, 150, grey);
                       vxl::DrawRectangle(1, 100, 299, 50, 0xffffff);
                       vxl::DrawRectangle(10, 110, 20, 20, 0x00ff00);
                       vxl::ShowScreen();
                     }};
  int cached = 0;
  Compare(s);
  ThirdFrame(s, 1, &cached);
  EXPECT_EQ(cached, 5);
}

// A recorded frame paints its start (the clear) itself, and leaves it out
// only where the picture's copy covers the window: whatever the frame draws,
// a pixel it does not touch shows the clear colour, never what the frame
// before left in the back buffer (which keeps its pixels after a swap here).
TEST_P(FrameCacheTest, AFrameStartsFromItsClearColour) {
  const int kGrey = 0x404040, kRed = 0x0000ff, kGreen = 0x00ff00;
  vxl::SetClearColour(kGrey);
  const int h = vxl::Renderer()->height, w = vxl::Renderer()->width;
  auto at = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(h - 1 - y) * w + x) * 4;
    return g_read[i] | (g_read[i + 1] << 8) | (g_read[i + 2] << 16);
  };
  // Each frame after one that filled (10, 10)-(110, 110) red: what it draws,
  // and how many of its operations the picture should hold.
  struct Case {
    const char* name;
    bool steadyRectangle;  // a rectangle the frame before drew too (the picture's)
    bool newRectangle;     // a rectangle drawn anew elsewhere
  };
  const Case cases[] = {
      {"nothing drawn", false, false},
      {"only a changing operation", false, true},
      {"the picture and a changing operation", true, true},
      {"only the picture", true, false},
  };
  int moved = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxl::SetFrameCache(1);
    vxl::SetAlphaMode(0);
    for (int frame = 0; frame < 3; ++frame) {
      // The red square only in the first frame; the steady one in every frame.
      if (frame == 0) vxl::DrawRectangle(10, 10, 100, 100, kRed);
      if (c.steadyRectangle) vxl::DrawRectangle(200, 10, 20, 20, kGreen);
      if (c.newRectangle && frame > 0) vxl::DrawRectangle(300 + 4 * ++moved % 40, 10, 20, 20, kGreen);
      g_readNext = frame == 2;
      vxl::ShowScreen();
      vxl::SetAlphaMode(0);
    }
    vxl::SetFrameCache(0);
    ASSERT_FALSE(g_readNext);
    EXPECT_EQ(at(60, 60), kGrey) << "the red square of two frames before shows";
    EXPECT_EQ(at(5, 150), kGrey);
    if (c.steadyRectangle) {
      EXPECT_EQ(at(210, 20), kGreen);
    }
  }
  vxl::SetClearColour(0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrameCacheTest,
                         ::testing::Values(std::make_pair(640, 480), std::make_pair(1440, 900)),
                         screens_test::SizeName);

}  // namespace
