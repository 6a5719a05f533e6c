// The stock dialogs (message box, on-screen keyboard, file picker, colour
// picker) and the game's message and query dialogs, each run through its own
// frame loop in a real window and answered with real input: a FrameScript
// attached to the frames warps the pointer onto a widget and presses and
// releases the button through the X server, waiting for SDL to report each
// change. Expected sizes and positions are worked out from the layout rules
// with the built-in 8 x 8 font and the game's control height of 24.
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "game/data/hiscore_service.h"
#include "game/ui/dialogs.h"
#include "game/ui/pointer.h"
#include "game/shell/game.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/core/files.h"
#include "runtime/core/text.h"
#include "runtime/gfx/font.h"
#include "runtime/gfx/renderer.h"
#include "runtime/input/input.h"
#include "tests/support/window_environment.h"
#include "tests/unit/core/temp_folder.h"
#include "tests/unit/gui/frame_script.h"
#include "tests/unit/hiscore_service/loopback_http.h"

namespace {

using quarx_test::FrameScript;
using quarx_test::Placed;
using quarx_test::PlacedWidget;
using vxl::StringValue;

// Called during static initialisation, so the window environment is registered before main runs
// and before any test below opens a dialog.
const auto* const g_env = quarx_test::AddWindowEnvironment();

// ---- helpers ------------------------------------------------------------------------------

int RowHeight() {
  // A list row is as tall as the taller of the glyph height and the control height. With the 8 x 8
  // font and the height of 24 that SetUp sets, every row is 24 pixels.
  int fw = 0, fh = 0;
  vxl::GlyphSize(&fw, &fh);
  return std::max(fh, pebbl_control_height());
}

// Copies the toolkit's string into a std::string, so the value stays valid after the dialog it
// came from is gone. The default property TEXT is a widget's caption or content.
std::string Text(const char* id, const char* property = "TEXT") {
  return pebbl_get_text(id, property).c_str();
}
// Numeric properties come back as doubles and are cut to int here. Positions and sizes are pixels,
// and flags such as HIDE or READONLY read as 0 or 1.
int Int(const char* id, const char* property) {
  return static_cast<int>(pebbl_get(id, property));
}
// A widget counts as present while its TYPE reads back non-empty. The keyboard tests use this
// after a rebuild to tell which key set is on screen.
bool Exists(const StringValue& id) {
  return !pebbl_get_text(id, "TYPE").empty();
}

// Row `row` of a list of the top dialog (its first visible row is row 0).
void ClickRow(FrameScript& s, const char* list, int row) {
  // The point is 10 pixels in from the list's left edge and half a row down into the wanted row.
  // For row 2 with 24-pixel rows, y = top + 48 + 12 = top + 60. While the list has not been
  // placed, the locator returns false and sets no point.
  s.ClickAt(std::string(list) + " row " + std::to_string(row), [list, row](int* x, int* y) {
    const Placed p = PlacedWidget(list);
    if (!p.found) return false;
    const int rowH = RowHeight();
    *x = p.x + 10;
    *y = p.y + row * rowH + rowH / 2;
    return true;
  });
}

// Tab `index` of the tab bar "tab": tabs are laid side by side from the bar's
// left edge, each max(control height, caption width + fw) wide.
void ClickTab(FrameScript& s, int index) {
  // Widths are added up from the left until the wanted index is reached. With captions 40 and 16
  // wide and fw 8, the tabs are max(24, 48) = 48 and max(24, 24) = 24 wide, so tab 1's middle is
  // 48 + 12 = 60 from the bar's left edge.
  s.ClickAt("tab " + std::to_string(index), [index](int* x, int* y) {
    const Placed p = PlacedWidget("tab");
    if (!p.found) return false;
    int fw = 0, fh = 0;
    vxl::GlyphSize(&fw, &fh);
    const StringValue tabs = pebbl_get_text("tab", "TEXT");
    int left = 0;
    // The loop has no bound other than reaching index, so index must name a tab that exists.
    for (int i = 0;; ++i) {
      const int tw = std::max(pebbl_control_height(), pebbl_text_width(pebbl_item(tabs, i)) + fw);
      if (i == index) {
        *x = p.x + left + tw / 2;
        break;
      }
      left += tw;
    }
    *y = p.y + p.height / 2;
    return true;
  });
}

// The character keys of the top dialog: ids of two characters starting with "b".
std::set<std::string> KeyIds() {
  // This keeps only two-character ids beginning with 'b', which leaves out btOK, btCancel, bShift,
  // tx_text and tab. When no dialog is returned, the d check leaves the set empty.
  std::set<std::string> keys;
  const PebblDialog* d = pebbl_dialog(pebbl_dialog_count() - 1);
  for (int i = 0; d && i < d->order.Size(); ++i) {
    const StringValue& id = d->order[i].id;
    if (id.length() == 2 && id[0] == 'b') keys.insert(std::string(id.c_str(), 2));
  }
  return keys;
}

// Dereferences the last dialog without a check, so this may only be called while at least one
// dialog is open, as it is inside the script's steps.
const PebblDialog& TopDialog() {
  return *pebbl_dialog(pebbl_dialog_count() - 1);
}

// Runs a modal call with the script attached to its frames; the script must
// have run to its end by the time the call returns.
template <class Call>
auto RunScripted(FrameScript& script, Call call) {
  // Attaching before the modal call lets the script's steps run inside that call's frame loop.
  // Detaching afterwards stops it driving any later frames. The Finished check catches a dialog
  // that closed before every step ran, and Pending goes into the failure message.
  script.Attach();
  auto result = call();
  script.Detach();
  EXPECT_TRUE(script.Finished()) << "returned before: " << script.Pending();
  return result;
}

// Resolves symbolic links so that paths compare equal to the resolved working directory the picker
// is expected to report. If resolution fails, the result is an empty string, which callers assert
// against.
std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? buffer : "";
}

