// Input, focus and text editing with real input, frame by frame: focus by a
// click, Tab and Shift+Tab in id order, typing into number fields, editing
// over a selection (also one set to -1 or past the end), injected input,
// read-only fields, Home and End, the 150 ms repeat of a held editing key,
// dragging a dialog by its title bar, resizing it by its grip, scroll bar
// capture, and the touch-mode keyboard request.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/core/clock.h"
#include "runtime/core/text.h"
#include "tests/unit/gui/input_support.h"

namespace pebbl_test {
namespace {

using vxl::StringValue;

class PebblInput : public PebblInputTest {
 protected:
  void SetUp() override {
    PebblInputTest::SetUp();
    ASSERT_EQ(vxl::ScanCodeToKey(15), SDLK_TAB);
    pebbl::state().lastEditKey = 0;
    pebbl_push_dialog(0, 0, 640, 480, 0);
  }
  static void ClickWidget(const char* id, int rx, int ry) {
    const int x = Widget(id).XPOS, y = Widget(id).YPOS;
    ClickAt(x + rx, y + ry);
  }
  static void MouseAway() { ASSERT_TRUE(MoveMouse(630, 470)); }
  // One handled frame with the keys held, then one with them up (which also
  // opens the repeat gate for the next press), both presented.
  static void Keys(std::initializer_list<SDLKey> keys) {
    for (SDLKey k : keys) SDL_GetKeyState(nullptr)[k] = 1;
    Show();
    for (SDLKey k : keys) SDL_GetKeyState(nullptr)[k] = 0;
    Present();
    Show();
    Present();
  }
  // Characters typed on the keyboard, one handled frame each.
  static void Type(const std::string& text) {
    for (char c : text) TypeChar(static_cast<unsigned char>(c));
    Present();  // the pump buffers them
    for (size_t i = 0; i < text.size(); ++i) {
      Show();
      Present();
    }
  }
  static std::string Focus() { return Str(TopDialog().FOCUS); }
};

// ---- focus ---------------------------------------------------------------------------------

TEST_F(PebblInput, AReleaseOverAFieldFocusesIt) {
  pebbl_single_text("a", "hello", 100);
  pebbl_text("m", "two\nlines", 100, 60);
  Show();
  Present();
  const int x = Widget("a").XPOS + 10, y = Widget("a").YPOS + 10;
  ASSERT_TRUE(MoveMouse(x, y));
  Show();
  Present();
  ASSERT_TRUE(Press());
  Show();
  EXPECT_EQ(Focus(), "") << "the press alone does not focus";
  Present();
  ASSERT_TRUE(Release());
  Show();
  EXPECT_EQ(Focus(), "a");
  EXPECT_EQ(Widget("a").SELSTART, 0) << "a single-line field gets all of its text selected";
  EXPECT_EQ(Widget("a").SELEND, 5);
  Present();

  ClickWidget("m", 10, 10);
  EXPECT_EQ(Focus(), "m");
  EXPECT_EQ(Widget("m").SELSTART, 0) << "a multi-line field gets the caret at its start";
  EXPECT_EQ(Widget("m").SELEND, 0);
}

TEST_F(PebblInput, TabMovesTheFocusInIdOrder) {
  // Laid out c, a, b; Tab follows the ids: a, b, c, and round again.
  pebbl_single_text("c", "3", 60);
  pebbl_single_text("a", "1", 60);
  pebbl_number_text("b", "2", 60);
  MouseAway();
  pebbl_set_focus("a");
  Show();
  Present();
  const struct {
    bool shift;
    const char* focus;
  } steps[] = {{false, "b"}, {false, "c"}, {false, "a"}, {true, "c"}, {true, "b"}, {true, "a"}};
  for (const auto& s : steps) {
    if (s.shift) {
      Keys({SDLK_TAB, SDLK_LSHIFT});
    } else {
      Keys({SDLK_TAB});
    }
    EXPECT_EQ(Focus(), s.focus) << (s.shift ? "Shift+Tab" : "Tab");
  }
  EXPECT_EQ(Str(Widget("a").TEXT), "1") << "Tab types nothing into a single-line field";
  EXPECT_EQ(Str(Widget("b").TEXT), "2");
  EXPECT_EQ(Str(Widget("c").TEXT), "3");
}

TEST_F(PebblInput, TabInAMultiLineFieldInsertsASpace) {
  pebbl_text("m", "xy", 100, 60);
  pebbl_single_text("n", "", 60);
  MouseAway();
  pebbl_set_focus("m");
  Keys({SDLK_TAB});
  EXPECT_EQ(Focus(), "m");
  EXPECT_EQ(Str(Widget("m").TEXT), " xy");
  EXPECT_EQ(Widget("m").SELEND, 1);
}

TEST_F(PebblInput, AdvancingTheFocusCountsEveryTextField) {
  pebbl_single_text("a", "aa", 60);
  pebbl_text("b", "", 60, 40);
  pebbl_number_text("c", "1", 60);
  pebbl_button("d", "not text", 0, 0);
  pebbl_hide("a", 1);
  pebbl_set("c", "READONLY", "1");
  const struct {
    const char* from;
    int direction;
    const char* to;
  } steps[] = {
      {"", 1, "a"},   {"a", 1, "b"},  {"b", 1, "c"},  {"c", 1, "a"},  // hidden and read-only count
      {"", -1, "c"},  {"a", -1, "c"}, {"c", -1, "b"}, {"d", 1, "a"},
      {"d", -1, "c"},  // from a widget that is no text field
  };
  for (const auto& s : steps) {
    pebbl_set("", "FOCUS", s.from);
    pebbl_advance_focus(s.direction);
    EXPECT_EQ(Focus(), s.to) << "from '" << s.from << "' direction " << s.direction;
  }
  pebbl_set("", "FOCUS", "");
  pebbl_advance_focus(1);
  EXPECT_EQ(Widget("a").SELSTART, 0);
  EXPECT_EQ(Widget("a").SELEND, 2);

  PopAll();
  pebbl_push_dialog(0, 0, 100, 100, 0);
  pebbl_button("x", "x", 0, 0);
  pebbl_advance_focus(1);
  EXPECT_EQ(Focus(), "") << "no text field to go to";
}

// ---- editing -------------------------------------------------------------------------------

TEST_F(PebblInput, ANumberFieldTakesOnlyNumberCharacters) {
  pebbl_number_text("n", "", 100);
  pebbl_single_text("other", "", 100);
  MouseAway();
  pebbl_set_focus("n");
  Type("1xe5");
  EXPECT_EQ(Str(Widget("n").TEXT), "1e5");
  EXPECT_EQ(Widget("n").SELEND, 3);
  Type("-.a7");
  EXPECT_EQ(Str(Widget("n").TEXT), "1e5-.7");
  EXPECT_EQ(Str(Widget("other").TEXT), "") << "only the focused field reads the keyboard";
}

TEST_F(PebblInput, EditingReplacesTheSelection) {
  enum Action { kBackspace, kDelete, kTypeX, kTypedBackspace, kShiftRight };
  const struct {
    int selStart, selEnd;
    Action action;
    const char* text;
    int start, end;
  } cases[] = {
      {1, 4, kBackspace, "ho", 1, 1},  // only the selection goes
      {4, 1, kBackspace, "ho", 1, 1},
      {1, 4, kTypedBackspace, "ho", 1, 1},
      {1, 4, kDelete, "ho", 1, 1},
      {1, 4, kTypeX, "hXo", 2, 2},
      {2, 2, kBackspace, "hllo", 1, 1},
      {2, 2, kDelete, "helo", 2, 2},
      {2, 2, kTypeX, "heXllo", 3, 3},
      {0, 0, kBackspace, "hello", 0, 0},
      {5, 5, kDelete, "hello", 5, 5},
      {1, 1, kShiftRight, "hello", 1, 2},
      // Selections from outside the text are held inside it.
      {-1, 3, kBackspace, "lo", 0, 0},
      {2, 99, kBackspace, "he", 2, 2},
      {-7, -1, kTypeX, "Xhello", 1, 1},
  };
  pebbl_single_text("f", "", 200);
  MouseAway();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "selection " << c.selStart << ".." << c.selEnd << " action " << c.action);
    pebbl_set("f", "TEXT", "hello");
    pebbl_set_focus("f");
    pebbl_set("f", "SELSTART", StringValue(c.selStart));
    pebbl_set("f", "SELEND", StringValue(c.selEnd));
    pebbl::state().lastEditKey = 0;
    switch (c.action) {
      case kBackspace:
        Keys({SDLK_BACKSPACE});
        break;
      case kDelete:
        Keys({SDLK_DELETE});
        break;
      case kShiftRight:
        Keys({SDLK_RIGHT, SDLK_LSHIFT});
        break;
      case kTypeX:
        Type("X");
        break;
      case kTypedBackspace:
        Type("\b");
        break;
    }
    EXPECT_EQ(Str(Widget("f").TEXT), c.text);
    EXPECT_EQ(Widget("f").SELSTART, c.start);
    EXPECT_EQ(Widget("f").SELEND, c.end);
  }
}

