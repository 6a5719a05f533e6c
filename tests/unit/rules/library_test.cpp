// The rules library on its own (no game record, no screen): the events one
// move reports, worked out by hand; a match state that copies as plain
// memory; the arrival queue's order across its ring's wrap and growth; and
// what the repeat cut compares.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

#include "game/rules/rules.h"

namespace quarx::rules {
namespace {

struct Recorder : EventSink {
  std::vector<Event> events;
  void OnEvent(const Event& e) override { events.push_back(e); }
};

Match TwoPlayers(int movement = kOriginal) {
  Options options;
  options.movement = movement;
  Match m;
  InitMatch(m, options, 2);
  return m;
}

// A new game of two players on a board of the given shape.
struct Shape {
  int columns, rows;
};
Match NewTwoPlayerGame(Shape shape, Chain& chain) {
  Options options;
  options.columns = shape.columns;
  options.rows = shape.rows;
  Match m;
  InitMatch(m, options, 2);
  NewGame(m, chain);
  return m;
}

TEST(RulesEvents, OneMoveReportsWhatHappenedInOrder) {
  // Seat 1 in the top-left corner (capacity 1), seat 2 beside it on the edge
  // (capacity 2); seat 1 drops on its full corner: it explodes into (1, 0),
  // captured, and (0, 1), taken; seat 2 has nothing left and is out.
  Match m = TwoPlayers();
  Chain chain;
  NewGame(m, chain);
  ASSERT_EQ(PlayMove(m, chain, 0, -1, 0, 0).next, 1);
  ASSERT_EQ(PlayMove(m, chain, 1, -1, 1, 0).next, 0);
  Recorder r;
  const MoveOutcome o = PlayMove(m, chain, 0, -1, 0, 0, &r);
  EXPECT_EQ(o.result, kMoveBall);
  EXPECT_EQ(o.served, 2);
  EXPECT_EQ(o.hadChain, 1);
  EXPECT_EQ(o.next, -1);

  struct Expected {
    EventKind kind;
    int column, row, index, value;
  } expected[] = {
      {EventKind::kBallsChanged, 0, 0, 0, -1},  // the corner's ball leaves
      {EventKind::kScoreChanged, 0, 0, 0, 5},
      {EventKind::kExploded, 0, 0, 0, 2},  // two neighbours queued
      {EventKind::kBallsChanged, 0, 0, 1, -1},
      {EventKind::kBallsChanged, 0, 0, 0, 1},
      {EventKind::kCaptured, 1, 0, 0, 1},
      {EventKind::kBallsChanged, 0, 0, 0, 1},
      {EventKind::kScoreChanged, 0, 0, 0, 1},
      {EventKind::kBallAdded, 1, 0, 0, 2},
      {EventKind::kArrivalServed, 1, 0, 0, 1},  // one entry left
      {EventKind::kScoreChanged, 0, 0, 0, 1},
      {EventKind::kBallsChanged, 0, 0, 0, 1},
      {EventKind::kBallAdded, 0, 1, 0, 1},
      {EventKind::kArrivalServed, 0, 1, 0, 0},
      {EventKind::kEliminated, 0, 0, 1, 0},
  };
  ASSERT_EQ(r.events.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Event& e = r.events[i];
    const Expected& x = expected[i];
    EXPECT_EQ(e.kind, x.kind) << "event " << i;
    EXPECT_EQ(e.index, x.index) << "event " << i;
    EXPECT_EQ(e.value, x.value) << "event " << i;
    if (x.kind == EventKind::kBallAdded || x.kind == EventKind::kCaptured ||
        x.kind == EventKind::kExploded) {
      EXPECT_EQ(e.column, x.column) << "event " << i;
      EXPECT_EQ(e.row, x.row) << "event " << i;
    }
  }
  const Event& burst = r.events[2];
  ASSERT_EQ(burst.targets, 2);
  EXPECT_EQ(burst.targetColumn[0], 1);  // right first, then down
  EXPECT_EQ(burst.targetRow[0], 0);
  EXPECT_EQ(burst.targetColumn[1], 0);
  EXPECT_EQ(burst.targetRow[1], 1);
  EXPECT_FALSE(r.events[8].took);   // added to a captured ball
  EXPECT_TRUE(r.events[12].took);   // an empty cell taken

  // 1 + 5 + 1 + 1 points; three balls: (1, 0) holds two, (0, 1) one.
  EXPECT_EQ(m.players[0].gameScore, 8);
  EXPECT_EQ(m.players[0].matchScore, 8);
  EXPECT_EQ(m.players[0].balls, 3);
  EXPECT_EQ(m.players[1].balls, 0);
  EXPECT_EQ(m.players[1].alive, 0);
  EXPECT_EQ(m.at(0, 0).owner, 0);
  EXPECT_EQ(m.at(1, 0).count, 2);
  EXPECT_EQ(m.at(0, 1).count, 1);
  EXPECT_EQ(FindWinner(m), 1);
}

TEST(RulesState, AMatchCopiesAsPlainMemoryAndTheCopyIsIndependent) {
  static_assert(std::is_trivially_copyable_v<Match>);
  static_assert(sizeof(Match) < 1024);
  Match m = TwoPlayers(kExtended);
  Chain chain;
  NewGame(m, chain);
  int current = 0;
  for (int k = 0; k < 6; ++k) current = PlayMove(m, chain, current, -1, 2 + k, 3).next;
  ASSERT_GE(current, 0);
  unsigned char before[sizeof(Match)];
  std::memcpy(before, &m, sizeof m);
  Match copy = m;
  const MoveOutcome o = PlayMove(copy, chain, current, -1, 5, 5);
  EXPECT_EQ(o.result, kMoveBall);
  EXPECT_NE(std::memcmp(&copy, &m, sizeof m), 0);
  EXPECT_EQ(std::memcmp(before, &m, sizeof m), 0);
}

TEST(RulesChain, TheQueueKeepsItsOrderAcrossWrapAndGrowth) {
  ArrivalQueue q;
  auto entry = [](int i) {
    return QueueEntry{static_cast<int8_t>(i & 3), static_cast<int8_t>((i >> 2) & 3),
                      static_cast<int8_t>((i >> 4) & 0x7f), static_cast<int8_t>(i >> 11)};
  };
  auto same = [](const QueueEntry& a, const QueueEntry& b) {
    return a.ownerSeat == b.ownerSeat && a.ownerIndex == b.ownerIndex && a.column == b.column &&
           a.row == b.row;
  };
  int front = 0, back = 0;
  for (; back < 200; ++back) q.push(entry(back));
  for (; front < 150; ++front) {
    ASSERT_TRUE(same(q[0], entry(front)));
    q.popFront();
  }
  for (; back < 3000; ++back) q.push(entry(back));  // wraps, then outgrows the ring
  ASSERT_EQ(q.size(), back - front);
  for (int i = 0; i < q.size(); ++i) ASSERT_TRUE(same(q[i], entry(front + i))) << i;
  std::vector<unsigned char> bytes;
  q.appendBytes(bytes);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(q.size()) * sizeof(QueueEntry));
  QueueEntry last;
  std::memcpy(&last, &bytes[bytes.size() - sizeof last], sizeof last);
  EXPECT_TRUE(same(last, entry(back - 1)));
}

TEST(RulesChain, TheRepeatCutComparesOwnersCountsQueuedFlagsAndTheQueue) {
  Match m = TwoPlayers();
  Chain chain;
  NewGame(m, chain);
  m.at(3, 3) = Cell{1, 0, 2, 1, 3, 0, 0, 0};
  chain.queue.push(QueueEntry{1, 0, 3, 2});
  chain.queue.push(QueueEntry{1, 0, 4, 3});
  RepeatCut& cut = chain.repeats;
  EXPECT_FALSE(cut.SeenBefore(m, chain.queue));
  EXPECT_TRUE(cut.SeenBefore(m, chain.queue));
  // What a chain's course does not depend on is not compared.
  m.at(3, 3).protectorIndex = 1;
  EXPECT_TRUE(cut.SeenBefore(m, chain.queue));
  // Each part of a state that is: the queued flag, the owner index, the
  // queue's order.
  m.at(3, 3).queued = 0;
  EXPECT_FALSE(cut.SeenBefore(m, chain.queue));
  m.at(3, 3).ownerIndex = 1;
  EXPECT_FALSE(cut.SeenBefore(m, chain.queue));
  ArrivalQueue swapped;
  swapped.push(QueueEntry{1, 0, 4, 3});
  swapped.push(QueueEntry{1, 0, 3, 2});
  EXPECT_FALSE(cut.SeenBefore(m, swapped));
  EXPECT_TRUE(cut.SeenBefore(m, swapped));
  // Thousands of states (the index grows): each new once, then seen.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3000; ++i) {
      ArrivalQueue q;
      q.push(QueueEntry{static_cast<int8_t>(1 + i % 4), 0, static_cast<int8_t>(i % 11),
                        static_cast<int8_t>(i / 11 % 7)});
      q.push(QueueEntry{1, 0, static_cast<int8_t>(i / 77 % 11), static_cast<int8_t>(i / 847)});
      ASSERT_EQ(cut.SeenBefore(m, q), round == 1) << i << " round " << round;
    }
  }
  // A move's end forgets them.
  cut.Forget();
  EXPECT_FALSE(cut.SeenBefore(m, chain.queue));
}

