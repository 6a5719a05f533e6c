// The computer's turn: the worker thread around ai::ChooseMove and the glide
// of its pointer.
#include "game/play/computer_turn.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace quarx {
namespace {

// The turns whose worker runs; touched on the main thread only, so the
// shut-down can stop them.
std::vector<TComputerTurn*>& RunningTurns() {
  static std::vector<TComputerTurn*> turns;
  return turns;
}

void Forget(TComputerTurn* turn) {
  auto& turns = RunningTurns();
  turns.erase(std::remove(turns.begin(), turns.end(), turn), turns.end());
}

}  // namespace

TComputerTurn::~TComputerTurn() {
  StopThinking(*this);
}

void StartThinking(TComputerTurn& turn, const rules::Match& match, int current, int strength,
                   int moveTimeMs, uint64_t maxNodes, uint64_t seed) {
  StartThinking(turn, match, current, strength, moveTimeMs, maxNodes, seed, {});
}

void StartThinking(TComputerTurn& turn, const rules::Match& match, int current, int strength,
                   int moveTimeMs, uint64_t maxNodes, uint64_t seed, std::vector<uint64_t> seen) {
  StopThinking(turn);
  turn.phase = TComputerTurn::kThinking;
  turn.current = current;
  turn.stop.store(false);
  turn.answered.store(false);
  turn.report = ai::Report{};
  const ai::Strength level = static_cast<ai::Strength>(std::clamp(strength, 1, 3));
  TComputerTurn* self = &turn;
  // The worker reads only its own copy of the match and writes only the
  // report, which the main thread reads after `answered` (release/acquire).
  turn.worker = std::thread(
      [self, match, current, level, moveTimeMs, maxNodes, seed, seen = std::move(seen)] {
        ai::Limits limits;
        limits.moveTimeMs = moveTimeMs;
        limits.maxNodes = maxNodes;
        limits.stop = &self->stop;
        self->report = ai::ChooseMove(match, current, level, limits, seed, seen);
        self->answered.store(true, std::memory_order_release);
      });
  RunningTurns().push_back(&turn);
}

bool ThoughtAnswered(TComputerTurn& turn) {
  if (!turn.answered.load(std::memory_order_acquire)) return false;
  if (turn.worker.joinable()) turn.worker.join();
  Forget(&turn);
  return true;
}

void StopThinking(TComputerTurn& turn) {
  if (turn.worker.joinable()) {
    turn.stop.store(true);
    turn.worker.join();
  }
  Forget(&turn);
  turn.phase = TComputerTurn::kIdle;
  turn.answered.store(false);
}

bool Thinking(const TComputerTurn& turn) {
  return turn.worker.joinable();
}

void StartGlide(TComputerTurn& turn, double x, double y, double toX, double toY) {
  turn.fromX = x;
  turn.fromY = y;
  turn.toX = toX;
  turn.toY = toY;
  turn.progress = 0;
}

bool GlideStep(TComputerTurn& turn, double ticks, int* x, int* y) {
  turn.progress = std::min(1.0, turn.progress + std::max(ticks, 0.0) / kGlideTicks);
  // 24 steps of 1/24 may sum to a hair below 1.
  if (turn.progress > 1.0 - 1e-9) turn.progress = 1.0;
  // Smoothstep: starts and lands gently, as a hand would.
  const double p = turn.progress;
  const double eased = p * p * (3.0 - 2.0 * p);
  *x = static_cast<int>(std::lround(turn.fromX + (turn.toX - turn.fromX) * eased));
  *y = static_cast<int>(std::lround(turn.fromY + (turn.toY - turn.fromY) * eased));
  return turn.progress >= 1.0;
}

void StopAllThinking() {
  // StopThinking removes the turn from the list, so take from the back.
  auto& turns = RunningTurns();
  while (!turns.empty()) StopThinking(*turns.back());
}

}  // namespace quarx
