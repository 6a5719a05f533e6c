// Figures of a match, printed (not a Google Benchmark run: each figure is the
// median of a fixed number of frames or calls):
//  - process CPU per frame over 600 frames of the play screen in its waiting
//    state (four players, 60 owned cells, the weapons, four protected cells),
//    of the same with the in-game menu open, of the league standings with four
//    rows, of the podium and of the player set-up; at 1440 x 900 and 640 x 480;
//  - AddResults with full tables (three tables of 25 rows, four results, one
//    safe write), median of 100, and one local table read;
//  - resident memory before and after 100 single games played back to back,
//    each through the real play loop (the clicks handed to the pointer record
//    between frames) and the podium's hiscore entry.
// CPU time is the whole process's: llvmpipe rasterises on threads of its own.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/data/hiscore.h"
#include "game/data/localisation.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/data/options.h"
#include "game/ui/pointer.h"
#include "game/play/board.h"
#include "game/play/match_modes.h"
#include "game/play/play_match.h"
#include "game/play/player.h"
#include "game/play/results.h"
#include "game/play/weapons.h"
#include "game/play/who_is_playing.h"
#include "game/ui/frame_timer.h"
#include "game/shell/game.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/core/files.h"
#include "runtime/core/ini.h"
#include "runtime/core/math.h"
#include "tests/bench/frame_figures.h"

namespace {

using quarx::TGame;

double WallMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
    std::getline(status, key);
  }
  return -1;
}

std::string g_folder;

std::unique_ptr<TGame> OpenGame(int width, int height) {
  vxl::SetScreen(width, height, 0);
  auto game = std::make_unique<TGame>();
  TGame& g = *game;
  quarx::TSetup& setup = g.setup;
  quarx::SetScreenMetrics(setup, width, height);
  g.screenWidth = width;
  g.screenHeight = height;
  setup.mediaFolder = "Media/";
  setup.archive = "Media/ProgramData.sbx";
  setup.musicVolume = 0;
  setup.effectsVolume = 0;
  setup.nameSlots = 4;
  setup.hiscorePath = (g_folder + "/HISCORE.INI").c_str();
  setup.platformName = "Linux (DESKTOP)";
  const char* const names[4] = {"Anna", "Ben", "Cleo", "Dora"};
  for (const char* name : names) setup.playerNames.Push(name);
  vxl::StringValue error;
  int w = 0, h = 0;
  if (!quarx::LoadMedia(setup, &w, &h, &error)) {
    std::fprintf(stderr, "media: %s\n", error.c_str());
    return nullptr;
  }
  quarx::AnchorSpritesTopLeft(setup);
  quarx::InitLocalisation(g.localisation, 0);
  g.options.allowWeaponry = 1;
  quarx::InitBoard(g.board, setup);
  quarx::LoadBoardTexts(g.board, g.localisation);
  quarx::InitHiscore(g.hiscore, setup, g.options);
  quarx::InitLeague(g.league, quarx::StandingsRecordsOf(g));
  quarx::LoadLeagueTexts(g.league, quarx::StandingsRecordsOf(g));
  quarx::InitUpTo3(g.upTo3, quarx::StandingsRecordsOf(g));
  quarx::LoadUpTo3Texts(g.upTo3, quarx::StandingsRecordsOf(g));
  quarx::InitPodium(g.podium, g.setup);
  quarx::LoadPodiumTexts(g.podium, g.setup, g.localisation);
  quarx::LoadWhoIsPlayingTexts(g.whoIsPlaying, g.localisation);
  quarx::InitWhoIsPlaying(g.whoIsPlaying, g.setup, g.localisation);
  quarx::InitPointer(g.pointer, setup);
  for (int i = 0; i < 4; ++i) g.players.Push(quarx::CreatePlayer(g.setup, i + 1, i, names[i]));
  return game;
}

void CloseGame(std::unique_ptr<TGame>& game) {
  while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
  quarx::ReleasePointer(game->pointer);
  quarx::ReleaseMediaTables(game->setup);
  game.reset();
}

