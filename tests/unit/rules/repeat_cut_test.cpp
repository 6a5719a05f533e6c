// Where the chain's repeat cut falls. The chain keeps hashes of the cells and
// the queue and records only (hash, arrival); a hash found again is checked by
// serving the chain again from where it began. These tests hold it against a
// chain worked out by hand, against the plain method that stores and compares
// every state's bytes (RepeatCut::SeenBefore), and against hashes weakened so
// that different states collide: a collision must never cut.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "game/rules/rules.h"

namespace quarx::rules {
namespace {

// A 2 x 2 board under "original": every cell is a corner (capacity 1), each
// holding one ball of seat 1. Seat 1 drops on the top-left cell.
//
// Worked by hand (q = the queue after the arrival; every cell keeps queued = 1
// from arrival 3 on):
//   click: (0,0) explodes            q = (1,0) (0,1)
//    1 (1,0) explodes                q = (0,1) (1,1) (0,0)
//    2 (0,1) explodes                q = (1,1) (0,0) (0,0)     [(1,1) queued, full: skipped]
//    3 (1,1) explodes                q = (0,0) (0,0) (1,0) (0,1)
//    4 (0,0) takes a ball            q = (0,0) (1,0) (0,1)
//    5 (0,0) explodes, board empty   q = (1,0) (0,1) (1,0) (0,1)
//    6 (1,0) takes   7 (0,1) takes   8 (1,0) explodes   9 (0,1) explodes (board empty)
//   10 (1,1) takes  11 (0,0) takes  12 (0,0) explodes  13 (1,1) explodes:
//      board empty, q = (1,0) (0,1) (1,0) (0,1): the state after arrival 5.
// The chain is cut at arrival 13.
Match SaturatedTwoByTwo(Chain& chain) {
  Options options;
  options.columns = 2;
  options.rows = 2;
  Match m;
  InitMatch(m, options, 2);
  NewGame(m, chain);
  for (int i = 0; i < 4; ++i) {
    m.cells[i].owner = 1;
    m.cells[i].ownerIndex = 0;
    m.cells[i].count = 1;
  }
  m.players[0].balls = 4;
  return m;
}

TEST(RulesRepeatCut, ASaturatedChainIsCutAtTheArrivalWorkedOutByHandEvenWhenEveryHashCollides) {
  for (const uint64_t mask : {~0ull, 0xffull, 0ull}) {
    Chain chain;
    chain.repeats.WeakenHashForTests(mask);
    Match m = SaturatedTwoByTwo(chain);
    ASSERT_EQ(PlayCell(m, chain, 0, 0, 0), kMoveBall);
    ASSERT_EQ(chain.queue.size(), 2);
    int hadChain = 0;
    EXPECT_EQ(ServeChain(m, chain, &hadChain), 13) << "mask " << mask;
    EXPECT_EQ(chain.repeats.repeatsCut, 1) << "mask " << mask;
    EXPECT_TRUE(chain.queue.empty());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.cells[i].count, 0) << i;
  }
}

// The plain method's cut on a given start: serve arrivals, store each state
// with work left, stop at the first one seen before. Returns arrivals served.
int ReferenceCut(Match m, const ArrivalQueue& start, bool* cut) {
  ArrivalQueue q;
  for (int i = 0; i < start.size(); ++i) q.push(start[i]);
  RepeatCut reference;
  uint64_t ignored = 0;
  int served = 0;
  *cut = false;
  while (!q.empty()) {
    ServeArrival(m, q, &ignored, nullptr);
    ++served;
    if (!q.empty() && reference.SeenBefore(m, q)) {
      *cut = true;
      break;
    }
  }
  return served;
}

// Full boards of mostly one owner under every system, three and four players,
// a drop on every full cell: the chain's cut falls exactly where the plain
// method's does, with the real hash and with one weakened to 10 bits (many
// collisions, each of which must be refused).
TEST(RulesRepeatCut, FullBoardsAreCutWhereTheByteComparisonCutsThem) {
  std::mt19937 rng(20261213);
  int cuts = 0, chains = 0;
  for (int movement : {kOriginal, kDiagonal, kExtended}) {
    const int sizes[][2] = {{2, 2}, {3, 2}, {2, 3}, {3, 3}, {4, 3}, {11, 7}};
    for (int trial = 0; trial < 6; ++trial) {
      Options options;
      options.movement = movement;
      options.columns = sizes[trial][0];
      options.rows = sizes[trial][1];
      const int players = 3 + trial % 2;
      Match board;
      InitMatch(board, options, players);
      Chain setUp;
      NewGame(board, setUp);
      for (int i = 0; i < board.columns * board.rows; ++i) {
        Cell& c = board.cells[i];
        // Mostly one owner (so repeats happen), with a few others mixed in.
        const int owner = trial % 2 == 0 || rng() % 8 < 7 ? 0 : static_cast<int>(rng() % players);
        c.owner = static_cast<int8_t>(owner + 1);
        c.ownerIndex = static_cast<int8_t>(owner);
        c.count = static_cast<int8_t>(rng() % 8 == 0 ? 1 : c.capacity);
        board.players[owner].balls += c.count;
      }
      for (int at = 0; at < board.columns * board.rows; ++at) {
        const Cell& target = board.cells[at];
        if (target.count != target.capacity) continue;
        const int mover = target.ownerIndex;
        for (const uint64_t mask : {~0ull, 0x3ffull}) {
          Match m = board;
          Chain chain;
          chain.repeats.WeakenHashForTests(mask);
          ASSERT_EQ(PlayCell(m, chain, mover, at % m.columns, at / m.columns), kMoveBall);
          bool refCut = false;
          const int refServed = ReferenceCut(m, chain.queue, &refCut);
          int hadChain = 0;
          const int served = ServeChain(m, chain, &hadChain);
          ASSERT_EQ(served, refServed) << movement << " trial " << trial << " cell " << at
                                       << " mask " << mask;
          ASSERT_EQ(chain.repeats.repeatsCut, refCut ? 1 : 0);
          if (mask == ~0ull) {
            ++chains;
            cuts += refCut;
          }
        }
      }
    }
  }
  // The boards must exercise both outcomes for the comparison to mean much.
  std::printf("%d of %d chains cut\n", cuts, chains);
  EXPECT_GT(cuts, 0);
  EXPECT_LT(cuts, chains);
}

// Two chains in one move without a forget between them (a test or a screen
// serving the queue dry and clicking again): states of the first stretch are
// checked against the first stretch's start, so nothing is cut wrongly.
TEST(RulesRepeatCut, AQueueServedDryAndRefilledInOneMoveKeepsTheExactCut) {
  Chain chain;
  chain.repeats.WeakenHashForTests(0);
  Match m = SaturatedTwoByTwo(chain);
  // First stretch: a single ball into nothing, over at once.
  m.cells[3].owner = 0;
  m.cells[3].count = 0;
  chain.queue.push(QueueEntry{1, 0, 1, 1});
  int hadChain = 0;
  EXPECT_EQ(ServeChain(m, chain, &hadChain), 1);
  // Second stretch: the saturated chain worked out above.
  ASSERT_EQ(PlayCell(m, chain, 0, 0, 0), kMoveBall);
  EXPECT_EQ(ServeChain(m, chain, &hadChain), 13);
  EXPECT_EQ(chain.repeats.repeatsCut, 1);
}

// A 2 x 2 board under "original": seat 1 holds (0,0) with one ball, seat 2
// holds (1,0) with one; seat 1 drops on (0,0). Worked by hand:
//   click: (0,0) explodes                     q = (1,0) (0,1)
//    1 (1,0) captured, explodes               q = (0,1) (1,1) (0,0)
//    2 (0,1) takes   3 (1,1) takes   4 (0,0) takes: the queue is empty.
// Seat 2 has lost its only ball, so the game ends; seat 1 holds three balls.
Match LastMoveBoard(Chain& chain) {
  Options options;
  options.columns = 2;
  options.rows = 2;
  Match m;
  InitMatch(m, options, 2);
  NewGame(m, chain);
  for (int i = 0; i < 2; ++i) {
    m.cells[i].owner = static_cast<int8_t>(i + 1);
    m.cells[i].ownerIndex = static_cast<int8_t>(i);
    m.cells[i].count = 1;
    m.players[i].balls = 1;
  }
  return m;
}

// A searcher plays the game's last move, then tries it again on a fresh copy
// with the same chain: the second chain must not be held against the
// states of the first (it would be "cut" at its first arrival and the game
// would go on).
TEST(RulesRepeatCut, AChainReusedAfterTheGamesLastMovePlaysTheSameMoveAlike) {
  Chain chain;
  const Match start = LastMoveBoard(chain);
  for (int round = 0; round < 3; ++round) {
    Match m = start;
    const MoveOutcome o = PlayMove(m, chain, 0, -1, 0, 0);
    EXPECT_EQ(o.served, 4) << "round " << round;
    EXPECT_EQ(o.next, -1) << "round " << round;
    EXPECT_EQ(m.players[0].balls, 3);
    EXPECT_EQ(m.players[1].alive, 0);
    EXPECT_EQ(chain.repeats.repeatsCut, 0);
  }
}

// Within one move the states of an earlier stretch count: the same chain
// served again from the same board in the same move comes back to the state
// after its first arrival, and is cut there.
TEST(RulesRepeatCut, ASecondStretchInOneMoveIsHeldAgainstTheFirstStretchsStates) {
  for (const uint64_t mask : {~0ull, 0ull}) {
    Chain chain;
    chain.repeats.WeakenHashForTests(mask);
    const Match start = LastMoveBoard(chain);
    Match m = start;
    ASSERT_EQ(PlayCell(m, chain, 0, 0, 0), kMoveBall);
    int hadChain = 0;
    EXPECT_EQ(ServeChain(m, chain, &hadChain), 4);
    m = start;
    ASSERT_EQ(PlayCell(m, chain, 0, 0, 0), kMoveBall);
    hadChain = 0;
    EXPECT_EQ(ServeChain(m, chain, &hadChain), 1) << "mask " << mask;
    EXPECT_EQ(hadChain, 0);
    EXPECT_EQ(chain.repeats.repeatsCut, 1);
  }
}

// The cheap record that decides when the exact check must take over: a sum
// seen again since the last flag says "may repeat", a flag forgets every sum
// before it, and 65 sums with no flag between them say it too. Held against
// a plain list of the sums, on keys from small pools (many repeats), keys
// that share their top bits (the record's quick test cannot tell them apart,
// the list must) and keys at random, with flags now and then.
TEST(RulesRepeatCut, TheRecordOfSumsSaysMayRepeatExactlyWhenASumComesBackOrTheStretchIsLong) {
  // By hand: keys sharing their top six bits are told apart, a flag forgets.
  {
    RepeatCut cut;
    cut.Forget();
    EXPECT_FALSE(cut.MayRepeat(0xfc000001u, false));
    EXPECT_FALSE(cut.MayRepeat(0xfc000002u, false));
    EXPECT_TRUE(cut.MayRepeat(0xfc000001u, false));
    EXPECT_FALSE(cut.MayRepeat(0xfc000001u, true));  // flagged: the list starts again
    EXPECT_TRUE(cut.MayRepeat(0xfc000001u, false));
    cut.Forget();
    for (uint32_t k = 0; k < 64; ++k) EXPECT_FALSE(cut.MayRepeat(k * 0x01000193u, false)) << k;
    EXPECT_TRUE(cut.MayRepeat(0x7777u, false));  // the 65th sum in one stretch
  }
  std::mt19937 rng(20261214);
  int said = 0, repeats = 0;
  for (int trial = 0; trial < 400; ++trial) {
    RepeatCut cut;
    cut.Forget();
    std::vector<uint32_t> seen;
    const uint32_t pool = 1 + static_cast<uint32_t>(trial % 40);
    const uint32_t top = trial % 3 == 0 ? 0xa8000000u : 0;  // every key in one group
    const int flagOdds = trial % 5;
    for (int step = 0; step < 200; ++step) {
      const bool flagged = flagOdds != 0 && static_cast<int>(rng() % 16) < flagOdds;
      const uint32_t key =
          trial % 4 == 3 ? static_cast<uint32_t>(rng()) : top | (static_cast<uint32_t>(rng() % pool) * 0x9e37u);
      if (flagged) seen.clear();
      bool expected = false;
      for (uint32_t k : seen) expected |= k == key;
      if (!expected) {
        seen.push_back(key);
        expected = seen.size() > 64;
      }
      ASSERT_EQ(cut.MayRepeat(key, flagged), expected) << "trial " << trial << " step " << step;
      if (expected) {  // the exact check would take over: start a new move
        ++said;
        repeats += seen.size() <= 64;
        cut.Forget();
        seen.clear();
      }
    }
  }
  EXPECT_GT(repeats, 100);
  EXPECT_GT(said, repeats);
}

// Counts the served arrivals and the cuts a chain reports.
class ArrivalCount : public EventSink {
 public:
  void OnEvent(const Event& e) override {
    served += e.kind == EventKind::kArrivalServed;
    cuts += e.kind == EventKind::kChainCut;
  }
  int served = 0, cuts = 0;
};

// The play screen serves a chain an arrival at a time with a sink, the
// searchers all at once without: full boards of one owner under every
// system, a drop on every cell, are cut by both where the byte comparison
// cuts them, and leave the same board.
TEST(RulesRepeatCut, OneArrivalAtATimeWithASinkCutsWhereTheWholeChainDoes) {
  int cuts = 0, chains = 0;
  for (int movement : {kOriginal, kDiagonal, kExtended}) {
    const int sizes[][2] = {{2, 2}, {3, 3}, {4, 3}, {11, 7}};
    for (const auto& size : sizes) {
      Options options;
      options.movement = movement;
      options.columns = size[0];
      options.rows = size[1];
      Match board;
      InitMatch(board, options, 2);
      Chain setUp;
      NewGame(board, setUp);
      for (int i = 0; i < board.columns * board.rows; ++i) {
        board.cells[i].owner = 1;
        board.cells[i].count = board.cells[i].capacity;
        board.players[0].balls += board.cells[i].count;
      }
      for (int at = 0; at < board.columns * board.rows; ++at) {
        Match whole = board, stepped = board;
        Chain wholeChain, steppedChain;
        ASSERT_EQ(PlayCell(whole, wholeChain, 0, at % board.columns, at / board.columns),
                  kMoveBall);
        ASSERT_EQ(PlayCell(stepped, steppedChain, 0, at % board.columns, at / board.columns),
                  kMoveBall);
        bool refCut = false;
        const int refServed = ReferenceCut(whole, wholeChain.queue, &refCut);
        int hadChain = 0;
        EXPECT_EQ(ServeChain(whole, wholeChain, &hadChain), refServed);
        ArrivalCount count;
        while (StepQueue(stepped, steppedChain, &count) != 0) {
        }
        ASSERT_EQ(count.served, refServed)
            << movement << " " << size[0] << "x" << size[1] << " " << at;
        EXPECT_EQ(count.cuts, refCut ? 1 : 0);
        EXPECT_EQ(steppedChain.repeats.repeatsCut, refCut ? 1 : 0);
        EXPECT_EQ(std::memcmp(whole.cells, stepped.cells, sizeof whole.cells), 0);
        EXPECT_EQ(std::memcmp(whole.players, stepped.players, sizeof whole.players), 0);
        ++chains;
        cuts += refCut;
      }
    }
  }
  std::printf("%d of %d chains cut\n", cuts, chains);
  EXPECT_GT(cuts, 0);
  EXPECT_LT(cuts, chains);
}

}  // namespace
}  // namespace quarx::rules
