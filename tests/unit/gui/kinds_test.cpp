// The simple widget kinds with real input, frame by frame: creation sizes,
// the CLICKED life cycle of buttons, slider stepping (also over a range of one
// value and on a track too narrow to divide by), radio groups (heights, the
// already selected row, a release on the bottom edge), checkboxes, tab pages,
// read-only widgets, sprite and colour texts (and numbers that name no
// sprite), sprite button rows and the user widget messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/core/array_value.h"
#include "runtime/gfx/sprite.h"
#include "tests/unit/gui/input_support.h"

namespace pebbl_test {
namespace {

using vxl::StringValue;

class PebblKinds : public PebblInputTest {
 protected:
  void SetUp() override {
    PebblInputTest::SetUp();
    pebbl_push_dialog(0, 0, 640, 480, 0);
  }
  // A click at (rx, ry) inside the widget as the last frame placed it.
  static void ClickWidget(const char* id, int rx, int ry) {
    const int x = Widget(id).XPOS, y = Widget(id).YPOS;
    ClickAt(x + rx, y + ry);
  }
  static void MouseAway() { ASSERT_TRUE(MoveMouse(630, 470)); }
  // A sprite of one colour (0xAABBGGRR pixels), in a free slot.
  static int MakeSprite(int w, int h, int abgr) {
    const int slot = vxl::FreeSpriteSlot();
    vxl::ArrayValue<int> pixels;
    pixels.Dimension(w * h);
    for (int i = 0; i < w * h; ++i) pixels[i] = abgr;
    EXPECT_EQ(vxl::MemoryToSprite(pixels, slot, w, h), 1);
    return slot;
  }
};

// ---- creation ------------------------------------------------------------------------------

TEST_F(PebblKinds, CreationChoosesTheSizesOfEachKind) {
  pebbl_widget("t", "hi", 0, 0);
  pebbl_spacer(50, 0);  // one widget before it
  pebbl_frame("", "Box", 0);
  pebbl_unframe();
  pebbl_button("b", "Press me", 0, 0);
  pebbl_button("b2", "Hi", 100, 10);
  pebbl_button("", "x", 0, 0);
  pebbl_slider("s", 0.5, 0, 0);
  pebbl_checkbox("c", "Check", 0, 0);
  pebbl_radio("r", "one|three", 0);
  pebbl_radio("r0", "", 0);
  pebbl_tab("tb", "A,x|B", 0);

  const struct {
    const char* id;
    const char* type;
    int width, height;
  } cases[] = {
      {"ID_SPACER_1", "SPACER", 50, 0},  // exactly as given
      {"frm3", "FRAME", 10000, 100},     // measured by the first layout
      {"frm4", "UNFRAME", 0, 0},
      // Text buttons: the generic width (text + fw), height max(24, fh + 4).
      {"b", "BUTTON", 8 * 8 + 8, 24},
      {"b2", "BUTTON", 100, 24},  // a height up to the control height is chosen
      {"iwdg%7", "BUTTON", 24, 24},
      {"s", "SLIDER", 100, 16},
      {"c", "CHECKBOX", 5 * 8 + 2 * 8, 24},
      {"r", "RADIO", 8 * (5 + 2), 24},
      {"r0", "RADIO", 8 * 2, 24},
      {"tb", "TAB", 10000, 8 + 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(HasWidget(c.id));
    EXPECT_EQ(Str(Widget(c.id).TYPE), c.type);
    EXPECT_EQ(Widget(c.id).WIDTH, c.width);
    EXPECT_EQ(Widget(c.id).HEIGHT, c.height);
  }
  EXPECT_EQ(Str(Widget("frm3").TEXT), "Box");
  EXPECT_EQ(Str(Widget("s").TEXT), ".5");  // the runtime's real-to-text form
  EXPECT_DOUBLE_EQ(pebbl_get("s", "TEXT"), 0.5);
  EXPECT_EQ(Widget("r").SELECT, 0);
  EXPECT_EQ(Widget("r0").SELECT, -1) << "no items, no selection";
  EXPECT_EQ(Widget("tb").SELECT, -1) << "a tab starts uninitialised";
}

// ---- buttons -------------------------------------------------------------------------------

TEST_F(PebblKinds, AButtonIsClickedOnlyInTheReleaseFrame) {
  pebbl_button("go", "Go", 0, 0);
  Show();
  Present();
  const int x = Widget("go").XPOS + 5, y = Widget("go").YPOS + 5;
  ASSERT_TRUE(MoveMouse(x, y));
  Show();
  EXPECT_EQ(Widget("go").HOVER, 1);
  EXPECT_EQ(Widget("go").CLICKED, 0) << "hovering";
  Present();
  ASSERT_TRUE(Press());
  Show();
  EXPECT_EQ(Widget("go").CLICKED, 0) << "the press frame";
  Present();
  ASSERT_TRUE(Release());
  Show();
  EXPECT_EQ(Widget("go").CLICKED, 1) << "the release frame";
  Present();
  Show();
  EXPECT_EQ(Widget("go").CLICKED, 0) << "the frame after";
  Present();

  // Pressed and released between two frames: no frame saw the press.
  ASSERT_TRUE(Press());
  ASSERT_TRUE(Release());
  Show();
  EXPECT_EQ(Widget("go").CLICKED, 0);
}

TEST_F(PebblKinds, ReadOnlyWidgetsIgnoreClicksExceptColourButtons) {
  pebbl_button("btn", "Go", 0, 0);
  pebbl_checkbox("chk", "Tick", 0, 0);
  pebbl_radio("rad", "a|b", 0);
  pebbl_button("col", "SPR_C255", 0, 0);
  for (const char* id : {"btn", "chk", "rad", "col"}) pebbl_set(id, "READONLY", "1");
  pebbl_set("rad", "HEIGHT", StringValue(2 * kRowH));  // both rows under the mouse
  const ModalClick noPicker(1, [](int*, int*) { return false; });
  Show();
  Present();

  ClickWidget("btn", 5, 5);
  EXPECT_EQ(Widget("btn").CLICKED, 0);
  Present();
  ClickWidget("chk", 5, 5);
  EXPECT_EQ(Widget("chk").SELECT, 0);
  EXPECT_EQ(Widget("chk").CLICKED, 0);
  Present();
  ClickWidget("rad", 5, kRowH + 5);
  EXPECT_EQ(Widget("rad").SELECT, 0);
  EXPECT_EQ(Widget("rad").CLICKED, 0);
  Present();
  // A read-only colour button still reports its click but opens no picker:
  // no second dialog, the colour unchanged.
  ClickWidget("col", 5, 5);
  EXPECT_EQ(Widget("col").CLICKED, 1);
  EXPECT_EQ(Str(Widget("col").TEXT), "SPR_C255");
  Present();
  EXPECT_EQ(noPicker.mostDialogs(), 1);
}

// ---- sliders -------------------------------------------------------------------------------

TEST_F(PebblKinds, ASliderStepsItsValueWhileDragged) {
  // Value = MINVAL + f (MAXVAL - MINVAL), f = (x - 5) / (WIDTH - 9) held to
  // 0 ... 1; with a STEP it is STEP * trunc(v / STEP + 0.4), else two decimals.
  const struct {
    int width;
    const char *minVal, *maxVal, *step;
    int pressX, dragX;
    const char* text;
  } cases[] = {
      {109, "0", "1", "0.25", 5, 50, ".5"},  // 45 / 100 = 0.45 -> 2.2 -> 2 steps
      {109, "0", "1", "0", 5, 50, "0.45"},
      {109, "0", "1", "0.25", 5, 108, "1"},  // beyond the track: held to 1
      {109, "0", "1", "0.25", 5, 0, "0"},
      // 51 / 200 of 10 is 2.55: 2.95 truncates to 2 (a 0.5 rounding would give 3).
      {209, "0", "10", "1", 5, 56, "2"},
      // A range of one value: every position gives that value.
      {109, "2", "2", "0.25", 5, 80, "2"},
      {109, "2", "2", "0", 5, 80, "2.00"},
      // Tracks of nine pixels and less count as one pixel.
      {9, "0", "1", "0", 2, 7, "1.00"},
      {5, "0", "1", "0", 2, 3, "0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << " range " << c.minVal << "..."
                                    << c.maxVal << " step " << c.step << " x " << c.dragX);
    PopAll();
    pebbl_push_dialog(0, 0, 640, 480, 0);
    pebbl_slider("s", 0, 0, 0);
    pebbl_set("s", "WIDTH", StringValue(c.width));
    pebbl_set("s", "MINVAL", c.minVal);
    pebbl_set("s", "MAXVAL", c.maxVal);
    pebbl_set("s", "STEP", c.step);
    Show();
    Present();
    const int x = Widget("s").XPOS, y = Widget("s").YPOS + 8;
    ASSERT_TRUE(MoveMouse(x + c.pressX, y));
    Show();
    Present();
    ASSERT_TRUE(Press());
    Show();
    EXPECT_EQ(Str(TopDialog().FOCUS), "s") << "the press captures the mouse";
    Present();
    ASSERT_TRUE(MoveMouse(x + c.dragX, y));
    Show();
    EXPECT_EQ(Str(Widget("s").TEXT), c.text);
    EXPECT_TRUE(std::isfinite(pebbl_get("s", "TEXT")));
    Present();
    Show();
    EXPECT_EQ(Widget("s").CLICKED, 0) << "held still: the value did not change";
    Present();
    ASSERT_TRUE(Release());
    Show();
    EXPECT_EQ(Str(TopDialog().FOCUS), "") << "the release ends the capture";
    Present();
  }
}

TEST_F(PebblKinds, ASliderReportsClickedWhenItsValueChanges) {
  pebbl_slider("s", 0, 109, 0);
  pebbl_set("s", "STEP", "0.25");
  Show();
  Present();
  const int x = Widget("s").XPOS, y = Widget("s").YPOS + 8;
  ASSERT_TRUE(MoveMouse(x + 5, y));
  Show();
  Present();
  ASSERT_TRUE(Press());
  Show();
  EXPECT_EQ(Widget("s").CLICKED, 0) << "0 stays 0";
  Present();
  ASSERT_TRUE(MoveMouse(x + 50, y));
  Show();
  EXPECT_EQ(Widget("s").CLICKED, 1);
  Present();
  // Dragged beyond the widget: still captured, held to the end of the range.
  ASSERT_TRUE(MoveMouse(x + 300, y + 100));
  Show();
  EXPECT_EQ(Widget("s").CLICKED, 1);
  EXPECT_EQ(Str(Widget("s").TEXT), "1");
  Present();
  ASSERT_TRUE(Release());
  Show();
  EXPECT_EQ(Widget("s").CLICKED, 0);
}

// ---- radio groups and checkboxes -------------------------------------------------------------

TEST_F(PebblKinds, ARadioGroupSelectsTheClickedRow) {
  pebbl_radio("r", "a|b|c", 0);
  MouseAway();
  Show();
  EXPECT_EQ(Widget("r").HEIGHT, 3 * kRowH) << "three rows after the first handling";
  Present();

  ClickWidget("r", 5, kRowH + 5);
  EXPECT_EQ(Widget("r").SELECT, 1);
  EXPECT_EQ(Widget("r").CLICKED, 1);
  EXPECT_EQ(Widget("r").HOVER, 1) << "HOVER holds the hovered row";
  Present();
  Show();
  EXPECT_EQ(Widget("r").CLICKED, 0);
  Present();

  ClickWidget("r", 5, kRowH + 5);
  EXPECT_EQ(Widget("r").SELECT, 1);
  EXPECT_EQ(Widget("r").CLICKED, 0) << "the row was already selected";
  Present();
  MouseAway();
  Show();
  EXPECT_EQ(Widget("r").HOVER, -1);
}

TEST_F(PebblKinds, AReleaseOnTheBottomEdgeIsTheLastRow) {
  // The application drops an item while the button is held: the release
  // lands on the bottom edge of the three remaining rows, which is still
  // inside the four-row height of the last frame. That is the selected last
  // row, not a new choice.
  pebbl_radio("r", "a|b|c|d", 0);
  pebbl_set("r", "SELECT", "2");
  Show();
  Present();
  const int x = Widget("r").XPOS + 5, y = Widget("r").YPOS + 3 * kRowH;
  ASSERT_TRUE(MoveMouse(x, y));
  Show();
  Present();
  ASSERT_TRUE(Press());
  Show();
  ASSERT_EQ(Widget("r").HEIGHT, 4 * kRowH);
  Present();
  pebbl_set("r", "TEXT", "a|b|c");
  ASSERT_TRUE(Release());
  Show();
  EXPECT_EQ(Widget("r").SELECT, 2);
  EXPECT_EQ(Widget("r").CLICKED, 0);
  EXPECT_EQ(Widget("r").HOVER, 2);
  EXPECT_EQ(Widget("r").HEIGHT, 3 * kRowH);
}

TEST_F(PebblKinds, ACheckboxTogglesOnEachClick) {
  pebbl_checkbox("c", "Sound", 0, 0);
  Show();
  Present();
  for (int expected : {1, 0, 1}) {
    ClickWidget("c", 5, 5);
    EXPECT_EQ(Widget("c").SELECT, expected);
    EXPECT_EQ(Widget("c").CLICKED, 1);
    Present();
  }
  Show();
  EXPECT_EQ(Widget("c").CLICKED, 0);
}

// ---- tabs ----------------------------------------------------------------------------------

class PebblTabs : public PebblKinds {
 protected:
  void SetUp() override {
    PebblKinds::SetUp();
    pebbl_tab("tabs", "Sound,fA|Video,fB", 0);
    pebbl_frame("fA", "A", 0);
    pebbl_widget("inA", "in A", 0, 0);
    pebbl_unframe();
    pebbl_frame("fB", "B", 0);
    pebbl_widget("inB", "in B", 0, 0);
    pebbl_unframe();
  }
  void ExpectPage(const char* shown, const char* shownInner, const char* hidden,
                  const char* hiddenInner) {
    EXPECT_EQ(Widget(shown).HIDE, 0) << shown;
    EXPECT_EQ(Widget(shownInner).HIDE, 0) << shownInner;
    EXPECT_EQ(Widget(hidden).HIDE, 1) << hidden;
    EXPECT_EQ(Widget(hiddenInner).HIDE, 1) << hiddenInner;
  }
};

TEST_F(PebblTabs, TheFirstHandledFrameShowsTheFirstPage) {
  MouseAway();
  Show();
  EXPECT_EQ(Widget("tabs").SELECT, 0);
  EXPECT_EQ(Widget("tabs").CLICKED, 0);
  ExpectPage("fA", "inA", "fB", "inB");
}

TEST_F(PebblTabs, ClickingATabSwapsThePages) {
  MouseAway();
  Show();
  Present();
  // Tabs are max(24, caption width + fw) wide from the widget's left edge:
  // "Sound" takes 0 ... 47, "Video" 48 ... 95.
  ClickWidget("tabs", 48 + 24, 7);
  EXPECT_EQ(Widget("tabs").SELECT, 1);
  EXPECT_EQ(Widget("tabs").CLICKED, 1);
  ExpectPage("fB", "inB", "fA", "inA");
  Present();
  Show();
  EXPECT_EQ(Widget("tabs").CLICKED, 0);
  Present();

  ClickWidget("tabs", 48 + 24, 7);
  EXPECT_EQ(Widget("tabs").CLICKED, 0) << "the selected tab again";
  Present();
  ClickWidget("tabs", 10, 7);
  EXPECT_EQ(Widget("tabs").SELECT, 0);
  EXPECT_EQ(Widget("tabs").CLICKED, 1);
  ExpectPage("fA", "inA", "fB", "inB");
}

TEST_F(PebblTabs, PageIdsThatNameNoWidgetAreSkipped) {
  pebbl_tab("t2", "One,fA,ghost|Two,fB,nosuch", 0);
  const int widgets = TopDialog().widgets.Size();
  // Checked before any frame: a widget without a kind would reach the
  // application's handler, whose built-in version waits for a key and ends.
  pebbl_select_tab("t2", 1);
  pebbl_select_tab("t2", 0);
  ASSERT_FALSE(HasWidget("ghost"));
  ASSERT_FALSE(HasWidget("nosuch"));
  MouseAway();
  for (int frame = 0; frame < 3; ++frame) {
    Show();  // a widget without a kind here would end the program
    Present();
  }
  pebbl_select_tab("t2", 1);
  Show();
  EXPECT_EQ(Widget("t2").SELECT, 1);
  EXPECT_EQ(Widget("fB").HIDE, 0);
  EXPECT_EQ(Widget("fA").HIDE, 1);
  pebbl_select_tab("no such tab", 0);
  EXPECT_FALSE(HasWidget("ghost"));
  EXPECT_FALSE(HasWidget("nosuch"));
  EXPECT_FALSE(HasWidget("no such tab"));
  EXPECT_EQ(TopDialog().widgets.Size(), widgets);
}

// ---- sprite and colour texts -------------------------------------------------------------------

TEST_F(PebblKinds, AColourButtonIsA32PixelSquareOfItsColour) {
  pebbl_button("red", "SPR_C255", 0, 0);
  pebbl_button("blue", "SPR_C16711680", 0, 0);  // blue: 255 * 65536
  MouseAway();
  Show();
  for (const auto& [id, rgb] : {std::pair{"red", 0xFF0000}, std::pair{"blue", 0x0000FF}}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Widget(id).WIDTH, 32);
    EXPECT_EQ(Widget(id).HEIGHT, 32);
    const int x = Widget(id).XPOS, y = Widget(id).YPOS;
    EXPECT_EQ(ReadRgb(x + 16, y + 16), rgb);
    EXPECT_EQ(ReadRgb(x + 2, y + 2), rgb);
    EXPECT_EQ(ReadRgb(x + 29, y + 29), rgb);
  }
}

TEST_F(PebblKinds, ASpriteButtonFitsItsSprite) {
  const int slot = MakeSprite(20, 10, static_cast<int>(0xFF00FF00u));  // opaque green
  const StringValue text = StringValue("SPR_B") + slot;
  pebbl_button("spr", text, 0, 0);
  MouseAway();
  Show();
  EXPECT_EQ(Widget("spr").WIDTH, 24) << "the sprite and 4";
  EXPECT_EQ(Widget("spr").HEIGHT, 14);
  const int x = Widget("spr").XPOS, y = Widget("spr").YPOS;
  EXPECT_EQ(ReadRgb(x + 12, y + 7), 0x00FF00);
  EXPECT_EQ(ReadRgb(x + 2, y + 2), 0x00FF00) << "the sprite's corner";
  vxl::EmptySlot(slot);
}

TEST_F(PebblKinds, NumbersThatNameNoSpriteAreShownAsText) {
  // "SPR_B99999" may well be a file name; 4294967296 would wrap to slot 0
  // in a 32-bit reading. Both are plain captions.
  pebbl_button("big", "SPR_B99999", 0, 0);
  pebbl_button("wrap", "SPR_B4294967296", 0, 0);
  pebbl_button("neg", "SPR_B-1", 0, 0);
  pebbl_button("nocol", "SPR_C99999999", 0, 0);
  pebbl_list("l", "SPR_B99999|SPR_B70000", 0, 0);
  pebbl_combo("cb", "SPR_B99999|SPR_C-5", 0, 0);
  const struct {
    const char* id;
    int characters;
  } cases[] = {{"big", 10}, {"wrap", 15}, {"neg", 7}, {"nocol", 13}};
  for (const auto& c : cases) {
    EXPECT_EQ(Widget(c.id).WIDTH, c.characters * 8 + 8) << c.id << ": sized as a caption";
    EXPECT_EQ(Widget(c.id).HEIGHT, 24) << c.id;
  }
  MouseAway();
  for (int select : {0, 1}) {
    pebbl_set("cb", "SELECT", StringValue(select));
    Show();  // drawn as text: no sprite size query of a slot that does not exist
    Present();
  }
  EXPECT_EQ(Widget("l").COUNT, 2);
}

TEST_F(PebblKinds, SpriteButtonsAreAllAsLargeAsTheLargestSprite) {
  const int a = MakeSprite(40, 30, static_cast<int>(0xFF0000FFu));
  const int b = MakeSprite(50, 26, static_cast<int>(0xFF0000FFu));
  vxl::ArrayValue<StringValue> ids;
  ids.FillFromList({"sa", "sb", "sc"});
  vxl::ArrayValue<double> sprites;
  sprites.FillFromList({static_cast<double>(a), static_cast<double>(b)});
  pebbl_sprite_buttons(ids, sprites);
  for (const char* id : {"sa", "sb"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Str(Widget(id).TYPE), "BUTTON");
    EXPECT_EQ(Widget(id).WIDTH, 50);
    EXPECT_EQ(Widget(id).HEIGHT, 30);
  }
  EXPECT_EQ(Str(Widget("sa").TEXT), Str(StringValue("SPR_B") + a));
  EXPECT_FALSE(HasWidget("sc")) << "one button per id that has a sprite";
  ASSERT_TRUE(HasWidget("ID_SPACER_2")) << "a line break after the row";
  EXPECT_EQ(Widget("ID_SPACER_2").WIDTH, 10000);
  EXPECT_EQ(Widget("ID_SPACER_2").HEIGHT, 0);
  vxl::EmptySlot(a);
  vxl::EmptySlot(b);
}

// ---- user widgets ----------------------------------------------------------------------------

std::vector<std::string>& Messages() {
  static std::vector<std::string> messages;
  return messages;
}

void Record(const StringValue& id, const StringValue& message, StringValue& info) {
  Messages().push_back(Str(id) + " " + Str(message) + " [" + Str(info) + "]");
}

TEST_F(PebblKinds, AUserWidgetIsToldWhenItIsDrawnAndClicked) {
  Messages().clear();
  pebbl_user_widget("u", "DIAL", Record, 60, 40);
  pebbl_user_widget_plain("plain", "GAUGE", 60, 40);
  pebbl_set("plain", "HIDE", "1");  // handled, it would need the application's handler
  MouseAway();
  Show();
  Present();
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back(), "u DRAW []");
  Messages().clear();

  ClickWidget("u", 12, 5);
  EXPECT_EQ(Widget("u").CLICKED, 1);
  // x and y four characters wide, the click flag two.
  const std::vector<std::string> clicked = {"u CLICKED [  12,   5, 1]"};
  std::vector<std::string> got;
  for (const std::string& m : Messages()) {
    if (m.find("CLICKED") != std::string::npos) got.push_back(m);
  }
  EXPECT_EQ(got, clicked);
}

}  // namespace
}  // namespace pebbl_test
