// The rules of Quarx on a Match (match.h) with its move in progress (Chain,
// chain.h): setting a match up, a ball arriving, a full cell exploding into
// its neighbours, captures, the queue served one arrival at a time (so a
// screen can pace it) or a whole move at once, the weapons, elimination, the
// next player, the winner, scores and balls. What happens is reported to the
// optional EventSink; the rules never need one.
#pragma once

#include "game/rules/chain.h"
#include "game/rules/match.h"

namespace quarx::rules {

// ---- setting up ----------------------------------------------------------------------

// A board of options.columns x options.rows (each 1 to its maximum, at most
// kMaxCells cells) with every cell's capacity (1 in a corner, 2 on an edge,
// 3 inside), the neighbours of options.movement, and `players` players
// (2 to 4) in seats 1 .. players; nothing played yet.
void InitMatch(Match& match, const Options& options, int players);
// Neighbour offsets of "original", "diagonal", "extended", in the order an
// explosion queues them. Other values count as "original".
void SetMovement(Match& match, int movement);
// Before every game: an empty board, every player in the game with no balls,
// a game score of 0 and one use of each weapon; match scores carry on.
void NewGame(Match& match, Chain& chain);

// ---- the board ---------------------------------------------------------------------------

// Empties one cell and lifts its protection (ownerIndex, protectorIndex and
// queued keep their values).
void ResetCell(Match& match, int column, int row);
// Empties every cell and clears the queued flags.
void ResetCells(Match& match);
void ClearQueuedFlags(Match& match);
// At every turn end: each protection counts down and lapses at 0.
void CountDownProtection(Match& match);

// ---- the chain reaction ---------------------------------------------------------------

// One ball for player (seat, index) into the cell: takes an empty cell, adds
// to a cell that is not full, explodes a full one (returns 1 then).
int AddBall(Match& match, Chain& chain, int column, int row, int seat, int index,
            EventSink* sink = nullptr);
// Queues the on-board neighbours in offset order, skipping protected cells
// and cells already queued this move that hold balls. Returns the queue length.
int QueueNeighbours(Match& match, Chain& chain, int column, int row, int seat, int index,
                    int mode);
// Serves the first queued arrival (a capture, then AddBall) and returns the
// entries left; 0 when the queue was empty. A chain that comes back to a state
// it was in earlier in the move would repeat forever: it is cut there (the
// queue emptied, 0 returned).
int StepQueue(Match& match, Chain& chain, EventSink* sink = nullptr);
// Serves the queue until StepQueue finds it done; *hadChain becomes 1
// whenever work was left after a served arrival. Returns the arrivals served.
int ServeChain(Match& match, Chain& chain, int* hadChain, EventSink* sink = nullptr);

// ---- moves -----------------------------------------------------------------------------

// What PlayCell would return for player `current` clicking the cell with
// its selected weapon (or none), changing nothing: a ball goes into an empty
// cell or one of the player's own that is not protected; a weapon needs an
// occupied cell (any owner, protected or not) and a use left.
int CellVerdict(const Match& match, int current, int column, int row);
// The click itself: the cell is remembered as the player's last click on the
// board; a ball arrives, or the weapon takes one of its uses and acts.
int PlayCell(Match& match, Chain& chain, int current, int column, int row,
             EventSink* sink = nullptr);
// Selects a weapon (as a click on its icon would): nothing when it has no use
// left. Returns 1 when the weapon is now selected.
int SelectWeapon(Match& match, int player, int weapon);
// Uses `weapon` of the player at `user` on the occupied cell; the caller has
// taken the use. The Exploder's balls wait on the queue.
void ApplyWeapon(Match& match, Chain& chain, int user, int column, int row, int weapon,
                 EventSink* sink = nullptr);
// The end of a move: with a chain, players without balls drop out; the
// protections count down; the next player is chosen after `current`. Returns
// that player's index (queued flags and queue cleared), or -1: game over.
int FinishMove(Match& match, Chain& chain, int current, int hadChain, EventSink* sink = nullptr);
// The next living player after `current` in index order, or -1 when fewer
// than two are alive.
int NextPlayer(const Match& match, int current);
// The seat of the only player still alive, or 0.
int FindWinner(const Match& match);
// Out of the game when it has no balls left.
void Eliminate(Match& match, int index, EventSink* sink = nullptr);
// A player leaving the game between moves (it left the room or was silent
// too long): it drops out as if it had lost its last ball, so its cells are
// emptied (nobody has to capture balls that can never move again, and the
// board holds only living players' balls, as after any elimination). Its
// scores stay; protections it set on others' cells run on. The chain is not
// touched. Returns the player to move: `current` when another player left,
// the next living one after `current` when current itself left, -1 when
// fewer than two are left (the game is over; FindWinner names the winner).
// A player already out changes nothing.
int LeaveGame(Match& match, int index, int current, EventSink* sink = nullptr);

// One whole move of player `current`, as the replay tool makes it: the turn
// starts without a selection; `weapon` (-1 for a ball) is selected as its
// icon would be (refused when weapons are off or it is used up), the cell is
// clicked, the chain served to its end and the move finished.
struct MoveOutcome {
  int result = kMoveIgnored;
  int served = 0;    // queue entries served
  int hadChain = 0;
  int next = -1;     // the next player's index, -1 when the game ended
};
MoveOutcome PlayMove(Match& match, Chain& chain, int current, int weapon, int column, int row,
                     EventSink* sink = nullptr);

}  // namespace quarx::rules
