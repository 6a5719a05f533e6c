// The options dialog in a real window with the real media and the English
// words, run through RunOptionsDialog itself and answered with real input: a
// FrameScript attached to the dialog's frames warps the pointer onto a
// widget and presses and releases the button through the X server; typed
// characters are SDL key events. What is checked: the texts and pieces, the
// checks made when a tab is left, the display dialog, and what saving,
// restoring and leaving without saving do to the settings, the pointer and
// OPTIONS.INI. Screenshots of every tab go to the build folder.
#include "game/front/options_dialog.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/data/localisation.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/data/options.h"
#include "game/ui/pointer.h"
#include "game/shell/game.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/core/datalist.h"
#include "runtime/core/files.h"
#include "runtime/core/ini.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/font.h"
#include "runtime/gfx/renderer.h"
#include "tests/support/sdl_input.h"
#include "tests/support/window_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/frame_script.h"

namespace quarx {
namespace {

using quarx_test::FrameScript;
using quarx_test::Placed;
using quarx_test::PlacedWidget;

const auto* const g_env = quarx_test::AddWindowEnvironment(quarx_test::AutoPause::kOff);

const char* const kNames[4] = {"Anna", "Ben", "Cleo", "Dora"};

// ---- reading the dialog ------------------------------------------------------------------

std::string Text(const char* id, const char* property = "TEXT") {
  return pebbl_get_text(id, property).c_str();
}
int Int(const char* id, const char* property) {
  return static_cast<int>(pebbl_get(id, property));
}
bool Exists(const char* id) {
  return !pebbl_get_text(id, "TYPE").empty();
}

int RowHeight() {
  int fw = 0, fh = 0;
  vxl::GlyphSize(&fw, &fh);
  return std::max({fh, 12, pebbl_control_height()});
}

// ---- script steps ------------------------------------------------------------------------

// Clicks tab `index` of the strip "tab": the tabs lie side by side from its
// left edge, each max(control height, caption width + character width) wide.
void ClickTabOnly(FrameScript& s, int index) {
  s.ClickAt("tab " + std::to_string(index), [index](int* x, int* y) {
    const Placed p = PlacedWidget("tab");
    if (!p.found) return false;
    int fw = 0, fh = 0;
    vxl::GlyphSize(&fw, &fh);
    const vxl::StringValue tabs = pebbl_get_text("tab", "TEXT");
    int left = 0;
    for (int i = 0; i <= index; ++i) {
      vxl::StringValue caption = pebbl_item(tabs, i);
      const int comma = vxl::FindText(caption, ",");
      if (comma >= 0) caption.Truncate(comma);
      const int tw = std::max(pebbl_control_height(), pebbl_text_width(caption) + fw);
      if (i == index) *x = p.x + left + tw / 2;
      left += tw;
    }
    *y = p.y + p.height / 2;
    return true;
  });
}

// The same, and the tab shows.
void ClickTab(FrameScript& s, int index) {
  ClickTabOnly(s, index);
  s.Until("tab " + std::to_string(index) + " shown",
          [index] { return Int("tab", "SELECT") == index; });
}

// Row `row` of a list or radio group.
void ClickRow(FrameScript& s, const char* id, int row) {
  s.ClickAt(std::string(id) + " row " + std::to_string(row), [id, row](int* x, int* y) {
    const Placed p = PlacedWidget(id);
    if (!p.found) return false;
    *x = p.x + 10;
    *y = p.y + row * RowHeight() + RowHeight() / 2;
    return true;
  });
}

using quarx_test::TypeChar;

// Replaces the text of a field by typing.
void TypeInto(FrameScript& s, const char* id, const std::string& text) {
  s.Click(id);
  s.Do(std::string("type into ") + id, [id, text] {
    // The click selects everything when the field gets the focus, or puts the
    // caret after the text when it had it already: backspaces empty it either way.
    for (size_t i = 0; i <= Text(id).size(); ++i) TypeChar('\b');
    for (unsigned char c : text) TypeChar(c);
  });
  s.Until(std::string(id) + " holds " + text, [id, text] { return Text(id) == text; });
}

// Waits for the query dialog's message, keeps its text and confirms it.
void AnswerMessage(FrameScript& s, std::string* shown) {
  s.Until("the message opens", [] { return Exists("okayB"); });
  s.Do("read the message", [shown] { *shown = Text("tW"); });
  s.Click("okayB");
  s.Until("the message is closed", [] { return !Exists("okayB"); });
}

// From the general tab through the checked tabs to the save tab.
void ToSaveTab(FrameScript& s) {
  ClickTab(s, kOptionsTabGame);
  ClickTab(s, kOptionsTabNames);
  ClickTab(s, kOptionsTabSave);
}

// ---- the options file --------------------------------------------------------------------

std::string IniValue(const std::string& path, const char* section, const char* key) {
  vxl::OpenIni(path.c_str());
  const std::string value = vxl::GetIni(section, key, "<missing>").c_str();
  vxl::CloseIni();
  return value;
}

// ---- the fixture -------------------------------------------------------------------------

class OptionsDialogTest : public quarx_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    Open(640, 480);
  }

