// Undo on the play screen: the history's snapshots taken at each turn's
// start, and the screen's records set back from one.
#include "game/play/undo_move.h"

#include <cstdio>

#include "game/data/options.h"
#include "game/play/board.h"
#include "game/play/chain.h"
#include "game/play/player.h"

namespace quarx {

bool UndoOffered(const TMatchRun& run, const MatchRecords& m) {
  if (run.mode == kModeLeague && m.options.allowUndoInLeague == 0) return false;
  return rules::CanTakeBack(run.history);
}

void NoteTurnStart(TMatchRun& run, const MatchRecords& m) {
  run.turnStart = m.board.match;
  LoadPlayers(run.turnStart, m.players);
  run.turnStartChain = run.hadChain;
}

void RecordTurnMove(TMatchRun& run, const MatchRecords& m) {
  if (run.current < 0 || run.current >= m.players.Count()) return;
  rules::RecordMove(run.history, run.turnStart, run.current, run.turnStartChain,
                    m.players[run.current].computer == 0);
}

void ForgetGameMoves(TMatchRun& run) {
  rules::ForgetMoves(run.history);
}

int UndoLastHumanMove(TMatchRun& run, const MatchRecords& m) {
  // Whatever a computer was thinking about belongs to a board that is gone.
  StopThinking(*run.computer);
  run.holdPointer = false;
  const rules::TakeBack back =
      rules::TakeBackLastHumanMove(run.history, m.board.match, m.board.chain);
  if (back.moves == 0) return 0;
  StorePlayers(m.board.match, m.players, m.setup);
  ShowRestoredBoard(m.board);
  run.current = back.mover;
  run.hadChain = back.hadChain;
  m.board.movesTakenBack += back.moves;
  std::printf("undo: %d moves taken back, seat %d to move\n", back.moves,
              m.players[back.mover].seat);
  std::fflush(stdout);
  return back.moves;
}

}  // namespace quarx