// A real window at 640 x 480 with the game's toolkit settings, no dialog
// open, no button held and the locale of the test run restored afterwards.
class StockTest : public ::testing::Test {
 protected:
  // The frame-rate and auto-pause settings are put in place before any dialog runs its frame loop.
  void SetUp() override {
    vxl::SetFrameRate(-1);
    vxl::SetAutoPauseFlag(0);
    // LANG is saved together with whether it was set at all, so TearDown can restore a missing
    // variable as missing. It is then forced to C so the stock captions are the English ones the
    // tests expect.
    const char* lang = std::getenv("LANG");
    hadLang_ = lang != nullptr;
    if (lang) lang_ = lang;
    setenv("LANG", "C", 1);
    // Every worked position in this file assumes a control height of 24.
    pebbl_set_control_height(24);
    // A button still held from an earlier test would count as a press in the first dialog, so it
    // is released before anything opens.
    ReleaseButton();
    ASSERT_EQ(pebbl_dialog_count(), 0);
    int w = 0, h = 0;
    vxl::ScreenSize(&w, &h);
    // The screen is changed only when it differs, which leaves the window alone in the usual case.
    if (w != 640 || h != 480) vxl::SetScreen(640, 480, 0);
  }
  // A failed test can leave its dialog open or the button down. Clearing both keeps the next
  // SetUp's dialog-count assertion from failing for the wrong reason.
  void TearDown() override {
    ReleaseButton();
    while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
    if (hadLang_) {
      setenv("LANG", lang_.c_str(), 1);
    } else {
      unsetenv("LANG");
    }
  }
  // Up to 300 rounds are made: each sends a button-up through the X server, then calls ShowScreen
  // before the SDL button state is read again.
  static void ReleaseButton() {
    vxl::ShowScreen();
    for (int i = 0; i < 300 && (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(1)); ++i) {
      quarx_test::Xdo("mouseup 1");
      vxl::ShowScreen();
    }
  }

  // Set apart from lang_ because an empty string and an unset variable must be restored
  // differently.
  bool hadLang_ = false;
  std::string lang_;
};

// ---- message box --------------------------------------------------------------------------

TEST_F(StockTest, MessageBoxWithoutYesNoShowsOneCentredOk) {
  // d = max(640 / 3, 220) = 220. Title bar 24 + 4, inset 3: the text (24 high)
  // at 31, the spacer's line break adds 24 + 2, so the buttons sit 57 below the
  // dialog's top and the box shrinks to 57 + 32 = 89, centred: (480 - 89) / 2.
  // The 130-wide button frame is centred in 214, the 64-wide OK in the frame:
  // 210 + 3 + 42 + 33 = 288, so OK's middle is the screen's middle.
  FrameScript s;
  // The dialog is copied while it is open, because once the call returns the dialog count is 0 and
  // TopDialog may not be used.
  PebblDialog shown;
  int okX = 0, okY = 0, okW = 0, noHidden = 0;
  std::string ok;
  s.Frames(2).Do("look", [&] {
    shown = TopDialog();
    ok = Text("bt_yes");
    okX = Int("bt_yes", "XPOS");
    okY = Int("bt_yes", "YPOS");
    okW = Int("bt_yes", "WIDTH");
    // HIDE reads 1 for a hidden widget, so without yes and no only bt_yes, captioned OK, is on
    // screen.
    noHidden = Int("bt_no", "HIDE");
  });
  s.Click("bt_yes");
  const int result = RunScripted(s, [] { return pebbl_msgbox("Hello", 0, "Note"); });
  // OK answers 1, just as Yes does in the yes/no case.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ok, "OK");
  EXPECT_EQ(noHidden, 1);
  EXPECT_EQ(std::string(shown.body.TEXT.c_str()), "Note");
  EXPECT_EQ(shown.MOVEABLE, 1);
  EXPECT_EQ(shown.body.WIDTH, 220);
  EXPECT_EQ(shown.body.HEIGHT, 89);
  EXPECT_EQ(shown.XPOS, 210);
  // (480 - 89) / 2 = 391 / 2, which gives 195 in integer division.
  EXPECT_EQ(shown.YPOS, 195);
  EXPECT_EQ(okX, 288);
  // 288 + 64 / 2 = 320, half of the 640-pixel screen.
  EXPECT_EQ(okX + okW / 2, 320);
  EXPECT_EQ(okY, 195 + 57);
  EXPECT_EQ(pebbl_dialog_count(), 0);
}

