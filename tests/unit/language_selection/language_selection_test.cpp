// The language selection on a real window with the real language file and
// flag archive from the build folder, driven by real clicks through the X
// server: the skip path and when it is not taken, the preselected row, the
// dialog redrawn in the language of a clicked row, what "finished" and
// "back" store, the encyclopedia launch against a recording script, and the
// flag pictures (a missing flag, no shared slots, reloading).
#include "game/front/language_selection.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "game/data/localisation.h"
#include "game/data/setup.h"
#include "game/front/flags.h"
#include "game/ui/pointer.h"
#include "game/shell/game.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/core/files.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/font.h"
#include "runtime/gfx/renderer.h"
#include "runtime/gfx/sprite.h"
#include "tests/support/window_environment.h"
#include "tests/unit/gui/frame_script.h"

namespace quarx {
namespace {

using quarx_test::FrameScript;

const auto* const g_env = quarx_test::AddWindowEnvironment(quarx_test::AutoPause::kOff);

std::string Text(const vxl::StringValue& s) {
  return std::string(s.view());
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// What the dialog showed in its first frame.
struct Seen {
  bool shown = false;
  std::string title, flagButton, description, list;
  int selected = -2;
};

class LanguageSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(640, 480); }

  void Open(int width, int height) {
    char pattern[] = "/tmp/quarx-language-XXXXXX";
    folder_ = mkdtemp(pattern);
    const char* lang = std::getenv("LANG");
    savedLang_ = lang ? lang : "";
    hadLang_ = lang != nullptr;

    previous_ = vxl::CurrentDirectory();
    ASSERT_EQ(vxl::SetCurrentDirectory(QUARX_BINARY_DIR), 1);
    vxl::SetScreen(width, height, 0);
    // The window keeps the place it got at its first, smaller size, where a
    // large one reaches past the bottom of the X screen and the pointer could
    // never get to its lower part.
    ASSERT_EQ(quarx_test::Xdo("search --name Quarx windowmove --sync 0 0"), 0);
    vxl::SetFrameRate(-1);
    // As the game starts: the toolkit's controls and the small font.
    pebbl_set_control_height(24);
    pebbl_set_caret_colour(0);
    vxl::LoadFont("Media/smalfont.png", 0);
    vxl::SetClearColour(0);
    vxl::SetClearColour(-1);

    game_ = std::make_unique<TGame>();
    TSetup& setup = game_->setup;
    SetScreenMetrics(setup, width, height);
    setup.mediaFolder = "Media/";
    setup.archive = "Media/ProgramData.sbx";
    setup.optionsPath = (folder_ + "/OPTIONS.INI").c_str();
    setup.internetReachable = 0;  // the country comes from the locale
    ASSERT_EQ(InitLocalisation(game_->localisation, 1), 1);
    ASSERT_EQ(InitFlags(game_->flags), 1);
    ASSERT_EQ(InitPointer(game_->pointer, setup), 1);
    SetPointerMode(game_->pointer, 0);
  }

  void TearDown() override {
    quarx_test::Xdo("mouseup 1");
    while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
    if (game_) {
      ReleaseFlags(game_->flags);
      ReleasePointer(game_->pointer);
    }
    if (hadLang_) {
      setenv("LANG", savedLang_.c_str(), 1);
    } else {
      unsetenv("LANG");
    }
    vxl::SetClearColour(0);
    vxl::SetScreen(640, 480, 0);
    vxl::LoadBuiltinFont(0);
    vxl::SetCurrentDirectory(previous_);
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }

  void WriteOptions(const std::string& bytes) {
    std::ofstream(folder_ + "/OPTIONS.INI", std::ios::binary) << bytes;
  }
  std::string Options() const { return ReadFile(folder_ + "/OPTIONS.INI"); }

  // A first step that records what the dialog shows.
  static void Look(FrameScript& script, Seen* seen) {
    script.Do("look at the dialog", [seen] {
      seen->shown = true;
      seen->title = Text(pebbl_get_text("", "TEXT"));
      seen->flagButton = Text(pebbl_get_text("flagButton", "TEXT"));
      seen->description = Text(pebbl_get_text("cDesc", "TEXT"));
      seen->list = Text(pebbl_get_text("langlist", "TEXT"));
      seen->selected = static_cast<int>(pebbl_get("langlist", "SELECT"));
    });
  }

  // Runs the selection with the script acting on its frames.
  int Run(FrameScript& script, int backOffered = 0) {
    script.Attach();
    const int result = RunLanguageSelection(quarx::LanguageRecords(*game_), backOffered);
    script.Detach();
    return result;
  }

