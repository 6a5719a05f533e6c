// The frame cache changes nothing a player sees: every screen drawn with the
// cache (its picture of the unchanged run of operations copied, the rest
// drawn) gives the same pixels as drawing every operation at once, at
// 640 x 480 and 1440 x 900. Each screen runs the same three frames from the
// same state both ways (so its animations stand at the same place); the third
// frame's back buffer is read before the flip and compared pixel for pixel,
// with no tolerance: the picture is made by the same operations on the same
// rasteriser.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/data/localisation.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/data/options.h"
#include "game/front/options_dialog.h"
#include "game/play/board.h"
#include "game/play/player.h"
#include "game/play/weapons.h"
#include "game/shell/game.h"
#include "game/shell/title.h"
#include "game/ui/pointer.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/core/files.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/sprite.h"
#include "runtime/gfx/frame_cache.h"
#include "runtime/gfx/renderer.h"
#include "runtime/input/input.h"
#include "tests/support/window_environment.h"

namespace {

const auto* const g_env = quarx_test::AddWindowEnvironment(quarx_test::AutoPause::kOff, [] {
  pebbl_set_control_height(24);
  pebbl_set_caret_colour(0);
});

using quarx::TGame;

std::vector<unsigned char> BackBuffer() {
  const int w = vxl::Renderer()->width, h = vxl::Renderer()->height;
  std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return rgba;
}

struct Screen {
  std::string name;
  std::function<void()> prepare;  // puts the screen's state back to its start
  std::function<void()> draw;     // one frame's drawing, without the flip
};

class FrameCacheTest : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  void SetUp() override {
    previous_ = vxl::CurrentDirectory();
    ASSERT_EQ(vxl::SetCurrentDirectory(QUARX_BINARY_DIR), 1);
    const auto [width, height] = GetParam();
    vxl::SetScreen(width, height, 0);
    vxl::SetFrameRate(-1);
    vxl::SetClearColour(0);
    game_ = std::make_unique<TGame>();
    TGame& g = *game_;
    quarx::TSetup& setup = g.setup;
    quarx::BuildScreenModes(setup);
    quarx::SetScreenMetrics(setup, width, height);
    g.screenWidth = width;
    g.screenHeight = height;
    setup.mediaFolder = "Media/";
    setup.archive = "Media/ProgramData.sbx";
    setup.musicVolume = 0;
    setup.effectsVolume = 0;
    setup.versionText = "1.0";
    setup.nameSlots = 4;
    for (const char* name : {"Anna", "Ben", "Cleo", "Dora"}) setup.playerNames.Push(name);
    vxl::StringValue error;
    int w = 0, h = 0;
    ASSERT_EQ(quarx::LoadMedia(setup, &w, &h, &error), 1) << error.c_str();
    quarx::AnchorSpritesTopLeft(setup);
    ASSERT_EQ(quarx::InitLocalisation(g.localisation, 1), 1);
    ASSERT_EQ(quarx::LoadLanguage(g.localisation, "Media/Language.INI", "en"), 1);
    quarx::InitPointer(g.pointer, setup);
    quarx::SetPointerMode(g.pointer, 0);
    quarx::LoadTitleTexts(g.title, g);
    quarx::InitTitle(g.title, g);
    quarx::LoadOptionsDialogTexts(quarx::OptionsRecords(g));
    quarx::InitOptionsView(quarx::OptionsRecords(g));
  }

  void TearDown() override {
    vxl::SetFrameCache(0);
    while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
    if (game_) {
      quarx::ReleasePointer(game_->pointer);
      quarx::ReleaseMediaTables(game_->setup);
    }
    game_.reset();
    vxl::SetScreen(640, 480, 0);
    if (!previous_.empty()) vxl::SetCurrentDirectory(previous_);
  }