// The captions are read from LANG when the box opens. Each case sets LANG just before its call,
// and TearDown puts back the caller's value.
TEST_F(StockTest, MessageBoxCaptionsFollowTheLocaleAndAnswerYesOrNo) {
  const struct {
    const char* lang;
    const char* yes;
    const char* no;
    bool clickYes;
  } cases[] = {
      {"de_DE.UTF-8", "Ja", "Nein", true},
      {"es_ES", "Si", "No", false},
      {"it_IT", "Si", "No", true},
      {"fr_FR.UTF-8", "Oui", "Non", false},
      {"C", "Yes", "No", true},
      {"en_GB", "Yes", "No", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    setenv("LANG", c.lang, 1);
    FrameScript s;
    std::string yes, no;
    int yesX = 0, noX = 0;
    s.Do("look", [&] {
      yes = Text("bt_yes");
      no = Text("bt_no");
      yesX = Int("bt_yes", "XPOS");
      noX = Int("bt_no", "XPOS");
    });
    // Cases alternate between clicking yes and no, so every locale is checked with both answers
    // across the table.
    s.Click(c.clickYes ? "bt_yes" : "bt_no");
    const int result = RunScripted(s, [] { return pebbl_msgbox("Sure?", 1, "Question"); });
    EXPECT_EQ(result, c.clickYes ? 1 : 0);
    EXPECT_EQ(yes, c.yes);
    EXPECT_EQ(no, c.no);
    // Both 64-pixel buttons fill the centred 130-pixel frame: 210 + 3 + 42.
    EXPECT_EQ(yesX, 255);
    // No sits 64 + 2 pixels to the right of Yes: one button width plus a 2-pixel gap.
    EXPECT_EQ(noX, 255 + 66);
  }
}

// ---- on-screen keyboard -------------------------------------------------------------------

TEST_F(StockTest, KeyboardIsASquareOfTheScreenWithKeysToMatch) {
  // In each row, side is the smaller of the screen height and 400, and x and y centre the square.
  // For example, (800 - 400) / 2 = 200 and (600 - 400) / 2 = 100.
  const struct {
    int sw, sh;
    int side, x, y, key;
  } cases[] = {
      {320, 240, 240, 40, 0, 20},
      {800, 600, 400, 200, 100, 36},
      {640, 480, 400, 120, 40, 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh));
    // Each case changes the screen size, and the last line puts back 640 x 480 for the tests that
    // follow.
    vxl::SetScreen(c.sw, c.sh, 0);
    FrameScript s;
    PebblDialog shown;
    int keyW = 0, keyH = 0, controlHeight = 0;
    double open = 0;
    s.Do("look", [&] {
      shown = TopDialog();
      keyW = Int("bq", "WIDTH");
      keyH = Int("bq", "HEIGHT");
      // Read while the keyboard is open: it lowers the control height to 16 and then restores the
      // 24 from SetUp when it closes.
      controlHeight = pebbl_control_height();
      open = pebbl_keyboard_open();
    });
    s.Click("btCancel");
    // Cancel hands back the text the keyboard was given, unchanged.
    const StringValue result = RunScripted(s, [] { return pebbl_keyboard("hi", 0, 0, 1, 0); });
    EXPECT_EQ(std::string(result.c_str()), "hi");
    EXPECT_EQ(shown.body.WIDTH, c.side);
    EXPECT_EQ(shown.body.HEIGHT, c.side);
    EXPECT_EQ(shown.XPOS, c.x);
    EXPECT_EQ(shown.YPOS, c.y);
    EXPECT_EQ(keyW, c.key);
    EXPECT_EQ(keyH, c.key);
    EXPECT_EQ(controlHeight, 16);
    EXPECT_EQ(open, 1.0);
    // Both come back when the keyboard closes.
    EXPECT_EQ(pebbl_control_height(), 24);
    EXPECT_EQ(pebbl_keyboard_open(), 0.0);
    EXPECT_EQ(pebbl_dialog_count(), 0);
  }
  vxl::SetScreen(640, 480, 0);
}

