// The computer opponent on hand-worked positions (a winning capture taken, a
// move that hands the opponent the game avoided), on many random positions
// of every movement system, player count, weapon setting and board
// orientation (always a legal move), under its limits (the stop flag and
// the node budget end a search), and with its seed (the same seed, the same
// move). And a few short games between contenders.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/ai/arena.h"
#include "game/ai/engine.h"
#include "game/ai/search.h"
#include "game/rules/rules.h"

namespace quarx::ai {
namespace {

struct Placed {
  int column, row, player, balls;
};

// A board of columns x rows under "original" without weapons, with the given
// cells filled and the players' ball counts taken from the board.
rules::Match Position(int columns, int rows, int players, const std::vector<Placed>& cells,
                      bool weapons = false) {
  rules::Options options;
  options.columns = columns;
  options.rows = rows;
  options.weapons = weapons;
  rules::Match m;
  rules::InitMatch(m, options, players);
  rules::Chain chain;
  rules::NewGame(m, chain);
  for (const Placed& p : cells) {
    rules::Cell& c = m.at(p.column, p.row);
    c.owner = static_cast<int8_t>(m.players[p.player].seat);
    c.ownerIndex = static_cast<int8_t>(p.player);
    c.count = static_cast<int8_t>(p.balls);
    m.players[p.player].balls += p.balls;
  }
  return m;
}

bool IsLegal(const rules::Match& m, int current, const Move& move) {
  for (const Move& legal : LegalMoves(m, current))
    if (legal.kind == move.kind && legal.column == move.column && legal.row == move.row &&
        (legal.kind != Move::kUse || legal.weapon == move.weapon))
      return true;
  return false;
}

std::string Describe(const Move& m) {
  return std::to_string(m.kind) + "/" + std::to_string(m.weapon) + "@" + std::to_string(m.column) +
         "," + std::to_string(m.row);
}

Limits Budget(uint64_t nodes) {
  Limits limits;
  limits.moveTimeMs = 600000;  // only the node budget ends these searches
  limits.maxNodes = nodes;
  return limits;
}

// Each legal move of `current` judged by the rules alone: it wins when the
// game ends with the mover the only one left; it is safe when it wins or no
// reply of the next player wins for that player.
struct Judged {
  std::vector<Move> moves;
  std::vector<bool> wins, safe;
  int winCount = 0, safeCount = 0;
  // A win exists, or some moves are safe and some not.
  bool Telling() const {
    return winCount > 0 || (safeCount > 0 && safeCount < static_cast<int>(moves.size()));
  }
  // Whether `chosen` is a win where one exists, else a safe move.
  ::testing::AssertionResult Check(const Move& chosen) const {
    for (size_t i = 0; i < moves.size(); ++i) {
      if (Describe(moves[i]) != Describe(chosen)) continue;
      if (winCount > 0 && !wins[i])
        return ::testing::AssertionFailure() << "missed a win, played " << Describe(chosen);
      if (winCount == 0 && !safe[i])
        return ::testing::AssertionFailure()
               << "let the opponent win, played " << Describe(chosen) << " (" << safeCount << " of "
               << moves.size() << " moves safe)";
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "illegal move " << Describe(chosen);
  }
};

Judged Judge(const rules::Match& m, int current) {
  rules::Chain chain;
  Judged j;
  j.moves = LegalMoves(m, current);
  const int n = static_cast<int>(j.moves.size());
  j.wins.assign(n, false);
  j.safe.assign(n, true);
  Move replies[kMoveRoom];
  for (int i = 0; i < n; ++i) {
    rules::Match after = m;
    const int next = ApplyMove(after, chain, current, j.moves[i]);
    if (next < 0) {
      j.wins[i] = FindWinnerIndex(after) == current;
      j.winCount += j.wins[i];
      j.safe[i] = j.wins[i];
    } else {
      const int r = GenerateMoves(after, next, replies);
      for (int k = 0; k < r && j.safe[i]; ++k) {
        rules::Match reply = after;
        if (ApplyMove(reply, chain, next, replies[k]) < 0 && FindWinnerIndex(reply) == next)
          j.safe[i] = false;
      }
    }
    j.safeCount += j.safe[i];
  }
  return j;
}

// 5 x 5. Player 0's corner (0,0) is full; player 1 holds only (1,0) and
// (0,1), one ball each. A drop on (0,0) explodes it into both: each is
// captured and takes the arriving ball (2 balls, an edge's capacity, no
// further explosion), player 1 has no ball left after a chain and is out.
// Player 0's other full corner (4,4) would take two empty cells instead.
TEST(AiPositions, TakesTheWinningCapture) {
  const rules::Match m = Position(5, 5, 2, {{0, 0, 0, 1}, {4, 4, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1},
                                           {2, 2, 0, 2}});
  for (Strength s : {Strength::kMedium, Strength::kHard}) {
    for (uint64_t seed = 1; seed <= 4; ++seed) {
      const Report r = ChooseMove(m, 0, s, Budget(200000), seed);
      EXPECT_EQ(r.move.kind, Move::kDrop);
      EXPECT_EQ(r.move.column, 0) << "strength " << static_cast<int>(s) << " seed " << seed;
      EXPECT_EQ(r.move.row, 0) << "strength " << static_cast<int>(s) << " seed " << seed;
    }
  }
  // The yardstick's two plies see it too.
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    const Move move = BallMinimax2Move(m, 0, seed);
    EXPECT_EQ(Describe(move), "0/-1@0,0");
  }
}

// 5 x 5. Player 1's corner (0,0) is full; player 0, to move, holds one ball
// on (0,1). Exploding (0,0) sends a ball to (1,0) and one to (0,1): player
// 0's ball there is captured, so player 0 needs a ball the explosion cannot
// reach. A drop on (0,1) (then 2 balls: captured, it explodes on and its
// balls stay player 1's) or on (1,0) (captured with the rest) loses at once;
// any drop out of reach keeps player 0 in the game.
TEST(AiPositions, AvoidsTheMoveThatLosesAtOnce) {
  const rules::Match m = Position(5, 5, 2, {{0, 0, 1, 1}, {0, 1, 0, 1}});
  for (Strength s : {Strength::kMedium, Strength::kHard}) {
    for (uint64_t seed = 1; seed <= 8; ++seed) {
      const Move move = ChooseMove(m, 0, s, Budget(100000), seed).move;
      ASSERT_TRUE(IsLegal(m, 0, move));
      const bool losing = move.kind == Move::kDrop && ((move.column == 0 && move.row == 1) ||
                                                       (move.column == 1 && move.row == 0));
      EXPECT_FALSE(losing) << "strength " << static_cast<int>(s) << " seed " << seed << " played "
                           << Describe(move);
    }
  }
}

// Random positions on small boards, judged by the rules alone: a move wins
// when the game ends with the mover the only one left; a move is safe when
// no reply of the next player wins for that player. Where a win exists Hard
// and Medium take one; otherwise, where some moves are safe and some not,
// they play a safe one.
TEST(AiPositions, TakesWinsAndAvoidsLossesOnRandomBoards) {
  std::mt19937_64 rng(424242);
  rules::Chain chain;
  Move moves[kMoveRoom];
  int winsSeen = 0, trapsSeen = 0;
  for (int trial = 0; trial < 400 && (winsSeen < 12 || trapsSeen < 12); ++trial) {
    rules::Options options;
    options.movement = static_cast<int>(trial % 3);
    options.weapons = false;
    options.columns = 4 + static_cast<int>(rng() % 2);
    options.rows = 4;
    rules::Match m;
    rules::InitMatch(m, options, 2);
    rules::NewGame(m, chain);
    int current = 0;
    const int length = 6 + static_cast<int>(rng() % 40);
    for (int made = 0; made < length && current >= 0; ++made) {
      const int n = GenerateMoves(m, current, moves);
      current = ApplyMove(m, chain, current, moves[rng() % static_cast<uint64_t>(n)]);
    }
    if (current < 0 || m.players[0].balls == 0 || m.players[1].balls == 0) continue;
    const Judged judged = Judge(m, current);
    if (!judged.Telling()) continue;
    winsSeen += judged.winCount > 0;
    trapsSeen += judged.winCount == 0;
    for (Strength s : {Strength::kMedium, Strength::kHard})
      EXPECT_TRUE(judged.Check(ChooseMove(m, current, s, Budget(20000), trial).move))
          << "trial " << trial << " strength " << static_cast<int>(s);
  }
  EXPECT_GE(winsSeen, 12);
  EXPECT_GE(trapsSeen, 12);
}

// 5 x 1: a row, so the ends hold one ball and the three inner cells two,
// and each cell's neighbours are the cells beside it. Player 0 holds (0,0)
// with 1 (full), (1,0) with 1 and (2,0) with 2 (full); player 1 holds only
// (4,0) with 1 (full); (3,0) is empty. Nothing ends the game at once:
// (0,0) goes off into (1,0) alone, and (2,0) into (1,0) and the empty
// (3,0), out of reach of (4,0). A ball on (3,0) leaves player 1 one legal
// move, its own full end: that throws its ball onto (3,0), which is taken
// and holds 2 (full). Then (2,0) goes off, (3,0) is taken back full and goes
// off in turn: player 1 has no ball left after a chain and is out. Every
// other first move lets player 1 keep a ball out of reach (worked through
// for (1,0), (2,0) and (0,0): an answer on the empty cell escapes).
TEST(AiPositions, HardFindsTheTwoMoveSweep) {
  const rules::Match m = Position(5, 1, 2, {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 2}, {4, 0, 1, 1}});
  for (uint64_t seed = 1; seed <= 4; ++seed) {
    const Report r = ChooseMove(m, 0, Strength::kHard, Budget(200000), seed);
    EXPECT_EQ(Describe(r.move), "0/-1@3,0") << "seed " << seed;
  }
  // And the sweep itself once player 1 has answered.
  rules::Match after = m;
  rules::Chain chain;
  ASSERT_EQ(ApplyMove(after, chain, 0, Move{Move::kDrop, -1, 3, 0}), 1);
  ASSERT_EQ(LegalMoves(after, 1).size(), 1u);
  ASSERT_EQ(ApplyMove(after, chain, 1, Move{Move::kDrop, -1, 4, 0}), 0);
  const Report sweep = ChooseMove(after, 0, Strength::kHard, Budget(200000), 1);
  EXPECT_EQ(Describe(sweep.move), "0/-1@2,0");
  ASSERT_EQ(ApplyMove(after, chain, 0, sweep.move), -1);
  EXPECT_EQ(FindWinnerIndex(after), 0);
}

// Far ahead of the only other player (70 % of the balls or more), Hard
// looks at its own moves near that player's cells and at one quiet move
// elsewhere. Random boards where player 0 holds most of the cells, judged
// by the rules alone as above: where a win exists Hard takes one (a sweep
// may start far off, from a group of full cells that reaches the other
// player, or go on through cells it captures), and where some moves let the
// other player win at once and some do not, Hard plays one that does not.
TEST(AiPositions, FarAheadHardStillTakesWinsAndAvoidsLosses) {
  std::mt19937_64 rng(77001);
  rules::Chain chain;
  int winsSeen = 0, trapsSeen = 0;
  for (int trial = 0; trial < 3000 && (winsSeen < 10 || trapsSeen < 10); ++trial) {
    rules::Options options;
    options.movement = static_cast<int>(trial % 3);
    options.weapons = false;
    options.columns = trial % 2 == 0 ? 11 : 7;
    options.rows = trial % 2 == 0 ? 7 : 5;
    rules::Match m;
    rules::InitMatch(m, options, 2);
    rules::NewGame(m, chain);
    for (int i = 0; i < m.columns * m.rows; ++i) {
      const int roll = static_cast<int>(rng() % 100);
      if (roll >= 75) continue;
      const int p = roll < 68 ? 0 : 1;
      rules::Cell& c = m.cells[i];
      c.owner = static_cast<int8_t>(m.players[p].seat);
      c.ownerIndex = static_cast<int8_t>(p);
      c.count = static_cast<int8_t>(1 + rng() % static_cast<uint64_t>(c.capacity));
      m.players[p].balls += c.count;
    }
    const int mine = m.players[0].balls, theirs = m.players[1].balls;
    if (theirs == 0 || 100 * mine < 70 * (mine + theirs)) continue;
    const Judged judged = Judge(m, 0);
    if (!judged.Telling()) continue;
    winsSeen += judged.winCount > 0;
    trapsSeen += judged.winCount == 0;
    EXPECT_TRUE(judged.Check(ChooseMove(m, 0, Strength::kHard, Budget(20000), trial).move))
        << "trial " << trial;
  }
  EXPECT_GE(winsSeen, 10);
  EXPECT_GE(trapsSeen, 10);
}

// Random small boards judged by the rules alone: where the mover cannot win
// at once but has a move after which every answer leaves it a winning move,
// Hard plays such a move (or wins some other way within those three moves).
TEST(AiPositions, HardForcesTheEndOnRandomBoards) {
  std::mt19937_64 rng(909090);
  rules::Chain chain;
  Move moves[kMoveRoom], replies[kMoveRoom], finals[kMoveRoom];
  // Whether `p`, to move on `m`, ends the game as its winner with one move.
  auto winsAtOnce = [&](const rules::Match& m, int p) {
    const int n = GenerateMoves(m, p, finals);
    for (int i = 0; i < n; ++i) {
      rules::Match after = m;
      if (ApplyMove(after, chain, p, finals[i]) == -1 && FindWinnerIndex(after) == p) return true;
    }
    return false;
  };
  // Whether move `x` of `p` wins whatever the other player answers.
  auto forces = [&](const rules::Match& m, int p, const Move& x) {
    rules::Match after = m;
    const int next = ApplyMove(after, chain, p, x);
    if (next == -1) return FindWinnerIndex(after) == p;
    if (next < 0 || after.players[p].alive == 0) return false;
    const int r = GenerateMoves(after, next, replies);
    for (int j = 0; j < r; ++j) {
      rules::Match reply = after;
      const int back = ApplyMove(reply, chain, next, replies[j]);
      if (back == -1) {
        if (FindWinnerIndex(reply) != p) return false;
        continue;
      }
      if (back != p || !winsAtOnce(reply, p)) return false;
    }
    return true;
  };
  int seen = 0;
  for (int trial = 0; trial < 3000 && seen < 10; ++trial) {
    rules::Options options;
    options.movement = static_cast<int>(trial % 2 == 0 ? rules::kOriginal : rules::kExtended);
    options.weapons = false;
    options.columns = 3 + static_cast<int>(rng() % 3);
    options.rows = 3;
    rules::Match m;
    rules::InitMatch(m, options, 2);
    rules::NewGame(m, chain);
    int current = 0;
    const int length = 8 + static_cast<int>(rng() % 30);
    for (int made = 0; made < length && current >= 0; ++made) {
      const int n = GenerateMoves(m, current, moves);
      current = ApplyMove(m, chain, current, moves[rng() % static_cast<uint64_t>(n)]);
    }
    if (current < 0 || m.players[0].balls == 0 || m.players[1].balls == 0) continue;
    if (winsAtOnce(m, current)) continue;
    const int n = GenerateMoves(m, current, moves);
    int forcing = 0;
    for (int i = 0; i < n; ++i) forcing += forces(m, current, moves[i]);
    if (forcing == 0) continue;
    ++seen;
    const Move chosen = ChooseMove(m, current, Strength::kHard, Budget(200000), trial).move;
    EXPECT_TRUE(forces(m, current, chosen))
        << "trial " << trial << " played " << Describe(chosen) << ", " << forcing << " of " << n
        << " moves force the end";
  }
  EXPECT_GE(seen, 10);
}

// Random positions of every kind: each strength's move is legal, and playing
// it through the rules is accepted.
TEST(AiPositions, EveryStrengthPlaysLegalMoves) {
  std::mt19937_64 rng(20261213);
  rules::Chain chain;
  Move moves[kMoveRoom];
  int checked = 0;
  for (int system : {rules::kOriginal, rules::kDiagonal, rules::kExtended})
    for (int players = 2; players <= 4; ++players)
      for (bool weapons : {false, true})
        for (bool tall : {false, true}) {
          rules::Options options;
          options.movement = system;
          options.weapons = weapons;
          options.columns = tall ? 7 : 11;
          options.rows = tall ? 11 : 7;
          rules::Match m;
          rules::InitMatch(m, options, players);
          rules::NewGame(m, chain);
          int current = 0;
          const int length = 10 + static_cast<int>(rng() % 120);
          for (int made = 0; made < length && current >= 0; ++made) {
            const int n = GenerateMoves(m, current, moves);
            // Now and then a skip, so players fall behind and weapons stay.
            const Move move = rng() % 8 == 0 ? Move{} : moves[rng() % static_cast<uint64_t>(n)];
            const int next = ApplyMove(m, chain, current, move);
            ASSERT_NE(next, -2);
            if (next >= 0) current = next;
            else break;
          }
          if (rules::FindWinner(m) != 0) continue;
          for (Strength s : {Strength::kEasy, Strength::kMedium, Strength::kHard}) {
            const Report r = ChooseMove(m, current, s, Budget(3000), rng());
            ASSERT_TRUE(IsLegal(m, current, r.move))
                << "system " << system << " players " << players << " weapons " << weapons
                << " strength " << static_cast<int>(s) << " move " << Describe(r.move);
            rules::Match after = m;
            EXPECT_NE(ApplyMove(after, chain, current, r.move), -2);
            ++checked;
          }
        }
  EXPECT_GT(checked, 90);
}

// A player with nothing to drop on and no weapon passes.
TEST(AiPositions, SkipsWhenNothingIsLegal) {
  // 2 x 1: player 1 owns both cells; player 0 has none and no weapons.
  const rules::Match m = Position(2, 1, 2, {{0, 0, 1, 1}, {1, 0, 1, 1}});
  for (Strength s : {Strength::kEasy, Strength::kMedium, Strength::kHard})
    EXPECT_EQ(ChooseMove(m, 0, s, Budget(1000), 3).move.kind, Move::kSkip);
}

rules::Match MidGame(uint64_t seed, bool weapons) {
  rules::Options options;
  options.weapons = weapons;
  rules::Match m;
  rules::InitMatch(m, options, 2);
  rules::Chain chain;
  rules::NewGame(m, chain);
  std::mt19937_64 rng(seed);
  Move moves[kMoveRoom];
  int current = 0;
  for (int i = 0; i < 30; ++i) {  // an even count: player 0 moves next
    const int n = GenerateMoves(m, current, moves);
    Move move = moves[rng() % static_cast<uint64_t>(n)];
    if (move.kind == Move::kUse) move = moves[0];
    current = ApplyMove(m, chain, current, move);
    if (current < 0) return MidGame(seed + 1000, weapons);
  }
  return m;
}

TEST(AiLimits, NodeBudgetAndStopFlagEndTheSearch) {
  const rules::Match m = MidGame(5, true);
  for (uint64_t budget : {1, 50, 777, 5000}) {
    const Report r = ChooseMove(m, 0, Strength::kHard, Budget(budget), 9);
    EXPECT_LE(r.nodes, budget);
    EXPECT_TRUE(IsLegal(m, 0, r.move));
  }
  // A small budget gets less deep than a large one.
  EXPECT_LT(ChooseMove(m, 0, Strength::kHard, Budget(300), 9).depth,
            ChooseMove(m, 0, Strength::kHard, Budget(40000), 9).depth);

  // Stopped before it starts: no position searched, still a legal move.
  std::atomic<bool> stop{true};
  Limits stopped = Budget(0);
  stopped.stop = &stop;
  for (Strength s : {Strength::kMedium, Strength::kHard}) {
    const Report r = ChooseMove(m, 0, s, stopped, 4);
    EXPECT_EQ(r.nodes, 0u);
    EXPECT_TRUE(IsLegal(m, 0, r.move));
  }

  // Stopped by another thread during a search that nothing else would end
  // for minutes: it comes back with a legal move.
  std::atomic<bool> later{false};
  Limits open = Budget(uint64_t{1} << 50);
  open.stop = &later;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    later = true;
  });
  const Report r = ChooseMove(m, 0, Strength::kHard, open, 4);
  stopper.join();
  EXPECT_TRUE(later.load());
  EXPECT_TRUE(IsLegal(m, 0, r.move));
}

