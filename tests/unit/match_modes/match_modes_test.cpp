// The league and series standings and the results podium, with the real media
// on a real window: the league's count down and its table layout, the series
// columns and wins, the podium's geometry, the places of the best three, the
// rank texts and the hand-over to the hiscore table.
//
// Font and picture heights are read from the loaded media; every position is
// then worked out from the layout rules by hand, not taken from the code.
#include "game/play/match_modes.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "game/data/hiscore.h"
#include "game/data/localisation.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/data/options.h"
#include "game/play/player.h"
#include "game/play/results.h"
#include "game/shell/game.h"
#include "runtime/app/app.h"
#include "runtime/core/files.h"
#include "runtime/core/ini.h"
#include "runtime/gfx/renderer.h"
#include "runtime/input/input.h"
#include "tests/support/back_buffer.h"
#include "tests/support/window_environment.h"

namespace quarx {
namespace {

const auto* const g_env = quarx_test::AddWindowEnvironment(quarx_test::AutoPause::kOff);

std::string Str(const vxl::StringValue& s) {
  return std::string(s.view());
}

using quarx_test::Brightest;

struct Size {
  int width, height;
};
void PrintTo(const Size& s, std::ostream* os) {
  *os << s.width << "x" << s.height;
}

// A game on a window of the given size with the real media, English words
// for the texts these screens show, and a hiscore file of its own.
class ModesTest : public ::testing::Test {
 protected:
  void Open(int width, int height) {
    previous_ = vxl::CurrentDirectory();
    ASSERT_EQ(vxl::SetCurrentDirectory(QUARX_BINARY_DIR), 1);
    vxl::SetScreen(width, height, 0);
    ASSERT_EQ(vxl::Renderer()->width, width);
    ASSERT_EQ(vxl::Renderer()->height, height);
    game_ = std::make_unique<TGame>();
    TSetup& setup = game_->setup;
    SetScreenMetrics(setup, width, height);
    setup.mediaFolder = "Media/";
    setup.archive = "Media/ProgramData.sbx";
    setup.effectsVolume = 0;
    setup.musicVolume = 0;
    vxl::StringValue error;
    int w = 0, h = 0;
    ASSERT_EQ(LoadMedia(setup, &w, &h, &error), 1) << error.c_str();
    opened_ = true;

    char folder[] = "/tmp/quarx-modes-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    setup.hiscorePath = (folder_ + "/HISCORE.INI").c_str();
    setup.platformName = "Linux (DESKTOP)";
    ASSERT_EQ(InitHiscore(game_->hiscore, setup, game_->options), 1);

    InitLocalisation(game_->localisation, 1);
    const char* const words[][2] = {{"pressbutton", "Press a button"},
                                    {"leaguegame", "League game"},
                                    {"roundstogo", "Rounds to go"},
                                    {"finalresults", "Final results"},
                                    {"upto3wins", "Up to 3 wins"},
                                    {"thewinners", "The winners"},
                                    {"rank", "Rank"}};
    for (const auto& w2 : words) AddWord(game_->localisation, w2[0], w2[1]);
  }

  void TearDown() override {
    if (opened_) ReleaseMediaTables(game_->setup);
    vxl::CloseIni();
    if (!folder_.empty()) {
      std::remove((folder_ + "/HISCORE.INI").c_str());
      std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    vxl::SetScreen(640, 480, 0);
    if (opened_) vxl::SetCurrentDirectory(previous_);
  }

  void AddPlayers(int count) {
    const char* const names[4] = {"Anna", "Ben", "Cleo", "Dora"};
    for (int i = 0; i < count; ++i) {
      game_->players.Push(CreatePlayer(game_->setup, i + 1, i, names[i]));
    }
  }

  // The height of a font of the list, as every text item in it measures.
  int FontHeight(int font) {
    TextItem item;
    item.font = font;
    item.text = "Xg";
    MeasureTextItem(game_->setup, item);
    return item.height;
  }

  TSetup& GameSetup() { return game_->setup; }

  vxl::StringValue previous_;
  bool opened_ = false;
  std::string folder_;
  std::unique_ptr<TGame> game_;
};

// ---- league ---------------------------------------------------------------------------------

class LeagueTest : public ModesTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Open(640, 480));
    ASSERT_EQ(InitLeague(league_, StandingsRecordsOf(*game_)), 1);
    LoadLeagueTexts(league_, StandingsRecordsOf(*game_));
  }

  // Whether the rounds label is drawn on a fresh frame.
  bool RoundsLabelShown() {
    vxl::ShowScreen();
    EXPECT_EQ(LeagueStep(league_, StandingsRecordsOf(*game_)), 0) << "nobody clicked";
    const TextItem& r = league_.roundsItem;
    return Brightest(static_cast<int>(r.x), static_cast<int>(r.y), r.width, r.height) > 100;
  }

  std::vector<int> SeatOrder() const {
    std::vector<int> seats;
    for (int k = 0; k < league_.rows.Count(); ++k) seats.push_back(league_.rows[k].seat);
    return seats;
  }

  TLeague league_;
};

