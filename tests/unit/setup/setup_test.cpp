// PrepareSetup with a temporary HOME and TMPDIR: the data, user-levels and
// temporary paths, the platform text and defaults, the version text and the
// maintenance switches of the command line.
#include "game/data/setup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "quarx/version.h"
#include "runtime/core/platform.h"
#include "tests/support/scoped_env.h"
#include "tests/unit/core/temp_folder.h"

namespace quarx {
namespace {

using quarx_test::Exists;
using quarx_test::ScopedEnv;
using quarx_test::WriteBytes;

// TempFolderTest supplies folder_ and Path(). HOME points at the temporary folder and TMPDIR at
// its "tmp" subfolder, written without a trailing slash. The ScopedEnv members sit in
// std::optional so they can be made once folder_ exists, and they are reset before the base
// TearDown, in reverse order.
class SetupTest : public quarx_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    home_.emplace("HOME", folder_.c_str());
    tmpdir_.emplace("TMPDIR", Path("tmp").c_str());
    // The command line names only the program, so no switch is active unless a test sets one.
    vxl::SetCommandLine("\"/opt/quarx/quarx\"");
  }
  void TearDown() override {
    tmpdir_.reset();
    home_.reset();
    vxl::SetCommandLine("");
    TempFolderTest::TearDown();
  }
  // Fixed inputs that the tests read back: product "Quarx", the archive path, no music archive, 4
  // name slots and the web address.
  int Prepare(TSetup& setup) {
    return PrepareSetup(setup, "Quarx", 0, 0, "Media/ProgramData.sbx", "", 4,
                        "http://quarx.example.org/");
  }
  std::optional<ScopedEnv> home_, tmpdir_;
};

TEST_F(SetupTest, PathsPlatformAndDefaults) {
  TSetup setup;
  ASSERT_EQ(Prepare(setup), 1);
  // The data folder is HOME plus "/.vexel/" plus the product word, which comes out in lower case.
  const std::string data = folder_ + "/.vexel/quarx";
  EXPECT_EQ(setup.productWord, "quarx");
  EXPECT_EQ(std::string(setup.dataFolder.c_str()), data);
  EXPECT_EQ(std::string(OptionsPath(setup).c_str()), data + "/OPTIONS.INI");
  EXPECT_EQ(std::string(HiscorePath(setup).c_str()), data + "/HISCORE.INI");
  EXPECT_EQ(std::string(UserLevelsFolder(setup).c_str()), data + "/UserLevels");
  EXPECT_TRUE(Exists(data + "/UserLevels"));
  // TMPDIR without a trailing "/" gets one; the folder is created.
  EXPECT_EQ(std::string(TempPath(setup).c_str()), folder_ + "/tmp/TEMP.DAT");
  EXPECT_TRUE(Exists(folder_ + "/tmp"));

  EXPECT_EQ(PlatformName(setup), "Linux (DESKTOP)");
  EXPECT_EQ(setup.defaultFullScreen, 0);
  EXPECT_EQ(setup.defaultSystemPointer, 0);
  EXPECT_EQ(setup.forceSystemPointer, 0);
  EXPECT_EQ(VersionText(setup), QUARX_VERSION);  // the one of the build, as every program shows
  EXPECT_EQ(MediaFolder(setup), "Media/");
  EXPECT_EQ(setup.archive, "Media/ProgramData.sbx");
  EXPECT_EQ(setup.musicArchive, "");
  EXPECT_EQ(setup.nameSlots, 4);
  EXPECT_EQ(setup.logosShown, 0);
  EXPECT_EQ(setup.hotspotModeX, 0);
  EXPECT_EQ(setup.hotspotModeY, 0);
  EXPECT_EQ(WebAddress(setup), "http://quarx.example.org/");
  EXPECT_EQ(setup.internetReachable, 0);  // no upload until the probe found the service
  EXPECT_EQ(LanguageCode(setup), "");
  EXPECT_EQ(CountryCode(setup), "");
  EXPECT_EQ(setup.sprites.Count(), 0);
  // The built-in screen modes, sorted, with 640 x 480 the default.
  ASSERT_EQ(setup.screenModes.Count(), 5);
  EXPECT_EQ(setup.screenModes[0].width, 640);
  EXPECT_EQ(setup.screenModes[4].width, 1440);
  EXPECT_EQ(setup.defaultWidth, 640);
  EXPECT_EQ(setup.defaultHeight, 480);
}

TEST_F(SetupTest, TempFolderWithATrailingSlashIsUsedAsItIs) {
  // Overrides the fixture's TMPDIR, this time with a trailing slash and a folder that does not
  // exist yet.
  setenv("TMPDIR", (folder_ + "/scratch/").c_str(), 1);
  TSetup setup;
  Prepare(setup);
  EXPECT_EQ(std::string(TempPath(setup).c_str()), folder_ + "/scratch/TEMP.DAT");
  EXPECT_TRUE(Exists(folder_ + "/scratch"));
}