// Hard's own budget is a count of positions: 150 000 a move with four
// neighbours a cell, 40 000 with the eight of "extended". On these mid-game
// boards nothing is decided within it, so the search stops at exactly that
// many, whatever the clock says (it is far away here).
TEST(AiLimits, HardsOwnBudgetIsCountedInPositions) {
  struct Case {
    int movement;
    bool weapons;
    uint64_t nodes;
  };
  const Case cases[] = {{rules::kOriginal, false, 150000},
                        {rules::kOriginal, true, 150000},
                        {rules::kDiagonal, false, 150000},
                        {rules::kExtended, false, 40000}};
  for (const Case& c : cases) {
    rules::Match m = MidGame(7, c.weapons);
    rules::SetMovement(m, c.movement);
    Limits own;
    own.moveTimeMs = 600000;
    const Report r = ChooseMove(m, 0, Strength::kHard, own, 3);
    EXPECT_EQ(r.nodes, c.nodes) << "movement " << c.movement << " weapons " << c.weapons;
    EXPECT_TRUE(IsLegal(m, 0, r.move));
  }
}

TEST(AiLimits, SameSeedSameMove) {
  for (uint64_t position = 1; position <= 4; ++position) {
    const rules::Match m = MidGame(position, position % 2 == 0);
    for (Strength s : {Strength::kEasy, Strength::kMedium, Strength::kHard}) {
      const Report first = ChooseMove(m, 0, s, Budget(20000), 77);
      // Another search in between must not change the answer.
      ChooseMove(MidGame(position + 50, true), 0, s, Budget(20000), 5);
      const Report again = ChooseMove(m, 0, s, Budget(20000), 77);
      EXPECT_EQ(Describe(first.move), Describe(again.move))
          << "position " << position << " strength " << static_cast<int>(s);
      EXPECT_EQ(first.nodes, again.nodes);
    }
  }
}