TEST_F(PebblInput, InjectedInputIsTypedIntoTheFocusedField) {
  pebbl_single_text("f", "ab", 100);
  pebbl_number_text("n", "", 100);
  MouseAway();
  pebbl_set_focus("f");
  pebbl_set("f", "SELSTART", "2");
  pebbl_set("f", "SELEND", "2");
  pebbl_set("", "INKEY", "Z");
  Show();
  EXPECT_EQ(Str(Widget("f").TEXT), "abZ");
  EXPECT_EQ(Str(pebbl_get_text("", "INKEY")), "") << "consumed";
  Present();
  pebbl_set("", "INKEY", "XY");
  Show();
  EXPECT_EQ(Str(Widget("f").TEXT), "abZXY");
  EXPECT_EQ(Widget("f").SELEND, 5) << "the caret after all of it";
  Present();

  pebbl_set_focus("n");
  pebbl_set("", "INKEY", "q");
  Show();
  EXPECT_EQ(Str(Widget("n").TEXT), "");
  EXPECT_EQ(Str(pebbl_get_text("", "INKEY")), "");
}

TEST_F(PebblInput, AReadOnlyFieldMovesItsCaretButKeepsItsText) {
  pebbl_single_text("r", "abc", 100);
  pebbl_set("r", "READONLY", "1");
  MouseAway();
  pebbl_set_focus("r");
  pebbl_set("r", "SELSTART", "1");
  pebbl_set("r", "SELEND", "1");
  Type("z");
  Keys({SDLK_BACKSPACE});
  Keys({SDLK_DELETE});
  EXPECT_EQ(Str(Widget("r").TEXT), "abc");
  Keys({SDLK_RIGHT});
  EXPECT_EQ(Widget("r").SELEND, 2);
  EXPECT_EQ(Str(Widget("r").TEXT), "abc");
}