TEST(RulesEndOfMove, QueuedFlagsClearOnlyWhenTheGameGoesOnAndProtectionsCountDown) {
  // Cells set by hand: (0,0) queued; (1,0) queued and protected with one
  // turn end left; (2,0) protected with three left; (3,0) seat 1's two balls,
  // queued. Seat 2 playing on or out decides whether the game goes on.
  struct Case {
    bool secondAlive;
    int next;
    int8_t queuedAfter;  // of (0,0), (1,0) and (3,0)
  };
  for (const Case& k : {Case{true, 1, 0}, Case{false, -1, 1}}) {
    SCOPED_TRACE(k.secondAlive ? "game goes on" : "game over");
    Match m = TwoPlayers();
    Chain chain;
    NewGame(m, chain);
    m.players[1].alive = k.secondAlive ? 1 : 0;
    m.at(0, 0).queued = 1;
    m.at(1, 0).queued = 1;
    m.at(1, 0).protectedBy = 2;
    m.at(1, 0).protectorIndex = 1;
    m.at(1, 0).protectionLeft = 1;
    m.at(2, 0).protectedBy = 1;
    m.at(2, 0).protectionLeft = 3;
    m.at(3, 0).owner = 1;
    m.at(3, 0).count = 2;
    m.at(3, 0).queued = 1;
    EXPECT_EQ(FinishMove(m, chain, 0, 0), k.next);
    EXPECT_EQ(m.at(0, 0).queued, k.queuedAfter);
    EXPECT_EQ(m.at(1, 0).queued, k.queuedAfter);
    EXPECT_EQ(m.at(3, 0).queued, k.queuedAfter);
    EXPECT_EQ(m.at(1, 0).protectedBy, 0);  // lapsed
    EXPECT_EQ(m.at(1, 0).protectionLeft, 0);
    EXPECT_EQ(m.at(2, 0).protectedBy, 1);
    EXPECT_EQ(m.at(2, 0).protectionLeft, 2);
    EXPECT_EQ(m.at(3, 0).owner, 1);
    EXPECT_EQ(m.at(3, 0).count, 2);
    EXPECT_EQ(m.at(3, 0).capacity, 2);
    EXPECT_EQ(m.at(4, 0).queued, 0);
  }
  // Nothing queued or protected: the cells stay as they were, byte for byte.
  Match m = TwoPlayers();
  Chain chain;
  NewGame(m, chain);
  m.at(5, 3).owner = 2;
  m.at(5, 3).ownerIndex = 1;
  m.at(5, 3).count = 3;
  const Match before = m;
  EXPECT_EQ(FinishMove(m, chain, 1, 0), 0);
  EXPECT_EQ(std::memcmp(before.cells, m.cells, sizeof m.cells), 0);
}

