// Sprite outlines: the polygon holds every visible texel with a texel to
// spare, leaves out what it should, and a turned sprite drawn inside it shows
// what the whole square showed (on a real GL context, read back), except
// where a transparent texel would have left a mark (alpha test off and no
// blending): there the whole square is drawn as before.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/image.h"
#include "runtime/gfx/sprite.h"
#include "tests/support/gfx_test_support.h"

namespace vxl {
namespace {

using gfx_test::ReadPixel;
using gfx_test::Rgb;

constexpr int kSlot = 210;

// An RGBA image with alpha 255 where `visible` says so (white there), 0 elsewhere.
template <typename Visible>
ImageBuffer Shape(int w, int h, Visible visible) {
  ImageBuffer image;
  image.width = w;
  image.height = h;
  image.hasAlpha = 1;
  image.pixels.assign(static_cast<size_t>(w) * h * 4, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!visible(x, y)) continue;
      unsigned char* p = image.Pixel(x, y);
      p[0] = p[1] = p[2] = p[3] = 255;
    }
  }
  return image;
}

bool Disc(int x, int y, double cx, double cy, double r) {
  const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
  return dx * dx + dy * dy <= r * r;
}

// Inside the convex outline (either winding), with a hair of slack.
bool Inside(const SpriteOutline& o, double x, double y) {
  double sign = 0;
  for (int i = 0; i < o.count; ++i) {
    const int j = (i + 1) % o.count;
    const double cross = (o.x[j] - o.x[i]) * (y - o.y[i]) - (o.y[j] - o.y[i]) * (x - o.x[i]);
    if (std::fabs(cross) < 1e-4) continue;
    if (sign == 0) sign = cross;
    if ((cross > 0) != (sign > 0)) return false;
  }
  return true;
}

double Area(const SpriteOutline& o) {
  double twice = 0;
  for (int i = 0; i < o.count; ++i) {
    const int j = (i + 1) % o.count;
    twice += o.x[i] * o.y[j] - o.x[j] * o.y[i];
  }
  return std::fabs(twice) / 2;
}

TEST(SpriteOutline, HoldsEveryVisibleTexelWithATexelToSpare) {
  struct Case {
    const char* name;
    ImageBuffer image;
    // At most this share of the sampled square (worked out from the shape:
    // an octagon round the shape widened by a texel).
    double largestShare;
  };
  // The one-ball picture's disc: texels reach 13.2 from the centre, 14.2
  // with the margin; the octagon round that is 8 tan(22.5°) 14.2² = 668 of
  // the 41 x 41 square, 0.40.
  const Case cases[] = {
      {"disc", Shape(42, 42, [](int x, int y) { return Disc(x, y, 21, 21, 12.5); }), 0.42},
      {"three dots",
       Shape(42, 42,
             [](int x, int y) {
               return Disc(x, y, 21, 12.5, 3) || Disc(x, y, 12.5, 27.5, 3) ||
                      Disc(x, y, 29.5, 27.5, 3);
             }),
       0.30},
      {"one texel in the corner", Shape(16, 16, [](int x, int y) { return x == 0 && y == 0; }),
       0.05},
      {"a bar along the top", Shape(40, 20, [](int, int y) { return y < 3; }), 0.30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpriteOutline o;
    ASSERT_TRUE(MakeSpriteOutline(c.image, &o));
    ASSERT_GE(o.count, 3);
    ASSERT_LE(o.count, kMaxOutlinePoints);
    const int w = c.image.width, h = c.image.height;
    for (int i = 0; i < o.count; ++i) {
      EXPECT_GE(o.x[i], 0.5f - 1e-4f);
      EXPECT_LE(o.x[i], w - 0.5f + 1e-4f);
      EXPECT_GE(o.y[i], 0.5f - 1e-4f);
      EXPECT_LE(o.y[i], h - 0.5f + 1e-4f);
    }
    // Every point a filter could take a visible texel's alpha from (linear
    // filtering reaches half a texel past its square; a little more for
    // rounding), as far as a turned draw samples at all.
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (c.image.Pixel(x, y)[3] == 0) continue;
        for (double px : {x - 0.55, x + 0.5, x + 1.55}) {
          for (double py : {y - 0.55, y + 0.5, y + 1.55}) {
            const double sx = std::clamp(px, 0.5, w - 0.5), sy = std::clamp(py, 0.5, h - 0.5);
            EXPECT_TRUE(Inside(o, sx, sy))
                << "texel " << x << "," << y << " point " << sx << "," << sy;
          }
        }
      }
    }
    EXPECT_LE(Area(o), c.largestShare * (w - 1) * (h - 1));
  }
}