// 60 owned cells of the first three seats, four of them protected; seat 1 to
// move with one weapon used and one selected.
void FillPosition(TGame& g) {
  quarx::TBoard& board = g.board;
  int owned = 0;
  for (int row = 0; row < board.rows && owned < 60; ++row) {
    for (int column = 0; column < board.columns && owned < 60; ++column) {
      quarx::rules::Cell& c = board.match.at(column, row);
      const int index = (column + row) % 3;
      c.owner = index + 1;
      c.ownerIndex = index;
      c.count = 1 + (column + row) % c.capacity;
      quarx::AddBalls(g.players[index], g.setup, c.count);
      ++owned;
    }
  }
  const int protectedCells[4][2] = {{5, 2}, {6, 3}, {5, 4}, {4, 3}};
  for (const auto& at : protectedCells) {
    quarx::rules::Cell& c = board.match.at(at[0], at[1]);
    c.protectedBy = 3;
    c.protectorIndex = 2;
    board.cells(at[0], at[1]).protectorSprite = g.players[2].protectionSprite;
    c.protectionLeft = 3;
  }
  g.players[0].weapons[quarx::kDisintegrator].usesLeft = 0;
  quarx::SelectWeapon(g.players[0], quarx::kExploder);
}

void FrameFigures(int width, int height) {
  auto game = OpenGame(width, height);
  if (!game) return;
  TGame& g = *game;
  quarx::TMatchRun run;
  quarx::BeginMatch(run, quarx::MatchRecordsOf(g), quarx::kModeSingle, 1, 2);
  for (int i = 0; i < 6 && run.state != quarx::MatchState::kAwaitMove; ++i) {
    quarx::PlayMatchFrame(run, quarx::MatchRecordsOf(g));
  }
  run.current = 0;
  FillPosition(g);
  const double play =
      bench::FrameCpu(600, [&] { quarx::PlayMatchFrame(run, quarx::MatchRecordsOf(g)); });

  run.state = quarx::MatchState::kOpenMenu;
  quarx::PlayMatchFrame(run, quarx::MatchRecordsOf(g));
  const double menu =
      bench::FrameCpu(600, [&] { quarx::PlayMatchFrame(run, quarx::MatchRecordsOf(g)); });
  pebbl_pop_dialog();

  run.mode = quarx::kModeLeague;
  quarx::PrepareLeague(g.league, quarx::StandingsRecordsOf(g), 3);
  run.state = quarx::MatchState::kBetweenGames;
  const double league =
      bench::FrameCpu(600, [&] { quarx::PlayMatchFrame(run, quarx::MatchRecordsOf(g)); });

  for (int i = 0; i < 4; ++i) g.players[i].matchScore = 100 * (4 - i);
  quarx::PrepareResults(g.podium, quarx::ResultsRecordsOf(g), quarx::kModeSingle);
  const double podium = bench::FrameCpu(600, [&] { quarx::ResultsFrame(g.podium, quarx::ResultsRecordsOf(g)); });

  quarx::OpenPlayerSetup(g.setup, g.whoIsPlaying, g.pointer);
  const double setup =
      bench::FrameCpu(600, [&] { quarx::PlayerSetupFrame(g.setup, g.whoIsPlaying, g.pointer); });
  pebbl_pop_dialog();

  std::printf(
      "%dx%d  CPU per frame (median of 600): play %.2f ms, play with menu %.2f ms, "
      "league standings %.2f ms, podium %.2f ms, player set-up %.2f ms\n",
      width, height, play, menu, league, podium, setup);
  CloseGame(game);
}