TEST_F(PebblInput, HomeAndEndGoToTheEndsOfTheCaretsLine) {
  pebbl_text("m", "ab\ncd", 200, 60);
  MouseAway();
  pebbl_set_focus("m");
  // Caret positions: line 1 is 0 ... 2 (the line break), line 2 is 3 ... 5.
  const struct {
    int caret;
    SDLKey key;
    int expected;
  } cases[] = {
      {4, SDLK_HOME, 3}, {4, SDLK_END, 5}, {1, SDLK_HOME, 0}, {1, SDLK_END, 2}, {5, SDLK_HOME, 3},
  };
  for (const auto& c : cases) {
    pebbl_set("m", "SELSTART", StringValue(c.caret));
    pebbl_set("m", "SELEND", StringValue(c.caret));
    Show();  // draws the caret where it is
    Present();
    Keys({c.key});
    EXPECT_EQ(Widget("m").SELEND, c.expected) << "from " << c.caret;
    EXPECT_EQ(Widget("m").SELSTART, c.expected);
  }
  EXPECT_EQ(Str(Widget("m").TEXT), "ab\ncd");
}

TEST_F(PebblInput, AHeldCursorKeyRepeatsEvery150Milliseconds) {
  pebbl_single_text("f", "abcdefghijklmnopqrstuvwxyz0123456789", 320);
  MouseAway();
  pebbl_set_focus("f");
  pebbl_set("f", "SELSTART", "0");
  pebbl_set("f", "SELEND", "0");
  Show();
  Present();

  // Each frame's handling happens at some time between `before` and
  // `after`. The rule: with the key held, the caret moves in a frame exactly
  // when more than 150 ms have passed since its last move, and the first
  // frame moves at once. The checks below hold whatever the frames' timing.
  struct FrameTimes {
    double before, after;
    int caret;
  };
  std::vector<FrameTimes> frames;
  {
    const HeldKey right(SDLK_RIGHT);
    int moves = 0;
    for (int i = 0; i < 20000 && moves < 4; ++i) {
      const int was = Widget("f").SELEND;
      const double before = vxl::Timer();
      Show();
      const double after = vxl::Timer();
      frames.push_back({before, after, Widget("f").SELEND});
      if (Widget("f").SELEND != was) ++moves;
      Present();
    }
    ASSERT_EQ(moves, 4) << "the key kept repeating";

    // A character typed while the key is held goes in with the very next
    // frame, repeat gate or not.
    TypeChar('!');
    Present();
    Show();
    EXPECT_GE(vxl::FindText(Widget("f").TEXT, "!"), 0);
  }

  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames[0].caret, 1) << "the first frame moves at once";
  int lastMove = 0;
  for (size_t j = 1; j < frames.size(); ++j) {
    const int step = frames[j].caret - frames[j - 1].caret;
    ASSERT_TRUE(step == 0 || step == 1) << "frame " << j;
    const FrameTimes& last = frames[lastMove];
    if (step == 1) {
      EXPECT_GT(frames[j].after - last.before, 150) << "moved again too early, frame " << j;
      lastMove = static_cast<int>(j);
    } else {
      EXPECT_LE(frames[j].before - last.after, 150) << "held back too long, frame " << j;
    }
  }
}

