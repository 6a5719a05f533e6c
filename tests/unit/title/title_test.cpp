// The title screen, the main menu and the top-level flow on a real window
// with the real media: the layout at three sizes worked out by hand, the
// buttons growing and shrinking, the pointer's home, the quit question, the
// options' answer, and the flow with its screens replaced by scripted ones.
#include "game/shell/title.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "game/data/localisation.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/data/options.h"
#include "game/play/play_match.h"
#include "game/play/results.h"
#include "game/play/who_is_playing.h"
#include "game/shell/flow.h"
#include "game/shell/game.h"
#include "game/ui/dialogs.h"
#include "game/ui/frame_timer.h"
#include "game/ui/pointer.h"
#include "runtime/app/app.h"
#include "runtime/core/files.h"
#include "runtime/gfx/font.h"
#include "runtime/gfx/renderer.h"
#include "runtime/input/input.h"
#include "tests/support/window_environment.h"
#include "tests/support/window_png.h"
#include "tests/support/frame_script.h"

namespace quarx {
namespace {

const auto* const g_env = quarx_test::AddWindowEnvironment(quarx_test::AutoPause::kOff);

class TitleTest : public ::testing::Test {
 protected:
  void TearDown() override {
    quarx_test::Xdo("mouseup 1");
    if (opened_) {
      ReleaseFadeSprite(*game_);
      ReleasePointer(game_->pointer);
      ReleaseMediaTables(game_->setup);
      vxl::SetCurrentDirectory(previous_);
    }
    vxl::SetScreen(640, 480, 0);
    vxl::SetFrameRate(vxl::Settings().frameRate);
  }

  void Open(int width, int height) {
    previous_ = vxl::CurrentDirectory();
    ASSERT_EQ(vxl::SetCurrentDirectory(QUARX_BINARY_DIR), 1);
    vxl::SetScreen(width, height, 0);
    vxl::SetFrameRate(-1);
    game_ = std::make_unique<TGame>();
    TGame& g = *game_;
    TSetup& setup = g.setup;
    SetScreenMetrics(setup, width, height);
    g.screenWidth = width;
    g.screenHeight = height;
    setup.mediaFolder = "Media/";
    setup.archive = "Media/ProgramData.sbx";
    setup.musicVolume = 0;
    setup.effectsVolume = 0;
    setup.nameSlots = 4;
    setup.versionText = "1.0";
    vxl::StringValue error;
    int w = 0, h = 0;
    ASSERT_EQ(LoadMedia(setup, &w, &h, &error), 1) << error.c_str();
    AnchorSpritesTopLeft(setup);
    opened_ = true;
    InitLocalisation(g.localisation, 1);
    const char* const words[][2] = {{"leaguegame", "League game"},
                                    {"singlegame", "Single game"},
                                    {"upto3", "Up to 3 wins"},
                                    {"options", "Options"},
                                    {"instructions", "Instructions"},
                                    {"hiscores", "Hiscores"},
                                    {"quitgame", "Quit game"},
                                    {"quit", "Do you really want to quit?"},
                                    {"query", "Query"}};
    for (const auto& word : words) AddWord(g.localisation, word[0], word[1]);
    ASSERT_EQ(InitPointer(g.pointer, setup), 1);
    SetPointerMode(g.pointer, 0);
    g.query.yesText = "Yes";
    g.query.noText = "No";
    LoadTitleTexts(g.title, g);
    ASSERT_EQ(InitTitle(g.title, g), 1);
  }

  // The pointer at (x, y), seen by an update.
  void PointerAt(int x, int y) {
    vxl::WarpMouse(x, y);
    for (int i = 0; i < 5000; ++i) {
      SDL_PumpEvents();
      int px = -1, py = -1;
      SDL_GetMouseState(&px, &py);
      if (px == x && py == y) break;
      SDL_Delay(1);
    }
    UpdatePointer(game_->pointer);
    ASSERT_EQ(game_->pointer.x, x);
    ASSERT_EQ(game_->pointer.y, y);
  }