TEST_F(LeagueTest, ALeagueOfThreeCountsDownToTheFinalResults) {
  AddPlayers(2);
  PrepareLeague(league_, StandingsRecordsOf(*game_), 3);
  EXPECT_EQ(Str(league_.titleItem.text), "LEAGUE GAME");
  EXPECT_EQ(Str(league_.roundsItem.text), "Rounds to go :");

  struct Step {
    const char* count;
    bool label;
  };
  const Step steps[] = {{"03", true}, {"02", true}, {"01", true}, {"Final results", false}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    if (i > 0) CountDownLeague(league_, StandingsRecordsOf(*game_));
    EXPECT_EQ(Str(league_.countItem.text), steps[i].count);
    EXPECT_EQ(league_.gamesLeft, 3 - i);
    // Measured and centred again each time.
    TextItem fresh = league_.countItem;
    MeasureTextItem(GameSetup(), fresh);
    EXPECT_EQ(league_.countItem.width, fresh.width);
    EXPECT_EQ(league_.countItem.x, (640 - fresh.width) / 2);
    EXPECT_EQ(RoundsLabelShown(), steps[i].label);
  }
}

TEST_F(LeagueTest, PointsAddUpAndShowAsSixDigits) {
  AddPlayers(2);
  PrepareLeague(league_, StandingsRecordsOf(*game_), 1);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(Str(league_.rows[k].pointsItem.text), "000000");
  RecordLeagueResult(league_, StandingsRecordsOf(*game_), 2, 100);
  RecordLeagueResult(league_, StandingsRecordsOf(*game_), 2, 23);
  RecordLeagueResult(league_, StandingsRecordsOf(*game_), 7, 50);  // nobody's seat: nothing
  const LeagueRow* two = nullptr;
  const LeagueRow* one = nullptr;
  for (int k = 0; k < league_.rows.Count(); ++k) {
    (league_.rows[k].seat == 2 ? two : one) = &league_.rows[k];
  }
  ASSERT_TRUE(one && two);
  EXPECT_EQ(two->points, 123);
  EXPECT_EQ(Str(two->pointsItem.text), "000123");
  EXPECT_EQ(one->points, 0);
  EXPECT_EQ(Str(one->pointsItem.text), "000000");
  // Only the last six digits are shown.
  RecordLeagueResult(league_, StandingsRecordsOf(*game_), 1, 1234567);
  EXPECT_EQ(Str(one->pointsItem.text), "234567");
}

