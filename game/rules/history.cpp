// The game's moves as copies of the states they began from, and taking them
// back.
#include "game/rules/history.h"

namespace quarx::rules {

void ForgetMoves(MoveHistory& history) {
  history.moves.clear();
}

void RecordMove(MoveHistory& history, const Match& before, int mover, int hadChain, bool human) {
  MoveSnapshot s;
  s.before = before;
  s.mover = mover;
  s.hadChain = hadChain;
  s.human = human;
  history.moves.push_back(s);
}

int MovesRecorded(const MoveHistory& history) {
  return static_cast<int>(history.moves.size());
}

bool CanTakeBack(const MoveHistory& history) {
  for (const MoveSnapshot& s : history.moves) {
    if (s.human) return true;
  }
  return false;
}

TakeBack TakeBackLastHumanMove(MoveHistory& history, Match& match, Chain& chain) {
  TakeBack result;
  int last = static_cast<int>(history.moves.size()) - 1;
  while (last >= 0 && !history.moves[last].human) --last;
  if (last < 0) return result;
  const MoveSnapshot& s = history.moves[last];
  // The whole record goes back: the copy holds the board's shape and
  // neighbours too, which no move changes.
  match = s.before;
  result.moves = static_cast<int>(history.moves.size()) - last;
  result.mover = s.mover;
  result.hadChain = s.hadChain;
  // The repeat cut's count is kept for the record across moves; everything
  // else of the chain belongs to a move, and no move is in progress now.
  chain.Clear();
  history.moves.resize(static_cast<std::size_t>(last));
  return result;
}

}  // namespace quarx::rules
