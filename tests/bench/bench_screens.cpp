// Figures of every screen's frame, printed as one table: for 1440 x 900 and
// 640 x 480, the median process CPU of 600 frames of each screen (llvmpipe's
// threads included) beside an empty frame (clear and swap) measured in the
// same run, and the ratio to it. Each screen is measured twice: drawing every
// operation at once ("direct") and with the frame cache on ("cached"), the
// way the game draws. The screens are built as the game builds them, with the
// real media from the build folder; each frame is the screen's own drawing,
// the pointer and the flip.
#include <cstdio>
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
#include "runtime/gfx/frame_cache.h"
#include "runtime/input/input.h"
#include "tests/bench/frame_figures.h"

namespace {

using quarx::TGame;

constexpr int kFrames = 600;

struct Row {
  std::string screen;
  double direct = 0, cached = 0;
};

// The game's records at this size as the start-up leaves them (media, English
// words, pointer, title, options records).
std::unique_ptr<TGame> OpenGame(int width, int height) {
  vxl::SetScreen(width, height, 0);
  pebbl_set_control_height(24);
  auto game = std::make_unique<TGame>();
  TGame& g = *game;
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
  if (!quarx::LoadMedia(setup, &w, &h, &error)) {
    std::fprintf(stderr, "media: %s\n", error.c_str());
    return nullptr;
  }
  quarx::AnchorSpritesTopLeft(setup);
  quarx::InitLocalisation(g.localisation, 1);
  quarx::LoadLanguage(g.localisation, "Media/Language.INI", "en");
  quarx::InitPointer(g.pointer, setup);
  quarx::SetPointerMode(g.pointer, 0);
  quarx::LoadTitleTexts(g.title, g);
  quarx::InitTitle(g.title, g);
  quarx::LoadOptionsDialogTexts(quarx::OptionsRecords(g));
  quarx::InitOptionsView(quarx::OptionsRecords(g));
  return game;
}

void CloseGame(std::unique_ptr<TGame>& game) {
  while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
  quarx::ReleasePointer(game->pointer);
  quarx::ReleaseMediaTables(game->setup);
  game.reset();
}

// Both ways of drawing, one after the other, each after a few frames that
// fill the cache's picture.
void Measure(std::vector<Row>& rows, const std::string& name, const std::function<void()>& frame) {
  Row row;
  row.screen = name;
  vxl::SetFrameCache(0);
  for (int i = 0; i < 5; ++i) frame();
  row.direct = bench::FrameCpu(kFrames, frame);
  vxl::SetFrameCache(1);
  for (int i = 0; i < 5; ++i) frame();
  row.cached = bench::FrameCpu(kFrames, frame);
  vxl::SetFrameCache(0);
  rows.push_back(row);
}

// ---- the play screen ----------------------------------------------------------------

// Every cell holds balls: the four seats in bands across the board, each ball
// at its own angle; seat 3 protects the four cells round the middle. Seat 1
// is to move with its Exploder selected.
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
      quarx::AddBalls(game.players[index], game.setup, c.count);
    }
  }
  const int around[4][2] = {{5, 2}, {6, 3}, {5, 4}, {4, 3}};
  for (const auto& at : around) {
    quarx::rules::Cell& c = board.match.at(at[0], at[1]);
    c.protectedBy = 3;
    c.protectorIndex = 2;
    board.cells(at[0], at[1]).protectorSprite = game.players[2].protectionSprite;
    c.protectionLeft = 3;
  }
  for (int i = 0; i < 4; ++i) quarx::AddScore(game.players[i], game.setup, 123 * (i + 1));
  game.players[0].weapons[quarx::kDisintegrator].usesLeft = 0;
  quarx::SelectWeapon(game.players[0], quarx::kExploder);
}

void PlayFigures(TGame& g, std::vector<Row>& rows) {
  quarx::TSetup& setup = g.setup;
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
  }
  quarx::ResetBoard(g.board);
  FillMidGame(g);
  g.pointer.x = setup.screenWidth / 2;
  g.pointer.y = setup.screenHeight / 2;
  Measure(rows, "play, mid-game, four players", [&] {
    quarx::DrawBoard(g.board, setup, 1.0);
    for (int i = 0; i < g.players.Count(); ++i) quarx::DrawPanel(setup, g.players[i], 1, g.options);
    quarx::DrawPointer(g.pointer);
    vxl::ShowScreen();
  });
}

// ---- the title ---------------------------------------------------------------------

void TitleFigures(TGame& g, std::vector<Row>& rows) {
  quarx::TTitle& title = g.title;
  auto frame = [&] {
    quarx::DrawTitle(title, g);
    quarx::MenuStep(title, g, 1.0);
    quarx::DrawPointer(g.pointer);
    vxl::ShowScreen();
  };
  g.pointer.x = 5;
  g.pointer.y = g.setup.screenHeight - 10;
  Measure(rows, "title at rest", frame);
  const quarx::MenuItem& single = title.items[1];
  g.pointer.x = static_cast<int>(single.centreX);
  g.pointer.y = static_cast<int>(single.centreY);
  Measure(rows, "title, a button growing", [&] {
    // Kept growing: back to the start of the growth whenever it is full.
    if (title.items[1].zoom >= 1.9) title.items[1].zoom = 1.0;
    title.items[1].growth = 1;
    frame();
  });
  for (int k = 0; k < title.items.Count(); ++k) title.items[k].zoom = 1.0;
}