  void Open(int width, int height) {
    ASSERT_EQ(vxl::SetCurrentDirectory(QUARX_BINARY_DIR), 1);
    pebbl_set_control_height(24);
    vxl::SetScreen(width, height, 0);
    ASSERT_EQ(vxl::Renderer()->width, width);
    vxl::SetFrameRate(-1);

    game_ = std::make_unique<TGame>();
    TSetup& setup = game_->setup;
    BuildScreenModes(setup);
    SetScreenMetrics(setup, width, height);
    setup.mediaFolder = "Media/";
    setup.archive = "Media/ProgramData.sbx";
    setup.optionsPath = Path("OPTIONS.INI").c_str();
    setup.musicVolume = 0.25;
    setup.effectsVolume = 0.75;
    setup.nameSlots = 4;
    for (const char* name : kNames) setup.playerNames.Push(name);
    vxl::StringValue error;
    int w = 0, h = 0;
    ASSERT_EQ(LoadMedia(setup, &w, &h, &error), 1) << error.c_str();
    AnchorSpritesTopLeft(setup);

    TLocalisation& loc = game_->localisation;
    InitLocalisation(loc, 1);
    ASSERT_EQ(LoadLanguage(loc, "Media/Language.INI", "en"), 1);
    TPointer& pointer = game_->pointer;
    ASSERT_EQ(InitPointer(pointer, setup), 1);
    SetPointerMode(pointer, 0);
    quarx::TQuery& query = game_->query;
    query.okayText = Localise(loc, "{{okay}}");
    query.yesText = Localise(loc, "{{yes}}");
    query.noText = Localise(loc, "{{no}}");
    query.queryTitle = Localise(loc, "{{query}}");

    LoadOptionsDialogTexts(quarx::OptionsRecords(*game_));
    ASSERT_EQ(InitOptionsView(quarx::OptionsRecords(*game_)), 1);
  }

  void TearDown() override {
    quarx_test::Xdo("mouseup 1");
    while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
    if (game_) {
      ReleasePointer(game_->pointer);
      ReleaseMediaTables(game_->setup);
    }
    vxl::SetClearColour(0);
    vxl::SetScreen(640, 480, 0);
    TempFolderTest::TearDown();
  }

  // RunOptionsDialog with the script attached; the script must have run to
  // its end when the dialog returns, and the dialog must be closed.
  int Run(FrameScript& script) {
    script.Attach();
    const int result = RunOptionsDialog(*game_);
    script.Detach();
    EXPECT_TRUE(script.Finished()) << "returned before: " << script.Pending();
    EXPECT_EQ(pebbl_dialog_count(), 0);
    return result;
  }

  std::string Options() const { return Path("OPTIONS.INI"); }

  std::unique_ptr<TGame> game_;
};

// ---- texts and pieces --------------------------------------------------------------------

TEST_F(OptionsDialogTest, TextsAreFetchedOnceAndSurviveTheInitialiser) {
  const quarx::TOptionsView& o = game_->optionsView;
  EXPECT_EQ(std::string(o.tabText.c_str()),
            "General,mVol,mVolVal,sVol,sVolVal,upl,dsp|"
            "Game,nlg,nlgValue,alw,lgu,mov,moveValue|"
            "Names,pln,player0,player0Value,player1,player1Value,player2,player2Value,player3,"
            "player3Value|"
            "Save,sav,rst,ews");
  EXPECT_EQ(std::string(o.radioText.c_str()), "Original|Diagonal|Extended");
  EXPECT_EQ(std::string(o.nameLengthMessage.c_str()),
            "The length of a name is invalid.  It should be 1 - 5");
  EXPECT_EQ(std::string(o.leagueGamesMessage.c_str()),
            "The number of league games is invalid.  It should be 3 - 17");
  EXPECT_EQ(std::string(o.nameMissingMessage.c_str()), "One or more player names are missing");
  ASSERT_EQ(o.nameLabelIds.Count(), 4);
  ASSERT_EQ(o.editedNames.Count(), 4);
  const char* const labels[4] = {"player0", "player1", "player2", "player3"};
  const char* const fields[4] = {"player0Value", "player1Value", "player2Value", "player3Value"};
  const char* const texts[4] = {"#1", "#2", "#3", "#4"};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(std::string(o.nameLabelIds[k].c_str()), labels[k]);
    EXPECT_EQ(std::string(o.nameFieldIds[k].c_str()), fields[k]);
    EXPECT_EQ(std::string(o.nameLabelTexts[k].c_str()), texts[k]);
  }
  EXPECT_EQ(o.screenWidth, 640);
  EXPECT_EQ(o.screenHeight, 480);

  // A second initialisation after a change of size keeps every text.
  SetScreenMetrics(game_->setup, 800, 600);
  ASSERT_EQ(InitOptionsView(quarx::OptionsRecords(*game_)), 1);
  EXPECT_EQ(o.screenWidth, 800);
  EXPECT_EQ(o.screenHeight, 600);
  EXPECT_EQ(std::string(o.radioText.c_str()), "Original|Diagonal|Extended");
  EXPECT_EQ(std::string(o.saveText.c_str()), "Save and exit");
  EXPECT_EQ(o.nameFieldIds.Count(), 4);

  // The shut-down empties the per-slot lists.
  ReleaseOptionLists(quarx::OptionsRecords(*game_));
  EXPECT_EQ(o.nameFieldIds.Count(), 0);
  EXPECT_EQ(o.editedNames.Count(), 0);
}