// ---- the dialog ----------------------------------------------------------------------------

TEST_F(PebblInput, ATitleBarPressOnlyTakesTheFocusAndTheDragFollows) {
  PopAll();
  pebbl_push_dialog(100, 100, 300, 200, 0);
  pebbl_set("", "MOVEABLE", "1");
  pebbl_set("", "TEXT", "Title");
  pebbl_single_text("f", "x", 100);
  pebbl_set_focus("f");
  Show();
  Present();
  ASSERT_TRUE(MoveMouse(150, 110));  // on the title strip (100, 100, 300, 24)
  Show();
  Present();
  ASSERT_TRUE(Press());
  Show();
  EXPECT_EQ(Focus(), "");
  EXPECT_EQ(TopDialog().MOVING, 0);
  EXPECT_EQ(TopDialog().XPOS, 100);
  Present();
  ASSERT_TRUE(MoveMouse(170, 120));
  Show();
  EXPECT_EQ(TopDialog().MOVING, 1);
  EXPECT_EQ(TopDialog().XPOS, 120);
  EXPECT_EQ(TopDialog().YPOS, 110);
  Present();
  ASSERT_TRUE(Release());
  Show();
  EXPECT_EQ(TopDialog().MOVING, 0);
  EXPECT_EQ(TopDialog().XPOS, 120);
}

TEST_F(PebblInput, TheGripResizesTheDialog) {
  PopAll();
  pebbl_push_dialog(100, 100, 200, 150, 0);
  pebbl_set("", "SCALEABLE", "1");
  Show();
  Present();
  // The grip box: P = max(2 fw, scroll bar size), (x + w - P - 4, top + h - P - 4), P + 4 square.
  const int p = std::max(16, pebbl_scroll_bar_size());
  const int gx = 100 + 200 - p - 4, gy = 100 + 150 - p - 4;
  ASSERT_TRUE(MoveMouse(gx + 5, gy + 5));
  Show();
  Present();
  ASSERT_TRUE(Press());
  Show();
  EXPECT_EQ(TopDialog().SCALEING, 1);
  EXPECT_EQ(TopDialog().body.WIDTH, 200);
  Present();
  ASSERT_TRUE(MoveMouse(gx + 35, gy + 25));
  Show();
  EXPECT_EQ(TopDialog().body.WIDTH, 230);
  EXPECT_EQ(TopDialog().body.HEIGHT, 170);
  Present();
  ASSERT_TRUE(Release());
  Show();
  EXPECT_EQ(TopDialog().SCALEING, 0);
  EXPECT_EQ(TopDialog().body.WIDTH, 230);
}

