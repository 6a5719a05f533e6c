// One click on a cell as the play screen makes it: the rules library's
// PlayCell (the same the replay tool plays by) on the board's match.
#include "game/play/move.h"

#include "game/play/board.h"
#include "game/play/chain.h"
#include "game/play/player.h"
#include "game/play/play_screen.h"

namespace quarx {

int CellVerdict(const PlayScreen& screen, int current, int column, int row) {
  // A copy of the match (a plain memory copy) with the players as they are.
  rules::Match match = screen.board.match;
  LoadPlayers(match, screen.players);
  return rules::CellVerdict(match, current, column, row);
}

int PlayCell(const PlayScreen& screen, int current, int column, int row) {
  if (!OnBoard(screen.board, column, row)) return kMoveIgnored;
  rules::Match& match = screen.board.match;
  LoadPlayers(match, screen.players);
  ScreenEvents events(screen);
  const int result = rules::PlayCell(match, screen.board.chain, current, column, row, &events);
  if (current >= 0 && current < screen.players.Count() && current < match.playerCount) {
    screen.players[current].lastColumn = match.players[current].lastColumn;
    screen.players[current].lastRow = match.players[current].lastRow;
  }
  return result;
}

int ServeChain(const PlayScreen& screen, int* hadChain,
               const std::function<void(const PlayScreen&)>& afterEach) {
  int served = 0;
  for (;;) {
    const bool waiting = !screen.board.chain.queue.empty();
    const int left = StepQueue(screen);
    if (waiting) {
      ++served;
      if (afterEach) afterEach(screen);
    }
    if (left == 0) break;
    *hadChain = 1;
  }
  return served;
}

}  // namespace quarx
