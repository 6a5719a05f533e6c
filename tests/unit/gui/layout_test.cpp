// The flow layout with a real window: wrapping, alignment, spacers as line
// breaks, frames that measure their automatic width in their first frame,
// clipping of a widget scrolled above the content area with the dialog's own
// scroll bar and thumb, and tooltips. Positions are read from XPOS / YPOS,
// drawing from the back buffer before the frame is presented.
//
// Probe widgets are user widgets whose procedure fills everything it is
// allowed to draw on, so the pixels show exactly the viewport the layout gave
// them. Every test uses the fixed-pitch built-in 8 x 8 font.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "gui/pebbl.h"
#include "gui/pebbl_internal.h"
#include "runtime/app/app.h"
#include "runtime/core/clock.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/font.h"
#include "runtime/gfx/renderer.h"
#include "runtime/input/input.h"
#include "tests/support/window_environment.h"
#include "tests/unit/gui/pixels.h"

namespace {

using vxl::StringValue;

const auto* const g_env = quarx_test::AddWindowEnvironment();

constexpr int kGreen = 0x00ff00;
constexpr int kWhite = 0xffffff;
constexpr int kBlack = 0x000000;

// The back-buffer pixel at (x, y) as a runtime colour.
int Pixel(int x, int y) {
  return quarx_test::RuntimePixel(x, y);
}

// Probe colours by widget id.
std::map<std::string, int>& ProbeColours() {
  static std::map<std::string, int> colours;
  return colours;
}

void Probe(const StringValue& id, const StringValue& message, StringValue&) {
  if (message != "DRAW") return;
  vxl::SetAlphaMode(0);
  vxl::DrawRectangle(-3000, -3000, 6000, 6000, ProbeColours()[std::string(id.view())]);
}

void MakeProbe(const char* id, int colour, int width, int height) {
  ProbeColours()[id] = colour;
  pebbl_user_widget(id, "PROBE", Probe, width, height);
}

// A static text of an exact size (created, then sized through its properties).
void MakeText(const char* id, const char* text, int width, int height) {
  pebbl_widget(id, text, width, height);
  pebbl_set(id, "WIDTH", StringValue(width));
  pebbl_set(id, "HEIGHT", StringValue(height));
}

void MakeKind(const char* id, const char* type, int width, int height) {
  MakeText(id, "", width, height);
  pebbl_set(id, "TYPE", type);
}

int Get(const char* id, const char* property) {
  return static_cast<int>(pebbl_get(id, property));
}

bool MouseAt(int x, int y) {
  int mx = -1, my = -1;
  vxl::MouseState(&mx, &my, nullptr, nullptr);
  return mx == x && my == y;
}

// Moves the pointer and pumps frames until the runtime reports it there.
bool MoveMouse(int x, int y) {
  vxl::WarpMouse(x, y);
  for (int i = 0; i < 300; ++i) {
    if (MouseAt(x, y)) return true;
    vxl::ShowScreen();
  }
  return MouseAt(x, y);
}

void ClearBackBuffer(int colour) {
  vxl::SetViewport(0, 0, 0, 0);
  vxl::SetAlphaMode(0);
  vxl::DrawRectangle(0, 0, 640, 480, colour);
}

// A dialog at (10, 20) without title: the content area starts at (13, 23)
// and is `width` - 6 wide. The pointer waits in the far corner, where no
// test puts a widget.
class PebblLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
    vxl::SetFrameRate(-1);
    pebbl_set_control_height(0);
    pebbl_set_kerning(0);
    vxl::SetFont(0);
    ASSERT_TRUE(MoveMouse(639, 479));
    ClearBackBuffer(kBlack);
  }
  void TearDown() override {
    while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
    pebbl_set_kerning(1);
    vxl::SetFrameRate(60);
    vxl::ShowScreen();
  }
  void Open(int width, int height) {
    pebbl_push_dialog(10, 20, width, height, 0);
    pebbl_set("", "COL_NORM", StringValue(kGreen));
  }
  // An automatic-width frame captioned "Box", created 100 high, holding two
  // 60 x 16 texts "a" and "b".
  void OpenCaptionedBox() {
    Open(256, 300);
    MakeKind("box", "FRAME", 10000, 100);
    pebbl_set("box", "TEXT", "Box");
    MakeText("a", "", 60, 16);
    MakeText("b", "", 60, 16);
    MakeKind("end", "UNFRAME", 0, 0);
  }
  // One frame: background, then the dialogs (not presented).
  void Frame() {
    ClearBackBuffer(kBlack);
    pebbl_show(0);
  }
};

