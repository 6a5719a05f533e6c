// The options file: defaults for a missing or empty file, the repair of
// every out-of-range or non-numeric value, the forced system pointer,
// restoring the defaults, the screen metrics and offered sizes, building the
// screen-mode list, the exact file written and read back, the language and
// proxy groups, groups leaving each other's keys alone, and an empty
// options path.
#include "game/data/options.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/core/files.h"
#include "runtime/core/ini.h"
#include "runtime/gfx/renderer.h"
#include "tests/support/temp_folder.h"

namespace quarx {
namespace {

using quarx_test::Exists;
using quarx_test::ReadBytes;
using quarx_test::WriteBytes;

using Modes = std::vector<std::pair<int, int>>;

// Copies the record's screen modes, in their stored order, into plain pairs so that one EXPECT_EQ
// can compare a whole list and print both lists when they differ.
Modes ModesOf(const TSetup& setup) {
  Modes out;
  for (int i = 0; i < setup.screenModes.Size(); ++i) {
    out.emplace_back(setup.screenModes[i].width, setup.screenModes[i].height);
  }
  return out;
}

// Turns each player name into a std::string so that the names compare with kDefaultNames or a
// literal vector, slot by slot and in order.
std::vector<std::string> NamesOf(const TSetup& setup) {
  std::vector<std::string> out;
  for (int i = 0; i < setup.playerNames.Size(); ++i) {
    out.emplace_back(setup.playerNames[i].c_str());
  }
  return out;
}

// The four names the reads are expected to put in any slot without a usable stored name; there are
// four because MakeSetup asks for four name slots.
const std::vector<std::string> kDefaultNames = {"Plyr1", "Plyr2", "Plyr3", "Plyr4"};

// Gives each test its own temporary folder from TempFolderTest, so OPTIONS.INI and any other file
// the test writes live there.
class OptionsTest : public quarx_test::TempFolderTest {
 protected:
  void SetUp() override {
    quarx_test::TempFolderTest::SetUp();
    // Paired with FreeFileRequests in TearDown, and run after the base set-up, the reverse of the
    // tear-down order.
    vxl::InitFileRequests();
  }
  void TearDown() override {
    // Closes any document a test left open first, such as the other.ini that
    // EmptyOptionsPathReadsDefaultsAndWritesNothing opens, before the requests are freed and the
    // folder goes.
    vxl::CloseIni();
    vxl::FreeFileRequests();
    quarx_test::TempFolderTest::TearDown();
  }

  // A desktop platform's set-up as the start-up leaves it before the file is
  // read. The user settings hold stale values so that a read which skips a
  // field shows.
  TSetup MakeSetup() const {
    TSetup setup;
    // Reads fill exactly this many name slots; NamesFromTheFileAreCleanedCutAndConverted asserts a
    // size of 4.
    setup.nameSlots = 4;
    // Points the options file into the temporary folder, so no test touches an options file
    // outside it.
    setup.optionsPath = Path("OPTIONS.INI").c_str();
    // The size that missing keys and RestoreDefaultOptions give: 640 x 480, whose metrics are
    // centre 320, 240 and scale 1.0.
    setup.defaultWidth = 640;
    setup.defaultHeight = 480;
    // The same five modes BuildScreenModes gives with no list, so IsOfferedSize is checked against
    // the built-in set.
    for (const auto& [w, h] : Modes{{640, 480}, {800, 600}, {1024, 768}, {1280, 768}, {1440, 900}})
      setup.screenModes.Push(ScreenMode{w, h});
    // None of these stale values (3, 9, 7, 0.3) is a default or a valid stored value, so a field
    // that still holds one after a read shows that the read skipped it.
    setup.screenWidth = 3;
    setup.screenHeight = 3;
    setup.screenCentreX = 9;
    setup.screenCentreY = 9;
    setup.screenScale = 9;
    setup.fullScreen = 7;
    setup.displayBackground = 7;
    setup.useSystemPointer = 7;
    setup.musicVolume = 0.3;
    setup.effectsVolume = 0.3;
    setup.webUpload = 7;
    // One stale name, so a read must replace the list with four entries rather than append to it.
    setup.playerNames.Push("stale");
    return setup;
  }

  // A handheld platform's set-up after a successful probe: every default of
  // a 0/1 setting is 1, so a repair is told apart from a plain 0.
  TSetup MakeOnesSetup() const {
    // Starts from the desktop set-up and changes only the three defaults below.
    TSetup setup = MakeSetup();
    // With these at 1, a missing or invalid SCREENFULL, USESYSTEMPOINTER or WEBUPLOAD reads as 1,
    // which cannot be mistaken for text that reads as the valid value 0.
    setup.defaultFullScreen = 1;
    setup.defaultSystemPointer = 1;
    setup.internetReachable = 1;
    return setup;
  }

  // Every value is outside its range (league games 99 against 3..17, movement system 7 against
  // 0..2, flags 7), so each one must be overwritten by a read.
  static TUserOptions StaleRules() {
    TUserOptions rules;
    rules.allowWeaponry = 7;
    rules.leagueGames = 99;
    rules.movementSystem = 7;
    rules.allowUndoInLeague = 7;
    rules.verticalSync = 7;
    return rules;
  }

  // Lists the folder's entries without "." and "..". It returns an empty list when the folder
  // cannot be opened, which an emptiness check would also accept.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> out;
    DIR* dir = opendir(folder_.c_str());
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") out.push_back(name);
    }
    closedir(dir);
    return out;
  }
};

// ---- defaults --------------------------------------------------------------------------

