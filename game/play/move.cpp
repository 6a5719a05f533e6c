// The rules of one click on a cell, shared by the play screen and the replay
// tool so that both play by exactly the same rules.
#include "game/play/move.h"

#include "game/play/board.h"
#include "game/play/chain.h"
#include "game/play/player.h"
#include "game/play/weapons.h"
#include "game/shell/game.h"

namespace quarx {

int CellVerdict(const TGame& game, int current, int column, int row) {
  const TBoard& board = game.board;
  if (!OnBoard(board, column, row) || current < 0 || current >= game.players.Count()) {
    return kMoveIgnored;
  }
  const TPlayer& p = game.players[current];
  const TCell& cell = board.cells(column, row);
  const int weapon = p.selectedWeapon;
  if (weapon < 0) {
    if ((cell.owner != 0 && cell.owner != p.seat) || cell.protectedBy != 0) return kMoveIgnored;
    return kMoveBall;
  }
  if (cell.owner == 0 || weapon >= p.weapons.Count() || p.weapons[weapon].usesLeft < 1) {
    return kMoveIgnored;
  }
  return kMoveWeapon;
}

int PlayCell(TGame& game, int current, int column, int row) {
  TBoard& board = game.board;
  if (!OnBoard(board, column, row)) return kMoveIgnored;
  TPlayer& p = game.players[current];
  p.lastColumn = column;
  p.lastRow = row;
  const int verdict = CellVerdict(game, current, column, row);
  if (verdict == kMoveIgnored) return kMoveIgnored;
  const int weapon = p.selectedWeapon;
  if (verdict == kMoveBall) {
    AddBall(game, column, row, p.seat, p.index);
    return kMoveBall;
  }
  --p.weapons[weapon].usesLeft;
  ApplyWeapon(game, current, column, row, weapon);
  return kMoveWeapon;
}

int ServeChain(TGame& game, int* hadChain, const std::function<void(const TGame&)>& afterEach) {
  int served = 0;
  for (;;) {
    const bool waiting = game.board.queue.Count() > 0;
    const int left = StepQueue(game);
    if (waiting) {
      ++served;
      if (afterEach) afterEach(game);
    }
    if (left == 0) break;
    *hadChain = 1;
  }
  return served;
}

}  // namespace quarx
