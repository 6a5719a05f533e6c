// Cost of one play-screen frame at 1440 x 900 with the real media, on a real
// window (Xvfb and llvmpipe in CI): the board of a filled mid-game position
// (77 scaled tiles, a turning ball sprite on every cell, four protection
// marks) and the four player panels (three proportional-font texts each, the
// current one's highlight and weapon column), beside an empty frame and the
// board and the panels alone. Frames include the flip and a glFinish, so the
// figure is the whole cost of a frame; CPU time is the whole process's
// (llvmpipe rasterises on threads of its own).
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/data/options.h"
#include "game/play/board.h"
#include "game/play/player.h"
#include "game/play/weapons.h"
#include "game/shell/game.h"
#include "runtime/app/app.h"
#include "runtime/core/files.h"
#include "runtime/gfx/renderer.h"

namespace {

using quarx::TGame;

std::unique_ptr<TGame> g_game;

// Every cell holds balls: the four seats in bands across the board, 1 ball up
// to the cell's capacity, each at its own angle; seat 3 protects the four
// cells round the middle. Seat 1 is to move, its Disintegrator used and its
// Exploder selected.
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

// Loads the media as the start-up does and builds the position. False when
// the media cannot be loaded.
bool PrepareGame() {
  g_game = std::make_unique<TGame>();
  TGame& game = *g_game;
  quarx::TSetup& setup = game.setup;
  quarx::SetScreenMetrics(setup, 1440, 900);
  setup.mediaFolder = "Media/";
  setup.archive = "Media/ProgramData.sbx";
  vxl::StringValue error;
  int w = 0, h = 0;
  if (!quarx::LoadMedia(setup, &w, &h, &error)) {
    std::fprintf(stderr, "media: %s\n", error.c_str());
    return false;
  }
  for (int sprite : {0, 21, 22, 23, 24, 25, 26, 27, 32}) {
    quarx::SetSpriteAnchor(setup, quarx::SpritePos(sprite), -1, -1);
  }
  quarx::InitBoard(game.board, setup);
  quarx::SetMovementSystem(game.board, quarx::kOriginal);
  game.options.allowWeaponry = 1;
  const char* const names[4] = {"Anna", "Ben", "Cleo", "Dora"};
  for (int i = 0; i < 4; ++i) {
    game.players.Push(quarx::CreatePlayer(game.setup, i + 1, i, names[i]));
    quarx::ResetPlayer(game.players[i], game.setup);
  }
  quarx::ResetBoard(game.board);
  FillMidGame(game);
  return true;
}

void DrawBoard() {
  quarx::DrawBoard(g_game->board, g_game->setup, 1.0);
}

void DrawPanels() {
  for (int i = 0; i < g_game->players.Count(); ++i) {
    quarx::DrawPanel(g_game->setup, g_game->players[i], 1, g_game->options);
  }
}

void EndFrame() {
  glFinish();
  vxl::ShowScreen();
}

// What the flip alone costs at this size (clear, swap, event pump).
void BM_EmptyFrame(benchmark::State& state) {
  for (auto _ : state) EndFrame();
  state.SetLabel("1440x900, nothing drawn");
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->MinTime(3)->MeasureProcessCPUTime();

void BM_PlayFrame(benchmark::State& state) {
  for (auto _ : state) {
    DrawBoard();
    DrawPanels();
    EndFrame();
  }
  state.SetLabel("1440x900, mid-game board + four panels");
}
BENCHMARK(BM_PlayFrame)->Unit(benchmark::kMillisecond)->MinTime(3)->MeasureProcessCPUTime();

void BM_BoardOnlyFrame(benchmark::State& state) {
  for (auto _ : state) {
    DrawBoard();
    EndFrame();
  }
  state.SetLabel("1440x900, mid-game board");
}
BENCHMARK(BM_BoardOnlyFrame)->Unit(benchmark::kMillisecond)->MinTime(3)->MeasureProcessCPUTime();

void BM_PanelsOnlyFrame(benchmark::State& state) {
  for (auto _ : state) {
    DrawPanels();
    EndFrame();
  }
  state.SetLabel("1440x900, four panels, seat 1 current with its weapons");
}
BENCHMARK(BM_PanelsOnlyFrame)->Unit(benchmark::kMillisecond)->MinTime(3)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  vxl::Settings().width = 1440;
  vxl::Settings().height = 900;
  vxl::Settings().hideMouse = 0;
  // The start-up log and the media load are not the figure: silence them,
  // then give the results the real standard output back.
  std::fflush(stdout);
  const int saved = dup(1);
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  vxl::Startup("Quarx play bench");
  vxl::SetFrameRate(-1);
  // Focus changes on a shared X server must not hold frames in the pause loop.
  vxl::SetAutoPauseFlag(0);
  // The media lie beside the game, in the build folder.
  vxl::SetCurrentDirectory(QUARX_BINARY_DIR);
  const bool ready = PrepareGame();
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  if (!ready) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  quarx::ReleaseMediaTables(g_game->setup);
  g_game.reset();
  vxl::End();
}