TEST_F(OptionsTest, MissingEmptyOrUnrelatedFileGivesEveryDefault) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file at all
  };
  // Three files that hold none of the keys the reads look for, so each field must come from its
  // default.
  const Case cases[] = {
      {"missing", nullptr},
      {"empty", ""},
      {"unrelated sections", "[OTHER]\r\nSCREENWIDTH=1024\r\n[server]\r\nproxy=x\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the file before each case, so the "missing" case really has no file; a failed remove
    // of an absent file is ignored.
    std::remove(Path("OPTIONS.INI").c_str());
    if (c.content) WriteBytes(Path("OPTIONS.INI"), c.content);

    TSetup setup = MakeSetup();
    TUserOptions rules = StaleRules();
    // The setup group reads from the record, while the rules read takes only the path, so both
    // reads can be pointed at the same file.
    ReadSetupOptions(setup);
    ReadGameRules(rules, setup.optionsPath);

    EXPECT_EQ(setup.screenWidth, 640);
    EXPECT_EQ(setup.screenHeight, 480);
    // The centres are half of the 640 x 480 default, worked out by the read itself, since the
    // stale 9s would show otherwise.
    EXPECT_EQ(setup.screenCentreX, 320);
    EXPECT_EQ(setup.screenCentreY, 240);
    EXPECT_DOUBLE_EQ(setup.screenScale, 1.0);
    EXPECT_EQ(setup.fullScreen, 0);
    // The background default is 1 even with MakeSetup, where the full-screen and pointer defaults
    // stay 0.
    EXPECT_EQ(setup.displayBackground, 1);
    EXPECT_EQ(setup.useSystemPointer, 0);
    EXPECT_DOUBLE_EQ(setup.musicVolume, 1.0);
    EXPECT_DOUBLE_EQ(setup.effectsVolume, 1.0);
    EXPECT_EQ(setup.webUpload, 0);
    EXPECT_EQ(NamesOf(setup), kDefaultNames);
    EXPECT_EQ(rules.allowWeaponry, 1);
    // Three is the lowest value of the 3..17 range the table below checks.
    EXPECT_EQ(rules.leagueGames, 3);
    EXPECT_EQ(rules.movementSystem, 0);
    EXPECT_EQ(rules.allowUndoInLeague, 0) << "files from before the key: no undo in a league";
    // Reading neither creates the file nor leaves a document open.
    EXPECT_EQ(Exists(Path("OPTIONS.INI")), c.content != nullptr);
    EXPECT_EQ(std::string(vxl::IniFileName().c_str()), "");
  }
}

// An empty file with desktop defaults of 800 x 600 and every probe or platform default at 1, so
// each missing key must take its own default rather than a fixed one.
TEST_F(OptionsTest, MissingKeysTakeThePlatformAndProbeDefaults) {
  WriteBytes(Path("OPTIONS.INI"), "");
  TSetup setup = MakeOnesSetup();
  setup.defaultWidth = 800;
  setup.defaultHeight = 600;
  ReadSetupOptions(setup);
  // The size comes from defaultWidth and defaultHeight, not from a fixed 640 x 480.
  EXPECT_EQ(setup.screenWidth, 800);
  EXPECT_EQ(setup.screenHeight, 600);
  EXPECT_EQ(setup.fullScreen, 1);
  EXPECT_EQ(setup.useSystemPointer, 1);
  // With no WEBUPLOAD key, upload follows internetReachable.
  EXPECT_EQ(setup.webUpload, 1);
}

// ---- repairs ---------------------------------------------------------------------------

enum Field {
  // Names one field of either record, so a single case table can aim at setup and rules alike.
  kWidth,
  kFull,
  kBackground,
  kPointer,
  kMusic,
  kEffects,
  kUpload,
  kWeapons,
  kLeague,
  kMovement,
  kLeagueUndo,
  kVerticalSync
};

// Returns the field as a double, so 0/1 flags, counts and volumes all compare with one
// EXPECT_DOUBLE_EQ.
double FieldOf(Field field, const TSetup& s, const TUserOptions& r) {
  switch (field) {
    case kWidth:
      return s.screenWidth;
    case kFull:
      return s.fullScreen;
    case kBackground:
      return s.displayBackground;
    case kPointer:
      return s.useSystemPointer;
    case kMusic:
      return s.musicVolume;
    case kEffects:
      return s.effectsVolume;
    case kUpload:
      return s.webUpload;
    case kWeapons:
      return r.allowWeaponry;
    case kLeague:
      return r.leagueGames;
    case kMovement:
      return r.movementSystem;
    case kLeagueUndo:
      return r.allowUndoInLeague;
    case kVerticalSync:
      return r.verticalSync;
  }
  // Reached only for a value outside the enum; -12345 matches no expected value, so such a case
  // fails instead of passing by chance.
  return -12345;
}

