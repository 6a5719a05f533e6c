// A computer seat's turn on the play screen: the search runs on a worker
// thread over its own copy of the rules' match, so the screen keeps drawing
// every frame; once it answers, the seat's pointer glides to the weapon icon
// (for a weapon) and to the cell, and the move is then made through the same
// routines a click makes.
//
// The thread never outlives its turn: stopping (an abandoned match, the end of
// the program) sets the search's stop flag and joins it.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "game/ai/engine.h"
#include "game/rules/match.h"

namespace quarx {

// How long the glide from the pointer's place to its target lasts, in 60ths
// of a second (the frame timer's unit): 0.4 s.
constexpr double kGlideTicks = 24.0;

struct TComputerTurn {
  enum Phase : int { kIdle = 0, kThinking = 1, kToWeapon = 2, kToCell = 3 };
  Phase phase = kIdle;
  int current = -1;  // the thinking player's index
  std::thread worker;
  std::atomic<bool> stop{false};
  std::atomic<bool> answered{false};
  ai::Report report;  // the worker's answer; read only once `answered` is set
  // The glide: from (fromX, fromY) to (toX, toY), `progress` 0 ... 1.
  double fromX = 0;
  double fromY = 0;
  double toX = 0;
  double toY = 0;
  double progress = 0;

  TComputerTurn() = default;
  TComputerTurn(const TComputerTurn&) = delete;
  TComputerTurn& operator=(const TComputerTurn&) = delete;
  ~TComputerTurn();
};

// Starts the search for player `current` of `match` (copied for the worker)
// at `strength` 1-3; moveTimeMs and maxNodes 0 leave the strength's own
// budgets. A search still running is stopped first.
void StartThinking(TComputerTurn& turn, const rules::Match& match, int current, int strength,
                   int moveTimeMs, uint64_t maxNodes, uint64_t seed);
// The same, told the positions the game has been through (ai::GameKey of
// each, the current one may be among them): Hard scores a return to one as a
// draw, so a computer ahead looks for a way on instead of going round.
void StartThinking(TComputerTurn& turn, const rules::Match& match, int current, int strength,
                   int moveTimeMs, uint64_t maxNodes, uint64_t seed, std::vector<uint64_t> seen);
// True once the worker has answered; the thread is joined then and the
// answer is in turn.report.
bool ThoughtAnswered(TComputerTurn& turn);
// Sets the stop flag and joins the worker (if one runs); the turn is idle after.
void StopThinking(TComputerTurn& turn);
// Whether a worker thread is running or unjoined.
bool Thinking(const TComputerTurn& turn);

// Begins a glide from (x, y) to (toX, toY).
void StartGlide(TComputerTurn& turn, double x, double y, double toX, double toY);
// Moves the glide on by `ticks` (60ths of a second) and gives the position
// (eased in and out); true once the target is reached.
bool GlideStep(TComputerTurn& turn, double ticks, int* x, int* y);

// Stops every computer's search still running: the program's shut-down calls
// it before the process ends, so no worker is cut off mid-search.
void StopAllThinking();

}  // namespace quarx
