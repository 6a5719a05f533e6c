// The play loop on a real window with the real media, driven frame by frame
// with real mouse input (the pointer warped, the buttons pressed through the X
// server) and the runtime's seeded random numbers: the states of a game, the
// clicks of a turn, the in-game menu, whole leagues and series, the music of
// the standings and the podium, and where the seat pointer's tip lands.
//
// Moves are worked out by hand with the original movement system on the
// 11 x 7 board: a corner holds one ball (the second explodes it into its two
// neighbours), an edge cell two, an inner cell three.
#include "game/play/play_match.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game/ai/arena.h"
#include "game/ai/search.h"
#include "game/data/hiscore.h"
#include "game/data/hiscore_service.h"
#include "game/data/localisation.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/data/options.h"
#include "game/ui/pointer.h"
#include "game/play/board.h"
#include "game/play/chain.h"
#include "game/play/match_modes.h"
#include "game/play/move.h"
#include "game/play/online_turns.h"
#include "game/play/player.h"
#include "game/play/results.h"
#include "game/play/weapons.h"
#include "game/play/who_is_playing.h"
#include "game/ui/frame_timer.h"
#include "game/rules/match_record.h"
#include "game/shell/game.h"
#include "game/shell/match_flow.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/audio/sound.h"
#include "runtime/core/clock.h"
#include "runtime/core/files.h"
#include "runtime/core/ini.h"
#include "runtime/core/math.h"
#include "runtime/core/text.h"
#include "runtime/gfx/renderer.h"
#include "runtime/input/input.h"
#include "tests/support/back_buffer.h"
#include "tests/support/sdl_input.h"
#include "tests/support/window_environment.h"
#include "tests/support/window_png.h"
#include "tests/support/frame_script.h"

namespace quarx {
namespace {

const auto* const g_env = quarx_test::AddWindowEnvironment(quarx_test::AutoPause::kOff);

using quarx_test::Brightest;
using quarx_test::SdlButtons;
using quarx_test::SdlMouseAt;
using quarx_test::SdlUntil;
using quarx_test::Xdo;

constexpr int kLeft = SDL_BUTTON(SDL_BUTTON_LEFT);
const char* const kNames[4] = {"Anna", "Ben", "Cleo", "Dora"};

// The colour of one pixel of the back buffer, as ColourValue packs it.
int PixelAt(int x, int y) {
  unsigned char rgba[4] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, vxl::Renderer()->height - y - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return vxl::ColourValue(rgba[0], rgba[1], rgba[2]);
}

bool FileExists(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// A game on a real window with the real media and every record the play
// loop uses, English words for the texts, and a hiscore file of its own.
class PlayTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Xdo("mouseup 1");
    while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
    vxl::StopMusic();
    if (opened_) {
      ReleasePointer(game_->pointer);
      ReleaseMediaTables(game_->setup);
      vxl::SetCurrentDirectory(previous_);
    }
    vxl::CloseIni();
    if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
    vxl::SetScreen(640, 480, 0);
    vxl::SetFrameRate(vxl::Settings().frameRate);
  }

  void Open(int players, int width = 640, int height = 480) {
    previous_ = vxl::CurrentDirectory();
    ASSERT_EQ(vxl::SetCurrentDirectory(QUARX_BINARY_DIR), 1);
    vxl::SetScreen(width, height, 0);
    ASSERT_EQ(vxl::Renderer()->width, width);
    vxl::SetFrameRate(-1);
    game_ = std::make_unique<TGame>();
    TGame& game = *game_;
    TSetup& setup = game.setup;
    SetScreenMetrics(setup, width, height);
    game.screenWidth = width;
    game.screenHeight = height;
    setup.mediaFolder = "Media/";
    setup.archive = "Media/ProgramData.sbx";
    setup.effectsVolume = 0;
    setup.musicVolume = 0;
    setup.nameSlots = 4;
    for (const char* name : kNames) setup.playerNames.Push(name);
    vxl::StringValue error;
    int w = 0, h = 0;
    ASSERT_EQ(LoadMedia(setup, &w, &h, &error), 1) << error.c_str();
    AnchorSpritesTopLeft(setup);
    opened_ = true;

    char folder[] = "/tmp/quarx-play-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    hiscorePath_ = folder_ + "/HISCORE.INI";
    setup.hiscorePath = hiscorePath_.c_str();
    setup.platformName = "Linux (DESKTOP)";

    InitLocalisation(game.localisation, 1);
    const char* const words[][2] = {{"continuegame", "Continue game"},
                                    {"skipturn", "Skip turn"},
                                    {"abandongame", "Abandon game"},
                                    {"pressbutton", "Press a button"},
                                    {"reallyabandongame", "Abandon this game?"},
                                    {"onlineleave", "Leave the room"},
                                    {"onlinereallyleave", "Leave the room? It goes on."},
                                    {"leaguegame", "League game"},
                                    {"roundstogo", "Rounds to go"},
                                    {"finalresults", "Final results"},
                                    {"upto3wins", "Up to 3 wins"},
                                    {"thewinners", "The winners"},
                                    {"rank", "Rank"},
                                    {"whoisplaying", "Who is playing?"},
                                    {"human", "Human"},
                                    {"inactive", "Not playing"},
                                    {"back", "Back"},
                                    {"startgame", "Start game"},
                                    {"winner", "Winner"},
                                    {"undo", "Undo last move"}};
    for (const auto& word : words) AddWord(game.localisation, word[0], word[1]);

    game.options.allowWeaponry = 1;
    game.options.movementSystem = kOriginal;
    ASSERT_EQ(InitBoard(game.board, setup), 1);
    LoadBoardTexts(game.board, game.localisation);
    ASSERT_EQ(InitHiscore(game.hiscore, setup, game.options), 1);
    ASSERT_EQ(InitLeague(game.league, StandingsRecordsOf(game)), 1);
    LoadLeagueTexts(game.league, StandingsRecordsOf(game));
    ASSERT_EQ(InitUpTo3(game.upTo3, StandingsRecordsOf(game)), 1);
    LoadUpTo3Texts(game.upTo3, StandingsRecordsOf(game));
    ASSERT_EQ(InitPodium(game.podium, game.setup), 1);
    LoadPodiumTexts(game.podium, game.setup, game.localisation);
    ASSERT_EQ(InitPointer(game.pointer, setup), 1);
    SetPointerMode(game.pointer, 0);
    for (int i = 0; i < players; ++i) {
      game.players.Push(CreatePlayer(game.setup, i + 1, i, kNames[i]));
    }
  }

  TGame& Game() { return *game_; }
  TPlayer& Player(int index) { return game_->players[index]; }
  // A cell's rule state, and what the screen keeps of it.
  rules::Cell& Cell(int column, int row) { return game_->board.match.at(column, row); }
  TCell& View(int column, int row) { return game_->board.cells(column, row); }

  // ---- frames ----------------------------------------------------------------------------

  void Begin(int mode, int lastGame = 2) {
    PrepareMatch(*game_, mode);
    BeginMatch(run_, MatchRecordsOf(*game_), mode, 1, lastGame);
    result_ = 0;
    states_.assign(1, run_.state);
  }

  // One frame at speed factor 1 (as if at 60 frames a second, whatever the
  // frames really take); the states seen after each frame are kept.
  int Frame() {
    EXPECT_EQ(result_, 0) << "the match is already over";
    FrameTimer().speedFactor = 1.0;
    run_.speedFactor = 1.0;
    const MatchState began = run_.state;
    result_ = PlayMatchFrame(run_, MatchRecordsOf(*game_));
    if (began == MatchState::kFirstPlayer) starters_.push_back(run_.current);
    if (result_ == 0) states_.push_back(run_.state);
    return result_;
  }

  // Frames until `done` holds or the match ends; false after 600 frames.
  bool FramesUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 600; ++i) {
      if (result_ != 0 || done()) return true;
      Frame();
    }
    return false;
  }
  void FramesUntilState(MatchState state) {
    ASSERT_TRUE(FramesUntil([&] { return run_.state == state; }))
        << "state " << static_cast<int>(state);
    ASSERT_EQ(run_.state, state);
  }

  // A left click at (x, y): the pointer moved there and a frame seeing it, the
  // button down and a frame seeing it held, the button up and the frame whose
  // pointer update turns that into the click. The next frame's step sees it.
  void ClickAt(int x, int y) {
    vxl::WarpMouse(x, y);
    ASSERT_TRUE(SdlUntil([&] { return SdlMouseAt(x, y) && SdlButtons() == 0; }));
    if (result_ != 0) return;
    Frame();
    ASSERT_EQ(Xdo("mousedown 1"), 0);
    ASSERT_TRUE(SdlUntil([] { return SdlButtons() == kLeft; }));
    if (result_ != 0) return;
    Frame();
    ASSERT_EQ(Xdo("mouseup 1"), 0);
    ASSERT_TRUE(SdlUntil([] { return SdlButtons() == 0; }));
    if (result_ != 0) return;
    Frame();
  }

  void CellCentre(int column, int row, int* x, int* y) {
    const TBoard& b = game_->board;
    *x = b.originX + column * b.cellWidth + b.cellWidth / 2;
    *y = b.originY + row * b.cellHeight + b.cellHeight / 2;
  }

  // The current player clicks a cell; frames until the next turn awaits its
  // move, the standings show or the match has ended.
  void Move(int column, int row) {
    ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
    int x = 0, y = 0;
    CellCentre(column, row, &x, &y);
    const int mover = run_.current;
    ASSERT_NO_FATAL_FAILURE(ClickAt(x, y));
    Frame();  // the step that takes the click
    ASSERT_TRUE(FramesUntil([&] {
      return (run_.state == MatchState::kAwaitMove && run_.current != mover) ||
             run_.state == MatchState::kBetweenGames || run_.state == MatchState::kFinalBoard;
    }));
    if (run_.state != MatchState::kFinalBoard || !clickBanner_) return;
    // The last move: a click takes the final board and its banner away.
    ASSERT_NO_FATAL_FAILURE(ClickAt(320, 200));
    if (result_ == 0) Frame();
    ASSERT_TRUE(FramesUntil([&] { return run_.state == MatchState::kBetweenGames; }));
  }
  bool clickBanner_ = true;

  // The current player opens the menu from the own panel.
  void OpenMenu() {
    ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
    const TPlayer& p = Player(run_.current);
    ASSERT_NO_FATAL_FAILURE(ClickAt(p.panelX + 4, p.panelY + 4));
    Frame();
    ASSERT_EQ(run_.state, MatchState::kOpenMenu);
    Frame();
    ASSERT_EQ(run_.state, MatchState::kMenu);
    ASSERT_EQ(pebbl_dialog_count(), 1);
  }

  // A click on a button of the open menu.
  void ChooseInMenu(const char* id) {
    Frame();  // the menu's first frame lays it out
    ASSERT_EQ(run_.state, MatchState::kMenu);
    const quarx_test::Placed p = quarx_test::PlacedWidget(id);
    ASSERT_TRUE(p.found) << id;
    ASSERT_NO_FATAL_FAILURE(ClickAt(p.x + p.width / 2, p.y + p.height / 2));
    EXPECT_EQ(pebbl_dialog_count(), 0);
  }

  // Whether the open menu offers undo (its first frame lays it out).
  bool MenuOffersUndo() {
    Frame();
    EXPECT_EQ(run_.state, MatchState::kMenu);
    return quarx_test::PlacedWidget("undoMove").found;
  }

  // "Undo" in the menu the current player opens; frames until the turn it
  // gave back awaits its move.
  void Undo() {
    ASSERT_NO_FATAL_FAILURE(OpenMenu());
    ASSERT_NO_FATAL_FAILURE(ChooseInMenu("undoMove"));
    ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
  }

  // The current player selects a weapon by its icon.
  void SelectByIcon(int weapon) {
    ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
    const WeaponSlot icon = Player(run_.current).weapons[weapon];
    ASSERT_NO_FATAL_FAILURE(ClickAt(icon.x + icon.width / 2, icon.y + icon.height / 2));
    Frame();
    ASSERT_EQ(Player(run_.current).selectedWeapon, weapon);
  }

  // Every cell's view shows a protection mark exactly when the rules protect
  // it, in its protector's colour.
  void ExpectMarksFollowTheRules() {
    for (int column = 0; column < Game().board.columns; ++column) {
      for (int row = 0; row < Game().board.rows; ++row) {
        const rules::Cell& c = Cell(column, row);
        const SpritePos mark =
            c.protectedBy != 0 ? Player(c.protectorIndex).protectionSprite : SpritePos();
        EXPECT_EQ(View(column, row).protectorSprite.value, mark.value) << column << "," << row;
      }
    }
  }

  // "Abandon game" in the open menu, then `answer` in the question it asks
  // (`question`; online play asks whether to leave the room).
  void AnswerAbandon(const char* answer, const char* question = "Abandon this game?") {
    Frame();  // the menu's first frame lays it out
    ASSERT_EQ(run_.state, MatchState::kMenu);
    const quarx_test::Placed p = quarx_test::PlacedWidget("abandonGame");
    ASSERT_TRUE(p.found);
    ASSERT_NO_FATAL_FAILURE(ClickAt(p.x + p.width / 2, p.y + p.height / 2));
    ASSERT_EQ(pebbl_dialog_count(), 2) << "the question over the menu";
    EXPECT_EQ(pebbl_get_text("tW", "TEXT"), question);
    Frame();  // the question's first frame lays it out
    const quarx_test::Placed a = quarx_test::PlacedWidget(answer);
    ASSERT_TRUE(a.found) << answer;
    ASSERT_NO_FATAL_FAILURE(ClickAt(a.x + a.width / 2, a.y + a.height / 2));
  }

  // Escape pressed and let go, as SDL queues it; the next pump notes it.
  void PressEscape() {
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.state = SDL_PRESSED;
    down.key.keysym.sym = SDLK_ESCAPE;
    ASSERT_EQ(SDL_PushEvent(&down), 0);
    SDL_Event up = down;
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&up), 0);
  }

  // A left click anywhere on the standings.
  void ClickStandings() {
    ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kBetweenGames));
    ASSERT_NO_FATAL_FAILURE(ClickAt(320, 200));
    if (result_ == 0) Frame();  // the step that takes the click
  }

  // The starter's quickest win over the next player: the starter's corner
  // ball, the other's ball beside it, the starter's second ball explodes the
  // corner and captures it. Returns the winner's index.
  int StarterWins() {
    EXPECT_TRUE(FramesUntil([&] { return run_.state == MatchState::kAwaitMove; }));
    const int starter = run_.current;
    Move(0, 0);
    Move(1, 0);
    Move(0, 0);
    return starter;
  }

  // The second player wins: the starter's corner ball, then the starter
  // skips while the other fills the edge cell beside it until it explodes
  // into the corner, which explodes back: the starter has no ball left.
  int SecondWins() {
    EXPECT_TRUE(FramesUntil([&] { return run_.state == MatchState::kAwaitMove; }));
    const int second = NextPlayer(PlayScreenOf(*game_), run_.current);
    Move(0, 0);
    for (int i = 0; i < 3; ++i) {
      if (i > 0) {
        OpenMenu();
        ChooseInMenu("skipTurn");
        FramesUntil([&] { return run_.state == MatchState::kAwaitMove; });
      }
      Move(1, 0);
    }
    return second;
  }

  // Distinct states in the order they came.
  std::vector<MatchState> StatePath() const {
    std::vector<MatchState> path;
    for (MatchState s : states_) {
      if (path.empty() || path.back() != s) path.push_back(s);
    }
    return path;
  }

  vxl::StringValue previous_;
  bool opened_ = false;
  std::string folder_;
  std::string hiscorePath_;
  std::unique_ptr<TGame> game_;
  TMatchRun run_;
  int result_ = 0;
  std::vector<MatchState> states_;
  std::vector<int> starters_;
};

