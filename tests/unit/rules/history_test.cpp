// Taking moves back through the rules' history of a game, on a 3 x 3 board
// with the original movement (corners hold one ball, edges two, the centre
// three). Each move is recorded as the play screen records it: the state it
// began from, whose it was, and whether a human made it. Every restored
// state is checked against values worked out by hand from the rules, and
// against the state the rules held before the move, field by field.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/rules/history.h"
#include "game/rules/rules.h"

namespace quarx::rules {
namespace {

// Every field the rules decide by (cells, players, options, neighbours).
void ExpectSameMatch(const Match& a, const Match& b, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(a.columns, b.columns);
  ASSERT_EQ(a.rows, b.rows);
  ASSERT_EQ(a.playerCount, b.playerCount);
  EXPECT_EQ(a.options.movement, b.options.movement);
  EXPECT_EQ(a.options.weapons, b.options.weapons);
  EXPECT_EQ(a.offsetCount, b.offsetCount);
  for (int i = 0; i < a.columns * a.rows; ++i) {
    const Cell& x = a.cells[i];
    const Cell& y = b.cells[i];
    EXPECT_EQ(x.owner, y.owner) << "cell " << i;
    EXPECT_EQ(x.ownerIndex, y.ownerIndex) << "cell " << i;
    EXPECT_EQ(x.count, y.count) << "cell " << i;
    EXPECT_EQ(x.queued, y.queued) << "cell " << i;
    EXPECT_EQ(x.capacity, y.capacity) << "cell " << i;
    EXPECT_EQ(x.protectedBy, y.protectedBy) << "cell " << i;
    EXPECT_EQ(x.protectorIndex, y.protectorIndex) << "cell " << i;
    EXPECT_EQ(x.protectionLeft, y.protectionLeft) << "cell " << i;
  }
  for (int p = 0; p < a.playerCount; ++p) {
    const PlayerState& x = a.players[p];
    const PlayerState& y = b.players[p];
    EXPECT_EQ(x.seat, y.seat) << "player " << p;
    EXPECT_EQ(x.alive, y.alive) << "player " << p;
    EXPECT_EQ(x.balls, y.balls) << "player " << p;
    EXPECT_EQ(x.gameScore, y.gameScore) << "player " << p;
    EXPECT_EQ(x.matchScore, y.matchScore) << "player " << p;
    EXPECT_EQ(x.selectedWeapon, y.selectedWeapon) << "player " << p;
    for (int w = 0; w < kWeaponCount; ++w) EXPECT_EQ(x.usesLeft[w], y.usesLeft[w]) << p << "/" << w;
  }
}

// A game of `players` on the 3 x 3 board; `computer[i]` marks the computer
// seats. Moves go through the rules' PlayMove and into the history first.
class HistoryGame {
 public:
  explicit HistoryGame(int players, std::vector<bool> computer = {}) : computer_(computer) {
    computer_.resize(players, false);
    Options options;
    options.columns = 3;
    options.rows = 3;
    InitMatch(match, options, players);
    NewGame(match, chain);
  }

  // The current player drops a ball (weapon -1) or uses a weapon on a cell;
  // returns the next player. The state before it is kept in `before`.
  int Play(int weapon, int column, int row) {
    before.push_back(match);
    RecordMove(history, match, current, hadChain, !computer_[current]);
    const MoveOutcome o = PlayMove(match, chain, current, weapon, column, row);
    EXPECT_NE(o.result, kMoveIgnored) << "a legal move";
    hadChain = o.hadChain;
    current = o.next;
    return o.next;
  }
  int Drop(int column, int row) { return Play(-1, column, row); }
  // The current player passes: the end of the move without a ball, with the
  // last move's chain flag (as the menu's skip does).
  void Pass() {
    before.push_back(match);
    RecordMove(history, match, current, hadChain, !computer_[current]);
    current = FinishMove(match, chain, current, hadChain);
  }
  TakeBack Undo() {
    const TakeBack back = TakeBackLastHumanMove(history, match, chain);
    if (back.moves > 0) {
      current = back.mover;
      hadChain = back.hadChain;
    }
    return back;
  }

