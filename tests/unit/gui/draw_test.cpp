// The drawing primitives and the dialog step with a real window: outline
// corners, both paths of the shaded box, fitted sprites, the scroll bar's
// thumb, title bar or none, darkening of the dialogs below the top, and the
// text flow (word wrap, hit test, selection and caret). Pixels are read from
// the back buffer before the frame is presented. Every test uses the
// fixed-pitch built-in 8 x 8 font, whose glyphs never ink their last column.
#include "runtime/gfx/draw.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "gui/pebbl.h"
#include "gui/pebbl_internal.h"
#include "runtime/app/app.h"
#include "runtime/core/array_value.h"
#include "runtime/core/clock.h"
#include "runtime/core/platform.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/font.h"
#include "runtime/gfx/image.h"
#include "runtime/gfx/renderer.h"
#include "runtime/gfx/sprite.h"
#include "runtime/input/input.h"
#include "tests/support/window_environment.h"
#include "tests/unit/gui/pixels.h"

namespace {

using vxl::StringValue;

const auto* const g_env = quarx_test::AddWindowEnvironment();

constexpr int kRed = 0x0000ff;
constexpr int kGreen = 0x00ff00;
constexpr int kBlue = 0xff0000;
constexpr int kWhite = 0xffffff;
constexpr int kBlack = 0x000000;

// The back-buffer pixel at (x, y) as a runtime colour.
int Pixel(int x, int y) {
  return quarx_test::RuntimePixel(x, y);
}
int Red(int c) {
  return c & 255;
}
int Green(int c) {
  return (c >> 8) & 255;
}
int Blue(int c) {
  return (c >> 16) & 255;
}

void ClearBackBuffer(int colour) {
  vxl::SetViewport(0, 0, 0, 0);
  vxl::SetAlphaMode(0);
  vxl::DrawRectangle(0, 0, 640, 480, colour);
}

class PebblDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
    pebbl_set_control_height(0);
    pebbl_set_kerning(0);
    vxl::SetFont(0);
    savedGradient_ = pebbl::state().glGradient;
    ClearBackBuffer(kBlack);
  }
  void TearDown() override {
    while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
    pebbl_set_kerning(1);
    pebbl_set_caret_colour(0);
    pebbl::state().glGradient = savedGradient_;
    vxl::ShowScreen();
  }
  int savedGradient_ = -1;
};

// ---- primitives -----------------------------------------------------------------------------

TEST_F(PebblDraw, OutlineLeavesOutItsFourCorners) {
  pebbl::outline(300, 300, 10, 6, kGreen);
  struct Case {
    int x, y, colour;
  } cases[] = {
      // corners
      {300, 300, kBlack},
      {309, 300, kBlack},
      {300, 305, kBlack},
      {309, 305, kBlack},
      // the four sides, next to each corner
      {301, 300, kGreen},
      {308, 300, kGreen},
      {301, 305, kGreen},
      {308, 305, kGreen},
      {300, 301, kGreen},
      {300, 304, kGreen},
      {309, 301, kGreen},
      {309, 304, kGreen},
      // inside and outside
      {305, 303, kBlack},
      {310, 303, kBlack},
      {305, 306, kBlack},
  };
  for (const Case& c : cases) EXPECT_EQ(Pixel(c.x, c.y), c.colour) << c.x << "," << c.y;
}