TEST_F(OptionsTest, StoredValuesAreCheckedPerKey) {
  struct Case {
    const char* section;
    const char* key;
    const char* stored;
    bool onesDefaults;  // MakeOnesSetup instead of MakeSetup
    Field field;
    double expected;
  };
  // Each case writes one key and reads it back, checking the rule for that key: flags, volume
  // clamps, ranges and the unchecked width.
  const Case cases[] = {
      // 0/1 flags: anything else takes the default, negatives included;
      // text without a number is 0, which is valid.
      {"DISPLAY", "SCREENFULL", "2", true, kFull, 1},
      {"DISPLAY", "SCREENFULL", "2", false, kFull, 0},
      {"DISPLAY", "SCREENFULL", "-1", true, kFull, 1},
      {"DISPLAY", "SCREENFULL", "-1", false, kFull, 0},
      {"DISPLAY", "SCREENFULL", "1", false, kFull, 1},
      {"DISPLAY", "SCREENFULL", "0", true, kFull, 0},
      {"DISPLAY", "SCREENFULL", "x", true, kFull, 0},
      {"DISPLAY", "DISPLAYBACKGROUND", "7", false, kBackground, 1},
      {"DISPLAY", "DISPLAYBACKGROUND", "-1", false, kBackground, 1},
      {"DISPLAY", "DISPLAYBACKGROUND", "0", false, kBackground, 0},
      {"DISPLAY", "DISPLAYBACKGROUND", "x", false, kBackground, 0},
      {"DISPLAY", "USESYSTEMPOINTER", "5", true, kPointer, 1},
      {"DISPLAY", "USESYSTEMPOINTER", "5", false, kPointer, 0},
      {"DISPLAY", "USESYSTEMPOINTER", "-1", true, kPointer, 1},
      {"DISPLAY", "USESYSTEMPOINTER", "1", false, kPointer, 1},
      {"DISPLAY", "USESYSTEMPOINTER", "x", true, kPointer, 0},
      {"INTERNET", "WEBUPLOAD", "9", true, kUpload, 1},
      {"INTERNET", "WEBUPLOAD", "9", false, kUpload, 0},
      {"INTERNET", "WEBUPLOAD", "-1", true, kUpload, 1},
      {"INTERNET", "WEBUPLOAD", "0", true, kUpload, 0},
      {"INTERNET", "WEBUPLOAD", "1", false, kUpload, 1},
      {"INTERNET", "WEBUPLOAD", "x", true, kUpload, 0},
      {"EXTRA", "ALLOWWEAPONARY", "2", false, kWeapons, 1},
      {"EXTRA", "ALLOWWEAPONARY", "-1", false, kWeapons, 1},
      {"EXTRA", "ALLOWWEAPONARY", "0", false, kWeapons, 0},
      {"EXTRA", "ALLOWWEAPONARY", "x", false, kWeapons, 0},
      // Volumes: clamped to 0..1; no number reads as 0.
      {"VOLUME", "MUSICVOLUME", "1.7", false, kMusic, 1.0},
      {"VOLUME", "MUSICVOLUME", "-0.2", false, kMusic, 0.0},
      {"VOLUME", "MUSICVOLUME", "abc", false, kMusic, 0.0},
      {"VOLUME", "MUSICVOLUME", ".25", false, kMusic, 0.25},
      {"VOLUME", "MUSICVOLUME", "nan", false, kMusic, 0.0},
      {"VOLUME", "MUSICVOLUME", "inf", false, kMusic, 1.0},
      {"VOLUME", "MUSICSFX", "1.7", false, kEffects, 1.0},
      {"VOLUME", "MUSICSFX", "-0.2", false, kEffects, 0.0},
      {"VOLUME", "MUSICSFX", "abc", false, kEffects, 0.0},
      {"VOLUME", "MUSICSFX", "0.75", false, kEffects, 0.75},
      // Ranges: league games 3..17, movement system 0..2.
      {"EXTRA", "NUMLEAGUEGAMES", "2", false, kLeague, 3},
      {"EXTRA", "NUMLEAGUEGAMES", "40", false, kLeague, 17},
      {"EXTRA", "NUMLEAGUEGAMES", "-5", false, kLeague, 3},
      {"EXTRA", "NUMLEAGUEGAMES", "x", false, kLeague, 3},
      {"EXTRA", "NUMLEAGUEGAMES", "3", false, kLeague, 3},
      {"EXTRA", "NUMLEAGUEGAMES", "10", false, kLeague, 10},
      {"EXTRA", "NUMLEAGUEGAMES", "17", false, kLeague, 17},
      {"EXTRA", "MOVEMENTSYSTEM", "5", false, kMovement, 2},
      {"EXTRA", "MOVEMENTSYSTEM", "-3", false, kMovement, 0},
      {"EXTRA", "MOVEMENTSYSTEM", "1", false, kMovement, 1},
      {"EXTRA", "MOVEMENTSYSTEM", "x", false, kMovement, 0},
      // Undo in a league: a flag whose default is off.
      {"EXTRA", "LEAGUEUNDO", "1", false, kLeagueUndo, 1},
      {"EXTRA", "LEAGUEUNDO", "2", false, kLeagueUndo, 0},
      {"EXTRA", "LEAGUEUNDO", "-1", false, kLeagueUndo, 0},
      {"EXTRA", "LEAGUEUNDO", "x", false, kLeagueUndo, 0},
      // Vertical sync: a flag whose default is on.
      {"EXTRA", "VSYNC", "0", false, kVerticalSync, 0},
      {"EXTRA", "VSYNC", "1", false, kVerticalSync, 1},
      {"EXTRA", "VSYNC", "2", false, kVerticalSync, 1},
      {"EXTRA", "VSYNC", "-1", false, kVerticalSync, 1},
      {"EXTRA", "VSYNC", "x", false, kVerticalSync, 0},
      // The size is not checked here (the start-up does that).
      {"DISPLAY", "SCREENWIDTH", "x", false, kWidth, 0},
      {"DISPLAY", "SCREENWIDTH", "1000", false, kWidth, 1000},
  };
  for (const Case& c : cases) {
    // The trace names the stored text and the defaults, because "2" must give 1 with ones defaults
    // and 0 without.
    SCOPED_TRACE(std::string(c.key) + "=" + c.stored + (c.onesDefaults ? " (defaults 1)" : ""));
    // Builds a one-section, one-key file; for example, "[EXTRA]\r\nNUMLEAGUEGAMES=40\r\n" must
    // read as 17, the top of 3..17.
    const std::string text =
        std::string("[") + c.section + "]\r\n" + c.key + "=" + c.stored + "\r\n";
    WriteBytes(Path("OPTIONS.INI"), text);
    // The choice of defaults matters only for the flags with probe or platform defaults, where an
    // invalid value takes whichever default the record holds.
    TSetup setup = c.onesDefaults ? MakeOnesSetup() : MakeSetup();
    // The rules start stale even when the case aims at a setup field, so both reads are run
    // against the same file every time.
    TUserOptions rules = StaleRules();
    ReadSetupOptions(setup);
    ReadGameRules(rules, setup.optionsPath);
    // For example, MUSICVOLUME=1.7 gives 1.0 and MOVEMENTSYSTEM=-3 gives 0: out-of-range values
    // are clamped, not replaced by the default.
    EXPECT_DOUBLE_EQ(FieldOf(c.field, setup, rules), c.expected);
    // Repairs happen in memory only.
    EXPECT_EQ(ReadBytes(Path("OPTIONS.INI")), text);
  }
}

TEST_F(OptionsTest, ForcedSystemPointerIgnoresTheStoredChoice) {
  WriteBytes(Path("OPTIONS.INI"), "[DISPLAY]\r\nUSESYSTEMPOINTER=0\r\n");
  // The file stores 0 for the pointer; each forced value must win over both that and the default
  // of 1.
  for (int force : {0, 1}) {
    SCOPED_TRACE(force);
    TSetup setup = MakeOnesSetup();  // a default of 1 must not be what decides
    // The forced value, 0 or 1, is what useSystemPointer must end up holding, whatever the file or
    // the default says.
    setup.forceSystemPointer = force;
    ReadSetupOptions(setup);
    EXPECT_EQ(setup.useSystemPointer, force);
  }
  // Saving during a forced run keeps the user's own choice in the file.
  TSetup setup = MakeOnesSetup();
  // Reads with the pointer forced to 1 and then saves, which must not store the forced 1.
  setup.forceSystemPointer = 1;
  ReadSetupOptions(setup);
  WriteSetupOptions(setup);
  // The file still holds the user's stored 0.
  EXPECT_NE(ReadBytes(Path("OPTIONS.INI")).find("USESYSTEMPOINTER=0\r\n"), std::string::npos);
  // Unforced again, a fresh read takes the stored 0, proving that the forced run did not overwrite
  // it.
  setup.forceSystemPointer = 0;
  ReadSetupOptions(setup);
  EXPECT_EQ(setup.useSystemPointer, 0);
}

// ---- restoring the defaults ------------------------------------------------------------

