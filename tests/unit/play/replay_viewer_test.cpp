// The replay viewer's list, messages and game ends on a real window with the
// real media: the order of a folder of good and broken records, the match
// kinds in the player's language, a broken record's message wrapped to fit
// the narrowest and a wide screen, and the winner shown at a game's end; a
// take-back shown as one captioned step, the reasons of a broken record and
// the controls in all five languages, the list laid out for the screen, the
// panels without their menu sign, the game buttons greyed where there is no
// such game, and a record cut short listed and played as far as it goes.
#include "game/play/replay_viewer.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/data/localisation.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/play/board.h"
#include "game/play/player.h"
#include "game/shell/game.h"
#include "game/ui/pointer.h"
#include "gui/pebbl.h"
#include "runtime/core/files.h"
#include "runtime/core/ini.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/renderer.h"
#include "tests/support/window_environment.h"

namespace quarx {
namespace {

const auto* const g_env = quarx_test::AddWindowEnvironment(quarx_test::AutoPause::kOff);

// Two humans on the 11 x 7 board with the original movement system: seat 1
// drops in the corner, seat 2 beside it, seat 1's second ball explodes the
// corner into both neighbours and takes seat 2's only ball: seat 2 is out and
// seat 1 has won after three moves.
std::string Record(const std::string& mode, const std::string& date) {
  return "version 1\ndate " + date + "\nmode " + mode +
         "\nseat 1 human \"Anna\"\nseat 2 human \"Ben\"\nscreen 640 480\nplayers 2\n"
         "system original\nweapons on\ngame 0\ndrop 0 0\ndrop 1 0\ndrop 0 0\n";
}

class ReplayViewerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
    if (game_) game_->players = vxl::ArrayValue<TPlayer>();
    if (opened_) {
      ReleasePointer(game_->pointer);
      ReleaseMediaTables(game_->setup);
      vxl::SetCurrentDirectory(previous_);
    }
    vxl::CloseIni();
    if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
    vxl::SetScreen(640, 480, 0);
  }