  Match match;
  Chain chain;
  MoveHistory history;
  std::vector<Match> before;  // the state before each move, by the rules alone
  int current = 0;
  int hadChain = 0;

 private:
  std::vector<bool> computer_;
};

const Cell& At(const Match& m, int column, int row) {
  return m.at(column, row);
}

TEST(MoveHistory, NothingToTakeBackLeavesTheMatchAlone) {
  HistoryGame g(2, {false, true});
  EXPECT_FALSE(CanTakeBack(g.history));
  EXPECT_EQ(g.Undo().moves, 0);
  // The computer opens: its move is nobody's to take back.
  g.current = 1;
  g.Drop(2, 2);
  EXPECT_EQ(MovesRecorded(g.history), 1);
  EXPECT_FALSE(CanTakeBack(g.history));
  const TakeBack back = g.Undo();
  EXPECT_EQ(back.moves, 0);
  EXPECT_EQ(At(g.match, 2, 2).owner, 2);
  EXPECT_EQ(g.match.players[1].balls, 1);
  EXPECT_EQ(MovesRecorded(g.history), 1);
}

// Three humans: seat 1's corner ball, seat 2's beside it on the edge, seat 3
// far away; seat 1 drops on its full corner, which explodes into (1, 0),
// captured from seat 2, and (0, 1): seat 2 has no ball left and is out.
// Taken back: seat 2 is in again with its ball, seat 1 to move.
TEST(MoveHistory, UndoAfterAChainThatEliminatedAPlayer) {
  HistoryGame g(3);
  g.Drop(0, 0);
  g.Drop(1, 0);
  g.Drop(2, 2);
  ASSERT_EQ(g.Drop(0, 0), 2) << "seat 2 out, seat 3 next";
  // The move as the rules made it: seat 1 scored 1 + 5 (the explosion) + 1
  // (the captured cell's second ball) + 1 (the new cell), and has 3 balls.
  ASSERT_EQ(g.match.players[0].gameScore, 8);
  ASSERT_EQ(g.match.players[0].balls, 3);
  ASSERT_EQ(g.match.players[1].alive, 0);
  ASSERT_EQ(At(g.match, 1, 0).owner, 1);
  ASSERT_EQ(At(g.match, 1, 0).count, 2);

  const TakeBack back = g.Undo();
  EXPECT_EQ(back.moves, 1);
  EXPECT_EQ(back.mover, 0);
  EXPECT_EQ(back.hadChain, 0);
  const Match& m = g.match;
  EXPECT_EQ(At(m, 0, 0).owner, 1);
  EXPECT_EQ(At(m, 0, 0).count, 1);
  EXPECT_EQ(At(m, 1, 0).owner, 2);
  EXPECT_EQ(At(m, 1, 0).count, 1);
  EXPECT_EQ(At(m, 0, 1).owner, 0);
  EXPECT_EQ(At(m, 2, 2).owner, 3);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(m.players[p].alive, 1) << p;
    EXPECT_EQ(m.players[p].balls, 1) << p;
    EXPECT_EQ(m.players[p].gameScore, 1) << p;
  }
  EXPECT_TRUE(g.chain.queue.empty());
  ExpectSameMatch(m, g.before[3], "the state before the chain");
  // The game goes on from there as it would have: the same move again
  // eliminates seat 2 again.
  EXPECT_EQ(g.Drop(0, 0), 2);
  EXPECT_EQ(g.match.players[1].alive, 0);
}

// Weapons: seat 1's Disintegrator empties seat 2's only cell and seat 2 is
// out; seat 1's Exploder throws a ball into each neighbour of a cell. Taken
// back: the cell, the use and the player come back.
TEST(MoveHistory, UndoAfterAWeapon) {
  {
    SCOPED_TRACE("disintegrator");
    HistoryGame g(3);
    g.Drop(0, 0);
    g.Drop(2, 2);
    g.Drop(2, 0);
    ASSERT_EQ(g.Play(kDisintegrator, 2, 2), 2) << "seat 2 out, seat 3 next";
    ASSERT_EQ(g.match.players[1].alive, 0);
    ASSERT_EQ(g.match.players[0].usesLeft[kDisintegrator], 0);
    const TakeBack back = g.Undo();
    EXPECT_EQ(back.moves, 1);
    EXPECT_EQ(back.mover, 0);
    EXPECT_EQ(At(g.match, 2, 2).owner, 2);
    EXPECT_EQ(At(g.match, 2, 2).count, 1);
    EXPECT_EQ(g.match.players[1].alive, 1);
    EXPECT_EQ(g.match.players[1].balls, 1);
    EXPECT_EQ(g.match.players[0].usesLeft[kDisintegrator], 1);
    EXPECT_EQ(g.match.players[0].selectedWeapon, -1);
    ExpectSameMatch(g.match, g.before[3], "before the disintegrator");
  }
  {
    SCOPED_TRACE("exploder");
    // Seat 1 in the centre; the Exploder on it throws seat 1's balls into
    // (1, 0), (2, 1), (1, 2) and (0, 1): 4 balls and 4 points more.
    HistoryGame g(2);
    g.Drop(1, 1);
    g.Drop(2, 2);
    g.Play(kExploder, 1, 1);
    ASSERT_EQ(g.match.players[0].balls, 5);
    ASSERT_EQ(g.match.players[0].gameScore, 5);
    ASSERT_EQ(At(g.match, 1, 0).owner, 1);
    const TakeBack back = g.Undo();
    EXPECT_EQ(back.moves, 1);
    EXPECT_EQ(g.match.players[0].balls, 1);
    EXPECT_EQ(g.match.players[0].gameScore, 1);
    EXPECT_EQ(g.match.players[0].usesLeft[kExploder], 1);
    const std::pair<int, int> thrown[] = {{1, 0}, {2, 1}, {1, 2}, {0, 1}};
    for (auto [column, row] : thrown) {
      EXPECT_EQ(At(g.match, column, row).owner, 0) << column << "," << row;
      EXPECT_EQ(At(g.match, column, row).queued, 0) << column << "," << row;
    }
    ExpectSameMatch(g.match, g.before[2], "before the exploder");
  }
}

// Seat 1's Protector on the centre shields its four neighbours for 3 turn
// ends (two players, plus one). Counted down at the end of that move (2),
// seat 2's (1) and seat 1's next move (0): the protection has lapsed. Taken
// back, that last move leaves the cells shielded with one turn end to go,
// and taking back seat 2's move as well brings two back.
TEST(MoveHistory, UndoAfterAProtectionLapsed) {
  HistoryGame g(2);
  g.Drop(1, 1);
  g.Drop(2, 2);
  g.Play(kProtector, 1, 1);
  const std::pair<int, int> shielded[] = {{1, 0}, {2, 1}, {1, 2}, {0, 1}};
  for (auto [column, row] : shielded) {
    ASSERT_EQ(At(g.match, column, row).protectedBy, 1);
    ASSERT_EQ(At(g.match, column, row).protectionLeft, 2);
  }
  g.Drop(0, 0);  // seat 2, in a corner nobody shields
  g.Drop(1, 1);  // seat 1's centre: 2 balls; the protection lapses
  for (auto [column, row] : shielded) ASSERT_EQ(At(g.match, column, row).protectedBy, 0);

  struct Step {
    int mover, left, centre, seat1Balls, seat2Balls;
  } steps[] = {
      {0, 1, 1, 1, 2},  // before seat 1's last drop: one turn end to go
      {1, 2, 1, 1, 1},  // before seat 2's corner ball: two to go
  };
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const TakeBack back = g.Undo();
    EXPECT_EQ(back.moves, 1);
    EXPECT_EQ(back.mover, steps[i].mover);
    for (auto [column, row] : shielded) {
      EXPECT_EQ(At(g.match, column, row).protectedBy, 1) << column << "," << row;
      EXPECT_EQ(At(g.match, column, row).protectorIndex, 0) << column << "," << row;
      EXPECT_EQ(At(g.match, column, row).protectionLeft, steps[i].left) << column << "," << row;
    }
    EXPECT_EQ(At(g.match, 1, 1).count, steps[i].centre);
    EXPECT_EQ(g.match.players[0].balls, steps[i].seat1Balls);
    EXPECT_EQ(g.match.players[1].balls, steps[i].seat2Balls);
    EXPECT_EQ(g.match.players[0].usesLeft[kProtector], 0) << "used in an earlier move";
    ExpectSameMatch(g.match, g.before[4 - i], "before the move taken back");
  }
}