TEST_F(PebblDraw, ShadeWithoutGradientsIsTwoRectangles) {
  pebbl::state().glGradient = 0;
  // Wide: the first colour over the top 35 % (7 of 20 rows), the second below.
  pebbl::shade(kRed, kBlue, 100, 100, 50, 20);
  EXPECT_EQ(Pixel(110, 100), kRed);
  EXPECT_EQ(Pixel(149, 106), kRed);
  EXPECT_EQ(Pixel(110, 107), kBlue);
  EXPECT_EQ(Pixel(149, 119), kBlue);
  EXPECT_EQ(Pixel(110, 120), kBlack);
  EXPECT_EQ(Pixel(150, 110), kBlack);
  // Tall (20 < 0.65 * 50): the first colour over the left 7 columns.
  pebbl::shade(kRed, kBlue, 200, 100, 20, 50);
  EXPECT_EQ(Pixel(200, 120), kRed);
  EXPECT_EQ(Pixel(206, 149), kRed);
  EXPECT_EQ(Pixel(207, 100), kBlue);
  EXPECT_EQ(Pixel(219, 149), kBlue);
  EXPECT_EQ(Pixel(220, 120), kBlack);
  EXPECT_EQ(Pixel(210, 150), kBlack);
  // Equal colours: one plain fill.
  pebbl::shade(kGreen, kGreen, 300, 100, 10, 10);
  EXPECT_EQ(Pixel(300, 100), kGreen);
  EXPECT_EQ(Pixel(309, 109), kGreen);
  EXPECT_EQ(Pixel(310, 109), kBlack);
}

TEST_F(PebblDraw, ShadeWithGradientsBlendsTheFirstThirdAndHoldsTheRest) {
  pebbl::state().glGradient = 1;
  pebbl::shade(kRed, kBlue, 100, 100, 50, 20);
  // Row 103 lies between the first colour's edge and 35 %: both colours in it.
  const int mixed = Pixel(120, 103);
  EXPECT_GT(Red(mixed), 40);
  EXPECT_GT(Blue(mixed), 40);
  EXPECT_GT(Red(Pixel(120, 100)), 200);
  EXPECT_EQ(Pixel(120, 110), kBlue);
  EXPECT_EQ(Pixel(120, 119), kBlue);
  EXPECT_EQ(Pixel(120, 120), kBlack);
  // Tall: the blend runs across the first 7 columns.
  pebbl::shade(kRed, kBlue, 200, 100, 20, 50);
  const int across = Pixel(203, 120);
  EXPECT_GT(Red(across), 40);
  EXPECT_GT(Blue(across), 40);
  EXPECT_EQ(Pixel(212, 120), kBlue);
  EXPECT_EQ(Pixel(220, 120), kBlack);
}

TEST_F(PebblDraw, TheGradientCapabilityIsAskedOnceAndKept) {
  pebbl::state().glGradient = -1;
  pebbl::shade(kRed, kBlue, 0, 0, 4, 4);
  const int expected = vxl::ToInt(vxl::PlatformInfo("GLEXT:glDrawRangeElements")) != 0 ? 1 : 0;
  EXPECT_EQ(pebbl::state().glGradient, expected);
  // Once decided it is not asked again.
  pebbl::state().glGradient = 1 - expected;
  pebbl::shade(kRed, kBlue, 0, 0, 4, 4);
  EXPECT_EQ(pebbl::state().glGradient, 1 - expected);
}

TEST_F(PebblDraw, PrintWithShadowAddsAHalfTransparentCopyOnePixelRight) {
  // The built-in font never inks the last column of a glyph cell, so that
  // column shows only the shadow's ink, one pixel to the right.
  ClearBackBuffer(kWhite);
  vxl::SetAlphaMode(0);
  pebbl::print("M", 100, 100, 0);
  pebbl::print("M", 100, 120, 1);
  EXPECT_EQ(vxl::AlphaMode(), 0);
  int plainInk = 0, shadowInk = 0;
  for (int row = 0; row < 8; ++row) {
    if (Pixel(107, 100 + row) != kWhite) ++plainInk;
    const int p = Pixel(107, 120 + row);
    if (p != kWhite) {
      ++shadowInk;
      EXPECT_GT(Red(p), 100) << "row " << row;  // half of it, never opaque
    }
  }
  EXPECT_EQ(plainInk, 0);
  EXPECT_GT(shadowInk, 0);
}

