// The widget model: ids and their sorted storage beside the layout order,
// property reads and writes with their conversions, the dialog stack (push
// clamping and colours, pop messages, resize, centre, over-dialog), frame
// hiding with nesting, links, items and user-widget messages.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gui/pebbl.h"
#include "gui/pebbl_internal.h"
#include "runtime/app/app.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/font.h"
#include "runtime/gfx/renderer.h"
#include "tests/support/window_environment.h"

namespace {

using vxl::StringValue;

// Created during static initialisation, before the tests run; every test below relies on the 640 x
// 480 window that the fixture comment describes.
const auto* const g_env = quarx_test::AddWindowEnvironment();

// Pops from the top until none remain, so each dialog's user widgets get their pop messages
// top-down. It runs before and after tests so no dialog carries over into the next test.
void PopAll() {
  while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
}

std::string Str(const StringValue& s) {
  return std::string(s.view());
}

// Ids in the order of the dialog's widget table, which the tests expect to be sorted by id;
// LayoutIds gives creation order instead.
std::vector<std::string> StoredIds(int dialog) {
  std::vector<std::string> ids;
  const PebblDialog* d = pebbl_dialog(dialog);
  for (int i = 0; i < d->widgets.Size(); ++i) ids.push_back(Str(d->widgets[i].id));
  return ids;
}

// Ids in the dialog's layout list, which keeps creation order; each entry also carries the slot of
// its widget in the sorted table.
std::vector<std::string> LayoutIds(int dialog) {
  std::vector<std::string> ids;
  const PebblDialog* d = pebbl_dialog(dialog);
  for (int i = 0; i < d->order.Size(); ++i) ids.push_back(Str(d->order[i].id));
  return ids;
}

// Searches only the top dialog, the one the property calls address. On a miss it records a
// non-fatal failure and returns a default-constructed static widget, so the caller's field reads
// have an object to read and the test goes on.
const PebblWidget& Widget(const char* id) {
  const PebblDialog* d = pebbl_dialog(pebbl_dialog_count() - 1);
  for (int i = 0; i < d->widgets.Size(); ++i) {
    if (d->widgets[i].id == id) return d->widgets[i];
  }
  ADD_FAILURE() << "no widget " << id;
  static PebblWidget none;
  return none;
}

// One dialog on the 640 x 480 test window with the fixed-pitch 8 x 8 font,
// so text widths are 8 pixels a character.
class PebblModel : public ::testing::Test {
 protected:
  // A control height of 0 lets the push choose its default, which is 16 as checked below. Kerning
  // off and font 0 make every character exactly 8 pixels wide, which the size arithmetic in later
  // tests depends on. The ASSERTs stop the test before that arithmetic is checked against another
  // font.
  void SetUp() override {
    PopAll();
    pebbl_set_control_height(0);
    pebbl_set_kerning(0);
    vxl::SetFont(0);
    int fw = 0, fh = 0;
    vxl::GlyphSize(&fw, &fh);
    ASSERT_EQ(fw, 8);
    ASSERT_EQ(fh, 8);
    pebbl_push_dialog(10, 20, 300, 200, 0);
  }
  // Kerning goes back to 1; the control height and font are set again by each SetUp.
  void TearDown() override {
    PopAll();
    pebbl_set_kerning(1);
  }
};

TEST_F(PebblModel, PushSetsTheControlHeightAndScrollBarDefaults) {
  // With the control height left at 0 by SetUp, the push picks 16.
  EXPECT_EQ(pebbl_control_height(), 16);
  EXPECT_EQ(pebbl_scroll_bar_size(), 20);
  const PebblDialog* d = pebbl_dialog(0);
  EXPECT_EQ(d->XPOS, 10);
  EXPECT_EQ(d->YPOS, 20);
  EXPECT_EQ(d->body.WIDTH, 300);
  EXPECT_EQ(d->body.HEIGHT, 200);
  EXPECT_EQ(d->COL_BRIGHT, 0xFFFFFF);
  EXPECT_EQ(d->COL_NORM, 0xC0C0C0);
  EXPECT_EQ(d->COL_HOVER_BRIGHT, 0xFFF0A0);
  EXPECT_EQ(d->COL_HOVER_NORM, 0xFF9040);
  // A control height the game chose is kept.
  pebbl_set_control_height(24);
  // After an explicit height of 24, a second push leaves it at 24, so only 0 is replaced by the
  // default.
  pebbl_push_dialog(0, 0, 10, 10, 0);
  EXPECT_EQ(pebbl_control_height(), 24);
}

TEST_F(PebblModel, EmptyIdsCountOnFromTheWidgetsPresent) {
  // Unnamed widgets get "iwdg%" plus one more than the number of widgets already present. Three
  // named ones make the first unnamed widget "iwdg%4", and the next one "iwdg%5".
  pebbl_widget("a", "", 0, 0);
  pebbl_widget("b", "", 0, 0);
  pebbl_widget("c", "", 0, 0);
  pebbl_widget("", "fourth", 0, 0);
  pebbl_widget("", "fifth", 0, 0);
  EXPECT_EQ(LayoutIds(0), (std::vector<std::string>{"a", "b", "c", "iwdg%4", "iwdg%5"}));
  EXPECT_EQ(pebbl_get_text("iwdg%4", "TEXT"), "fourth");
  EXPECT_EQ(pebbl_get_text("iwdg%5", "TEXT"), "fifth");
}

TEST_F(PebblModel, WidgetsAreStoredSortedAndLaidOutInCreationOrder) {
  pebbl_widget("b", "", 0, 0);
  pebbl_widget("a", "", 0, 0);
  pebbl_widget("c", "", 0, 0);
  EXPECT_EQ(StoredIds(0), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(LayoutIds(0), (std::vector<std::string>{"b", "a", "c"}));
  const PebblDialog* d = pebbl_dialog(0);
  // Each order entry's slot is the index of its widget in the sorted table, so "b", created first,
  // points at slot 1.
  EXPECT_EQ(d->order[0].slot, 1);
  EXPECT_EQ(d->order[1].slot, 0);
  EXPECT_EQ(d->order[2].slot, 2);
}

TEST_F(PebblModel, RandomIdsKeepTheTableSortedUniqueAndTheSlotsCurrent) {
  // Ids over a tiny alphabet with a high byte, so prefixes, repeats and the
  // unsigned comparison all occur.
  std::mt19937 random(1234);
  const char alphabet[] = {'a', 'b', 'B', '\xe9'};
  std::vector<std::string> created;
  // Ids of one to three characters over four letters give at most 4 + 16 + 64 = 84 distinct ids.
  // Most of the 300 calls therefore hit an existing id, which must neither be duplicated nor moved
  // in the layout.
  for (int n = 0; n < 300; ++n) {
    std::string id;
    const int len = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < len; ++i) id += alphabet[random() % 4];
    if (random() % 2) {
      pebbl_widget(StringValue(id), "", 0, 0);
    } else {
      pebbl_set(StringValue(id), "TIPTEXT", "x");  // creates as well
    }
    // created keeps each id once, in the order it first appeared, which is what the layout list
    // must match.
    bool seen = false;
    for (const std::string& c : created) seen = seen || c == id;
    if (!seen) created.push_back(id);
  }
  const PebblDialog* d = pebbl_dialog(0);
  ASSERT_EQ(d->widgets.Size(), static_cast<int>(created.size()));
  for (int i = 1; i < d->widgets.Size(); ++i) {
    const std::string a = Str(d->widgets[i - 1].id), b = Str(d->widgets[i].id);
    // std::string compares as unsigned bytes, prefixes first.
    EXPECT_LT(a, b) << "at " << i;
  }
  EXPECT_EQ(LayoutIds(0), created);
  // After all the insertions have shifted table entries, each slot must still point at the widget
  // with the same id.
  for (int i = 0; i < d->order.Size(); ++i) {
    EXPECT_EQ(d->widgets[d->order[i].slot].id, d->order[i].id) << "entry " << i;
  }
}

TEST_F(PebblModel, GenericWidgetChoosesItsSizeFromTextAndFont) {
  struct Case {
    const char* text;
    int width, height, controlHeight;
    int wantWidth, wantHeight;
  } cases[] = {
      // Sizes up to the control height are chosen: text width + fw, fh + 6,
      // neither below the control height.
      {"hello", 0, 0, 16, 48, 16},
      {"hello", 10, 10, 16, 48, 16},
      {"hello", 0, 0, 24, 48, 24},
      {"", 0, 0, 16, 16, 16},
      {"a long caption", 0, 0, 8, 120, 14},
      // Larger sizes are kept as given.
      {"hello", 17, 30, 16, 17, 30},
  };
  // "hello" is 5 x 8 = 40 wide plus fw 8, giving 48. Its height fh + 6 = 14 is raised to the
  // control height 16. An empty text gives 8, which is raised to 16. "a long caption" gives 14 x 8
  // + 8 = 120 and keeps its height of 14 when the control height is only 8. A given 10 x 10 is
  // within the control height, so it is replaced; 17 x 30 is above it and kept.
  for (const Case& c : cases) {
    pebbl_set_control_height(c.controlHeight);
    pebbl_widget("w", c.text, c.width, c.height);
    EXPECT_EQ(Widget("w").WIDTH, c.wantWidth) << c.text << " " << c.width;
    EXPECT_EQ(Widget("w").HEIGHT, c.wantHeight) << c.text << " " << c.height;
    EXPECT_EQ(Widget("w").TYPE, "WIDGET");
  }
}

TEST_F(PebblModel, RecreatingAWidgetKeepsItsOtherFieldsAndPlace) {
  pebbl_widget("a", "one", 0, 0);
  pebbl_widget("b", "two", 0, 0);
  pebbl_set("a", "SELECT", "5");
  pebbl_set("a", "TIPTEXT", "tip");
  pebbl_set("a", "TYPE", "BUTTON");
  // Recreating "a" replaces its text, kind and given size but keeps SELECT and TIPTEXT. The widget
  // stays first in the layout rather than moving after "b".
  pebbl_widget("a", "new", 40, 30);
  EXPECT_EQ(pebbl_get_text("a", "TEXT"), "new");
  EXPECT_EQ(pebbl_get_text("a", "TYPE"), "WIDGET");
  EXPECT_EQ(pebbl_get("a", "SELECT"), 5);
  EXPECT_EQ(pebbl_get_text("a", "TIPTEXT"), "tip");
  EXPECT_EQ(pebbl_get("a", "WIDTH"), 40);
  EXPECT_EQ(LayoutIds(0), (std::vector<std::string>{"a", "b"}));
}

TEST_F(PebblModel, WidgetPropertiesConvertOnTheWayInAndOut) {
  pebbl_widget("w", "", 0, 0);
  struct Case {
    const char* property;
    const char* value;
    const char* text;  // read back as text
    double number;     // read back as a number
  } cases[] = {
      {"SELECT", "2.9", "2", 2},       {"MAXVAL", "2.9", "2.9", 2.9},
      {"MINVAL", "-0.5", "-.5", -0.5}, {"STEP", "abc", "0", 0},
      {"COUNT", "abc", "0", 0},        {"CLICKED", "1", "1", 1},
      {"HOVER", "-1", "-1", -1},       {"READONLY", "7x", "7", 7},
      {"SELSTART", "3", "3", 3},       {"SELEND", "-2", "-2", -2},
      {"HIDE", " 4", "4", 4},          {"WIDTH", "120", "120", 120},
      {"HEIGHT", "0", "0", 0},         {"SCROLL", "9", "9", 9},
      {"ALIGN", "0", "0", 0},          {"TEXT", "12abc", "12abc", 12},
      {"TYPE", "SLIDER", "SLIDER", 0}, {"FILTER", "*.txt", "*.txt", 0},
      {"TIPTEXT", "a\nb", "a\nb", 0},
  };
  // Integer fields truncate, so "2.9" in SELECT reads back as 2, while MAXVAL keeps 2.9.
  // Non-numeric text reads as 0, and a leading number is taken: "7x" gives 7 and " 4" gives 4.
  // Numbers print without a leading zero, so "-0.5" reads back as "-.5". Text fields read as a
  // number give their leading number ("12abc" gives 12) or 0.
  for (const Case& c : cases) {
    pebbl_set("w", c.property, c.value);
    EXPECT_EQ(Str(pebbl_get_text("w", c.property)), c.text) << c.property;
    EXPECT_DOUBLE_EQ(pebbl_get("w", c.property), c.number) << c.property;
  }
  // The stored fields agree with the reads: MAXVAL holds a double and SELECT an integer.
  EXPECT_DOUBLE_EQ(Widget("w").MAXVAL, 2.9);
  EXPECT_EQ(Widget("w").SELECT, 2);
}

TEST_F(PebblModel, UnknownPropertiesAndMissingWidgets) {
  pebbl_widget("w", "text", 0, 0);
  // An unknown property of an existing widget reads "0". The same name on the dialog, or any
  // property of a missing widget, reads empty.
  EXPECT_EQ(pebbl_get_text("w", "NOSUCH"), "0");
  EXPECT_EQ(pebbl_get_text("w", "text"), "0");  // names are case-sensitive
  EXPECT_EQ(pebbl_get_text("", "NOSUCH"), "");
  EXPECT_EQ(pebbl_get_text("missing", "TEXT"), "");
  EXPECT_EQ(pebbl_get("missing", "SELECT"), 0);
  EXPECT_EQ(pebbl_get("missing", "TEXT"), 0);
  // Reading never creates.
  EXPECT_EQ(LayoutIds(0), (std::vector<std::string>{"w"}));

  // Unknown names and the layout's positions are not written.
  pebbl_set("w", "NOSUCH", "5");
  // XPOS and YPOS are ignored by pebbl_set; they stay 0 because no show has run.
  pebbl_set("w", "XPOS", "5");
  pebbl_set("w", "YPOS", "6");
  EXPECT_EQ(Widget("w").XPOS, 0);
  EXPECT_EQ(Widget("w").YPOS, 0);

  // Writing to an unknown id creates a widget without a kind at the end.
  pebbl_set("late", "TEXT", "x");
  EXPECT_EQ(LayoutIds(0), (std::vector<std::string>{"w", "late"}));
  // A widget created by a write has an empty TYPE and reads -1 for ALIGN and 1 for MAXVAL.
  EXPECT_EQ(pebbl_get_text("late", "TYPE"), "");
  EXPECT_EQ(pebbl_get("late", "ALIGN"), -1);
  EXPECT_EQ(pebbl_get("late", "MAXVAL"), 1);
}

TEST_F(PebblModel, DialogProperties) {
  struct Case {
    const char* property;
    const char* value;
    const char* text;
  } cases[] = {
      {"FOCUS", "field", "field"},  {"INKEY", "x", "x"},     {"TEXT", "Title", "Title"},
      {"COL_BRIGHT", "255", "255"}, {"COL_NORM", "1", "1"},  {"COL_HOVER_BRIGHT", "2", "2"},
      {"COL_HOVER_NORM", "3", "3"}, {"XPOS", "-4", "-4"},    {"YPOS", "5.9", "5"},
      {"MOVEABLE", "1", "1"},       {"SCALEABLE", "1", "1"}, {"WIDTH", "123", "123"},
      {"HEIGHT", "77", "77"},       {"MOVING", "1", "0"},    {"SCALEING", "1", "0"},
      {"SELECT", "1", ""},
  };
  // An empty id addresses the top dialog. YPOS truncates "5.9" to 5, and MOVING and SCALEING read
  // 0 whatever is written. SELECT is not a dialog property and reads empty. TEXT, WIDTH and HEIGHT
  // land in the dialog's body, and none of these writes creates a widget.
  for (const Case& c : cases) {
    pebbl_set("", c.property, c.value);
    EXPECT_EQ(Str(pebbl_get_text("", c.property)), c.text) << c.property;
  }
  const PebblDialog* d = pebbl_dialog(0);
  EXPECT_EQ(d->body.TEXT, "Title");
  EXPECT_EQ(d->body.WIDTH, 123);
  EXPECT_EQ(d->body.HEIGHT, 77);
  EXPECT_EQ(pebbl_get("", "HEIGHT"), 77);
  EXPECT_EQ(d->widgets.Size(), 0);
}

TEST_F(PebblModel, ReadsWithoutADialogAreQuiet) {
  PopAll();
  // With no dialog, each read gives its empty or zero value and the other calls do nothing;
  // pebbl_send leaves info unchanged.
  EXPECT_EQ(pebbl_get_text("w", "TEXT"), "");
  EXPECT_EQ(pebbl_get_text("", "TEXT"), "");
  EXPECT_EQ(pebbl_get("w", "SELECT"), 0);
  EXPECT_EQ(pebbl_item_of("w", 0), "");
  EXPECT_EQ(pebbl_over_dialog(0, 0, 1000, 1000), 0);
  pebbl_show(0);
  pebbl_pop_dialog();
  pebbl_centre_dialog();
  StringValue info = "kept";
  pebbl_send("w", "X", info);
  EXPECT_EQ(info, "kept");
  EXPECT_EQ(pebbl_dialog(0), nullptr);
}

TEST(PebblModelDeath, WritingWithoutADialogIsTheBoundsErrorEnd) {
  // The threadsafe style runs the death statement in a freshly started process rather than a fork
  // of this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Unlike reading, writing needs a dialog: the child must exit with code 9 and print a message
  // containing "bounds".
  EXPECT_EXIT(
      {
        PopAll();
        pebbl_set("w", "TEXT", "x");
      },
      ::testing::ExitedWithCode(9), "bounds");
}

TEST(PebblModelDeath, AWidgetOfUnknownKindShowsTheErrorScreenAndEnds) {
  // The error screen waits for a key; a closed window ends the wait too.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pushed SDL_QUIT ends the error screen's wait, so the child must exit with code 0 from
  // inside pebbl_show. If pebbl_show returns instead, the child prints "returned" and exits with
  // 3, which fails the expectation.
  EXPECT_EXIT(
      {
        PopAll();
        pebbl_push_dialog(0, 0, 200, 200, 0);
        pebbl_set("stray", "WIDTH", "20");  // created without a kind
        pebbl_set("stray", "HEIGHT", "20");
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        pebbl_show(0);
        std::fprintf(stderr, "returned\n");
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PebblModel, EachLookupIsCounted) {
  pebbl_widget("a", "", 0, 0);
  const long long before = pebbl::state().lookups;
  pebbl_get("a", "TEXT");
  pebbl_get_text("a", "TEXT");
  pebbl_set("a", "TEXT", "x");
  pebbl_get("", "XPOS");  // the dialog itself needs no lookup
  // Each of the three widget calls counts one lookup, and the dialog read with an empty id counts
  // none, so the difference is exactly 3.
  EXPECT_EQ(pebbl::state().lookups - before, 3);
}

TEST_F(PebblModel, ColoursOfTheFirstDialogAreCopiedOnPush) {
  pebbl_set("", "COL_NORM", StringValue(0x123456));
  pebbl_set("", "COL_HOVER_BRIGHT", StringValue(0x010203));
  pebbl_push_dialog(0, 0, 100, 100, 0);
  const PebblDialog* second = pebbl_dialog(1);
  EXPECT_EQ(second->COL_NORM, 0x123456);
  EXPECT_EQ(second->COL_HOVER_BRIGHT, 0x010203);
  EXPECT_EQ(second->COL_BRIGHT, 0xFFFFFF);
  // This writes the second dialog's COL_NORM. Dialog 0 keeps 0x123456, and the third push again
  // copies from dialog 0, not from the dialog below.
  pebbl_set("", "COL_NORM", StringValue(0x654321));
  EXPECT_EQ(pebbl_dialog(0)->COL_NORM, 0x123456);
  // A third dialog takes the first one's colours, not the second's.
  pebbl_push_dialog(0, 0, 100, 100, 0);
  EXPECT_EQ(pebbl_dialog(2)->COL_NORM, 0x123456);
}

TEST_F(PebblModel, PushClampsToTheScreenAndCentres) {
  PopAll();
  vxl::SetScreen(800, 600, 0);
  // On an 800 x 600 screen, a dialog at x 700 keeps its position and its width is cut to 800 - 700
  // = 100; the height of 200 fits and is kept.
  pebbl_push_dialog(700, 10, 300, 200, 0);
  EXPECT_EQ(pebbl_get("", "XPOS"), 700);
  EXPECT_EQ(pebbl_get("", "YPOS"), 10);
  EXPECT_EQ(pebbl_get("", "WIDTH"), 100);
  EXPECT_EQ(pebbl_get("", "HEIGHT"), 200);
  // A position past the screen is clamped to 799, 599. The width then becomes 800 - 900 = -100 and
  // is not raised.
  pebbl_push_dialog(900, 650, 50, 50, 0);
  EXPECT_EQ(pebbl_get("", "XPOS"), 799);
  EXPECT_EQ(pebbl_get("", "YPOS"), 599);
  EXPECT_EQ(pebbl_get("", "WIDTH"), -100);  // as passed: 800 - 900
  // The last argument 1 centres the dialog: (800 - 300) / 2 = 250, and (600 - 101) / 2 = 249 by
  // integer division. pebbl_centre_dialog does the same for the new size: (800 - 200) / 2 = 300
  // and (600 - 100) / 2 = 250.
  pebbl_push_dialog(0, 0, 300, 101, 1);
  EXPECT_EQ(pebbl_get("", "XPOS"), 250);
  EXPECT_EQ(pebbl_get("", "YPOS"), 249);
  pebbl_set("", "WIDTH", "200");
  pebbl_set("", "HEIGHT", "100");
  pebbl_centre_dialog();
  EXPECT_EQ(pebbl_get("", "XPOS"), 300);
  EXPECT_EQ(pebbl_get("", "YPOS"), 250);
  // Dialogs are popped before the screen returns to the 640 x 480 the other tests measure against.
  PopAll();
  vxl::SetScreen(640, 480, 0);
}

TEST_F(PebblModel, ResizeMovesAndHoldsTheSizeToTheScreen) {
  // The position is taken as given, while a width of 5000 becomes the full screen width 640, not
  // 640 - 30.
  pebbl_resize_dialog(30, 40, 5000, 100);
  EXPECT_EQ(pebbl_get("", "XPOS"), 30);
  EXPECT_EQ(pebbl_get("", "YPOS"), 40);
  EXPECT_EQ(pebbl_get("", "WIDTH"), 640);
  EXPECT_EQ(pebbl_get("", "HEIGHT"), 100);
  // A size below 1 leaves the rectangle alone.
  pebbl_resize_dialog(1, 2, 0, 50);
  EXPECT_EQ(pebbl_get("", "XPOS"), 30);
  EXPECT_EQ(pebbl_get("", "WIDTH"), 640);
}

TEST_F(PebblModel, PoppingClearsTheHoverAndClickOfTheDialogBelow) {
  pebbl_widget("a", "", 0, 0);
  pebbl_set("a", "HOVER", "1");
  pebbl_set("a", "CLICKED", "1");
  pebbl_push_dialog(0, 0, 50, 50, 0);
  pebbl_widget("b", "", 0, 0);
  // Popping the second dialog resets HOVER and CLICKED, both set to 1 before the push, in the
  // dialog now on top.
  pebbl_pop_dialog();
  EXPECT_EQ(pebbl_get("a", "HOVER"), 0);
  EXPECT_EQ(pebbl_get("a", "CLICKED"), 0);
}

TEST_F(PebblModel, HidingAFrameHidesEverythingUpToAndWithItsUnframe) {
  // outer [ a, inner [ b ], c ] d
  const char* frames[][2] = {{"outer", "FRAME"},    {"a", "WIDGET"},       {"inner", "FRAME"},
                             {"b", "WIDGET"},       {"uInner", "UNFRAME"}, {"c", "WIDGET"},
                             {"uOuter", "UNFRAME"}, {"d", "WIDGET"}};
  // Each entry is created as a generic widget and then retyped, so the frames here differ from it
  // only in TYPE.
  for (auto& f : frames) {
    pebbl_widget(f[0], "", 0, 0);
    pebbl_set(f[0], "TYPE", f[1]);
  }
  pebbl_set("b", "HIDE", "1");
  pebbl_set("a", "CLICKED", "1");
  pebbl_set("d", "CLICKED", "1");

  // Hiding "outer" runs forward in layout order, counting nested frames, up to its matching
  // "uOuter"; the inner unframe does not stop it. Hidden widgets also lose CLICKED, while "d",
  // outside the range, keeps it.
  pebbl_hide("outer", 1);
  for (const char* id : {"outer", "a", "inner", "b", "uInner", "c", "uOuter"}) {
    EXPECT_EQ(pebbl_get(id, "HIDE"), 1) << id;
  }
  EXPECT_EQ(pebbl_get("d", "HIDE"), 0);
  EXPECT_EQ(pebbl_get("a", "CLICKED"), 0);
  EXPECT_EQ(pebbl_get("d", "CLICKED"), 1);

  // Showing it again shows everything inside, whatever it was before.
  pebbl_hide("outer", 0);
  // Showing sets HIDE to 0 across the whole range, so "b", hidden on its own before, is shown too.
  for (const char* id : {"outer", "a", "inner", "b", "uInner", "c", "uOuter"}) {
    EXPECT_EQ(pebbl_get(id, "HIDE"), 0) << id;
  }

  // The inner frame alone stops at its own unframe; a plain widget is just itself.
  pebbl_hide("inner", 1);
  EXPECT_EQ(pebbl_get("b", "HIDE"), 1);
  EXPECT_EQ(pebbl_get("uInner", "HIDE"), 1);
  EXPECT_EQ(pebbl_get("c", "HIDE"), 0);
  EXPECT_EQ(pebbl_get("uOuter", "HIDE"), 0);
  // Hiding a widget that is not a frame touches only that widget.
  pebbl_hide("d", 1);
  EXPECT_EQ(pebbl_get("d", "HIDE"), 1);
  EXPECT_EQ(pebbl_get("uOuter", "HIDE"), 0);
}

TEST(PebblItems, ItemsAreTheBarSeparatedPieces) {
  struct Case {
    const char* text;
    int index;
    const char* item;
  } cases[] = {
      {"a|b|c", 0, "a"}, {"a|b|c", 1, "b"}, {"a|b|c", 2, "c"},  {"a|b|c", 3, ""}, {"a|b|c", -1, ""},
      {"", 0, ""},       {"abc", 0, "abc"}, {"a||c", 1, ""},    {"a||c", 2, "c"}, {"a|", 1, ""},
      {"|b", 0, ""},     {"|b", 1, "b"},    {"x|y", 99999, ""},
  };
  // Pieces are split at '|', empty ones included: "a||c" has "" at 1, "a|" has "" at 1, and "|b"
  // has "" at 0. An index below 0 or past the last piece gives an empty string.
  for (const Case& c : cases) {
    EXPECT_EQ(Str(pebbl_item(c.text, c.index)), c.item) << c.text << " " << c.index;
  }
}

TEST_F(PebblModel, ItemOfAWidget) {
  pebbl_widget("list", "x|y", 0, 0);
  EXPECT_EQ(pebbl_item_of("list", 1), "y");
  EXPECT_EQ(pebbl_item_of("list", 2), "");
  // A missing widget gives "0" here, unlike pebbl_get_text, which gives an empty string for one.
  EXPECT_EQ(pebbl_item_of("missing", 0), "0");
}

TEST_F(PebblModel, LinksCopyAfterEachShowInTheirOrder) {
  pebbl_widget("a", "alpha", 0, 0);
  pebbl_widget("b", "beta", 0, 0);
  pebbl_widget("c", "gamma", 0, 0);
  pebbl_set("a", "SELECT", "7");
  // Links copy only when pebbl_show runs, as the "gamma" check before the show confirms. They run
  // in declaration order, so "c" receives "alpha" through "b" in a single show. A number copied
  // into a text property prints it: SELECT 7 becomes the title "7".
  pebbl_link("a", "TEXT", "b", "TEXT");
  pebbl_link("b", "TEXT", "c", "TEXT");
  pebbl_link("a", "SELECT", "c", "COUNT");
  pebbl_link("a", "SELECT", "", "TEXT");  // the dialog's title
  EXPECT_EQ(pebbl_get_text("c", "TEXT"), "gamma");
  pebbl_show(0);
  EXPECT_EQ(pebbl_get_text("b", "TEXT"), "alpha");
  EXPECT_EQ(pebbl_get_text("c", "TEXT"), "alpha");
  EXPECT_EQ(pebbl_get("c", "COUNT"), 7);
  EXPECT_EQ(pebbl_get_text("", "TEXT"), "7");
  vxl::ShowScreen();
}

// ---- user widgets ---------------------------------------------------------------------------

std::vector<std::string> g_messages;

// Records id:message:info with info as it arrived, then overwrites info with "answered" so a test
// can tell whether the procedure ran.
void Recorder(const StringValue& id, const StringValue& message, StringValue& info) {
  g_messages.push_back(Str(id) + ":" + Str(message) + ":" + Str(info));
  info = "answered";
}

TEST_F(PebblModel, UserWidgetsGetInitSendAndDestroy) {
  g_messages.clear();
  pebbl_user_widget("u1", "DIAL", Recorder, 30, 30);
  // Creating a user widget sends INIT with empty info straight away.
  EXPECT_EQ(g_messages, (std::vector<std::string>{"u1:INIT:"}));
  EXPECT_EQ(pebbl_get_text("u1", "TYPE"), "DIAL");
  EXPECT_EQ(pebbl_get_text("u1", "TEXT"), "");
  StringValue info = "question";
  pebbl_send("u1", "PING", info);
  EXPECT_EQ(info, "answered");

  // Only the top dialog's widgets hear about its end. (Widgets of an unknown
  // kind without a procedure stay in the top dialog here: handling one, as
  // the pop's hover reset of the dialog below does, is the error screen.)
  pebbl_push_dialog(0, 0, 50, 50, 0);
  pebbl_user_widget("v", "DIAL", Recorder, 10, 10);
  pebbl_user_widget_plain("plain", "GAUGE", 30, 30);
  pebbl_user_widget("noProc", "DIAL", nullptr, 30, 30);
  EXPECT_EQ(pebbl_get_text("plain", "TYPE"), "GAUGE");
  info = "question";
  // None of these sends reaches a procedure. "plain" and "noProc" have none, "nobody" does not
  // exist, and "u1" is in the dialog below, so info stays "question".
  pebbl_send("plain", "PING", info);  // no procedure
  pebbl_send("noProc", "PING", info);
  pebbl_send("nobody", "PING", info);
  pebbl_send("u1", "PING", info);  // in the dialog below
  EXPECT_EQ(info, "question");

  g_messages.clear();
  pebbl_pop_dialog();
  // Each pop sends DESTROY only to the popped dialog's user widgets that have a procedure.
  EXPECT_EQ(g_messages, (std::vector<std::string>{"v:DESTROY:"}));
  g_messages.clear();
  pebbl_pop_dialog();
  EXPECT_EQ(g_messages, (std::vector<std::string>{"u1:DESTROY:"}));
  EXPECT_EQ(pebbl_dialog_count(), 0);
}

TEST_F(PebblModel, OverDialogTestsTheLastDrawnOuterRectangle) {
  // The outer rectangle covers x 100 to 299 and y 100 to 249. A 100 x 100 box from the origin ends
  // at 99 and misses, while one of 101 reaches pixel 100 and hits. Boxes starting at x 300 or y
  // 250 lie just outside. The rectangle comes from the last show, so a show runs first.
  pebbl_resize_dialog(100, 100, 200, 150);
  pebbl_show(0);
  vxl::ShowScreen();
  struct Case {
    int x, y, w, h, want;
  } cases[] = {
      {0, 0, 100, 100, 0}, {0, 0, 101, 101, 1},   {299, 249, 5, 5, 1},
      {300, 100, 5, 5, 0}, {100, 250, 10, 10, 0}, {150, 150, 1, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pebbl_over_dialog(c.x, c.y, c.w, c.h), c.want) << c.x << "," << c.y;
  }
  // With a title bar the outer rectangle grows by the title height + 4
  // (the control height 16 is above the 8-pixel font).
  pebbl_set("", "TEXT", "Title");
  pebbl_show(0);
  vxl::ShowScreen();
  // The title adds 16 + 4 = 20 rows, so row 269 is the bottom row and row 270 is outside.
  EXPECT_EQ(pebbl_over_dialog(100, 269, 1, 1), 1);
  EXPECT_EQ(pebbl_over_dialog(100, 270, 1, 1), 0);
}

TEST(PebblSettings, KerningAndOtherSettingsAreKept) {
  pebbl_set_kerning(0);
  EXPECT_EQ(pebbl_kerning(), 0);
  pebbl_set_kerning(1);
  EXPECT_EQ(pebbl_kerning(), 1);
  pebbl_set_caret_colour(0x00ff00);
  EXPECT_EQ(pebbl_caret_colour(), 0x00ff00);
  pebbl_set_caret_colour(0);
  pebbl_set_touch_mode(1.0);
  EXPECT_EQ(pebbl_touch_mode(), 1.0);
  pebbl_set_touch_mode(0);
  // With touch mode off again, the keyboard reads as closed.
  EXPECT_EQ(pebbl_keyboard_open(), 0.0);
}

}  // namespace
