// The chain reaction: a ball arriving in a cell, a full cell exploding into its
// neighbours, captures, and the breadth-first queue of arrivals served one at
// a time (the play screen paces them) so the reaction unfolds visibly; then
// the end of the move: who drops out, whose turn is next, and who has won.
#pragma once

namespace quarx {

struct TBoard;
struct TGame;

// How an explosion's neighbours are queued.
enum QueueMode : int {
  kQueueForMover = 0,      // every ball is the mover's
  kQueueKeepingOwner = 1,  // an owned neighbour's ball is its owner's
};

// One ball for player (seat, index) into the cell: takes an empty cell, adds
// to a cell that is not full, explodes a full one (returns 1 then).
int AddBall(TGame& game, int column, int row, int seat, int index);
// Queues the on-board neighbours in offset order, skipping protected cells
// and cells already queued this move that hold balls. Returns the queue length.
int QueueNeighbours(TBoard& board, int column, int row, int seat, int index, int mode);
// Serves the first queued arrival (a capture, then AddBall) and returns the
// entries left; 0 when the queue was empty. A chain that comes back to a state
// it was in earlier in the move would repeat forever: it is cut there (the
// queue emptied, 0 returned).
int StepQueue(TGame& game);
// The end of a move: with a chain, players without balls drop out; the
// protections count down; the next player is chosen after `current`. Returns
// that player's index (queued flags and queue cleared), or -1: game over.
int FinishMove(TGame& game, int current, int hadChain);
// The next living player after `current` in index order, or -1 when fewer
// than two are alive.
int NextPlayer(TGame& game, int current);
// The seat of the only player still alive, or 0.
int FindWinner(const TGame& game);

}  // namespace quarx
