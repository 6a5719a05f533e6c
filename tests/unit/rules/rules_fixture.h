// Test support for the rules: a game record with a board and players made
// from a screen size, as the play screen has it, without a window or media.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/data/options.h"
#include "game/play/board.h"
#include "game/play/chain.h"
#include "game/play/move.h"
#include "game/play/player.h"
#include "game/play/weapons.h"
#include "game/shell/game.h"

namespace quarx_test {

using quarx::TGame;

inline std::unique_ptr<TGame> MakeGame(int players, int system = quarx::kOriginal, int width = 640,
                                       int height = 480) {
  auto game = std::make_unique<TGame>();
  quarx::SetScreenMetrics(game->setup, width, height);
  game->options.allowWeaponry = 1;
  quarx::InitBoard(game->board, game->setup);
  quarx::SetMovementSystem(game->board, system);
  for (int i = 0; i < players; ++i) {
    game->players.Push(quarx::CreatePlayer(game->setup, i + 1, i, "P"));
    quarx::ResetPlayer(game->players[i], game->setup);
  }
  quarx::ResetBoard(game->board);
  return game;
}

// Puts `count` balls of the player at `index` into a cell, keeping the
// player's ball count in step with the board.
inline void Put(TGame& game, int column, int row, int index, int count) {
  quarx::rules::Cell& c = game.board.match.at(column, row);
  if (c.owner != 0) quarx::AddBalls(game.players[c.ownerIndex], game.setup, -c.count);
  c.owner = static_cast<int8_t>(count > 0 ? game.players[index].seat : 0);
  c.ownerIndex = static_cast<int8_t>(index);
  c.count = static_cast<int8_t>(count);
  game.board.cells(column, row).ballZoom = 1.0;
  quarx::AddBalls(game.players[index], game.setup, count);
}

struct Cell {
  int column, row;
  bool operator==(const Cell& o) const { return column == o.column && row == o.row; }
};

inline std::vector<Cell> QueuedCells(const TGame& game) {
  std::vector<Cell> cells;
  for (int i = 0; i < game.board.chain.queue.size(); ++i) {
    cells.push_back({game.board.chain.queue[i].column, game.board.chain.queue[i].row});
  }
  return cells;
}

// The balls each player owns on the board.
inline std::vector<int> BallsOnBoard(const TGame& game) {
  std::vector<int> balls(game.players.Count(), 0);
  for (int r = 0; r < game.board.rows; ++r) {
    for (int c = 0; c < game.board.columns; ++c) {
      const quarx::rules::Cell& cell = game.board.match.at(c, r);
      if (cell.owner != 0) balls[cell.ownerIndex] += cell.count;
    }
  }
  return balls;
}

}  // namespace quarx_test