  void Open(int width, int height) {
    previous_ = vxl::CurrentDirectory();
    ASSERT_EQ(vxl::SetCurrentDirectory(QUARX_BINARY_DIR), 1);
    vxl::SetScreen(width, height, 0);
    ASSERT_EQ(vxl::Renderer()->width, width);
    game_ = std::make_unique<TGame>();
    TSetup& setup = game_->setup;
    SetScreenMetrics(setup, width, height);
    game_->screenWidth = width;
    game_->screenHeight = height;
    setup.mediaFolder = "Media/";
    setup.archive = "Media/ProgramData.sbx";
    setup.effectsVolume = 0;
    setup.musicVolume = 0;
    vxl::StringValue error;
    int w = 0, h = 0;
    ASSERT_EQ(LoadMedia(setup, &w, &h, &error), 1) << error.c_str();
    AnchorSpritesTopLeft(setup);
    opened_ = true;
    InitLocalisation(game_->localisation, 1);
    ASSERT_EQ(InitPointer(game_->pointer, setup), 1);
    pebbl_set_control_height(24);
    UseFixedFont(setup, 0);
    char folder[] = "/tmp/quarx-replays-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }

  void Write(const std::string& name, const std::string& text) {
    FILE* f = std::fopen((folder_ + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  // The play screen for `text` (a record) on the board, with its players.
  void Play(const std::string& text, TReplayPlayback* p) {
    TGame& game = *game_;
    game.options.allowWeaponry = 1;
    game.options.movementSystem = kOriginal;
    ASSERT_EQ(InitBoard(game.board, game.setup), 1);
    LoadBoardTexts(game.board, game.localisation);
    std::string error;
    ASSERT_TRUE(ParseMatchRecord(text, &record_, &error)) << error;
    CreateRecordPlayers(record_, MatchRecordsOf(game));
    ASSERT_TRUE(OpenPlayback(*p, record_, game.board, &error)) << error;
  }

  // The words of one of the game's languages, from the shipped file.
  void Speak(const char* code) {
    InitLocalisation(game_->localisation, 1);
    ASSERT_EQ(LoadLanguage(game_->localisation, "Media/Language.INI", code), 1) << code;
  }

  std::string Cells() {
    std::string s;
    const rules::Match& m = game_->board.match;
    for (int row = 0; row < m.rows; ++row) {
      for (int column = 0; column < m.columns; ++column) {
        const rules::Cell& c = m.at(column, row);
        if (c.count > 0) {
          s += std::to_string(column) + "," + std::to_string(row) + ":" + std::to_string(c.owner) +
               "x" + std::to_string(c.count) + " ";
        }
      }
    }
    return s;
  }

  MatchRecord record_;
  std::unique_ptr<TGame> game_;
  std::string folder_;
  vxl::StringValue previous_;
  bool opened_ = false;
};

TEST_F(ReplayViewerTest, MatchesComeNewestFirstAndBrokenFilesAfterThem) {
  ASSERT_NO_FATAL_FAILURE(Open(640, 480));
  const std::string broken = "version 1\ndate 2026-12-20 09:00:00\nmode single\ndr 0 0\n";
  Write("2026-12-01_08-00-00_single.qrec", Record("single", "2026-12-01 08:00:00"));
  Write("2026-12-20_09-00-00_single.qrec", broken);  // the newest name of all
  Write("2026-12-13_14-05-09_series.qrec", Record("series", "2026-12-13 14:05:09"));
  Write("zz-broken.qrec", broken);  // sorts above every date in byte order
  Write("mine.qrec", Record("league", "2026-12-30 10:00:00"));  // renamed by hand
  Write("2025-01-02_03-04-05_league.qrec", Record("league", "2025-01-02 03:04:05"));

  // The words of the French game for the three kinds of match.
  AddWord(game_->localisation, "singlegame", "Partie simple");
  AddWord(game_->localisation, "upto3", "Premier a trois");
  AddWord(game_->localisation, "leaguegame", "Championnat");
  TReplayViewer viewer;
  ASSERT_EQ(LoadReplayList(viewer, folder_, &game_->localisation), 6);
  const char* const order[] = {"2026-12-13_14-05-09_series.qrec", "2026-12-01_08-00-00_single.qrec",
                               "2025-01-02_03-04-05_league.qrec", "mine.qrec",
                               "2026-12-20_09-00-00_single.qrec", "zz-broken.qrec"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(viewer.entries[i].file, order[i]) << i;
    EXPECT_EQ(viewer.entries[i].readable, i < 4) << i;
  }
  EXPECT_EQ(std::string(viewer.entries[0].line.c_str()),
            "2026-12-13 14:05:09  Premier a trois  Anna, Ben  > Anna");
  EXPECT_EQ(std::string(viewer.entries[1].line.c_str()),
            "2026-12-01 08:00:00  Partie simple  Anna, Ben  > Anna");
  EXPECT_EQ(std::string(viewer.entries[2].line.c_str()),
            "2025-01-02 03:04:05  Championnat  Anna, Ben  > Anna");

  // Without words the record's own word stays.
  EXPECT_EQ(std::string(RecordModeText(nullptr, "series").c_str()), "series");
  EXPECT_EQ(std::string(RecordModeText(&game_->localisation, "league").c_str()), "Championnat");
}

// Every line fits the screen (a margin each side), no word is lost or split
// while words fit a line, and a text too long for the lines ends in "...".
TEST_F(ReplayViewerTest, ABrokenRecordsMessageFitsTheScreen) {
  const std::string message =
      "2026-12-13_14-05-09_series.qrec: Cet enregistrement est illisible (line 83: unknown "
      "command \"dr\")";
  for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1440, 900}}) {
    SCOPED_TRACE(width);
    ASSERT_NO_FATAL_FAILURE(Open(width, height));
    const TSetup& setup = game_->setup;
    const auto widthOf = [&](const std::string& s) {
      TextItem item;
      PlainItem(item, s.c_str(), 0, 0);
      MeasureTextItem(setup, item);
      return item.width;
    };
    const std::vector<std::string> lines = ReplayStatusLines(setup, message);
    std::string joined;
    for (const std::string& line : lines) {
      EXPECT_LE(widthOf(line), width - 16) << line;
      EXPECT_GT(widthOf(line), 0) << line;
      joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, message);
    // One line where it fits; more where it does not.
    EXPECT_EQ(lines.size() > 1, widthOf(message) > width - 16) << widthOf(message);

    // A name with no blank, wider than the screen, is cut between bytes; far
    // too much text ends in "..." on the last line kept.
    const std::string longName(400, 'W');
    const std::vector<std::string> cut = ReplayStatusLines(setup, longName + ".qrec: " + message);
    ASSERT_LE(cut.size(), 3u);
    for (const std::string& line : cut) EXPECT_LE(widthOf(line), width - 16) << line;
    EXPECT_EQ(cut[0].find_first_not_of('W'), std::string::npos);
    EXPECT_EQ(cut.back().substr(cut.back().size() - 3), "...");
    TearDown();
    opened_ = false;
    folder_.clear();
  }
}

TEST_F(ReplayViewerTest, TheWinnerIsShownAtTheGamesEndOnly) {
  ASSERT_NO_FATAL_FAILURE(Open(640, 480));
  AddWord(game_->localisation, "winner", "Gagnant");
  TGame& game = *game_;
  game.options.allowWeaponry = 1;
  game.options.movementSystem = kOriginal;
  ASSERT_EQ(InitBoard(game.board, game.setup), 1);
  LoadBoardTexts(game.board, game.localisation);
  MatchRecord record;
  std::string error;
  ASSERT_TRUE(ParseMatchRecord(Record("single", "2026-12-01 08:00:00"), &record, &error)) << error;
  const MatchRecords m = MatchRecordsOf(game);
  CreateRecordPlayers(record, m);
  TReplayPlayback p;
  ASSERT_TRUE(OpenPlayback(p, record, game.board, &error)) << error;

  for (int position : {0, 2}) {
    ShowPlaybackPosition(p, m, 0, position);
    EXPECT_EQ(p.banner.seat, 0) << position;
  }
  ShowPlaybackPosition(p, m, 0, 3);
  EXPECT_EQ(p.current, -1);
  EXPECT_EQ(p.banner.seat, 1);
  EXPECT_EQ(std::string(p.banner.textItem.text.c_str()), "Gagnant: Anna");
  // Back a move: the game is on again and the banner gone.
  ShowPlaybackPosition(p, m, 0, 2);
  EXPECT_EQ(p.banner.seat, 0);
  m.players = vxl::ArrayValue<TPlayer>();
}


// Game 1 of a record with take-backs, seat 1 (player 0) first:
//   1 drop 0 0 (seat 1)   2 drop 5 3 (seat 2)   3 undo: seat 2's ball gone,
//   seat 2 to move        4 drop 10 6 (seat 2)  5 drop 1 1 (seat 1)
//   6 undo  7 undo: both gone, seat 2 to move again   8 drop 2 2 (seat 2)
// The stops are the positions 0-5, 7 and 8 (6 lies inside the second
// take-back); five moves were played, the undo lines count none.
const char* const kTakeBacks =
    "game 0\ndrop 0 0\ndrop 5 3\nundo\ndrop 10 6\ndrop 1 1\nundo\nundo\ndrop 2 2\n";

TEST_F(ReplayViewerTest, ATakeBackIsOneCaptionedStepAndNotCountedAsAMove) {
  ASSERT_NO_FATAL_FAILURE(Open(640, 480));
  ASSERT_NO_FATAL_FAILURE(Speak("en"));
  TReplayPlayback p;
  const std::string header = Record("single", "2026-12-01 08:00:00");
  ASSERT_NO_FATAL_FAILURE(Play(header.substr(0, header.find("game 0")) + kTakeBacks, &p));
  const MatchRecords m = MatchRecordsOf(*game_);
  const PlaybackTexts t = LoadPlaybackTexts(game_->localisation);
  ASSERT_EQ(p.movesInGame, std::vector<int>{5});

  struct Stop {
    int position, played, takenBack, current;
    const char* cells;
    const char* status;
  } stops[] = {
      {0, 0, 0, 0, "", "Game 1/1  Move 0/5  x1"},
      {1, 1, 0, 1, "0,0:1x1 ", "Game 1/1  Move 1/5  x1"},
      {2, 2, 0, 0, "0,0:1x1 5,3:2x1 ", "Game 1/1  Move 2/5  x1"},
      {3, 2, 1, 1, "0,0:1x1 ", "Game 1/1  Move 2/5  x1  - Move taken back"},
      {4, 3, 0, 0, "0,0:1x1 10,6:2x1 ", "Game 1/1  Move 3/5  x1"},
      {5, 4, 0, 1, "0,0:1x1 1,1:1x1 10,6:2x1 ", "Game 1/1  Move 4/5  x1"},
      {7, 4, 2, 1, "0,0:1x1 ", "Game 1/1  Move 4/5  x1  - 2 moves taken back"},
      {8, 5, 0, 0, "0,0:1x1 2,2:2x1 ", "Game 1/1  Move 5/5  x1"},
  };
  // Forward, a step at a time, as the button makes it: moves run their
  // (empty) chains on the screen, take-backs come at once.
  ShowPlaybackPosition(p, m, 0, 0);
  for (size_t k = 0; k < std::size(stops); ++k) {
    const Stop& s = stops[k];
    SCOPED_TRACE(s.position);
    if (k > 0) {
      StepPlaybackForward(p, m);
      for (int frame = 0; frame < 100 && p.animating; ++frame) StepPlaybackForward(p, m);
    }
    EXPECT_FALSE(p.animating);
    EXPECT_EQ(p.position, s.position);
    EXPECT_EQ(p.movesPlayed, s.played);
    EXPECT_EQ(p.takenBack, s.takenBack);
    EXPECT_EQ(p.current, s.current);
    EXPECT_EQ(Cells(), s.cells);
    EXPECT_EQ(PlaybackStatus(p, t), s.status);
  }
  // Back, a step at a time: every stop again, exactly, in one jump each.
  for (int k = static_cast<int>(std::size(stops)) - 2; k >= 0; --k) {
    const Stop& s = stops[k];
    SCOPED_TRACE(s.position);
    StepPlaybackBack(p, m);
    EXPECT_FALSE(p.animating);
    EXPECT_EQ(p.position, s.position);
    EXPECT_EQ(p.movesPlayed, s.played);
    EXPECT_EQ(p.current, s.current);
    EXPECT_EQ(Cells(), s.cells);
    EXPECT_EQ(PlaybackStatus(p, t), s.status);
  }
  EXPECT_EQ(NextPlaybackStop(p, 0, 5), 7);
  EXPECT_EQ(PreviousPlaybackStop(p, 0, 7), 5);
  EXPECT_EQ(NextPlaybackStop(p, 0, 8), 8);
  EXPECT_EQ(PreviousPlaybackStop(p, 0, 0), 0);
}

// A seat leaving an online match is one step, shown at once and captioned
// with its name; its balls go and its panel shows it out. Ben (seat 2) leaves
// on Anna's turn, so Anna still moves; Cleo (seat 3) leaves on her own turn
// and Anna, the last one in, has won.
TEST_F(ReplayViewerTest, ASeatLeavingIsOneCaptionedStep) {
  ASSERT_NO_FATAL_FAILURE(Open(640, 480));
  ASSERT_NO_FATAL_FAILURE(Speak("en"));
  TReplayPlayback p;
  ASSERT_NO_FATAL_FAILURE(Play("version 1\ndate 2026-12-14 08:00:00\nmode single\n"
                               "seat 1 human \"Anna\"\nseat 2 human \"Ben\"\n"
                               "seat 3 human \"Cleo\"\nscreen 640 480\nplayers 3\n"
                               "system original\nweapons on\ngame 0\ndrop 0 0\ndrop 5 3\n"
                               "drop 10 6\nleave 2\ndrop 1 1\nleave 3\n",
                               &p));
  const MatchRecords m = MatchRecordsOf(*game_);
  const PlaybackTexts t = LoadPlaybackTexts(game_->localisation);
  struct Stop {
    int position, current;
    const char* cells;
    const char* status;
    int alive[3];
  } stops[] = {
      {1, 1, "0,0:1x1 ", "Game 1/1  Move 1/6  x1", {1, 1, 1}},
      {2, 2, "0,0:1x1 5,3:2x1 ", "Game 1/1  Move 2/6  x1", {1, 1, 1}},
      {3, 0, "0,0:1x1 5,3:2x1 10,6:3x1 ", "Game 1/1  Move 3/6  x1", {1, 1, 1}},
      {4, 0, "0,0:1x1 10,6:3x1 ", "Game 1/1  Move 4/6  x1  - Ben has left the room", {1, 0, 1}},
      {5, 2, "0,0:1x1 1,1:1x1 10,6:3x1 ", "Game 1/1  Move 5/6  x1", {1, 0, 1}},
      {6, -1, "0,0:1x1 1,1:1x1 ", "Game 1/1  Move 6/6  x1  - Cleo has left the room", {1, 0, 0}},
  };
  ShowPlaybackPosition(p, m, 0, 0);
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.position);
    StepPlaybackForward(p, m);
    for (int frame = 0; frame < 100 && p.animating; ++frame) StepPlaybackForward(p, m);
    EXPECT_FALSE(p.animating);
    EXPECT_EQ(p.position, s.position);
    EXPECT_EQ(p.current, s.current);
    EXPECT_EQ(Cells(), s.cells);
    EXPECT_EQ(PlaybackStatus(p, t), s.status);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(game_->players[i].alive, s.alive[i]) << i;
  }
  EXPECT_EQ(p.banner.seat, 1);
  // Back one step: Cleo is in again, and the caption is Ben's no more.
  StepPlaybackBack(p, m);
  EXPECT_EQ(p.position, 5);
  EXPECT_EQ(PlaybackStatus(p, t), "Game 1/1  Move 5/6  x1");
  EXPECT_EQ(game_->players[2].alive, 1);
  EXPECT_EQ(p.banner.seat, 0);
}

