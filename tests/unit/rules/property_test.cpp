// Random legal games through the replay tool's move routine, under every
// movement system with two to four players, random skips and weapons: the
// board's invariants hold after every served arrival, the players' ball
// counts match the board, no score decreases, every move and every game ends.
// And the chain that would repeat for ever on a full board.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "game/play/replay.h"
#include "tests/unit/rules/rules_fixture.h"

namespace quarx {
namespace {

using quarx_test::BallsOnBoard;

// Checks the rules' invariants; returns a description of the first broken one.
std::string BrokenInvariant(const TGame& game, std::vector<int>& lastScores) {
  const TBoard& b = game.board;
  for (int r = 0; r < b.rows; ++r) {
    for (int c = 0; c < b.columns; ++c) {
      const TCell& cell = b.cells(c, r);
      if ((cell.owner == 0) != (cell.count == 0)) return "owner and count disagree";
      if (cell.count < 0 || cell.count > cell.capacity || cell.capacity > 3) {
        return "count outside 0 ... capacity";
      }
      if (cell.owner != 0 && game.players[cell.ownerIndex].seat != cell.owner) {
        return "owner index does not match the seat";
      }
    }
  }
  const std::vector<int> onBoard = BallsOnBoard(game);
  for (int i = 0; i < game.players.Count(); ++i) {
    if (game.players[i].balls != onBoard[i]) {
      return "player " + std::to_string(i) + " counts " + std::to_string(game.players[i].balls) +
             " balls, the board holds " + std::to_string(onBoard[i]);
    }
    if (game.players[i].gameScore < lastScores[i]) return "a score went down";
    lastScores[i] = game.players[i].gameScore;
  }
  return "";
}

struct Cell {
  int column, row;
};

bool EnemyBeside(const TGame& game, int column, int row, int seat) {
  const TBoard& b = game.board;
  for (int i = 0; i < b.offsets.Count(); ++i) {
    const int c = column + b.offsets[i].dx, r = row + b.offsets[i].dy;
    if (OnBoard(b, c, r) && b.cells(c, r).owner != 0 && b.cells(c, r).owner != seat) return true;
  }
  return false;
}

// One random legal game; returns the number of moves it took (or -1 when it
// had not ended within the bound). Purely random play can go on for ever (a
// game of players who only skip never ends), so after 300 moves the players
// close the game: the one with the most balls attacks (explodes a full cell
// beside an enemy, builds up beside one, or moves next to one) while the
// others mostly pass.
int PlayRandomGame(TReplay& replay, std::mt19937& rng, std::string* failure) {
  ReplayNewGame(replay, static_cast<int>(rng() % replay.playerCount));
  TGame& game = *replay.game;
  std::vector<int> scores(game.players.Count(), 0);
  replay.afterEachArrival = [&](const TGame& g) {
    if (failure->empty()) *failure = BrokenInvariant(g, scores);
  };
  for (int move = 1; move <= 5000; ++move) {
    const TPlayer& p = game.players[replay.current];
    std::vector<Cell> drops, occupied, full, attack[3];
    for (int r = 0; r < game.board.rows; ++r) {
      for (int c = 0; c < game.board.columns; ++c) {
        const TCell& cell = game.board.cells(c, r);
        if (cell.owner != 0) occupied.push_back({c, r});
        if ((cell.owner != 0 && cell.owner != p.seat) || cell.protectedBy != 0) continue;
        drops.push_back({c, r});
        const bool isFull = cell.owner != 0 && cell.count == cell.capacity;
        if (isFull) full.push_back({c, r});
        if (move > 300 && EnemyBeside(game, c, r, p.seat)) {
          attack[isFull ? 0 : (cell.owner != 0 ? 1 : 2)].push_back({c, r});
        }
      }
    }
    std::vector<int> weapons;
    for (int w = 0; w < 3; ++w) {
      if (p.weapons[w].usesLeft > 0) weapons.push_back(w);
    }
    int leader = 0;
    for (int i = 1; i < game.players.Count(); ++i) {
      if (game.players[i].balls > game.players[leader].balls) leader = i;
    }
    const std::vector<Cell>* target = nullptr;
    for (const auto& a : attack) {
      if (!target && !a.empty()) target = &a;
    }
    const int roll = static_cast<int>(rng() % 100);
    ReplayMove m;
    if (drops.empty() || roll < 5 || (move > 300 && replay.current != leader && roll < 60)) {
      m = ReplaySkip(replay);
    } else if (roll < 10 && !weapons.empty() && !occupied.empty()) {
      const Cell t = occupied[rng() % occupied.size()];
      m = ReplayUse(replay, weapons[rng() % weapons.size()], t.column, t.row);
    } else {
      const std::vector<Cell>& from =
          target ? *target : (roll < 50 && !full.empty() ? full : drops);
      const Cell t = from[rng() % from.size()];
      m = ReplayDrop(replay, t.column, t.row);
    }
    if (!m.accepted) {
      *failure = "a legal move was ignored";
      return -1;
    }
    if (failure->empty()) *failure = BrokenInvariant(game, scores);
    if (!failure->empty()) return -1;
    if (replay.over) return move;
  }
  *failure = "the game did not end";
  return -1;
}

// The sanitizer build looks for memory errors, not for breadth: a few hundred
// games there, thousands in the ordinary build.
#if defined(__SANITIZE_ADDRESS__)
constexpr unsigned kSeeds = 100;
#else
constexpr unsigned kSeeds = 1200;
#endif

TEST(RulesProperty, RandomLegalGamesKeepEveryInvariant) {
  const char* kSystems[] = {"original", "diagonal", "extended"};
  int games = 0;
  long long moves = 0;
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
    std::mt19937 rng(seed);
    TReplay replay;
    replay.system = static_cast<int>(seed % 3);
    replay.playerCount = 2 + static_cast<int>((seed / 3) % 3);
    // Two games per match: match scores carry on, the board starts afresh.
    for (int g = 0; g < 2; ++g) {
      std::string failure;
      const int taken = PlayRandomGame(replay, rng, &failure);
      ASSERT_TRUE(failure.empty())
          << failure << " (seed " << seed << ", game " << g << ", " << kSystems[replay.system]
          << ", " << replay.playerCount << " players)";
      ASSERT_GT(taken, 0);
      EXPECT_NE(FindWinner(*replay.game), 0) << "seed " << seed;
      ++games;
      moves += taken;
    }
  }
  EXPECT_EQ(games, static_cast<int>(2 * kSeeds));
  std::printf("%d random games, %lld moves\n", games, moves);
}

// Seat 2 takes a corner; seat 1 fills every other cell to the brim while
// seat 2 skips; then seat 1 drops on a full cell.
void FillBoard(TReplay& replay, int system) {
  replay.system = system;
  ReplayNewGame(replay, 1);
  EXPECT_TRUE(ReplayDrop(replay, 10, 6).accepted);
  const TBoard& b = replay.game->board;
  for (int r = 0; r < b.rows; ++r) {
    for (int c = 0; c < b.columns; ++c) {
      if (c == 10 && r == 6) continue;
      for (int k = 0; k < b.cells(c, r).capacity; ++k) {
        EXPECT_TRUE(ReplayDrop(replay, c, r).accepted);
        EXPECT_TRUE(ReplaySkip(replay).accepted);
      }
    }
  }
  EXPECT_EQ(replay.game->players[0].balls, 4 * 1 + 28 * 2 + 45 * 3 - 1);
}

TEST(RulesProperty, AChainThatWouldRepeatForEverEndsTheMove) {
  TReplay replay;
  FillBoard(replay, kOriginal);
  const ReplayMove m = ReplayDrop(replay, 5, 3);
  ASSERT_TRUE(m.accepted);
  EXPECT_GT(m.served, 100);
  EXPECT_EQ(replay.game->board.queue.Count(), 0);
  EXPECT_EQ(replay.hadChain, 1);
  EXPECT_EQ(replay.game->board.chainMemory.repeatsCut, 1);
  // Seat 2's corner was taken in the chain: out, and seat 1 has won.
  EXPECT_EQ(replay.game->players[1].balls, 0);
  EXPECT_EQ(replay.game->players[1].alive, 0);
  EXPECT_TRUE(replay.over);
  EXPECT_EQ(FindWinner(*replay.game), 1);
  std::vector<int> scores(2, 0);
  EXPECT_EQ(BrokenInvariant(*replay.game, scores), "");
  std::printf("original: the full board's chain was cut after %d arrivals\n", m.served);
}

TEST(RulesProperty, TheSameBoardUnderTheOtherSystemsEndsByItself) {
  for (int system : {kDiagonal, kExtended}) {
    TReplay replay;
    FillBoard(replay, system);
    std::vector<int> scores(2, 0);
    std::string failure;
    int arrivals = 0;
    replay.afterEachArrival = [&](const TGame& g) {
      ++arrivals;
      if (failure.empty()) failure = BrokenInvariant(g, scores);
    };
    const ReplayMove m = ReplayDrop(replay, 5, 3);
    ASSERT_TRUE(m.accepted);
    EXPECT_EQ(failure, "") << "system " << system;
    EXPECT_EQ(m.served, arrivals);
    EXPECT_GT(m.served, 10);
    // Served to its end: the repeat guard never had to cut it.
    EXPECT_EQ(replay.game->board.chainMemory.repeatsCut, 0) << "system " << system;
    std::printf("system %d: the full board's chain ended by itself after %d arrivals\n", system,
                m.served);
  }
}

}  // namespace
}  // namespace quarx
