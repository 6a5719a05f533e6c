// The chain reaction as the play screen runs it: the rules (game/rules/) on
// the board's match, served one arrival at a time (the play screen paces
// them) so the reaction unfolds visibly; then the end of the move: who drops
// out, whose turn is next, and who has won. What the rules report becomes
// sounds, bursts, the cells' view records and the panels' texts here.
//
// The players' rule fields are kept in the screen's players (the panels show them);
// every call hands them to the match first, and the rules' events bring the
// changes back, so a field set on a TPlayer (a selection, a used-up weapon)
// counts at once.
#pragma once

#include "game/play/play_screen.h"
#include "game/rules/rules.h"
#include "runtime/core/array_value.h"

namespace quarx {

struct TBoard;
struct TPlayer;
struct TSetup;

// How an explosion's neighbours are queued.
enum QueueMode : int {
  kQueueForMover = rules::kQueueForMover,          // every ball is the mover's
  kQueueKeepingOwner = rules::kQueueKeepingOwner,  // an owned neighbour's ball is its owner's
};

// One ball for player (seat, index) into the cell: takes an empty cell, adds
// to a cell that is not full, explodes a full one (returns 1 then).
int AddBall(const PlayScreen& screen, int column, int row, int seat, int index);
// Queues the on-board neighbours in offset order, skipping protected cells
// and cells already queued this move that hold balls. Returns the queue length.
int QueueNeighbours(TBoard& board, int column, int row, int seat, int index, int mode);
// Serves the first queued arrival (a capture, then AddBall) and returns the
// entries left; 0 when the queue was empty. A chain that comes back to a state
// it was in earlier in the move would repeat forever: it is cut there (the
// queue emptied, 0 returned).
int StepQueue(const PlayScreen& screen);
// The end of a move: with a chain, players without balls drop out; the
// protections count down; the next player is chosen after `current`. Returns
// that player's index (queued flags and queue cleared), or -1: game over.
int FinishMove(const PlayScreen& screen, int current, int hadChain);
// The player at `index` leaves the game between moves (an online seat gone):
// its balls leave the board and its panel shows it out. Returns the player to
// move now (`current` unless it was the one leaving), or -1: game over.
int LeaveGame(const PlayScreen& screen, int index, int current);
// The next living player after `current` in index order, or -1 when fewer
// than two are alive.
int NextPlayer(const PlayScreen& screen, int current);
// The seat of the only player still alive, or 0.
int FindWinner(const PlayScreen& screen);

// The players' rule fields (seat, index, alive, balls, scores, weapon uses
// and selection, last click) into a match.
void LoadPlayers(rules::Match& match, const vxl::ArrayValue<TPlayer>& players);
// The other way round, after the match was set back to an earlier state (a
// move taken back): the match's player fields (alive, balls, scores, weapon
// uses and selection, last click) into the screen's players, whose panels
// then show them.
void StorePlayers(const rules::Match& match, vxl::ArrayValue<TPlayer>& players,
                  const TSetup& setup);

// Turns the rules' events into what the player sees and hears: the panels'
// scores and ball counts, elimination, weapon uses, the cells' view records,
// explosion bursts and the sound effects.
class ScreenEvents : public rules::EventSink {
 public:
  explicit ScreenEvents(const PlayScreen& screen) : screen_(screen) {}
  void OnEvent(const rules::Event& e) override;

 private:
  PlayScreen screen_;
};

}  // namespace quarx