// The positions a game has been through. Every legal move of player 0 but
// one leads back to a position the game has already had (its key is in the
// history), and a return scores as a draw. Ahead (twelve balls against one
// out of reach, nothing of either side full next to the other), any quiet
// move beats a draw, so Hard takes the one move that leads somewhere new.
// Behind (one ball against twelve), the same new move is worse than the
// draw, so Hard goes back instead. Medium knows no history and is not asked.
TEST(AiHistory, HardAvoidsReturningWhenAheadAndSeeksItWhenBehind) {
  const std::vector<Placed> many = {{1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}, {1, 1, 0, 1},
                                    {2, 1, 0, 2}, {3, 1, 0, 1}, {1, 2, 0, 2}, {3, 2, 0, 2},
                                    {2, 2, 0, 1}};
  std::vector<Placed> ahead = many, behind;
  ahead.push_back({2, 4, 1, 1});
  for (Placed p : many) behind.push_back({p.column, 4 - p.row, 1, p.balls});
  behind.push_back({2, 0, 0, 1});
  rules::Chain chain;
  struct Case {
    const char* what;
    rules::Match m;
    Move fresh;  // the one move not leading back
    bool takesFresh;
  };
  const Case cases[] = {
      {"ahead, new cell far off", Position(5, 5, 2, ahead), {Move::kDrop, -1, 0, 4}, true},
      {"ahead, own cell topped up", Position(5, 5, 2, ahead), {Move::kDrop, -1, 2, 2}, true},
      {"ahead, empty edge cell", Position(5, 5, 2, ahead), {Move::kDrop, -1, 4, 2}, true},
      {"behind, new cell far off", Position(5, 5, 2, behind), {Move::kDrop, -1, 0, 0}, false},
  };
  for (const Case& c : cases) {
    std::vector<uint64_t> seen{GameKey(c.m, 0)};
    for (const Move& mv : LegalMoves(c.m, 0)) {
      if (Describe(mv) == Describe(c.fresh)) continue;
      rules::Match child = c.m;
      const int next = ApplyMove(child, chain, 0, mv);
      ASSERT_EQ(next, 1) << c.what << ": no move here ends the game";
      seen.push_back(GameKey(child, next));
    }
    for (uint64_t seed = 1; seed <= 3; ++seed) {
      const Move move = ChooseMove(c.m, 0, Strength::kHard, Budget(20000), seed, seen).move;
      EXPECT_TRUE(IsLegal(c.m, 0, move)) << c.what;
      EXPECT_EQ(Describe(move) == Describe(c.fresh), c.takesFresh)
          << c.what << " seed " << seed << " played " << Describe(move);
    }
  }
  // No history: the old entry point and an empty history choose alike.
  for (uint64_t seed = 1; seed <= 3; ++seed) {
    const rules::Match m = Position(5, 5, 2, ahead);
    const Report old = ChooseMove(m, 0, Strength::kHard, Budget(20000), seed);
    const Report none = ChooseMove(m, 0, Strength::kHard, Budget(20000), seed, {});
    EXPECT_EQ(Describe(old.move), Describe(none.move));
    EXPECT_EQ(old.nodes, none.nodes);
  }
}