TEST_F(StockTest, KeyboardUpperCasePageTypesOneCapitalThenGoesBackToLowerCase) {
  FrameScript s;
  int page = -1, selStart = -1, selEnd = -1;
  std::string tip;
  s.Do("look", [&] {
    // The keyboard opens on page 2, the lower-case letters. The tab bar's page 1 is the upper-case
    // page that ClickTab(s, 1) selects.
    page = Int("tab", "SELECT");
    selStart = Int("tx_text", "SELSTART");
    selEnd = Int("tx_text", "SELEND");
    tip = Text("bq", "TIPTEXT");
  });
  ClickTab(s, 1);
  // The page survives the rebuild that the tab change causes.
  s.Until("the ABC page",
          [] { return Int("tab", "SELECT") == 1 && Exists("bQ") && !Exists("bq"); });
  s.Click("bQ");
  s.Until("one capital, back on abc", [] {
    return Text("tx_text") == "Q" && Int("tab", "SELECT") == 2 && Exists("bq") && !Exists("bQ");
  });
  s.Click("bx");
  s.Until("a small letter", [] { return Text("tx_text") == "Qx"; });
  s.Click("btOK");
  // The given text is selected at the start, so the first key replaces it.
  const StringValue result = RunScripted(s, [] { return pebbl_keyboard("ab", 0, 0, 1, 0); });
  EXPECT_EQ(std::string(result.c_str()), "Qx");
  EXPECT_EQ(page, 2);
  EXPECT_EQ(selStart, 0);
  EXPECT_EQ(selEnd, 2);
  // Key bq carries its character as a tooltip.
  EXPECT_EQ(tip, "q");
}

// Each press of shift swaps pages 1 and 2, so three presses end on the upper-case page.
TEST_F(StockTest, KeyboardShiftTogglesBetweenTheLetterPages) {
  FrameScript s;
  s.Click("bShift");
  s.Until("ABC after shift", [] { return Int("tab", "SELECT") == 1 && Exists("bQ"); });
  s.Click("bShift");
  s.Until("abc after shift", [] { return Int("tab", "SELECT") == 2 && Exists("bq"); });
  s.Click("bShift");
  s.Until("ABC again", [] { return Int("tab", "SELECT") == 1 && Exists("bQ"); });
  s.Click("btCancel");
  // Cancel returns "keep me" even after the page changes, because no key was typed.
  const StringValue result = RunScripted(s, [] { return pebbl_keyboard("keep me", 1, 0, 0, 0); });
  EXPECT_EQ(std::string(result.c_str()), "keep me");
}

// Compared with the other keyboard calls, only the last argument is 1 here. It leaves a single tab
// "123", a NUMBERTEXT field and no shift key.
TEST_F(StockTest, NumbersOnlyKeyboardOffersOnlyTheNumericBlock) {
  FrameScript s;
  std::string tabs, type;
  int page = -1;
  std::set<std::string> keys;
  bool shift = true;
  s.Do("look", [&] {
    tabs = Text("tab");
    page = Int("tab", "SELECT");
    type = Text("tx_text", "TYPE");
    keys = KeyIds();
    shift = Exists("bShift");
  });
  s.Click("b7");
  // The given "12" starts out selected, so the first key press replaces all of it.
  s.Until("7 replaces the selected text", [] { return Text("tx_text") == "7"; });
  // The backspace key's id is "b" followed by character 8, matching "b\b" in the expected set.
  s.Click(StringValue("b") + vxl::Chr(8));
  s.Until("backspace", [] { return Text("tx_text").empty(); });
  s.Click("b5");
  s.Until("5", [] { return Text("tx_text") == "5"; });
  s.Click("btOK");
  const StringValue result = RunScripted(s, [] { return pebbl_keyboard("12", 0, 0, 1, 1); });
  EXPECT_EQ(std::string(result.c_str()), "5");
  EXPECT_EQ(tabs, "123");
  EXPECT_EQ(page, 0);
  EXPECT_EQ(type, "NUMBERTEXT");
  // Fourteen keys: the digits 0 to 9 plus "-", "e", "." and backspace.
  const std::set<std::string> expected = {"b7", "b8", "b9", "b-", "b4", "b5", "b6",
                                          "be", "b1", "b2", "b3", "b0", "b.", "b\b"};
  EXPECT_EQ(keys, expected);
  EXPECT_FALSE(shift);
}

TEST_F(StockTest, GermanLocaleCaptions) {
  // One LANG setting drives the captions of both the keyboard and the file picker below.
  setenv("LANG", "de_DE.UTF-8", 1);
  FrameScript k;
  std::string cancel;
  k.Do("look", [&] { cancel = Text("btCancel"); });
  k.Click("btCancel");
  RunScripted(k, [] { return pebbl_keyboard("", 0, 0, 1, 0); });
  EXPECT_EQ(cancel, "Abbrechen");

  FrameScript f;
  std::string title;
  f.Do("look", [&] { title = TopDialog().body.TEXT.c_str(); });
  f.Click("bt_cancel");
  RunScripted(f, [] { return pebbl_file_dialog(1, "*.*", 0); });
  EXPECT_EQ(title, "Datei ausw\xE4hlen:");
}

// ---- file picker ----------------------------------------------------------------------------