void HiscoreFigures() {
  auto game = OpenGame(640, 480);
  if (!game) return;
  TGame& g = *game;
  // Three full tables.
  for (int table = 0; table < quarx::kHiscoreTables; ++table) {
    vxl::ArrayValue<quarx::HiscoreResult> results;
    for (int i = 0; i < 25; ++i) {
      quarx::HiscoreResult r;
      r.seatKind = 1;
      r.name = vxl::StringValue("P") + i;
      r.score = 1000 + 10 * i;
      results.Push(r);
    }
    quarx::AddResults(g.hiscore, g.setup, table, results);
  }
  std::vector<double> add;
  for (int n = 0; n < 100; ++n) {
    vxl::ArrayValue<quarx::HiscoreResult> results;
    for (int i = 0; i < 4; ++i) {
      quarx::HiscoreResult r;
      r.seatKind = 1;
      r.name = "Four";
      r.score = 1000 + (n * 7 + i * 13) % 400;
      results.Push(r);
    }
    const double before = WallMs();
    quarx::AddResults(g.hiscore, g.setup, 1, results);
    add.push_back(WallMs() - before);
  }
  std::vector<double> read;
  for (int n = 0; n < 100; ++n) {
    vxl::ArrayValue<quarx::HiscoreRow> rows;
    const double before = WallMs();
    quarx::TransferTable(g.hiscore, g.setup, quarx::TableTransfer::kRead, quarx::kHiscoreLocal, 2,
                         rows);
    read.push_back(WallMs() - before);
  }
  std::printf("AddResults, full tables, four results, one safe write: %.3f ms (median of 100)\n",
              bench::Median(add));
  std::printf("TransferTable, one local read of a full table: %.3f ms (median of 100)\n",
              bench::Median(read));
  CloseGame(game);
}

// 100 single games of two players through the play loop: the starter's corner
// ball, the other's beside it, the corner again; then the podium's entry into
// the hiscore table.
void MemoryFigures() {
  auto game = OpenGame(640, 480);
  if (!game) return;
  TGame& g = *game;
  g.players = vxl::ArrayValue<quarx::TPlayer>();
  g.players.Push(quarx::CreatePlayer(g.setup, 1, 0, "Anna"));
  g.players.Push(quarx::CreatePlayer(g.setup, 2, 1, "Ben"));
  const quarx::TBoard& board = g.board;
  auto centre = [&](int column, int* x, int* y) {
    *x = board.originX + column * board.cellWidth + board.cellWidth / 2;
    *y = board.originY + board.cellHeight / 2;
  };
  const long before = ResidentKiB();
  int played = 0;
  for (int game_number = 0; game_number < 100; ++game_number) {
    quarx::TMatchRun run;
    quarx::BeginMatch(run, quarx::MatchRecordsOf(g), quarx::kModeSingle, 1, 2);
    const int moves[3] = {0, 1, 0};
    int move = 0;
    int result = 0;
    for (int frame = 0; frame < 2000 && result == 0; ++frame) {
      quarx::TPointer& p = g.pointer;
      p.leftClicked = 0;
      if (run.state == quarx::MatchState::kAwaitMove && move < 3) {
        centre(moves[move++], &p.x, &p.y);
        p.leftClicked = 1;
      }
      result = quarx::DrawMatchFrame(run, quarx::MatchRecordsOf(g));
      if (result == 0) quarx::EndMatchFrame(run, quarx::MatchRecordsOf(g));
    }
    if (result == quarx::kMatchPlayed) ++played;
    quarx::PrepareResults(g.podium, quarx::ResultsRecordsOf(g), quarx::kModeSingle);
    quarx::DrawResults(g.podium, quarx::ResultsRecordsOf(g));
    vxl::ShowScreen();
  }
  const long after = ResidentKiB();
  std::printf(
      "resident memory: %ld KiB before, %ld KiB after %d single games played to their end\n",
      before, after, played);
  CloseGame(game);
}

}  // namespace

int main() {
  if (!bench::StartQuietly("Quarx match figures", 640, 480)) return 1;
  char folder[] = "/tmp/quarx-bench-match-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  g_folder = folder;
  FrameFigures(1440, 900);
  FrameFigures(640, 480);
  HiscoreFigures();
  MemoryFigures();
  std::fflush(stdout);
  std::system(("rm -rf '" + g_folder + "'").c_str());
  vxl::End();
}