class FittedSprite : public PebblDraw {
 protected:
  void SetUp() override {
    PebblDraw::SetUp();
    slot_ = vxl::FreeSpriteSlot();
    ASSERT_GE(slot_, 0);
  }
  void TearDown() override {
    vxl::EmptySlot(slot_);
    PebblDraw::TearDown();
  }
  void Make(int w, int h) {
    vxl::ArrayValue<int> pixels;
    pixels.Dimension(w * h);
    for (int i = 0; i < w * h; ++i) pixels[i] = static_cast<int>(0xff0000ffu);  // opaque red
    ASSERT_EQ(vxl::MemoryToSprite(pixels, slot_, w, h), 1);
    vxl::SetSmoothing(0);
    vxl::SetAlphaMode(0);
  }
  int slot_ = -1;
};

TEST_F(FittedSprite, ASmallSpriteIsCentredUnscaled) {
  Make(4, 2);
  pebbl::fitSprite(slot_, 10, 10, 20, 20);
  EXPECT_EQ(Pixel(18, 19), kRed);
  EXPECT_EQ(Pixel(21, 20), kRed);
  EXPECT_EQ(Pixel(17, 19), kBlack);
  EXPECT_EQ(Pixel(22, 20), kBlack);
  EXPECT_EQ(Pixel(18, 18), kBlack);
  EXPECT_EQ(Pixel(18, 21), kBlack);
}

TEST_F(FittedSprite, ALargeSpriteShrinksToFitAndStaysCentred) {
  Make(40, 20);
  // k = min(20 / 20, 20 / 40) = 0.5: 20 x 10 at (100, 105).
  pebbl::fitSprite(slot_, 100, 100, 20, 20);
  EXPECT_EQ(Pixel(110, 106), kRed);
  EXPECT_EQ(Pixel(110, 113), kRed);
  EXPECT_EQ(Pixel(101, 110), kRed);
  EXPECT_EQ(Pixel(118, 110), kRed);
  EXPECT_EQ(Pixel(110, 103), kBlack);
  EXPECT_EQ(Pixel(110, 116), kBlack);
  EXPECT_EQ(Pixel(121, 110), kBlack);
}

TEST_F(FittedSprite, NothingForAnEmptyBoxOrSprite) {
  Make(4, 4);
  pebbl::fitSprite(slot_, 10, 10, 0, 20);
  pebbl::fitSprite(slot_, 10, 10, 20, -1);
  vxl::EmptySlot(slot_);
  pebbl::fitSprite(slot_, 10, 10, 20, 20);
  pebbl::fitSprite(70000, 10, 10, 20, 20);  // no such sprite: no bounds error end
  for (int y = 10; y < 30; y += 3) {
    for (int x = 10; x < 30; x += 3) EXPECT_EQ(Pixel(x, y), kBlack) << x << "," << y;
  }
}

// ---- scroll bar -------------------------------------------------------------------------------