// Hard's long-range plan on 5 x 5 boards, player 0's side: 6 for every cell
// of the others, 4 more for each of those beside none of player 0's full
// cells, and once player 0 holds over 60 % of the balls, 3 for every empty
// cell beside none of its full cells (where the others could still hide),
// scaled from nothing at 60 % to all of it at 100 %.
TEST(AiPlan, PressureCountsTheOthersCellsAndHidingPlaces) {
  struct Case {
    const char* what;
    std::vector<Placed> cells;
    int expected;
  };
  const std::vector<Case> cases = {
      // (1,0) lies beside the full corner (0,0), (4,4) beside nothing of
      // player 0's: 2 cells, 1 of them safe. 1 ball against 2: no hiding term.
      {"one cell under fire, one safe", {{0, 0, 0, 1}, {1, 0, 1, 1}, {4, 4, 1, 1}}, -6 * 2 - 4},
      {"the safe one gone", {{0, 0, 0, 1}, {1, 0, 1, 1}}, -6},
      // Neither beside a full cell of player 0's ((2,2) holds 2 of 3).
      {"both safe", {{2, 2, 0, 2}, {4, 3, 1, 1}, {4, 4, 1, 1}}, -6 * 2 - 4 * 2},
      // Player 0: four full corners and the full middle, 7 balls against 1
      // (87 %). The corners touch 2 cells each and the middle 4: 12 cells,
      // (1,0) among them, so 11 empty cells lie under fire and 19 - 11 = 8
      // do not: 3 * 8 * (87 - 60) / 40 = 16.
      {"far ahead, eight hiding places",
       {{0, 0, 0, 1}, {4, 0, 0, 1}, {0, 4, 0, 1}, {4, 4, 0, 1}, {2, 2, 0, 3}, {1, 0, 1, 1}},
       -6 - 16},
      // Nothing to judge once a side has no ball.
      {"the others have no ball", {{0, 0, 0, 1}}, 0},
  };
  for (const Case& c : cases) {
    const rules::Match m = Position(5, 5, 2, c.cells);
    EXPECT_EQ(Pressure(m, 0), c.expected) << c.what;
  }
}