// Seat 1 human, seat 2 the computer: one undo takes back the human's move
// and the computer's reply after it; the human is to move again.
TEST(MoveHistory, UndoTakesBackTheComputersReplyWithTheHumansMove) {
  HistoryGame g(2, {false, true});
  g.Drop(0, 0);  // human
  g.Drop(2, 2);  // computer
  g.Drop(1, 1);  // human
  g.Drop(2, 1);  // computer
  ASSERT_EQ(g.current, 0);
  const TakeBack back = g.Undo();
  EXPECT_EQ(back.moves, 2);
  EXPECT_EQ(back.mover, 0);
  EXPECT_EQ(At(g.match, 1, 1).owner, 0);
  EXPECT_EQ(At(g.match, 2, 1).owner, 0);
  EXPECT_EQ(At(g.match, 0, 0).owner, 1);
  EXPECT_EQ(At(g.match, 2, 2).owner, 2);
  EXPECT_EQ(g.match.players[0].balls, 1);
  EXPECT_EQ(g.match.players[1].balls, 1);
  EXPECT_EQ(MovesRecorded(g.history), 2);
  ExpectSameMatch(g.match, g.before[2], "before the human's second move");
}

// Humans and a computer, with a pass after a chain among the moves: undo
// after undo goes back move by move (a computer's with the human's before
// it) to the empty board of the game's start, and then there is nothing
// left to take back.
TEST(MoveHistory, RepeatedUndoGoesBackToTheEmptyBoard) {
  HistoryGame g(3, {false, false, true});
  g.Drop(0, 0);  // seat 1
  g.Drop(2, 2);  // seat 2
  g.Drop(2, 0);  // seat 3, the computer
  g.Drop(0, 0);  // seat 1: the corner explodes into (1, 0) and (0, 1): a chain
  ASSERT_EQ(g.hadChain, 1);
  g.Pass();      // seat 2 passes; it still has its ball, so it stays in
  ASSERT_EQ(g.match.players[1].alive, 1);
  g.Drop(2, 0);  // seat 3: its corner explodes into (2, 1) and (1, 0), seat 1's
  ASSERT_EQ(MovesRecorded(g.history), 6);

  // The pass with the computer's move after it: seat 2 to move again, with
  // the chain flag the pass began with.
  struct Step {
    int moves, mover, hadChain, recordedAfter;
  } steps[] = {{2, 1, 1, 4}, {1, 0, 0, 3}, {2, 1, 0, 1}, {1, 0, 0, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.recordedAfter);
    ASSERT_TRUE(CanTakeBack(g.history));
    const TakeBack back = g.Undo();
    EXPECT_EQ(back.moves, s.moves);
    EXPECT_EQ(back.mover, s.mover);
    EXPECT_EQ(back.hadChain, s.hadChain);
    EXPECT_EQ(MovesRecorded(g.history), s.recordedAfter);
    ExpectSameMatch(g.match, g.before[s.recordedAfter], "the state before that move");
  }
  EXPECT_FALSE(CanTakeBack(g.history));
  EXPECT_EQ(g.Undo().moves, 0);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(g.match.cells[i].owner, 0) << i;
    EXPECT_EQ(g.match.cells[i].count, 0) << i;
  }
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(g.match.players[p].alive, 1);
    EXPECT_EQ(g.match.players[p].balls, 0);
    EXPECT_EQ(g.match.players[p].gameScore, 0);
    for (int w = 0; w < kWeaponCount; ++w) EXPECT_EQ(g.match.players[p].usesLeft[w], 1);
  }
  // A new game starts with nothing recorded.
  g.Drop(1, 1);
  ForgetMoves(g.history);
  EXPECT_EQ(MovesRecorded(g.history), 0);
}

}  // namespace
}  // namespace quarx::rules