TEST_F(PebblDraw, ScrollBarThumbFollowsScrollAndSurvivesAPageOfNoRows) {
  pebbl_push_dialog(0, 0, 300, 300, 0);
  pebbl_set("", "COL_NORM", StringValue(kGreen));
  pebbl_widget("w", "", 100, 60);
  PebblDialog& d = pebbl::state().dialogs[0];
  PebblWidget& w = d.widgets[pebbl::find(d, "w", false)];
  w.scrollMax = 5;
  vxl::SetViewport(0, 0, 0, 0);

  // A page of 0 rows counts as 1: q = ((1 + 5) * 128 - 128) / 1 = 640, thumb
  // height min(60 - 22, (58 * 128) / 640) = 11, at offset 0.
  w.SCROLL = 0;
  pebbl::drawScrollbar(d, w, 100, 60, 0, 200);
  const int bx = 100 - 20 - 1;
  EXPECT_EQ(Pixel(bx, 230), kGreen);  // trough outline
  EXPECT_EQ(Pixel(90, 230), kWhite);  // trough
  EXPECT_EQ(Pixel(90, 212), kGreen);  // thumb outline, 11 + 2 high
  EXPECT_EQ(Pixel(90, 213), kWhite);
  EXPECT_EQ(Pixel(bx + 3, 205), kGreen);
  EXPECT_EQ(Pixel(bx + 2, 205), kWhite);

  // Scrolled past the end: held at scrollMax, offset 5 * (60 - 11 - 2) / 5.
  ClearBackBuffer(kBlack);
  w.SCROLL = 100;
  pebbl::drawScrollbar(d, w, 100, 60, 0, 200);
  EXPECT_EQ(Pixel(90, 246), kWhite);
  EXPECT_EQ(Pixel(90, 247), kGreen);

  // While it is dragged the trough takes the hover colours.
  ClearBackBuffer(kBlack);
  w.SCROLL = 0;
  d.FOCUS = "SBw";
  pebbl::drawScrollbar(d, w, 100, 60, 3, 200);
  EXPECT_EQ(Pixel(90, 230), d.COL_HOVER_BRIGHT);
  EXPECT_EQ(Pixel(bx, 230), d.COL_HOVER_NORM);

  // Nothing at all without anything to scroll.
  ClearBackBuffer(kBlack);
  w.scrollMax = 0;
  pebbl::drawScrollbar(d, w, 100, 60, 3, 200);
  EXPECT_EQ(Pixel(90, 230), kBlack);
}

// ---- the dialog step ---------------------------------------------------------------------------

TEST_F(PebblDraw, ADialogWithoutTitleHasNoTitleBar) {
  pebbl_push_dialog(100, 100, 200, 150, 0);
  pebbl_set("", "COL_NORM", StringValue(kGreen));
  pebbl_show(0);
  const PebblDialog* d = pebbl_dialog(0);
  EXPECT_EQ(d->frameX, 100);
  EXPECT_EQ(d->frameY, 100);
  EXPECT_EQ(d->frameWidth, 200);
  EXPECT_EQ(d->frameHeight, 150);
  EXPECT_EQ(Pixel(100, 100), kBlack);  // the cut corner
  EXPECT_EQ(Pixel(101, 100), kGreen);
  EXPECT_EQ(Pixel(150, 249), kGreen);  // bottom edge of the body
  EXPECT_EQ(Pixel(150, 250), kBlack);
  EXPECT_EQ(Pixel(150, 101), kWhite);  // background right below the top edge

  // MOVEABLE brings the title bar even without a title: th = max(8, 16) = 16,
  // the bar (th + 4) on top of the body.
  ClearBackBuffer(kBlack);
  pebbl_set("", "MOVEABLE", "1");
  pebbl_show(0);
  EXPECT_EQ(d->frameHeight, 150 + 20);
  EXPECT_EQ(Pixel(150, 269), kGreen);
  EXPECT_EQ(Pixel(150, 270), kBlack);
  EXPECT_EQ(Pixel(150, 118), kGreen);  // the bar's second colour below 35 %
  EXPECT_EQ(Pixel(150, 125), kWhite);  // the body's background
  vxl::ShowScreen();
}

TEST_F(PebblDraw, DialogsBelowTheTopAreDarkened) {
  pebbl_push_dialog(20, 20, 200, 100, 0);
  pebbl_push_dialog(300, 300, 50, 50, 0);
  vxl::SystemPointer(0);
  pebbl_show(0);
  EXPECT_EQ(vxl::SystemPointerVisible(), 1);
  // White at half black.
  const int below = Pixel(100, 60);
  EXPECT_NEAR(Red(below), 128, 1);
  EXPECT_NEAR(Green(below), 128, 1);
  EXPECT_NEAR(Blue(below), 128, 1);
  EXPECT_NEAR(Red(Pixel(20, 60)), 96, 1);  // its outline, darkened too (0xC0 / 2)
  EXPECT_EQ(Pixel(19, 60), kBlack);
  EXPECT_EQ(Pixel(320, 320), kWhite);  // the top one is not

  // Only the top dialog: the one below is not drawn at all.
  ClearBackBuffer(kBlack);
  pebbl_show(1);
  EXPECT_EQ(Pixel(100, 60), kBlack);
  EXPECT_EQ(Pixel(320, 320), kWhite);
  vxl::ShowScreen();
}

