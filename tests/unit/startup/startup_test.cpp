// The start-up spine with a real window, the real media and a temporary HOME:
// set-up, the screen from the options file (stored, refused, 0 x 0), the
// language, every medium, a second initialisation after a screen-mode change,
// and the shut-down.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game/data/media.h"
#include "game/shell/game.h"
#include "runtime/app/app.h"
#include "runtime/core/clock.h"
#include "runtime/core/files.h"
#include "runtime/core/platform.h"
#include "runtime/core/text.h"
#include "runtime/gfx/renderer.h"
#include "runtime/gfx/sprite.h"
#include "tests/support/window_environment.h"
#include "tests/support/temp_folder.h"
#include "tests/support/frame_script.h"
#include "tests/unit/startup/start_fixture.h"
#include "tests/unit/net/loopback.h"

namespace quarx {
namespace {

const auto* const g_env = quarx_test::AddWindowEnvironment();

using quarx_test::ReadBytes;
using quarx_test::WriteBytes;

// A fresh HOME for the game's data folder; the build folder (where Media/
// lies) is the working folder, as it is for the game.
class StartupTest : public quarx_test::GameHomeTest {
 protected:
  void SetUp() override {
    GameHomeTest::SetUp();
    // The start-up probes nothing outside this machine: its hosts are a
    // loopback port nobody listens on.
    const std::string refused = "127.0.0.1:" + std::to_string(net_test::RefusedPort());
    // The language is chosen already, so no selection dialog waits for a click.
    probes_ = "[server]\r\nprobe1=" + refused + "\r\nprobe2=" + refused + "\r\nprobe3=" + refused +
              "\r\n[LANGUAGECOUNTRY]\r\nCONTLANG=en\r\nDONTSHOW=1\r\n";
    WriteBytes(data_ + "/OPTIONS.INI", probes_);
  }
  // Writes OPTIONS.INI with the given DISPLAY lines before the game reads it.
  void StoreOptions(const std::string& lines) {
    ASSERT_EQ(RunCommand("mkdir -p '" + data_ + "'"), 0);
    WriteBytes(data_ + "/OPTIONS.INI", "[DISPLAY]\r\n" + lines + probes_);
  }
  static int RunCommand(const std::string& c) { return quarx_test::RunCommand(c); }