TEST_F(PebblLayout, ThreeWidgetsInARowOf250WrapTheThird) {
  Open(256, 200);
  MakeText("a", "", 100, 20);
  MakeText("b", "", 100, 30);
  MakeText("c", "", 100, 20);
  Frame();
  EXPECT_EQ(Get("a", "XPOS"), 13);
  EXPECT_EQ(Get("a", "YPOS"), 23);
  EXPECT_EQ(Get("b", "XPOS"), 13 + 102);
  EXPECT_EQ(Get("b", "YPOS"), 23);
  // Below the taller of the two, plus the 2-pixel spacing.
  EXPECT_EQ(Get("c", "XPOS"), 13);
  EXPECT_EQ(Get("c", "YPOS"), 23 + 30 + 2);
  // A static text takes the height of its text (at least the control height)
  // while drawing; the layout uses it from the next frame on.
  EXPECT_EQ(Get("b", "HEIGHT"), 16);
  Frame();
  EXPECT_EQ(Get("c", "YPOS"), 23 + 16 + 2);
}

TEST_F(PebblLayout, AlignmentRightAndCentredInTheRestOfTheRow) {
  Open(256, 200);
  MakeText("left", "", 50, 16);
  MakeText("right", "", 50, 16);
  pebbl_set("right", "ALIGN", "1");
  MakeKind("break1", "SPACER", 1000, 0);
  MakeText("centre", "", 50, 16);
  pebbl_set("centre", "ALIGN", "0");
  MakeKind("break2", "SPACER", 1000, 0);
  MakeText("first", "", 50, 16);
  MakeText("centre2", "", 50, 16);
  pebbl_set("centre2", "ALIGN", "0");
  MakeText("after", "", 20, 16);
  MakeText("wide", "", 250, 16);  // as wide as the area: never aligned
  pebbl_set("wide", "ALIGN", "1");
  Frame();
  EXPECT_EQ(Get("left", "XPOS"), 13);
  EXPECT_EQ(Get("right", "XPOS"), 13 + 250 - 50);
  EXPECT_EQ(Get("centre", "XPOS"), 13 + (250 - 50) / 2);
  EXPECT_EQ(Get("centre", "YPOS"), 23 + 16 + 2);
  EXPECT_EQ(Get("first", "XPOS"), 13);
  // Centred in what is left after "first": 65 + (263 - 50 - 65) / 2.
  EXPECT_EQ(Get("centre2", "XPOS"), 65 + 74);
  EXPECT_EQ(Get("after", "XPOS"), 65 + 74 + 52);
  EXPECT_EQ(Get("wide", "XPOS"), 13);
}

TEST_F(PebblLayout, AlignmentHasNoEffectInsideAnAutomaticFrame) {
  Open(256, 200);
  MakeKind("box", "FRAME", 10000, 100);
  MakeText("inner", "", 50, 16);
  pebbl_set("inner", "ALIGN", "1");
  MakeText("inner2", "", 50, 16);
  pebbl_set("inner2", "ALIGN", "0");
  MakeKind("end", "UNFRAME", 0, 0);
  Frame();
  // The 10000-wide frame does not fit the first row: it starts 2 pixels down.
  EXPECT_EQ(Get("box", "YPOS"), 25);
  EXPECT_EQ(Get("inner", "XPOS"), 13);
  EXPECT_EQ(Get("inner", "YPOS"), 25);
  EXPECT_EQ(Get("inner2", "XPOS"), 13 + 52);
  // Measured without caption: border 1 on each side.
  EXPECT_EQ(Get("box", "WIDTH"), 104 + 2);
  EXPECT_EQ(Get("box", "HEIGHT"), 16 + 2);
}