TEST(SpriteOutline, NothingVisibleAndNothingToGain) {
  SpriteOutline o;
  // All clear: an outline of no points (a turned draw shows nothing).
  ASSERT_TRUE(MakeSpriteOutline(Shape(20, 20, [](int, int) { return false; }), &o));
  EXPECT_EQ(o.count, 0);
  // All opaque, or all but a corner: the square itself is the outline, no
  // gain, none kept.
  EXPECT_FALSE(MakeSpriteOutline(Shape(20, 20, [](int, int) { return true; }), &o));
  EXPECT_FALSE(MakeSpriteOutline(Shape(20, 20, [](int x, int y) { return x + y > 2; }), &o));
  // Too small to turn (the half-texel inset leaves nothing).
  EXPECT_FALSE(MakeSpriteOutline(Shape(1, 5, [](int, int) { return true; }), &o));
}

class OutlineDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Set2DDefaults();
    SetTransparencyColour(0x8000ff);
    ClearScreen(0);
  }
  void TearDown() override {
    EmptySlot(kSlot);
    SetSpriteOutlines(1);
    Set2DDefaults();
  }

  // The pixels of (x0, y0) - (x0 + 120, y0 + 120) as 0xRRGGBB values (rows
  // from the bottom: only compared).
  static std::vector<uint32_t> Area120(int x0, int y0) {
    int w = 0, h = 0;
    DrawTargetSize(&w, &h);
    std::vector<unsigned char> rgba(120 * 120 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x0, h - y0 - 120, 120, 120, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint32_t> out(120 * 120);
    for (size_t i = 0; i < out.size(); ++i) {
      out[i] = static_cast<uint32_t>(rgba[4 * i]) << 16 | rgba[4 * i + 1] << 8 | rgba[4 * i + 2];
    }
    return out;
  }
};

// The sprite a ball is: a shaded disc (every texel its own colour, so a
// texel sampled one over shows) on a transparent square.
void UploadShadedDisc() {
  ImageBuffer image = Shape(42, 42, [](int x, int y) { return Disc(x, y, 21, 21, 12.5); });
  for (int y = 0; y < 42; ++y) {
    for (int x = 0; x < 42; ++x) {
      unsigned char* p = image.Pixel(x, y);
      if (p[3] == 0) continue;
      p[0] = static_cast<unsigned char>(60 + 4 * x);
      p[1] = static_cast<unsigned char>(60 + 4 * y);
      p[2] = static_cast<unsigned char>((x * 7 + y * 13) & 255);
    }
  }
  ASSERT_TRUE(UploadImage(image, kSlot));
  ASSERT_NE(SlotOutline(kSlot), nullptr);
}

TEST_F(OutlineDrawTest, ATurnedSpriteShowsWhatTheWholeSquareShowed) {
  UploadShadedDisc();
  // Angles and zooms as the board turns its balls (zoom 1.875 at 1440 x 900).
  const struct {
    double angle, zoom;
    int smoothing;
  } cases[] = {{0, 1, 0},    {37, 1.875, 0},    {123.4, 1.875, 0}, {359.8, 1.0, 0},
               {45, 0.6, 0}, {211.2, 1.875, 1}, {17.5, 1.125, 1},  {90, 2.5, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle << " zoom " << c.zoom);
    SetSmoothing(c.smoothing);
    std::vector<uint32_t> ways[2];
    for (int outlines = 0; outlines < 2; ++outlines) {
      SetAlphaMode(0);
      DrawRectangle(0, 0, 200, 200, 0x403020);
      SetSpriteOutlines(outlines);
      RotateZoomSprite(kSlot, 40, 40, c.angle, c.zoom);
      ways[outlines] = Area120(0, 0);
    }
    // The same texels on the same pixels; a pixel whose sample falls within
    // rounding of a texel edge may take the neighbour (the fan's triangles
    // interpolate from other corners than the square's two). At the board's
    // zooms that is a pixel or two; shrunk to 0.6 (the flying balls at
    // 640 x 480), where a pixel steps over more than a texel, 14 of 180.
    int differing = 0, lit = 0;
    for (size_t i = 0; i < ways[0].size(); ++i) {
      differing += ways[0][i] != ways[1][i];
      lit += ways[0][i] != 0x203040u;
    }
    EXPECT_LE(differing, c.zoom < 1 ? lit / 10 : 2);
    EXPECT_GT(lit, 150);
  }
}

TEST_F(OutlineDrawTest, AClearTexelThatLeavesAMarkKeepsTheWholeSquare) {
  UploadShadedDisc();
  // Alpha test off and blending off: the transparent corners write black.
  SetAlphaTest(1);
  SetAlphaMode(0);
  DrawRectangle(0, 0, 200, 200, 0x403020);
  RotateZoomSprite(kSlot, 40, 40, 30, 1.875);
  // Near the turned square's corner, far outside the disc: black, not the ground.
  EXPECT_EQ(Rgb(ReadPixel(61, 27)), 0u);
  // With blending, the same clear texels leave the ground as it was.
  SetAlphaMode(-1);
  DrawRectangle(0, 0, 200, 200, 0x403020);
  RotateZoomSprite(kSlot, 40, 40, 30, 1.875);
  EXPECT_EQ(Rgb(ReadPixel(61, 27)), 0x203040u);
}

}  // namespace
}  // namespace vxl