  std::string probes_;
};

TEST_F(StartupTest, FirstAndSecondInitialisation) {
  TGame game;
  ASSERT_EQ(InitSetup(game), 1);
  EXPECT_EQ(game.setup.productWord, "quarx");
  ASSERT_EQ(game.firstRun, 1);
  ASSERT_EQ(InitAll(game), 1);
  EXPECT_EQ(game.firstRun, 0);  // the language is chosen once per run
  EXPECT_EQ(game.initFailurePrefix, "Unable to initialise ");
  EXPECT_EQ(game.setup.languageCode, "en");
  // The loader's texts are the loaded language's.
  EXPECT_EQ(game.setup.mediaErrors.fileNotFound, Localise(game, "{{unabletofindfile}} "));
  EXPECT_EQ(game.screenWidth, 640);
  EXPECT_EQ(game.screenHeight, 480);
  EXPECT_EQ(game.setup.sprites.Count(), 33);
  EXPECT_EQ(game.setup.models.Count(), 2);
  EXPECT_EQ(game.fade.sprite, -1);
  EXPECT_EQ(game.fade.width, game.screenWidth);
  EXPECT_EQ(game.instructions.screenHeight, game.screenHeight);
  // The tile, the weapon icons and marks and the general pointer are drawn
  // from their top-left corners; the balls from their middles.
  for (int s : {0, 21, 22, 23, 24, 25, 26, 27, 32}) {
    EXPECT_EQ(game.setup.sprites[s].hotspotX, 0) << s;
    EXPECT_EQ(game.setup.sprites[s].hotspotY, 0) << s;
  }
  EXPECT_EQ(game.setup.sprites[1].hotspotX, game.setup.sprites[1].width / 2);
  // The standings and the podium keep the texts fetched with the language,
  // though they were laid out after it, and are laid out for the screen.
  auto texts_kept = [&game](int width) {
    const vxl::StringValue title = Localise(game, "{{thewinners}}");
    EXPECT_FALSE(title.empty());
    EXPECT_EQ(game.podium.titleItem.text, title);
    EXPECT_EQ(game.podium.rankPrefix, Localise(game, "{{rank}} : "));
    EXPECT_EQ(game.league.titleItem.text, vxl::Upper(Localise(game, "{{leaguegame}}")));
    EXPECT_EQ(game.league.roundsItem.text, Localise(game, "{{roundstogo}} :"));
    EXPECT_EQ(game.league.finalResults, Localise(game, "{{finalresults}}"));
    EXPECT_EQ(game.upTo3.titleItem.text, Localise(game, "{{upto3wins}}"));
    for (const TextItem* item : {&game.podium.titleItem, &game.league.titleItem,
                                 &game.upTo3.titleItem, &game.league.prompt, &game.upTo3.prompt}) {
      EXPECT_GT(item->width, 0) << item->text.c_str();
      EXPECT_EQ(item->x, (width - item->width) / 2) << item->text.c_str();
    }
    EXPECT_EQ(game.league.prompt.text, Localise(game, "{{pressbutton}}"));
    EXPECT_EQ(game.upTo3.prompt.text, Localise(game, "{{pressbutton}}"));
  };
  texts_kept(640);

  // The options dialog changed the screen mode: everything is loaded afresh,
  // the texts stay.
  const int freeSlot = vxl::FreeSpriteSlot();
  game.initFailurePrefix = "kept ";
  StoreOptions("SCREENWIDTH=800\r\nSCREENHEIGHT=600\r\n");
  ASSERT_EQ(InitAll(game), 1);
  EXPECT_EQ(game.initFailurePrefix, "kept ");  // no second LoadTexts
  EXPECT_EQ(game.screenWidth, 800);
  EXPECT_EQ(game.screenHeight, 600);
  EXPECT_EQ(vxl::Renderer()->width, 800);
  EXPECT_DOUBLE_EQ(game.setup.screenScale, 1.25);
  EXPECT_EQ(game.setup.sprites.Count(), 33);
  EXPECT_EQ(vxl::FreeSpriteSlot(), freeSlot) << "the first load's sprites were not freed";
  texts_kept(800);

  ShutDownAll(game);
  EXPECT_EQ(game.players.Size(0), 0);
  EXPECT_EQ(game.setup.sprites.Count() + game.setup.samples.Count(), 0);
}

TEST_F(StartupTest, StoredScreenSizes) {
  struct Case {
    const char* stored;
    int width, height;
  } cases[] = {
      {"SCREENWIDTH=1000\r\nSCREENHEIGHT=700\r\n", 640, 480},  // not offered: the default
      {"SCREENWIDTH=1024\r\nSCREENHEIGHT=768\r\n", 1024, 768},
      {"SCREENWIDTH=0\r\nSCREENHEIGHT=0\r\n", -1, -1},    // the desktop
      {"SCREENWIDTH=-5\r\nSCREENHEIGHT=-5\r\n", -1, -1},  // the desktop
  };
  int desktopW = 0, desktopH = 0;
  vxl::DesktopSize(&desktopW, &desktopH);
  for (const Case& c : cases) {
    StoreOptions(c.stored);
    const std::string before = ReadBytes(data_ + "/OPTIONS.INI");
    TGame game;
    ASSERT_EQ(InitSetup(game), 1);
    ASSERT_EQ(InitAll(game), 1) << c.stored;
    const int w = c.width < 0 ? vxl::Renderer()->width : c.width;
    const int h = c.height < 0 ? vxl::Renderer()->height : c.height;
    EXPECT_GT(w, 0) << c.stored;
    EXPECT_EQ(game.setup.screenWidth, w) << c.stored;
    EXPECT_EQ(game.setup.screenHeight, h) << c.stored;
    EXPECT_EQ(vxl::Renderer()->width, w) << c.stored;
    EXPECT_EQ(game.screenWidth, w) << c.stored;
    EXPECT_EQ(game.setup.screenCentreX, w / 2) << c.stored;
    EXPECT_GT(game.setup.screenScale, 0) << c.stored;
    EXPECT_EQ(ReadBytes(data_ + "/OPTIONS.INI"), before) << "start-up rewrote the options";
    ShutDownAll(game);
  }
}

// The media load runs behind the last logo (the probes here answer at once):
// its failure still shows the message, and only once the last logo has had
// its second - three seconds for the three logos, however quick the load.
TEST_F(StartupTest, MissingArchiveStopsTheStartUp) {
  TGame game;
  ASSERT_EQ(InitSetup(game), 1);
  game.setup.archive = "Media/NoSuchArchive.sbx";
  // The failure is shown in the message box, which waits for its button.
  vxl::SetAutoPauseFlag(0);
  quarx_test::FrameScript confirm;
  std::string shown;
  double boxShown = 0;
  confirm.Until("the message box", [] { return quarx_test::PlacedWidget("button").found; });
  confirm.Do("read the message", [&] {
    boxShown = vxl::PreciseMs();
    shown = pebbl_get_text("text", "TEXT").c_str();
  });
  confirm.Click("button");
  confirm.Attach();
  const double began = vxl::PreciseMs();
  EXPECT_EQ(InitAll(game), 0);
  confirm.Detach();
  EXPECT_TRUE(confirm.Finished());
  // The language's own words for it, and the archive it missed.
  EXPECT_EQ(shown.rfind("Unable to find the file", 0), 0u) << shown;
  EXPECT_NE(shown.find("Media/NoSuchArchive.sbx"), std::string::npos) << shown;
  EXPECT_GE(boxShown - began, 3000.0);
  EXPECT_EQ(game.setup.sprites.Count(), 0);
  ShutDownAll(game);
}

}  // namespace
}  // namespace quarx