// The evaluation as first written, cell by cell with the neighbours looked
// up on the board: the sets of cells the search now works on must judge
// every position exactly as this does.
namespace plain {

int Evaluate(const rules::Match& m, int me, int toMove, bool sweeps) {
  const int cols = m.columns;
  const int cells = cols * m.rows;
  int score[rules::kMaxPlayers] = {};
  int balls[rules::kMaxPlayers] = {};
  int ownedCells[rules::kMaxPlayers] = {};
  int capture[rules::kMaxPlayers] = {};  // balls the player could take with one explosion
  int underFire[rules::kMaxPlayers] = {};  // cells beside someone else's full cell
  int openCells = 0;                        // empty cells beside no full cell
  for (int i = 0; i < cells; ++i) {
    const rules::Cell& c = m.cells[i];
    if (c.owner == 0) {
      bool quiet = true;
      for (int k = 0; k < m.offsetCount && quiet; ++k) {
        const int nc = i % cols + m.offsets[k].dx, nr = i / cols + m.offsets[k].dy;
        if (!m.onBoard(nc, nr)) continue;
        const rules::Cell& n = m.cells[nr * cols + nc];
        quiet = n.owner == 0 || n.count < n.capacity;
      }
      openCells += quiet;
      continue;
    }
    const int o = c.ownerIndex;
    const bool full = c.count >= c.capacity;
    balls[o] += c.count;
    ++ownedCells[o];
    const int col = i % cols, row = i / cols;
    bool threatened = false;
    for (int k = 0; k < m.offsetCount; ++k) {
      const int nc = col + m.offsets[k].dx, nr = row + m.offsets[k].dy;
      if (!m.onBoard(nc, nr)) continue;
      const rules::Cell& n = m.cells[nr * cols + nc];
      if (n.owner == 0 || n.ownerIndex == o) continue;
      if (n.count >= n.capacity && c.protectedBy == 0) threatened = true;
    }
    if (threatened) ++underFire[o];
    int s = 4 * c.count;
    if (threatened) {
      s -= 2 * (5 - c.capacity) + 2 * c.count;
    } else {
      s += 2 * (3 - c.capacity) + (full ? 3 : 0);
    }
    score[o] += s;
  }
  // Sweeps. A ball on a full cell explodes it, and every full cell the
  // arrivals reach explodes in turn: the whole group of touching full cells
  // goes off, and every cell beside the group is captured. Whoever owns a
  // cell of a group can set it off; a group whose surroundings hold all the
  // others' balls ends the game.
  int8_t group[rules::kMaxCells];
  int8_t stamp[rules::kMaxCells];
  for (int i = 0; i < cells; ++i) {
    group[i] = -1;
    stamp[i] = -1;
  }
  int kills[rules::kMaxPlayers] = {};
  int reachShare[rules::kMaxPlayers] = {};  // percent of the others' balls one group sweeps
  int groups = 0;
  for (int start = 0; sweeps && start < cells && groups < 127; ++start) {
    const rules::Cell& s0 = m.cells[start];
    if (s0.owner == 0 || s0.count < s0.capacity || s0.protectedBy != 0 || group[start] >= 0)
      continue;
    const int id = groups++;
    int stack[rules::kMaxCells], top = 0;
    stack[top++] = start;
    group[start] = static_cast<int8_t>(id);
    int owners = 0;
    int swept[rules::kMaxPlayers] = {};
    while (top > 0) {
      const int i = stack[--top];
      owners |= 1 << m.cells[i].ownerIndex;
      if (stamp[i] != id) {
        stamp[i] = static_cast<int8_t>(id);
        swept[m.cells[i].ownerIndex] += m.cells[i].count;
      }
      const int col = i % cols, row = i / cols;
      for (int k = 0; k < m.offsetCount; ++k) {
        const int nc = col + m.offsets[k].dx, nr = row + m.offsets[k].dy;
        if (!m.onBoard(nc, nr)) continue;
        const int j = nr * cols + nc;
        const rules::Cell& n = m.cells[j];
        if (n.protectedBy != 0 || n.owner == 0) continue;
        if (stamp[j] != id) {
          stamp[j] = static_cast<int8_t>(id);
          swept[n.ownerIndex] += n.count;
        }
        if (n.count >= n.capacity && group[j] < 0) {
          group[j] = static_cast<int8_t>(id);
          stack[top++] = j;
        }
      }
    }
    for (int p = 0; p < m.playerCount; ++p) {
      if ((owners & (1 << p)) == 0 || m.players[p].alive == 0) continue;
      int taken = 0, all = 0;
      for (int q = 0; q < m.playerCount; ++q) {
        if (q == p || m.players[q].alive == 0) continue;
        taken += swept[q];
        all += balls[q];
      }
      capture[p] = std::max(capture[p], taken);
      if (all > 0) reachShare[p] = std::max(reachShare[p], 100 * taken / all);
      if (all > 0 && taken == all && balls[p] > 0) ++kills[p];
    }
  }
  // The one to move cashes a threat first; a sweep that ends the game is as
  // good as won for the one to move, and two of them for the other player
  // are more than one move can parry.
  if (toMove >= 0 && m.players[toMove].alive) score[toMove] += 3 * capture[toMove] + 2;
  // Building one group that reaches all the others' balls is how a game is
  // won: it grows with the square of its reach.
  for (int p = 0; p < m.playerCount; ++p) score[p] += reachShare[p] * reachShare[p] / 60;
  for (int p = 0; p < m.playerCount; ++p) {
    if (kills[p] == 0) continue;
    const int bonus = p == toMove ? 4000 : kills[p] >= 2 ? 1200 : 150;
    score[p] += bonus;
  }
  int mine = score[me];
  int others = 0, otherBalls = 0, weakest = 1 << 20;
  for (int i = 0; i < m.playerCount; ++i) {
    if (i == me || m.players[i].alive == 0) continue;
    others += score[i];
    otherBalls += balls[i];
    weakest = std::min(weakest, ownedCells[i]);
  }
  int value = mine - others;
  // Ending the game: once both have balls on the board, a player cornered
  // into few cells is close to losing them all, and a lead counts more the
  // fewer balls the others have left.
  // Trapping: a player whose every cell lies beside someone else's full
  // cell, with no quiet cell left to retreat to, is about to be swept up.
  if (balls[me] > 0 && otherBalls > 0) {
    for (int i = 0; i < m.playerCount; ++i) {
      if (m.players[i].alive == 0 || ownedCells[i] == 0) continue;
      const int exposed = 100 * underFire[i] / ownedCells[i];  // percent
      const int trap = exposed * exposed / 100 / (1 + openCells / 4);
      value += (i == me ? -1 : 1) * trap / 2;
    }
  }
  if (balls[me] > 0 && otherBalls > 0 && weakest < 1 << 20) {
    if (weakest <= 4) value += (5 - weakest) * 12;
    if (ownedCells[me] <= 4) value -= (5 - ownedCells[me]) * 12;
    value += 40 * (balls[me] - otherBalls) / (balls[me] + otherBalls);
  }
  for (int i = 0; i < m.playerCount; ++i)
    if (m.players[i].usesLeft[0] + m.players[i].usesLeft[1] + m.players[i].usesLeft[2] > 0 &&
        m.options.weapons)
      value += (i == me ? 1 : -1) * 2 * (m.players[i].usesLeft[0] + m.players[i].usesLeft[1] +
                                         m.players[i].usesLeft[2]);
  return value;
}


int Pressure(const rules::Match& m, int me) {
  const int cols = m.columns;
  const int cells = cols * m.rows;
  bool fire[rules::kMaxCells];  // beside a full cell of mine that can go off
  for (int i = 0; i < cells; ++i) fire[i] = false;
  int myBalls = 0, theirBalls = 0;
  for (int i = 0; i < cells; ++i) {
    const rules::Cell& c = m.cells[i];
    if (c.owner == 0) continue;
    if (c.ownerIndex == me) myBalls += c.count;
    else if (m.players[c.ownerIndex].alive) theirBalls += c.count;
    if (c.ownerIndex != me || c.count < c.capacity || c.protectedBy != 0) continue;
    for (int k = 0; k < m.offsetCount; ++k) {
      const int nc = i % cols + m.offsets[k].dx, nr = i / cols + m.offsets[k].dy;
      if (m.onBoard(nc, nr)) fire[nr * cols + nc] = true;
    }
  }
  if (myBalls == 0 || theirBalls == 0) return 0;
  int theirCells = 0, safe = 0, escapes = 0;
  for (int i = 0; i < cells; ++i) {
    const rules::Cell& c = m.cells[i];
    if (c.owner == 0) {
      escapes += !fire[i];
    } else if (c.ownerIndex != me && m.players[c.ownerIndex].alive) {
      ++theirCells;
      safe += !fire[i] || c.protectedBy != 0;
    }
  }
  const int share = 100 * myBalls / (myBalls + theirBalls);
  int value = -6 * theirCells - 4 * safe;
  if (share > 60) value -= 3 * escapes * (share - 60) / (100 - 60);
  return value;
}


}  // namespace plain