TEST_F(OptionsTest, RestoringAfterASuccessfulProbeTurnsUploadOn) {
  // A file with a non-default size, background, pointer and volumes, and names for only slots 1
  // and 3.
  const std::string text =
      "[DISPLAY]\r\nSCREENWIDTH=800\r\nSCREENHEIGHT=600\r\nDISPLAYBACKGROUND=0\r\n"
      "USESYSTEMPOINTER=0\r\n[VOLUME]\r\nMUSICVOLUME=.5\r\nMUSICSFX=.25\r\n"
      "[NAMES]\r\nNAME1=Ann\r\nNAME3=Cy\r\n";
  WriteBytes(Path("OPTIONS.INI"), text);

  TSetup setup = MakeSetup();
  // A pointer default of 1 that the stored 0 must override on the read.
  setup.defaultSystemPointer = 1;
  ReadSetupOptions(setup);  // the probe has not run yet
  // The file has no WEBUPLOAD key and internetReachable is not yet set, so upload reads as off.
  ASSERT_EQ(setup.webUpload, 0);
  ASSERT_EQ(setup.useSystemPointer, 0);
  // Slots 2 and 4 have no stored name and take the defaults.
  ASSERT_EQ(NamesOf(setup), (std::vector<std::string>{"Ann", "Plyr2", "Cy", "Plyr4"}));

  setup.internetReachable = 1;  // the probe succeeded
  // Returns 1 because the read size of 800 x 600 differs from the 640 x 480 default, as
  // RestoringReportsASizeOrFullScreenChange checks case by case.
  EXPECT_EQ(RestoreDefaultOptions(setup), 1);
  EXPECT_EQ(setup.webUpload, 1);
  // After the probe succeeded, every setup field returns to its default, the names included.
  EXPECT_EQ(setup.screenWidth, 640);
  EXPECT_EQ(setup.screenHeight, 480);
  EXPECT_EQ(setup.screenCentreX, 320);
  EXPECT_EQ(setup.screenCentreY, 240);
  EXPECT_DOUBLE_EQ(setup.screenScale, 1.0);
  EXPECT_EQ(setup.fullScreen, 0);
  EXPECT_DOUBLE_EQ(setup.musicVolume, 1.0);
  EXPECT_DOUBLE_EQ(setup.effectsVolume, 1.0);
  EXPECT_EQ(setup.displayBackground, 1);
  EXPECT_EQ(setup.useSystemPointer, 1);
  EXPECT_EQ(NamesOf(setup), kDefaultNames);
  // Saving is the dialog's job.
  EXPECT_EQ(ReadBytes(Path("OPTIONS.INI")), text);

  // The next run starts with the probe not yet made: upload is off again.
  TSetup fresh = MakeSetup();
  // MakeSetup leaves internetReachable unset, so with no stored key upload reads as 0 again.
  ReadSetupOptions(fresh);
  EXPECT_EQ(fresh.webUpload, 0);
}

TEST_F(OptionsTest, RestoringReportsASizeOrFullScreenChange) {
  struct Case {
    int width, height, full, defaultFull;
    int expected;
  };
  // One case per change. For example, 800 x 480 differs in width only and gives 1, while 640 x 480
  // with full screen at its default of 1 gives 0.
  const Case cases[] = {
      {640, 480, 0, 0, 0}, {800, 480, 0, 0, 1}, {640, 600, 0, 0, 1},
      {640, 480, 1, 0, 1}, {640, 480, 0, 1, 1}, {640, 480, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " full " << c.full
                                    << " default " << c.defaultFull);
    TSetup setup = MakeSetup();
    setup.defaultFullScreen = c.defaultFull;
    // The metrics are set first and full screen after, so the size and the full-screen flag vary
    // independently.
    SetScreenMetrics(setup, c.width, c.height);
    setup.fullScreen = c.full;
    // Other settings away from their defaults do not count.
    setup.musicVolume = 0.2;
    setup.displayBackground = 0;
    // The volume and background changes are reset but are not reported; only the size and full
    // screen count.
    EXPECT_EQ(RestoreDefaultOptions(setup), c.expected);
    // Full screen always ends at its default, whether or not a change was reported.
    EXPECT_EQ(setup.fullScreen, c.defaultFull);
  }
}

// ---- screen metrics and offered sizes ----------------------------------------------------