// ---- a whole single game ---------------------------------------------------------------------

TEST_F(PlayTest, ASingleGameRunsThroughItsStatesOneStepPerFrame) {
  ASSERT_NO_FATAL_FAILURE(Open(2));
  vxl::SeedRandom(7);
  Begin(kModeSingle);

  // Nothing of the board is drawn before the first turn: the frames that
  // begin in states 1, 3 and 2 leave the board area black (the pointer kept
  // off it).
  vxl::WarpMouse(635, 475);
  ASSERT_TRUE(SdlUntil([] { return SdlMouseAt(635, 475); }));
  Game().pointer.x = 635;
  Game().pointer.y = 475;
  const TBoard& b = Game().board;
  for (MatchState expected :
       {MatchState::kStart, MatchState::kBetweenGames, MatchState::kNewGame}) {
    ASSERT_EQ(run_.state, expected);
    ASSERT_EQ(DrawMatchFrame(run_, MatchRecordsOf(Game())), 0);
    EXPECT_EQ(Brightest(b.originX, b.originY, b.boardWidth, b.boardHeight), 0)
        << "board drawn in state " << static_cast<int>(expected);
    EndMatchFrame(run_, MatchRecordsOf(Game()));
    states_.push_back(run_.state);
  }
  ASSERT_EQ(run_.state, MatchState::kFirstPlayer);
  ASSERT_EQ(DrawMatchFrame(run_, MatchRecordsOf(Game())), 0);
  EXPECT_GT(Brightest(b.originX, b.originY, b.boardWidth, b.boardHeight), 0);
  EndMatchFrame(run_, MatchRecordsOf(Game()));
  states_.push_back(run_.state);

  // Nobody clicks the final board away: its banner ends after three seconds
  // of the frame timer.
  clickBanner_ = false;
  const int winner = StarterWins();
  ASSERT_EQ(run_.state, MatchState::kFinalBoard);
  EXPECT_EQ(std::string(run_.banner.textItem.text.view()),
            std::string("Winner: ") + kNames[winner]);
  // The final board stays under a band framed in the winner's colour.
  ASSERT_EQ(DrawMatchFrame(run_, MatchRecordsOf(Game())), 0);
  const TWinnerBanner& banner = run_.banner;
  const SeatColours colours = SeatColoursOf(Player(winner).seat);
  EXPECT_EQ(PixelAt(5, banner.bandY - 2), colours.top);
  EXPECT_EQ(PixelAt(5, banner.bandY + banner.bandHeight + 1), colours.bottom);
  EXPECT_GT(Brightest(b.originX, b.originY, b.boardWidth, banner.bandY - 3 - b.originY), 0)
      << "the board is gone";
  EndMatchFrame(run_, MatchRecordsOf(Game()));
  states_.push_back(run_.state);
  while (result_ == 0) Frame();
  EXPECT_EQ(result_, kMatchPlayed);
  EXPECT_GE(run_.banner.shownMs, kWinnerBannerMs);

  using enum MatchState;
  const std::vector<MatchState> expected = {
      kStart,     kBetweenGames, kNewGame,   kFirstPlayer, kTurnStart,  kAwaitMove,
      kChain,     kEndOfMove,    kTurnStart, kAwaitMove,   kChain,      kEndOfMove,
      kTurnStart, kAwaitMove,    kChain,     kEndOfMove,   kFinalBoard, kGameOver};
  EXPECT_EQ(StatePath(), expected);
  // The chain takes one frame per arrival: the exploding corner sends two.
  EXPECT_EQ(std::count(states_.begin(), states_.end(), MatchState::kChain), 1 + 1 + 2);
  EXPECT_EQ(Player(winner).gameScore, 8);
  EXPECT_EQ(Player(1 - winner).gameScore, 1);
  EXPECT_EQ(Player(1 - winner).alive, 0);
  EXPECT_EQ(FindWinner(PlayScreenOf(Game())), Player(winner).seat);
}

TEST_F(PlayTest, FewerThanTwoPlayersEndAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Open(1));
  EXPECT_EQ(PlayMatch(Game(), kModeSingle, 1, 2), kMatchAbandoned);
}

// ---- one frame of a move ---------------------------------------------------------------------

struct TurnCase {
  const char* name;
  std::function<void(TGame&)> arrange;  // player 0 is current
  int column, row;                      // -1: at `x`, `y` instead
  int x, y;
  int expected;
  std::function<void(TGame&)> check;
};

class TurnStepTest : public PlayTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open(2)); }

  int ClickedAt(int x, int y, int clicked = 1) {
    TPointer& p = Game().pointer;
    p.x = x;
    p.y = y;
    p.leftClicked = clicked;
    return HumanTurnStep(0, MatchRecordsOf(Game()));
  }
  int ClickedOn(int column, int row) {
    int x = 0, y = 0;
    CellCentre(column, row, &x, &y);
    return ClickedAt(x, y);
  }
};

TEST_F(TurnStepTest, TheRulesOfAClick) {
  TGame& g = Game();
  TPlayer& me = Player(0);
  auto own = [&](int column, int row, int seat, int count) {
    rules::Cell& c = Cell(column, row);
    c.owner = static_cast<int8_t>(seat);
    c.ownerIndex = static_cast<int8_t>(seat - 1);
    c.count = static_cast<int8_t>(count);
  };
  ResetPlayer(Player(0), g.setup);
  ResetPlayer(Player(1), g.setup);
  ResetBoard(g.board);

  // Nothing clicked: nothing happens, even over a cell.
  int x = 0, y = 0;
  CellCentre(3, 3, &x, &y);
  EXPECT_EQ(ClickedAt(x, y, 0), kTurnNothing);
  EXPECT_EQ(Cell(3, 3).count, 0);

  // Another player's cell and an own protected cell are refused.
  own(4, 4, 2, 1);
  EXPECT_EQ(ClickedOn(4, 4), kTurnNothing);
  EXPECT_EQ(Cell(4, 4).count, 1);
  EXPECT_EQ(me.lastColumn, 4);  // the cell is remembered all the same
  EXPECT_EQ(me.lastRow, 4);
  own(5, 4, 1, 1);
  Cell(5, 4).protectedBy = 2;
  EXPECT_EQ(ClickedOn(5, 4), kTurnNothing);
  EXPECT_EQ(Cell(5, 4).count, 1);

  // An empty cell takes the ball.
  EXPECT_EQ(ClickedOn(3, 3), kTurnBall);
  EXPECT_EQ(Cell(3, 3).owner, 1);
  EXPECT_EQ(Cell(3, 3).count, 1);

  // A weapon needs a ball in the cell: on an empty one it keeps its use.
  me.selectedWeapon = kDisintegrator;
  EXPECT_EQ(ClickedOn(6, 6), kTurnNothing);
  EXPECT_EQ(me.weapons[kDisintegrator].usesLeft, 1);
  // On an occupied cell it is used, protection or not.
  EXPECT_EQ(ClickedOn(5, 4), kTurnWeapon);
  EXPECT_EQ(me.weapons[kDisintegrator].usesLeft, 0);
  EXPECT_EQ(Cell(5, 4).count, 0);
  ClearQueue(g.board);
}

TEST_F(TurnStepTest, TheOwnPanelComesBeforeTheBoard) {
  // The panel laid over cell (0, 0): a click there opens the menu.
  TPlayer& me = Player(0);
  int x = 0, y = 0;
  CellCentre(0, 0, &x, &y);
  me.panelX = x - 5;
  me.panelY = y - 5;
  me.panelRectWidth = 10;
  me.panelHeight = 10;
  EXPECT_EQ(ClickedAt(x, y), kTurnMenu);
  EXPECT_EQ(Cell(0, 0).count, 0);
  // The box is exclusive at its far edges.
  EXPECT_EQ(ClickedAt(x + 5, y + 5), kTurnBall);
  // Another player's panel is just a place on the screen.
  TPlayer& other = Player(1);
  other.panelX = x - 5;
  other.panelY = y - 5;
  me.panelX = 0;
  me.panelRectWidth = 1;
  me.panelY = 0;
  me.panelHeight = 1;
  EXPECT_EQ(ClickedAt(x - 2, y - 2), kTurnBall);
}