TEST_F(PebblDraw, DarkeningWorksWhenBlackIsTheTransparencyColour) {
  const int keyed = vxl::TransparencyColour();
  vxl::SetTransparencyColour(0);  // as the game has it after loading its media
  pebbl_push_dialog(20, 20, 200, 100, 0);
  pebbl_push_dialog(300, 300, 50, 50, 0);
  pebbl_show(0);
  EXPECT_NEAR(Red(Pixel(100, 60)), 128, 1);
  EXPECT_EQ(vxl::TransparencyColour(), 0);
  vxl::SetTransparencyColour(keyed);
  vxl::ShowScreen();
}

// ---- text flow ---------------------------------------------------------------------------------

class PebblTextFlow : public PebblDraw {
 protected:
  void SetUp() override {
    PebblDraw::SetUp();
    pebbl_push_dialog(0, 0, 400, 300, 0);
    pebbl_widget("w", "", 100, 20);
  }
  int Flow(const char* text, int x, int y, int width, int draw, int hitTest) {
    pebbl_set("w", "TEXT", text);
    return pebbl::flowText(0, "w", x, y, width, draw, hitTest);
  }
  PebblWidget& W() {
    PebblDialog& d = pebbl::state().dialogs[0];
    return d.widgets[pebbl::find(d, "w", false)];
  }
};

TEST_F(PebblTextFlow, WordWrapAndHeight) {
  struct Case {
    const char* text;
    int width, height;
  } cases[] = {
      // Two two-letter words in the width of "ab", the space and "c".
      {"ab cd", 32, 16},
      {"ab cd", 48, 8},
      // The flow pads one space: a text filling the width exactly wraps after it.
      {"ab cd", 40, 16},
      {"", 10, 8},
      {"a\nb", 100, 16},
      {"a\n\nb", 100, 24},
      {"ab\tcd", 32, 16},  // a tab ends a word like a space
      // A first word wider than the width is not moved; a later one goes to
      // its own line and runs over the edge.
      {"abcdefgh ij", 32, 16},
      {"x abcdefgh", 32, 24},
      // A "\n" inside a word does not end the word that is measured.
      {"a bc\ndefghijk", 72, 24},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Flow(c.text, 0, 0, c.width, 0, 0), c.height) << c.text << " in " << c.width;
    // Drawing reports the same height from any origin.
    EXPECT_EQ(Flow(c.text, 50, 70, c.width, 1, 0), c.height) << c.text << " in " << c.width;
  }
}

TEST_F(PebblTextFlow, HitTestFindsTheCharacterUnderThePoint) {
  struct Case {
    const char* text;
    int x, y, index;
  } cases[] = {
      // Past the end of an empty text: one past the end, for the caller to clamp.
      {"", 100, 0, 1},
      {"", 0, 0, 0},
      {"", 12, 0, 0},
      // The first character whose left edge is at least x - 1.5 widths.
      {"abc", 12, 0, 0},
      {"abc", 13, 0, 1},
      {"abc", 21, 0, 2},
      {"abc", 100, 0, 4},
      // The first line whose top is at least y - fh; a line's "\n" is its end.
      {"ab\ncd", 100, 4, 2},
      {"ab\ncd", 0, 8, 0},
      {"ab\ncd", 0, 9, 3},
      {"ab\ncd", 100, 12, 6},
      // Wrapped lines are hit where they are drawn.
      {"ab cd", 0, 12, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Flow(c.text, c.x, c.y, 32, 0, 1), c.index) << c.text << " at " << c.x << "," << c.y;
  }
}

