// Lists, combos and their drop-down, text field and file widget creation, and
// the item editing of lists, with real input frame by frame: list sizes,
// selection and clearing below the last item, SCROLL held inside the list, a
// page smaller than a row, the drop-down kept on the screen, closed by a
// click outside or by choosing a row, a combo without items, a drop-down
// opened with and without a selection, insertion and deletion (past the end, empty).
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/gui/input_support.h"

namespace pebbl_test {
namespace {

using vxl::StringValue;

class PebblLists : public PebblInputTest {
 protected:
  void SetUp() override {
    PebblInputTest::SetUp();
    InstallFrameHook();
  }
  void TearDown() override {
    PebblInputTest::TearDown();
    int w = 0, h = 0;
    vxl::ScreenSize(&w, &h);
    if (w != 640 || h != 480) vxl::SetScreen(640, 480, 0);
  }
  static void ClickWidget(const char* id, int rx, int ry) {
    const int x = Widget(id).XPOS, y = Widget(id).YPOS;
    ClickAt(x + rx, y + ry);
  }
  static void MouseAway() {
    int w = 0, h = 0;
    vxl::ScreenSize(&w, &h);
    ASSERT_TRUE(MoveMouse(w - 10, h - 10));
  }
};

// ---- creation ------------------------------------------------------------------------------

TEST_F(PebblLists, CreationChoosesTheSizes) {
  pebbl_push_dialog(0, 0, 640, 480, 0);
  pebbl_list("l50", "a|b", 80, 50);     // whole rows of 24 and the border: 48 + 4
  pebbl_list("l0", "a|b", 80, 0);       // four rows
  pebbl_list("lw", "ab||abcd|", 0, 0);  // empty items do not count
  pebbl_list("none", "", 80, 0);        // nothing to select
  pebbl_combo("cb", "x|y", 60, 0);      // one row: fh chosen, then sized like a list
  pebbl_text("tx", "multi", 100, 60);
  pebbl_single_text("st", "one", 100);
  pebbl_number_text("nt", "12", 100);
  pebbl_file("f", "/home/a/b.txt", "", 0, 0);

  const struct {
    const char* id;
    const char* type;
    int width, height;
  } cases[] = {
      {"l50", "LIST", 80, 52},       {"l0", "LIST", 80, 100},       {"lw", "LIST", 8 * 7, 100},
      {"none", "LIST", 80, 100},     {"cb", "COMBO", 60, 28},       {"tx", "TEXT", 100, 60},
      {"st", "SINGLETEXT", 100, 24}, {"nt", "NUMBERTEXT", 100, 24}, {"f", "FILE", 12 * 8, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(Str(Widget(c.id).TYPE), c.type);
    EXPECT_EQ(Widget(c.id).WIDTH, c.width);
    EXPECT_EQ(Widget(c.id).HEIGHT, c.height);
  }
  EXPECT_EQ(Widget("lw").COUNT, 2);
  EXPECT_EQ(Widget("lw").scrollMax, 2);
  EXPECT_EQ(Widget("lw").SELECT, 0);
  EXPECT_EQ(Widget("none").SELECT, -1);
  EXPECT_EQ(Widget("none").COUNT, 0);
}

// ---- lists ---------------------------------------------------------------------------------

TEST_F(PebblLists, AClickSelectsARowAndBelowTheLastItemClears) {
  pebbl_push_dialog(0, 0, 640, 480, 0);
  pebbl_list("l", "a|b|c", 80, 0);  // four rows of 24
  pebbl_set("l", "SELECT", "1");
  Show();
  Present();

  ClickWidget("l", 10, kRowH + 12);  // the second row
  EXPECT_EQ(Widget("l").CLICKED, 1) << "also on the row already selected";
  EXPECT_EQ(Widget("l").SELECT, 1);
  EXPECT_EQ(Widget("l").HOVER, 1);
  Present();
  Show();
  EXPECT_EQ(Widget("l").CLICKED, 0);
  Present();

  ClickWidget("l", 10, 3 * kRowH + 10);  // the fourth row holds no item
  EXPECT_EQ(Widget("l").CLICKED, 1);
  EXPECT_EQ(Widget("l").SELECT, -1);
  Present();
  MouseAway();
  Show();
  EXPECT_EQ(Widget("l").HOVER, -1);
}

TEST_F(PebblLists, ScrollStaysInsideTheListAndAPageIsAtLeastOneRow) {
  pebbl_push_dialog(0, 0, 640, 480, 0);
  pebbl_list("l", "0|1|2|3|4|5|6|7|8|9", 80, 0);  // four rows visible
  pebbl_text("t", "1\n2\n3\n4\n5\n6", 100, 60);
  MouseAway();
  const struct {
    const char* scroll;
    int expected;
  } cases[] = {{"-5", 0}, {"-1", 0}, {"3", 3}, {"99", 6}};
  for (const auto& c : cases) {
    pebbl_set("l", "SCROLL", c.scroll);
    Show();
    EXPECT_EQ(Widget("l").scrollMax, 10 - 4);
    EXPECT_EQ(Widget("l").SCROLL, c.expected) << "SCROLL " << c.scroll;
    Present();
  }
  // Lower than one row (and a text lower than one line): the scroll bar's
  // page is one row, not a division by zero.
  pebbl_set("l", "HEIGHT", "10");
  pebbl_set("t", "HEIGHT", "5");
  for (int frame = 0; frame < 2; ++frame) {
    Show();
    Present();
  }
  EXPECT_EQ(Widget("l").scrollMax, 10);
  EXPECT_GT(Widget("t").scrollMax, 0);
}

// ---- combos --------------------------------------------------------------------------------

// What the drop-down looked like in its first frame.
struct DropDown {
  int x = 0, y = 0, width = 0;
  int select = -99, scroll = -99, count = -99;
};

std::function<void()> Observe(DropDown* seen) {
  return [seen] {
    const PebblDialog& d = TopDialog();
    seen->x = d.XPOS;
    seen->y = d.YPOS;
    seen->width = d.body.WIDTH;
    if (HasWidget("lst")) {
      seen->select = Widget("lst").SELECT;
      seen->scroll = Widget("lst").SCROLL;
      seen->count = Widget("lst").COUNT;
    }
  };
}

std::function<bool(int*, int*)> At(int x, int y) {
  return [x, y](int* px, int* py) {
    *px = x;
    *py = y;
    return true;
  };
}

TEST_F(PebblLists, TheDropDownStaysOnTheScreenAndAClickOutsideClosesIt) {
  vxl::SetScreen(800, 600, 0);
  // The content area starts at x = 790: the combo wraps onto its own row there.
  pebbl_push_dialog(787, 100, 200, 200, 0);
  pebbl_combo("cb", "red|green|blue", 40, 0);
  pebbl_set("cb", "SELECT", "1");
  MouseAway();
  Show();
  Present();
  ASSERT_EQ(Widget("cb").XPOS, 790);
  const int comboY = Widget("cb").YPOS;

  DropDown seen;
  {
    const ModalClick outside(1, At(100, 300), Observe(&seen));
    ClickWidget("cb", 2, 5);
    EXPECT_EQ(outside.mostDialogs(), 2) << "the drop-down opened";
  }
  // The list opens at x = min(800 - 16, 790) = 784; its dialog starts one
  // pixel further left and up.
  EXPECT_EQ(seen.x, 784 - 1);
  EXPECT_EQ(seen.y, comboY - 1);
  EXPECT_EQ(seen.select, 1);
  EXPECT_EQ(seen.scroll, 0) << "all three items fit: nothing to scroll";
  EXPECT_EQ(pebbl_dialog_count(), 1);
  EXPECT_EQ(Widget("cb").SELECT, 1) << "closed outside: unchanged";
  EXPECT_EQ(Widget("cb").CLICKED, 0);
}

TEST_F(PebblLists, ChoosingARowInTheDropDownSelectsIt) {
  pebbl_push_dialog(10, 10, 300, 200, 0);
  pebbl_combo("cb", "red|green|blue", 100, 0);
  MouseAway();
  Show();
  Present();

  DropDown seen;
  {
    // The third row of the list, once the drop-down has placed it.
    const ModalClick row(
        1,
        [](int* x, int* y) {
          if (!HasWidget("lst") || Widget("lst").XPOS == 0) return false;
          *x = Widget("lst").XPOS + 10;
          *y = Widget("lst").YPOS + 2 * kRowH + 12;
          return true;
        },
        Observe(&seen));
    ClickWidget("cb", 10, 5);
  }
  EXPECT_EQ(seen.count, 3);
  EXPECT_EQ(Widget("cb").SELECT, 2);
  EXPECT_EQ(Widget("cb").CLICKED, 1) << "the frame in which the choice was made";
  Present();
  Show();
  EXPECT_EQ(Widget("cb").CLICKED, 0);
}

TEST_F(PebblLists, AComboWithoutItemsNeverOpens) {
  pebbl_push_dialog(10, 10, 300, 200, 0);
  pebbl_combo("cb", "", 100, 0);
  MouseAway();
  Show();
  Present();
  const ModalClick never(1, At(5, 5));
  ClickWidget("cb", 10, 5);
  Present();
  EXPECT_EQ(never.mostDialogs(), 1);
  EXPECT_EQ(Widget("cb").SELECT, -1);
  EXPECT_EQ(Widget("cb").CLICKED, 0);
}

TEST_F(PebblLists, TheDropDownShowsTheSelectedItemFirst) {
  // Low on the screen: ten items, room for four rows, so the list scrolls
  // (at most 10 - 4 rows). With no selection it starts at its top.
  const struct { int select, scroll; } cases[] = {{-1, 0}, {5, 5}, {9, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "SELECT " << c.select);
    PopAll();
    pebbl_push_dialog(10, 380, 300, 90, 0);
    pebbl_combo("cb", "0|1|2|3|4|5|6|7|8|9", 100, 0);
    pebbl_set("cb", "SELECT", StringValue(c.select));
    MouseAway();
    Show();
    Present();

    DropDown seen;
    {
      const ModalClick outside(1, At(500, 100), Observe(&seen));
      ClickWidget("cb", 10, 5);
      EXPECT_EQ(outside.mostDialogs(), 2);
    }
    EXPECT_EQ(seen.select, c.select);
    EXPECT_EQ(seen.scroll, c.scroll);
    EXPECT_EQ(seen.count, 10);
    EXPECT_EQ(Widget("cb").SELECT, c.select);
    EXPECT_EQ(Widget("cb").CLICKED, 0);
    Present();
  }
}

// ---- item editing --------------------------------------------------------------------------

TEST_F(PebblLists, InsertingKeepsTheSelectedItemSelected) {
  const struct {
    const char* items;
    int select;
    const char* item;
    int index;
    const char* text;
    int selectAfter, count;
  } cases[] = {
      // An empty item reads <null>.
      {"a|b|c", 1, "", 0, "<null>|a|b|c", 2, 4},
      {"a|b|c", 1, "x", 1, "a|x|b|c", 2, 4},
      {"a|b|c", 1, "x", 2, "a|b|x|c", 1, 4},
      // No item 3 or -1: appended.
      {"a|b|c", 1, "x", 3, "a|b|c|x", 1, 4},
      {"a|b|c", 1, "x", -1, "a|b|c|x", 1, 4},
      {"", -1, "x", 0, "x", -1, 1},
      // An item holding "|" is two items; one of only "|" is none.
      {"a|b", 0, "x|y", 0, "x|y|a|b", 2, 4},
      {"a|b", 1, "|", 0, "||a|b", 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.items << " insert " << c.item << " at " << c.index);
    PopAll();
    pebbl_push_dialog(0, 0, 640, 480, 0);
    pebbl_list("l", c.items, 80, 0);
    pebbl_set("l", "SELECT", StringValue(c.select));
    pebbl_list_insert("l", c.item, c.index);
    EXPECT_EQ(Str(Widget("l").TEXT), c.text);
    EXPECT_EQ(Widget("l").SELECT, c.selectAfter);
    EXPECT_EQ(Widget("l").COUNT, c.count);
  }
}

TEST_F(PebblLists, DeletingMovesTheSelectionByTheRemovedItem) {
  const struct {
    const char* items;
    int select;
    int index;
    const char* text;
    int selectAfter, count;
  } cases[] =
      {
          {"a|b|c", 2, 10, "a|b", 1, 2},  // past the end: c goes, and with it the selection
          {"a|b|c", 1, 10, "a|b", 1, 2}, {"a|b|c", 2, 0, "b|c", 1, 2},
          {"a|b|c", 0, 0, "b|c", -1, 2}, {"a|b|c", 0, 1, "a|c", 0, 2},
          {"a|b|c", 1, -1, "", -1, 0},  // a negative index empties the list
          {"", -1, 0, "", -1, 0},       // nothing to delete
          {"", -1, 5, "", -1, 0},
      };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.items << " delete " << c.index);
    PopAll();
    pebbl_push_dialog(0, 0, 640, 480, 0);
    pebbl_list("l", c.items, 80, 0);
    pebbl_set("l", "SELECT", StringValue(c.select));
    pebbl_list_delete("l", c.index);
    EXPECT_EQ(Str(Widget("l").TEXT), c.text);
    EXPECT_EQ(Widget("l").SELECT, c.selectAfter);
    EXPECT_EQ(Widget("l").COUNT, c.count);
  }
  // Item editing of a widget that does not exist creates nothing.
  pebbl_list_insert("ghost", "x", 0);
  pebbl_list_delete("ghost", 0);
  EXPECT_FALSE(HasWidget("ghost"));
}

}  // namespace
}  // namespace pebbl_test