TEST_F(PebblLayout, AWideSpacerOnlyBreaksTheLine) {
  Open(406, 200);
  MakeText("a", "", 100, 20);
  MakeKind("br", "SPACER", 1000, 0);
  MakeText("b", "", 100, 16);
  MakeKind("gap", "SPACER", 50, 10);  // narrower than the area: a plain gap
  MakeText("c", "", 100, 16);
  MakeText("d", "", 300, 16);
  pebbl_set("br", "HOVER", "5");
  Frame();
  EXPECT_EQ(Get("b", "XPOS"), 13);
  EXPECT_EQ(Get("b", "YPOS"), 23 + 20 + 2);
  EXPECT_EQ(Get("gap", "XPOS"), 13 + 102);
  EXPECT_EQ(Get("c", "XPOS"), 13 + 102 + 52);
  EXPECT_EQ(Get("c", "YPOS"), 45);
  // The line break is neither placed nor handled.
  EXPECT_EQ(Get("br", "XPOS"), 0);
  EXPECT_EQ(Get("br", "YPOS"), 0);
  EXPECT_EQ(Get("br", "HOVER"), 5);
  EXPECT_EQ(Get("d", "YPOS"), 45 + 16 + 2);
  // The breaking spacer's height starts the new row's height. (The static
  // text "a" took the height of its text while drawing: give it back its 20.)
  pebbl_set("br", "HEIGHT", "30");
  pebbl_set("a", "HEIGHT", "20");
  Frame();
  EXPECT_EQ(Get("b", "YPOS"), 45);
  EXPECT_EQ(Get("d", "YPOS"), 45 + 30 + 2);
}

TEST_F(PebblLayout, AutomaticFrameIsMeasuredInItsFirstFrame) {
  OpenCaptionedBox();
  MakeProbe("below", 0x0000ff, 40, 20);

  // First frame: the box starts on a new row (y 25) and is drawn with its
  // creation height: the bottom edge at 25 + 8/2 + (100 - 4) - 1.
  Frame();
  EXPECT_EQ(Get("a", "XPOS"), 17);
  EXPECT_EQ(Get("a", "YPOS"), 25 + 8 + 8);
  EXPECT_EQ(Get("b", "XPOS"), 17 + 62);
  EXPECT_EQ(Pixel(50, 124), kGreen);
  EXPECT_EQ(Pixel(50, 125), kWhite);
  EXPECT_EQ(Pixel(14, 29), kGreen);  // top edge, half a font line down
  // Widest extent 124 plus the caption border 4 on each side; the height is
  // caption (8 + 8) + the row (16) + 8.
  EXPECT_EQ(Get("box", "WIDTH"), 132);
  EXPECT_EQ(Get("box", "HEIGHT"), 40);
  // The row after the frame is below its creation height.
  EXPECT_EQ(Get("below", "YPOS"), 25 + 100 + 2);

  // From the second frame on it fits the first row and has its measured size.
  Frame();
  EXPECT_EQ(Get("box", "XPOS"), 13);
  EXPECT_EQ(Get("box", "YPOS"), 23);
  EXPECT_EQ(Get("a", "YPOS"), 23 + 16);
  EXPECT_EQ(Pixel(50, 23 + 4 + 36 - 1), kGreen);
  EXPECT_EQ(Pixel(50, 124), kWhite);
  EXPECT_EQ(Pixel(13 + 131, 40), kGreen);  // right edge at the measured width
  EXPECT_EQ(Get("box", "WIDTH"), 132);
  EXPECT_EQ(Get("below", "XPOS"), 13 + 132 + 2);
  EXPECT_EQ(Get("below", "YPOS"), 23);
}