// ---- the options dialog ---------------------------------------------------------------

void OptionsFigures(TGame& g, std::vector<Row>& rows) {
  const int width = g.setup.screenWidth, height = g.setup.screenHeight;
  vxl::WarpMouse(width - 40, height - 40);
  quarx::TOptionsRun run;
  quarx::OpenOptionsDialog(quarx::OptionsRecords(g), run);
  const char* const names[4] = {"general", "game", "names", "save"};
  for (int tab = 0; tab < 4; ++tab) {
    pebbl_select_tab("tab", tab);
    run.currentTab = tab;
    Measure(rows, std::string("options, ") + names[tab] + " tab",
            [&] { quarx::OptionsDialogFrame(quarx::OptionsRecords(g), run); });
  }
  pebbl_select_tab("tab", 0);
  run.currentTab = 0;
  quarx::OpenDisplayDialog(quarx::OptionsRecords(g), run);
  Measure(rows, "display dialog",
          [&] { quarx::OptionsDialogFrame(quarx::OptionsRecords(g), run); });
  while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
}

// ---- a full toolkit dialog ----------------------------------------------------------

vxl::StringValue Id(const char* stem, int i) {
  return vxl::StringValue(stem) + i;
}

// About 40 widgets: a tab bar with two pages, sliders, lists, text fields,
// check boxes, a radio group, buttons and static texts.
void WidgetFigures(int width, int height, std::vector<Row>& rows) {
  pebbl_push_dialog(0, 0, width, height - 40, 0);
  pebbl_set("", "TEXT", "Frame cost");
  pebbl_tab("tabs", "Sound,pageA|Video,pageB", 0);
  pebbl_spacer(10000, 0);
  pebbl_frame("pageA", "Sliders and fields", 0);
  for (int i = 0; i < 8; ++i) {
    pebbl_widget(Id("label", i), Id("Volume ", i), 120, 0);
    pebbl_slider(Id("slider", i), i / 8.0, 200, 0);
    pebbl_single_text(Id("field", i), Id("value ", i), 160);
    pebbl_spacer(10000, 0);
  }
  pebbl_unframe();
  pebbl_frame("pageB", "Options", 0);
  for (int i = 0; i < 4; ++i) pebbl_checkbox(Id("check", i), Id("Option ", i), 0, 0);
  pebbl_unframe();
  pebbl_spacer(10000, 0);
  for (int i = 0; i < 3; ++i) {
    pebbl_list(Id("list", i), "640x480|800x600|1024x768|1280x1024|1440x900|1920x1080", 200, 0);
  }
  pebbl_spacer(10000, 0);
  pebbl_radio("radio", "Easy|Normal|Hard", 0);
  pebbl_text("notes", "A multi-line text field\nwith a few lines\nof text in it.", 400, 100);
  pebbl_number_text("number", "42", 80);
  pebbl_spacer(10000, 0);
  for (int i = 0; i < 6; ++i) pebbl_button(Id("button", i), Id("Button ", i), 100, 32);
  pebbl_button("ok", "OK", 100, 32);
  pebbl_button("cancel", "Cancel", 100, 32);
  vxl::WarpMouse(width - 5, height - 5);
  Measure(rows, "40-widget dialog", [] {
    pebbl_show(1);
    vxl::ShowScreen();
  });
  pebbl_pop_dialog();
}

void Figures(int width, int height) {
  auto game = OpenGame(width, height);
  if (!game) return;
  TGame& g = *game;
  vxl::SetClearColour(0);
  std::vector<Row> rows;
  const double emptyBefore = bench::FrameCpu(kFrames, [] { vxl::ShowScreen(); });
  TitleFigures(g, rows);
  PlayFigures(g, rows);
  OptionsFigures(g, rows);
  WidgetFigures(width, height, rows);
  const double emptyAfter = bench::FrameCpu(kFrames, [] { vxl::ShowScreen(); });
  // The floor: the median of the two empty-frame figures taken before and
  // after the screens, so a drift of the machine's load shows in neither.
  const double empty = (emptyBefore + emptyAfter) / 2;
  std::printf("\n%d x %d: CPU per frame, median of %d frames (empty frame %.2f ms: %.2f before, "
              "%.2f after the screens)\n",
              width, height, kFrames, empty, emptyBefore, emptyAfter);
  std::printf("  %-32s %9s %7s %9s %7s\n", "screen", "direct", "ratio", "cached", "ratio");
  for (const Row& r : rows) {
    std::printf("  %-32s %6.2f ms %6.2fx %6.2f ms %6.2fx\n", r.screen.c_str(), r.direct,
                r.direct / empty, r.cached, r.cached / empty);
  }
  std::fflush(stdout);
  CloseGame(game);
}

}  // namespace

int main() {
  if (!bench::StartQuietly("Quarx screen figures", 640, 480)) return 1;
  Figures(1440, 900);
  Figures(640, 480);
  vxl::End();
}
