// Test support for the instructions viewer and the hiscore screen: a real
// window with the real media from the build folder, the shipped English
// words, a data folder of its own (hiscore and options files), and real
// clicks through the X server for screens driven one frame at a time.
#pragma once

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "game/data/hiscore_service.h"
#include "game/data/localisation.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/data/options.h"
#include "game/front/hiscore_screen.h"
#include "game/front/instructions.h"
#include "game/ui/pointer.h"
#include "game/ui/frame_timer.h"
#include "game/shell/game.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/core/files.h"
#include "runtime/core/ini.h"
#include "runtime/gfx/renderer.h"
#include "runtime/input/input.h"
#include "tests/support/sdl_input.h"
#include "tests/support/window_environment.h"
#include "tests/unit/gui/frame_script.h"

namespace quarx_test {

// The window, with the toolkit's settings as the game makes them.
inline ::testing::Environment* AddFrontEnvironment() {
  return AddWindowEnvironment(AutoPause::kOff, [] {
    pebbl_set_control_height(24);
    pebbl_set_caret_colour(0);
  });
}

constexpr int kLeftButton = SDL_BUTTON(SDL_BUTTON_LEFT);

inline std::string Text(const vxl::StringValue& s) {
  return std::string(s.view());
}

class FrontTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Xdo("mouseup 1");
    while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
    quarx::SetServiceMessageDisplay({});
    if (game_) {
      quarx::ReleaseInstructions(game_->instructions);
      quarx::ReleasePointer(game_->pointer);
      quarx::ReleaseMediaTables(game_->setup);
    }
    vxl::CloseIni();
    if (!previous_.empty()) vxl::SetCurrentDirectory(previous_);
    if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
    vxl::SetClearColour(0);
    vxl::SetScreen(640, 480, 0);
    vxl::SetFrameRate(vxl::Settings().frameRate);
  }

  // The game's records as the start-up leaves them, at this screen size.
  void Open(int width, int height) {
    previous_ = vxl::CurrentDirectory();
    ASSERT_EQ(vxl::SetCurrentDirectory(QUARX_BINARY_DIR), 1);
    vxl::SetScreen(width, height, 0);
    ASSERT_EQ(vxl::Renderer()->width, width);
    ASSERT_EQ(vxl::Renderer()->height, height);
    vxl::SetFrameRate(-1);

    game_ = std::make_unique<quarx::TGame>();
    quarx::TGame& game = *game_;
    quarx::TSetup& setup = game.setup;
    quarx::SetScreenMetrics(setup, width, height);
    game.screenWidth = width;
    game.screenHeight = height;
    setup.mediaFolder = "Media/";
    setup.archive = "Media/ProgramData.sbx";
    setup.musicVolume = 0;
    setup.effectsVolume = 0;
    vxl::StringValue error;
    int w = 0, h = 0;
    ASSERT_EQ(quarx::LoadMedia(setup, &w, &h, &error), 1) << error.c_str();
    quarx::AnchorSpritesTopLeft(setup);

    char folder[] = "/tmp/quarx-front-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    setup.hiscorePath = (folder_ + "/HISCORE.INI").c_str();
    setup.optionsPath = (folder_ + "/OPTIONS.INI").c_str();
    setup.platformName = "Linux (DESKTOP)";
    setup.productWord = "quarx";
    setup.countryCode = "DE";

    ASSERT_EQ(LoadWords("en"), 1);
    quarx::TInstructions& viewer = game.instructions;
    viewer.screenWidth = width;
    viewer.screenHeight = height;
    ASSERT_EQ(quarx::InitHiscore(game.hiscore, setup, game.options), 1);
    ASSERT_EQ(quarx::InitHiscoreScreen(game.hiscoreScreen, setup), 1);
    ASSERT_EQ(quarx::InitPointer(game.pointer, setup), 1);
    quarx::SetPointerMode(game.pointer, 0);
    quarx::SetServiceMessageDisplay(
        [this](const vxl::StringValue& text) { messages_.push_back(Text(text)); });
  }

  // The shipped words of a language, fetched by every record as the start-up
  // does; 0 when the language does not load.
  int LoadWords(const char* code) {
    quarx::TGame& game = *game_;
    if (!quarx::InitLocalisation(game.localisation, 1)) return 0;
    if (!quarx::LoadLanguage(game.localisation, "Media/Language.INI", code)) return 0;
    game.setup.languageCode = code;
    quarx::TQuery& query = game.query;
    query.yesText = quarx::Localise(game, "{{yes}}");
    query.noText = quarx::Localise(game, "{{no}}");
    query.okayText = quarx::Localise(game, "{{okay}}");
    query.queryTitle = quarx::Localise(game, "{{query}}");
    quarx::LoadInstructionsTexts(game.instructions, game.localisation, code);
    quarx::LoadHiscoreTexts(game.hiscore, game.localisation);
    quarx::LoadHiscoreScreenTexts(game.hiscoreScreen, game.localisation);
    return 1;
  }

  quarx::TGame& Game() { return *game_; }

  // One frame of the screen under test at speed factor 1; its answer.
  int Frame() {
    quarx::FrameTimer().speedFactor = 1.0;
    last_ = frame_();
    return last_;
  }

  // A left click at (x, y): the pointer moved there and a frame seeing it,
  // the button down and a frame seeing it held, the button up and the frame
  // whose update turns that into the click.
  void ClickAt(int x, int y) {
    vxl::WarpMouse(x, y);
    ASSERT_TRUE(SdlUntil([&] { return SdlMouseAt(x, y) && SdlButtons() == 0; }));
    Frame();
    ASSERT_EQ(Xdo("mousedown 1"), 0);
    ASSERT_TRUE(SdlUntil([] { return (SdlButtons() & kLeftButton) != 0; }));
    Frame();
    ASSERT_EQ(Xdo("mouseup 1"), 0);
    ASSERT_TRUE(SdlUntil([] { return (SdlButtons() & kLeftButton) == 0; }));
    Frame();
  }
  // A click on a widget of the top dialog, at (dx, dy) inside it (-1: its
  // middle).
  void Click(const char* id, int dx = -1, int dy = -1) {
    // A dialog just opened is placed by its first frame.
    if (!PlacedWidget(id).found) Frame();
    const Placed p = PlacedWidget(id);
    ASSERT_TRUE(p.found) << id;
    ASSERT_NO_FATAL_FAILURE(
        ClickAt(p.x + (dx < 0 ? p.width / 2 : dx), p.y + (dy < 0 ? p.height / 2 : dy)));
  }
  // A click on row `row` of a list of the top dialog (rows are as high as a
  // control, 24 pixels, counted from the list's top).
  void ClickRow(const char* list, int row) {
    ASSERT_NO_FATAL_FAILURE(Click(list, 20, row * 24 + 12));
  }

  std::string Png(const char* what) const {
    return std::string(QUARX_BINARY_DIR) + "/front-" + what + "-" +
           std::to_string(vxl::Renderer()->width) + "x" + std::to_string(vxl::Renderer()->height) +
           ".png";
  }
  // The frame the screen shows next, written as a PNG.
  void Shoot(const char* what) {
    vxl::SetClearColour(-1);
    Frame();
    EXPECT_TRUE(WriteWindowPng(Png(what), vxl::Renderer()->width, vxl::Renderer()->height));
    vxl::SetClearColour(0);
    Frame();
  }

  std::unique_ptr<quarx::TGame> game_;
  std::function<int()> frame_;
  int last_ = 0;
  vxl::StringValue previous_;
  std::string folder_;
  std::vector<std::string> messages_;
};

}  // namespace quarx_test