TEST_F(TurnStepTest, WeaponIconsToggleOnlyWhileWeaponsAreAllowed) {
  TPlayer& me = Player(0);
  ResetPlayer(me, Game().setup);
  const WeaponSlot exploder = me.weapons[kExploder];
  const int ix = exploder.x + exploder.width / 2;
  const int iy = exploder.y + exploder.height / 2;
  // Off the board: the icon selects, a second click clears.
  int cx = 0, cy = 0;
  CellCentre(0, 0, &cx, &cy);
  ASSERT_LT(ix, Game().board.originX) << "the icons lie left of the board";
  EXPECT_EQ(ClickedAt(ix, iy), kTurnNothing);
  EXPECT_EQ(me.selectedWeapon, kExploder);
  EXPECT_EQ(ClickedAt(ix, iy), kTurnNothing);
  EXPECT_EQ(me.selectedWeapon, -1);
  // A used weapon cannot be selected.
  me.weapons[kExploder].usesLeft = 0;
  EXPECT_EQ(ClickedAt(ix, iy), kTurnNothing);
  EXPECT_EQ(me.selectedWeapon, -1);
  // Weapons off: the icon area does nothing.
  const WeaponSlot protector = me.weapons[kProtector];
  Game().options.allowWeaponry = 0;
  EXPECT_EQ(ClickedAt(protector.x + 1, protector.y + 1), kTurnNothing);
  EXPECT_EQ(me.selectedWeapon, -1);
  Game().options.allowWeaponry = 1;
  EXPECT_EQ(ClickedAt(protector.x + 1, protector.y + 1), kTurnNothing);
  EXPECT_EQ(me.selectedWeapon, kProtector);
}

// ---- the in-game menu ------------------------------------------------------------------------

TEST_F(PlayTest, ContinueReturnsToTheSamePlayerWithTheSelectionKept) {
  ASSERT_NO_FATAL_FAILURE(Open(2));
  vxl::SeedRandom(3);
  Begin(kModeSingle);
  ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
  const int current = run_.current;
  const WeaponSlot icon = Player(current).weapons[kProtector];
  ASSERT_NO_FATAL_FAILURE(ClickAt(icon.x + icon.width / 2, icon.y + icon.height / 2));
  Frame();
  ASSERT_EQ(Player(current).selectedWeapon, kProtector);

  ASSERT_NO_FATAL_FAILURE(OpenMenu());
  EXPECT_EQ(pebbl_get_text("contGame", "TEXT"), "Continue game");
  EXPECT_EQ(pebbl_get_text("skipTurn", "TEXT"), "Skip turn");
  EXPECT_EQ(pebbl_get_text("abandonGame", "TEXT"), "Abandon game");
  EXPECT_EQ(static_cast<int>(pebbl_get("contGame", "WIDTH")), 640 - 8);
  EXPECT_EQ(static_cast<int>(pebbl_get("contGame", "HEIGHT")), 32);
  // The seat's pointer stays while the menu is open.
  EXPECT_EQ(Game().pointer.sprite, PointerSpriteId(Game().setup, Player(current)));
  ASSERT_NO_FATAL_FAILURE(ChooseInMenu("contGame"));
  EXPECT_EQ(run_.state, MatchState::kAwaitMove);  // through "resume" in the same frame
  EXPECT_EQ(run_.current, current);
  EXPECT_EQ(Player(current).selectedWeapon, kProtector);
  EXPECT_EQ(Game().pointer.sprite, PointerSpriteId(Game().setup, Player(current)));
  EXPECT_NE(std::find(states_.begin(), states_.end(), MatchState::kMenu), states_.end());
}

// Escape is the keyboard's way to the menu on a human's turn, and out of it
// as "continue"; over the abandon question it answers nothing and is not kept
// to close the menu behind a "no".
TEST_F(PlayTest, EscapeOpensTheMenuAndLeavesItAsContinue) {
  ASSERT_NO_FATAL_FAILURE(Open(2));
  vxl::SeedRandom(3);
  Begin(kModeSingle);
  ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
  const int current = run_.current;
  ASSERT_NO_FATAL_FAILURE(PressEscape());
  Frame();
  ASSERT_EQ(run_.state, MatchState::kOpenMenu);
  Frame();
  ASSERT_EQ(run_.state, MatchState::kMenu);
  ASSERT_EQ(pebbl_dialog_count(), 1);
  Frame();
  ASSERT_NO_FATAL_FAILURE(PressEscape());
  Frame();
  EXPECT_EQ(pebbl_dialog_count(), 0);
  EXPECT_EQ(run_.state, MatchState::kAwaitMove);
  EXPECT_EQ(run_.current, current);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(run_.state, MatchState::kAwaitMove) << "one press opens the menu once";

  ASSERT_NO_FATAL_FAILURE(PressEscape());
  Frame();
  Frame();
  ASSERT_EQ(run_.state, MatchState::kMenu);
  Frame();
  const quarx_test::Placed abandon = quarx_test::PlacedWidget("abandonGame");
  ASSERT_TRUE(abandon.found);
  ASSERT_NO_FATAL_FAILURE(ClickAt(abandon.x + abandon.width / 2, abandon.y + abandon.height / 2));
  ASSERT_EQ(pebbl_dialog_count(), 2);
  ASSERT_NO_FATAL_FAILURE(PressEscape());
  Frame();
  Frame();
  EXPECT_EQ(pebbl_dialog_count(), 2) << "the question stays";
  const quarx_test::Placed no = quarx_test::PlacedWidget("noB");
  ASSERT_TRUE(no.found);
  ASSERT_NO_FATAL_FAILURE(ClickAt(no.x + no.width / 2, no.y + no.height / 2));
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(pebbl_dialog_count(), 1) << "back in the menu, not out of it";
  EXPECT_EQ(run_.state, MatchState::kMenu);
  ASSERT_NO_FATAL_FAILURE(PressEscape());
  Frame();
  EXPECT_EQ(pebbl_dialog_count(), 0);
  EXPECT_EQ(run_.state, MatchState::kAwaitMove);
  EXPECT_EQ(result_, 0);
}

TEST_F(PlayTest, ASkipBeforeAnyBallPassesTheTurnAndTheSkipperDropsOutAtTheNextChain) {
  ASSERT_NO_FATAL_FAILURE(Open(2));
  vxl::SeedRandom(11);
  Begin(kModeSingle);
  ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
  const int skipper = run_.current;
  const int other = 1 - skipper;
  ASSERT_NO_FATAL_FAILURE(OpenMenu());
  ASSERT_NO_FATAL_FAILURE(ChooseInMenu("skipTurn"));
  ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
  EXPECT_EQ(run_.current, other);
  EXPECT_EQ(Player(skipper).alive, 1);

  Move(0, 0);  // no chain: the skipper, without a ball, stays in
  EXPECT_EQ(Player(skipper).alive, 1);
  EXPECT_EQ(run_.current, skipper);
  OpenMenu();
  ChooseInMenu("skipTurn");
  FramesUntilState(MatchState::kAwaitMove);
  Move(0, 0);  // the corner explodes: a chain, and the skipper is out
  while (result_ == 0) Frame();
  EXPECT_EQ(result_, kMatchPlayed);
  EXPECT_EQ(Player(skipper).alive, 0);
  EXPECT_EQ(FindWinner(PlayScreenOf(Game())), Player(other).seat);
}

TEST_F(PlayTest, ASkipAsTheFirstActionOfTheSecondGameEliminatesNobody) {
  ASSERT_NO_FATAL_FAILURE(Open(2));
  vxl::SeedRandom(5);
  Begin(kModeLeague, 2);
  ClickStandings();
  StarterWins();  // ends with a chain
  ASSERT_EQ(run_.hadChain, 1);
  ClickStandings();
  ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
  EXPECT_EQ(run_.hadChain, 0);
  const int skipper = run_.current;
  ASSERT_NO_FATAL_FAILURE(OpenMenu());
  ASSERT_NO_FATAL_FAILURE(ChooseInMenu("skipTurn"));
  ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
  EXPECT_EQ(run_.current, 1 - skipper);
  EXPECT_EQ(Player(0).alive, 1);
  EXPECT_EQ(Player(1).alive, 1);
  EXPECT_EQ(result_, 0);
}

TEST_F(PlayTest, AbandoningEndsTheMatchWithoutPodiumOrHiscores) {
  ASSERT_NO_FATAL_FAILURE(Open(2));
  vxl::SeedRandom(2);
  Begin(kModeSingle);
  Move(0, 0);
  ASSERT_NO_FATAL_FAILURE(OpenMenu());
  // Asked first: "no" keeps the menu and the match.
  ASSERT_NO_FATAL_FAILURE(AnswerAbandon("noB"));
  EXPECT_EQ(pebbl_dialog_count(), 1);
  EXPECT_EQ(run_.state, MatchState::kMenu);
  EXPECT_EQ(result_, 0);
  ASSERT_NO_FATAL_FAILURE(AnswerAbandon("yesB"));
  EXPECT_EQ(pebbl_dialog_count(), 0);
  if (result_ == 0) Frame();
  EXPECT_EQ(result_, kMatchAbandoned);
  FinishMatch(Game(), kModeSingle, result_);
  EXPECT_EQ(Game().podium.entries.Count(), 0);
  EXPECT_FALSE(FileExists(hiscorePath_));
}


// ---- undo -----------------------------------------------------------------------------------

// Three humans, s the starter, t and u after it: s's corner ball, t's beside
// it on the edge, u's in the middle; s's corner again explodes into (1, 0),
// captured from t, and (0, 1): t is out, and s has 1 + 5 + 1 + 1 = 8 points
// and 3 balls. u's Protector on its ball shields (5, 2), (6, 3), (5, 4) and
// (4, 3) for 4 turn ends (three players and one), 3 left after its own move.
// Undo after undo then goes back one human move each: u's Protector (marks
// gone, its use back, t still out), s's chain (t in again, the panels as they
// were), and on to the empty board, where the menu offers undo no more.
TEST_F(PlayTest, UndoGoesBackMoveByMoveWithTheBoardAndThePanels) {
  ASSERT_NO_FATAL_FAILURE(Open(3));
  vxl::SeedRandom(4);
  Begin(kModeSingle);
  ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
  const int s = run_.current, t = (s + 1) % 3, u = (s + 2) % 3;
  const int seat[3] = {Player(0).seat, Player(1).seat, Player(2).seat};
  ASSERT_NO_FATAL_FAILURE(OpenMenu());
  EXPECT_FALSE(MenuOffersUndo()) << "nothing to take back at the start";
  ASSERT_NO_FATAL_FAILURE(ChooseInMenu("contGame"));

  Move(0, 0);
  Move(1, 0);
  Move(5, 3);
  Move(0, 0);
  ASSERT_EQ(Player(t).alive, 0);
  ASSERT_EQ(run_.current, u);
  ASSERT_NO_FATAL_FAILURE(SelectByIcon(kProtector));
  Move(5, 3);
  ASSERT_EQ(run_.current, s);
  const int shielded[4][2] = {{5, 2}, {6, 3}, {5, 4}, {4, 3}};
  for (const auto& c : shielded) {
    ASSERT_EQ(Cell(c[0], c[1]).protectedBy, seat[u]);
    ASSERT_EQ(Cell(c[0], c[1]).protectionLeft, 3);
  }
  ExpectMarksFollowTheRules();

  // s takes back u's Protector: u's turn again, as it began.
  ASSERT_NO_FATAL_FAILURE(Undo());
  EXPECT_EQ(run_.current, u);
  for (const auto& c : shielded) EXPECT_EQ(Cell(c[0], c[1]).protectedBy, 0);
  ExpectMarksFollowTheRules();
  EXPECT_EQ(Player(u).weapons[kProtector].usesLeft, 1);
  EXPECT_EQ(Player(u).selectedWeapon, -1);
  EXPECT_EQ(Player(t).alive, 0);
  EXPECT_DOUBLE_EQ(Player(t).nameItem.alpha, -0.5) << "still faded";
  EXPECT_EQ(Player(s).scoreItem.text, "000008");
  EXPECT_EQ(Player(s).ballsItem.text, "03");
  EXPECT_EQ(Game().pointer.sprite, PointerSpriteId(Game().setup, Player(u)));

  // u takes back s's chain: t is in again.
  ASSERT_NO_FATAL_FAILURE(Undo());
  EXPECT_EQ(run_.current, s);
  EXPECT_EQ(run_.hadChain, 0);
  EXPECT_EQ(Cell(0, 0).owner, seat[s]);
  EXPECT_EQ(Cell(0, 0).count, 1);
  EXPECT_EQ(Cell(1, 0).owner, seat[t]);
  EXPECT_EQ(Cell(1, 0).count, 1);
  EXPECT_EQ(Cell(0, 1).owner, 0);
  EXPECT_EQ(Cell(5, 3).owner, seat[u]);
  EXPECT_DOUBLE_EQ(View(1, 0).ballZoom, 1.0);
  EXPECT_EQ(Game().board.bursts.Count(), 0) << "the chain's bursts are gone with it";
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Player(k).alive, 1);
    EXPECT_DOUBLE_EQ(Player(k).nameItem.alpha, 0);
    EXPECT_EQ(Player(k).balls, 1);
    EXPECT_EQ(Player(k).ballsItem.text, "01");
    EXPECT_EQ(Player(k).gameScore, 1);
    EXPECT_EQ(Player(k).matchScore, 1);
    EXPECT_EQ(Player(k).scoreItem.text, "000001");
  }

  // u's ball, t's and s's: the empty board of the start.
  for (int expected : {u, t, s}) {
    ASSERT_NO_FATAL_FAILURE(Undo());
    EXPECT_EQ(run_.current, expected);
  }
  for (int column = 0; column < Game().board.columns; ++column) {
    for (int row = 0; row < Game().board.rows; ++row) {
      EXPECT_EQ(Cell(column, row).owner, 0) << column << "," << row;
    }
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Player(k).balls, 0);
    EXPECT_EQ(Player(k).scoreItem.text, "000000");
    EXPECT_EQ(Player(k).weapons[kProtector].usesLeft, 1);
  }
  ASSERT_NO_FATAL_FAILURE(OpenMenu());
  EXPECT_FALSE(MenuOffersUndo()) << "back at the start";
  ASSERT_NO_FATAL_FAILURE(ChooseInMenu("contGame"));
  EXPECT_EQ(Game().board.movesTakenBack, 5);

  // The game goes on from there.
  Move(0, 0);
  EXPECT_EQ(Cell(0, 0).owner, seat[s]);
  EXPECT_EQ(run_.current, t);
}