TEST_F(LeagueTest, RankPutsTheMostPointsFirst) {
  struct Case {
    std::vector<int> scores;            // per seat 1, 2, ...
    std::vector<std::set<int>> places;  // seats top to bottom; a group may come in any order
  };
  const Case cases[] = {
      {{10, 30, 20}, {{2}, {3}, {1}}},
      {{5, 0, 0, 9}, {{4}, {1}, {2, 3}}},
      {{0, 40, 40, 1}, {{2, 3}, {4}, {1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.scores));
    game_->players = vxl::ArrayValue<TPlayer>();
    AddPlayers(static_cast<int>(c.scores.size()));
    PrepareLeague(league_, StandingsRecordsOf(*game_), 2);
    for (size_t s = 0; s < c.scores.size(); ++s) {
      RecordLeagueResult(league_, StandingsRecordsOf(*game_), static_cast<int>(s) + 1, c.scores[s]);
    }
    RankLeague(league_);
    const std::vector<int> seats = SeatOrder();
    ASSERT_EQ(seats.size(), c.scores.size());
    size_t at = 0;
    for (const std::set<int>& group : c.places) {
      EXPECT_EQ(std::set<int>(seats.begin() + at, seats.begin() + at + group.size()), group)
          << "from place " << at;
      at += group.size();
    }
    // Each place keeps its y, whoever takes it.
    for (int k = 0; k < league_.rows.Count(); ++k) {
      EXPECT_EQ(league_.rows[k].nameItem.y, league_.rowY[k]) << "place " << k;
      EXPECT_EQ(league_.rows[k].pointsItem.y, league_.rowY[k]) << "place " << k;
    }
  }
}

// Equal points share the better place and keep the seat order, whatever order
// the rows had before; the places are drawn left of the balls.
TEST_F(LeagueTest, EqualPointsSharePlacesInSeatOrder) {
  struct Case {
    std::vector<int> scores;  // per seat 1, 2, ...
    std::vector<int> seats;   // top to bottom
    std::vector<int> places;
  };
  const Case cases[] = {
      {{10, 10, 10}, {1, 2, 3}, {1, 1, 1}},
      {{0, 40, 40, 1}, {2, 3, 4, 1}, {1, 1, 3, 4}},
      {{5, 10, 10, 5}, {2, 3, 1, 4}, {1, 1, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.scores));
    game_->players = vxl::ArrayValue<TPlayer>();
    AddPlayers(static_cast<int>(c.scores.size()));
    PrepareLeague(league_, StandingsRecordsOf(*game_), 2);
    // Seat order reversed first, so the tie order cannot come from before.
    for (int s = static_cast<int>(c.scores.size()); s >= 1; --s) {
      RecordLeagueResult(league_, StandingsRecordsOf(*game_), s, 100 * s);
    }
    RankLeague(league_);
    for (int s = 1; s <= static_cast<int>(c.scores.size()); ++s) {
      RecordLeagueResult(league_, StandingsRecordsOf(*game_), s, c.scores[s - 1] - 100 * s);
    }
    RankLeague(league_);
    EXPECT_EQ(SeatOrder(), c.seats);
    vxl::ShowScreen();
    LeagueStep(league_, StandingsRecordsOf(*game_));
    for (int k = 0; k < league_.rows.Count(); ++k) {
      const LeagueRow& row = league_.rows[k];
      EXPECT_EQ(row.place, c.places[k]) << k;
      EXPECT_EQ(Str(row.placeItem.text), std::to_string(c.places[k]) + ".") << k;
      // Right-aligned left of the ball, on the row's line, and drawn.
      EXPECT_EQ(row.placeItem.x + row.placeItem.width, row.placeRight) << k;
      EXPECT_LT(row.placeRight, row.ballX - league_.rows[k].ballHeight / 2) << k;
      EXPECT_EQ(row.placeItem.y, league_.rowY[k]) << k;
      const TextItem& p = row.placeItem;
      EXPECT_GT(Brightest(static_cast<int>(p.x), static_cast<int>(p.y), p.width, p.height), 100)
          << k;
    }
  }
}

// The start-up fetches every record's texts when the language is chosen,
// before the records are laid out for the screen, and a change of the screen
// mode lays them out again without fetching texts: the standings and the
// podium keep their headings and prompts through both, laid out for the size.
TEST_F(LeagueTest, TextsFetchedBeforeTheLayoutStayThroughIt) {
  TLeague league;
  TUpTo3 series;
  TPodium podium;
  LoadLeagueTexts(league, StandingsRecordsOf(*game_));
  LoadUpTo3Texts(series, StandingsRecordsOf(*game_));
  LoadPodiumTexts(podium, game_->setup, game_->localisation);
  for (int layout = 0; layout < 2; ++layout) {
    SCOPED_TRACE(layout);
    ASSERT_EQ(InitLeague(league, StandingsRecordsOf(*game_)), 1);
    ASSERT_EQ(InitUpTo3(series, StandingsRecordsOf(*game_)), 1);
    ASSERT_EQ(InitPodium(podium, game_->setup), 1);
    AddPlayers(2);
    PrepareLeague(league, StandingsRecordsOf(*game_), 3);
    PrepareUpTo3(series, StandingsRecordsOf(*game_));
    PrepareResults(podium, ResultsRecordsOf(*game_), 1);
    game_->players = vxl::ArrayValue<TPlayer>();

    EXPECT_EQ(Str(league.titleItem.text), "LEAGUE GAME");
    EXPECT_EQ(Str(league.roundsItem.text), "Rounds to go :");
    EXPECT_EQ(Str(league.countItem.text), "03");
    EXPECT_EQ(Str(series.titleItem.text), "Up to 3 wins");
    EXPECT_EQ(Str(podium.titleItem.text), "The winners");
    EXPECT_EQ(Str(podium.entries[0].rankItem.text).substr(0, 7), "Rank : ");
    for (int i = 0; i < 3; ++i) CountDownLeague(league, StandingsRecordsOf(*game_));
    EXPECT_EQ(Str(league.countItem.text), "Final results");
    for (const TextItem* prompt : {&league.prompt, &series.prompt}) {
      EXPECT_EQ(Str(prompt->text), "Press a button");
      EXPECT_GT(prompt->width, 0);
      EXPECT_EQ(prompt->x, (640 - prompt->width) / 2);
      EXPECT_EQ(prompt->y, 480 - prompt->height);
    }
    for (const TextItem* title : {&league.titleItem, &series.titleItem, &podium.titleItem}) {
      EXPECT_GT(title->width, 0);
      EXPECT_EQ(title->x, (640 - title->width) / 2);
    }
    // Drawn: the headings and the prompt are on the screen.
    vxl::ShowScreen();
    LeagueStep(league, StandingsRecordsOf(*game_));
    for (const TextItem* item : {&league.titleItem, &league.countItem, &league.prompt}) {
      EXPECT_GT(Brightest(static_cast<int>(item->x), static_cast<int>(item->y), item->width,
                          item->height),
                100)
          << Str(item->text);
    }
  }
}

class LeagueLayoutTest : public ModesTest, public ::testing::WithParamInterface<Size> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open(GetParam().width, GetParam().height)); }
};

TEST_P(LeagueLayoutTest, RowsShareTheTableBelowTheCount) {
  const Size s = GetParam();
  TLeague league;
  ASSERT_EQ(InitLeague(league, StandingsRecordsOf(*game_)), 1);
  LoadLeagueTexts(league, StandingsRecordsOf(*game_));
  AddPlayers(4);
  PrepareLeague(league, StandingsRecordsOf(*game_), 2);

  // Title at 2 in font 2; the rounds label and the count below it in font 1.
  const int title = FontHeight(2), text = FontHeight(1);
  EXPECT_EQ(league.titleItem.y, 2);
  EXPECT_EQ(league.roundsItem.y, 2 + title);
  EXPECT_EQ(league.countItem.y, 2 + title + text);
  const int top = 2 + title + 2 * text + 8, bottom = s.height - 16;
  EXPECT_EQ(league.tableTop, top);
  EXPECT_EQ(league.tableBottom, bottom);

  const int band = (bottom - top) / 4;
  ASSERT_EQ(league.rows.Count(), 4);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const LeagueRow& row = league.rows[k];
    const int sprite = 3 * row.seat;
    const int ballWidth =
        static_cast<int>(GameSetup().sprites[sprite].width * GameSetup().screenScale);
    const int ballHeight =
        static_cast<int>(GameSetup().sprites[sprite].height * GameSetup().screenScale);
    const double y = top + k * band + (band - text) / 2.0;
    EXPECT_DOUBLE_EQ(row.nameItem.y, y);
    EXPECT_EQ(row.ballHeight, ballHeight);
    EXPECT_EQ(row.ballY,
              static_cast<int>(y + ballHeight / 2.0 - std::abs(ballHeight - text) / 2.0));
    // The place column (as wide as "8." in the text font) 8 pixels from the
    // left edge, half a text height, the ball, half a ball, the name.
    TextItem eight;
    eight.font = 1;
    eight.text = "8.";
    MeasureTextItem(GameSetup(), eight);
    EXPECT_EQ(row.placeRight, 8 + eight.width);
    const int ballLeft = 8 + eight.width + text / 2;
    EXPECT_EQ(row.ballX, ballLeft + ballWidth / 2);
    EXPECT_DOUBLE_EQ(row.nameItem.x, ballLeft + ballWidth * 1.5);
    EXPECT_EQ(row.pointsItem.x, (s.width - row.pointsItem.width) / 2);
  }
  // The prompt sits centred on the bottom edge.
  EXPECT_EQ(league.prompt.y, s.height - league.prompt.height);
  EXPECT_EQ(league.prompt.x, (s.width - league.prompt.width) / 2);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LeagueLayoutTest,
                         ::testing::Values(Size{640, 480}, Size{1440, 900}));

