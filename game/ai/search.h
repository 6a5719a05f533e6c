// The pieces the strengths, the arena and the tests share: the legal moves
// into a fixed array, a move played as a player makes it, the evaluation
// and the position key of the transposition table.
#pragma once

#include <cstdint>

#include "game/ai/engine.h"
#include "game/rules/chain.h"
#include "game/rules/match.h"

namespace quarx::ai {

// Room GenerateMoves needs: every cell for a ball and for each weapon, or a skip.
constexpr int kMoveRoom = rules::kMaxCells * (1 + rules::kWeaponCount) + 1;

// The legal moves of player `current` in board order (balls, then each usable
// weapon on each occupied cell); a lone skip when nothing else is legal.
int GenerateMoves(const rules::Match& match, int current, Move* out);
// Plays the move; returns the next player, -1 when the game is over, -2 when
// the rules refused the move (then the match is unchanged but for the click).
int ApplyMove(rules::Match& match, rules::Chain& chain, int current, const Move& move);
// The index of the only player left, or -1.
int FindWinnerIndex(const rules::Match& match);
// A 64-bit key of everything that decides the rest of the game; its top 12
// bits depend on the players' ball counts and who moves alone.
uint64_t PositionKey(const rules::Match& match, int toMove);
// The position's worth to player `me` (higher is better), `toMove` to play.
// With `sweeps`, the groups of touching full cells are traced to see who can
// capture what with one move, and who can end the game with one.
int Evaluate(const rules::Match& match, int me, int toMove, bool sweeps = true);
// Hard's long-range plan, from player `me`'s side: the others' cells, those
// of them beside none of my full cells, and (once well ahead) the empty
// cells beside none of my full cells where the others could still retreat.
int Pressure(const rules::Match& match, int me);
// Hard's judgement of a position at the end of its look-ahead: Evaluate
// with the sweeps plus Pressure, worked out from one look at the board.
int HardLeaf(const rules::Match& match, int me, int toMove);
// How far the game has gone: the players' game scores together, which grow
// with every ball brought onto the board and every explosion.
int GameClock(const rules::Match& match);
// Whether a game begun by three or more players has passed the point on the
// clock where the computers stop waiting: they go for knock-outs, press the
// others' cells like Hard does, and with two left look for forced ends.
bool IsLate(const rules::Match& match);
// Whether player `me` has stopped holding out: a game begun by three or
// more, far past the late point, with someone else as many balls or more.
// Such a player plays any legal move, so a game of computers ends.
bool IsConceding(const rules::Match& match, int me);
// The late game's term from player `me`'s side: each other player already
// out counts, and the weakest one left (fewest balls) should hold few cells.
int LateGame(const rules::Match& match, int me);
// The yardstick: two plies of minimax on ball count (own balls minus the
// others'), a won game above everything; ties broken by the seed.
Move BallMinimax2Move(const rules::Match& match, int current, uint64_t seed);

}  // namespace quarx::ai
