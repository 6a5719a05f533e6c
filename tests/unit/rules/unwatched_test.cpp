// A move nobody watches takes shortcuts of its own (the ball placed without
// the click's calls, the chain served in one loop, the end of a move clearing
// the flags in the pass that looks for protection); a move with a sink goes
// one arrival at a time through the general routines. Both must leave the
// same match behind. Random games play every move both ways from the same
// position: drops, weapons, skips and refused clicks, under every movement
// system with two to four players on both board shapes and on small and
// narrow ones, now and then with a stray queued flag left on the board by
// the caller, and the boards filled to the brim whose chains run to the
// repeat cut.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "game/rules/rules.h"

namespace quarx::rules {
namespace {

// The neighbour offsets of "original" (up, right, down, left).
constexpr int kOriginalStep[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};

struct Ignore : EventSink {
  void OnEvent(const Event&) override {}
};

// The first difference between two matches, or "".
std::string Difference(const Match& a, const Match& b) {
  const int n = a.columns * a.rows;
  for (int i = 0; i < n; ++i) {
    if (std::memcmp(&a.cells[i], &b.cells[i], sizeof(Cell)) != 0) {
      return "cell " + std::to_string(i % a.columns) + "," + std::to_string(i / a.columns);
    }
  }
  for (int i = 0; i < a.playerCount; ++i) {
    const PlayerState& p = a.players[i];
    const PlayerState& q = b.players[i];
    if (p.balls != q.balls || p.gameScore != q.gameScore || p.matchScore != q.matchScore ||
        p.alive != q.alive || p.selectedWeapon != q.selectedWeapon ||
        p.lastColumn != q.lastColumn || p.lastRow != q.lastRow ||
        std::memcmp(p.usesLeft, q.usesLeft, sizeof p.usesLeft) != 0) {
      return "player " + std::to_string(i);
    }
  }
  return "";
}

// Plays the move both ways from `m` and checks they agree; `m` becomes the
// position after it. Returns the outcome.
MoveOutcome BothWays(Match& m, Chain& quiet, Chain& watched, int current, int weapon, int column,
                     int row, const std::string& where) {
  Ignore ignore;
  Match other = m;
  const MoveOutcome a = PlayMove(m, quiet, current, weapon, column, row, nullptr);
  const MoveOutcome b = PlayMove(other, watched, current, weapon, column, row, &ignore);
  EXPECT_EQ(a.result, b.result) << where;
  EXPECT_EQ(a.served, b.served) << where;
  EXPECT_EQ(a.hadChain, b.hadChain) << where;
  EXPECT_EQ(a.next, b.next) << where;
  EXPECT_EQ(quiet.repeats.repeatsCut, watched.repeats.repeatsCut) << where;
  EXPECT_EQ(Difference(m, other), "") << where;
  // A move that leaves the game going clears every queued flag, its own and
  // any the caller left.
  if (a.result != kMoveIgnored && a.next >= 0) {
    for (int i = 0; i < m.columns * m.rows; ++i) {
      EXPECT_EQ(m.cells[i].queued, 0) << where << ": cell " << i << " still queued";
    }
  }
  return a;
}

// What a run of random games played both ways came to.
struct Played {
  long long moves = 0, chains = 0, cuts = 0;
};

// One random game from `seed` under `options`, every move played both ways
// from the same position (BothWays): drops the player may make, weapons,
// skips, refused clicks, now and then a stray queued flag. Stops at the
// first disagreement.
void PlayRandomGame(const Options& options, int players, unsigned seed, int moves, Played* played) {
  std::mt19937 rng(seed);
  Match m;
  InitMatch(m, options, players);
  Chain quiet, watched;
  NewGame(m, quiet);
  int current = static_cast<int>(rng() % static_cast<unsigned>(players));
  const int n = m.columns * m.rows;
  for (int move = 1; move <= moves && current >= 0; ++move) {
    const std::string where = "seed " + std::to_string(seed) + " board " +
                              std::to_string(m.columns) + "x" + std::to_string(m.rows) + " move " +
                              std::to_string(move);
    const unsigned roll = rng() % 100;
    if (roll < 3) {  // a skip: the end of a move alone
      Match other = m;
      const int a = FinishMove(m, quiet, current, 0);
      const int b = FinishMove(other, watched, current, 0);
      ASSERT_EQ(a, b) << where;
      ASSERT_EQ(Difference(m, other), "") << where;
      current = a;
      continue;
    }
    if (roll < 5) m.cells[rng() % static_cast<unsigned>(n)].queued = 1;  // left by the caller
    int weapon = -1, at = 0;
    if (roll < 10) {
      weapon = static_cast<int>(rng() % kWeaponCount);
      at = static_cast<int>(rng() % static_cast<unsigned>(n));
    } else if (roll < 15) {
      // A click anywhere, now and then off the board.
      at = static_cast<int>(rng() % static_cast<unsigned>(n + 4)) - 2;
    } else {
      // A drop the player may make, drawn uniformly; after move 300 one
      // beside an enemy where there is one, so the games end.
      int legal[kMaxCells], near[kMaxCells], count = 0, nearCount = 0;
      const int seat = m.players[current].seat;
      for (int i = 0; i < n; ++i) {
        const Cell& c = m.cells[i];
        if ((c.owner != 0 && c.owner != seat) || c.protectedBy != 0) continue;
        legal[count++] = i;
        for (int k = 0; k < m.offsetCount; ++k) {
          const int col = i % m.columns + m.offsets[k].dx, r = i / m.columns + m.offsets[k].dy;
          if (m.onBoard(col, r) && m.at(col, r).owner != 0 && m.at(col, r).owner != seat) {
            near[nearCount++] = i;
            break;
          }
        }
      }
      if (count == 0) continue;
      at = move > 300 && nearCount > 0 ? near[rng() % static_cast<unsigned>(nearCount)]
                                       : legal[rng() % static_cast<unsigned>(count)];
    }
    const int column = at < 0 ? -1 : at % m.columns, row = at < 0 ? 0 : at / m.columns;
    const int cutBefore = quiet.repeats.repeatsCut;
    const MoveOutcome o = BothWays(m, quiet, watched, current, weapon, column, row, where);
    if (::testing::Test::HasFailure()) return;
    ++played->moves;
    played->chains += o.hadChain;
    played->cuts += quiet.repeats.repeatsCut - cutBefore;
    if (o.result != kMoveIgnored) current = o.next;
  }
}

TEST(RulesUnwatched, EveryMoveOfRandomGamesPlaysAsTheWatchedMove) {
  Played played;
  for (unsigned seed = 1; seed <= 120; ++seed) {
    Options options;
    options.movement = static_cast<int>(seed % 3);
    options.weapons = seed % 4 != 0;
    if (seed % 2 == 0) std::swap(options.columns, options.rows);
    const int players = 2 + static_cast<int>((seed / 3) % 3);
    PlayRandomGame(options, players, seed, 1500, &played);
    if (HasFailure()) return;
  }
  EXPECT_GT(played.chains, 1000);
  std::printf("%lld moves both ways, %lld with a chain\n", played.moves, played.chains);
}

// The chain's loop goes through every neighbour slot of the system, those
// off the board too: on narrow and small boards most cells are at an edge
// or a corner, and the boards fill to the brim within a few dozen moves, so
// chains run through edge cells and on to the repeat cut. Every shape under
// every system, two to four players, weapons on and off.
TEST(RulesUnwatched, RandomGamesOnSmallAndNarrowBoardsPlayAsWatched) {
  struct Shape {
    int columns, rows;
  };
  const Shape shapes[] = {{1, 1}, {1, 6}, {6, 1}, {2, 2}, {2, 5}, {3, 3}, {4, 2}, {5, 4}, {11, 2}};
  Played played;
  unsigned seed = 1000;
  for (const Shape& shape : shapes) {
    for (int system : {kOriginal, kDiagonal, kExtended}) {
      for (int game = 0; game < 9; ++game) {
        Options options;
        options.movement = system;
        options.columns = shape.columns;
        options.rows = shape.rows;
        options.weapons = game % 2 == 0;
        PlayRandomGame(options, 2 + game % 3, ++seed, 200, &played);
        if (HasFailure()) return;
      }
    }
  }
  EXPECT_GT(played.chains, 2000);
  EXPECT_GT(played.cuts, 0);
  std::printf("%lld moves both ways, %lld with a chain, %lld cut\n", played.moves, played.chains,
              played.cuts);
}

// Every cell full but one corner of seat 2's: the drop on each cell sets off
// a chain that runs to the repeat cut under "original" and ends by itself
// under the other systems; both ways cut or end it at the same arrival.
TEST(RulesUnwatched, FullBoardChainsEndAtTheSameArrivalBothWays) {
  for (int system : {kOriginal, kDiagonal, kExtended}) {
    Options options;
    options.movement = system;
    Match full;
    InitMatch(full, options, 2);
    Chain chain;
    NewGame(full, chain);
    for (int i = 0; i < full.columns * full.rows; ++i) {
      Cell& c = full.cells[i];
      const bool corner = i == full.columns * full.rows - 1;
      c.owner = static_cast<int8_t>(corner ? 2 : 1);
      c.ownerIndex = static_cast<int8_t>(corner ? 1 : 0);
      c.count = corner ? int8_t{1} : c.capacity;
      full.players[corner ? 1 : 0].balls += c.count;
    }
    int cut = 0;
    for (int at = 0; at + 1 < full.columns * full.rows; ++at) {
      Match m = full;
      Chain quiet, watched;
      const std::string where =
          "system " + std::to_string(system) + " drop on cell " + std::to_string(at);
      const MoveOutcome o =
          BothWays(m, quiet, watched, 0, -1, at % full.columns, at / full.columns, where);
      if (HasFailure()) return;
      EXPECT_GT(o.served, 10) << where;
      cut += quiet.repeats.repeatsCut;
    }
    if (system == kOriginal) {
      EXPECT_GT(cut, 0);
    }
  }
}

// The explosion of the clicked cell goes straight into the chain's loop when
// nothing is left over from before the move. Cases at its edges: an
// explosion that queues nothing (a 1 x 1 board; every neighbour protected or
// queued and holding balls), and a queue the caller left pending, which
// takes the general way. Both ways alike, and the explosion's own effects as
// the rules give them: the cell emptied, its balls gone from its owner, five
// points for the mover.
TEST(RulesUnwatched, TheClickedExplosionAtTheEdgesPlaysAsWatched) {
  struct Case {
    const char* name;
    int columns, rows;
    int guard;    // neighbours of (1, 1) protected: 0 none, 4 all
    bool queued;  // the neighbour above is queued with a ball instead
    bool pending; // an entry waits on the queue from before the move
    int served;   // worked out by hand
  };
  const Case cases[] = {
      {"one cell", 1, 1, 0, false, false, 0},
      {"every neighbour protected", 3, 3, 4, false, false, 0},
      {"protected or queued and full", 3, 3, 4, true, false, 0},
      {"a pending entry", 3, 3, 0, false, true, 5},
  };
  for (const Case& k : cases) {
    Options options;
    options.columns = k.columns;
    options.rows = k.rows;
    Match m;
    InitMatch(m, options, 2);
    Chain quiet, watched;
    NewGame(m, quiet);
    NewGame(m, watched);
    const int cx = k.columns / 2, cy = k.rows / 2;
    Cell& clicked = m.at(cx, cy);
    clicked.owner = 1;
    clicked.ownerIndex = 0;
    clicked.count = clicked.capacity;
    m.players[0].balls = clicked.count;
    for (int i = 0; i < k.guard; ++i) {
      Cell& c = m.at(cx + kOriginalStep[i][0], cy + kOriginalStep[i][1]);
      c.protectedBy = 2;
      c.protectorIndex = 1;
      c.protectionLeft = 3;
    }
    if (k.queued) {
      Cell& above = m.at(cx, cy - 1);
      above.protectedBy = 0;
      above.protectionLeft = 0;
      above.queued = 1;
      above.owner = 2;
      above.ownerIndex = 1;
      above.count = 1;
      m.players[1].balls = 1;
    }
    if (k.pending) {
      // Seat 2's ball waiting for the corner (0, 0): served first.
      for (Chain* c : {&quiet, &watched}) c->queue.push(QueueEntry{2, 1, 0, 0});
    }
    const int scoreBefore = m.players[0].gameScore;
    const MoveOutcome o = BothWays(m, quiet, watched, 0, -1, cx, cy, k.name);
    if (HasFailure()) return;
    EXPECT_EQ(o.served, k.served) << k.name;
    EXPECT_EQ(o.hadChain, k.served > 1 ? 1 : 0) << k.name;
    if (k.served == 0) {
      EXPECT_EQ(m.at(cx, cy).owner, 0) << k.name;
      EXPECT_EQ(m.at(cx, cy).count, 0) << k.name;
      EXPECT_EQ(m.players[0].balls, 0) << k.name;  // its balls went with the explosion
      EXPECT_EQ(m.players[0].gameScore, scoreBefore + 5) << k.name;
    }
  }
}

// A caller may set cells by hand, and give a seat's cells the index of
// another player (as if the seat had changed hands): a chain through such
// cells books their balls to the index the cell names, both ways alike.
TEST(RulesUnwatched, CellsOfTheMoversSeatUnderAnotherIndexPlayAsWatched) {
  struct Case {
    int system;
    int every;  // every `every`-th cell of seat 1 names player 1
  };
  for (const Case& k : {Case{kOriginal, 3}, Case{kDiagonal, 2}, Case{kExtended, 5}}) {
    Options options;
    options.movement = k.system;
    Match full;
    InitMatch(full, options, 2);
    Chain chain;
    NewGame(full, chain);
    const int n = full.columns * full.rows;
    for (int i = 0; i < n; ++i) {
      Cell& c = full.cells[i];
      const bool corner = i == n - 1;
      c.owner = static_cast<int8_t>(corner ? 2 : 1);
      c.ownerIndex = static_cast<int8_t>(corner || i % k.every == 0 ? 1 : 0);
      c.count = corner ? int8_t{1} : c.capacity;
      full.players[c.ownerIndex].balls += c.count;
    }
    for (int at = 0; at + 1 < n; at += 4) {
      Match m = full;
      Chain quiet, watched;
      const std::string where =
          "system " + std::to_string(k.system) + " drop on cell " + std::to_string(at);
      const MoveOutcome o =
          BothWays(m, quiet, watched, 0, -1, at % full.columns, at / full.columns, where);
      if (HasFailure()) return;
      EXPECT_GT(o.served, 10) << where;
    }
  }
}

}  // namespace
}  // namespace quarx::rules