// ---- first to three wins ----------------------------------------------------------------------

class SeriesTest : public ModesTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Open(640, 480));
    ASSERT_EQ(InitUpTo3(series_, StandingsRecordsOf(*game_)), 1);
    LoadUpTo3Texts(series_, StandingsRecordsOf(*game_));
  }
  TUpTo3 series_;
};

TEST_F(SeriesTest, OneColumnPerPlayerAcrossTheScreen) {
  struct Case {
    int players;
    std::vector<int> ballX;
  };
  const Case cases[] = {{2, {160, 480}}, {3, {106, 319, 532}}, {4, {80, 240, 400, 560}}};
  const int half = GameSetup().sprites[3].height / 2;  // seat 1's picture, unscaled
  for (const Case& c : cases) {
    SCOPED_TRACE(c.players);
    game_->players = vxl::ArrayValue<TPlayer>();
    AddPlayers(c.players);
    PrepareUpTo3(series_, StandingsRecordsOf(*game_));
    ASSERT_EQ(series_.rows.Count(), c.players);
    const int w = 640 / c.players;
    for (int k = 0; k < c.players; ++k) {
      const SeriesRow& row = series_.rows[k];
      EXPECT_EQ(row.seat, k + 1);
      EXPECT_EQ(row.ballX, c.ballX[k]);
      EXPECT_EQ(row.ballY, 240);
      EXPECT_EQ(row.nameItem.y + row.nameItem.height, 240 - half - 4);
      EXPECT_EQ(row.winsItem.y, 240 + half + 4);
      EXPECT_EQ(row.nameItem.x, k * w + (w - row.nameItem.width) / 2);
      EXPECT_EQ(row.winsItem.x, k * w + (w - row.winsItem.width) / 2);
      EXPECT_EQ(Str(row.winsItem.text), "00");
      // The names take their seat's colours (never black on black).
      ASSERT_EQ(row.nameItem.colours.Count(), 4);
      EXPECT_EQ(row.nameItem.colours[0], SeatColoursOf(k + 1).top);
      EXPECT_EQ(row.nameItem.colours[3], SeatColoursOf(k + 1).bottom);
    }
  }
}

TEST_F(SeriesTest, ThreeWinsDecide) {
  AddPlayers(2);
  PrepareUpTo3(series_, StandingsRecordsOf(*game_));
  struct Step {
    int winner;
    const char* seat1;
    const char* seat2;
    int decided;
  };
  const Step steps[] = {{2, "00", "01", 0},
                        {1, "01", "01", 0},
                        {2, "01", "02", 0},
                        {9, "01", "02", 0},
                        {2, "01", "03", 1}};
  EXPECT_EQ(SeriesDecided(series_), 0);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.winner);
    RecordWin(series_, StandingsRecordsOf(*game_), s.winner);
    EXPECT_EQ(Str(series_.rows[0].winsItem.text), s.seat1);
    EXPECT_EQ(Str(series_.rows[1].winsItem.text), s.seat2);
    EXPECT_EQ(SeriesDecided(series_), s.decided);
  }
  // A new match starts from nothing.
  PrepareUpTo3(series_, StandingsRecordsOf(*game_));
  EXPECT_EQ(SeriesDecided(series_), 0);
  EXPECT_EQ(series_.rows[1].wins, 0);
}

// ---- podium -------------------------------------------------------------------------------

struct Geometry {
  Size size;
  int step, x, y;
};
void PrintTo(const Geometry& g, std::ostream* os) {
  PrintTo(g.size, os);
}

class PodiumGeometryTest : public ModesTest, public ::testing::WithParamInterface<Geometry> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Open(GetParam().size.width, GetParam().size.height));
  }
};