  // The third frame of the screen drawn one way.
  std::vector<unsigned char> ThirdFrame(const Screen& s, int cache) {
    vxl::SetFrameCache(cache);
    s.prepare();
    for (int i = 0; i < 2; ++i) {
      s.draw();
      vxl::ShowScreen();
    }
    s.draw();
    vxl::FlushFrameCache();
    std::vector<unsigned char> pixels = BackBuffer();
    int operations = 0, cached = 0;
    vxl::ShowScreen();
    vxl::FrameCacheFigures(&operations, &cached);
    if (cache) {
      // The comparison only means something where the picture was used.
      EXPECT_GT(cached, 0) << s.name;
    }
    vxl::SetFrameCache(0);
    return pixels;
  }

  void Compare(const Screen& s) {
    const std::vector<unsigned char> direct = ThirdFrame(s, 0);
    const std::vector<unsigned char> cached = ThirdFrame(s, 1);
    ASSERT_EQ(direct.size(), cached.size());
    size_t differing = 0, first = direct.size();
    const int w = vxl::Renderer()->width;
    for (size_t i = 0; i < direct.size(); i += 4) {
      // The window has no alpha channel: red, green and blue are what shows.
      if (direct[i] != cached[i] || direct[i + 1] != cached[i + 1] ||
          direct[i + 2] != cached[i + 2]) {
        if (differing++ == 0) first = i / 4;
      }
    }
    EXPECT_EQ(differing, 0u) << s.name << ": first at x " << first % w << ", row from the bottom "
                             << first / w;
    // A black screen would compare equal and show nothing.
    size_t lit = 0;
    for (size_t i = 0; i < direct.size(); i += 4) lit += direct[i] | direct[i + 1] | direct[i + 2] ? 1 : 0;
    EXPECT_GT(lit, direct.size() / 4 / 50) << s.name;
  }

  std::unique_ptr<TGame> game_;
  vxl::StringValue previous_;
};

void FillMidGame(TGame& game) {
  quarx::TBoard& board = game.board;
  for (int row = 0; row < board.rows; ++row) {
    for (int column = 0; column < board.columns; ++column) {
      quarx::rules::Cell& c = board.match.at(column, row);
      quarx::TCell& view = board.cells(column, row);
      const int index = (column / 3 + row / 2) % 4;
      c.owner = index + 1;
      c.ownerIndex = index;
      c.count = 1 + (column + 2 * row) % c.capacity;
      view.ballZoom = 1.0;
      view.ballAngle = (column * 37 + row * 11) % 360;
    }
  }
  board.pulseClock = 0;
}