TEST(RulesEndOfMove, EveryCellOfEveryBoardShapeIsClearedAndCountedDownAndNothingBeyond) {
  // The pass reads and writes the cells several at a time; boards whose cell
  // count leaves 0 to 3 cells over a group of four, and a flag or a
  // protection on every single cell of them in turn, the move with a chain
  // and without. The flag goes, the protection's turns drop by one, and no
  // byte after the board's cells (the rest of the array, the players) moves.
  for (const Shape shape : {Shape{11, 7}, Shape{7, 11}, Shape{4, 4}, Shape{9, 6}, Shape{5, 3},
                            Shape{1, 1}, Shape{2, 1}, Shape{3, 1}, Shape{11, 1}}) {
    Chain chain;
    Match base = NewTwoPlayerGame(shape, chain);
    // Beyond the board: marks a stray write would change.
    for (int i = shape.columns * shape.rows; i < kMaxCells; ++i) {
      base.cells[i].queued = 1;
      base.cells[i].protectedBy = 1;
      base.cells[i].protectionLeft = 5;
    }
    const int n = shape.columns * shape.rows;
    for (int at = 0; at < n; ++at) {
      for (int hadChain = 0; hadChain < 2; ++hadChain) {
        SCOPED_TRACE(testing::Message() << shape.columns << " x " << shape.rows << " cell " << at
                                        << (hadChain ? " after a chain" : ""));
        Match m = base;
        m.players[0].balls = m.players[1].balls = 1;  // nobody drops out
        m.cells[at].queued = 1;
        m.cells[at].protectedBy = 2;
        m.cells[at].protectorIndex = 1;
        m.cells[at].protectionLeft = 3;
        Match expected;
        std::memcpy(static_cast<void*>(&expected), &m, sizeof m);
        expected.cells[at].queued = 0;
        expected.cells[at].protectionLeft = 2;
        ASSERT_EQ(FinishMove(m, chain, 0, hadChain), 1);
        ASSERT_EQ(std::memcmp(&m, &expected, sizeof m), 0);
        // Only the flag: nothing is protected any more, and the flag still goes.
        m.cells[at].queued = 1;
        m.cells[at].protectedBy = 0;
        m.cells[at].protectionLeft = 0;
        std::memcpy(static_cast<void*>(&expected), &m, sizeof m);
        expected.cells[at].queued = 0;
        ASSERT_EQ(FinishMove(m, chain, 1, hadChain), 0);
        ASSERT_EQ(std::memcmp(&m, &expected, sizeof m), 0);
      }
    }
  }
}