// Undo in a single game and a series always; in a league only with the
// option on. Offered after the first move, and taken: the board is empty again.
TEST_F(PlayTest, UndoIsOfferedInALeagueOnlyWhenTheOptionsAllowIt) {
  struct Case {
    const char* name;
    int mode;
    int option;
    bool offered;
  } cases[] = {
      {"league, option off", kModeLeague, 0, false},
      {"league, option on", kModeLeague, 1, true},
      {"series, option off", kModeSeries, 0, true},
      {"single game, option off", kModeSingle, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Open(2));
    Game().options.allowUndoInLeague = c.option;
    Game().board.movesTakenBack = 3;  // an earlier match's
    vxl::SeedRandom(7);
    Begin(c.mode, 3);
    EXPECT_EQ(Game().board.movesTakenBack, 0) << "a new match starts with none";
    if (c.mode != kModeSingle) ClickStandings();
    Move(0, 0);
    ASSERT_NO_FATAL_FAILURE(OpenMenu());
    EXPECT_EQ(MenuOffersUndo(), c.offered);
    if (c.offered) {
      const double height = pebbl_dialog(0)->body.HEIGHT;
      EXPECT_EQ(pebbl_get_text("undoMove", "TEXT"), "Undo last move");
      EXPECT_GE(height, 4 * 32 + 3 * 2) << "room for four buttons";
      ASSERT_NO_FATAL_FAILURE(ChooseInMenu("undoMove"));
      ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
      EXPECT_EQ(Cell(0, 0).owner, 0);
      EXPECT_EQ(Game().board.movesTakenBack, 1);
    } else {
      ASSERT_NO_FATAL_FAILURE(ChooseInMenu("contGame"));
      EXPECT_EQ(Cell(0, 0).owner, Player(1 - run_.current).seat);
      EXPECT_EQ(Game().board.movesTakenBack, 0);
    }
    TearDown();
  }
}

// A match in which moves were taken back still enters the local table, but
// none of its results is sent to the internet tables; without an undo both
// humans' results are sent, best first.
TEST_F(PlayTest, AMatchWithMovesTakenBackIsNeverUploaded) {
  for (int taken : {0, 2}) {
    SCOPED_TRACE(taken);
    ASSERT_NO_FATAL_FAILURE(Open(2));
    Game().setup.webUpload = 1;
    std::vector<std::string> sent;
    SetServiceSendHook([&sent](int table, int score, const vxl::StringValue& name) {
      sent.push_back(std::to_string(table) + " " + std::to_string(score) + " " +
                     std::string(name.view()));
      return 1;
    });
    Player(0).matchScore = 300;
    Player(1).matchScore = 500;
    Game().board.movesTakenBack = taken;
    PrepareResults(Game().podium, ResultsRecordsOf(Game()), kModeSingle);
    SetServiceSendHook({});
    const TPodium& podium = Game().podium;
    ASSERT_EQ(podium.entries.Count(), 2);
    EXPECT_EQ(podium.entries[0].hiscorePosition, 1);  // Ben
    EXPECT_EQ(podium.entries[1].hiscorePosition, 2);  // Anna
    EXPECT_TRUE(FileExists(hiscorePath_));
    const std::vector<std::string> uploads =
        taken == 0 ? std::vector<std::string>{"1 500 Ben", "1 300 Anna"}
                   : std::vector<std::string>{};
    EXPECT_EQ(sent, uploads);
    TearDown();
  }
}

// ---- leagues and series ----------------------------------------------------------------------

TEST_F(PlayTest, ALeagueOfThreeShowsFourStandingsWithItsMusic) {
  ASSERT_NO_FATAL_FAILURE(Open(2));
  Game().setup.musicVolume = 0.5;
  const uint32_t seed = 17;
  vxl::SeedRandom(seed);
  Begin(kModeLeague, 3);
  int standings = 0;
  std::vector<int> winners;
  for (int game = 0; game < 3; ++game) {
    ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kBetweenGames));
    ++standings;
    Frame();
    EXPECT_EQ(Mix_PlayingMusic(), 1) << "league music on standings " << standings;
    ClickStandings();
    winners.push_back(StarterWins());
    EXPECT_EQ(run_.gameNumber, game + 2);
  }
  ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kBetweenGames));
  ++standings;
  EXPECT_EQ(std::string(Game().league.countItem.text.view()), "Final results");
  ClickStandings();
  EXPECT_EQ(result_, kMatchPlayed);
  EXPECT_EQ(standings, 4);
  EXPECT_EQ(Mix_PlayingMusic(), 0) << "faded out when play went on";

  // The first player is drawn anew for every game, from the runtime's numbers.
  vxl::SeedRandom(seed);
  std::vector<int> expected;
  for (int i = 0; i < 3; ++i) expected.push_back(vxl::Random(1));
  EXPECT_EQ(starters_, expected);
  // Each game's winner scored 8 and the loser 1.
  int points[2] = {0, 0};
  for (int w : winners) {
    points[w] += 8;
    points[1 - w] += 1;
  }
  for (int k = 0; k < Game().league.rows.Count(); ++k) {
    const LeagueRow& row = Game().league.rows[k];
    EXPECT_EQ(row.points, points[row.seat - 1]) << "seat " << row.seat;
  }
}

TEST_F(PlayTest, SeatTwoWinningThreeInARowEndsTheSeriesOnTheFourthStandings) {
  ASSERT_NO_FATAL_FAILURE(Open(2));
  Game().setup.musicVolume = 0.5;
  vxl::SeedRandom(23);
  Begin(kModeSeries);
  for (int game = 0; game < 3; ++game) {
    ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kBetweenGames));
    Frame();
    EXPECT_EQ(Mix_PlayingMusic(), 1) << "series music before game " << game + 1;
    ClickStandings();
    ASSERT_EQ(result_, 0);
    ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
    const int winner = run_.current == 1 ? StarterWins() : SecondWins();
    ASSERT_EQ(winner, 1) << "seat 2 is player 1";
  }
  ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kBetweenGames));
  EXPECT_EQ(Game().upTo3.rows[1].wins, 3);
  EXPECT_EQ(std::string(Game().upTo3.rows[1].winsItem.text.view()), "03");
  EXPECT_EQ(SeriesDecided(Game().upTo3), 1);
  ClickStandings();
  EXPECT_EQ(result_, kMatchPlayed);
}

TEST_F(PlayTest, ASeriesGameWithoutAWinnerShowsTheMessageAndEnds) {
  ASSERT_NO_FATAL_FAILURE(Open(2));
  vxl::SeedRandom(1);
  Begin(kModeSeries);
  ClickStandings();
  ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
  // Both players out at once: no rule of a game gets there any more, so the
  // game over is set up directly.
  Player(0).alive = 0;
  Player(1).alive = 0;
  run_.state = MatchState::kGameOver;
  quarx_test::FrameScript script;
  std::string shown;
  script.Frames(3).Do("read", [&] { shown = pebbl_get_text("text", "TEXT").c_str(); });
  script.Click("button");
  script.Attach();
  Frame();
  script.Detach();
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(shown, "For some reason a winner can't be found.  Game will now end");
  EXPECT_EQ(run_.state, MatchState::kAbandon);
  Frame();
  EXPECT_EQ(result_, kMatchAbandoned);
}

TEST_F(PlayTest, AnEliminatedPlayerOfThreeStaysFadedAndIsNeverCurrentAgain) {
  ASSERT_NO_FATAL_FAILURE(Open(3));
  vxl::SeedRandom(9);
  Begin(kModeSingle);
  ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
  const int first = run_.current;
  const int second = (first + 1) % 3;
  const int third = (first + 2) % 3;
  Move(0, 0);
  Move(1, 0);
  Move(10, 6);
  Move(0, 0);  // the corner captures the second player's only ball
  EXPECT_EQ(Player(second).alive, 0);
  EXPECT_DOUBLE_EQ(Player(second).nameItem.alpha, -0.5);
  std::vector<int> currents;
  for (int turn = 0; turn < 4; ++turn) {
    ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
    currents.push_back(run_.current);
    Move(run_.current == third ? 10 : 5, run_.current == third ? 5 : 3);
  }
  EXPECT_EQ(currents, (std::vector<int>{third, first, third, first}));
  EXPECT_EQ(Player(second).alive, 0);
  EXPECT_DOUBLE_EQ(Player(second).nameItem.alpha, -0.5);
}

// ---- the podium ------------------------------------------------------------------------------

TEST_F(PlayTest, TheResultsScreenPlaysItsMusicUntilAClick) {
  ASSERT_NO_FATAL_FAILURE(Open(2));
  Game().setup.musicVolume = 0.5;
  Player(0).matchScore = 8;
  Player(1).matchScore = 1;
  quarx_test::FrameScript script;
  int playing = -1;
  script.Frames(5).Do("music", [&] { playing = Mix_PlayingMusic(); });
  script.ClickAt("the podium", [](int* x, int* y) {
    *x = 320;
    *y = 240;
    return true;
  });
  script.Attach();
  ShowResults(Game().podium, Game(), kModeSingle);
  script.Detach();
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(playing, 1);
  EXPECT_EQ(Mix_PlayingMusic(), 0);
  // The results entered table 1 with their ranks as hiscore positions.
  ASSERT_EQ(Game().podium.entries.Count(), 2);
  EXPECT_EQ(Game().podium.entries[0].hiscorePosition, 1);
  EXPECT_EQ(Game().podium.entries[1].hiscorePosition, 2);
  EXPECT_TRUE(FileExists(hiscorePath_));
}

// ---- the seat pointer ------------------------------------------------------------------------