TEST_F(PebblInput, AScrollBarPressScrollsAndCapturesTheMouseUntilTheRelease) {
  pebbl_list("l", "0|1|2|3|4|5|6|7|8|9", 100, 0);  // 100 high: four rows, scrollMax 6
  Show();
  Present();
  ASSERT_EQ(Widget("l").scrollMax, 6);
  const int x = Widget("l").XPOS, y = Widget("l").YPOS;
  // The bar is max(fw, 20) = 20 wide at the right edge; the thumb is
  // max(2, 100 / 6) = 16 long, so SCROLL = y * 6 / (100 - 16).
  ASSERT_TRUE(MoveMouse(x + 90, y + 42));
  Show();
  Present();
  ASSERT_TRUE(Press());
  Show();
  EXPECT_EQ(Widget("l").SCROLL, 3);
  EXPECT_EQ(Focus(), "SBl");
  Present();
  ASSERT_TRUE(MoveMouse(x + 90, y + 84));
  Show();
  EXPECT_EQ(Widget("l").SCROLL, 6);
  Present();
  ASSERT_TRUE(MoveMouse(x + 30, y + 14));  // off the bar: still dragging it
  Show();
  EXPECT_EQ(Widget("l").SCROLL, 1);
  EXPECT_EQ(Focus(), "SBl");
  EXPECT_EQ(Widget("l").SELECT, 0) << "no row was clicked";
  Present();
  ASSERT_TRUE(MoveMouse(x + 90, y + 14));
  ASSERT_TRUE(Release());
  Show();
  EXPECT_EQ(Focus(), "");
  EXPECT_EQ(Widget("l").SCROLL, 1);
}

// ---- touch mode ----------------------------------------------------------------------------

TEST_F(PebblInput, TouchModeHandsAFieldToTheOnScreenKeyboard) {
  pebbl_set_touch_mode(1);
  pebbl_single_text("f", "abc", 100);
  pebbl_single_text("ro", "x", 100);
  pebbl_set("ro", "READONLY", "1");
  MouseAway();
  Show();
  Present();

  double keyboardOpen = 0;
  {
    // Cancel the keyboard with a real click once it shows its buttons.
    const ModalClick cancel(
        1,
        [](int* x, int* y) {
          if (!HasWidget("btCancel") || Widget("btCancel").XPOS <= 0) return false;
          *x = Widget("btCancel").XPOS + Widget("btCancel").WIDTH / 2;
          *y = Widget("btCancel").YPOS + Widget("btCancel").HEIGHT / 2;
          return true;
        },
        [&keyboardOpen] { keyboardOpen = pebbl_keyboard_open(); });
    ClickWidget("f", 10, 10);
    EXPECT_EQ(cancel.mostDialogs(), 2) << "the keyboard opened";
  }
  EXPECT_EQ(keyboardOpen, 1.0);
  EXPECT_EQ(pebbl_keyboard_open(), 0.0);
  EXPECT_EQ(Focus(), "") << "the keyboard edits the text: no field keeps the focus";
  EXPECT_EQ(Str(Widget("f").TEXT), "abc") << "cancelled";
  Present();

  // A read-only field is focused like any other: there is nothing to edit.
  const ModalClick none(1, [](int*, int*) { return false; });
  ClickWidget("ro", 10, 10);
  Present();
  EXPECT_EQ(Focus(), "ro");
  EXPECT_EQ(none.mostDialogs(), 1);
}

}  // namespace
}  // namespace pebbl_test