class FilePickerTest : public quarx_test::TempFolderTest {
 protected:
  // TempFolderTest supplies folder_. The tree has folders a and b, b/inner.txt, and at the root
  // top.txt, other.dat, a name containing "|" and a name that looks like a colour sprite id.
  void SetUp() override {
    TempFolderTest::SetUp();
    vxl::SetFrameRate(-1);
    vxl::SetAutoPauseFlag(0);
    pebbl_set_control_height(24);
    ASSERT_EQ(pebbl_dialog_count(), 0);
    int w = 0, h = 0;
    vxl::ScreenSize(&w, &h);
    if (w != 640 || h != 480) vxl::SetScreen(640, 480, 0);
    // Resolved once here so that every later comparison with Cwd() matches, even when the
    // temporary folder's path passes through a link.
    root_ = RealPath(folder_);
    ASSERT_FALSE(root_.empty());
    ASSERT_EQ(mkdir((root_ + "/a").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root_ + "/b").c_str(), 0755), 0);
    for (const char* name :
         {"b/inner.txt", "top.txt", "other.dat", "pipe|name.txt", "SPR_C255.txt"})
      quarx_test::WriteBytes(root_ + "/" + name, "x");
  }
  // Dialogs are popped before the base class removes the folder the picker may be showing.
  void TearDown() override {
    while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
    TempFolderTest::TearDown();
  }
  // The picker's current directory ends in "/", so comparisons are made against root + "/".
  static std::string Cwd() { return vxl::CurrentDirectory().c_str(); }

  std::string root_;
};

TEST_F(FilePickerTest, WalksFoldersAndReturnsThePickedFile) {
  ASSERT_EQ(chdir((root_ + "/a").c_str()), 0);
  const std::string root = root_;
  FrameScript s;
  std::string emptyFiles = "?", upOnly, rootDirs, rootFiles, title;
  // Folder a holds no files and no subfolders, so the folder list is just "..".
  s.Do("look in a", [&] {
    emptyFiles = Text("ls_file");
    upOnly = Text("ls_dir");
    title = TopDialog().body.TEXT.c_str();
  });
  // "..": the popup lists the folders; row 0 goes up.
  s.Click("ls_dir");
  ClickRow(s, "lst", 0);
  s.Until("up in the root folder", [root] { return Cwd() == root + "/" && Exists("ls_file"); });
  s.Do("look in the root", [&] {
    rootDirs = Text("ls_dir");
    rootFiles = Text("ls_file");
  });
  // Into "b" (row 2 after ".." and "a").
  s.Click("ls_dir");
  // The rows are "..", "a", "b" in that order, so row 2 enters b.
  ClickRow(s, "lst", 2);
  s.Until("in b", [root] { return Cwd() == root + "/b/" && Text("ls_file") == "inner.txt"; });
  // The path buttons: the last but one is the root folder again.
  s.Then("back by the path button", [] {
    int n = 0;
    while (Exists(StringValue("bt_br") + n)) ++n;
    return n >= 2;
  });
  s.ClickAt("the path button of the root folder", [](int* x, int* y) {
    int n = 0;
    while (Exists(StringValue("bt_br") + n)) ++n;
    const Placed p = PlacedWidget(StringValue("bt_br") + (n - 2));
    *x = p.x + p.width / 2;
    *y = p.y + p.height / 2;
    return p.found;
  });
  s.Until("root again", [root] { return Cwd() == root + "/" && Exists("ls_file"); });
  // The first file: a name with "|" in it is one row and comes back whole.
  ClickRow(s, "ls_file", 0);
  s.Until("the name in the field", [] { return Text("tx_file") == "pipe|name.txt"; });
  s.Click("bt_ok");
  // The picker returns an absolute path even though only the file name was clicked.
  const StringValue result = RunScripted(s, [] { return pebbl_file_dialog(1, "*.txt", 0); });
  EXPECT_EQ(std::string(result.c_str()), root_ + "/pipe|name.txt");
  EXPECT_EQ(emptyFiles, "");
  EXPECT_EQ(upOnly, "..");
  EXPECT_EQ(title, "Pick a file:");
  EXPECT_EQ(rootDirs, "..|a|b");
  // Files matching *.txt, sorted ignoring case; shown so that no name can split
  // the list or pass for a colour.
  EXPECT_EQ(rootFiles, "pipe\xA6name.txt| SPR_C255.txt|top.txt");
  EXPECT_EQ(Cwd(), root_ + "/a/") << "the picker goes back to where it started";
}

TEST_F(FilePickerTest, TheRootFolderHasOnePathComponent) {
  ASSERT_EQ(chdir("/"), 0);
  FrameScript s;
  std::string button0, second;
  bool button1 = true;
  s.Do("look at /", [&] {
    button0 = Text("bt_br0");
    button1 = Exists("bt_br1");
    // Item 1 of the root's folder list is the first real folder, after "..".
    second = vxl::Mid(pebbl_item_of("ls_dir", 1), 0, -1).c_str();
  });
  // ".." in the root stays there (it once indexed component -1 and ended the program).
  s.Click("ls_dir");
  // Row 0 at "/" is "..", which must leave the picker at "/".
  ClickRow(s, "lst", 0);
  s.Until("still at /", [] { return Cwd() == "/" && Exists("ls_dir"); });
  s.Click("bt_br0");
  s.Until("the / button stays at /", [] { return Cwd() == "/" && Exists("ls_dir"); });
  // The first real folder below the root.
  s.Click("ls_dir");
  ClickRow(s, "lst", 1);
  std::string reached;
  s.Until("one level down", [&] { return Cwd() != "/" && Exists("ls_dir"); });
  s.Do("where", [&] { reached = Cwd(); });
  s.Click("bt_cancel");
  const StringValue result = RunScripted(s, [] { return pebbl_file_dialog(1, "*.*", 0); });
  EXPECT_EQ(std::string(result.c_str()), "");
  EXPECT_EQ(button0, "/");
  EXPECT_FALSE(button1);
  ASSERT_FALSE(second.empty());
  // Reaching row 1 must put the picker in that folder, resolved, with a trailing slash.
  EXPECT_EQ(reached, RealPath("/" + second) + "/");
  // After cancel, the working directory is back at "/", where the test started.
  EXPECT_EQ(Cwd(), "/");
}

