// One move of the current player as the play screen makes it: the rules of a
// click on a cell (game/rules/, which the replay tool plays by too), and the
// chain reaction served to its end one arrival at a time.
#pragma once

#include <functional>

#include "game/rules/match.h"

namespace quarx {

struct PlayScreen;

enum MoveResult : int {
  kMoveIgnored = rules::kMoveIgnored,
  kMoveBall = rules::kMoveBall,
  kMoveWeapon = rules::kMoveWeapon,
};

// Player `current` clicks cell (column, row) of the board with its selected
// weapon, or none: a ball goes into an empty cell or one of the player's own
// that is not protected; a weapon needs an occupied cell (any owner, protected
// or not) and takes one of its uses. Anything else is ignored. The cell is
// remembered as the player's last click on the board.
int PlayCell(const PlayScreen& screen, int current, int column, int row);
// What PlayCell would return for that click, changing nothing (the play
// screen's highlight and refusal).
int CellVerdict(const PlayScreen& screen, int current, int column, int row);
// Serves the queue until StepQueue finds it done (as the play screen does, at
// most one call a frame and 60 a second); *hadChain becomes 1 whenever work
// was left after a served arrival. Returns the arrivals served. `afterEach`, when given, is called
// after every served arrival (tests check the rules' invariants there).
int ServeChain(const PlayScreen& screen, int* hadChain,
               const std::function<void(const PlayScreen&)>& afterEach = nullptr);

}  // namespace quarx