// Random positions of every movement system, two to four players, weapons
// on (so cells under a Protector occur) and off, both board orientations
// and small boards, some of them played long enough that the players drop
// out: the evaluation, the plan and Hard's leaf judge each position, from
// each player's side with each player to move, exactly as the plain
// cell-by-cell reckoning does.
TEST(AiPlan, EvaluationOnSetsMatchesThePlainReckoning) {
  std::mt19937_64 rng(20261214);
  rules::Chain chain;
  Move moves[kMoveRoom];
  int positions = 0, guarded = 0, full = 0;
  for (int trial = 0; trial < 600; ++trial) {
    rules::Options options;
    options.movement = trial % 3;
    options.weapons = (trial / 3) % 2 == 0;
    const int shape = (trial / 6) % 3;
    options.columns = shape == 0 ? 11 : shape == 1 ? 7 : 3 + static_cast<int>(rng() % 6);
    options.rows = shape == 0 ? 7 : shape == 1 ? 11 : 2 + static_cast<int>(rng() % 5);
    const int players = 2 + static_cast<int>(rng() % 3);
    rules::Match m;
    rules::InitMatch(m, options, players);
    rules::NewGame(m, chain);
    int current = static_cast<int>(rng() % static_cast<uint64_t>(players));
    const int length = static_cast<int>(rng() % 400);
    for (int made = 0; made < length && current >= 0; ++made) {
      const int n = GenerateMoves(m, current, moves);
      current = ApplyMove(m, chain, current, moves[rng() % static_cast<uint64_t>(n)]);
    }
    ++positions;
    for (int i = 0; i < m.columns * m.rows; ++i) {
      guarded += m.cells[i].protectedBy != 0;
      full += m.cells[i].owner != 0 && m.cells[i].count >= m.cells[i].capacity;
    }
    for (int me = 0; me < players; ++me) {
      EXPECT_EQ(Pressure(m, me), plain::Pressure(m, me)) << "trial " << trial;
      for (int toMove = -1; toMove < players; ++toMove) {
        for (bool sweeps : {false, true})
          ASSERT_EQ(Evaluate(m, me, toMove, sweeps), plain::Evaluate(m, me, toMove, sweeps))
              << "trial " << trial << " me " << me << " to move " << toMove << " sweeps " << sweeps;
        ASSERT_EQ(HardLeaf(m, me, toMove),
                  plain::Evaluate(m, me, toMove, true) + plain::Pressure(m, me))
            << "trial " << trial;
      }
    }
  }
  EXPECT_EQ(positions, 600);
  EXPECT_GT(guarded, 20);  // the Protector's cells were among them
  EXPECT_GT(full, 1000);
}