// Open mode accepts only existing names. Save mode adds the filter's extension unless the name
// already ends in it, in any case, and an empty name or an impossible path gives "".
TEST_F(FilePickerTest, OkChecksTheTypedName) {
  const struct {
    int open;
    const char* filter;
    const char* typed;
    const char* expected;  // relative to the folder; "" for no file
  } cases[] = {
      {1, "*.txt", "top.txt", "top.txt"},
      {1, "*.txt", "missing.txt", ""},
      {1, "*.txt", "", ""},
      {0, "*.txt", "new", "new.txt"},        // save: the filter's extension added
      {0, "*.txt", "Loud.TXT", "Loud.TXT"},  // already there, in any case
      {0, "*.*", "plain", "plain"},
      {0, "*.txt", "", ""},
      {0, "*.txt", "no/such/folder/x", ""},  // cannot be created
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.open ? " (open)" : " (save)"));
    FrameScript s;
    const std::string typed = c.typed;
    // Writing tx_file directly stands in for typing, so each case costs one step and one click.
    s.Do("type", [typed] { pebbl_set("tx_file", "TEXT", typed.c_str()); });
    s.Click("bt_ok");
    const int open = c.open;
    const char* filter = c.filter;
    const StringValue result =
        RunScripted(s, [open, filter] { return pebbl_file_dialog(open, filter, 0); });
    // Every non-empty answer must exist afterwards. That includes the save cases new.txt and
    // plain, which were not there before the dialog opened.
    const std::string expected = *c.expected ? root_ + "/" + c.expected : "";
    EXPECT_EQ(std::string(result.c_str()), expected);
    if (!expected.empty()) {
      EXPECT_TRUE(quarx_test::Exists(expected));
    }
  }
  // Cancel returns "" even when an existing name has been typed.
  FrameScript s;
  s.Do("type", [] { pebbl_set("tx_file", "TEXT", "top.txt"); });
  s.Click("bt_cancel");
  const StringValue result = RunScripted(s, [] { return pebbl_file_dialog(1, "*.txt", 0); });
  EXPECT_EQ(std::string(result.c_str()), "");
}

// ---- colour picker --------------------------------------------------------------------------

TEST_F(StockTest, ColourPickerStartsFromTheColourAndHDarkensOrLightens) {
  // A click at x on the 100-pixel slider "sl_H" sets (x - 5) / 91, stepped by
  // 0.01: x = 28 gives 0.25 (v = 0.5: every component halved), x = 73 gives
  // 0.75 (v = 1.5: every component half way to white).
  const struct {
    int start;
    int clickX;
    const char* h;
    int colour;
    const char* tx[4];
    bool ok;
  } cases[] = {
      {0x0000FF, 28, ".25", 127, {"127", "0", "0", "50"}, true},
      {0x00FF00, 73, ".75", 127 + 256 * 255 + 65536 * 127, {"127", "255", "127", "50"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    FrameScript s;
    double r = -1, g = -1, b = -1, h = -1;
    std::string tx[4], swatch, title;
    s.Do("look", [&] {
      r = pebbl_get("sl_R", "TEXT");
      g = pebbl_get("sl_G", "TEXT");
      b = pebbl_get("sl_B", "TEXT");
      h = pebbl_get("sl_H", "TEXT");
      tx[0] = Text("tx_R");
      tx[1] = Text("tx_G");
      tx[2] = Text("tx_B");
      tx[3] = Text("tx_H");
      swatch = Text("bt_col");
      title = TopDialog().body.TEXT.c_str();
    });
    const int clickX = c.clickX;
    s.ClickAt("sl_H", [clickX](int* x, int* y) {
      const Placed p = PlacedWidget("sl_H");
      *x = p.x + clickX;
      *y = p.y + p.height / 2;
      return p.found;
    });
    // The swatch's text is "SPR_C" followed by the colour in decimal, so it changes exactly when
    // the chosen colour changes.
    const std::string expectedSwatch = "SPR_C" + std::to_string(c.colour);
    const std::string expectedH = c.h;
    s.Until("the new colour", [expectedSwatch, expectedH] {
      return Text("sl_H") == expectedH && Text("bt_col") == expectedSwatch;
    });
    std::string after[4];
    s.Do("look again", [&] {
      after[0] = Text("tx_R");
      after[1] = Text("tx_G");
      after[2] = Text("tx_B");
      after[3] = Text("tx_H");
    });
    s.Click(c.ok ? "bt_ok" : "bt_cancel");
    const int start = c.start;
    const int result = RunScripted(s, [start] { return pebbl_colour_dialog(start); });
    // OK hands back the colour the slider made, while Cancel hands back the colour the picker
    // started with.
    EXPECT_EQ(result, c.ok ? c.colour : c.start);
    EXPECT_EQ(title, "Color Picker");
    EXPECT_EQ(swatch, "SPR_C" + std::to_string(c.start));
    // The sliders hold components as fractions: the low byte is red, the next is green and the top
    // byte is blue, each divided by 255.
    EXPECT_DOUBLE_EQ(r, (c.start & 0xFF) / 255.0);
    EXPECT_DOUBLE_EQ(g, ((c.start >> 8) & 0xFF) / 255.0);
    EXPECT_DOUBLE_EQ(b, ((c.start >> 16) & 0xFF) / 255.0);
    // H starts at 0.5, the point where the colour is neither darkened nor lightened.
    EXPECT_DOUBLE_EQ(h, 0.5);
    const std::string full = "255";
    EXPECT_EQ(tx[0], (c.start & 0xFF) ? full : "0");
    EXPECT_EQ(tx[1], (c.start & 0xFF00) ? full : "0");
    EXPECT_EQ(tx[2], (c.start & 0xFF0000) ? full : "0");
    EXPECT_EQ(tx[3], "50");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], c.tx[i]) << i;
  }
}