TEST(RulesEndOfMove, RandomBoardsEndAsTheCellByCellRoutinesEndThem) {
  // The pass over the cells has shortcuts of its own (vectors, the usual
  // board's 77 cells laid out in full); the routines that go cell by cell,
  // ClearQueuedFlags and CountDownProtection, are what it must come to.
  // Boards of random balls, flags and protections (none, a few, many) on
  // every shape kind, the game going on or over, with a chain and without.
  std::mt19937 rng(20261214);
  int protectedBoards = 0;
  for (const Shape shape : {Shape{11, 7}, Shape{7, 11}, Shape{9, 6}, Shape{5, 3}, Shape{2, 1}}) {
    Chain chain;
    const Match base = NewTwoPlayerGame(shape, chain);
    const int n = shape.columns * shape.rows;
    for (int trial = 0; trial < 300; ++trial) {
      SCOPED_TRACE(testing::Message() << shape.columns << " x " << shape.rows << " trial " << trial);
      Match m = base;
      const unsigned flagOdds = trial % 3 == 0 ? 0 : 1 + static_cast<unsigned>(trial % 5);
      const unsigned guardOdds = trial % 4 == 0 ? 0 : 1 + static_cast<unsigned>(trial % 7);
      bool anyGuard = false;
      for (int i = 0; i < n; ++i) {
        Cell& c = m.cells[i];
        if (rng() % 3 != 0) {
          c.owner = static_cast<int8_t>(1 + rng() % 2);
          c.ownerIndex = static_cast<int8_t>(c.owner - 1);
          c.count = static_cast<int8_t>(1 + rng() % static_cast<unsigned>(c.capacity));
        }
        c.queued = static_cast<int8_t>(flagOdds != 0 && rng() % 8 < flagOdds);
        if (guardOdds != 0 && rng() % 16 < guardOdds) {
          c.protectedBy = static_cast<int8_t>(1 + rng() % 2);
          c.protectorIndex = static_cast<int8_t>(c.protectedBy - 1);
          c.protectionLeft = static_cast<int8_t>(1 + rng() % 3);
          anyGuard = true;
        }
      }
      protectedBoards += anyGuard;
      const bool over = trial % 6 == 5;
      m.players[0].balls = 1;
      m.players[1].balls = over ? 0 : 1;
      const int hadChain = trial % 2;
      // A chain's end drops the player without balls (the game is over and
      // the flags stay); without a chain it plays on.
      const bool ends = over && hadChain == 1;
      Match expected = m;
      if (!ends) ClearQueuedFlags(expected);
      CountDownProtection(expected);
      ASSERT_EQ(FinishMove(m, chain, 0, hadChain), ends ? -1 : 1);
      ASSERT_EQ(std::memcmp(m.cells, expected.cells, sizeof m.cells), 0);
    }
  }
  EXPECT_GT(protectedBoards, 500);
}