  const MenuItem& Item(int k) { return game_->title.items[k]; }

  vxl::StringValue previous_;
  bool opened_ = false;
  std::unique_ptr<TGame> game_;
};

// ---- layout ----------------------------------------------------------------------------------

struct Layout {
  const char* name;
  int width, height;
  int labelFont;
  int buttonSize;  // 63 x screen scale, truncated
  // Centres of the first row (4) and of the second row (3).
  double firstX[4];
  double firstY;
  double secondX[3];
  double secondY;
};

void PrintTo(const Layout& l, std::ostream* os) {
  *os << l.name;
}

// f = 16 (the small font), label fonts 16 / 24 / 32 pixels high.
// 640 x 480, scale 1: banner 160, textY 162, labelBottom 480 - 24 = 456,
//   menuHeight 456 - (16 + 160) - 2 = 278, area top 178; w = h = 63,
//   cx = cy = 98.5; first row x0 = 31.5 + (640 - (3 x 98.5 + 63)) / 2 = 172.25,
//   y = 31.5 + (278 - 98.5 - 63) / 2 + 178 = 267.75; second row
//   x0 = 31.5 + (640 - (2 x 98.5 + 63)) / 2 = 221.5, y = 366.25.
// 1440 x 900, scale 1.6: banner 360, textY 362, labelBottom 900 - 32 = 868,
//   menuHeight 868 - 376 - 2 = 490, top 378; w = h = 100, cx = cy = 154;
//   x0 = 50 + (1440 - 562) / 2 = 489, y = 50 + (490 - 254) / 2 + 378 = 546;
//   second x0 = 50 + (1440 - 408) / 2 = 566, y = 700.
// 400 x 300, scale 0.625: banner 100, textY 102, labelBottom 300 - 16 = 284,
//   menuHeight 284 - 116 - 2 = 166, top 118; w = h = 39 (39.375 truncated),
//   cx = cy = 62.5; x0 = 19.5 + (400 - 226.5) / 2 = 106.25,
//   y = 19.5 + (166 - 101.5) / 2 + 118 = 169.75; second x0 = 19.5 + (400 - 164) / 2
//   = 137.5, y = 232.25.
const Layout kLayouts[] = {
    {"640x480",
     640,
     480,
     1,
     63,
     {172.25, 270.75, 369.25, 467.75},
     267.75,
     {221.5, 320, 418.5},
     366.25},
    {"1440x900", 1440, 900, 2, 100, {489, 643, 797, 951}, 546, {566, 720, 874}, 700},
    {"400x300",
     400,
     300,
     0,
     39,
     {106.25, 168.75, 231.25, 293.75},
     169.75,
     {137.5, 200, 262.5},
     232.25},
};

class TitleLayoutTest : public TitleTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(TitleLayoutTest, ButtonsAndLabelsSitWhereTheRulesPutThem) {
  const Layout& l = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open(l.width, l.height));
  const TTitle& t = game_->title;
  ASSERT_EQ(t.smallFontHeight, 16);
  EXPECT_EQ(t.bannerWidth, l.width);
  EXPECT_EQ(t.bannerHeight, l.width / 4);
  EXPECT_EQ(t.textY, l.width / 4 + 2);
  EXPECT_EQ(t.labelFont, l.labelFont);
  EXPECT_EQ(t.versionFont, 1);
  ASSERT_EQ(t.items.Count(), 7);
  const int actions[7] = {0, 1, 2, 4, 5, 6, 7};
  for (int k = 0; k < 7; ++k) {
    SCOPED_TRACE(k);
    const MenuItem& item = t.items[k];
    EXPECT_EQ(item.action, actions[k]);
    EXPECT_EQ(item.width, l.buttonSize);
    EXPECT_EQ(item.height, l.buttonSize);
    EXPECT_DOUBLE_EQ(item.centreX, k < 4 ? l.firstX[k] : l.secondX[k - 4]);
    EXPECT_DOUBLE_EQ(item.centreY, k < 4 ? l.firstY : l.secondY);
    EXPECT_DOUBLE_EQ(item.zoom, 1.0);
    EXPECT_EQ(item.label.font, l.labelFont);
    EXPECT_EQ(item.label.x, (l.width - item.label.width) / 2);
    EXPECT_EQ(item.label.y, l.height - item.label.height);
  }
  EXPECT_EQ(t.labelBottom, l.height - t.items[0].label.height);
  EXPECT_DOUBLE_EQ(t.menuTop, l.firstY - l.buttonSize);
  EXPECT_DOUBLE_EQ(t.menuSpan, l.secondY - t.menuTop + l.buttonSize);
  // The version line ends 4 pixels before the right edge (the credit's margin
  // on the left), in the font it is drawn in.
  UseFixedFont(game_->setup, 1);
  EXPECT_EQ(t.versionX, l.width - 4 - vxl::TextWidth("1.0", 1));
  EXPECT_EQ(std::string(t.items[1].label.text.view()), "Single game");
}

TEST_P(TitleLayoutTest, ALayoutAgainGivesTheSameScreen) {
  const Layout& l = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open(l.width, l.height));
  const TTitle first = game_->title;
  ASSERT_EQ(InitTitle(game_->title, *game_), 1);
  const TTitle& again = game_->title;
  EXPECT_EQ(again.versionX, first.versionX);
  EXPECT_DOUBLE_EQ(again.menuHeight, first.menuHeight);
  for (int k = 0; k < 7; ++k) {
    EXPECT_DOUBLE_EQ(again.items[k].centreY, first.items[k].centreY);
    EXPECT_EQ(std::string(again.items[k].label.text.view()),
              std::string(first.items[k].label.text.view()));
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TitleLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the menu step ---------------------------------------------------------------------------

TEST_F(TitleTest, AButtonGrowsAndShrinksAtTheSameRateWithinItsLimits) {
  ASSERT_NO_FATAL_FAILURE(Open(640, 480));
  TTitle& t = game_->title;
  const MenuItem& single = Item(1);
  PointerAt(static_cast<int>(single.centreX), static_cast<int>(single.centreY));
  // The first step over it starts the growth; each later one adds 0.075.
  EXPECT_EQ(MenuStep(t, *game_, 1.0), kMenuNothing);
  EXPECT_DOUBLE_EQ(Item(1).growth, 1);
  EXPECT_DOUBLE_EQ(Item(1).zoom, 1.0);
  for (int i = 1; i <= 4; ++i) {
    MenuStep(t, *game_, 1.0);
    EXPECT_NEAR(Item(1).zoom, 1.0 + 0.075 * i, 1e-9);
  }
  // Twice the speed factor, twice the step.
  MenuStep(t, *game_, 2.0);
  EXPECT_NEAR(Item(1).zoom, 1.0 + 0.075 * 6, 1e-9);
  for (int i = 0; i < 20; ++i) MenuStep(t, *game_, 1.0);
  EXPECT_DOUBLE_EQ(Item(1).zoom, 1.45);
  // Away from every button: it shrinks by the same steps back to 1.0.
  PointerAt(5, 470);
  MenuStep(t, *game_, 1.0);
  EXPECT_DOUBLE_EQ(Item(1).growth, -1);
  MenuStep(t, *game_, 1.0);
  EXPECT_NEAR(Item(1).zoom, 1.45 - 0.075, 1e-9);
  for (int i = 0; i < 20; ++i) MenuStep(t, *game_, 1.0);
  EXPECT_DOUBLE_EQ(Item(1).zoom, 1.0);
  // The others never grew.
  EXPECT_DOUBLE_EQ(Item(0).zoom, 1.0);
}

// Moving from a grown button to its neighbour leaves one shrinking from its
// largest size while the other grows to it: at no offered size may two
// neighbours at their largest overlap.
TEST_F(TitleTest, NeighboursAtTheirLargestNeverOverlap) {
  for (const auto& size : {std::pair{640, 480}, std::pair{1440, 900}}) {
    SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
    ASSERT_NO_FATAL_FAILURE(Open(size.first, size.second));
    TTitle& t = game_->title;
    const MenuItem& single = Item(1);
    PointerAt(static_cast<int>(single.centreX), static_cast<int>(single.centreY));
    for (int i = 0; i < 40; ++i) MenuStep(t, *game_, 1.0);
    const double zoom = Item(1).zoom;
    ASSERT_GT(zoom, 1.0);
    const double w = Item(1).width * zoom, h = Item(1).height * zoom;
    for (int a = 0; a < t.items.Count(); ++a) {
      for (int b = a + 1; b < t.items.Count(); ++b) {
        const double dx = std::abs(Item(a).centreX - Item(b).centreX);
        const double dy = std::abs(Item(a).centreY - Item(b).centreY);
        EXPECT_TRUE(dx >= w || dy >= h) << "buttons " << a << " and " << b;
      }
    }
  }
}

TEST_F(TitleTest, AClickOnAButtonReturnsItsAction) {
  ASSERT_NO_FATAL_FAILURE(Open(640, 480));
  TTitle& t = game_->title;
  const MenuItem& hiscores = Item(5);
  PointerAt(static_cast<int>(hiscores.centreX), static_cast<int>(hiscores.centreY));
  game_->pointer.leftClicked = 1;
  EXPECT_EQ(MenuStep(t, *game_, 1.0), kMenuHiscores);
  game_->pointer.leftClicked = 0;
  EXPECT_EQ(MenuStep(t, *game_, 1.0), kMenuNothing);
  // Between the buttons a click does nothing.
  PointerAt(320, 300);
  game_->pointer.leftClicked = 1;
  EXPECT_EQ(MenuStep(t, *game_, 1.0), kMenuNothing);
}

TEST_F(TitleTest, PointerHomeIsTheLastButtonUsedOrTheScreenCentre) {
  ASSERT_NO_FATAL_FAILURE(Open(640, 480));
  TTitle& t = game_->title;
  int x = 0, y = 0;
  t.lastAction = kMenuHiscores;
  PointerHome(t, *game_, &x, &y);
  EXPECT_EQ(x, 320);  // the middle of the second row
  EXPECT_EQ(y, 366);
  EXPECT_EQ(game_->pointer.x, 320);
  t.lastAction = kMenuSeries;
  PointerHome(t, *game_, &x, &y);
  EXPECT_EQ(x, 369);
  EXPECT_EQ(y, 267);
  t.lastAction = 3;  // no such button
  PointerHome(t, *game_, &x, &y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
}

// ---- the menu's own screens --------------------------------------------------------------

int g_optionsAnswer = 0;
int g_optionsRuns = 0;
int ScriptedOptions(TGame&) {
  ++g_optionsRuns;
  return g_optionsAnswer;
}
int g_quitAnswer = -1;
int g_quitAsked = 0;
double g_fadeAtQuestion = -1;
int ScriptedQuit(TGame& game) {
  ++g_quitAsked;
  g_fadeAtQuestion = game.fade.level;
  return g_quitAnswer;
}

class MenuTest : public TitleTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Open(640, 480));
    g_optionsRuns = 0;
    g_quitAsked = 0;
    g_fadeAtQuestion = -1;
    game_->title.screens.options = ScriptedOptions;
    game_->title.screens.askQuit = ScriptedQuit;
    OpenMainMenu(*game_, 0);
  }
  // A frame with a click on button k.
  MenuAction ClickButton(int k) {
    const MenuItem& item = Item(k);
    PointerAt(static_cast<int>(item.centreX), static_cast<int>(item.centreY));
    game_->pointer.leftClicked = 1;
    return MainMenuFrame(*game_);
  }
};

