// The busy indicator with a real window: the frozen screen darkened to half,
// the five bars at their places and grey levels, one drawn frame per 16.7 ms,
// the snapshot released at the stop, and the bars over black when there is no
// sprite to hold the snapshot.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/core/clock.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/image.h"
#include "runtime/gfx/renderer.h"
#include "runtime/gfx/sprite.h"
#include "tests/support/window_environment.h"

namespace {

const auto* const g_env = quarx_test::AddWindowEnvironment();

struct Rgb {
  int r, g, b;
};

// The back buffer at (x, y), top-left origin. The fixture switches the clear
// after each presented frame off, so after a show-screen the back buffer
// still holds the frame just shown (the software renderer copies it out).
Rgb BackPixel(int x, int y) {
  int w = 0, h = 0;
  vxl::ScreenSize(&w, &h);
  unsigned char p[4] = {0, 0, 0, 0};
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, h - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2]};
}

// The level of bar i at runtime time `now`: |sin(18 i + 0.1 now)| * 225 + 30
// (degrees), truncated.
int ExpectedGrey(int bar, double now) {
  const double degrees = bar * 18.0 + 0.1 * now;
  return static_cast<int>(std::fabs(std::sin(degrees * M_PI / 180.0)) * 225.0 + 30.0);
}

void FillBackBuffer(int colour) {
  int w = 0, h = 0;
  vxl::ScreenSize(&w, &h);
  vxl::SetAlphaMode(0);
  vxl::DrawRectangle(0, 0, w, h, colour);
}

void WaitPast(double ms) {
  const double until = vxl::Timer() + ms;
  while (vxl::Timer() <= until) vxl::Sleep(1);
}

class BusyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vxl::SetClearColour(-1);
    pebbl_busy(0, -1);
    vxl::ScreenSize(&sw_, &sh_);
    ASSERT_EQ(sw_, 640);
    ASSERT_EQ(sh_, 480);
  }
  void TearDown() override {
    pebbl_busy(0, -1);
    vxl::SetClearColour(0);
  }
  int sw_ = 0, sh_ = 0;
};

TEST_F(BusyTest, DarkensTheFrozenScreenAndDrawsFiveBars) {
  // A white screen with one pure red patch, as a loader's last frame might be.
  FillBackBuffer(0xffffff);
  vxl::DrawRectangle(20, 20, 10, 10, 0x0000ff);
  const double before = vxl::Timer();
  pebbl_busy(1, -1);
  const double after = vxl::Timer();

  // Half black over the snapshot: white becomes mid grey, red half red.
  const Rgb grey = BackPixel(5, 5);
  EXPECT_NEAR(grey.r, 128, 1);
  EXPECT_NEAR(grey.g, 128, 1);
  EXPECT_NEAR(grey.b, 128, 1);
  const Rgb red = BackPixel(25, 25);
  EXPECT_NEAR(red.r, 128, 1);
  EXPECT_EQ(red.g, 0);
  EXPECT_EQ(red.b, 0);

  // Bar i covers x = 320 + (i - 2) * 24 - 8 ... + 15, y = 224 ... 255.
  for (int i = 0; i < 5; ++i) {
    const int left = sw_ / 2 + (i - 2) * 24 - 8, top = sh_ / 2 - 16;
    int lo = ExpectedGrey(i, before), hi = ExpectedGrey(i, after);
    if (lo > hi) std::swap(lo, hi);
    for (auto [x, y] : {std::pair{left, top}, {left + 15, top + 31}, {left + 8, top + 16}}) {
      const Rgb p = BackPixel(x, y);
      EXPECT_GE(p.r, lo - 1) << "bar " << i << " at " << x << "," << y;
      EXPECT_LE(p.r, hi + 1) << "bar " << i << " at " << x << "," << y;
      EXPECT_EQ(p.r, p.g);
      EXPECT_EQ(p.r, p.b);
    }
    // Just outside the bar: the darkened picture.
    for (auto [x, y] :
         {std::pair{left - 1, top}, {left + 16, top}, {left, top - 1}, {left, top + 32}}) {
      EXPECT_NEAR(BackPixel(x, y).r, 128, 1) << "beside bar " << i << " at " << x << "," << y;
    }
  }
}

TEST_F(BusyTest, AtMostOneFramePerSixtiethOfASecond) {
  pebbl_busy(1, -1);
  // Right after a drawn frame the next call must not draw: a marker put into
  // the back buffer stays. The period starts when the drawing call starts, so
  // the clock is read before it: on a loaded machine drawing the frame alone
  // can take longer than the period, and such a pair proves nothing. Pairs are
  // tried until a few fell within one period (or the time is up).
  int measured = 0;
  const double deadline = vxl::Timer() + 20000;
  while (measured < 3 && vxl::Timer() < deadline) {
    WaitPast(17);
    const double before = vxl::Timer();
    pebbl_busy(1, -1);
    vxl::SetAlphaMode(0);
    vxl::DrawRectangle(0, 0, 4, 4, 0x00ff00);
    pebbl_busy(1, -1);
    if (vxl::Timer() - before < 16) {
      ++measured;
      EXPECT_EQ(BackPixel(1, 1).g, 255) << "a call within 16.7 ms of a drawn frame drew again";
    }
  }
  EXPECT_GT(measured, 0) << "no two calls fell within one frame period in 20 s";

  // Once the period has passed the call draws (and presents) again: the
  // frame shows the darkened snapshot, not the marker.
  WaitPast(17);
  pebbl_busy(1, -1);
  const Rgb shown = BackPixel(1, 1);
  EXPECT_NE(shown.g, 255);
}

TEST_F(BusyTest, StopReleasesTheSnapshotAndTheNextStartGrabsAgain) {
  const int slot = vxl::FreeSpriteSlot();
  ASSERT_GE(slot, 0);
  FillBackBuffer(0xffffff);
  pebbl_busy(1, -1);
  int w = 0, h = 0;
  vxl::SpriteSize(slot, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  pebbl_busy(0, -1);
  vxl::SpriteSize(slot, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(vxl::FreeSpriteSlot(), slot);

  // A start right after a stop draws at once, from a new snapshot: now black.
  FillBackBuffer(0x000000 == vxl::TransparencyColour() ? 0x010101 : 0x000000);
  pebbl_busy(1, -1);
  EXPECT_LE(BackPixel(5, 5).r, 1);
  // A stop with nothing held only resets the timing.
  pebbl_busy(0, -1);
  pebbl_busy(0, -1);
  EXPECT_EQ(vxl::FreeSpriteSlot(), slot);
}

TEST_F(BusyTest, WithoutASpriteForTheSnapshotTheBarsGoOverBlack) {
  FillBackBuffer(0xffffff);
  pebbl_busy(1, 70000);  // no such sprite
  const Rgb p = BackPixel(5, 5);
  EXPECT_EQ(p.r, 0);
  EXPECT_EQ(p.g, 0);
  EXPECT_EQ(p.b, 0);
  const int grey = BackPixel(sw_ / 2 - 48 - 8 + 8, sh_ / 2).r;
  EXPECT_GE(grey, 29);
}

TEST_F(BusyTest, BlackDarkensWhateverColourIsKeyedTransparent) {
  const int keyed = vxl::TransparencyColour();
  vxl::SetTransparencyColour(0);  // as after the media loader
  FillBackBuffer(0xffffff);
  pebbl_busy(1, -1);
  EXPECT_NEAR(BackPixel(5, 5).r, 128, 1);
  EXPECT_EQ(vxl::TransparencyColour(), 0);
  vxl::SetTransparencyColour(keyed);
}

}  // namespace