// Three or four players: the clock is the players' game scores together;
// from 800 on a game begun by three or more is late. Then every
// other player already out is worth 400 to a player, and each cell of the
// weakest one left (fewest balls) costs it 10.
TEST(AiPlan, LateGameGoesForKnockOuts) {
  // Player 1: 2 balls on 2 cells; player 2: 1 ball on 1 cell (the
  // weakest); player 3: 3 balls on 3 cells.
  rules::Match m = Position(5, 5, 4,
                            {{0, 0, 0, 1}, {4, 0, 1, 1}, {3, 0, 1, 1}, {4, 4, 2, 1},
                             {0, 4, 3, 1}, {1, 4, 3, 1}, {2, 4, 3, 1}});
  for (int i = 0; i < 4; ++i) m.players[i].gameScore = 200;
  m.players[3].gameScore = 199;
  EXPECT_EQ(GameClock(m), 799);
  EXPECT_FALSE(IsLate(m));
  m.players[3].gameScore = 200;
  EXPECT_TRUE(IsLate(m));
  EXPECT_EQ(LateGame(m, 0), -10);
  // Player 2 out: 400 for that, and player 1 (2 balls on 2 cells) is now the weakest.
  m.at(4, 4) = rules::Cell{};
  m.at(4, 4).capacity = 1;
  m.players[2].balls = 0;
  m.players[2].alive = 0;
  EXPECT_TRUE(IsLate(m));
  EXPECT_EQ(LateGame(m, 0), 400 - 2 * 10);
  // From player 3's side: player 2 out, and player 0 (1 ball on 1 cell) the weakest of the others.
  EXPECT_EQ(LateGame(m, 3), 400 - 10);
  // Two left: still late, the game began with four.
  m.players[1].alive = 0;
  EXPECT_TRUE(IsLate(m));
  // From 2400 on, whoever has no more balls than someone else concedes:
  // here player 0 (1 ball) against player 3 (3 balls), not player 3.
  EXPECT_FALSE(IsConceding(m, 0));
  for (int i = 0; i < 4; ++i) m.players[i].gameScore = 600;
  EXPECT_TRUE(IsConceding(m, 0));
  EXPECT_FALSE(IsConceding(m, 3));
  EXPECT_FALSE(IsConceding(m, 2));  // out already
  m.players[0].balls = 3;  // level with player 3: both concede
  EXPECT_TRUE(IsConceding(m, 0));
  EXPECT_TRUE(IsConceding(m, 3));
  // A game begun by two never is, however long.
  rules::Match two = Position(5, 5, 2, {{0, 0, 0, 1}, {4, 4, 1, 1}});
  two.players[0].gameScore = two.players[1].gameScore = 5000;
  EXPECT_FALSE(IsLate(two));
  EXPECT_FALSE(IsConceding(two, 0));
  EXPECT_FALSE(IsConceding(two, 1));
}