TEST_F(OptionsTest, ScreenMetricsTakeTheSmallestScale) {
  struct Case {
    int width, height;
    double scale;
    int centreX, centreY;
  };
  // Expected scale is the smaller of width/640 and height/480, capped at 1.6: for 1000 x 700 that
  // is min(1.5625, 1.458) = 700/480, and 1440 x 900 would give 1.875 but takes the cap. Centres
  // are half the size rounded down, so 801 gives 400.
  const Case cases[] = {
      {1440, 900, 1.6, 720, 450},          // both above the cap
      {800, 600, 1.25, 400, 300},          //
      {640, 480, 1.0, 320, 240},           //
      {1000, 700, 700 / 480.0, 500, 350},  // height is the smaller
      {960, 1200, 1.5, 480, 600},          // width is the smaller
      {801, 601, 801 / 640.0, 400, 300},   // odd sizes: centres round down
      {641, 300, 300 / 480.0, 320, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    TSetup setup = MakeSetup();
    SetScreenMetrics(setup, c.width, c.height);
    EXPECT_EQ(setup.screenWidth, c.width);
    EXPECT_EQ(setup.screenHeight, c.height);
    EXPECT_DOUBLE_EQ(setup.screenScale, c.scale);
    EXPECT_EQ(setup.screenCentreX, c.centreX);
    EXPECT_EQ(setup.screenCentreY, c.centreY);

    // Reading a stored size works them out the same way.
    WriteBytes(Path("OPTIONS.INI"), "[DISPLAY]\r\nSCREENWIDTH=" + std::to_string(c.width) +
                                        "\r\nSCREENHEIGHT=" + std::to_string(c.height) + "\r\n");
    TSetup read = MakeSetup();
    ReadSetupOptions(read);
    EXPECT_DOUBLE_EQ(read.screenScale, c.scale);
    EXPECT_EQ(read.screenCentreX, c.centreX);
    EXPECT_EQ(read.screenCentreY, c.centreY);
  }
}

TEST_F(OptionsTest, OfferedSizes) {
  const TSetup setup = MakeSetup();
  struct Case {
    int width, height, expected;
  };
  // 1000 x 700 is not in the list and 768 x 1280 is a mode with its sides swapped. 640 x 900 mixes
  // the sides of two modes, and a size with exactly one zero side is refused. 0 x 0 and -5 x -5
  // are accepted.
  const Case cases[] = {
      {1000, 700, 0}, {0, 0, 1},   {-5, -5, 1},    {800, 600, 1}, {1440, 900, 1}, {640, 480, 1},
      {0, 600, 0},    {800, 0, 0}, {768, 1280, 0}, {640, 900, 0}, {1280, 768, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsOfferedSize(setup, c.width, c.height), c.expected) << c.width << "x" << c.height;
  }
  TSetup none = MakeSetup();
  // With an empty mode list no real size is offered, yet 0 x 0 is still accepted.
  none.screenModes.Redimension(0);
  EXPECT_EQ(IsOfferedSize(none, 640, 480), 0);
  EXPECT_EQ(IsOfferedSize(none, 0, 0), 1);
}

// ---- building the screen-mode list -------------------------------------------------------

TEST_F(OptionsTest, BuiltInScreenModes) {
  // A default-constructed record built without a list gets the five built-in modes and 640 x 480
  // as its default.
  TSetup setup;
  BuildScreenModes(setup);
  EXPECT_EQ(ModesOf(setup), (Modes{{640, 480}, {800, 600}, {1024, 768}, {1280, 768}, {1440, 900}}));
  EXPECT_EQ(setup.defaultWidth, 640);
  EXPECT_EQ(setup.defaultHeight, 480);
}

TEST_F(OptionsTest, BuildingScreenModesFromAList) {
  // No video mode is ever set in this process, so the desktop size is still
  // unknown and reads 0 x 0; that is the default an empty list gets.
  int desktopWidth = -1, desktopHeight = -1;
  // Asserted up front, so that a default of 0, 0 in the cases below can only mean the desktop
  // size.
  vxl::DesktopSize(&desktopWidth, &desktopHeight);
  ASSERT_EQ(desktopWidth, 0);
  ASSERT_EQ(desktopHeight, 0);

  struct Case {
    const char* name;
    std::vector<vxl::DataItem> items;
    Modes modes;
    int defaultWidth, defaultHeight;
  };
  // As the cases expect, the first item picks the default pair and the pairs follow. An index past
  // the pairs picks the first pair, and a negative index gives no modes at all. The list ends at a
  // pair with a zero or negative side, at a lone last item, or at the end of the items. Modes are
  // sorted by width and then height after the default is picked, so index 2 still finds 1024 x
  // 600.
  const Case cases[] = {
      {"negative index", {-1, 800, 600, 0, 0}, {}, 0, 0},
      {"index past the end", {9, 800, 600, 640, 480, 0, 0}, {{640, 480}, {800, 600}}, 800, 600},
      {"index equal to the count",
       {2, 800, 600, 640, 480, 0, 0},
       {{640, 480}, {800, 600}},
       800,
       600},
      {"default picked before sorting",
       {2, 1024, 768, 640, 480, 1024, 600, 800, 600, 0, 0},
       {{640, 480}, {800, 600}, {1024, 600}, {1024, 768}},
       1024,
       600},
      {"a zero height ends the list",
       {1, 800, 600, 640, 480, 1024, 0, 1280, 1024, 0, 0},
       {{640, 480}, {800, 600}},
       640,
       480},
      {"a negative width ends the list",
       {0, 800, 600, -1, 600, 1024, 768, 0, 0},
       {{800, 600}},
       800,
       600},
      {"terminator first", {0, 0, 0, 800, 600}, {}, 0, 0},
      {"no terminator", {1, 1024, 768, 800, 600}, {{800, 600}, {1024, 768}}, 800, 600},
      {"half a pair at the end", {0, 800, 600, 640}, {{800, 600}}, 800, 600},
      {"no items at all", {}, {}, 0, 0},
  };
  // One record for all cases: each build must replace the previous list.
  TSetup setup;
  // A leftover mode that every build must drop, since the same record is reused for all cases.
  setup.screenModes.Push(ScreenMode{5, 5});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 123 marks a default that a build failed to set.
    setup.defaultWidth = 123;
    setup.defaultHeight = 123;
    // The list is given as a pointer and an item count; the empty case passes a count of 0.
    BuildScreenModes(setup, vxl::DataList(c.items.data(), static_cast<int>(c.items.size())));
    EXPECT_EQ(ModesOf(setup), c.modes);
    EXPECT_EQ(setup.defaultWidth, c.defaultWidth);
    EXPECT_EQ(setup.defaultHeight, c.defaultHeight);
  }
}

// ---- writing -----------------------------------------------------------------------------

TEST_F(OptionsTest, WrittenFileHoldsExactlyTheKeysAndReadsBack) {
  TSetup setup = MakeSetup();
  SetScreenMetrics(setup, 800, 600);
  setup.fullScreen = 1;
  setup.displayBackground = 0;
  setup.useSystemPointer = 1;
  setup.musicVolume = 0.5;
  setup.effectsVolume = 0.25;
  setup.webUpload = 1;
  // Empties the names before pushing four, so exactly these four are written.
  setup.playerNames.Redimension(0);
  for (const char* name : {"Ann", "Bo", "Cy", "Dee"}) setup.playerNames.Push(name);
  TUserOptions rules;
  rules.allowWeaponry = 0;
  rules.leagueGames = 11;
  rules.movementSystem = 2;
  rules.allowUndoInLeague = 1;

  // Both groups write into one file; the rules form the EXTRA section after NAMES.
  WriteSetupOptions(setup);
  WriteGameRules(rules, setup.optionsPath);
  // No document is left open after either write.
  EXPECT_EQ(std::string(vxl::IniFileName().c_str()), "");
  // The exact bytes: CR LF line ends, sections in this order, volumes below 1 without a leading
  // zero (.5, .25), and no VSYNC key for this record.
  EXPECT_EQ(ReadBytes(Path("OPTIONS.INI")),
            "[DISPLAY]\r\n"
            "SCREENWIDTH=800\r\n"
            "SCREENHEIGHT=600\r\n"
            "SCREENFULL=1\r\n"
            "DISPLAYBACKGROUND=0\r\n"
            "USESYSTEMPOINTER=1\r\n"
            "[VOLUME]\r\n"
            "MUSICVOLUME=.5\r\n"
            "MUSICSFX=.25\r\n"
            "[INTERNET]\r\n"
            "WEBUPLOAD=1\r\n"
            "[NAMES]\r\n"
            "NAME1=Ann\r\n"
            "NAME2=Bo\r\n"
            "NAME3=Cy\r\n"
            "NAME4=Dee\r\n"
            "[EXTRA]\r\n"
            "ALLOWWEAPONARY=0\r\n"
            "NUMLEAGUEGAMES=11\r\n"
            "MOVEMENTSYSTEM=2\r\n"
            "LEAGUEUNDO=1\r\n");

  TSetup read = MakeSetup();  // defaults all 0: nothing below comes from them
  TUserOptions readRules = StaleRules();
  ReadSetupOptions(read);
  ReadGameRules(readRules, read.optionsPath);
  EXPECT_EQ(read.screenWidth, 800);
  EXPECT_EQ(read.screenHeight, 600);
  // The centres and scale are worked out again from the stored 800 x 600: 400, 300 and 800/640 =
  // 1.25.
  EXPECT_EQ(read.screenCentreX, 400);
  EXPECT_EQ(read.screenCentreY, 300);
  EXPECT_DOUBLE_EQ(read.screenScale, 1.25);
  EXPECT_EQ(read.fullScreen, 1);
  EXPECT_EQ(read.displayBackground, 0);
  EXPECT_EQ(read.useSystemPointer, 1);
  EXPECT_DOUBLE_EQ(read.musicVolume, 0.5);
  EXPECT_DOUBLE_EQ(read.effectsVolume, 0.25);
  EXPECT_EQ(read.webUpload, 1);
  EXPECT_EQ(NamesOf(read), (std::vector<std::string>{"Ann", "Bo", "Cy", "Dee"}));
  EXPECT_EQ(readRules.allowWeaponry, 0);
  EXPECT_EQ(readRules.leagueGames, 11);
  EXPECT_EQ(readRules.movementSystem, 2);
  EXPECT_EQ(readRules.allowUndoInLeague, 1);

  // Whole volumes and silence: "1" and "0", and both read back.
  read.musicVolume = 1.0;
  read.effectsVolume = 0.0;
  WriteSetupOptions(read);
  const std::string text = ReadBytes(Path("OPTIONS.INI"));
  EXPECT_NE(text.find("\r\nMUSICVOLUME=1\r\nMUSICSFX=0\r\n"), std::string::npos) << text;
  TSetup again = MakeSetup();
  ReadSetupOptions(again);
  EXPECT_DOUBLE_EQ(again.musicVolume, 1.0);
  EXPECT_DOUBLE_EQ(again.effectsVolume, 0.0);
}