// Frames of 213 x 150: step = 213 x scale, x = (width - 3 step) / 2,
// y = height - (150 x scale) / 2 - 2.
TEST_P(PodiumGeometryTest, ThePodiumStandsCentredOnTheBottomEdge) {
  const Geometry& g = GetParam();
  ASSERT_EQ(GameSetup().sprites[kSpritePodium].width, 213);
  ASSERT_EQ(GameSetup().sprites[kSpritePodium].height, 150);
  TPodium podium;
  ASSERT_EQ(InitPodium(podium, game_->setup), 1);
  EXPECT_EQ(podium.step, g.step);
  EXPECT_EQ(podium.podiumX, g.x);
  EXPECT_EQ(podium.podiumY, g.y);
  EXPECT_EQ(podium.places, 3);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PodiumGeometryTest,
                         ::testing::Values(Geometry{{640, 480}, 213, 0, 403},
                                           Geometry{{1440, 900}, 340, 210, 778},
                                           Geometry{{480, 640}, 159, 1, 582}));

class PodiumTest : public ModesTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Open(640, 480));
    ASSERT_EQ(InitPodium(podium_, game_->setup), 1);
    LoadPodiumTexts(podium_, game_->setup, game_->localisation);
  }

  void Play(const std::vector<int>& matchScores) {
    AddPlayers(static_cast<int>(matchScores.size()));
    for (size_t i = 0; i < matchScores.size(); ++i) game_->players[i].matchScore = matchScores[i];
  }

  // Writes table `table` of the hiscore file with the given scores, rows
  // named "s<i>".
  void StoreTable(int table, const std::vector<int>& scores) {
    std::string text = "[" + std::to_string(table) + "]\r\n";
    for (size_t i = 0; i < scores.size(); ++i) {
      const std::string n = std::to_string(i);
      text += "NAME" + n + "=s" + n + "\r\nSCORE" + n + "=" + std::to_string(scores[i]) + "\r\n";
    }
    FILE* f = std::fopen(GameSetup().hiscorePath.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }

  std::vector<std::string> NamesOfTable(int table) {
    vxl::ArrayValue<HiscoreRow> rows;
    EXPECT_EQ(TransferTable(game_->hiscore, GameSetup(), TableTransfer::kRead, kHiscoreLocal, table,
                            rows),
              1);
    std::vector<std::string> names;
    for (int i = 0; i < rows.Count(); ++i) names.push_back(Str(rows[i].name));
    return names;
  }

  // The pixels of one block's column, top to bottom, of a fresh frame of
  // the results screen.
  std::vector<unsigned char> Column(int x) {
    vxl::ShowScreen();
    DrawResults(podium_, ResultsRecordsOf(*game_));
    const int height = vxl::Renderer()->height;
    std::vector<unsigned char> rgba(static_cast<size_t>(podium_.step) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, 0, podium_.step, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }

  TPodium podium_;
};

TEST_F(PodiumTest, AFrameWidthThatIsNoMultipleOfThePlacesFails) {
  const struct { int width, result; } cases[] = {{213, 1}, {100, 0}, {99, 1}, {101, 0}};
  for (const auto& c : cases) {
    GameSetup().sprites[kSpritePodium].width = c.width;
    TPodium podium;
    EXPECT_EQ(InitPodium(podium, game_->setup), c.result) << c.width;
  }
}

TEST_F(PodiumTest, TheBestThreeStandOnTheMiddleLeftAndRightBlocks) {
  Play({10, 30, 20, 5});  // seats 1-4
  PrepareResults(podium_, ResultsRecordsOf(*game_), 1);
  ASSERT_EQ(podium_.entries.Count(), 4);
  const int seats[4] = {2, 3, 1, 4};
  const int blocks[3] = {1, 0, 2};
  // The podium picture stands centred on y 403 at scale 1, rows 328-477; its
  // blocks' top faces begin at rows 4 (first), 46 (second) and 74 (third):
  // y 332, 374 and 402. The rank stands 4 pixels above its block.
  const int blockTops[3] = {332, 374, 402};
  const int scoreHeight = FontHeight(2), textHeight = FontHeight(1);  // class 0 at 640
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const PodiumEntry& e = podium_.entries[k];
    EXPECT_EQ(e.seat, seats[k]);
    EXPECT_EQ(e.place, k + 1);
    if (k == 3) continue;  // fourth: not on the podium
    const int p = blocks[k];
    const int left = podium_.podiumX + p * podium_.step;
    EXPECT_EQ(e.ballX, left + podium_.step / 2);
    EXPECT_EQ(e.rankItem.y, blockTops[k] - 4 - textHeight);
    EXPECT_EQ(e.scoreItem.y, e.rankItem.y - scoreHeight);
    EXPECT_EQ(e.nameItem.y, e.scoreItem.y - textHeight);
    EXPECT_EQ(e.placeItem.y, e.nameItem.y);
    EXPECT_EQ(Str(e.placeItem.text), std::to_string(k + 1) + ".");
    const int ballHeight = GameSetup().sprites[3 * e.seat].height;
    EXPECT_EQ(e.ballY, e.nameItem.y - ballHeight / 2 - 14);
    for (const TextItem* item : {&e.rankItem, &e.scoreItem}) {
      EXPECT_EQ(item->x, left + (podium_.step - item->width) / 2);
    }
    // "1. NAME" centred as one line, a quarter of the font height between.
    const int line = e.placeItem.width + textHeight / 4 + e.nameItem.width;
    EXPECT_EQ(e.placeItem.x, left + (podium_.step - line) / 2);
    EXPECT_EQ(e.nameItem.x, e.placeItem.x + e.placeItem.width + textHeight / 4);
  }
}