// In every shipped language the tab strip keeps its four tabs with their
// pages, and the radio group its three items: a localised word holding "," or
// "|" would move widgets to another tab or add a row.
TEST_F(OptionsDialogTest, EveryLanguageKeepsTheTabsAndTheRadioItems) {
  const std::vector<std::string> pages = {
      "mVol,mVolVal,sVol,sVolVal,upl,dsp", "nlg,nlgValue,alw,lgu,mov,moveValue",
      "pln,player0,player0Value,player1,player1Value,player2,player2Value,player3,player3Value",
      "sav,rst,ews"};
  for (const char* code : {"en", "de", "it", "fr", "es"}) {
    SCOPED_TRACE(code);
    ASSERT_EQ(LoadLanguage(game_->localisation, "Media/Language.INI", code), 1);
    LoadOptionsDialogTexts(quarx::OptionsRecords(*game_));
    vxl::ArrayValue<vxl::StringValue> tabs;
    ASSERT_EQ(vxl::SplitText(game_->optionsView.tabText, tabs, "|", false), 4);
    for (int t = 0; t < 4; ++t) {
      const std::string tab = tabs[t].c_str();
      const size_t comma = tab.find(',');
      ASSERT_NE(comma, std::string::npos) << tab;
      EXPECT_GT(comma, 0u) << "a caption: " << tab;
      EXPECT_EQ(tab.substr(comma + 1), pages[t]);
      EXPECT_EQ(tab.find("NOT_FOUND"), std::string::npos) << tab;
    }
    vxl::ArrayValue<vxl::StringValue> items;
    ASSERT_EQ(vxl::SplitText(game_->optionsView.radioText, items, "|", false), 3);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(items[i].empty());
    EXPECT_EQ(std::string(game_->optionsView.radioText.c_str()).find("NOT_FOUND"),
              std::string::npos);
  }
}

// Initialised without a text fetch, the dialog still gets its tab strip, so
// the save tab (its only way out) exists.
TEST_F(OptionsDialogTest, InitialiserFetchesTextsNeverFetched) {
  quarx::TOptionsView& o = game_->optionsView;
  o = quarx::TOptionsView();
  ASSERT_EQ(InitOptionsView(quarx::OptionsRecords(*game_)), 1);
  EXPECT_EQ(std::string(o.saveText.c_str()), "Save and exit");
  EXPECT_NE(std::string(o.tabText.c_str()).find("Save,sav,rst,ews"), std::string::npos);
  EXPECT_EQ(o.nameFieldIds.Count(), 4);
}

