// The computer opponent: picks a move for the player to move on a rules
// match (game/rules), at one of three strengths. It needs nothing but the
// rules library and the standard library, so the game, the engine tool and
// the service can all link it.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "game/rules/match.h"

namespace quarx::ai {

enum class Strength : int { kEasy = 1, kMedium = 2, kHard = 3 };

// A move as a player makes it: a ball into a cell, a weapon used on a cell,
// or passing the turn (only when nothing else is legal).
struct Move {
  enum Kind : int { kDrop = 0, kUse = 1, kSkip = 2 };
  int kind = kSkip;
  int weapon = -1;  // rules::Weapon for kUse
  int column = 0;
  int row = 0;
};

struct Limits {
  int moveTimeMs = 0;          // 0: the strength's own time budget
  uint64_t maxNodes = 0;       // 0: the strength's own node budget
  const std::atomic<bool>* stop = nullptr;  // set by another thread to stop early
};

struct Report {
  Move move;
  uint64_t nodes = 0;  // positions searched
  int depth = 0;       // deepest completed search depth (0 when not a tree search)
  double ms = 0;       // thinking time
};

// The move of player `current` (an index into match.players) on `match` as it
// stands between moves (no chain in progress). Always a legal move; the same
// seed gives the same move when no time limit cuts the search.
Report ChooseMove(const rules::Match& match, int current, Strength strength,
                  const Limits& limits = {}, uint64_t seed = 1);

// The same, told the positions the game has been through: `seen` holds
// GameKey of the position after each move made so far (the current one may
// be among them, in any order). Hard scores a line that comes back to one of
// them, or to a position earlier on the same line, as a draw: a side ahead
// then looks for another plan instead of going round in circles, and a side
// behind is glad of the circle.
Report ChooseMove(const rules::Match& match, int current, Strength strength,
                  const Limits& limits, uint64_t seed, const std::vector<uint64_t>& seen);

// The key of the position with player `toMove` to play, as `seen` holds it.
uint64_t GameKey(const rules::Match& match, int toMove);

}  // namespace quarx::ai