  std::string Png(const char* what) const {
    int w = 0, h = 0;
    vxl::ScreenSize(&w, &h);
    return std::string(QUARX_BINARY_DIR) + "/" + what + "-" + std::to_string(w) + "x" +
           std::to_string(h) + ".png";
  }

  // A click on row `row` of the language list.
  static void ClickRow(FrameScript& script, int row) {
    script.Click("langlist", 40, row * 24 + 12);
  }

  std::unique_ptr<TGame> game_;
  std::string folder_, savedLang_;
  vxl::StringValue previous_;
  bool hadLang_ = false;
};

const char* const kShippedList =
    "English|Deutsch|Italiano|fran\xE7"
    "ais|espa\xF1"
    "ol";

// ---- the skip path and the dialog's starting state --------------------------------------

TEST_F(LanguageSelectionTest, StoredChoiceSkipsTheDialogOnlyWhenItCountsAndLoads) {
  const struct {
    const char* name;
    const char* options;  // OPTIONS.INI before the run
    const char* lang;     // the locale, which names the country
    bool dialog;
    const char* language;  // loaded at the end (after "finished" when shown)
    int selected;          // the preselected row
    const char* country;
  } cases[] = {
      {"stored German", "[LANGUAGECOUNTRY]\r\nCONTLANG=de\r\nDONTSHOW=1\r\n", "en_US.UTF-8", false,
       "de", -2, "US"},
      {"asked again", "[LANGUAGECOUNTRY]\r\nCONTLANG=de\r\nDONTSHOW=0\r\n", "it_IT.UTF-8", true,
       "it", 2, "IT"},
      {"code the table lacks", "[LANGUAGECOUNTRY]\r\nCONTLANG=xx\r\nDONTSHOW=1\r\n", "de_DE", true,
       "de", 1, "DE"},
      {"code the file cannot load", "[LANGUAGECOUNTRY]\r\nCONTLANG=ab\r\nDONTSHOW=1\r\n", "de_DE",
       true, "de", 1, "DE"},
      {"no choice stored, a French machine", "", "fr_FR.UTF-8", true, "fr", 3, "FR"},
      {"no choice stored, a Spanish machine", "", "es_ES.UTF-8", true, "es", 4, "ES"},
      {"country the table lacks", "", "da_DK.UTF-8", true, "en", 0, "DA"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    Open(640, 480);
    WriteOptions(c.options);
    setenv("LANG", c.lang, 1);
    FrameScript script;
    Seen seen;
    if (c.dialog) {
      Look(script, &seen);
      script.Click("finished");
    }
    EXPECT_EQ(Run(script), kLanguageChosen);
    EXPECT_TRUE(script.Finished()) << script.Pending();
    EXPECT_EQ(seen.shown, c.dialog);
    EXPECT_EQ(Text(LanguageCode(game_->localisation)), c.language);
    EXPECT_EQ(Text(game_->setup.languageCode), c.language);
    EXPECT_EQ(Text(game_->setup.languagePath), "Media/Language.INI");
    EXPECT_EQ(Text(game_->setup.countryCode), c.country);
    if (!c.dialog) {
      EXPECT_EQ(Options(), c.options);  // nothing written on the skip path
      EXPECT_EQ(Text(game_->flags.chosenLanguage), c.language);
      EXPECT_EQ(Text(game_->flags.languageFolder), std::string("Media/") + c.language + "/");
      continue;
    }
    EXPECT_EQ(seen.title, Text(Localise(game_->localisation, "{{selectyourlanguage}}")));
    EXPECT_EQ(seen.list, kShippedList);
    EXPECT_EQ(seen.selected, c.selected);
    const int flag = FlagSpriteOf(game_->flags, c.country);
    if (std::string(c.country) == "DA") {
      // No flag and no description; never "SPR_B-1".
      EXPECT_EQ(flag, -1);
      EXPECT_EQ(seen.flagButton, "");
      EXPECT_EQ(seen.description, "");
    } else {
      ASSERT_GE(flag, 0);
      EXPECT_EQ(seen.flagButton, "SPR_B" + std::to_string(flag));
      EXPECT_FALSE(seen.description.empty());
    }
    const std::string written = Options();
    EXPECT_NE(written.find(std::string("CONTLANG=") + c.language + "\r\n"), std::string::npos)
        << written;
    EXPECT_NE(written.find("DONTSHOW=1\r\n"), std::string::npos) << written;
    // The query dialog can ask in the chosen language.
    EXPECT_EQ(Text(game_->query.queryTitle), Text(Localise(game_->localisation, "{{query}}")));
  }
}

// ---- switching languages, storing the choice, screenshots -------------------------------

class LanguageSwitchTest : public LanguageSelectionTest,
                           public ::testing::WithParamInterface<std::pair<int, int>> {
 protected:
  void SetUp() override { Open(GetParam().first, GetParam().second); }
};

TEST_P(LanguageSwitchTest, ClickedRowRedrawsTheDialogAndFinishedStoresIt) {
  setenv("LANG", "en_US.UTF-8", 1);
  struct Words {
    std::string title, supported, dontShow, finished, back;
  };
  Words english, german;
  auto read = [](Words* w) {
    w->title = Text(pebbl_get_text("", "TEXT"));
    w->supported = Text(pebbl_get_text("suppLang", "TEXT"));
    w->dontShow = Text(pebbl_get_text("dontShow", "TEXT"));
    w->finished = Text(pebbl_get_text("finished", "TEXT"));
    w->back = Text(pebbl_get_text("back", "TEXT"));
  };
  int heightLeft = 0;
  FrameScript script;
  script.ClearBetweenFrames(true);
  script.Frames(3)
      .Do("read the English words", [&] { read(&english); })
      .Do("measure",
          [&] {
            // The list reaches down to the check box, the box and the buttons
            // below it fill the rest of the screen.
            const quarx_test::Placed list = quarx_test::PlacedWidget("langlist");
            const quarx_test::Placed box = quarx_test::PlacedWidget("dontShow");
            heightLeft = box.y - (list.y + list.height);
          })
      .Shot(Png("front-language"));
  ClickRow(script, 1);
  script.Frames(3)
      .Do("read the German words", [&] { read(&german); })
      .Shot(Png("front-language-de"))
      .Click("dontShow")
      .Until("box unchecked", [] { return pebbl_get("dontShow", "SELECT") == 0; })
      .Click("finished");

  EXPECT_EQ(Run(script, 1), kLanguageChosen);
  EXPECT_TRUE(script.Finished()) << script.Pending();
  EXPECT_GE(heightLeft, 0);
  EXPECT_LT(heightLeft, 40);

  EXPECT_EQ(english.title, "Select your language");
  EXPECT_EQ(english.supported, "Supported languages");
  EXPECT_EQ(english.dontShow, " Do not ask again");
  EXPECT_EQ(english.finished, "Finish");
  EXPECT_EQ(english.back, "Back");
  EXPECT_EQ(german.title, "W\xE4hle deine Sprache");
  EXPECT_EQ(german.supported, "Verf\xFCgbare Sprachen");
  EXPECT_EQ(german.dontShow, " Nicht mehr fragen");
  EXPECT_EQ(german.finished, "Fertig");
  EXPECT_EQ(german.back,
            "Zur\xFC"
            "ck");

  EXPECT_EQ(Text(LanguageCode(game_->localisation)), "de");
  EXPECT_EQ(Text(game_->setup.languageCode), "de");
  EXPECT_EQ(Options(), "[LANGUAGECOUNTRY]\r\nCONTLANG=de\r\nDONTSHOW=0\r\n");
  EXPECT_TRUE(Exists(Png("front-language")));
  EXPECT_TRUE(Exists(Png("front-language-de")));
  EXPECT_EQ(pebbl_dialog_count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LanguageSwitchTest,
                         ::testing::Values(std::make_pair(640, 480), std::make_pair(1440, 900)),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

TEST_F(LanguageSelectionTest, BackLeavesWithoutStoringAnything) {
  setenv("LANG", "de_DE", 1);
  WriteOptions("[DISPLAY]\r\nSCREENWIDTH=640\r\n");
  FrameScript script;
  ClickRow(script, 2);  // Italiano is loaded ...
  script.Frames(1).Click("back");
  EXPECT_EQ(Run(script, 1), kLanguageBack);
  EXPECT_TRUE(script.Finished()) << script.Pending();
  EXPECT_EQ(Options(), "[DISPLAY]\r\nSCREENWIDTH=640\r\n");  // ... but not stored
  EXPECT_EQ(pebbl_dialog_count(), 0);
}

// ---- the encyclopedia -------------------------------------------------------------------

TEST_F(LanguageSelectionTest, EncyclopediaLaunchesTheBrowserBesideTheRunningSelection) {
  setenv("LANG", "de_DE.UTF-8", 1);
  // The recording "browser": writes how many arguments it got and each one,
  // then renames the record into place so it is never read half-written.
  const std::string recorder = folder_ + "/browser.sh";
  const std::string record = folder_ + "/args";
  std::ofstream(recorder) << "#!/bin/sh\n"
                          << "printf '%s\\n' \"$#\" > '" << record << ".tmp'\n"
                          << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record
                          << ".tmp'; done\n"
                          << "mv '" << record << ".tmp' '" << record << "'\n";
  ASSERT_EQ(chmod(recorder.c_str(), 0755), 0);
  game_->flags.browserPath = recorder.c_str();

  bool recordedAfterNo = true;
  FrameScript script;
  script.Click("flagButton")
      .Click("noB")
      .Frames(5)
      .Do("nothing started", [&] { recordedAfterNo = Exists(record); })
      .Click("flagButton")
      .Click("yesB")
      .Until("the browser ran", [&] { return Exists(record); })
      .Click("finished");
  EXPECT_EQ(Run(script), kLanguageChosen);
  EXPECT_TRUE(script.Finished()) << script.Pending();
  EXPECT_FALSE(recordedAfterNo);
  EXPECT_EQ(ReadFile(record), "1\nhttp://de.wikipedia.org/wiki/Bundesrepublik%20Deutschland\n");
  EXPECT_NE(Options().find("CONTLANG=de\r\n"), std::string::npos);
}

// ---- flags ------------------------------------------------------------------------------

TEST_F(LanguageSelectionTest, EveryShippedFlagLoadsIntoASlotOfItsOwn) {
  TFlags& flags = game_->flags;
  EXPECT_EQ(LoadFlags(flags), 272);
  EXPECT_EQ(flags.flagWidth, 48);
  EXPECT_EQ(flags.flagHeight, 36);
  std::set<int> slots;
  for (int i = 0; i < flags.countries.Count(); ++i) {
    const int slot = flags.countries[i].flagSprite;
    ASSERT_GE(slot, 0) << Text(flags.countries[i].code);
    EXPECT_TRUE(slots.insert(slot).second) << Text(flags.countries[i].code);
    EXPECT_NE(slot, game_->pointer.ownSprite);
  }
  EXPECT_EQ(FlagSpriteOf(flags, "ZZ"), -1);

  // A screen-mode change that released a flag's picture brings them all back.
  const int de = FlagSpriteOf(flags, "DE");
  EXPECT_EQ(ReloadFlagsIfReleased(flags), 0);
  vxl::EmptySlot(de);
  EXPECT_EQ(ReloadFlagsIfReleased(flags), 1);
  int w = 0, h = 0;
  vxl::SpriteSize(FlagSpriteOf(flags, "DE"), &w, &h);
  EXPECT_EQ(w, 48);
  EXPECT_EQ(ReloadFlagsIfReleased(flags), 0);

  ReleaseFlags(flags);
  EXPECT_EQ(FlagSpriteOf(flags, "DE"), -1);
  vxl::SpriteSize(de, &w, &h);
  EXPECT_EQ(w, 0);
}

TEST_F(LanguageSelectionTest, MissingFlagsGetNoSlotAndNoneIsShared) {
  // An archive holding only three flags: every other country's picture is
  // missing.
  const std::string in = folder_ + "/few";
  ASSERT_EQ(std::system(("mkdir -p '" + in + "' && cp " QUARX_SOURCE_DIR "/media/flags/DE.png " +
                         QUARX_SOURCE_DIR "/media/flags/GB.png " QUARX_SOURCE_DIR
                                          "/media/flags/IT.png '" +
                         in + "'")
                            .c_str()),
            0);
  const std::string archive = folder_ + "/few.sbx";
  ASSERT_EQ(
      std::system(
          (std::string(QUARX_SBXPACK) + " '" + archive + "' '" + in + "' >/dev/null").c_str()),
      0);
  TFlags& flags = game_->flags;
  flags.flagArchive = archive.c_str();
  EXPECT_EQ(LoadFlags(flags), 3);
  std::set<int> slots;
  for (int i = 0; i < flags.countries.Count(); ++i) {
    const std::string code = Text(flags.countries[i].code);
    const int slot = flags.countries[i].flagSprite;
    if (code == "DE" || code == "GB" || code == "IT") {
      EXPECT_GE(slot, 0) << code;
      EXPECT_TRUE(slots.insert(slot).second) << code;
    } else {
      EXPECT_EQ(slot, -1) << code;
    }
  }
  EXPECT_EQ(flags.flagWidth, 48);

  // No archive at all: no flag, and the dialog shows a plain button.
  flags.flagArchive = (folder_ + "/none.sbx").c_str();
  flags.flagWidth = flags.flagHeight = -1;
  setenv("LANG", "de_DE", 1);
  FrameScript script;
  Seen seen;
  Look(script, &seen);
  script.Click("finished");
  EXPECT_EQ(Run(script), kLanguageChosen);
  EXPECT_TRUE(script.Finished()) << script.Pending();
  EXPECT_EQ(FlagSpriteOf(flags, "DE"), -1);
  EXPECT_EQ(flags.flagWidth, -1);
  EXPECT_EQ(seen.flagButton, "");
  EXPECT_EQ(seen.description, "Bundesrepublik Deutschland");
}

}  // namespace
}  // namespace quarx