TEST_F(PlayTest, TheSeatPointersTipIsTheClickPoint) {
  ASSERT_NO_FATAL_FAILURE(Open(2));
  vxl::SeedRandom(4);
  Begin(kModeSingle);
  ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
  // Right of the board and below the top panels: black but for the pointer.
  const int x = 600, y = 300;
  TPointer& p = Game().pointer;
  ASSERT_EQ(p.sprite, PointerSpriteId(Game().setup, Player(run_.current)));
  p.x = x;
  p.y = y;
  ASSERT_EQ(DrawMatchFrame(run_, MatchRecordsOf(Game())), 0);
  // The picture's tip (its top-left corner) is drawn at the point and nothing
  // lies above or left of it; centred, half of it would.
  EXPECT_GT(Brightest(x, y, 6, 6), 200);
  EXPECT_EQ(Brightest(x - 16, y - 16, 16, 48), 0);
  EXPECT_EQ(Brightest(x - 16, y - 16, 48, 16), 0);
  EXPECT_GT(Brightest(x, y, 32, 32), 200);
  EndMatchFrame(run_, MatchRecordsOf(Game()));
}

// A click the rules refuse says a soft "no"; one they take does not.
TEST_F(TurnStepTest, ARefusedClickSaysNo) {
  TGame& g = Game();
  ASSERT_GT(g.setup.samples.Count(), 4);
  g.setup.effectsVolume = 100;
  ResetPlayer(Player(0), g.setup);
  ResetPlayer(Player(1), g.setup);
  ResetBoard(g.board);
  rules::Cell& other = Cell(4, 4);
  other.owner = 2;
  other.ownerIndex = 1;
  other.count = 1;
  MediaEntry& no = g.setup.samples[4];
  no.lastChannel = -1;
  EXPECT_EQ(ClickedOn(4, 4), kTurnNothing);
  ASSERT_NE(no.lastChannel, -1);
  EXPECT_TRUE(vxl::SoundPlaying(no.lastChannel));
  vxl::StopSound(no.lastChannel);
  no.lastChannel = -1;
  EXPECT_EQ(ClickedOn(3, 3), kTurnBall);
  EXPECT_EQ(no.lastChannel, -1);
  g.setup.effectsVolume = 0;
  vxl::StopAllSounds();
}

// ---- a chain on the screen ---------------------------------------------------------------------

// Frames as fast as the machine draws them (no limiter, no vertical sync):
// a chain still takes at least its arrivals / 60 seconds, serves at most one
// arrival a frame, and ends on exactly the board the rules' own serving gives.
// The chain: the current seat's balls fill the board's first cells in
// reading order to capacity, and it drops one more ball into the corner.
TEST_F(PlayTest, AChainTakesItsTimeAtAnyFrameRate) {
  ASSERT_NO_FATAL_FAILURE(Open(2));
  vxl::SeedRandom(11);
  Begin(kModeSingle);
  ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
  TGame& g = Game();
  const int mover = run_.current;
  const int seat = Player(mover).seat;
  const auto fill = [&](int cells) {
    ResetBoard(g.board);
    for (int k = 0; k < 2; ++k) ResetPlayer(Player(k), g.setup);
    for (int i = 0; i < cells; ++i) {
      rules::Cell& c = Cell(i % g.board.columns, i / g.board.columns);
      c.owner = static_cast<int8_t>(seat);
      c.ownerIndex = static_cast<int8_t>(mover);
      c.count = c.capacity;
      View(i % g.board.columns, i / g.board.columns).ballZoom = 1.0;
      AddBalls(Player(mover), g.setup, c.count);
    }
    // The other player's ball, far from the chain.
    rules::Cell& far = Cell(g.board.columns - 1, g.board.rows - 1);
    far.owner = Player(1 - mover).seat;
    far.ownerIndex = 1 - mover;
    far.count = 1;
    AddBalls(Player(1 - mover), g.setup, 1);
  };
  // The rules' own serving, on a copy, gives each fill's length; the test
  // takes the fill whose chain is nearest 27 arrivals.
  int cells = 0, length = 0;
  TBoard expected;
  for (int n = 1; n <= 40; ++n) {
    fill(n);
    const TBoard before = g.board;
    const vxl::ArrayValue<TPlayer> players = g.players;
    ASSERT_EQ(PlayCell(PlayScreenOf(g), mover, 0, 0), kMoveBall);
    int hadChain = 0;
    const int served = ServeChain(PlayScreenOf(g), &hadChain);
    if (length == 0 || std::abs(served - 27) < std::abs(length - 27)) {
      cells = n;
      length = served;
      expected = g.board;
    }
    g.board = before;
    g.players = players;
  }
  ASSERT_GE(length, 10);
  fill(cells);
  for (int i = 0; i < 6; ++i) Frame();

  vxl::SetFrameRate(-1);
  int x = 0, y = 0;
  CellCentre(0, 0, &x, &y);
  vxl::WarpMouse(x, y);
  ASSERT_TRUE(SdlUntil([&] { return SdlMouseAt(x, y) && SdlButtons() == 0; }));
  Frame();
  ASSERT_EQ(Xdo("mousedown 1"), 0);
  ASSERT_TRUE(SdlUntil([] { return SdlButtons() == kLeft; }));
  Frame();
  ASSERT_EQ(Xdo("mouseup 1"), 0);
  ASSERT_TRUE(SdlUntil([] { return SdlButtons() == 0; }));
  // The frame whose pointer update sees the click (its time includes the wait
  // for the button above), then the frames at their own speed: the one that
  // takes the click starts the clock.
  ASSERT_EQ(PlayMatchFrame(run_, MatchRecordsOf(g)), 0);
  ASSERT_EQ(run_.state, MatchState::kAwaitMove);
  const double start = vxl::Timer();
  ASSERT_EQ(PlayMatchFrame(run_, MatchRecordsOf(g)), 0);
  ASSERT_EQ(run_.state, MatchState::kChain);
  int frames = 0, arrivals = 0;
  while (run_.state == MatchState::kChain && frames < 100000) {
    const int before = run_.chainArrivals;
    ASSERT_EQ(PlayMatchFrame(run_, MatchRecordsOf(g)), 0);
    ++frames;
    EXPECT_LE(run_.chainArrivals - before, 1) << "frame " << frames;
    arrivals = run_.chainArrivals;
  }
  const double took = vxl::Timer() - start;
  EXPECT_EQ(arrivals, length);
  // The clock is whole milliseconds: a millisecond of slack.
  EXPECT_GE(took, length * 1000.0 / 60.0 - 1) << length << " arrivals";
  std::printf("a chain of %d arrivals took %.0f ms over %d frames (%.0f frames a second)\n", length,
              took, frames, took > 0 ? frames * 1000.0 / took : 0.0);
  RecordProperty("chain_arrivals", length);
  RecordProperty("chain_ms", static_cast<int>(took));
  RecordProperty("chain_frames", frames);
  // The same arrivals in the same order: the board the rules' serving left.
  for (int column = 0; column < g.board.columns; ++column) {
    for (int row = 0; row < g.board.rows; ++row) {
      EXPECT_EQ(Cell(column, row).owner, expected.match.at(column, row).owner) << column << "," << row;
      EXPECT_EQ(Cell(column, row).count, expected.match.at(column, row).count) << column << "," << row;
    }
  }
}

// ---- computer seats --------------------------------------------------------------------------

// One frame split in its halves, so the pointer the frame drew can be read
// before the update takes it back to the mouse.
struct DrawnPointer {
  int x, y;
};

class ComputerTest : public PlayTest {
 protected:
  // Two seats: Anna (human, index 0) and Ben (the computer at `strength`).
  void OpenAgainstComputer(int strength) {
    ASSERT_NO_FATAL_FAILURE(Open(2));
    Player(1).computer = strength;
  }

  // With `shot`, the drawn frame is also written to that picture.
  DrawnPointer SplitFrame(const std::string& shot = "") {
    FrameTimer().speedFactor = 1.0;
    run_.speedFactor = 1.0;
    result_ = DrawMatchFrame(run_, MatchRecordsOf(Game()));
    const DrawnPointer drawn{Game().pointer.x, Game().pointer.y};
    if (!shot.empty()) {
      EXPECT_TRUE(quarx_test::WriteWindowPng(shot, 640, 480));
    }
    if (result_ == 0) EndMatchFrame(run_, MatchRecordsOf(Game()));
    if (result_ == 0) states_.push_back(run_.state);
    return drawn;
  }

  // Frames (bounded by the clock, the thought runs on its own thread) until
  // `done`; false after 20 s.
  bool FramesUntilClock(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      if (result_ != 0 || done()) return true;
      Frame();
    }
    return false;
  }

  TComputerTurn& Turn() { return *run_.computer; }
};

// Every cell held by seat 1 (one ball each): the computer at seat 2 cannot
// drop a ball anywhere.
void FillWithSeatOne(TGame& g) {
  for (int column = 0; column < g.board.columns; ++column) {
    for (int row = 0; row < g.board.rows; ++row) {
      rules::Cell& c = g.board.match.at(column, row);
      c.owner = 1;
      c.ownerIndex = 0;
      c.count = 1;
    }
  }
  g.players[0].balls = g.board.columns * g.board.rows;
}

// The computer's answer, as the move it makes: a ball on the empty board
// (beside seat 1's), a weapon when every cell is seat 1's, the turn passed
// when weapons are off as well. The pointer glides from where the mouse was
// to the weapon icon and to the cell in 24 frames each (0.4 s at 60 a
// second), halfway at the 12th (the glide eases in and out: 0.5 there), and
// the move goes through the click's routines.
TEST_F(ComputerTest, TheComputersMoveGlidesAndGoesThroughTheClickRoutine) {
  struct Case {
    const char* name;
    bool fill;     // every cell seat 1's
    int weapons;   // the option
    int action;    // ai::Move kind expected
  };
  const Case cases[] = {
      {"a ball", false, 1, ai::Move::kDrop},
      {"a weapon", true, 1, ai::Move::kUse},
      {"a pass", true, 0, ai::Move::kSkip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenAgainstComputer(2));
    Game().options.allowWeaponry = c.weapons;
    vxl::SeedRandom(11);
    Begin(kModeSingle);
    ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
    if (run_.current == 0) {
      // Anna's ball in a corner first; the mouse then rests off the board.
      ASSERT_NO_FATAL_FAILURE(Move(0, 0));
    }
    ASSERT_EQ(run_.current, 1);
    ASSERT_EQ(run_.state, MatchState::kAwaitMove);
    if (c.fill) FillWithSeatOne(Game());
    vxl::WarpMouse(600, 20);
    ASSERT_TRUE(SdlUntil([] { return SdlMouseAt(600, 20); }));
    // The pointer as its last update read the mouse there.
    Game().pointer.x = 600;
    Game().pointer.y = 20;
    Frame();  // the thought starts
    ASSERT_EQ(Turn().phase, TComputerTurn::kThinking);
    ASSERT_EQ(run_.holdX, 600);
    const int ballsBefore = Player(1).balls;

    // Frames go on while the worker thinks.
    ASSERT_TRUE(FramesUntilClock([&] {
      return Turn().phase != TComputerTurn::kThinking || run_.state != MatchState::kAwaitMove;
    }));
    EXPECT_FALSE(Thinking(Turn())) << "the worker is joined once it answered";
    const ai::Move move = Turn().report.move;
    ASSERT_EQ(move.kind, c.action);
    if (c.action == ai::Move::kSkip) {
      EXPECT_EQ(run_.state, MatchState::kEndOfMove);
      Frame();
      EXPECT_EQ(run_.current, 0) << "Anna's turn again";
      EXPECT_EQ(Player(1).balls, 0);
      continue;
    }
    int cellX = 0, cellY = 0;
    CellCentre(move.column, move.row, &cellX, &cellY);
    int fromX = 600, fromY = 20;
    if (c.action == ai::Move::kUse) {
      ASSERT_EQ(Turn().phase, TComputerTurn::kToWeapon);
      const WeaponSlot& slot = Player(1).weapons[move.weapon];
      const int iconX = slot.x + slot.width / 2, iconY = slot.y + slot.height / 2;
      for (int i = 1; i <= 24; ++i) {
        const DrawnPointer p = SplitFrame();
        if (i == 12) {
          EXPECT_NEAR(p.x, (600 + iconX) / 2.0, 1.0);
          EXPECT_NEAR(p.y, (20 + iconY) / 2.0, 1.0);
        }
        if (i < 24) {
          ASSERT_EQ(Turn().phase, TComputerTurn::kToWeapon) << i;
        }
      }
      // On the icon: selected as a click on it selects it.
      EXPECT_EQ(Player(1).selectedWeapon, move.weapon);
      ASSERT_EQ(Turn().phase, TComputerTurn::kToCell);
      fromX = iconX;
      fromY = iconY;
    }
    ASSERT_EQ(Turn().phase, TComputerTurn::kToCell);
    for (int i = 1; i <= 23; ++i) {
      // The play screen with the computer's pointer mid-glide.
      const bool shoot = i == 12 && c.action == ai::Move::kDrop;
      const DrawnPointer p = SplitFrame(
          shoot ? std::string(QUARX_BINARY_DIR) + "/play-computer-glide-640x480.png" : "");
      if (i == 12) {
        EXPECT_NEAR(p.x, (fromX + cellX) / 2.0, 1.0);
        EXPECT_NEAR(p.y, (fromY + cellY) / 2.0, 1.0);
      }
      ASSERT_EQ(run_.state, MatchState::kAwaitMove) << i;
    }
    // The 24th step lands on the cell and makes the move.
    const DrawnPointer landed = SplitFrame();
    EXPECT_EQ(landed.x, cellX);
    EXPECT_EQ(landed.y, cellY);
    EXPECT_EQ(run_.state, MatchState::kChain);
    EXPECT_EQ(Player(1).lastColumn, move.column) << "remembered as a click";
    EXPECT_EQ(Player(1).lastRow, move.row);
    if (c.action == ai::Move::kDrop) {
      EXPECT_EQ(Cell(move.column, move.row).owner, 2);
      EXPECT_EQ(Player(1).balls, ballsBefore + 1);
    } else {
      EXPECT_EQ(Player(1).weapons[move.weapon].usesLeft, 0) << "the use is taken";
    }
    // The pointer stays on the cell while the chain runs, then the turn passes.
    ASSERT_TRUE(FramesUntil([&] { return run_.state == MatchState::kAwaitMove; }));
    EXPECT_EQ(run_.current, 0);
    EXPECT_FALSE(run_.holdPointer);
  }
}