TEST_F(PebblTextFlow, SelectionAndCaretOfAFocusedField) {
  pebbl_set_caret_colour(kRed);
  pebbl_set("", "COL_HOVER_NORM", StringValue(kGreen));
  pebbl_set("", "FOCUS", "w");
  pebbl_set("w", "SELSTART", "1");
  pebbl_set("w", "SELEND", "3");
  // The caret blinks: opaque while (ms mod 1024) < 513, at half alpha after.
  // Draw until one frame lies wholly inside one phase.
  bool opaque = false, settled = false;
  for (int attempt = 0; attempt < 20 && !settled; ++attempt) {
    ClearBackBuffer(kBlack);
    const long long before = static_cast<long long>(vxl::Timer());
    EXPECT_EQ(Flow("abcd", 100, 100, 200, 1, 0), 8);
    const long long after = static_cast<long long>(vxl::Timer());
    opaque = before % 1024 < 513;
    settled = opaque == (after % 1024 < 513) && after - before < 500;
  }
  ASSERT_TRUE(settled);

  // Characters 1 and 2 have the selection behind them; their last columns
  // carry no ink.
  EXPECT_EQ(Pixel(100 + 7, 103), kBlack);
  EXPECT_EQ(Pixel(100 + 15, 103), kGreen);
  EXPECT_EQ(Pixel(100 + 31, 103), kBlack);
  // The caret before character 3: two columns at x - 1 and x, here over
  // the selection's last column.
  const int caret = Pixel(100 + 23, 103);
  if (opaque) {
    EXPECT_EQ(caret, kRed);
  } else {
    EXPECT_NEAR(Red(caret), 128, 2);
    EXPECT_NEAR(Green(caret), 128, 2);
  }
  EXPECT_EQ(W().caretX, 24 + 4);
  EXPECT_EQ(W().caretY, 4);
}

TEST_F(PebblTextFlow, SelectionIsHeldInsideTheText) {
  // A selection left over from a longer text, or -1 from an unfocused draw.
  pebbl_set("", "FOCUS", "w");
  pebbl_set("w", "SELSTART", "-1");
  pebbl_set("w", "SELEND", "99");
  pebbl_set_caret_colour(kRed);
  Flow("abcd", 100, 100, 200, 1, 0);
  EXPECT_EQ(W().SELSTART, 0);
  EXPECT_EQ(W().SELEND, 4);
  EXPECT_EQ(W().caretX, 32 + 4);  // on the padded space after the text
  EXPECT_EQ(Green(Pixel(100 + 32, 103)), 0);
  EXPECT_GT(Red(Pixel(100 + 32, 103)), 100);

  // Measuring clamps as well; hit testing leaves the fields alone.
  pebbl_set("w", "SELSTART", "7");
  pebbl_set("w", "SELEND", "-3");
  Flow("ab", 0, 0, 200, 0, 1);
  EXPECT_EQ(W().SELSTART, 7);
  Flow("ab", 0, 0, 200, 0, 0);
  EXPECT_EQ(W().SELSTART, 2);
  EXPECT_EQ(W().SELEND, 0);
}

TEST_F(PebblTextFlow, AnUnfocusedTextShowsNoSelectionOrCaret) {
  pebbl_set("w", "SELSTART", "0");
  pebbl_set("w", "SELEND", "3");
  pebbl_set("", "COL_HOVER_NORM", StringValue(kGreen));
  pebbl_set_caret_colour(kRed);
  Flow("abcd", 100, 100, 200, 1, 0);
  EXPECT_EQ(W().SELSTART, -1);
  EXPECT_EQ(W().SELEND, -1);
  EXPECT_EQ(Pixel(100 + 15, 103), kBlack);  // no selection behind character 1
  EXPECT_EQ(Pixel(100 + 23, 103), kBlack);  // no caret before character 3
}

}  // namespace
