// Test support: every screen of the game built by hand, as the start-up and
// the flow build it, with the real media of the build folder and the shipped
// English words, each as a frame callable on its own (drawing, pointer, show).
// The screens' figure program and the frame cache's pixel test share it.
// Header-only.
//
//   auto game = quarx_test::OpenScreenSet(1440, 900, folder);  // window already open
//   for (const quarx_test::ScreenCase& s : quarx_test::ScreenCases(*game)) {
//     s.prepare(); s.frame(); ...
//   }
//   quarx_test::CloseScreenSet(game);
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/data/hiscore_service.h"
#include "game/data/localisation.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/data/options.h"
#include "game/front/hiscore_screen.h"
#include "game/front/flags.h"
#include "game/front/instructions.h"
#include "game/front/language_selection.h"
#include "game/front/options_dialog.h"
#include "game/play/board.h"
#include "game/play/chain.h"
#include "game/play/explosions.h"
#include "game/play/play_match.h"
#include "game/play/match_modes.h"
#include "game/play/player.h"
#include "game/play/results.h"
#include "game/play/weapons.h"
#include "game/play/who_is_playing.h"
#include "game/shell/game.h"
#include "game/shell/title.h"
#include "game/ui/pointer.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/core/ini.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/input/input.h"

namespace quarx_test {

// A named screen for the tests: call prepare once, then frame as often as needed, and hold just
// before a pixel read when it is set. The cases come from ScreenCases and run against one game
// from OpenScreenSet.
struct ScreenCase {
  std::string name;
  std::function<void()> prepare;  // the screen's state back to its start
  std::function<void()> frame;    // one whole frame, the show included
  // For pixel tests: holds whatever the screen would move at the machine's
  // pace (the hiscore list starts scrolling once its pause has run out, in
  // frame-timer time), so that two runs show the same frame. Empty: nothing.
  std::function<void()> hold = nullptr;
};

// The game's records at this size (the window is set to it), with the
// hiscore and options files in `folder`. Null when the media do not load.
inline std::unique_ptr<quarx::TGame> OpenScreenSet(int width, int height,
                                                   const std::string& folder) {
  // The runtime's screen and the setup's metrics both get the same width and height, so the
  // drawing and the records' layout agree.
  vxl::SetScreen(width, height, 0);
  vxl::SetClearColour(0);
  pebbl_set_control_height(24);
  auto game = std::make_unique<quarx::TGame>();
  quarx::TGame& g = *game;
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
  // The hiscore and options files go to the caller's folder, so a test never reads or writes
  // records outside it.
  setup.hiscorePath = (folder + "/HISCORE.INI").c_str();
  setup.optionsPath = (folder + "/OPTIONS.INI").c_str();
  setup.platformName = "Linux (DESKTOP)";
  setup.productWord = "quarx";
  setup.countryCode = "DE";
  // The four names are pushed in seat order, the same order as the names array used for the
  // players below.
  for (const char* name : {"Anna", "Ben", "Cleo", "Dora"}) setup.playerNames.Push(name);
  vxl::StringValue error;
  int w = 0, h = 0;
  // Any failed load returns null here or on the next lines, and the unique_ptr frees the partly
  // built game. The w and h this call writes are not used.
  if (!quarx::LoadMedia(setup, &w, &h, &error)) return nullptr;
  // Every sprite is anchored top-left first; the loop further down then gives a chosen few the
  // anchor (-1, -1), and that only works in this order.
  quarx::AnchorSpritesTopLeft(setup);
  quarx::InitLocalisation(g.localisation, 1);
  if (!quarx::LoadLanguage(g.localisation, "Media/Language.INI", "en")) return nullptr;
  if (!quarx::InitFlags(g.flags)) return nullptr;
  setup.languageCode = "en";
  // These texts go through Localise, so they need the English words loaded just above.
  g.query.yesText = quarx::Localise(g, "{{yes}}");
  g.query.noText = quarx::Localise(g, "{{no}}");
  g.query.okayText = quarx::Localise(g, "{{okay}}");
  g.query.queryTitle = quarx::Localise(g, "{{query}}");
  quarx::InitPointer(g.pointer, setup);
  quarx::SetPointerMode(g.pointer, 0);
  quarx::LoadTitleTexts(g.title, g);
  quarx::InitTitle(g.title, g);
  // OptionsRecords(g) is built anew from the game for each call here and in the cases, so every
  // caller works on the same game state.
  quarx::LoadOptionsDialogTexts(quarx::OptionsRecords(g));
  quarx::InitOptionsView(quarx::OptionsRecords(g));
  quarx::InitWhoIsPlaying(g.whoIsPlaying, setup, g.localisation);
  quarx::LoadWhoIsPlayingTexts(g.whoIsPlaying, g.localisation);
  g.instructions.screenWidth = width;
  g.instructions.screenHeight = height;
  quarx::LoadInstructionsTexts(g.instructions, g.localisation, "en");
  quarx::InitHiscore(g.hiscore, setup, g.options);
  quarx::LoadHiscoreTexts(g.hiscore, g.localisation);
  quarx::InitHiscoreScreen(g.hiscoreScreen, setup);
  quarx::LoadHiscoreScreenTexts(g.hiscoreScreen, g.localisation);
  // The league gets its standings view of the game, and its texts are loaded only after the league
  // is set up.
  quarx::InitLeague(g.league, quarx::StandingsRecordsOf(g));
  quarx::LoadLeagueTexts(g.league, quarx::StandingsRecordsOf(g));
  quarx::InitPodium(g.podium, setup);
  quarx::LoadPodiumTexts(g.podium, setup, g.localisation);

  // Four players with scores; the board of a mid-game.
  for (int sprite : {0, 21, 22, 23, 24, 25, 26, 27, 32}) {
    // These sprite numbers are used as they stand; each gets anchor (-1, -1) in place of the
    // top-left one from AnchorSpritesTopLeft.
    quarx::SetSpriteAnchor(setup, quarx::SpritePos(sprite), -1, -1);
  }
  // The board is set up before its texts and its movement system, and ResetBoard runs last, once
  // every player exists.
  quarx::InitBoard(g.board, setup);
  quarx::LoadBoardTexts(g.board, g.localisation);
  quarx::SetMovementSystem(g.board, quarx::kOriginal);
  // Weaponry is switched on before the players are created and before a weapon is chosen for
  // player 0.
  g.options.allowWeaponry = 1;
  const char* const names[4] = {"Anna", "Ben", "Cleo", "Dora"};
  for (int i = 0; i < 4; ++i) {
    // Seat i + 1 and index i: Anna sits in seat 1 with index 0, and Dora in seat 4 with index 3.
    g.players.Push(quarx::CreatePlayer(setup, i + 1, i, names[i]));
    quarx::ResetPlayer(g.players[i], setup);
    // The scores come out as 123, 246, 369 and 492 for seats 1 to 4.
    quarx::AddScore(g.players[i], setup, 123 * (i + 1));
  }
  // Player 0 has no Disintegrator uses left and has the Exploder selected, so the panels show more
  // than one weapon state.
  g.players[0].weapons[quarx::kDisintegrator].usesLeft = 0;
  quarx::SelectWeapon(g.players[0], quarx::kExploder);
  quarx::ResetBoard(g.board);
  return game;
}

// CloseScreenSet also takes a null game, as OpenScreenSet may return. Dialogs are popped and the
// ini files closed either way; the game's resources are released only when it exists.
inline void CloseScreenSet(std::unique_ptr<quarx::TGame>& game) {
  while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
  if (game) {
    quarx::ReleaseRingPictures();
    quarx::ReleaseFlags(game->flags);
    quarx::ReleaseInstructions(game->instructions);
    quarx::ReleasePointer(game->pointer);
    quarx::ReleaseMediaTables(game->setup);
  }
  // The game is destroyed after its pictures, flags, instructions, pointer and media tables are
  // released, and before the ini files are closed.
  game.reset();
  vxl::CloseIni();
}

// Every cell holds balls: the four seats in bands across the board, each ball
// at its own angle; seat 3 protects the four cells round the middle.
inline void FillMidGame(quarx::TGame& game) {
  // Each seat gets a band by (column / 3 + row / 2) % 4. For column 4, row 3 that is (1 + 1) % 4 =
  // 2, so owner 3 with index 2. The players and the board must already exist, as OpenScreenSet
  // leaves them.
  quarx::TBoard& board = game.board;
  for (int row = 0; row < board.rows; ++row) {
    for (int column = 0; column < board.columns; ++column) {
      quarx::rules::Cell& c = board.match.at(column, row);
      quarx::TCell& view = board.cells(column, row);
      const int index = (column / 3 + row / 2) % 4;
      c.owner = index + 1;
      c.ownerIndex = index;
      // The count always lies between 1 and the cell's capacity. With a capacity of 4, column 4
      // and row 3 give 1 + (4 + 6) % 4 = 3 balls.
      c.count = 1 + (column + 2 * row) % c.capacity;
      view.ballZoom = 1.0;
      // The angle depends only on the cell's position. For column 2, row 1 it is (74 + 11) % 360 =
      // 85 degrees, the same on every call.
      view.ballAngle = (column * 37 + row * 11) % 360;
    }
  }
  // These are the four neighbours of cell (5, 3), so the board needs at least 7 columns and 5
  // rows. Seat 3 is players[2], so at least three players must exist.
  const int around[4][2] = {{5, 2}, {6, 3}, {5, 4}, {4, 3}};
  for (const auto& at : around) {
    quarx::rules::Cell& c = board.match.at(at[0], at[1]);
    c.protectedBy = 3;
    c.protectorIndex = 2;
    board.cells(at[0], at[1]).protectorSprite = game.players[2].protectionSprite;
    c.protectionLeft = 3;
  }
  // The pulse clock goes back to zero, so each prepare starts the pulse from the same point.
  board.pulseClock = 0;
}

// The mouse where no button or widget is (the lower right corner).
inline void MouseAside(quarx::TGame& g) {
  // Both the system cursor and the game's own pointer record are moved, 5 pixels in from the lower
  // right, so the hover logic and the drawn pointer agree.
  vxl::WarpMouse(g.setup.screenWidth - 5, g.setup.screenHeight - 5);
  g.pointer.x = g.setup.screenWidth - 5;
  g.pointer.y = g.setup.screenHeight - 5;
}

// Every lambda keeps a reference to g, so the game must outlive the cases. The cases also depend
// on their order: the options tabs build on each other, the display dialog on the tabs, and the
// language selection comes last. Each shared_ptr here is one piece of state shared by every copy
// of its case.
inline std::vector<ScreenCase> ScreenCases(quarx::TGame& g) {
  quarx::TSetup& setup = g.setup;
  std::vector<ScreenCase> cases;
  // One title frame: draw, step the menu by 1.0, draw the pointer over it, then show.
  auto titleFrame = [&g] {
    quarx::DrawTitle(g.title, g);
    quarx::MenuStep(g.title, g, 1.0);
    quarx::DrawPointer(g.pointer);
    vxl::ShowScreen();
  };
  // Each title item is set to full size with no growth, so a case starts from a still menu
  // whatever the last case left.
  auto titleAtRest = [&g] {
    for (int k = 0; k < g.title.items.Count(); ++k) {
      g.title.items[k].zoom = 1.0;
      g.title.items[k].growth = 0;
    }
  };
  cases.push_back({"title at rest",
                   [&g, titleAtRest] {
                     titleAtRest();
                     MouseAside(g);
                   },
                   titleFrame});
  cases.push_back({"title, a button growing",
                   [&g, titleAtRest] {
                     titleAtRest();
                     // The pointer is placed on the centre of item 1 so that item starts to grow.
                     // The menu must have at least two items.
                     g.pointer.x = static_cast<int>(g.title.items[1].centreX);
                     g.pointer.y = static_cast<int>(g.title.items[1].centreY);
                   },
                   titleFrame});
  cases.push_back({"player set-up",
                   [&g] {
                     while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
                     MouseAside(g);
                     quarx::OpenPlayerSetup(g.setup, g.whoIsPlaying, g.pointer);
                   },
                   [&g] {
                     // Whatever the frame returns is ignored, so the dialog is not closed between
                     // frames.
                     quarx::PlayerSetupFrame(g.setup, g.whoIsPlaying, g.pointer);
                     // Kept open whatever the frame decided.
                   }});
  auto playFrame = [&g] {
    // Smoothing is turned off before the board and panels are drawn.
    vxl::SetSmoothing(0);
    quarx::DrawBoard(g.board, g.setup, 1.0);
    for (int i = 0; i < g.players.Count(); ++i) {
      quarx::DrawPanel(g.setup, g.players[i], 1, g.options);
    }
    quarx::DrawPointer(g.pointer);
    vxl::ShowScreen();
  };
  cases.push_back({"play, mid-game, four players",
                   [&g] {
                     while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
                     FillMidGame(g);
                     g.pointer.x = g.setup.screenWidth / 2;
                     g.pointer.y = g.setup.screenHeight / 2;
                   },
                   playFrame});
  // A chain over the whole board: every cell full for seat 1 (a ball more
  // explodes it; one short of full only fills the corner and nothing runs), a
  // ball dropped in the corner, one queued arrival served a frame; the board
  // is filled again when the chain is over.
  // The chain changes the players' balls: each start puts them back.
  auto players = std::make_shared<vxl::ArrayValue<quarx::TPlayer>>(g.players);
  // ... and the cells' looks (their zooms and fades follow the explosions).
  auto boardAtStart = std::make_shared<quarx::TBoard>(g.board);
  // The copies of the players and the board were taken when ScreenCases ran, so each restart
  // returns to the state OpenScreenSet left. Every cell is filled for seat 1 with its protection
  // cleared, and a ball is then dropped in the corner.
  auto startChain = [&g, players, boardAtStart] {
    g.players = *players;
    g.board = *boardAtStart;
    quarx::TBoard& board = g.board;
    quarx::ResetBoard(board);
    board.pulseClock = 0;
    for (int row = 0; row < board.rows; ++row) {
      for (int column = 0; column < board.columns; ++column) {
        quarx::rules::Cell& c = board.match.at(column, row);
        c.owner = 1;
        c.ownerIndex = 0;
        c.count = c.capacity;
        c.protectedBy = 0;
        board.cells(column, row).ballZoom = 1.0;
        board.cells(column, row).ballAngle = (column * 37 + row * 11) % 360;
      }
    }
    quarx::AddBall(quarx::MatchRecordsOf(g).screen, 0, 0, 1, 0);
  };
  cases.push_back({"play, a long chain",
                   [&g, startChain] {
                     while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
                     startChain();
                     MouseAside(g);
                   },
                   [&g, startChain, playFrame] {
                     // An empty queue means the chain has run out, so the board is filled and the
                     // ball dropped again; otherwise one queued arrival is served in this frame.
                     if (g.board.chain.queue.empty()) {
                       startChain();
                     } else {
                       quarx::StepQueue(quarx::MatchRecordsOf(g).screen);
                     }
                     playFrame();
                   }});
  cases.push_back({"in-game menu",
                   [&g] {
                     while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
                     // Bursts left from the chain case are cleared before the mid-game board is
                     // laid out again.
                     quarx::ClearBursts(g.board);
                     FillMidGame(g);
                     MouseAside(g);
                     quarx::OpenGameMenu(quarx::MatchRecordsOf(g), true);
                   },
                   [&g] {
                     vxl::SetSmoothing(0);
                     quarx::DrawBoard(g.board, g.setup, 1.0);
                     for (int i = 0; i < g.players.Count(); ++i) {
                       quarx::DrawPanel(g.setup, g.players[i], 1, g.options);
                     }
                     quarx::GameMenuFrame(quarx::MatchRecordsOf(g));
                     quarx::DrawPointer(g.pointer);
                     vxl::ShowScreen();
                   }});
  cases.push_back({"standings",
                   [&g] {
                     // The league is prepared with 3, then seats 1 to 4 score 100, 200, 300 and
                     // 400.
                     quarx::PrepareLeague(g.league, quarx::StandingsRecordsOf(g), 3);
                     for (int seat = 1; seat <= 4; ++seat) {
                       quarx::RecordLeagueResult(g.league, quarx::StandingsRecordsOf(g), seat,
                                                 100 * seat);
                     }
                     MouseAside(g);
                   },
                   [&g] {
                     quarx::LeagueStep(g.league, quarx::StandingsRecordsOf(g));
                     quarx::DrawPointer(g.pointer);
                     vxl::ShowScreen();
                   }});
  // The results enter the hiscore table once: a second entry would rank them anew.
  auto podiumReady = std::make_shared<bool>(false);
  cases.push_back({"podium",
                   [&g, podiumReady] {
                     // The flag lives in a shared_ptr, so it survives across prepare calls and
                     // PrepareResults runs only on the first one.
                     if (!*podiumReady) quarx::PrepareResults(g.podium, quarx::ResultsRecordsOf(g), 1);
                     *podiumReady = true;
                     MouseAside(g);
                   },
                   [&g] { quarx::ResultsFrame(g.podium, quarx::ResultsRecordsOf(g)); }});
  cases.push_back({"instructions",
                   [&g] {
                     while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
                     MouseAside(g);
                     quarx::OpenInstructions(g.instructions, g.setup, g.pointer, g.query);
                   },
                   [&g] { quarx::InstructionsFrame(g.instructions, g.setup, g.pointer); }});
  cases.push_back({"hiscores",
                   [&g] {
                     while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
                     MouseAside(g);
                     quarx::OpenHiscores(quarx::HiscoreRecords(g));
                   },
                   [&g] { quarx::HiscoresFrame(quarx::HiscoreRecords(g)); },
                   [&g] { g.hiscoreScreen.scrollPause = 1e9; }});
  // Scrolled part of the way down (a row cut at the list's top), held there.
  cases.push_back({"hiscores, scrolled down",
                   [&g] {
                     while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
                     MouseAside(g);
                     quarx::OpenHiscores(quarx::HiscoreRecords(g));
                     // The offset is set after OpenHiscores, which would otherwise set it again.
                     // The very long pause keeps the list from moving off this offset.
                     g.hiscoreScreen.scrollOffset = 37.6;
                     g.hiscoreScreen.scrollPause = 1e9;
                   },
                   [&g] { quarx::HiscoresFrame(quarx::HiscoreRecords(g)); }});
  // The options dialog on each tab, then the display dialog over it.
  auto run = std::make_shared<quarx::TOptionsRun>();
  const char* const tabs[4] = {"general", "game", "names", "save"};
  // Only the tab 0 case pops the dialogs and opens a fresh dialog with a new run. Tabs 1 to 3 rely
  // on that dialog still being open, so they must run after it and in order. The pebbl tab and
  // run->currentTab are set together.
  for (int tab = 0; tab < 4; ++tab) {
    cases.push_back({std::string("options, ") + tabs[tab] + " tab",
                     [&g, run, tab] {
                       if (tab == 0) {
                         while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
                         *run = quarx::TOptionsRun{};
                         quarx::OpenOptionsDialog(quarx::OptionsRecords(g), *run);
                       }
                       MouseAside(g);
                       pebbl_select_tab("tab", tab);
                       run->currentTab = tab;
                     },
                     [&g, run] { quarx::OptionsDialogFrame(quarx::OptionsRecords(g), *run); }});
  }
  // This case uses the options dialog left open by the tab cases. It turns back to tab 0 and opens
  // the display dialog only when run shows it is not open yet, so a repeated prepare does not
  // stack a second one.
  cases.push_back({"display dialog",
                   [&g, run] {
                     pebbl_select_tab("tab", 0);
                     run->currentTab = 0;
                     if (!run->displayOpen) quarx::OpenDisplayDialog(quarx::OptionsRecords(g), *run);
                     MouseAside(g);
                   },
                   [&g, run] { quarx::OptionsDialogFrame(quarx::OptionsRecords(g), *run); }});
  // The dialog covers the whole window except the bottom 40 pixels. The id helper appends the
  // number to the stem, so id("label", 3) gives "label3".
  cases.push_back({"40-widget dialog",
                   [&g] {
                     while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
                     const int width = g.setup.screenWidth, height = g.setup.screenHeight;
                     auto id = [](const char* stem, int i) { return vxl::StringValue(stem) + i; };
                     pebbl_push_dialog(0, 0, width, height - 40, 0);
                     pebbl_set("", "TEXT", "Frame cost");
                     pebbl_tab("tabs", "Sound,pageA|Video,pageB", 0);
                     pebbl_spacer(10000, 0);
                     pebbl_frame("pageA", "Sliders and fields", 0);
                     for (int i = 0; i < 8; ++i) {
                       pebbl_widget(id("label", i), id("Volume ", i), 120, 0);
                       pebbl_slider(id("slider", i), i / 8.0, 200, 0);
                       pebbl_single_text(id("field", i), id("value ", i), 160);
                       pebbl_spacer(10000, 0);
                     }
                     pebbl_unframe();
                     pebbl_frame("pageB", "Options", 0);
                     for (int i = 0; i < 4; ++i) pebbl_checkbox(id("check", i), id("Option ", i), 0, 0);
                     pebbl_unframe();
                     pebbl_spacer(10000, 0);
                     for (int i = 0; i < 3; ++i) {
                       pebbl_list(id("list", i),
                                  "640x480|800x600|1024x768|1280x1024|1440x900|1920x1080", 200, 0);
                     }
                     pebbl_spacer(10000, 0);
                     pebbl_radio("radio", "Easy|Normal|Hard", 0);
                     pebbl_text("notes", "A multi-line text field\nwith a few lines\nof text in it.",
                                400, 100);
                     pebbl_number_text("number", "42", 80);
                     pebbl_spacer(10000, 0);
                     for (int i = 0; i < 6; ++i) pebbl_button(id("button", i), id("Button ", i), 100, 32);
                     pebbl_button("ok", "OK", 100, 32);
                     pebbl_button("cancel", "Cancel", 100, 32);
                     MouseAside(g);
                   },
                   [] {
                     // Only pebbl draws here: there is no game screen under the dialog and no game
                     // pointer drawn over it.
                     pebbl_show(1);
                     vxl::ShowScreen();
                   }});
  // Last: choosing a language loads it for every screen after.
  cases.push_back({"language selection",
                   [&g] {
                     while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
                     // This case comes last because choosing a language loads it for every screen
                     // drawn after it.
                     quarx::OpenLanguageSelection(quarx::LanguageRecords(g), 1);
                     MouseAside(g);
                   },
                   [&g] { quarx::LanguageSelectionFrame(quarx::LanguageRecords(g), 1); }});
  (void)setup;
  return cases;
}

}  // namespace quarx_test