TEST(RulesEndOfMove, TheNextLivingPlayerInIndexOrder) {
  // Three players, index 1 out: after 0 comes 2, after 2 comes 0 again; a
  // current outside the players counts round the table as well.
  Options options;
  Match m;
  InitMatch(m, options, 3);
  Chain chain;
  NewGame(m, chain);
  m.players[1].alive = 0;
  const int cases[][2] = {{0, 2}, {1, 2}, {2, 0}, {-1, 0}, {3, 2}, {4, 2}};
  // The end of a move (without a chain, so nobody drops out) passes the turn
  // the same way: it decides the usual case itself.
  auto finished = [&chain](Match m, int current) { return FinishMove(m, chain, current, 0); };
  for (const auto& c : cases) {
    EXPECT_EQ(NextPlayer(m, c[0]), c[1]) << "after " << c[0];
    EXPECT_EQ(finished(m, c[0]), c[1]) << "after " << c[0];
  }
  m.players[2].alive = 0;
  EXPECT_EQ(NextPlayer(m, 0), -1);  // one player left
  EXPECT_EQ(finished(m, 0), -1);
}

TEST(RulesEndOfMove, TheNextPlayerNeedsTwoLivingWhoeverMoved) {
  // Four players; the mover may be out already (a chain of its own emptied
  // it): the next living one after it, and none with fewer than two living.
  struct Case {
    int alive[4];
    int current, next;
  };
  const Case cases[] = {
      {{1, 1, 1, 1}, 3, 0},  {{1, 0, 1, 0}, 1, 2}, {{0, 0, 1, 0}, 1, -1}, {{0, 0, 1, 0}, 2, -1},
      {{1, 0, 0, 0}, 3, -1}, {{1, 0, 0, 1}, 1, 3}, {{0, 1, 0, 1}, 3, 1},  {{0, 0, 0, 0}, 0, -1},
      {{0, 1, 1, 0}, 0, 1},  {{1, 1, 0, 0}, 2, 0},
  };
  Options options;
  Match m;
  InitMatch(m, options, 4);
  Chain chain;
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) m.players[i].alive = c.alive[i];
    EXPECT_EQ(NextPlayer(m, c.current), c.next)
        << "alive " << c.alive[0] << c.alive[1] << c.alive[2] << c.alive[3] << " after "
        << c.current;
    Match f = m;
    EXPECT_EQ(FinishMove(f, chain, c.current, 0), c.next)
        << "alive " << c.alive[0] << c.alive[1] << c.alive[2] << c.alive[3] << " after "
        << c.current;
  }
  // Two players take turns, the turn wrapping round from the last index.
  Match two;
  InitMatch(two, options, 2);
  NewGame(two, chain);
  EXPECT_EQ(FinishMove(two, chain, 0, 0), 1);
  EXPECT_EQ(FinishMove(two, chain, 1, 0), 0);
  two.players[0].alive = 0;
  EXPECT_EQ(FinishMove(two, chain, 1, 0), -1);
}

}  // namespace
}  // namespace quarx::rules