TEST_F(MenuTest, OptionsThatChangeTheScreenEndTheMenuOthersReturnToIt) {
  g_optionsAnswer = 0;
  EXPECT_EQ(ClickButton(3), kMenuNothing);
  EXPECT_EQ(g_optionsRuns, 1);
  EXPECT_EQ(game_->title.lastAction, kMenuOptions);
  EXPECT_EQ(game_->pointer.sprite, game_->title.pointerSprite);
  g_optionsAnswer = 1;
  EXPECT_EQ(ClickButton(3), kMenuScreenModeChanged);
  EXPECT_EQ(g_optionsRuns, 2);
}

TEST_F(MenuTest, QuitAsksOverTheFadedScreen) {
  g_quitAnswer = -1;
  EXPECT_EQ(ClickButton(6), kMenuNothing);
  EXPECT_EQ(g_quitAsked, 1);
  EXPECT_GT(g_fadeAtQuestion, 0.9);   // faded out past 0.9 before the question
  EXPECT_EQ(game_->fade.sprite, -1);  // faded back in and the picture freed
  EXPECT_EQ(game_->title.lastAction, 0) << "quitting is not remembered";
  g_quitAnswer = 1;
  EXPECT_EQ(ClickButton(6), kMenuQuit);
  EXPECT_EQ(g_quitAsked, 2);
  ReleaseFadeSprite(*game_);
}