TEST_F(PebblLayout, AHiddenFrameInsideAnotherDoesNotCloseIt) {
  Open(256, 300);
  MakeKind("outer", "FRAME", 200, 100);
  MakeKind("inner", "FRAME", 100, 40);
  MakeText("x", "", 50, 16);
  MakeKind("uInner", "UNFRAME", 0, 0);
  MakeText("c", "", 50, 16);
  MakeKind("uOuter", "UNFRAME", 0, 0);
  MakeText("after", "", 50, 16);
  pebbl_hide("inner", 1);
  Frame();
  // "c" is still inside the outer frame, at its top left ...
  EXPECT_EQ(Get("c", "XPOS"), 13);
  EXPECT_EQ(Get("c", "YPOS"), 23);
  // ... which ends at its own unframe: "after" does not fit beside the
  // 200-wide frame and goes below its height at the start of the frame.
  EXPECT_EQ(Get("after", "XPOS"), 13);
  EXPECT_EQ(Get("after", "YPOS"), 23 + 100 + 2);
  EXPECT_EQ(Get("outer", "HEIGHT"), 16);

  pebbl_hide("inner", 0);
  Frame();
  EXPECT_EQ(Get("x", "XPOS"), 13);
  EXPECT_EQ(Get("x", "YPOS"), 23);
  EXPECT_EQ(Get("c", "XPOS"), 13 + 100 + 2);
  EXPECT_EQ(Get("outer", "HEIGHT"), 40);
}

TEST_F(PebblLayout, AWidgetScrolledAboveTheAreaIsClippedAtItsTop) {
  // 94 pixels of content area for three rows of 40: the dialog scrolls.
  Open(256, 100);
  MakeKind("box", "FRAME", 100, 40);
  pebbl_set("box", "TEXT", "F");
  MakeText("t", "", 50, 16);
  MakeKind("end", "UNFRAME", 0, 0);
  MakeProbe("p1", 0x0000ff, 100, 40);
  MakeKind("br1", "SPACER", 1000, 0);
  MakeProbe("p2", 0xff0000, 100, 40);
  MakeKind("br2", "SPACER", 1000, 0);
  MakeProbe("p3", 0x00ffff, 100, 40);

  Frame();  // measures the content: 3 rows of 40, 2 spacings, + 2
  EXPECT_EQ(pebbl_dialog(0)->contentHeight, 126);
  EXPECT_EQ(Get("p3", "YPOS"), 23 + 84);

  pebbl::state().dialogs[0].body.SCROLL = 20;
  Frame();
  // Overflow 126 - 94 - 12 = 20, shown as 20 + 24.
  EXPECT_EQ(pebbl_dialog(0)->body.scrollMax, 44);
  // p1 starts at 23 - 20: only its lower 20 rows are drawn, from the top of
  // the content area.
  EXPECT_EQ(Get("p1", "YPOS"), 23);
  EXPECT_EQ(Get("p1", "XPOS"), 115);
  EXPECT_EQ(Pixel(150, 23), 0x0000ff);
  EXPECT_EQ(Pixel(150, 42), 0x0000ff);
  EXPECT_EQ(Pixel(150, 43), kWhite);
  EXPECT_EQ(Pixel(150, 22), kWhite);
  EXPECT_EQ(Pixel(150, 20), kGreen);  // the dialog's outline
  EXPECT_EQ(Get("p2", "YPOS"), 23 - 20 + 42);
  // The frame is drawn with its top 20 pixels above the viewport: its
  // bottom edge (at 4 + 36 - 1 from its top) lands at 3 + 39.
  EXPECT_EQ(Get("box", "YPOS"), 23);
  EXPECT_EQ(Pixel(60, 42), kGreen);
  EXPECT_EQ(Pixel(60, 43), kWhite);
  // The last row is cut at the bottom of the content area (23 + 94).
  EXPECT_EQ(Pixel(20, 23 + 93), 0x00ffff);
  EXPECT_EQ(Pixel(20, 23 + 94), kWhite);

  // The scroll bar: 20 wide at the right of the 250-pixel area. Thumb
  // ((94 + 44) * 128 - 128) / 94 = 186, height min(72, 92 * 128 / 186) = 63,
  // offset 20 * (94 - 63 - 2) / 44 = 13; outlined from y 13 to 13 + 64.
  const int bx = 13 + 250 - 20 - 1;
  EXPECT_EQ(Pixel(bx, 60), kGreen);
  EXPECT_EQ(Pixel(bx + 8, 23 + 12), kWhite);
  EXPECT_EQ(Pixel(bx + 8, 23 + 13), kGreen);
  EXPECT_EQ(Pixel(bx + 8, 23 + 13 + 64), kGreen);
  EXPECT_EQ(Pixel(bx + 8, 23 + 13 + 65), kWhite);
  // The widgets leave the bar its room: the area narrows by the grip size
  // (20), so a 140-pixel text no longer fits beside p3 (115 + 140 > 243).
  MakeText("long", "", 140, 16);
  Frame();
  EXPECT_EQ(Get("long", "XPOS"), 13);
  EXPECT_EQ(Get("long", "YPOS"), 23 - 20 + 126);
}