// Every reason in each language's own words, none missing, the line and the
// word put in; the list's entry of a broken file says it so.
TEST_F(ReplayViewerTest, ABrokenRecordsReasonIsInThePlayersLanguage) {
  ASSERT_NO_FATAL_FAILURE(Open(640, 480));
  struct Said {
    const char* code;
    const char* command;  // line 4: unknown command "dr"
    const char* seats;    // the file as a whole: fewer than two seats
  } said[] = {
      {"en", "line 4: unknown command: dr", "the record names fewer than two seats"},
      {"de", "Zeile 4: unbekannter Befehl: dr", "die Aufzeichnung nennt weniger als zwei Pl\xe4tze"},
      {"fr", "ligne 4 : commande inconnue : dr", "l'enregistrement nomme moins de deux places"},
      {"es", "l\xednea 4: orden desconocida: dr", "la grabaci\xf3n nombra menos de dos puestos"},
      {"it", "riga 4: comando sconosciuto: dr", "la registrazione indica meno di due posti"},
  };
  Write("2026-12-01_08-00-00_single.qrec", "version 1\ndate 2026-12-01 08:00:00\nmode single\ndr 0 0\n");
  for (const Said& s : said) {
    SCOPED_TRACE(s.code);
    ASSERT_NO_FATAL_FAILURE(Speak(s.code));
    TLocalisation& loc = game_->localisation;
    EXPECT_EQ(RecordFaultText(&loc, RecordFault{kFaultCommand, 4, "dr"}, "x"), s.command);
    EXPECT_EQ(RecordFaultText(&loc, RecordFault{kFaultFewSeats, 0, ""}, "x"), s.seats);
    for (int kind = kFaultNumber; kind <= kFaultBoard; ++kind) {
      const std::string text = RecordFaultText(&loc, RecordFault{kind, 7, "w"}, "english");
      EXPECT_EQ(text.find("NOT_FOUND"), std::string::npos) << kind;
      EXPECT_EQ(text.find("%"), std::string::npos) << kind;
      EXPECT_NE(text.find('7'), std::string::npos) << kind;
    }
    TReplayViewer viewer;
    ASSERT_EQ(LoadReplayList(viewer, folder_, &loc), 1);
    const std::string line = viewer.entries[0].line.c_str();
    EXPECT_NE(line.find(std::string("(") + s.command + ")"), std::string::npos) << line;
  }
  // Without words, the reader's own English.
  EXPECT_EQ(RecordFaultText(nullptr, RecordFault{kFaultCommand, 4, "dr"}, "line 4: unknown"),
            "line 4: unknown");
}

