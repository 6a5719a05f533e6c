// Speed of the rules without a window: one served arrival with the repeat
// check, the longest chains a full 11 x 7 board gives under each movement
// system (the drop on every cell tried), and whole random games through the
// replay tool's move routine.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "game/play/board.h"
#include "game/play/chain.h"
#include "game/play/move.h"
#include "game/play/player.h"
#include "game/play/replay.h"
#include "game/shell/game.h"

namespace {

using quarx::TReplay;

// Seat 2 takes the bottom-right corner; seat 1 fills every other cell to the
// brim while seat 2 skips.
void FillBoard(TReplay& replay, int system) {
  replay.system = system;
  quarx::ReplayNewGame(replay, 1);
  quarx::ReplayDrop(replay, 10, 6);
  const quarx::TBoard& b = replay.game->board;
  for (int r = 0; r < b.rows; ++r) {
    for (int c = 0; c < b.columns; ++c) {
      if (c == 10 && r == 6) continue;
      for (int k = 0; k < b.cells(c, r).capacity; ++k) {
        quarx::ReplayDrop(replay, c, r);
        quarx::ReplaySkip(replay);
      }
    }
  }
}

// The drop on a full board that gives the longest chain, and its length.
struct LongestChain {
  int column = 0, row = 0, arrivals = 0;
};
LongestChain FindLongest(int system) {
  LongestChain best;
  for (int r = 0; r < 7; ++r) {
    for (int c = 0; c < 10; ++c) {
      TReplay replay;
      FillBoard(replay, system);
      const int served = quarx::ReplayDrop(replay, c, r).served;
      if (served > best.arrivals) best = {c, r, served};
    }
  }
  return best;
}

// One move on the full board: the drop that gives the longest chain, served
// to its end (or to the repeat cut under "original").
void BM_FullBoardChain(benchmark::State& state) {
  const int system = static_cast<int>(state.range(0));
  const LongestChain longest = FindLongest(system);
  size_t storeBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TReplay replay;
    FillBoard(replay, system);
    state.ResumeTiming();
    quarx::TGame& game = *replay.game;
    quarx::PlayCell(game, replay.current, longest.column, longest.row);
    int hadChain = 0;
    benchmark::DoNotOptimize(quarx::ServeChain(game, &hadChain));
    state.PauseTiming();
    storeBytes = game.board.chainMemory.states.capacity() +
                 game.board.chainMemory.seen.size() * (sizeof(uint64_t) + sizeof(uint32_t) + 16);
    state.ResumeTiming();
  }
  state.counters["arrivals"] = longest.arrivals;
  state.counters["column"] = longest.column;
  state.counters["row"] = longest.row;
  state.counters["store_KiB"] = static_cast<double>(storeBytes) / 1024.0;
  state.counters["per_arrival_us"] =
      benchmark::Counter(static_cast<double>(longest.arrivals) * state.iterations() / 1e6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullBoardChain)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One served arrival on a long chain, the repeat check included.
void BM_StepQueue(benchmark::State& state) {
  TReplay replay;
  FillBoard(replay, quarx::kOriginal);
  quarx::TGame& game = *replay.game;
  quarx::PlayCell(game, replay.current, 5, 3);
  const quarx::TGame snapshot = game;
  int steps = 0;
  for (auto _ : state) {
    if (quarx::StepQueue(game) == 0) {
      state.PauseTiming();
      game = snapshot;
      state.ResumeTiming();
    }
    ++steps;
  }
  benchmark::DoNotOptimize(steps);
}
BENCHMARK(BM_StepQueue)->Unit(benchmark::kMicrosecond);

// Random legal games, as the rules' property test plays them.
void BM_RandomGames(benchmark::State& state) {
  std::mt19937 rng(7);
  long long games = 0;
  for (auto _ : state) {
    TReplay replay;
    replay.system = static_cast<int>(games % 3);
    replay.playerCount = 2 + static_cast<int>((games / 3) % 3);
    quarx::ReplayNewGame(replay, static_cast<int>(rng() % replay.playerCount));
    quarx::TGame& g = *replay.game;
    for (int move = 1; move <= 5000 && !replay.over; ++move) {
      const quarx::TPlayer& p = g.players[replay.current];
      std::vector<std::pair<int, int>> drops, full, attack;
      for (int r = 0; r < g.board.rows; ++r) {
        for (int c = 0; c < g.board.columns; ++c) {
          const quarx::TCell& cell = g.board.cells(c, r);
          if ((cell.owner != 0 && cell.owner != p.seat) || cell.protectedBy != 0) continue;
          drops.push_back({c, r});
          if (cell.owner != 0 && cell.count == cell.capacity) full.push_back({c, r});
          if (move <= 300) continue;
          for (int i = 0; i < g.board.offsets.Count(); ++i) {
            const int nc = c + g.board.offsets[i].dx, nr = r + g.board.offsets[i].dy;
            if (quarx::OnBoard(g.board, nc, nr) && g.board.cells(nc, nr).owner != 0 &&
                g.board.cells(nc, nr).owner != p.seat) {
              attack.push_back({c, r});
              break;
            }
          }
        }
      }
      int leader = 0;
      for (int i = 1; i < g.players.Count(); ++i) {
        if (g.players[i].balls > g.players[leader].balls) leader = i;
      }
      const int roll = static_cast<int>(rng() % 100);
      if (drops.empty() || roll < 5 || (move > 300 && replay.current != leader && roll < 60)) {
        quarx::ReplaySkip(replay);
        continue;
      }
      const auto& from = !attack.empty() ? attack : (roll < 50 && !full.empty() ? full : drops);
      const auto t = from[rng() % from.size()];
      quarx::ReplayDrop(replay, t.first, t.second);
    }
    ++games;
  }
  state.counters["games_per_s"] =
      benchmark::Counter(static_cast<double>(games), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RandomGames)->Iterations(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