TEST_F(PebblLayout, AbsurdSizesAreLaidOutWithoutOverflow) {
  // Property writes can put any integer into a size; the layout must still
  // run (the sanitizer build checks its arithmetic). Spacers and frames are
  // the kinds whose drawing is the layout's own.
  Open(256, 200);
  pebbl_set("", "TEXT", "Title");
  MakeKind("huge", "SPACER", 100, 16);
  pebbl_set("huge", "WIDTH", "2147483647");
  pebbl_set("huge", "HEIGHT", "2147483647");
  MakeKind("negative", "SPACER", 100, 16);
  pebbl_set("negative", "WIDTH", "-2147483648");
  pebbl_set("negative", "HEIGHT", "-2147483648");
  pebbl_set("negative", "ALIGN", "0");
  MakeKind("box", "FRAME", 10000, 100);
  pebbl_set("box", "TEXT", "Box");
  MakeKind("inside", "SPACER", 50, 16);
  pebbl_set("inside", "HEIGHT", "2147483647");
  MakeKind("end", "UNFRAME", 0, 0);
  MakeKind("tall", "FRAME", 100, 100);
  pebbl_set("tall", "TEXT", "Tall");
  pebbl_set("tall", "HEIGHT", "-2147483648");
  MakeKind("end2", "UNFRAME", 0, 0);
  MakeKind("last", "SPACER", 50, 16);
  pebbl_set("last", "ALIGN", "1");
  for (int frame = 0; frame < 3; ++frame) Frame();
  pebbl_set("", "WIDTH", "2147483647");
  pebbl_set("", "HEIGHT", "2147483647");
  pebbl_set("", "XPOS", "-2147483648");
  pebbl_set("", "YPOS", "2147483647");
  for (int frame = 0; frame < 3; ++frame) Frame();
  // Positions stay far outside the screen rather than wrapping around.
  EXPECT_GE(Get("last", "YPOS"), -(1 << 28));
  EXPECT_LE(Get("last", "YPOS"), 1 << 28);
  EXPECT_GE(Get("box", "HEIGHT"), 0);
}