// A small screen: the small font across nearly all of it. A big one: the
// bigger font, a centred column as wide as its rows need, more rows.
TEST_F(ReplayViewerTest, TheListIsLaidOutForTheScreen) {
  const std::vector<vxl::StringValue> rows = {
      "2026-12-13 14:05:09  First to three  Plyr1, Plyr2, Plyr3, Plyr4  > Plyr1",
      "2026-12-01 08:00:00  Single game  Anna, Ben  > Anna"};
  int smallRows = 0;
  for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1440, 900}}) {
    SCOPED_TRACE(width);
    ASSERT_NO_FATAL_FAILURE(Open(width, height));
    const TSetup& setup = game_->setup;
    const int top = 60, bottom = height - 100;
    const ReplayListLayout l = LayOutReplayList(setup, top, bottom, rows);
    TextItem widest;
    PlainItem(widest, rows[0], l.font, 0);
    MeasureTextItem(setup, widest);
    TextItem ag;
    PlainItem(ag, "Ag", l.font, 0);
    MeasureTextItem(setup, ag);
    EXPECT_EQ(l.font, width == 640 ? 0 : 1);
    EXPECT_EQ(l.rowHeight, ag.height + (width == 640 ? 4 : 10));
    EXPECT_EQ(l.rowsShown, (bottom - top) / l.rowHeight);
    // Centred, and wide enough for the widest row and its margins.
    EXPECT_LE(std::abs(2 * l.x + l.width - width), 1);
    EXPECT_GE(l.width, std::min(widest.width + 32, width - 16));
    EXPECT_GE(l.x, 8);
    if (width == 640) {
      smallRows = l.rowsShown;
    } else {
      EXPECT_GT(l.rowsShown, smallRows);
      EXPECT_GT(ag.height, 0);
      EXPECT_GE(l.width, width / 2);
      EXPECT_LT(l.width, width - 16);  // not stretched over the whole screen
    }
    TearDown();
    opened_ = false;
    folder_.clear();
  }
}

// At 640 x 480, in every language: every caption of the bar fits its button,
// the bar is on the screen under the board's two status lines, and the
// previous / next game buttons are read-only where there is no such game.
TEST_F(ReplayViewerTest, TheControlsCarryWordsThatFitAndGreyWhereTheyCannotGo) {
  ASSERT_NO_FATAL_FAILURE(Open(640, 480));
  const std::string header = Record("single", "2026-12-01 08:00:00");
  TReplayPlayback p;
  ASSERT_NO_FATAL_FAILURE(Play(header + "game 1\ndrop 5 5\n", &p));  // two games
  const MatchRecords m = MatchRecordsOf(*game_);
  for (const char* code : {"en", "de", "fr", "es", "it"}) {
    SCOPED_TRACE(code);
    ASSERT_NO_FATAL_FAILURE(Speak(code));
    const PlaybackTexts t = LoadPlaybackTexts(game_->localisation);
    const PlaybackBarLayout b = LayOutPlaybackBar(game_->setup, game_->board, t);
    TextItem line;
    PlainItem(line, "Ag", 0, 0);
    MeasureTextItem(game_->setup, line);
    EXPECT_GE(b.y, game_->board.originY + game_->board.boardHeight + 2 + 2 * line.height);
    EXPECT_LE(b.y + b.height, 480);
    EXPECT_GE(b.x, 0);
    EXPECT_LE(b.x + b.width, 640);
    ShowPlaybackPosition(p, m, 0, 0);
    OpenPlaybackBar(m, t, p);
    for (int frame = 0; frame < 2; ++frame) pebbl_show(0);
    const std::pair<const char*, vxl::StringValue> buttons[] = {
        {"rpStart", t.start},          {"rpBack", t.stepBack},        {"rpPlay", t.play},
        {"rpStep", t.step},            {"rpEnd", t.end},              {"rpPrevGame", t.previousGame},
        {"rpNextGame", t.nextGame},    {"rpSpeed", t.speed},          {"rpList", t.list}};
    for (const auto& [id, word] : buttons) {
      const vxl::StringValue text = pebbl_get_text(id, "TEXT");
      // The word of the player's language is on the button.
      EXPECT_NE(std::string(text.c_str()).find(word.c_str()), std::string::npos) << id;
      EXPECT_FALSE(word.empty()) << id;
      const int x = static_cast<int>(pebbl_get(id, "XPOS"));
      const int y = static_cast<int>(pebbl_get(id, "YPOS"));
      const int w = static_cast<int>(pebbl_get(id, "WIDTH"));
      EXPECT_LE(pebbl_text_width(text) + 4, w) << id << " " << text.c_str();
      EXPECT_GE(x, 0) << id;
      EXPECT_LE(x + w, 640) << id;
      EXPECT_GE(y, b.y) << id;
      EXPECT_LE(y + pebbl_get(id, "HEIGHT"), 480) << id;
      EXPECT_EQ(std::string(text.c_str()).find("NOT_FOUND"), std::string::npos) << id;
    }
    for (const vxl::StringValue& word : {t.pause, t.speed + " x1/2"}) {
      EXPECT_LE(pebbl_text_width(word) + 4, b.buttonWidth) << word.c_str();
    }
    EXPECT_EQ(pebbl_get("rpPrevGame", "READONLY"), 1);
    EXPECT_EQ(pebbl_get("rpNextGame", "READONLY"), 0);
    // The click that goes to the last game: its button greys, and the click
    // does not stay on it (a read-only button is not handled again).
    pebbl_set("rpNextGame", "CLICKED", "1");
    ShowPlaybackPosition(p, m, 1, 0);
    UpdatePlaybackButtons(p);
    EXPECT_EQ(pebbl_get("rpPrevGame", "READONLY"), 0);
    EXPECT_EQ(pebbl_get("rpNextGame", "READONLY"), 1);
    EXPECT_EQ(pebbl_get("rpNextGame", "CLICKED"), 0);
    pebbl_pop_dialog();
  }
  // A match of one game has neither.
  TReplayPlayback one;
  game_->players = vxl::ArrayValue<TPlayer>();
  ASSERT_NO_FATAL_FAILURE(Play(header, &one));
  const MatchRecords m1 = MatchRecordsOf(*game_);
  ShowPlaybackPosition(one, m1, 0, 0);
  OpenPlaybackBar(m1, LoadPlaybackTexts(game_->localisation), one);
  EXPECT_EQ(pebbl_get("rpPrevGame", "READONLY"), 1);
  EXPECT_EQ(pebbl_get("rpNextGame", "READONLY"), 1);
}

// The panel of the player to move, drawn for the viewer: the same pixels as
// the play screen's but where the menu sign's bars go.
TEST_F(ReplayViewerTest, ThePanelsGoWithoutTheirMenuSign) {
  ASSERT_NO_FATAL_FAILURE(Open(640, 480));
  TReplayPlayback p;
  ASSERT_NO_FATAL_FAILURE(Play(Record("single", "2026-12-01 08:00:00"), &p));
  const MatchRecords m = MatchRecordsOf(*game_);
  ShowPlaybackPosition(p, m, 0, 0);
  const TPlayer& player = game_->players[0];
  // The sign: three bars, 18 wide, 8 in from the panel's left edge (the
  // first seat's panel is in the left half), centred on the panel's height.
  const int x = player.panelX + 8 + 9;
  const int y = player.panelY + (player.panelHeight - 15) / 2 + 1;
  std::vector<unsigned char> with, without;
  for (bool sign : {true, false}) {
    vxl::ClearScreen(0);
    DrawPanel(game_->setup, player, player.seat, game_->options, sign);
    std::vector<unsigned char> px(3);
    glReadPixels(x, vxl::Renderer()->height - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    (sign ? with : without) = px;
  }
  EXPECT_NE(with, without);
}

// A record cut short: listed with its mark and readable, the note shown in
// the playback, every move that was read played.
TEST_F(ReplayViewerTest, ACutRecordIsListedWithItsMarkAndPlaysAsFarAsItReads) {
  ASSERT_NO_FATAL_FAILURE(Open(640, 480));
  ASSERT_NO_FATAL_FAILURE(Speak("de"));
  // The third move's line cut after two bytes.
  const std::string whole = Record("single", "2026-12-01 08:00:00");
  Write("2026-12-01_08-00-00_single.qrec", whole.substr(0, whole.rfind("drop 0 0")) + "dr");
  TReplayViewer viewer;
  ASSERT_EQ(LoadReplayList(viewer, folder_, &game_->localisation), 1);
  ASSERT_TRUE(viewer.entries[0].readable) << viewer.entries[0].error;
  EXPECT_TRUE(viewer.entries[0].record.cut);
  EXPECT_EQ(std::string(viewer.entries[0].line.c_str()),
            "2026-12-01 08:00:00  Einzelspiel  Anna, Ben  > -  (abgebrochen)");
  EXPECT_EQ(viewer.entries[0].record.games[0].moves.size(), 2u);
  EXPECT_EQ(std::string(LoadPlaybackTexts(game_->localisation).cut.c_str()),
            "Diese Aufzeichnung bricht ab: sie wird gezeigt, so weit sie lesbar ist");
}
}  // namespace
}  // namespace quarx