// While the computer thinks and glides, a human's clicks on the panels open
// no menu: the menu is the human's, on the human's own turn. Two clicks take
// six frames; the glide alone takes 24, so both fall into the computer's turn.
TEST_F(ComputerTest, AHumanCannotOpenTheMenuDuringTheComputersTurn) {
  ASSERT_NO_FATAL_FAILURE(OpenAgainstComputer(1));
  vxl::SeedRandom(5);
  Begin(kModeSingle);
  ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
  if (run_.current == 0) {
    ASSERT_NO_FATAL_FAILURE(Move(3, 3));
  }
  ASSERT_EQ(run_.current, 1);
  Frame();
  ASSERT_NE(Turn().phase, TComputerTurn::kIdle);
  for (int seat : {0, 1}) {
    ASSERT_NO_FATAL_FAILURE(ClickAt(Player(seat).panelX + 4, Player(seat).panelY + 4));
    Frame();
    EXPECT_EQ(run_.state, MatchState::kAwaitMove) << seat;
    EXPECT_EQ(run_.current, 1) << seat;
    EXPECT_EQ(pebbl_dialog_count(), 0) << seat;
  }
  // Nor does Escape, and the press is not kept for the human's next turn.
  ASSERT_NO_FATAL_FAILURE(PressEscape());
  Frame();
  EXPECT_EQ(run_.state, MatchState::kAwaitMove);
  EXPECT_EQ(pebbl_dialog_count(), 0);
  const int before = Player(1).balls;
  ASSERT_TRUE(FramesUntilClock([&] { return run_.state != MatchState::kAwaitMove; }));
  EXPECT_EQ(run_.state, MatchState::kChain);
  EXPECT_EQ(Player(1).balls, before + 1);
  ASSERT_TRUE(FramesUntil([&] { return run_.state == MatchState::kAwaitMove; }));
  ASSERT_EQ(run_.current, 0);
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(run_.state, MatchState::kAwaitMove);
  EXPECT_EQ(pebbl_dialog_count(), 0);
}

// A demo of computers only: a click on any panel opens the menu; the thought
// given ten minutes is stopped and its thread joined at once, and "abandon"
// ends the match. Thread and match end within seconds, not minutes.
TEST_F(ComputerTest, AbandoningADemoDuringAThoughtJoinsTheThread) {
  ASSERT_NO_FATAL_FAILURE(Open(4));
  for (int k = 0; k < 4; ++k) Player(k).computer = 3;
  vxl::SeedRandom(3);
  Begin(kModeSingle);
  run_.computerMoveMs = 600000;
  run_.computerMaxNodes = 1ull << 50;
  ASSERT_TRUE(FramesUntilClock([&] { return Thinking(Turn()); }));
  const auto start = std::chrono::steady_clock::now();
  const int other = (run_.current + 1) % 4;
  ASSERT_NO_FATAL_FAILURE(ClickAt(Player(other).panelX + 4, Player(other).panelY + 4));
  Frame();
  ASSERT_EQ(run_.state, MatchState::kOpenMenu);
  EXPECT_FALSE(Thinking(Turn())) << "stopped and joined as the menu opens";
  Frame();
  ASSERT_EQ(run_.state, MatchState::kMenu);
  ASSERT_NO_FATAL_FAILURE(AnswerAbandon("yesB"));
  if (result_ == 0) Frame();
  EXPECT_EQ(result_, kMatchAbandoned);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));

  // The bare worker: a ten-minute search stops when told and is joined. The
  // board is crowded with four seats' balls, so no search ends on its own
  // within the moments this takes.
  TComputerTurn turn;
  for (int k = 0; k < 4; ++k) Player(k).alive = 1;
  rules::Match match = Game().board.match;
  for (int column = 0; column < match.columns; ++column) {
    for (int row = 0; row < match.rows; ++row) {
      const int k = (column * 7 + row * 3) % 10;
      if (k >= 8) continue;
      rules::Cell& cell = match.at(column, row);
      cell.owner = static_cast<int8_t>(1 + k % 4);
      cell.ownerIndex = static_cast<int8_t>(k % 4);
      cell.count = 1;
      Player(k % 4).balls += 1;
    }
  }
  LoadPlayers(match, Game().players);
  StartThinking(turn, match, 0, 3, 600000, 1ull << 50, 9);
  ASSERT_TRUE(Thinking(turn));
  EXPECT_FALSE(turn.answered.load()) << "the search should still be running";
  const auto stopAt = std::chrono::steady_clock::now();
  StopThinking(turn);
  EXPECT_FALSE(Thinking(turn));
  EXPECT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::seconds(60));
  // And a turn that goes away mid-thought takes its thread with it.
  {
    TComputerTurn dropped;
    StartThinking(dropped, match, 1, 3, 600000, 1ull << 50, 9);
  }
  StartThinking(turn, match, 0, 3, 600000, 1ull << 50, 9);
  StopAllThinking();
  EXPECT_FALSE(Thinking(turn)) << "the shut-down's stop";
}

// A click on a panel that comes while a chain runs, as the pointer update
// leaves it for the frame's step (a real click takes three frames, and a
// short chain is over within them, so the frame is set up by hand).
void ClickedOnPanelThisFrame(TGame& game, const TPlayer& panel) {
  game.pointer.x = panel.panelX + 4;
  game.pointer.y = panel.panelY + 4;
  game.pointer.leftClicked = 1;
}

// A demo opens its menu at any time: a panel clicked during a chain is not
// lost with the chain's frame; the next computer's turn opens the menu before
// it moves, and after "continue" the demo plays on without opening it again.
TEST_F(ComputerTest, ADemoKeepsAPanelClickMadeDuringAChainForTheNextTurn) {
  ASSERT_NO_FATAL_FAILURE(Open(2));
  Player(0).computer = 1;
  Player(1).computer = 1;
  vxl::SeedRandom(7);
  Begin(kModeSingle);
  ASSERT_TRUE(FramesUntilClock([&] { return run_.state == MatchState::kChain; }));
  const int mover = run_.current;
  ClickedOnPanelThisFrame(Game(), Player(1 - mover));
  const size_t clickedAt = states_.size();
  Frame();
  ASSERT_TRUE(FramesUntilClock([&] { return run_.state == MatchState::kOpenMenu; }));
  ASSERT_EQ(run_.state, MatchState::kOpenMenu);
  EXPECT_EQ(run_.current, 1 - mover) << "the next turn took the click";
  // From the click on: the chain ran out, the turn passed, and no move came
  // before the menu.
  const std::vector<MatchState> after(states_.begin() + clickedAt, states_.end());
  EXPECT_NE(std::find(after.begin(), after.end(), MatchState::kTurnStart), after.end());
  const auto turn = std::find(after.begin(), after.end(), MatchState::kTurnStart);
  EXPECT_EQ(std::find(turn, after.end(), MatchState::kChain), after.end()) << "a move came first";
  Frame();  // the menu opens
  ASSERT_EQ(run_.state, MatchState::kMenu);
  ASSERT_NO_FATAL_FAILURE(ChooseInMenu("contGame"));
  const size_t resumedAt = states_.size();
  ASSERT_TRUE(FramesUntilClock([&] { return run_.current == mover && run_.state == MatchState::kChain; }));
  EXPECT_EQ(std::count(states_.begin() + resumedAt, states_.end(), MatchState::kOpenMenu), 0)
      << "the click was taken once";
}

// With a human at the board the menu stays the human's, on the human's own
// turn: a panel clicked during the human's chain opens nothing, and the
// computer's turn after it plays its move.
TEST_F(ComputerTest, AGameWithAHumanDropsAPanelClickMadeDuringAChain) {
  ASSERT_NO_FATAL_FAILURE(OpenAgainstComputer(1));
  vxl::SeedRandom(5);
  Begin(kModeSingle);
  ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
  if (run_.current == 1) {
    ASSERT_TRUE(FramesUntilClock([&] {
      return run_.current == 0 && run_.state == MatchState::kAwaitMove;
    }));
  }
  int x = 0, y = 0;
  CellCentre(3, 3, &x, &y);
  ASSERT_NO_FATAL_FAILURE(ClickAt(x, y));
  ASSERT_TRUE(FramesUntil([&] { return run_.state == MatchState::kChain; }));
  ClickedOnPanelThisFrame(Game(), Player(0));
  const size_t clickedAt = states_.size();
  Frame();
  ASSERT_TRUE(FramesUntilClock([&] {
    return run_.current == 0 && run_.state == MatchState::kAwaitMove;
  }));
  const std::vector<MatchState> after(states_.begin() + clickedAt, states_.end());
  EXPECT_EQ(std::count(after.begin(), after.end(), MatchState::kOpenMenu), 0);
  EXPECT_EQ(pebbl_dialog_count(), 0);
  EXPECT_GE(std::count(after.begin(), after.end(), MatchState::kChain), 1)
      << "the computer moved in its turn";
}

