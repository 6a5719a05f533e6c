// Canvases on a real GL context: made in the clear colour, drawn into with
// the usual operations, copied into the window pixel for pixel (cut to the
// canvas and to the viewport), the same with the frame cache recording, and
// refused where they cannot be had.
#include "runtime/gfx/canvas.h"

#include <gtest/gtest.h>

#include "runtime/app/app.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/frame_cache.h"
#include "runtime/gfx/image.h"
#include "runtime/gfx/renderer.h"
#include "tests/support/gfx_test_support.h"

namespace vxl {
namespace {

using gfx_test::ReadPixel;
using gfx_test::Rgb;

constexpr int kClear = 0x102030, kGrey = 0x303030, kRed = 0x0000ff, kGreen = 0x00ff00,
              kBlue = 0xff0000;

class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Set2DDefaults();
    SetTransparencyColour(0x8000ff);
    ClearScreen(kClear);
  }
  void TearDown() override {
    for (int c = 0; c < kCanvasCount; ++c) FreeCanvas(c);
    SetFrameCache(0);
    SetBeforeSwapHook(nullptr);
    ClearScreen(0);
    Set2DDefaults();
  }
};

// A 40 x 300 canvas: red rows 0-99, green 100-199, blue 200-249, the rest
// the clear colour it was made in.
void Stripes() {
  ASSERT_TRUE(MakeCanvas(2, 40, 300));
  ASSERT_TRUE(CanvasReady(2));
  DrawIntoCanvas(2);
  int w = 0, h = 0;
  DrawTargetSize(&w, &h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 300);
  SetAlphaMode(0);
  DrawRectangle(0, 0, 40, 100, kRed);
  DrawRectangle(0, 100, 40, 100, kGreen);
  DrawRectangle(0, 200, 40, 50, kBlue);
  DrawIntoCanvas(-1);
  DrawTargetSize(&w, &h);
  EXPECT_EQ(w, Renderer()->width);
}

TEST_F(CanvasTest, CopiesArePixelForPixelAndCut) {
  Stripes();
  struct Case {
    const char* name;
    int viewport[4];
    int sx, sy, width, height, x, y;
    // (x, y) of the window and the colour expected there.
    struct Probe {
      int x, y, colour;
    } probes[4];
  };
  const Case cases[] = {
      {"plain",
       {0, 0, 0, 0},
       0,
       90,
       40,
       30,
       10,
       10,
       {{10, 10, kRed}, {49, 19, kRed}, {20, 20, kGreen}, {50, 20, kGrey}}},
      {"past the canvas's end: the clear colour, then nothing",
       {0, 0, 0, 0},
       0,
       240,
       40,
       100,
       100,
       0,
       {{110, 9, kBlue}, {110, 10, kClear}, {110, 59, kClear}, {110, 60, kGrey}}},
      {"above the canvas's top",
       {0, 0, 0, 0},
       0,
       -5,
       40,
       10,
       200,
       0,
       {{210, 4, kGrey}, {210, 5, kRed}, {210, 9, kRed}, {210, 10, kGrey}}},
      {"cut to the viewport",
       {300, 50, 20, 20},
       0,
       95,
       40,
       40,
       0,
       0,
       {{305, 54, kRed}, {305, 55, kGreen}, {319, 69, kGreen}, {320, 60, kGrey}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetViewport(0, 0, 0, 0);
    SetAlphaMode(0);
    DrawRectangle(0, 0, 400, 200, kGrey);
    SetViewport(c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3]);
    CopyCanvas(2, c.sx, c.sy, c.width, c.height, c.x, c.y);
    SetViewport(0, 0, 0, 0);
    for (const auto& p : c.probes) {
      const unsigned expected =
          ((p.colour & 255) << 16) | (p.colour & 0xff00) | ((p.colour >> 16) & 255);
      EXPECT_EQ(Rgb(ReadPixel(p.x, p.y)), expected) << p.x << ", " << p.y;
    }
  }
}

// Read just before the swap.
unsigned g_probe = 0;
void ProbeBeforeSwap() {
  g_probe = Rgb(ReadPixel(15, 25));
}

TEST_F(CanvasTest, TheFrameCacheCopiesWhatIsThereNow) {
  Stripes();
  SetBeforeSwapHook(ProbeBeforeSwap);
  SetFrameCache(1);
  // Frames that copy the same part, then the canvas drawn anew: the cache's
  // picture must not keep the old copy. (The frame that draws into the canvas
  // draws at once; the next is seen for the first time; the one after makes
  // the picture anew, and the last is served from it.)
  for (int frame = 0; frame < 8; ++frame) {
    if (frame == 4) {
      DrawIntoCanvas(2);
      SetAlphaMode(0);
      DrawRectangle(0, 0, 40, 100, kBlue);
      DrawIntoCanvas(-1);
    }
    SetAlphaMode(0);
    DrawRectangle(0, 0, 10, 10, kGreen);  // steady: the picture's
    CopyCanvas(2, 0, 0, 40, 40, 10, 20);
    ShowScreen();
    EXPECT_EQ(g_probe, frame < 4 ? 0xff0000u : 0x0000ffu) << "frame " << frame;
  }
  int operations = 0, cached = 0;
  FrameCacheFigures(&operations, &cached);
  EXPECT_EQ(operations, 2);
  EXPECT_EQ(cached, 2);
}

TEST_F(CanvasTest, RefusedWhereItCannotBeHad) {
  EXPECT_FALSE(MakeCanvas(-1, 10, 10));
  EXPECT_FALSE(MakeCanvas(kCanvasCount, 10, 10));
  EXPECT_FALSE(MakeCanvas(1, 0, 10));
  EXPECT_FALSE(MakeCanvas(1, 10, -3));
  EXPECT_FALSE(MakeCanvas(1, 10, 1 << 30));
  EXPECT_FALSE(CanvasReady(1));
  // Copies from a canvas that is not there, and drawing into one, change
  // nothing and go to the window.
  SetAlphaMode(0);
  DrawRectangle(0, 0, 20, 20, kGrey);
  CopyCanvas(1, 0, 0, 10, 10, 0, 0);
  DrawIntoCanvas(5);
  DrawRectangle(0, 0, 5, 5, kRed);
  DrawIntoCanvas(-1);
  EXPECT_EQ(Rgb(ReadPixel(2, 2)), 0xff0000u);
  EXPECT_EQ(Rgb(ReadPixel(8, 8)), 0x303030u);
  ASSERT_TRUE(MakeCanvas(1, 10, 10));
  FreeCanvas(1);
  EXPECT_FALSE(CanvasReady(1));
  FreeCanvas(1);
}

}  // namespace
}  // namespace vxl