TEST_F(OptionsTest, EachGroupLeavesTheOthersKeysAlone) {
  // The file holds only the proxy, language and rules sections, so any loss in them comes from a
  // write of another group.
  WriteBytes(Path("OPTIONS.INI"),
             "[server]\r\nproxy=cache.local\r\nport=3128\r\n"
             "[LANGUAGECOUNTRY]\r\nCONTLANG=de\r\nDONTSHOW=1\r\n"
             "[EXTRA]\r\nNUMLEAGUEGAMES=9\r\n");
  TSetup setup = MakeSetup();
  ReadSetupOptions(setup);
  // Writes the setup group and then changes the language to "fr" with DONTSHOW 0; both writes must
  // leave [server] and [EXTRA] as they were.
  WriteSetupOptions(setup);
  WriteLanguageChoice(setup, "fr", 0);

  vxl::StringValue host, code;
  int port = -1, dontShow = -1;
  // The proxy and league count read back unchanged after both writes.
  ReadProxy(setup, &host, &port);
  EXPECT_EQ(std::string(host.c_str()), "cache.local");
  EXPECT_EQ(port, 3128);
  TUserOptions rules;
  ReadGameRules(rules, setup.optionsPath);
  EXPECT_EQ(rules.leagueGames, 9);

  // Rewriting the rules must in turn keep the language write's values.
  WriteGameRules(rules, setup.optionsPath);
  ReadLanguageChoice(setup, &code, &dontShow);
  EXPECT_EQ(std::string(code.c_str()), "fr");
  EXPECT_EQ(dontShow, 0);
  TSetup read = MakeSetup();
  ReadSetupOptions(read);
  // The names and size were never in the file, so the setup write stored the defaults the first
  // read gave.
  EXPECT_EQ(NamesOf(read), kDefaultNames);
  EXPECT_EQ(read.screenWidth, 640);
}

// A file written before undo in a league was an option: its rules read as
// they were, the option off; written again, it keeps its bytes and gains the
// one key at the end of its section.
TEST_F(OptionsTest, AFileFromBeforeLeagueUndoReadsAsOffAndGainsTheKey) {
  // An EXTRA section with no LEAGUEUNDO key and another section after it.
  const std::string old =
      "[INTERNET]\r\nWEBUPLOAD=0\r\n"
      "[EXTRA]\r\nALLOWWEAPONARY=0\r\nNUMLEAGUEGAMES=5\r\nMOVEMENTSYSTEM=1\r\n"
      "[LANGUAGECOUNTRY]\r\nCONTLANG=de\r\nDONTSHOW=1\r\n";
  WriteBytes(Path("OPTIONS.INI"), old);
  const TSetup setup = MakeSetup();
  TUserOptions rules = StaleRules();
  ReadGameRules(rules, setup.optionsPath);
  EXPECT_EQ(rules.allowWeaponry, 0);
  EXPECT_EQ(rules.leagueGames, 5);
  EXPECT_EQ(rules.movementSystem, 1);
  EXPECT_EQ(rules.allowUndoInLeague, 0);
  // Writing keeps every byte and inserts LEAGUEUNDO=0 at the end of EXTRA, before
  // [LANGUAGECOUNTRY] rather than at the file's end.
  WriteGameRules(rules, setup.optionsPath);
  EXPECT_EQ(ReadBytes(Path("OPTIONS.INI")),
            "[INTERNET]\r\nWEBUPLOAD=0\r\n"
            "[EXTRA]\r\nALLOWWEAPONARY=0\r\nNUMLEAGUEGAMES=5\r\nMOVEMENTSYSTEM=1\r\n"
            "LEAGUEUNDO=0\r\n"
            "[LANGUAGECOUNTRY]\r\nCONTLANG=de\r\nDONTSHOW=1\r\n");
}

// Vertical sync is on for a file without the key, and such a file keeps its
// bytes while it stays on; switched off the key joins the end of its section,
// and once there it follows the choice.
TEST_F(OptionsTest, VerticalSyncReadsAsOnWithoutTheKeyAndIsWrittenOnceOff) {
  // A file without a VSYNC key: the read must give on.
  const std::string old =
      "[EXTRA]\r\nALLOWWEAPONARY=1\r\nNUMLEAGUEGAMES=3\r\nMOVEMENTSYSTEM=0\r\nLEAGUEUNDO=0\r\n"
      "[LANGUAGECOUNTRY]\r\nCONTLANG=de\r\nDONTSHOW=1\r\n";
  WriteBytes(Path("OPTIONS.INI"), old);
  const TSetup setup = MakeSetup();
  TUserOptions rules = StaleRules();
  ReadGameRules(rules, setup.optionsPath);
  EXPECT_EQ(rules.verticalSync, 1);
  // With vertical sync on and no key present, the write leaves the bytes as they were.
  WriteGameRules(rules, setup.optionsPath);
  EXPECT_EQ(ReadBytes(Path("OPTIONS.INI")), old);

  // Switched off, VSYNC=0 is added at the end of EXTRA.
  rules.verticalSync = 0;
  WriteGameRules(rules, setup.optionsPath);
  const std::string off =
      "[EXTRA]\r\nALLOWWEAPONARY=1\r\nNUMLEAGUEGAMES=3\r\nMOVEMENTSYSTEM=0\r\nLEAGUEUNDO=0\r\n"
      "VSYNC=0\r\n"
      "[LANGUAGECOUNTRY]\r\nCONTLANG=de\r\nDONTSHOW=1\r\n";
  EXPECT_EQ(ReadBytes(Path("OPTIONS.INI")), off);
  // Stale rules first, so a read of 0 proves the new key was read.
  rules = StaleRules();
  ReadGameRules(rules, setup.optionsPath);
  EXPECT_EQ(rules.verticalSync, 0);

  // Once the key exists, switching back on rewrites it in place; 7 is the length of "VSYNC=0".
  rules.verticalSync = 1;
  WriteGameRules(rules, setup.optionsPath);
  std::string on = off;
  on.replace(on.find("VSYNC=0"), 7, "VSYNC=1");
  EXPECT_EQ(ReadBytes(Path("OPTIONS.INI")), on);
}

// A record with no names writes no NAME keys at all, yet still writes its display keys.
TEST_F(OptionsTest, WritingARecordWithoutNamesWritesNone) {
  TSetup setup = MakeSetup();
  setup.playerNames.Redimension(0);
  SetScreenMetrics(setup, 640, 480);
  WriteSetupOptions(setup);
  const std::string text = ReadBytes(Path("OPTIONS.INI"));
  EXPECT_EQ(text.find("NAME"), std::string::npos) << text;
  EXPECT_NE(text.find("SCREENWIDTH=640"), std::string::npos) << text;
}

// ---- language and proxy ------------------------------------------------------------------

TEST_F(OptionsTest, LanguageChoice) {
  // With no file, the read gives an empty code and 0, and creates no file.
  TSetup setup = MakeSetup();
  vxl::StringValue code = "stale";
  int dontShow = 7;
  ReadLanguageChoice(setup, &code, &dontShow);
  EXPECT_EQ(std::string(code.c_str()), "");
  EXPECT_EQ(dontShow, 0);
  EXPECT_FALSE(Exists(Path("OPTIONS.INI")));

  struct Case {
    const char* code;
    int dontShow;
    const char* expectedCode;
    int expectedDontShow;
  };
  // A DONTSHOW other than 0 or 1 reads back as 0 (2 and -1); an empty code is written and read
  // back empty.
  const Case cases[] = {
      {"de", 1, "de", 1},  {"fr", 0, "fr", 0}, {"it", 2, "it", 0},
      {"es", -1, "es", 0}, {"", 1, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << c.dontShow);
    // Each case writes over the previous case's values in the same file.
    WriteLanguageChoice(setup, c.code, c.dontShow);
    ReadLanguageChoice(setup, &code, &dontShow);
    EXPECT_EQ(std::string(code.c_str()), c.expectedCode);
    EXPECT_EQ(dontShow, c.expectedDontShow);
  }
  // Starting from no file, the write creates a file holding only its own section.
  std::remove(Path("OPTIONS.INI").c_str());
  WriteLanguageChoice(setup, "de", 1);
  EXPECT_EQ(ReadBytes(Path("OPTIONS.INI")), "[LANGUAGECOUNTRY]\r\nCONTLANG=de\r\nDONTSHOW=1\r\n");
}

TEST_F(OptionsTest, ProxyIsReadOnlyAndAnUnusablePortMeansNone) {
  struct Case {
    const char* content;  // nullptr: no file
    const char* host;
    int port;
  };
  // A missing host reads as NO_DATA. A port that is missing, not a number, or outside 0..65535
  // (65536, -1) reads as 0, and a port without a host is still read.
  const Case cases[] = {
      {nullptr, "NO_DATA", 0},
      {"[server]\r\nproxy=cache.local\r\nport=8080\r\n", "cache.local", 8080},
      {"[server]\r\nproxy=cache.local\r\n", "cache.local", 0},
      {"[server]\r\nproxy=cache.local\r\nport=NO_DATA\r\n", "cache.local", 0},
      {"[server]\r\nport=3128\r\n", "NO_DATA", 3128},
      {"[server]\r\nproxy=p\r\nport=abc\r\n", "p", 0},
      {"[server]\r\nproxy=p\r\nport=65535\r\n", "p", 65535},
      {"[server]\r\nproxy=p\r\nport=65536\r\n", "p", 0},
      {"[server]\r\nproxy=p\r\nport=-1\r\n", "p", 0},
  };
  const TSetup setup = MakeSetup();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "no file");
    std::remove(Path("OPTIONS.INI").c_str());
    if (c.content) WriteBytes(Path("OPTIONS.INI"), c.content);
    // Stale outputs prove that both are written in every case.
    vxl::StringValue host = "stale";
    int port = -7;
    ReadProxy(setup, &host, &port);
    EXPECT_EQ(std::string(host.c_str()), c.host);
    EXPECT_EQ(port, c.port);
    // The file is never changed or created; "<missing>" is what the case expects ReadBytes to give
    // when there is no file.
    EXPECT_EQ(ReadBytes(Path("OPTIONS.INI")), c.content ? c.content : "<missing>");
  }
}

// ---- no data folder ------------------------------------------------------------------------

TEST_F(OptionsTest, EmptyOptionsPathReadsDefaultsAndWritesNothing) {
  TSetup setup = MakeSetup();
  // An empty options path: the reads below must give defaults and the writes must create nothing.
  setup.optionsPath = "";
  // Another document with every section open (and changed) when the reads
  // start: its values must not leak into the defaults.
  const std::string other = Path("other.ini");
  // Opens another document and changes keys in each section the options code reads, so a read that
  // used the open document would pick them up.
  vxl::OpenIni(other.c_str());
  vxl::PutIni("DISPLAY", "SCREENWIDTH", "1024");
  vxl::PutIni("EXTRA", "MOVEMENTSYSTEM", "2");
  vxl::PutIni("LANGUAGECOUNTRY", "CONTLANG", "de");
  vxl::PutIni("server", "proxy", "cache.local");

  // The reads ignore the open document: every value below is a default.
  TUserOptions rules = StaleRules();
  ReadSetupOptions(setup);
  ReadGameRules(rules, setup.optionsPath);
  EXPECT_EQ(setup.screenWidth, 640);
  EXPECT_EQ(setup.fullScreen, 0);
  EXPECT_DOUBLE_EQ(setup.musicVolume, 1.0);
  EXPECT_EQ(NamesOf(setup), kDefaultNames);
  EXPECT_EQ(rules.movementSystem, 0);
  EXPECT_EQ(rules.leagueGames, 3);
  vxl::StringValue code = "stale", host;
  int dontShow = 7, port = 7;
  ReadLanguageChoice(setup, &code, &dontShow);
  ReadProxy(setup, &host, &port);
  EXPECT_EQ(std::string(code.c_str()), "");
  EXPECT_EQ(dontShow, 0);
  EXPECT_EQ(std::string(host.c_str()), "NO_DATA");
  EXPECT_EQ(port, 0);
  // The other document was written back when the first read closed it.
  EXPECT_NE(ReadBytes(other).find("SCREENWIDTH=1024"), std::string::npos);
  // Removes the other document, so that the emptiness check below covers only what the writes
  // would create.
  ASSERT_EQ(std::remove(other.c_str()), 0);

  // None of the three writes may create a file with an empty path; CloseIni runs before the check
  // in case a document is still open.
  WriteSetupOptions(setup);
  WriteGameRules(rules, setup.optionsPath);
  WriteLanguageChoice(setup, "de", 1);
  vxl::CloseIni();
  EXPECT_TRUE(FolderEntries().empty());
}

// ---- names written by hand ------------------------------------------------------------

// What a hand-edited or foreign OPTIONS.INI may hold, and the name the game
// shows for it: the options dialog's own rules (control codes blank, five
// characters), and UTF-8 turned into the Latin-1 the fonts draw.
TEST_F(OptionsTest, NamesFromTheFileAreCleanedCutAndConverted) {
  // Each case stores one NAME1 value and expects the shown name. The cut to five characters comes
  // after UTF-8 is converted to Latin-1, characters beyond Latin-1 become "?", and a name of
  // blanks only falls back to the default.
  const struct {
    const char* label;
    std::string stored;
    std::string shown;
  } cases[] = {
      {"plain", "Ann", "Ann"},
      {"long", "Abcdefghijklmnopqrstuvwxyzabcdefghijkl", "Abcde"},
      {"UTF-8 e diaeresis", "Zo\xC3\xAB", "Zo\xEB"},
      {"UTF-8 cut after the conversion", "\xC3\x89lodie", "\xC9lodi"},
      {"Latin-1 stays", "Zo\xEB", "Zo\xEB"},
      {"UTF-8 beyond Latin-1", "Ji\xC5\x99\xC3\xAD", "Ji?\xED"},
      {"a four-byte character",
       "\xF0\x9F\x98\x80"
       "Al",
       "?Al"},
      {"broken UTF-8 is taken as Latin-1", "A\xC3(b", "A\xC3(b"},
      {"tab and DEL",
       "a\tb\x7F"
       "c",
       "a b c"},
      {"C1 control code", "x\x85y", "x y"},
      {"blanks only: the default", "   ", "Plyr1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteBytes(Path("OPTIONS.INI"), "[NAMES]\r\nNAME1=" + c.stored + "\r\n");
    TSetup setup = MakeSetup();
    ReadSetupOptions(setup);
    // The other slots still get their defaults, so the list always has four entries.
    ASSERT_EQ(setup.playerNames.Size(), 4);
    EXPECT_EQ(std::string(setup.playerNames[0].c_str()), c.shown);
  }
}

TEST_F(OptionsTest, ALanguagesDefaultNamesFillOnlyTheSlotsWithoutAName) {
  WriteBytes(Path("OPTIONS.INI"), "[NAMES]\r\nNAME2=Bo\r\nNAME3=Plyr3\r\n");
  TSetup setup = MakeSetup();
  ReadSetupOptions(setup);
  vxl::ArrayValue<vxl::StringValue> german;
  for (const char* name : {"Spl.1", "Spl.2", "Spl.3", "Spl.4"}) german.Push(name);
  // The language's names fill slots 1 and 4, which have no stored name; the stored "Bo" and
  // "Plyr3" are kept.
  SetDefaultNames(setup, german);
  // A stored "Plyr3" is the player's, even though it was an old default.
  EXPECT_EQ(NamesOf(setup), (std::vector<std::string>{"Spl.1", "Bo", "Plyr3", "Spl.4"}));
  // A restore replaces every name with the language's defaults, not with kDefaultNames.
  RestoreDefaultOptions(setup);
  EXPECT_EQ(NamesOf(setup), (std::vector<std::string>{"Spl.1", "Spl.2", "Spl.3", "Spl.4"}));
  // The next read of the file (a new screen mode) keeps them for empty slots.
  ReadSetupOptions(setup);
  EXPECT_EQ(NamesOf(setup), (std::vector<std::string>{"Spl.1", "Bo", "Plyr3", "Spl.4"}));
}

// ---- the upload default and unwritable files -------------------------------------------

TEST_F(OptionsTest, TheProbeIsTheUploadDefaultOnlyWithoutAStoredChoice) {
  const struct {
    const char* file;
    int reachable;
    int upload;
  } cases[] = {
      {"", 1, 1},                               // a first start with the internet
      {"", 0, 0},                               // and without it
      {"[INTERNET]\r\nWEBUPLOAD=0\r\n", 1, 0},  // the player said no
      {"[INTERNET]\r\nWEBUPLOAD=1\r\n", 0, 1},  // and yes
      {"[INTERNET]\r\nWEBUPLOAD=7\r\n", 1, 1},  // no flag: as if missing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteBytes(Path("OPTIONS.INI"), c.file);
    TSetup setup = MakeSetup();
    ReadSetupOptions(setup);  // at start-up, before the probe
    setup.internetReachable = c.reachable;
    // Per the cases, the probe result becomes the upload setting only when the file has no valid
    // 0/1 WEBUPLOAD; a stored 7 counts as absent.
    TakeProbeAsUploadDefault(setup);
    EXPECT_EQ(setup.webUpload, c.upload);
  }
}

TEST_F(OptionsTest, AWriteThatIsLostIsReportedOnce) {
  TSetup setup = MakeSetup();
  ReadSetupOptions(setup);
  // Clears any failure left by the earlier write, so the next check sees only the write that
  // follows.
  TakeOptionsWriteFailure();
  WriteSetupOptions(setup);
  // A write into the existing folder succeeds and reports 0.
  EXPECT_EQ(TakeOptionsWriteFailure(), 0);
  // A folder that does not exist makes the write fail. The failure is reported once and then
  // cleared, as the next two checks show.
  setup.optionsPath = Path("no-such-folder/OPTIONS.INI").c_str();
  setup.musicVolume = 0.5;
  WriteSetupOptions(setup);
  EXPECT_EQ(TakeOptionsWriteFailure(), 1);
  EXPECT_EQ(TakeOptionsWriteFailure(), 0) << "taken";
  // A failed language write sets the same flag.
  WriteLanguageChoice(setup, "de", 1);
  EXPECT_EQ(TakeOptionsWriteFailure(), 1);
  setup.optionsPath = "";  // no data folder: nothing can be kept
  WriteSetupOptions(setup);
  // Writing with an empty path is reported as a failure too.
  EXPECT_EQ(TakeOptionsWriteFailure(), 1);
}

}  // namespace
}  // namespace quarx