TEST_F(MenuTest, MatchKindsAreReturnedAndRemembered) {
  for (int k : {0, 1, 2}) {
    EXPECT_EQ(ClickButton(k), k);
    EXPECT_EQ(game_->title.lastAction, k);
  }
}

// ---- the flow --------------------------------------------------------------------------------

struct FlowScript {
  std::vector<MenuAction> menu;  // answers of the main menu, in turn
  std::vector<int> setup;    // answers of the player set-up
  std::vector<int> match;    // answers of the play loop
  std::vector<int> results;  // modes the results were shown for
  std::vector<int> lastGames;
  std::vector<int> playerCounts;
  int initAllRuns = 0;
  int initAllAnswer = 1;
  size_t menuAt = 0, setupAt = 0, matchAt = 0;
};
FlowScript g_flow;

MenuAction FlowMenu(TGame&) {
  return g_flow.menuAt < g_flow.menu.size() ? g_flow.menu[g_flow.menuAt++] : kMenuQuit;
}
int FlowSetup(TGame& game, TWhoIsPlaying& who, TPointer&) {
  const int answer = g_flow.setup[g_flow.setupAt++];
  if (answer == kSetupStarts) {
    // Seats 1 and 3 taken, as a click would leave them.
    for (int seat : {1, 3}) {
      who.seats[seat - 1].kind = kSeatHuman;
      RefreshSeatRow(who, game.setup, seat - 1);
    }
  }
  return answer;
}
int FlowMatch(TGame& game, int, int, int last) {
  g_flow.lastGames.push_back(last);
  g_flow.playerCounts.push_back(game.players.Count());
  return g_flow.match[g_flow.matchAt++];
}
void FlowResults(TPodium&, TGame&, int mode) {
  g_flow.results.push_back(mode);
}
int FlowInitAll(TGame& game) {
  ++g_flow.initAllRuns;
  // What the real re-initialisation does to the seats.
  InitWhoIsPlaying(game.whoIsPlaying, game.setup, game.localisation);
  return g_flow.initAllAnswer;
}