TEST_F(PebblLayout, TooltipsSitAboveTheWidgetAndNeverAboveTheScreen) {
  struct Case {
    const char* tip;
    int dialogY;
    int left, top, width, height;  // the tooltip's outline box
  } cases[] = {
      // One line: as wide as the widget (100), fh + 2 high, at y 0 near the top.
      {"Hi", 5, 12, 0, 102, 10},
      // Two lines (the empty piece dropped): the widest line (24) centred.
      {"one\n\ntwo", 5, 50, 0, 26, 18},
      // Lower down: above the widget by its height + 2 and the control height.
      {"Hi", 97, 12, 100 - 8 - 2 - 16, 102, 10},
  };
  for (const Case& c : cases) {
    while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
    pebbl_push_dialog(10, c.dialogY, 300, 200, 0);
    pebbl_set("", "COL_NORM", StringValue(kGreen));
    MakeText("tipped", "", 100, 16);
    pebbl_set("tipped", "TIPTEXT", c.tip);
    const int wy = c.dialogY + 3;
    ASSERT_TRUE(MoveMouse(50, wy + 4));

    // Resting for less than 500 ms: nothing yet.
    pebbl::State& s = pebbl::state();
    s.restX = 50;
    s.restY = wy + 4;
    s.restTime = vxl::Timer() - 400;
    Frame();
    EXPECT_EQ(Pixel(c.left + 5, c.top), kBlack) << c.tip;

    s.restTime = vxl::Timer() - 600;
    Frame();
    const int right = c.left + c.width - 1, bottom = c.top + c.height - 1;
    EXPECT_EQ(Pixel(c.left + 5, c.top), kGreen) << c.tip;
    EXPECT_EQ(Pixel(c.left + 5, bottom), kGreen) << c.tip;
    EXPECT_EQ(Pixel(c.left, c.top + 3), kGreen) << c.tip;
    EXPECT_EQ(Pixel(right, c.top + 3), kGreen) << c.tip;
    EXPECT_NE(Pixel(right + 1, c.top + 3), kGreen) << c.tip;
    EXPECT_NE(Pixel(c.left + 5, bottom + 1), kGreen) << c.tip;
  }
}

TEST_F(PebblLayout, TooltipBackgroundIsTranslucentAndFollowsTheMouse) {
  pebbl_push_dialog(10, 5, 300, 200, 0);
  MakeText("tipped", "", 100, 16);
  pebbl_set("tipped", "TIPTEXT", "Hi");
  MakeText("other", "", 100, 16);
  ASSERT_TRUE(MoveMouse(50, 12));
  pebbl::State& s = pebbl::state();
  s.restX = 50;
  s.restY = 12;
  s.restTime = vxl::Timer() - 600;
  Frame();
  // 0.8 of the light hover colour 0xFFF0A0 (red 160, green 240, blue 255)
  // over the black screen.
  const int p = Pixel(20, 3);
  EXPECT_NEAR(p & 255, 128, 2);
  EXPECT_NEAR((p >> 8) & 255, 192, 2);
  EXPECT_NEAR((p >> 16) & 255, 204, 2);

  // Over a widget without tooltip text nothing shows.
  ASSERT_TRUE(MoveMouse(150, 12));
  s.restX = 150;
  s.restY = 12;
  s.restTime = vxl::Timer() - 600;
  Frame();
  EXPECT_EQ(Pixel(20, 3), kBlack);
}

TEST_F(PebblLayout, TheRestTrackerIgnoresMovesOfUpToFourPixels) {
  Open(100, 100);
  ASSERT_TRUE(MoveMouse(300, 300));
  pebbl::State& s = pebbl::state();
  s.restX = 296;
  s.restY = 304;
  s.restTime = 1;
  Frame();
  EXPECT_EQ(s.restTime, 1);  // 4 pixels on each axis: still resting
  s.restX = 295;
  Frame();
  EXPECT_GT(s.restTime, 1);  // 5 pixels: the rest starts again here
  EXPECT_EQ(s.restX, 300);
  EXPECT_EQ(s.restY, 300);
}

// An application that needs the sizes the layout settles (here an automatic
// frame's) before its first pebbl_show lays the dialog out once; with no
// dialog open that does nothing.
TEST_F(PebblLayout, LayOutSettlesMeasuredSizesBeforeTheFirstShow) {
  pebbl_lay_out();
  EXPECT_EQ(pebbl_dialog_count(), 0);

  OpenCaptionedBox();
  pebbl_lay_out();
  // Widest extent 124 plus the caption border 4 on each side; caption
  // (8 + 8) + the row (16) + 8 high.
  EXPECT_EQ(Get("box", "WIDTH"), 132);
  EXPECT_EQ(Get("box", "HEIGHT"), 40);
  EXPECT_EQ(Get("a", "YPOS"), 25 + 8 + 8);
}

}  // namespace
