// From the player set-up to the results: the players of the taken seats, the
// match mode's table, the play loop and the podium. Shared by the top-level
// flow and the screens test entry, so both run a match exactly alike.
#pragma once

namespace quarx {

struct TGame;
struct TPodium;

// Empties the players array and creates one player per taken seat of the
// player set-up, in seat order, with the seat's stored name.
void CreateSeatPlayers(TGame& game);

// The last game number PlayMatch gets: the league's number of games; 2 for a
// single game and -1 for a series, where it is not used.
int LastGameNumber(const TGame& game, int mode);

// The mode's table for the players (a league or a series; a single game has
// none).
void PrepareMatch(TGame& game, int mode);
// After PlayMatch returned `result`: the effects still sounding are stopped,
// and the podium is shown when the match was played to its end (by `show`,
// the results screen unless the caller gives another).
void FinishMatch(TGame& game, int mode, int result, void (*show)(TPodium&, TGame&, int) = nullptr);
// PrepareMatch, PlayMatch, FinishMatch. Returns PlayMatch's result (10 or 11).
int RunMatch(TGame& game, int mode);

}  // namespace quarx