// ---- the game's message and query dialogs ---------------------------------------------------

TEST_F(StockTest, ShowMessageFillsTheScreenAndWaitsForItsButton) {
  // A whole TGame is built only to supply the setup that ShowMessage reads.
  auto game = std::make_unique<quarx::TGame>();
  std::string longText;
  // 100 lines of 8-pixel text cannot fit in the 412-pixel text area, which forces a scroll range.
  for (int i = 0; i < 100; ++i) longText += "line " + std::to_string(i) + "\n";
  FrameScript s;
  PebblDialog shown;
  std::string text, caption;
  int readOnly = 0, textW = 0, textH = 0, buttonW = 0, buttonH = 0, scrollMax = 0;
  int cursorShown = 0;
  s.Frames(5).Do("look", [&] {
    shown = TopDialog();
    text = Text("text");
    readOnly = Int("text", "READONLY");
    textW = Int("text", "WIDTH");
    textH = Int("text", "HEIGHT");
    caption = Text("button");
    buttonW = Int("button", "WIDTH");
    buttonH = Int("button", "HEIGHT");
    for (int i = 0; i < shown.widgets.Size(); ++i)
      if (shown.widgets[i].id == "text") scrollMax = shown.widgets[i].scrollMax;
    cursorShown = vxl::SystemPointerVisible();
  });
  s.Click("button");
  RunScripted(s, [&] {
    // ShowMessage returns nothing, so the lambda returns 0 to give RunScripted a value.
    quarx::ShowMessage(game->setup, longText.c_str());
    return 0;
  });
  EXPECT_EQ(std::string(shown.body.TEXT.c_str()), "* !!! *");
  EXPECT_EQ(shown.XPOS, 0);
  EXPECT_EQ(shown.YPOS, 0);
  EXPECT_EQ(shown.body.WIDTH, 640);
  EXPECT_EQ(text, longText);
  EXPECT_EQ(readOnly, 1);
  // The text area is 8 narrower than the screen and 68 shorter, leaving room for the title and the
  // 32 x 32 button.
  EXPECT_EQ(textW, 640 - 8);
  EXPECT_EQ(textH, 480 - 68);
  EXPECT_GT(scrollMax, 0) << "100 lines do not fit: the text must scroll";
  EXPECT_EQ(caption, ">>>");
  EXPECT_EQ(buttonW, 32);
  EXPECT_EQ(buttonH, 32);
  EXPECT_EQ(cursorShown, 1);
  EXPECT_EQ(pebbl_dialog_count(), 0);
}

// The data layer reports a rejected hiscore upload through the display the
// start-up installs: the message dialog, in the loaded language.
TEST_F(StockTest, ARejectedUploadShowsTheLocalisedMessage) {
  // The loopback service replies to requests with an OK response whose body is "ERR", which the
  // client is expected to treat as a rejection.
  quarx_test::LoopbackHttp service(quarx_test::LoopbackHttp::Ok("ERR"));
  ASSERT_TRUE(service.Listening());
  char folder[] = "/tmp/quarx-upload-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string options = std::string(folder) + "/OPTIONS.INI";
  // The options file points the client at the loopback port. Its lines end in CRLF, as the other
  // INI files in these tests do.
  quarx_test::WriteBytes(options,
                         "[server]\r\nhost=127.0.0.1:" + std::to_string(service.Port()) + "\r\n");
  auto game = std::make_unique<quarx::TGame>();
  game->setup.productWord = "quarx";
  game->setup.platformName = "Linux (DESKTOP)";
  game->setup.countryCode = "DE";
  game->setup.optionsPath = options.c_str();
  quarx::InitLocalisation(game->localisation, 1);
  // The word is registered under the key that the data layer reports with, so the dialog shows
  // this English text rather than the key.
  quarx::AddWord(game->localisation, "unabletouploaddata", "The results could not be uploaded");
  // From here on, service messages open the message dialog, which the script answers by clicking
  // its button.
  quarx::InstallServiceMessages(*game);

  std::string text;
  FrameScript s;
  s.Frames(3).Do("look", [&] { text = Text("text"); });
  s.Click("button");
  const int result = RunScripted(s, [&] {
    vxl::ArrayValue<quarx::HiscoreRow> unused;
    // A send that the service rejects makes TalkToService return 0, which is checked below.
    return quarx::TalkToService(game->setup, quarx::kServiceSend, 1, 120, "Alpha", unused);
  });
  // The message display is reset so that later tests do not open a dialog for their service
  // messages.
  quarx::SetServiceMessageDisplay({});
  unlink(options.c_str());
  rmdir(folder);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(text, "The results could not be uploaded");
  // Exactly one request is made, so the rejection is not retried.
  EXPECT_EQ(service.Requests().size(), 1u);
  EXPECT_EQ(pebbl_dialog_count(), 0);
}