// Anna against the computer: her undo takes back her move and the computer's
// reply after it, everything as her turn began, and the game goes on. The
// menu with undo is shot for the build folder.
TEST_F(ComputerTest, UndoTakesBackTheHumansMoveWithTheComputersReply) {
  ASSERT_NO_FATAL_FAILURE(OpenAgainstComputer(1));
  // Without weapons: a Disintegrator on Anna's only ball would end the game.
  Game().options.allowWeaponry = 0;
  vxl::SeedRandom(5);
  Begin(kModeSingle);
  const auto annasTurn = [&] { return run_.state == MatchState::kAwaitMove && run_.current == 0; };
  ASSERT_TRUE(FramesUntilClock(annasTurn));
  // An empty cell away from the computer's first ball, if it had one.
  int column = 3, row = 3;
  if (Cell(column, row).owner != 0) column = 7;
  rules::Match before = Game().board.match;
  LoadPlayers(before, Game().players);
  const std::string texts[2] = {std::string(Player(0).scoreItem.text.view()),
                                std::string(Player(1).scoreItem.text.view())};

  ASSERT_NO_FATAL_FAILURE(Move(column, row));
  ASSERT_TRUE(FramesUntilClock(annasTurn));
  ASSERT_EQ(result_, 0);
  ASSERT_EQ(Cell(column, row).owner, 1);

  ASSERT_NO_FATAL_FAILURE(OpenMenu());
  ASSERT_TRUE(MenuOffersUndo());
  SplitFrame(std::string(QUARX_BINARY_DIR) + "/menu-undo-640x480.png");
  ASSERT_NO_FATAL_FAILURE(ChooseInMenu("undoMove"));
  ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
  EXPECT_EQ(run_.current, 0);
  EXPECT_FALSE(Thinking(Turn()));
  EXPECT_EQ(Turn().phase, TComputerTurn::kIdle);
  EXPECT_EQ(Game().board.movesTakenBack, 2) << "Anna's move and the reply";
  for (int i = 0; i < before.columns * before.rows; ++i) {
    EXPECT_EQ(Game().board.match.cells[i].owner, before.cells[i].owner) << i;
    EXPECT_EQ(Game().board.match.cells[i].count, before.cells[i].count) << i;
  }
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(Player(k).balls, before.players[k].balls) << k;
    EXPECT_EQ(Player(k).gameScore, before.players[k].gameScore) << k;
    EXPECT_EQ(Player(k).alive, 1) << k;
    EXPECT_EQ(std::string(Player(k).scoreItem.text.view()), texts[k]) << k;
  }

  // Anna moves again, and the computer answers again.
  ASSERT_NO_FATAL_FAILURE(Move(column, row));
  EXPECT_EQ(run_.current, 1);
  ASSERT_TRUE(FramesUntilClock(annasTurn));
  EXPECT_EQ(Cell(column, row).owner, 1);
}

// The computer is told the positions its game has been through. Ben (Hard)
// holds nine cells with twelve balls in the top-left corner, Anna one ball
// far off, nothing full: Ben is far ahead, and any quiet move beats a draw.
// The game's history holds the position after every legal move of Ben's
// but one (the empty edge cell (6,0)), each with Anna to move, and a return
// to a position of the game scores as a draw: so Ben takes the one move that
// leads somewhere new, which he can only know from the history.
TEST_F(ComputerTest, HardIsToldThePositionsOfItsGame) {
  ASSERT_NO_FATAL_FAILURE(OpenAgainstComputer(3));
  Game().options.allowWeaponry = 0;
  vxl::SeedRandom(3);
  Begin(kModeSingle);
  run_.computerMoveMs = 600000;  // only the node budget ends the thought
  run_.computerMaxNodes = 20000;
  ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));
  if (run_.current == 0) {
    ASSERT_NO_FATAL_FAILURE(Move(0, 0));
  }
  ASSERT_EQ(run_.current, 1);
  ASSERT_EQ(run_.state, MatchState::kAwaitMove);
  ASSERT_EQ(Turn().phase, TComputerTurn::kIdle);

  rules::Match& board = Game().board.match;
  rules::ResetCells(board);
  struct Placed {
    int column, row, player, balls;
  };
  const Placed cells[] = {{1, 0, 1, 1}, {2, 0, 1, 1}, {3, 0, 1, 1}, {1, 1, 1, 1}, {2, 1, 1, 2},
                          {3, 1, 1, 1}, {1, 2, 1, 2}, {3, 2, 1, 2}, {2, 2, 1, 1}, {9, 5, 0, 1}};
  Player(0).balls = 0;
  Player(1).balls = 0;
  for (const Placed& p : cells) {
    rules::Cell& c = board.at(p.column, p.row);
    c.owner = static_cast<int8_t>(p.player + 1);
    c.ownerIndex = static_cast<int8_t>(p.player);
    c.count = static_cast<int8_t>(p.balls);
    Player(p.player).balls += p.balls;
  }
  ASSERT_EQ(Player(1).balls, 12);
  // As the computer sees it: weapons only when the options allow them.
  rules::Match now = board;
  LoadPlayers(now, Game().players);
  now.options.weapons = false;
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(now.players[k].seat, k + 1);
    ASSERT_EQ(now.players[k].alive, 1) << k;
  }
  rules::ForgetMoves(run_.history);
  rules::Chain chain;
  int returns = 0;
  for (const ai::Move& mv : ai::LegalMoves(now, 1)) {
    if (mv.kind == ai::Move::kDrop && mv.column == 6 && mv.row == 0) continue;
    rules::Match child = now;
    ASSERT_EQ(ai::ApplyMove(child, chain, 1, mv), 0) << "no move here ends the game";
    rules::RecordMove(run_.history, child, 0, 0, true);
    ++returns;
  }
  ASSERT_EQ(returns, 7 * 11 - 2);  // every cell but Anna's and the new one

  Frame();  // the thought starts
  ASSERT_EQ(Turn().phase, TComputerTurn::kThinking);
  ASSERT_TRUE(FramesUntilClock([&] { return Turn().phase != TComputerTurn::kThinking; }));
  const ai::Move move = Turn().report.move;
  EXPECT_EQ(move.kind, ai::Move::kDrop);
  EXPECT_EQ(move.column, 6);
  EXPECT_EQ(move.row, 0);
  rules::ForgetMoves(run_.history);
}

// Only the humans' results enter the hiscore table; a computer's keeps its
// place on the podium but position -1. Scores and ranks worked out by hand on
// an empty table of 25 rows: the better human first.
TEST_F(ComputerTest, OnlyHumansEnterTheHiscores) {
  struct Case {
    const char* name;
    int computer[2];  // Anna, Ben
    int position[2];  // hiscore position of Anna (300) and Ben (500)
    bool written;     // HISCORE.INI exists afterwards
    const char* rows; // the table's named rows, best first
  };
  const Case cases[] = {
      {"humans only", {0, 0}, {2, 1}, true, "Ben Anna"},
      {"mixed", {0, 2}, {1, -1}, true, "Anna"},
      {"computers only", {1, 3}, {-1, -1}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Open(2));
    for (int k = 0; k < 2; ++k) Player(k).computer = c.computer[k];
    Player(0).matchScore = 300;
    Player(1).matchScore = 500;
    PrepareResults(Game().podium, ResultsRecordsOf(Game()), kModeSingle);
    const TPodium& podium = Game().podium;
    ASSERT_EQ(podium.entries.Count(), 2);
    // Ben first on the podium in every case.
    EXPECT_EQ(podium.entries[0].seat, 2);
    EXPECT_EQ(podium.entries[0].place, 1);
    EXPECT_EQ(podium.entries[1].place, 2);
    EXPECT_EQ(podium.entries[0].hiscorePosition, c.position[1]);
    EXPECT_EQ(podium.entries[1].hiscorePosition, c.position[0]);
    EXPECT_EQ(FileExists(hiscorePath_), c.written);
    std::string rows;
    const auto& table = Game().hiscore.tables[kModeSingle];
    for (int i = 0; i < table.Count(); ++i) {
      if (table[i].score == 0) continue;
      rows += (rows.empty() ? "" : " ") + std::string(table[i].name.view());
    }
    EXPECT_EQ(rows, c.rows);
    TearDown();
  }
}

// ---- an online room's list -------------------------------------------------------------------

// The room as the play screen sees it, played by the test: the list's moves
// handed over in order, what this machine sends kept, the clock set by hand.
class ScriptedRoom : public TOnlineTurns {
 public:
  void Poll() override {}
  bool LocalSeat(int seat) const override { return seat == local; }
  int FirstSeat(int game) const override {
    return game < static_cast<int>(firsts.size()) ? firsts[game] : 0;
  }
  bool NextMove(OnlineMove* move) override {
    if (list.empty()) return false;
    *move = list.front();
    list.pop_front();
    return true;
  }
  bool Send(const std::string& words) override {
    sent.push_back(words);
    refused = false;
    return true;
  }
  bool SendRefused() override { return std::exchange(refused, false); }
  int TurnLeftMs() const override { return turnLeftMs; }
  bool Reconnecting() const override { return false; }
  vxl::StringValue TakeNotice() override { return vxl::StringValue(); }
  void Leave() override { ++leaves; }

  // The referee stores a move: it is the list's next.
  void Add(int seat, const char* words) { list.push_back({number++, seat, words, 0}); }

  int local = 1;
  std::vector<int> firsts;
  std::deque<OnlineMove> list;
  std::vector<std::string> sent;
  bool refused = false;
  int turnLeftMs = -1;
  int leaves = 0;
  int number = 0;
};

class OnlinePlayTest : public PlayTest {
 protected:
  void Start(int players, int mode = kModeSingle) {
    ASSERT_NO_FATAL_FAILURE(Open(players));
    AddWord(Game().localisation, "onlineseatleft", "%1 has left the room");
    Game().setup.dataFolder = folder_.c_str();
    Begin(mode);
    run_.online = &room_;
    BeginRecording(run_.recorder, MatchRecordsOf(Game()), mode);
  }

  // Frames until player `index` awaits its move.
  void AwaitTurnOf(int index) {
    ASSERT_TRUE(FramesUntil([&] {
      return run_.state == MatchState::kAwaitMove && run_.current == index &&
             !run_.onlineMoving && room_.list.empty();
    })) << "player " << index << "'s turn never came; current " << run_.current;
  }

  // Pixels of the drawn frame (read before it is shown) near white in all
  // three channels, over a rectangle.
  int WhitePixels(int x, int y, int w, int h) {
    std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, 480 - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int white = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
      white += rgba[i] > 230 && rgba[i + 1] > 230 && rgba[i + 2] > 230;
    }
    return white;
  }
  // Over the screen's middle band, where notices show.
  int WhiteInTheMiddle() { return WhitePixels(0, 210, 640, 60); }

  std::vector<std::pair<int, int>> RecordedMoves() {
    std::vector<std::pair<int, int>> kinds;  // (kind, seat for a leave)
    for (const RecordMove& m : run_.recorder.record.games.back().moves) {
      kinds.emplace_back(m.kind, m.kind == kRecordLeave ? m.seat : 0);
    }
    return kinds;
  }

  ScriptedRoom room_;
};