TEST_P(FrameCacheTest, EveryScreenLooksTheSame) {
  TGame& g = *game_;
  quarx::TSetup& setup = g.setup;
  quarx::TTitle& title = g.title;
  std::vector<Screen> screens;
  auto titleFrame = [&] {
    quarx::DrawTitle(title, g);
    quarx::MenuStep(title, g, 1.0);
    quarx::DrawPointer(g.pointer);
  };
  screens.push_back({"title at rest",
                     [&] {
                       for (int k = 0; k < title.items.Count(); ++k) {
                         title.items[k].zoom = 1.0;
                         title.items[k].growth = 0;
                       }
                       g.pointer.x = 5;
                       g.pointer.y = setup.screenHeight - 10;
                     },
                     titleFrame});
  screens.push_back({"title, a button growing",
                     [&] {
                       for (int k = 0; k < title.items.Count(); ++k) {
                         title.items[k].zoom = 1.0;
                         title.items[k].growth = 0;
                       }
                       g.pointer.x = static_cast<int>(title.items[1].centreX);
                       g.pointer.y = static_cast<int>(title.items[1].centreY);
                     },
                     titleFrame});

  // The play screen: a full board whose balls turn every frame, four panels.
  for (int sprite : {0, 21, 22, 23, 24, 25, 26, 27, 32}) {
    quarx::SetSpriteAnchor(setup, quarx::SpritePos(sprite), -1, -1);
  }
  quarx::InitBoard(g.board, setup);
  quarx::SetMovementSystem(g.board, quarx::kOriginal);
  g.options.allowWeaponry = 1;
  const char* const names[4] = {"Anna", "Ben", "Cleo", "Dora"};
  for (int i = 0; i < 4; ++i) {
    g.players.Push(quarx::CreatePlayer(setup, i + 1, i, names[i]));
    quarx::ResetPlayer(g.players[i], setup);
    quarx::AddScore(g.players[i], setup, 123 * (i + 1));
  }
  quarx::SelectWeapon(g.players[0], quarx::kExploder);
  quarx::ResetBoard(g.board);
  screens.push_back({"play, mid-game",
                     [&] {
                       FillMidGame(g);
                       g.pointer.x = setup.screenWidth / 2;
                       g.pointer.y = setup.screenHeight / 2;
                     },
                     [&] {
                       vxl::SetSmoothing(0);
                       quarx::DrawBoard(g.board, setup, 1.0);
                       for (int i = 0; i < 4; ++i) quarx::DrawPanel(setup, g.players[i], 1, g.options);
                       quarx::DrawPointer(g.pointer);
                     }});
  for (const Screen& s : screens) Compare(s);

  // The options dialog on each tab and the display dialog over it, drawn as
  // the dialog's frame draws them, the mouse outside every widget.
  vxl::WarpMouse(setup.screenWidth - 40, setup.screenHeight - 40);
  quarx::TOptionsRun run;
  quarx::OpenOptionsDialog(quarx::OptionsRecords(g), run);
  auto dialogFrame = [&] {
    vxl::SetAlphaMode(-1);
    pebbl_show(0);
    quarx::DrawPointer(g.pointer);
  };
  for (int tab = 0; tab < 4; ++tab) {
    pebbl_select_tab("tab", tab);
    Compare({"options tab " + std::to_string(tab), [] {}, dialogFrame});
  }
  pebbl_select_tab("tab", 0);
  run.currentTab = 0;
  quarx::OpenDisplayDialog(quarx::OptionsRecords(g), run);
  Compare({"display dialog", [] {}, dialogFrame});
}

// A clear in the middle of a frame, a sprite grabbed from the back buffer and
// a sprite's picture replaced after it was drawn: each sees (or keeps) what
// drawing at once gives.
TEST_P(FrameCacheTest, ReadsAndChangesInTheMiddleOfAFrame) {
  TGame& g = *game_;
  const int slot = vxl::FreeSpriteSlot();
  ASSERT_GE(slot, 0);
  const int grabbed = slot - 1;
  Screen s{"grab and replace",
           [&] {
             vxl::ArrayValue<int> red;
             red.Dimension(4);
             for (int i = 0; i < 4; ++i) red[i] = static_cast<int>(0xff0000ffu);
             vxl::MemoryToSprite(red, slot, 2, 2);
           },
           [&] {
             quarx::DrawTitle(g.title, g);
             vxl::SetAlphaMode(0);
             vxl::StretchSprite(slot, 10, 10, 40, 40);
             // Grabbed while the red square is only recorded: the grab sees it.
             vxl::GrabSprite(grabbed, 10, 10, 40, 40);
             vxl::DrawSprite(grabbed, 60, 10);
             // A new picture in the slot after the square was drawn: the square stays red.
             vxl::ArrayValue<int> green;
             green.Dimension(4);
             for (int i = 0; i < 4; ++i) green[i] = static_cast<int>(0xff00ff00u);
             vxl::MemoryToSprite(green, slot, 2, 2);
             vxl::StretchSprite(slot, 110, 10, 40, 40);
             vxl::ArrayValue<int> clear;
             clear.Dimension(4);
             vxl::MemoryToSprite(clear, slot, 2, 2);
           }};
  Compare(s);
  vxl::EmptySlot(slot);
  vxl::EmptySlot(grabbed);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FrameCacheTest,
                         ::testing::Values(std::make_pair(640, 480), std::make_pair(1440, 900)),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

}  // namespace