using quarx_test::PushKey;

TEST_F(StockTest, AskQueryAnswersOnlyWithAClick) {
  const struct {
    int answers;
    const char* click;
    int expected;
  } cases[] = {{0, "okayB", 1}, {2, "noB", -1}, {2, "yesB", 1}};
  int fw = 0, fh = 0;
  vxl::GlyphSize(&fw, &fh);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.click);
    quarx::TPointer pointer;
    pointer.screenWidth = 640;
    pointer.screenHeight = 480;
    pointer.useSystemPointer = 1;
    quarx::TQuery query;
    query.yesText = "Yes";
    query.noText = "No";
    query.okayText = "Okay";
    query.queryTitle = "Question";
    FrameScript s;
    PebblDialog shown;
    int textW = 0, textH = 0, readOnly = 0;
    int okayW = 0, noW = 0, yesW = 0, noX = 0, yesX = 0;
    std::string question;
    s.Frames(2).Do("look", [&] {
      shown = TopDialog();
      question = Text("tW");
      textW = Int("tW", "WIDTH");
      textH = Int("tW", "HEIGHT");
      readOnly = Int("tW", "READONLY");
      okayW = Int("okayB", "WIDTH");
      noW = Int("noB", "WIDTH");
      yesW = Int("yesB", "WIDTH");
      noX = Int("noB", "XPOS");
      yesX = Int("yesB", "XPOS");
    });
    // Keys alone answer nothing: Return, space and "y" typed, Return held.
    s.Do("keys", [] {
      // Return, space and y all arrive as events, yet none of them may close the query.
      PushKey(SDLK_RETURN, 13);
      PushKey(SDLK_SPACE, ' ');
      PushKey(SDLK_y, 'y');
      // Writing into the array SDL_GetKeyState returns makes Return read as held for the ten
      // frames that follow.
      SDL_GetKeyState(nullptr)[SDLK_RETURN] = 1;
    });
    s.Frames(10);
    // Return is released before the click, so only the click can answer.
    s.Do("let go", [] { SDL_GetKeyState(nullptr)[SDLK_RETURN] = 0; });
    s.Click(c.click);
    const int answers = c.answers;
    const int result = RunScripted(
        s, [&] { return quarx::AskQuery(pointer, query, "Really quit?", -1, -0.2, answers); });
    EXPECT_EQ(result, c.expected);
    // 632 x (3 fh + 40), centred; the text 626 x 3 fh.
    EXPECT_EQ(std::string(shown.body.TEXT.c_str()), "Question");
    // The width is 640 - 8 = 632, centred at (640 - 632) / 2 = 4. With fh 8 the height is 64 and
    // YPOS is (480 - 64) / 2 = 208.
    EXPECT_EQ(shown.body.WIDTH, 632);
    EXPECT_EQ(shown.body.HEIGHT, 3 * fh + 40);
    EXPECT_EQ(shown.XPOS, 4);
    EXPECT_EQ(shown.YPOS, (480 - (3 * fh + 40)) / 2);
    EXPECT_EQ(question, "Really quit?");
    EXPECT_EQ(textW, 626);
    EXPECT_EQ(textH, 3 * fh);
    EXPECT_EQ(readOnly, 1);
    if (c.answers == 0) {
      // The single okay button is 632 - 4 = 628 wide. The hidden buttons read 0.
      EXPECT_EQ(okayW, 628);
      EXPECT_EQ(noW, 0);
      EXPECT_EQ(yesW, 0);
    } else {
      EXPECT_EQ(okayW, 0);
      EXPECT_EQ(noW, 312);  // (632) / 2 - 4
      EXPECT_EQ(yesW, 312);
      // Yes starts one button width plus a 2-pixel gap after no: 312 + 2 = 314.
      EXPECT_EQ(yesX, noX + 312 + 2) << "no first, then yes";
    }
    EXPECT_EQ(pebbl_dialog_count(), 0);
  }
}

}  // namespace