TEST_F(OptionsDialogTest, NamesAreCleanedAndCut) {
  const struct {
    const char* name;
    const char* stored;
  } cases[] = {
      {"Bo\tb", "Bo b"},
      {"Abcdefg", "Abcde"},
      {"\x01\x1f"
       "x",
       "  x"},
      {"Ab\x7f", "Ab\x7f"},
      {"", ""},
      {"\xe9t\xe9", "\xe9t\xe9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(CleanedName(c.name, 5).c_str()), c.stored) << c.name;
  }
}

TEST_F(OptionsDialogTest, OfferedSizesAreListedAndFound) {
  const TSetup& setup = game_->setup;
  EXPECT_EQ(std::string(ScreenModeItems(setup).c_str()),
            "640 x 480|800 x 600|1024 x 768|1280 x 768|1440 x 900");
  EXPECT_EQ(ScreenModeIndex(setup, 640, 480), 0);
  EXPECT_EQ(ScreenModeIndex(setup, 1440, 900), 4);
  EXPECT_EQ(ScreenModeIndex(setup, 1000, 700), -1);
  EXPECT_EQ(ScreenModeIndex(setup, 0, 0), -1);
}

// ---- the dialog as it opens ----------------------------------------------------------------

TEST_F(OptionsDialogTest, OpensOnTheGeneralTabWithTheOtherPagesHidden) {
  game_->setup.webUpload = 1;
  game_->options.movementSystem = 2;
  game_->options.leagueGames = 11;
  game_->options.allowUndoInLeague = 1;
  FrameScript s;
  std::vector<std::pair<std::string, int>> hidden;
  std::string music, effects, league;
  int upload = -1, uploadReadOnly = -1, uploadClicked = -1, movement = -1, leagueUndo = -1;
  s.Frames(2).Do("read the dialog", [&] {
    for (const char* id : {"mVolVal", "sVolVal", "upl", "dsp", "nlgValue", "lgu", "moveValue",
                           "player0Value", "player3Value", "sav", "ews"}) {
      hidden.push_back({id, Int(id, "HIDE")});
    }
    music = Text("mVolVal");
    effects = Text("sVolVal");
    league = Text("nlgValue");
    upload = Int("upl", "SELECT");
    uploadReadOnly = Int("upl", "READONLY");
    movement = Int("moveValue", "SELECT");
    leagueUndo = Int("lgu", "SELECT");
  });
  // "upl" shows the setting, and the player may change it.
  s.Click("upl", 8, 8).Frames(1).Do("upload switched", [&] {
    uploadClicked = Int("upl", "SELECT");
  });
  ToSaveTab(s);
  s.Click("ews");
  EXPECT_EQ(Run(s), 0);

  const std::vector<std::pair<std::string, int>> expected = {
      {"mVolVal", 0},   {"sVolVal", 0},      {"upl", 0},          {"dsp", 0}, {"nlgValue", 1},
      {"lgu", 1},       {"moveValue", 1},    {"player0Value", 1}, {"player3Value", 1},
      {"sav", 1},       {"ews", 1}};
  EXPECT_EQ(hidden, expected);
  EXPECT_EQ(music, ".25");
  EXPECT_EQ(effects, ".75");
  EXPECT_EQ(league, "11");
  EXPECT_EQ(movement, 2);
  EXPECT_EQ(leagueUndo, 1);
  EXPECT_EQ(uploadReadOnly, 0);
  EXPECT_EQ(upload, 1);
  EXPECT_EQ(uploadClicked, 0);
  EXPECT_EQ(game_->setup.webUpload, 1) << "left without saving";
}

// The upload choice is stored under the key and in the form older files
// hold it: [INTERNET] WEBUPLOAD=0 or 1.
TEST_F(OptionsDialogTest, TheUploadChoiceIsSavedUnderItsOldKey) {
  for (const int before : {1, 0}) {
    SCOPED_TRACE(before);
    game_->setup.webUpload = before;
    game_->setup.internetReachable = 1;
    FrameScript s;
    s.Click("upl", 8, 8);
    s.Until("the box switched", [before] { return Int("upl", "SELECT") == 1 - before; });
    ToSaveTab(s);
    s.Click("sav");
    EXPECT_EQ(Run(s), 0);
    EXPECT_EQ(game_->setup.webUpload, 1 - before);
    EXPECT_EQ(IniValue(Options(), "INTERNET", "WEBUPLOAD"), std::to_string(1 - before));
    // Read back as the next start reads it.
    TSetup fresh;
    fresh.optionsPath = game_->setup.optionsPath;
    fresh.internetReachable = before;
    ReadSetupOptions(fresh);
    EXPECT_EQ(fresh.webUpload, 1 - before);
  }
}

// ---- checks when a tab is left ---------------------------------------------------------------

struct LeagueCase {
  const char* name;
  const char* typed;
};

class LeagueGamesTest : public OptionsDialogTest,
                        public ::testing::WithParamInterface<LeagueCase> {};

TEST_P(LeagueGamesTest, OutOfRangeShowsTheMessageAndStaysOnTheGameTab) {
  FrameScript s;
  std::string shown;
  int tabAfter = -1, gamePageHidden = -1, namesPageHidden = -1;
  ClickTab(s, kOptionsTabGame);
  TypeInto(s, "nlgValue", GetParam().typed);
  // The names tab is chosen, the check sends the dialog back.
  ClickTabOnly(s, kOptionsTabNames);
  AnswerMessage(s, &shown);
  s.Frames(2).Do("read the tab", [&] {
    tabAfter = Int("tab", "SELECT");
    gamePageHidden = Int("nlgValue", "HIDE");
    namesPageHidden = Int("player0Value", "HIDE");
  });
  // A value in range lets the dialog go on.
  TypeInto(s, "nlgValue", "17");
  ClickTab(s, kOptionsTabNames);
  ClickTab(s, kOptionsTabSave);
  s.Click("sav");
  EXPECT_EQ(Run(s), 0);

  EXPECT_EQ(shown, "The number of league games is invalid.  It should be 3 - 17");
  EXPECT_EQ(tabAfter, kOptionsTabGame);
  EXPECT_EQ(gamePageHidden, 0);
  EXPECT_EQ(namesPageHidden, 1);
  EXPECT_EQ(game_->options.leagueGames, 17);
  EXPECT_EQ(IniValue(Options(), "EXTRA", "NUMLEAGUEGAMES"), "17");
}

INSTANTIATE_TEST_SUITE_P(Values, LeagueGamesTest,
                         ::testing::Values(LeagueCase{"Two", "2"}, LeagueCase{"Eighteen", "18"},
                                           LeagueCase{"Empty", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NamesCase {
  const char* name;
  const char* names[4];
  const char* message;
};

class NameCheckTest : public OptionsDialogTest, public ::testing::WithParamInterface<NamesCase> {};

TEST_P(NameCheckTest, ABadNameShowsItsMessageAndStaysOnTheNamesTab) {
  const NamesCase& c = GetParam();
  FrameScript s;
  std::string shown;
  int tabAfter = -1;
  ClickTab(s, kOptionsTabGame);
  ClickTab(s, kOptionsTabNames);
  s.Do("enter the names", [&c] {
    const char* const ids[4] = {"player0Value", "player1Value", "player2Value", "player3Value"};
    for (int k = 0; k < 4; ++k) pebbl_set(ids[k], "TEXT", c.names[k]);
  });
  ClickTabOnly(s, kOptionsTabGeneral);
  AnswerMessage(s, &shown);
  s.Frames(2).Do("read the tab", [&] { tabAfter = Int("tab", "SELECT"); });
  // The save tab is always open, so that leaving without saving is; a save
  // checks again and sends the player back to the names.
  std::string shownBySave;
  int tabAfterSave = -1;
  ClickTab(s, kOptionsTabSave);
  s.Click("sav");
  AnswerMessage(s, &shownBySave);
  s.Frames(2).Do("read the tab", [&] { tabAfterSave = Int("tab", "SELECT"); });
  ClickTab(s, kOptionsTabSave);
  s.Click("ews");
  EXPECT_EQ(Run(s), 0);
  EXPECT_EQ(shown, c.message);
  EXPECT_EQ(shownBySave, c.message);
  EXPECT_EQ(tabAfter, kOptionsTabNames);
  EXPECT_EQ(tabAfterSave, kOptionsTabNames);
  EXPECT_FALSE(quarx_test::Exists(Options())) << "nothing written";
  EXPECT_EQ(std::string(game_->setup.playerNames[0].c_str()), "Anna");
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameCheckTest,
    ::testing::Values(
        NamesCase{"SixCharacters",
                  {"Anna", "Abcdef", "Cleo", "Dora"},
                  "The length of a name is invalid.  It should be 1 - 5"},
        NamesCase{"Empty", {"Anna", "", "Cleo", "Dora"}, "One or more player names are missing"},
        // The missing name ends the check, wherever a long one stands.
        NamesCase{"LongThenEmpty",
                  {"Abcdefg", "", "Cleo", "Dora"},
                  "One or more player names are missing"},
        NamesCase{"EmptyThenLong",
                  {"", "Abcdefg", "Cleo", "Dora"},
                  "One or more player names are missing"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- saving, restoring, leaving --------------------------------------------------------------

TEST_F(OptionsDialogTest, SaveWritesBothGroupsWithTheBackgroundOff) {
  TSetup& setup = game_->setup;
  setup.playerNames[1] = "Bo\tb";  // a hand-edited file
  setup.displayBackground = 1;
  setup.webUpload = 1;
  FrameScript s;
  ClickTab(s, kOptionsTabGame);
  TypeInto(s, "nlgValue", "7");
  ClickRow(s, "moveValue", 2);
  s.Until("extended chosen", [] { return Int("moveValue", "SELECT") == 2; });
  s.Click("alw", 8, 8);
  s.Until("weapons off", [] { return Int("alw", "SELECT") == 0; });
  s.Click("lgu", 8, 8);
  s.Until("undo in a league on", [] { return Int("lgu", "SELECT") == 1; });
  ClickTab(s, kOptionsTabNames);
  TypeInto(s, "player2Value", "Zoe");
  ClickTab(s, kOptionsTabSave);
  s.Click("sav");
  EXPECT_EQ(Run(s), 0);

  const std::string ini = Options();
  EXPECT_EQ(IniValue(ini, "DISPLAY", "DISPLAYBACKGROUND"), "0");
  EXPECT_EQ(IniValue(ini, "DISPLAY", "SCREENWIDTH"), "640");
  EXPECT_EQ(IniValue(ini, "DISPLAY", "SCREENHEIGHT"), "480");
  EXPECT_EQ(IniValue(ini, "DISPLAY", "SCREENFULL"), "0");
  EXPECT_EQ(IniValue(ini, "DISPLAY", "USESYSTEMPOINTER"), "0");
  EXPECT_EQ(IniValue(ini, "VOLUME", "MUSICVOLUME"), ".25");
  EXPECT_EQ(IniValue(ini, "VOLUME", "MUSICSFX"), ".75");
  EXPECT_EQ(IniValue(ini, "INTERNET", "WEBUPLOAD"), "1");
  EXPECT_EQ(IniValue(ini, "NAMES", "NAME1"), "Anna");
  EXPECT_EQ(IniValue(ini, "NAMES", "NAME2"), "Bo b");
  EXPECT_EQ(IniValue(ini, "NAMES", "NAME3"), "Zoe");
  EXPECT_EQ(IniValue(ini, "NAMES", "NAME4"), "Dora");
  EXPECT_EQ(IniValue(ini, "EXTRA", "ALLOWWEAPONARY"), "0");
  EXPECT_EQ(IniValue(ini, "EXTRA", "NUMLEAGUEGAMES"), "7");
  EXPECT_EQ(IniValue(ini, "EXTRA", "MOVEMENTSYSTEM"), "2");
  EXPECT_EQ(IniValue(ini, "EXTRA", "LEAGUEUNDO"), "1");

  EXPECT_EQ(setup.displayBackground, 0);
  EXPECT_EQ(std::string(setup.playerNames[1].c_str()), "Bo b");
  EXPECT_EQ(std::string(setup.playerNames[2].c_str()), "Zoe");
  EXPECT_EQ(game_->options.allowWeaponry, 0);
  EXPECT_EQ(game_->options.movementSystem, 2);
  EXPECT_EQ(game_->options.leagueGames, 7);
  EXPECT_EQ(game_->options.allowUndoInLeague, 1);
}

TEST_F(OptionsDialogTest, LeavingWithoutSavingLeavesTheFileByteIdentical) {
  const std::string before =
      "; written by hand\r\n[DISPLAY]\r\nSCREENWIDTH=640\r\nSCREENHEIGHT=480\r\n"
      "[VOLUME]\r\nMUSICVOLUME=0.25\r\n[EXTRA]\r\nNUMLEAGUEGAMES=5\r\n";
  quarx_test::WriteBytes(Options(), before);
  FrameScript s;
  int previewVolume = -1;
  std::string slider;
  // A drag on the music slider plays the new volume at once: the middle of
  // the 632-pixel slider is (316 - 5) / 623 of the range, 0.5 on the 0.01
  // steps, which is 64 of the mixer's 128.
  s.Click("mVolVal").Frames(1).Do("read the volume", [&] {
    slider = Text("mVolVal");
    previewVolume = Mix_VolumeMusic(-1);
  });
  ClickTab(s, kOptionsTabGame);
  TypeInto(s, "nlgValue", "9");
  ClickTab(s, kOptionsTabNames);
  TypeInto(s, "player0Value", "Xena");
  ClickTab(s, kOptionsTabSave);
  s.Click("ews");
  EXPECT_EQ(Run(s), 0);

  EXPECT_EQ(slider, ".5");
  EXPECT_EQ(previewVolume, 64);
  EXPECT_EQ(quarx_test::ReadBytes(Options()), before);
  EXPECT_EQ(game_->setup.musicVolume, 0.25);
  EXPECT_EQ(std::string(game_->setup.playerNames[0].c_str()), "Anna");
  EXPECT_EQ(game_->options.leagueGames, 3);
}

struct RestoreCase {
  const char* name;
  int width, height, fullScreen;
  int result;
};

class RestoreTest : public OptionsDialogTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreTest, RestoreWritesEveryDefault) {
  const RestoreCase& c = GetParam();
  TSetup& setup = game_->setup;
  SetScreenMetrics(setup, c.width, c.height);
  setup.fullScreen = c.fullScreen;
  setup.displayBackground = 0;
  setup.useSystemPointer = 1;
  setup.webUpload = 0;
  setup.internetReachable = 1;
  for (int k = 0; k < 4; ++k) setup.playerNames[k] = "Zed";
  game_->options.allowWeaponry = 0;
  game_->options.leagueGames = 12;
  game_->options.movementSystem = 1;
  game_->options.allowUndoInLeague = 1;
  SetPointerMode(game_->pointer, 1);
  FrameScript s;
  ToSaveTab(s);
  s.Click("rst");
  std::string question;
  s.Until("the question opens", [] { return Exists("yesB"); });
  s.Do("read the question", [&] { question = Text("tW"); });
  s.Click("yesB");
  EXPECT_EQ(Run(s), c.result);
  EXPECT_EQ(question, "Restore every setting to its default?");

  const std::string ini = Options();
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } keys[] = {
      {"DISPLAY", "SCREENWIDTH", "640"},    {"DISPLAY", "SCREENHEIGHT", "480"},
      {"DISPLAY", "SCREENFULL", "0"},       {"DISPLAY", "DISPLAYBACKGROUND", "1"},
      {"DISPLAY", "USESYSTEMPOINTER", "0"}, {"VOLUME", "MUSICVOLUME", "1"},
      {"VOLUME", "MUSICSFX", "1"},          {"INTERNET", "WEBUPLOAD", "1"},
      {"NAMES", "NAME1", "Plyr1"},          {"NAMES", "NAME2", "Plyr2"},
      {"NAMES", "NAME3", "Plyr3"},          {"NAMES", "NAME4", "Plyr4"},
      {"EXTRA", "ALLOWWEAPONARY", "1"},     {"EXTRA", "NUMLEAGUEGAMES", "3"},
      {"EXTRA", "MOVEMENTSYSTEM", "0"},     {"EXTRA", "LEAGUEUNDO", "0"},
  };
  for (const auto& k : keys) {
    EXPECT_EQ(IniValue(ini, k.section, k.key), k.value) << k.section << "/" << k.key;
  }
  // The restored pointer choice shows at once.
  EXPECT_EQ(game_->pointer.useSystemPointer, 0);
  EXPECT_EQ(game_->options.leagueGames, 3);
  EXPECT_EQ(game_->options.allowUndoInLeague, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RestoreTest,
                         ::testing::Values(RestoreCase{"DefaultSize", 640, 480, 0, 0},
                                           RestoreCase{"OtherSize", 800, 600, 0, 1},
                                           RestoreCase{"FullScreen", 640, 480, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionsDialogTest, RestoreAnsweredNoChangesNothing) {
  game_->setup.webUpload = 0;
  game_->setup.internetReachable = 1;
  FrameScript s;
  ToSaveTab(s);
  s.Click("rst");
  s.Until("the question opens", [] { return Exists("noB"); });
  s.Click("noB");
  s.Until("back on the save tab", [] { return !Exists("noB") && Exists("ews"); });
  s.Click("ews");
  EXPECT_EQ(Run(s), 0);
  EXPECT_FALSE(quarx_test::Exists(Options())) << "nothing written";
  EXPECT_EQ(game_->setup.webUpload, 0);
  EXPECT_EQ(std::string(game_->setup.playerNames[0].c_str()), "Anna");
}

// Escape leaves without saving wherever the player is: on a tab whose check
// failed, and in the display dialog.
TEST_F(OptionsDialogTest, EscapeAlwaysLeavesWithoutSaving) {
  // As in the game, where Escape is no quit key.
  vxl::SetQuitKeyFlag(0);
  for (const bool display : {false, true}) {
    SCOPED_TRACE(display ? "display dialog" : "bad name");
    FrameScript s;
    // Outlives the script's steps, which run later in Run.
    std::string shown;
    if (display) {
      s.Click("dsp");
      s.Until("the display dialog opens", [] { return Exists("syP"); });
      s.Click("syP", 8, 8);
      s.Until("the system pointer shows", [this] { return game_->pointer.useSystemPointer == 1; });
    } else {
      ClickTab(s, kOptionsTabGame);
      ClickTab(s, kOptionsTabNames);
      TypeInto(s, "player1Value", "");
      ClickTabOnly(s, kOptionsTabGeneral);
      AnswerMessage(s, &shown);
    }
    s.Do("press Escape", [] { SDL_GetKeyState(nullptr)[SDLK_ESCAPE] = 1; });
    const int result = Run(s);
    SDL_GetKeyState(nullptr)[SDLK_ESCAPE] = 0;
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(quarx_test::Exists(Options())) << "nothing written";
    // As the exit button leaves it: the pointer switched for a preview stays.
    EXPECT_EQ(game_->pointer.useSystemPointer, display ? 1 : 0);
    EXPECT_EQ(game_->setup.useSystemPointer, 0);
    SetPointerMode(game_->pointer, 0);
    EXPECT_EQ(std::string(game_->setup.playerNames[1].c_str()), "Ben");
  }
  vxl::SetQuitKeyFlag(1);
}

// Held down when the dialog opens (the key that closed something before),
// Escape does not close it at once.
TEST_F(OptionsDialogTest, AnEscapeHeldFromBeforeDoesNotLeave) {
  vxl::SetQuitKeyFlag(0);
  SDL_GetKeyState(nullptr)[SDLK_ESCAPE] = 1;
  FrameScript s;
  bool open = false;
  s.Frames(3).Do("still open", [&] { open = Exists("tab"); });
  s.Do("let go", [] { SDL_GetKeyState(nullptr)[SDLK_ESCAPE] = 0; });
  s.Frames(1);
  s.Do("press again", [] { SDL_GetKeyState(nullptr)[SDLK_ESCAPE] = 1; });
  EXPECT_EQ(Run(s), 0);
  SDL_GetKeyState(nullptr)[SDLK_ESCAPE] = 0;
  vxl::SetQuitKeyFlag(1);
  EXPECT_TRUE(open);
}

// ---- the display dialog ---------------------------------------------------------------------

TEST_F(OptionsDialogTest, PickedSizeIsSavedAndReported) {
  FrameScript s;
  int selected = -2, readOnly = -1;
  s.Click("dsp");
  s.Until("the display dialog opens", [] { return Exists("sResValue"); });
  s.Frames(1).Do("read the list", [&] {
    selected = Int("sResValue", "SELECT");
    readOnly = Int("sResValue", "READONLY");
  });
  ClickRow(s, "sResValue", 1);
  s.Until("800 x 600 picked", [] { return Int("sResValue", "SELECT") == 1; });
  s.Click("bck");
  s.Until("the display dialog is closed", [] { return Exists("tab"); });
  ToSaveTab(s);
  s.Click("sav");
  EXPECT_EQ(Run(s), 1);
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(readOnly, 0);
  EXPECT_EQ(game_->setup.screenWidth, 800);
  EXPECT_EQ(game_->setup.screenHeight, 600);
  EXPECT_EQ(IniValue(Options(), "DISPLAY", "SCREENWIDTH"), "800");
  EXPECT_EQ(IniValue(Options(), "DISPLAY", "SCREENHEIGHT"), "600");
}

TEST_F(OptionsDialogTest, SystemPointerSwitchesAtOnceEvenWithoutSaving) {
  FrameScript s;
  s.Click("dsp");
  s.Until("the display dialog opens", [] { return Exists("syP"); });
  s.Click("syP", 8, 8);
  s.Until("the system pointer shows", [this] { return game_->pointer.useSystemPointer == 1; });
  s.Click("syP", 8, 8);
  s.Until("the game's pointer is back", [this] { return game_->pointer.useSystemPointer == 0; });
  s.Click("syP", 8, 8);
  s.Until("the system pointer again", [this] { return game_->pointer.useSystemPointer == 1; });
  s.Click("bck");
  s.Until("the display dialog is closed", [] { return Exists("tab"); });
  ToSaveTab(s);
  s.Click("ews");
  EXPECT_EQ(Run(s), 0);
  EXPECT_EQ(game_->pointer.useSystemPointer, 1);
  EXPECT_EQ(game_->setup.useSystemPointer, 0);
  EXPECT_FALSE(quarx_test::Exists(Options()));
}

// The window's size is not offered (a stored 0 x 0 opened the desktop): no
// row is selected, "back" asks for one, and a save without a pick keeps the
// size in memory and the stored one in the file.
TEST_F(OptionsDialogTest, SizeNotOfferedIsKeptBySaving) {
  quarx_test::WriteBytes(Options(), "[DISPLAY]\r\nSCREENWIDTH=0\r\nSCREENHEIGHT=0\r\n");
  SetScreenMetrics(game_->setup, 1000, 700);
  FrameScript s;
  int selected = -2;
  std::string shown;
  s.Click("dsp");
  s.Until("the display dialog opens", [] { return Exists("sResValue"); });
  s.Do("read the list", [&] { selected = Int("sResValue", "SELECT"); });
  s.Click("bck");
  AnswerMessage(s, &shown);
  s.Until("the display dialog stays", [] { return Exists("sResValue"); });
  ClickRow(s, "sResValue", 2);
  s.Until("1024 x 768 picked", [] { return Int("sResValue", "SELECT") == 2; });
  s.Click("bck");
  s.Until("the display dialog is closed", [] { return Exists("tab"); });
  ToSaveTab(s);
  s.Click("ews");
  EXPECT_EQ(Run(s), 0);
  EXPECT_EQ(selected, -1);
  EXPECT_EQ(shown, "Please choose a screen resolution");

  // Another run, straight to the save.
  FrameScript again;
  ToSaveTab(again);
  again.Click("sav");
  EXPECT_EQ(Run(again), 0);
  EXPECT_EQ(game_->setup.screenWidth, 1000);
  EXPECT_EQ(game_->setup.screenHeight, 700);
  EXPECT_EQ(IniValue(Options(), "DISPLAY", "SCREENWIDTH"), "0");
  EXPECT_EQ(IniValue(Options(), "DISPLAY", "SCREENHEIGHT"), "0");
  EXPECT_EQ(IniValue(Options(), "DISPLAY", "DISPLAYBACKGROUND"), "0");
}

struct OneSizeCase {
  const char* name;
  int width, height;
  int selected;
};

class OneSizeTest : public OptionsDialogTest, public ::testing::WithParamInterface<OneSizeCase> {};

// With one offered size the list cannot be changed; "back" closes the display
// dialog even when the window's size is not that one.
TEST_P(OneSizeTest, TheListIsReadOnly) {
  const OneSizeCase& c = GetParam();
  static const vxl::DataItem kOneMode[] = {0, 640, 480, 0, 0};
  BuildScreenModes(game_->setup, kOneMode);
  ASSERT_EQ(game_->setup.screenModes.Count(), 1);
  SetScreenMetrics(game_->setup, c.width, c.height);
  FrameScript s;
  int readOnly = -1, selected = -2, after = -2;
  s.Click("dsp");
  s.Until("the display dialog opens", [] { return Exists("sResValue"); });
  s.Frames(1).Do("read the list", [&] {
    readOnly = Int("sResValue", "READONLY");
    selected = Int("sResValue", "SELECT");
  });
  ClickRow(s, "sResValue", 0);
  s.Frames(2).Do("read the selection", [&] { after = Int("sResValue", "SELECT"); });
  s.Click("bck");
  s.Until("the display dialog is closed", [] { return Exists("tab"); });
  ToSaveTab(s);
  s.Click("ews");
  EXPECT_EQ(Run(s), 0);
  EXPECT_EQ(readOnly, 1);
  EXPECT_EQ(selected, c.selected);
  EXPECT_EQ(after, c.selected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OneSizeTest,
                         ::testing::Values(OneSizeCase{"Offered", 640, 480, 0},
                                           OneSizeCase{"NotOffered", 1000, 700, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- screenshots ---------------------------------------------------------------------------

struct ShotSize {
  int width, height;
};

class OptionsShotTest : public OptionsDialogTest, public ::testing::WithParamInterface<ShotSize> {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    Open(GetParam().width, GetParam().height);
    // The pictures are read from the back buffer after each frame is shown:
    // the script clears it itself once it has had its look.
    vxl::SetClearColour(0);
    vxl::SetClearColour(-1);
    // The window keeps the place it got at 640 x 480, so a larger one reaches
    // past the X screen, where the pointer cannot go: it moves to the corner.
    // (Window tests take turns on the X server, so the name finds this one.)
    ASSERT_EQ(quarx_test::Xdo("search --name '^Quarx$' windowmove %@ 0 0"), 0);
    bool moved = false;
    for (int i = 0; i < 100 && !moved; ++i) {
      moved = std::system(
                  "xdotool search --name '^Quarx$' getwindowgeometry %@ 2>/dev/null | "
                  "grep -q 'Position: 0,0 '") == 0;
      if (!moved) SDL_Delay(50);
    }
    ASSERT_TRUE(moved) << "the window stays where it was";
  }
  std::string Png(const char* what) const {
    return std::string(QUARX_BINARY_DIR) + "/front-options-" + what + "-" +
           std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height) + ".png";
  }
};

TEST_P(OptionsShotTest, EveryTabTheDisplayDialogAndAnError) {
  game_->setup.webUpload = 1;
  FrameScript s;
  s.ClearBetweenFrames(true);
  std::string shown;
  s.Frames(3).Shot(Png("general"));
  s.Click("upl", 8, 8);  // the player's own choice: switched off
  s.Until("upload off", [] { return Int("upl", "SELECT") == 0; });
  s.Frames(3).Shot(Png("general-upload-off"));
  s.Click("dsp");
  s.Until("the display dialog opens", [] { return Exists("sResValue"); });
  s.Frames(3).Shot(Png("display"));
  s.Click("bck");
  s.Until("the display dialog is closed", [] { return Exists("tab"); });
  ClickTab(s, kOptionsTabGame);
  s.Frames(3).Shot(Png("game"));
  TypeInto(s, "nlgValue", "2");
  ClickTabOnly(s, kOptionsTabNames);
  s.Until("the message opens", [] { return Exists("okayB"); });
  s.Frames(3).Shot(Png("error"));
  AnswerMessage(s, &shown);
  TypeInto(s, "nlgValue", "3");
  ClickTab(s, kOptionsTabNames);
  s.Frames(3).Shot(Png("names"));
  ClickTab(s, kOptionsTabSave);
  s.Frames(3).Shot(Png("save"));
  s.Click("ews");
  EXPECT_EQ(Run(s), 0);
  for (const char* what :
       {"general", "general-upload-off", "display", "game", "error", "names", "save"}) {
    struct stat st;
    EXPECT_EQ(stat(Png(what).c_str(), &st), 0) << Png(what);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, OptionsShotTest,
                         ::testing::Values(ShotSize{640, 480}, ShotSize{1440, 900}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace quarx
