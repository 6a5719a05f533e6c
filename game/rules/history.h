// The moves of the game in progress, kept so that a player can take them
// back. A Match holds every rule the game depends on in fixed arrays (board,
// protections and their turn ends, the players' balls, scores, weapon uses and
// whether they are still in), so each move keeps one plain copy of the state
// it began from, with whose move it was. Taking back is copying one of them
// back: nothing is replayed, so no event is reported and nothing is undone
// half.
//
// The screen keeps the players' fields in its own records; it loads them into
// the match (as for every rule call) before it hands the match over here.
#pragma once

#include <vector>

#include "game/rules/chain.h"
#include "game/rules/match.h"

namespace quarx::rules {

// The state one move began from.
struct MoveSnapshot {
  Match before;      // board, protections and the players' rule fields
  int mover = -1;    // the index of the player whose move it was
  int hadChain = 0;  // the last move's chain flag: a pass finishes with it
  bool human = false;
};

// The game's moves, oldest first. Emptied when a game starts.
struct MoveHistory {
  std::vector<MoveSnapshot> moves;
};

// What a take-back restored: the moves it took back (0 when there was no
// human move to take back; the match is then untouched), whose turn it is
// again and the chain flag that turn began with.
struct TakeBack {
  int moves = 0;
  int mover = -1;
  int hadChain = 0;
};

// A new game: no moves.
void ForgetMoves(MoveHistory& history);
// Player `mover` makes a move (a ball, a weapon or a pass) from `before`.
void RecordMove(MoveHistory& history, const Match& before, int mover, int hadChain, bool human);
int MovesRecorded(const MoveHistory& history);
// Whether a human's move is among the recorded ones (a computer's moves alone
// are never taken back: nobody asked for them to be).
bool CanTakeBack(const MoveHistory& history);
// Takes back the last human move and every move made after it: `match`
// becomes the state that move began from (the players' fields included) and
// the chain's queue and states are forgotten. Those moves leave the history,
// so the next take-back goes further back.
TakeBack TakeBackLastHumanMove(MoveHistory& history, Match& match, Chain& chain);

}  // namespace quarx::rules