// Three seats, this machine at seat 1. Its click is only sent: the board
// changes when the move comes back in the list. A pass of the referee (the
// turn's time was up) that beat the click takes the turn instead. Ben's seat
// leaves on his own turn: his balls go, the turn passes to Cleo, and a
// banner over the board says so. Cleo leaves on Anna's turn: Anna alone is
// left and wins. The record holds the two leaves and reads back to the same
// end.
TEST_F(OnlinePlayTest, SeatsGoneForGoodAreTakenOutAsTheListSays) {
  ASSERT_NO_FATAL_FAILURE(Start(3));
  room_.firsts = {1};
  ASSERT_NO_FATAL_FAILURE(AwaitTurnOf(0));
  int x = 0, y = 0;
  CellCentre(0, 0, &x, &y);
  ASSERT_NO_FATAL_FAILURE(ClickAt(x, y));
  Frame();
  EXPECT_EQ(room_.sent, std::vector<std::string>{"drop 0 0"});
  EXPECT_EQ(Cell(0, 0).owner, 0) << "played before the referee took it";
  room_.Add(1, "drop 0 0");
  ASSERT_NO_FATAL_FAILURE(AwaitTurnOf(1));
  EXPECT_EQ(Cell(0, 0).owner, 1);
  room_.Add(2, "drop 5 3");
  ASSERT_NO_FATAL_FAILURE(AwaitTurnOf(2));
  room_.Add(3, "drop 10 6");
  ASSERT_NO_FATAL_FAILURE(AwaitTurnOf(0));

  // The clock: drawn in white at the top middle while the turn's time runs
  // (more than ten seconds of it), not otherwise.
  const int clockHeight = Game().board.originY - 1;
  ASSERT_EQ(DrawMatchFrame(run_, MatchRecordsOf(Game())), 0);
  const int withoutClock = WhitePixels(280, 0, 80, clockHeight);
  EndMatchFrame(run_, MatchRecordsOf(Game()));
  room_.turnLeftMs = 42000;
  ASSERT_EQ(DrawMatchFrame(run_, MatchRecordsOf(Game())), 0);
  EXPECT_GT(WhitePixels(280, 0, 80, clockHeight), withoutClock + 20) << "no clock";
  EndMatchFrame(run_, MatchRecordsOf(Game()));

  // Anna's click is sent, but the referee's pass for her comes first.
  CellCentre(0, 6, &x, &y);
  ASSERT_NO_FATAL_FAILURE(ClickAt(x, y));
  Frame();
  ASSERT_EQ(room_.sent.size(), 2u);
  EXPECT_EQ(room_.sent[1], "drop 0 6");
  room_.Add(1, "skip");
  room_.refused = true;  // the number of her move was taken by the pass
  ASSERT_NO_FATAL_FAILURE(AwaitTurnOf(1));
  EXPECT_EQ(Cell(0, 6).owner, 0) << "the refused click was played";
  room_.turnLeftMs = -1;

  // Ben leaves on his own turn: the turn passes to Cleo at once.
  ASSERT_EQ(DrawMatchFrame(run_, MatchRecordsOf(Game())), 0);
  const int whiteBefore = WhiteInTheMiddle();
  EndMatchFrame(run_, MatchRecordsOf(Game()));
  room_.Add(2, "leave 2");
  Frame();
  EXPECT_EQ(Player(1).alive, 0);
  EXPECT_EQ(Cell(5, 3).owner, 0);
  EXPECT_EQ(Cell(0, 0).owner, 1);
  EXPECT_EQ(Cell(10, 6).owner, 3);
  EXPECT_EQ(run_.current, 2);
  EXPECT_EQ(std::string(run_.notice.c_str()), "Ben has left the room");
  ASSERT_NO_FATAL_FAILURE(AwaitTurnOf(2));
  ASSERT_EQ(DrawMatchFrame(run_, MatchRecordsOf(Game())), 0);
  EXPECT_GT(WhiteInTheMiddle(), whiteBefore + 50) << "no banner";
  EndMatchFrame(run_, MatchRecordsOf(Game()));
  room_.Add(3, "drop 10 0");
  ASSERT_NO_FATAL_FAILURE(AwaitTurnOf(0));  // Ben is passed over

  // Cleo leaves on Anna's turn: Anna alone is left, and the game is over.
  room_.Add(3, "leave 3");
  clickBanner_ = false;
  ASSERT_TRUE(FramesUntil([&] { return run_.state == MatchState::kFinalBoard; }));
  EXPECT_EQ(FindWinner(PlayScreenOf(Game())), 1);
  EXPECT_EQ(std::string(run_.banner.textItem.text.view()), "Winner: Anna");
  EXPECT_EQ(Cell(10, 6).owner, 0);
  EXPECT_EQ(Cell(10, 0).owner, 0);
  EXPECT_EQ(Cell(0, 0).owner, 1);

  const std::vector<std::pair<int, int>> expected = {
      {kRecordDrop, 0},  {kRecordDrop, 0}, {kRecordDrop, 0}, {kRecordSkip, 0},
      {kRecordLeave, 2}, {kRecordDrop, 0}, {kRecordLeave, 3}};
  EXPECT_EQ(RecordedMoves(), expected);
  MatchRecord read;
  std::string error;
  ASSERT_TRUE(ParseMatchRecord(FormatMatchRecord(run_.recorder.record), &read, &error)) << error;
  ASSERT_EQ(read.games.size(), 1u);
  EXPECT_TRUE(read.games[0].over);
  EXPECT_EQ(read.games[0].winnerSeat, 1);
}

// Of two seats, the other one leaving ends the game at once; in a series
// the next game begins with the seat the room names. "Leave the room" in
// the menu asks whether to leave (the match goes on without this seat),
// gives the seat up and ends the match here.
TEST_F(OnlinePlayTest, ALeaveEndsAGameOfTwoAndTheMenuLeavesTheRoom) {
  ASSERT_NO_FATAL_FAILURE(Start(2, kModeSeries));
  room_.firsts = {2, 1};
  ASSERT_NO_FATAL_FAILURE(ClickStandings());
  ASSERT_NO_FATAL_FAILURE(AwaitTurnOf(1));
  room_.Add(2, "drop 10 6");
  ASSERT_NO_FATAL_FAILURE(AwaitTurnOf(0));
  room_.Add(2, "leave 2");
  ASSERT_TRUE(FramesUntil([&] { return run_.state == MatchState::kFinalBoard; }));
  EXPECT_EQ(FindWinner(PlayScreenOf(Game())), 1);
  EXPECT_EQ(Cell(10, 6).owner, 0);
  ASSERT_NO_FATAL_FAILURE(ClickAt(320, 200));
  ASSERT_NO_FATAL_FAILURE(ClickStandings());
  ASSERT_NO_FATAL_FAILURE(AwaitTurnOf(0));  // the room's first seat of game 2
  EXPECT_EQ(Player(1).alive, 1) << "a new game has everyone in it again";

  ASSERT_NO_FATAL_FAILURE(OpenMenu());
  EXPECT_EQ(pebbl_get_text("abandonGame", "TEXT"), "Leave the room");
  ASSERT_NO_FATAL_FAILURE(AnswerAbandon("yesB", "Leave the room? It goes on."));
  ASSERT_TRUE(FramesUntil([] { return false; }));
  EXPECT_EQ(result_, kMatchAbandoned);
  EXPECT_EQ(room_.leaves, 1);
}

// ---- screenshots ------------------------------------------------------------------------------

struct ShotSize {
  int width, height;
};
void PrintTo(const ShotSize& s, std::ostream* os) {
  *os << s.width << "x" << s.height;
}

class PlayShotsTest : public PlayTest, public ::testing::WithParamInterface<ShotSize> {
 protected:
  std::string Png(const char* what) const {
    return std::string(QUARX_BINARY_DIR) + "/" + what + "-" + std::to_string(GetParam().width) +
           "x" + std::to_string(GetParam().height) + ".png";
  }
  // Written under the screen's own name and once more among the front end's
  // pictures.
  void Shoot(const char* what) {
    EXPECT_TRUE(quarx_test::WriteWindowPng(Png(what), GetParam().width, GetParam().height));
    const std::string front = std::string("front-") + what;
    EXPECT_TRUE(
        quarx_test::WriteWindowPng(Png(front.c_str()), GetParam().width, GetParam().height));
  }
};

TEST_P(PlayShotsTest, EveryScreenOfAMatch) {
  const int w = GetParam().width;
  const int h = GetParam().height;
  ASSERT_NO_FATAL_FAILURE(Open(4, w, h));
  TGame& g = Game();
  const TSetup& setup = g.setup;
  vxl::SeedRandom(6);
  Begin(kModeSingle);
  ASSERT_NO_FATAL_FAILURE(FramesUntilState(MatchState::kAwaitMove));

  // Mid-game: the first three seats own mixed cells, two of them protected;
  // seat 4 is out; seat 1 is current with one weapon used and one selected.
  const TBoard& board = g.board;
  for (int column = 0; column < board.columns; ++column) {
    for (int row = 0; row < board.rows; ++row) {
      const int k = (column * 7 + row * 3) % 10;
      if (k >= 6) continue;
      const int seat = 1 + k % 3;
      rules::Cell& c = Cell(column, row);
      c.owner = static_cast<int8_t>(seat);
      c.ownerIndex = static_cast<int8_t>(seat - 1);
      c.count = static_cast<int8_t>(1 + (column + row) % (c.capacity < 1 ? 1 : c.capacity));
      View(column, row).ballZoom = 1.0;  // grown in, as a few frames after the ball arrived
      AddBalls(Player(seat - 1), setup, c.count);
    }
  }
  for (auto [column, row, seat] :
       {std::tuple{2, 2, 1}, std::tuple{3, 2, 1}, std::tuple{7, 4, 2}, std::tuple{8, 4, 2}}) {
    rules::Cell& c = Cell(column, row);
    c.protectedBy = static_cast<int8_t>(seat);
    c.protectorIndex = static_cast<int8_t>(seat - 1);
    View(column, row).protectorSprite = Player(seat - 1).protectionSprite;
    c.protectionLeft = 2;
  }
  AddScore(Player(0), setup, 42);
  AddScore(Player(1), setup, 17);
  AddScore(Player(2), setup, 8);
  Eliminate(Player(3));
  run_.current = 0;
  Player(0).weapons[kDisintegrator].usesLeft = 0;
  Player(0).selectedWeapon = kExploder;
  TPointer& pointer = g.pointer;
  SetPointerSprite(pointer, PointerSpriteId(setup, Player(0)), -1);
  int x = 0, y = 0;
  CellCentre(5, 3, &x, &y);
  vxl::WarpMouse(x, y);
  ASSERT_TRUE(SdlUntil([&] { return SdlMouseAt(x, y); }));
  for (int i = 0; i < 3; ++i) Frame();  // the balls turn a little
  ASSERT_EQ(DrawMatchFrame(run_, MatchRecordsOf(g)), 0);
  Shoot("play");
  EndMatchFrame(run_, MatchRecordsOf(g));

  // The in-game menu over the board.
  run_.state = MatchState::kOpenMenu;
  Frame();
  Frame();
  ASSERT_EQ(run_.state, MatchState::kMenu);
  ASSERT_EQ(DrawMatchFrame(run_, MatchRecordsOf(g)), 0);
  Shoot("menu");
  EndMatchFrame(run_, MatchRecordsOf(g));
  pebbl_pop_dialog();

  // The standings of a league with four rows, two games played.
  run_.mode = kModeLeague;
  PrepareLeague(g.league, StandingsRecordsOf(g), 3);
  const int points[][4] = {{1, 8}, {2, 1}, {3, 4}, {4, 1}};
  for (const auto& p : points) RecordLeagueResult(g.league, StandingsRecordsOf(g), p[0], p[1]);
  for (const auto& p : points) RecordLeagueResult(g.league, StandingsRecordsOf(g), p[0], p[1] * 2);
  RankLeague(g.league);
  CountDownLeague(g.league, StandingsRecordsOf(g));
  CountDownLeague(g.league, StandingsRecordsOf(g));
  run_.state = MatchState::kBetweenGames;
  ASSERT_EQ(DrawMatchFrame(run_, MatchRecordsOf(g)), 0);
  Shoot("league");
  EndMatchFrame(run_, MatchRecordsOf(g));

  // The series after three games.
  run_.mode = kModeSeries;
  PrepareUpTo3(g.upTo3, StandingsRecordsOf(g));
  for (int seat : {2, 1, 2}) RecordWin(g.upTo3, StandingsRecordsOf(g), seat);
  run_.state = MatchState::kBetweenGames;
  ASSERT_EQ(DrawMatchFrame(run_, MatchRecordsOf(g)), 0);
  Shoot("series");
  EndMatchFrame(run_, MatchRecordsOf(g));

  // The podium: three places, the third without a hiscore rank.
  const int scores[4] = {1000005, 999999, 0, 0};
  for (int i = 0; i < 4; ++i) Player(i).matchScore = scores[i];
  PrepareResults(g.podium, ResultsRecordsOf(g), kModeSingle);
  DrawResults(g.podium, ResultsRecordsOf(g));
  Shoot("podium");
  vxl::ShowScreen();

  // The player set-up with two seats taken and the pointer on a row.
  TWhoIsPlaying& who = g.whoIsPlaying;
  LoadWhoIsPlayingTexts(who, g.localisation);
  ASSERT_EQ(InitWhoIsPlaying(who, g.setup, g.localisation), 1);
  for (int seat : {1, 3}) {
    who.seats[seat - 1].kind = kSeatHuman;
    RefreshSeatRow(who, setup, seat - 1);
  }
  OpenPlayerSetup(g.setup, who, pointer);
  const int rowY = who.seats[2].ballY;
  vxl::WarpMouse(w / 4, rowY);
  ASSERT_TRUE(SdlUntil([&] { return SdlMouseAt(w / 4, rowY); }));
  UpdatePointer(pointer);
  // The set-up frame shows itself: the back buffer keeps that frame while the
  // runtime's clear is off.
  vxl::SetClearColour(-1);
  PlayerSetupFrame(g.setup, who, pointer);
  PlayerSetupFrame(g.setup, who, pointer);
  Shoot("setup");
  vxl::SetClearColour(0);
  pebbl_pop_dialog();
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlayShotsTest,
                         ::testing::Values(ShotSize{640, 480}, ShotSize{1440, 900}));

}  // namespace
}  // namespace quarx