// Equal match scores share the better place, keep the seat order and stand on
// blocks of the same height: the block drawn is the one of the shared place.
TEST_F(PodiumTest, EqualScoresSharePlacesInSeatOrder) {
  struct Case {
    std::vector<int> scores;  // seats 1, 2, ...
    std::vector<int> seats;   // best first
    std::vector<int> places;
  };
  const Case cases[] = {
      {{10, 10, 10}, {1, 2, 3}, {1, 1, 1}},
      {{5, 10, 10}, {2, 3, 1}, {1, 1, 3}},
      {{20, 10, 10, 5}, {1, 2, 3, 4}, {1, 2, 2, 4}},
      {{7, 7, 9, 7}, {3, 1, 2, 4}, {1, 2, 2, 2}},
  };
  // Block tops at 640 x 480 by place (see above); block centres by position.
  const int topOfPlace[4] = {0, 332, 374, 402};
  const int blocks[3] = {1, 0, 2};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.scores));
    game_->players = vxl::ArrayValue<TPlayer>();
    Play(c.scores);
    PrepareResults(podium_, ResultsRecordsOf(*game_), 1);
    ASSERT_EQ(podium_.entries.Count(), static_cast<int>(c.seats.size()));
    for (int k = 0; k < podium_.entries.Count(); ++k) {
      const PodiumEntry& e = podium_.entries[k];
      EXPECT_EQ(e.seat, c.seats[k]) << k;
      EXPECT_EQ(e.place, c.places[k]) << k;
      EXPECT_EQ(Str(e.placeItem.text), std::to_string(c.places[k]) + ".") << k;
      if (k >= 3) continue;
      const int top = topOfPlace[c.places[k]];
      EXPECT_EQ(e.rankItem.y + e.rankItem.height, top - 4) << k;
      // Drawn: the block under the entry begins at its place's top, so a row
      // just below it is marble (bright) and a row just above it is the
      // blue background.
      const std::vector<unsigned char> column = Column(podium_.podiumX + blocks[k] * podium_.step);
      const int x = podium_.step / 2;
      auto red = [&](int y) {
        const int h = vxl::Renderer()->height;
        return column[(static_cast<size_t>(h - 1 - y) * podium_.step + x) * 4];
      };
      EXPECT_GT(red(top + 14), 120) << "no block at y " << top + 14 << " under entry " << k;
      EXPECT_LT(red(top - 3), 40) << "a block above y " << top << " under entry " << k;
    }
  }
}

// No text of an entry covers a block, nor leaves the screen, at any size the
// options offer: drawn without its texts, every text's rectangle is still the
// bare blue background.
class PodiumTextsTest : public ModesTest, public ::testing::WithParamInterface<Size> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Open(GetParam().width, GetParam().height)); }
};

