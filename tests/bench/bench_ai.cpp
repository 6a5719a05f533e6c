// Speed and strength of the computer opponent.
//
// Benchmarks: random 2-player "original" playouts from the empty board
// through the move routine the search uses (playouts/s), and Hard's search
// on mid-game positions under a fixed node budget (nodes/s).
//
// With --strength [games] [hard-ms] it plays the strength run instead:
// Hard vs random, Hard vs the two-ply ball-count minimax, Hard vs Medium,
// Medium vs Easy and Easy vs random, 2-player "original" without weapons,
// each pairing `games` games (each side starting half of them). A win
// counts 1, a game unfinished after 300 moves each ½ to both. It prints the
// first contender's share and the median and longest move time of each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "game/ai/arena.h"
#include "game/ai/engine.h"
#include "game/ai/search.h"
#include "game/rules/rules.h"

namespace {

namespace ai = quarx::ai;
namespace rules = quarx::rules;

rules::Match EmptyMatch(int players, bool weapons) {
  rules::Options options;
  options.weapons = weapons;
  rules::Match match;
  rules::InitMatch(match, options, players);
  rules::Chain chain;
  rules::NewGame(match, chain);
  return match;
}

// One random playout to the end through GenerateMoves and ApplyMove.
int Playout(rules::Match& match, rules::Chain& chain, std::mt19937_64& rng) {
  ai::Move moves[ai::kMoveRoom];
  int current = static_cast<int>(rng() & 1);
  for (int made = 1; made <= 5000; ++made) {
    const int n = ai::GenerateMoves(match, current, moves);
    const int next = ai::ApplyMove(match, chain, current, moves[rng() % static_cast<uint64_t>(n)]);
    if (next < 0) return made;
    current = next;
  }
  return 5000;
}

void BM_RandomPlayout(benchmark::State& state) {
  const rules::Match empty = EmptyMatch(2, false);
  rules::Chain chain;
  std::mt19937_64 rng(7);
  long long moves = 0;
  for (auto _ : state) {
    rules::Match match = empty;
    moves += Playout(match, chain, rng);
    benchmark::DoNotOptimize(match.players[0].balls);
  }
  state.counters["moves_per_playout"] =
      static_cast<double>(moves) / static_cast<double>(state.iterations());
  state.counters["playouts_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RandomPlayout)->Unit(benchmark::kMicrosecond);

// Positions 20 random moves into 2-player games, weapons off or on.
std::vector<std::pair<rules::Match, int>> MidGames(bool weapons) {
  std::vector<std::pair<rules::Match, int>> out;
  std::mt19937_64 rng(11);
  rules::Chain chain;
  ai::Move moves[ai::kMoveRoom];
  while (out.size() < 8) {
    rules::Match m = EmptyMatch(2, weapons);
    int current = 0;
    for (int i = 0; i < 20 && current >= 0; ++i) {
      const int n = ai::GenerateMoves(m, current, moves);
      ai::Move move = moves[rng() % static_cast<uint64_t>(n)];
      if (move.kind == ai::Move::kUse) move = moves[0];
      current = ai::ApplyMove(m, chain, current, move);
    }
    if (current >= 0) out.push_back({m, current});
  }
  return out;
}

void BM_HardNodes(benchmark::State& state) {
  const auto positions = MidGames(state.range(0) != 0);
  ai::Limits limits;
  limits.moveTimeMs = 100000;
  limits.maxNodes = 200000;
  uint64_t nodes = 0;
  size_t at = 0;
  int depth = 0;
  for (auto _ : state) {
    const auto& [match, current] = positions[at++ % positions.size()];
    const ai::Report r = ai::ChooseMove(match, current, ai::Strength::kHard, limits, at);
    nodes += r.nodes;
    depth += r.depth;
  }
  state.counters["nodes_per_s"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
  state.counters["depth"] = static_cast<double>(depth) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HardNodes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(16);

// ---- the strength run -----------------------------------------------------------------

const char* Name(ai::Contender c) {
  switch (c) {
    case ai::Contender::kRandom: return "random";
    case ai::Contender::kBallMinimax2: return "ballminimax2";
    case ai::Contender::kEasy: return "easy";
    case ai::Contender::kMedium: return "medium";
    case ai::Contender::kHard: return "hard";
  }
  return "?";
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int StrengthRun(int games, int hardMs) {
  const std::pair<ai::Contender, ai::Contender> pairings[] = {
      {ai::Contender::kHard, ai::Contender::kRandom},
      {ai::Contender::kHard, ai::Contender::kBallMinimax2},
      {ai::Contender::kHard, ai::Contender::kMedium},
      {ai::Contender::kMedium, ai::Contender::kEasy},
      {ai::Contender::kEasy, ai::Contender::kRandom}};
  for (const auto& [a, b] : pairings) {
    double points = 0;
    int wins = 0, losses = 0, unfinished = 0;
    std::vector<double> msA, msB;
    for (int g = 0; g < games; ++g) {
      ai::GameSetup setup;
      setup.options.weapons = false;
      setup.players = 2;
      setup.seed = 1000 + static_cast<uint64_t>(g);
      setup.first = g % 2;  // the first contender starts every other game
      setup.limits.moveTimeMs = hardMs;
      // Seat 0 is `a` in even games and `b` in odd ones, so both orders of
      // seat and start are played.
      const bool swap = (g / 2) % 2 == 1;
      const ai::Contender seats[2] = {swap ? b : a, swap ? a : b};
      const ai::GameRecord r = ai::PlayGame(setup, seats);
      const int seatA = swap ? 1 : 0;
      if (r.winnerSeat == 0) {
        ++unfinished;
        points += 0.5;
      } else if (r.winnerSeat == seatA + 1) {
        ++wins;
        points += 1;
      } else {
        ++losses;
      }
      msA.insert(msA.end(), r.moveMs[seatA].begin(), r.moveMs[seatA].end());
      msB.insert(msB.end(), r.moveMs[1 - seatA].begin(), r.moveMs[1 - seatA].end());
    }
    const auto maxOf = [](const std::vector<double>& v) {
      return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
    };
    std::printf(
        "%-6s vs %-12s games %3d  won %3d lost %3d unfinished %3d  score %.1f%%  "
        "move ms %s median %.2f max %.1f, %s median %.2f max %.1f\n",
        Name(a), Name(b), games, wins, losses, unfinished, 100.0 * points / games, Name(a),
        Median(msA), maxOf(msA), Name(b), Median(msB), maxOf(msB));
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--strength") == 0) {
    const int games = argc >= 3 ? std::atoi(argv[2]) : 100;
    const int hardMs = argc >= 4 ? std::atoi(argv[3]) : 0;
    return StrengthRun(std::max(games, 1), hardMs);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
