// One click on a cell as the play screen makes it: the rules library's
// PlayCell (the same the replay tool plays by) on the board's match.
#include "game/play/move.h"

#include "game/play/board.h"
#include "game/play/chain.h"
#include "game/play/player.h"
#include "game/shell/game.h"

namespace quarx {

int CellVerdict(const TGame& game, int current, int column, int row) {
  // A copy of the match (a plain memory copy) with the players as they are.
  rules::Match match = game.board.match;
  LoadPlayers(match, game.players);
  return rules::CellVerdict(match, current, column, row);
}

int PlayCell(TGame& game, int current, int column, int row) {
  if (!OnBoard(game.board, column, row)) return kMoveIgnored;
  rules::Match& match = game.board.match;
  LoadPlayers(match, game.players);
  ScreenEvents events(game);
  const int result = rules::PlayCell(match, game.board.chain, current, column, row, &events);
  if (current >= 0 && current < game.players.Count() && current < match.playerCount) {
    game.players[current].lastColumn = match.players[current].lastColumn;
    game.players[current].lastRow = match.players[current].lastRow;
  }
  return result;
}

int ServeChain(TGame& game, int* hadChain, const std::function<void(const TGame&)>& afterEach) {
  int served = 0;
  for (;;) {
    const bool waiting = !game.board.chain.queue.empty();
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