class FlowTest : public TitleTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Open(640, 480));
    game_->options.leagueGames = 5;
    for (const char* name : {"Anna", "Ben", "Cleo", "Dora"}) game_->setup.playerNames.Push(name);
    ASSERT_EQ(InitWhoIsPlaying(game_->whoIsPlaying, game_->setup, game_->localisation), 1);
    ASSERT_EQ(InitLeague(game_->league, StandingsRecordsOf(*game_)), 1);
    ASSERT_EQ(InitUpTo3(game_->upTo3, StandingsRecordsOf(*game_)), 1);
    g_flow = FlowScript{};
  }
  int Run() {
    FlowScreens screens;
    screens.mainMenu = FlowMenu;
    screens.playerSetup = FlowSetup;
    screens.playMatch = FlowMatch;
    screens.showResults = FlowResults;
    screens.initAll = FlowInitAll;
    return RunFlowWith(*game_, screens);
  }
};

TEST_F(FlowTest, MatchesOfEveryKindAndTheirResults) {
  // A league played to its end, a single game abandoned, a series played.
  g_flow.menu = {kMenuLeague, kMenuSingle, kMenuSeries, kMenuQuit};
  g_flow.setup = {kSetupStarts, kSetupStarts, kSetupStarts};
  g_flow.match = {kMatchPlayed, kMatchAbandoned, kMatchPlayed};
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(g_flow.lastGames, (std::vector<int>{5, 2, -1}));
  EXPECT_EQ(g_flow.playerCounts, (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(g_flow.results, (std::vector<int>{kModeLeague, kModeSeries}));
  EXPECT_EQ(game_->players[0].seat, 1);
  EXPECT_EQ(game_->players[1].seat, 3);
  EXPECT_EQ(game_->players[1].index, 1);
  EXPECT_EQ(g_flow.initAllRuns, 0);
}

TEST_F(FlowTest, BackInTheSetUpCreatesNoPlayers) {
  g_flow.menu = {kMenuSingle, kMenuQuit};
  g_flow.setup = {kSetupBack};
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(game_->players.Count(), 0);
  EXPECT_TRUE(g_flow.lastGames.empty());
  EXPECT_EQ(g_flow.menuAt, 2u);
}

TEST_F(FlowTest, AScreenModeChangeInitialisesAgainWithEverySeatInactive) {
  g_flow.menu = {kMenuSingle, kMenuScreenModeChanged, kMenuQuit};
  g_flow.setup = {kSetupBack};
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(g_flow.initAllRuns, 1);
  EXPECT_EQ(TakenSeatCount(game_->whoIsPlaying), 0);
  EXPECT_EQ(g_flow.menuAt, 3u);
}

TEST_F(FlowTest, AFailedReinitialisationEndsTheFlow) {
  g_flow.menu = {kMenuScreenModeChanged, kMenuSingle};
  g_flow.initAllAnswer = 0;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(g_flow.menuAt, 1u) << "no menu over released media";
}

// ---- screenshots ------------------------------------------------------------------------------

class TitleShotsTest : public TitleTest, public ::testing::WithParamInterface<Layout> {
 protected:
  std::string Png(const char* what) const {
    return std::string(QUARX_BINARY_DIR) + "/front-" + what + "-" +
           std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height) + ".png";
  }
};

TEST_P(TitleShotsTest, TheTitleWithAHoveredButtonAndTheQuitQuestion) {
  const Layout& l = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open(l.width, l.height));
  TGame& g = *game_;
  const MenuItem& single = Item(1);
  PointerAt(static_cast<int>(single.centreX), static_cast<int>(single.centreY));
  for (int i = 0; i < 12; ++i) {  // the button grows for a few frames
    DrawTitle(g.title, g);
    MenuStep(g.title, g, 1.0);
    if (i < 11) vxl::ShowScreen();
  }
  DrawPointer(g.pointer);
  EXPECT_TRUE(quarx_test::WriteWindowPng(Png("title"), l.width, l.height));
  vxl::ShowScreen();

  // The quit question over the faded title, answered "no" by a real click.
  DrawTitle(g.title, g);
  MenuStep(g.title, g, 1.0);
  FadeScreenOut(g, 0.9);
  quarx_test::FrameScript script;
  script.ClearBetweenFrames(true);
  script.Frames(4).Shot(Png("quit")).Click(g.query.noId);
  vxl::SetClearColour(-1);
  script.Attach();
  quarx::TQuery query = g.query;
  query.queryTitle = g.title.quitTitle;
  const int answer = AskQuery(g.pointer, query, g.title.quitText, g.fade.sprite, -0.2, 2);
  script.Detach();
  vxl::SetClearColour(0);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(answer, -1);
  FadeScreenIn(g);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TitleShotsTest, ::testing::Values(kLayouts[0], kLayouts[1]),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarx
