// The replay viewer's list, messages and game ends on a real window with the
// real media: the order of a folder of good and broken records, the match
// kinds in the player's language, a broken record's message wrapped to fit
// the narrowest and a wide screen, and the winner shown at a game's end.
#include "game/play/replay_viewer.h"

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
#include "runtime/core/files.h"
#include "runtime/core/ini.h"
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

}  // namespace
}  // namespace quarx