// Short games on a small board: every game between the contenders ends with
// a winner or runs out of moves, and nobody makes an illegal move (the arena
// ends such a game unfinished, with fewer moves than the limit allows).
TEST(AiArena, ShortGamesEnd) {
  const Contender pairs[][2] = {{Contender::kEasy, Contender::kRandom},
                                {Contender::kHard, Contender::kBallMinimax2},
                                {Contender::kMedium, Contender::kHard}};
  for (const auto& seats : pairs) {
    for (uint64_t seed = 1; seed <= 2; ++seed) {
      GameSetup setup;
      setup.options.columns = 5;
      setup.options.rows = 5;
      setup.options.weapons = seed == 2;
      setup.seed = seed;
      setup.first = static_cast<int>(seed % 2);
      setup.maxMovesEach = 150;
      setup.limits = Budget(3000);
      const GameRecord r = PlayGame(setup, seats);
      EXPECT_TRUE(r.winnerSeat != 0 || r.moves >= 2 * setup.maxMovesEach - 1)
          << "seats " << static_cast<int>(seats[0]) << "," << static_cast<int>(seats[1])
          << " seed " << seed << " ended after " << r.moves << " moves without a winner";
    }
  }
}

// Four equal computers on the full board: without conceding they trade
// balls for ever (in the arena none of six such games ended within 300
// moves each); late in the game everyone but the one ahead gives way, and
// every game ends.
TEST(AiArena, FourEqualComputersFinish) {
  const Contender seats[4] = {Contender::kEasy, Contender::kEasy, Contender::kEasy,
                              Contender::kEasy};
  for (uint64_t seed = 1; seed <= 3; ++seed) {
    GameSetup setup;
    setup.options.weapons = false;
    setup.players = 4;
    setup.seed = seed;
    setup.first = static_cast<int>(seed % 4);
    setup.limits = Budget(5000);
    const GameRecord r = PlayGame(setup, seats);
    EXPECT_NE(r.winnerSeat, 0) << "seed " << seed << " unfinished after " << r.moves << " moves";
  }
}

}  // namespace
}  // namespace quarx::ai