TEST_P(PodiumTextsTest, NoTextCoversABlock) {
  const Size size = GetParam();
  TPodium podium;
  ASSERT_EQ(InitPodium(podium, game_->setup), 1);
  LoadPodiumTexts(podium, game_->setup, game_->localisation);
  const char* const names[4] = {"WWWWW", "Ben", "MMMMM", "Dora"};
  for (const std::vector<int>& scores :
       {std::vector<int>{30, 20, 10}, {10, 10, 10}, {20, 10, 10}, {5, 99, 5, 7}}) {
    SCOPED_TRACE(::testing::PrintToString(scores));
    game_->players = vxl::ArrayValue<TPlayer>();
    for (size_t i = 0; i < scores.size(); ++i) {
      game_->players.Push(CreatePlayer(game_->setup, int(i) + 1, int(i), names[i]));
      game_->players[int(i)].matchScore = scores[i];
    }
    PrepareResults(podium, ResultsRecordsOf(*game_), 1);
    TPodium bare = podium;
    for (int k = 0; k < bare.entries.Count(); ++k) {
      PodiumEntry& e = bare.entries[k];
      for (TextItem* item : {&e.rankItem, &e.scoreItem, &e.nameItem, &e.placeItem}) {
        item->text = "";
      }
    }
    vxl::ShowScreen();
    DrawResults(bare, ResultsRecordsOf(*game_));
    const int height = vxl::Renderer()->height;
    std::vector<unsigned char> rgba(static_cast<size_t>(size.width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int k = 0; k < 3 && k < podium.entries.Count(); ++k) {
      const PodiumEntry& e = podium.entries[k];
      for (const TextItem* item : {&e.rankItem, &e.scoreItem, &e.nameItem, &e.placeItem}) {
        SCOPED_TRACE(Str(item->text));
        const int x0 = static_cast<int>(item->x), y0 = static_cast<int>(item->y);
        ASSERT_GE(x0, 0);
        ASSERT_GE(y0, 0);
        ASSERT_LE(x0 + item->width, size.width);
        ASSERT_LE(y0 + item->height, height);
        int reddest = 0;
        for (int y = y0; y < y0 + item->height; ++y) {
          for (int x = x0; x < x0 + item->width; ++x) {
            reddest = std::max<int>(
                reddest, rgba[(static_cast<size_t>(height - 1 - y) * size.width + x) * 4]);
          }
        }
        EXPECT_LT(reddest, 40) << "entry " << k << " covers a block";
      }
    }
  }
}

// Every size the options offer.
INSTANTIATE_TEST_SUITE_P(OfferedSizes, PodiumTextsTest,
                         ::testing::Values(Size{640, 480}, Size{800, 600}, Size{1024, 768},
                                           Size{1280, 768}, Size{1440, 900}));

TEST_F(PodiumTest, TwoPlayersLeaveTheRightBlockEmpty) {
  Play({4, 9});
  PrepareResults(podium_, ResultsRecordsOf(*game_), 1);
  ASSERT_EQ(podium_.entries.Count(), 2);
  EXPECT_EQ(podium_.entries[0].seat, 2);
  EXPECT_EQ(podium_.entries[1].seat, 1);
  EXPECT_EQ(podium_.entries[0].ballX, podium_.podiumX + podium_.step + podium_.step / 2);
  EXPECT_EQ(podium_.entries[1].ballX, podium_.podiumX + podium_.step / 2);

  // Drawn, the right block's column looks exactly as with nobody on the
  // podium; a third player would change it.
  const int x = podium_.podiumX + 2 * podium_.step;
  const std::vector<unsigned char> two = Column(x);
  podium_.entries = vxl::ArrayValue<PodiumEntry>();
  EXPECT_TRUE(Column(x) == two) << "something stands on the right block";
  game_->players = vxl::ArrayValue<TPlayer>();
  Play({4, 9, 1});
  PrepareResults(podium_, ResultsRecordsOf(*game_), 1);
  EXPECT_FALSE(Column(x) == two) << "the check sees a third player";
}

// The match's winner stands on the top block whatever the points say: in a
// single game the last one standing, in a series the one with three wins
// (the rest by wins), in a league the standings' order. Equal standing goes
// by the points, equal points too share the place. Orders worked out by hand.
TEST_F(PodiumTest, TheMatchsWinnerStandsOnTheTopBlock) {
  struct Case {
    const char* name;
    int mode;
    std::vector<int> scores;  // match points, seats 1, 2, ...
    std::vector<int> verdict; // single: alive; series: wins; league: league points
    std::vector<int> seats;   // best first
    std::vector<int> places;
  };
  const Case cases[] = {
      {"single, the survivor with the fewest points", kModeSingle, {500, 300, 200}, {0, 0, 1},
       {3, 1, 2}, {1, 2, 3}},
      {"single, losers level on points", kModeSingle, {100, 100, 50, 40}, {0, 0, 0, 1},
       {4, 1, 2, 3}, {1, 2, 2, 4}},
      {"single, no sole survivor: points", kModeSingle, {10, 30}, {1, 1}, {2, 1}, {1, 2}},
      {"series won 3-0 on fewer points", kModeSeries, {900, 400}, {0, 3}, {2, 1}, {1, 2}},
      {"series, the rest by wins then points", kModeSeries, {100, 50, 300, 400}, {1, 3, 1, 0},
       {2, 3, 1, 4}, {1, 2, 3, 4}},
      {"series, level wins and points share", kModeSeries, {100, 50, 100}, {1, 3, 1}, {2, 1, 3},
       {1, 2, 2}},
      {"league table, not the points", kModeLeague, {300, 100, 200}, {10, 30, 20}, {2, 3, 1},
       {1, 2, 3}},
      {"league, level in the table: points", kModeLeague, {100, 300, 200}, {20, 20, 30}, {3, 2, 1},
       {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    game_->players = vxl::ArrayValue<TPlayer>();
    Play(c.scores);
    const int n = static_cast<int>(c.scores.size());
    ASSERT_EQ(InitLeague(game_->league, StandingsRecordsOf(*game_)), 1);
    ASSERT_EQ(InitUpTo3(game_->upTo3, StandingsRecordsOf(*game_)), 1);
    PrepareLeague(game_->league, StandingsRecordsOf(*game_), 1);
    PrepareUpTo3(game_->upTo3, StandingsRecordsOf(*game_));
    for (int k = 0; k < n; ++k) {
      const int seat = k + 1;
      if (c.mode == kModeSingle) game_->players[k].alive = c.verdict[k];
      if (c.mode == kModeSeries) {
        for (int w = 0; w < c.verdict[k]; ++w) RecordWin(game_->upTo3, StandingsRecordsOf(*game_), seat);
      }
      if (c.mode == kModeLeague) {
        RecordLeagueResult(game_->league, StandingsRecordsOf(*game_), seat, c.verdict[k]);
      }
    }
    RankLeague(game_->league);
    PrepareResults(podium_, ResultsRecordsOf(*game_), c.mode);
    ASSERT_EQ(podium_.entries.Count(), n);
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(podium_.entries[k].seat, c.seats[k]) << k;
      EXPECT_EQ(podium_.entries[k].place, c.places[k]) << k;
    }
    // The first entry stands on the middle block.
    EXPECT_EQ(podium_.entries[0].ballX, podium_.podiumX + podium_.step + podium_.step / 2);
  }
}

// The hiscore table is no podium: results enter it by their points, equal
// points in seat order, as they always did, whoever won the match.
TEST_F(PodiumTest, TheWinnerFirstLeavesTheHiscoreOrderAlone) {
  // A series won by Ben with Anna's points: Ben on top, Anna entered first.
  Play({70, 70, 90});
  ASSERT_EQ(InitUpTo3(game_->upTo3, StandingsRecordsOf(*game_)), 1);
  PrepareUpTo3(game_->upTo3, StandingsRecordsOf(*game_));
  for (int w = 0; w < 3; ++w) RecordWin(game_->upTo3, StandingsRecordsOf(*game_), 2);
  PrepareResults(podium_, ResultsRecordsOf(*game_), kModeSeries);
  ASSERT_EQ(podium_.entries.Count(), 3);
  EXPECT_EQ(podium_.entries[0].seat, 2);
  EXPECT_EQ(podium_.entries[1].seat, 3);
  EXPECT_EQ(podium_.entries[2].seat, 1);
  const std::vector<std::string> names = NamesOfTable(kModeSeries);
  EXPECT_EQ(names[0], "Cleo");
  EXPECT_EQ(names[1], "Anna");
  EXPECT_EQ(names[2], "Ben");
  // Each entry carries its own position.
  EXPECT_EQ(podium_.entries[0].hiscorePosition, 3);
  EXPECT_EQ(podium_.entries[1].hiscorePosition, 1);
  EXPECT_EQ(podium_.entries[2].hiscorePosition, 2);
}

TEST_F(PodiumTest, TheOrderComesFromTheScoreNotItsSixDigits) {
  Play({999999, 1000005});
  PrepareResults(podium_, ResultsRecordsOf(*game_), 1);
  ASSERT_EQ(podium_.entries.Count(), 2);
  EXPECT_EQ(podium_.entries[0].matchScore, 1000005);
  EXPECT_EQ(Str(podium_.entries[0].scoreItem.text), "000005");
  EXPECT_EQ(podium_.entries[1].matchScore, 999999);
  EXPECT_EQ(Str(podium_.entries[1].scoreItem.text), "999999");
  // The hiscore table gets them in that order too.
  EXPECT_EQ(podium_.entries[0].hiscorePosition, 1);
  EXPECT_EQ(podium_.entries[1].hiscorePosition, 2);
  const std::vector<std::string> names = NamesOfTable(1);
  EXPECT_EQ(names[0], "Ben");
  EXPECT_EQ(names[1], "Anna");
}

TEST_F(PodiumTest, RankTextsShowThePositionOrDashes) {
  // Table 1 holds 100, 96, ..., 4: 93 enters below 96 (rank 3); 4 equals the
  // last row and stays out.
  std::vector<int> scores;
  for (int s = 100; s >= 4; s -= 4) scores.push_back(s);
  ASSERT_NO_FATAL_FAILURE(StoreTable(1, scores));
  Play({4, 93});
  PrepareResults(podium_, ResultsRecordsOf(*game_), 1);
  ASSERT_EQ(podium_.entries.Count(), 2);
  EXPECT_EQ(Str(podium_.entries[0].rankItem.text), "Rank : 03");
  EXPECT_EQ(podium_.entries[0].hiscorePosition, 3);
  EXPECT_EQ(Str(podium_.entries[1].rankItem.text), "Rank : --");
  EXPECT_EQ(podium_.entries[1].hiscorePosition, -1);
}

TEST_F(PodiumTest, TheModeIsTheTableAndEachPositionIsTheRank) {
  for (int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    game_->players = vxl::ArrayValue<TPlayer>();
    Play({20 + mode, 70, 50});
    PrepareResults(podium_, ResultsRecordsOf(*game_), mode);
    const std::vector<std::string> names = NamesOfTable(mode);
    ASSERT_EQ(podium_.entries.Count(), 3);
    for (int k = 0; k < 3; ++k) {
      const PodiumEntry& e = podium_.entries[k];
      ASSERT_GE(e.hiscorePosition, 1);
      EXPECT_EQ(names[e.hiscorePosition - 1], Str(e.nameItem.text)) << k;
    }
  }
  // The single-game table was never touched.
  EXPECT_EQ(NamesOfTable(1)[0], "-----");
}

// A whole results frame reads the mouse itself: the left button's release,
// made on the X server, is reported by the frame that sees it, and only then.
TEST_F(PodiumTest, AFrameReportsTheLeftClickOfItsUpdate) {
  Play({4, 9});
  PrepareResults(podium_, ResultsRecordsOf(*game_), 1);
  auto buttonDown = [] { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(1)) != 0; };
  auto xdo = [](const char* args) {
    return std::system((std::string("xdotool ") + args + " >/dev/null 2>&1").c_str());
  };
  vxl::WarpMouse(320, 240);
  ResetPointer(game_->pointer, -1, -1, 0);
  EXPECT_EQ(ResultsFrame(podium_, ResultsRecordsOf(*game_)), 0);
  ASSERT_EQ(xdo("mousedown 1"), 0);
  int clicks = 0, frames = 0;
  for (; frames < 300 && !buttonDown(); ++frames) clicks += ResultsFrame(podium_, ResultsRecordsOf(*game_));
  ASSERT_TRUE(buttonDown());
  clicks += ResultsFrame(podium_, ResultsRecordsOf(*game_));  // an update sees the button held
  EXPECT_EQ(clicks, 0) << "no click while the button is held";
  ASSERT_EQ(xdo("mouseup 1"), 0);
  int clicked = 0;
  for (frames = 0; frames < 300 && !clicked; ++frames) {
    clicked = ResultsFrame(podium_, ResultsRecordsOf(*game_));
  }
  EXPECT_EQ(clicked, 1) << "the release is a click";
  EXPECT_EQ(ResultsFrame(podium_, ResultsRecordsOf(*game_)), 0) << "reported once";
}

}  // namespace
}  // namespace quarx