TEST_F(SetupTest, WithoutADataFolderTheFilePathsStayEmpty) {
  // A file stands where HOME should be a folder, so no data folder can be made. The file paths
  // stay empty, and the delete switches leave that file in place.
  WriteBytes(Path("home-is-a-file"), "x");
  setenv("HOME", Path("home-is-a-file").c_str(), 1);
  vxl::SetCommandLine("\"/opt/quarx/quarx\" DELETEOPTIONS DELETEHISCORES");
  TSetup setup;
  ASSERT_EQ(Prepare(setup), 1);
  EXPECT_EQ(OptionsPath(setup), "");
  EXPECT_EQ(HiscorePath(setup), "");
  EXPECT_TRUE(Exists(Path("home-is-a-file")));
}

// Switch words match in any case and only as whole words. "VM" sets both the forced and the
// default system pointer, while "xDELETEOPTIONS", "VMM" and "DELETE-HISCORES" match nothing.
TEST_F(SetupTest, SwitchesInAnyCase) {
  const std::string data = folder_ + "/.vexel/quarx";
  struct Case {
    const char* words;
    bool optionsGone, hiscoresGone;
    int forcePointer;
  } cases[] = {
      {"", false, false, 0},
      {"deleteoptions", true, false, 0},
      {"DeleteHiscores", false, true, 0},
      {"vm", false, false, 1},
      {"  DELETEOPTIONS   deletehiscores  Vm ", true, true, 1},
      {"xDELETEOPTIONS VMM DELETE-HISCORES", false, false, 0},
  };
  for (const Case& c : cases) {
    TSetup first;
    // The first run creates the data folder, so both files can be written before the second run
    // applies the switches.
    Prepare(first);  // makes the data folder
    WriteBytes(data + "/OPTIONS.INI", "[DISPLAY]\r\nSCREENWIDTH=800\r\n");
    WriteBytes(data + "/HISCORE.INI", "[0]\r\nNAME0=ann\r\n");
    vxl::SetCommandLine((std::string("\"/opt/quarx/quarx\" ") + c.words).c_str());
    TSetup setup;
    Prepare(setup);
    EXPECT_EQ(!Exists(data + "/OPTIONS.INI"), c.optionsGone) << c.words;
    EXPECT_EQ(!Exists(data + "/HISCORE.INI"), c.hiscoresGone) << c.words;
    EXPECT_EQ(setup.forceSystemPointer, c.forcePointer) << c.words;
    EXPECT_EQ(setup.defaultSystemPointer, c.forcePointer) << c.words;
  }
}

TEST_F(SetupTest, CommandLineWordsAreKeptInUpperCase) {
  vxl::SetCommandLine("\"/opt/quarx/quarx\" vm  extra");
  TSetup setup;
  Prepare(setup);
  ASSERT_EQ(setup.arguments.Count(), 3);
  // The program's own quoted path is the first word and is upper-cased too. The double space makes
  // no empty word, so three remain.
  EXPECT_EQ(setup.arguments[0], "\"/OPT/QUARX/QUARX\"");
  EXPECT_EQ(setup.arguments[1], "VM");
  EXPECT_EQ(setup.arguments[2], "EXTRA");
}

// Leading zeros before the point and trailing zeros after it are trimmed, and a single zero is put
// back on a side left empty. "000.100" gives "0.1" and "2." gives "2.0". Without a point, trailing
// zeros go too: "120" gives "12".
TEST(VersionText, ZerosTrimmedAndPutBackBesideThePoint) {
  struct Case {
    const char* version;
    const char* text;
  } cases[] = {
      {"001.000", "1.0"}, {"010.200", "10.2"}, {"1.5", "1.5"}, {"000.100", "0.1"},
      {"2.", "2.0"},      {".5", "0.5"},       {"0.0", "0.0"}, {"120", "12"},
  };
  for (const Case& c : cases) EXPECT_EQ(VersionTextFrom(c.version), c.text) << c.version;
}

// Codes match case-sensitively. "BEOS" and lower-case "linux" both fall to "Unknown", with full
// screen and system pointer both 1.
TEST(PlatformTable, DisplayNamesAndDefaults) {
  struct Case {
    const char* code;
    const char* name;
    int fullScreen, systemPointer;
  } cases[] = {
      {"WIN32", "Windows", 0, 0},   {"LINUX", "Linux", 0, 0},
      {"WINCE", "Pocket PC", 1, 1}, {"GP2X", "GP2X", 1, 1},
      {"MACOSX", "Mac OSX", 0, 0},  {"IPHONE", "iPhone/iPad/iPod Touch", 1, 0},
      {"ANDROID", "Android", 1, 0}, {"WEBOS", "Palm Pre/Pre 2", 1, 1},
      {"BEOS", "Unknown", 1, 1},    {"linux", "Unknown", 1, 1},
  };
  for (const Case& c : cases) {
    const PlatformDefaults d = PlatformDefaultsFor(c.code);
    EXPECT_STREQ(d.displayName, c.name) << c.code;
    EXPECT_EQ(d.fullScreen, c.fullScreen) << c.code;
    EXPECT_EQ(d.systemPointer, c.systemPointer) << c.code;
  }
}

}  // namespace
}  // namespace quarx
