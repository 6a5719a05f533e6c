// Random legal games through the replay tool's move routine, under every
// movement system with two to four players, random skips and weapons: the
// board's invariants hold after every served arrival, the players' ball
// counts match the board, no score decreases, every move and every game ends.
// And the chain that would repeat for ever on a full board. The play screen's
// own routines (the rules behind the board and the players' panels) follow
// some of the games move by move and must agree with the rules library.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/rules/replay.h"
#include "tests/unit/rules/rules_fixture.h"

namespace quarx {
namespace {

// The balls each player owns on the board.
std::vector<int> BallsOnBoard(const rules::Match& m) {
  std::vector<int> balls(m.playerCount, 0);
  for (int r = 0; r < m.rows; ++r) {
    for (int c = 0; c < m.columns; ++c) {
      if (m.at(c, r).owner != 0) balls[m.at(c, r).ownerIndex] += m.at(c, r).count;
    }
  }
  return balls;
}

// Checks the rules' invariants; returns a description of the first broken one.
std::string BrokenInvariant(const rules::Match& m, std::vector<int>& lastScores) {
  for (int r = 0; r < m.rows; ++r) {
    for (int c = 0; c < m.columns; ++c) {
      const rules::Cell& cell = m.at(c, r);
      if ((cell.owner == 0) != (cell.count == 0)) return "owner and count disagree";
      if (cell.count < 0 || cell.count > cell.capacity || cell.capacity > 3) {
        return "count outside 0 ... capacity";
      }
      if (cell.owner != 0 && m.players[cell.ownerIndex].seat != cell.owner) {
        return "owner index does not match the seat";
      }
    }
  }
  const std::vector<int> onBoard = BallsOnBoard(m);
  for (int i = 0; i < m.playerCount; ++i) {
    if (m.players[i].balls != onBoard[i]) {
      return "player " + std::to_string(i) + " counts " + std::to_string(m.players[i].balls) +
             " balls, the board holds " + std::to_string(onBoard[i]);
    }
    if (m.players[i].gameScore < lastScores[i]) return "a score went down";
    lastScores[i] = m.players[i].gameScore;
  }
  return "";
}

struct Cell {
  int column, row;
};

bool EnemyBeside(const rules::Match& m, int column, int row, int seat) {
  for (int i = 0; i < m.offsetCount; ++i) {
    const int c = column + m.offsets[i].dx, r = row + m.offsets[i].dy;
    if (m.onBoard(c, r) && m.at(c, r).owner != 0 && m.at(c, r).owner != seat) return true;
  }
  return false;
}

// The play screen's game beside the replay: the same moves through
// PlayCell, ServeChain and FinishMove on a TGame, as the screen makes them.
struct ScreenMirror {
  std::unique_ptr<TGame> game;
  int current = 0;
  int hadChain = 0;

  void NewGame(int first) {
    ResetBoard(game->board);
    for (int k = 0; k < game->players.Count(); ++k) ResetPlayer(game->players[k], game->setup);
    current = first;
    hadChain = 0;
  }
  void Move(int weapon, int column, int row) {
    TPlayer& p = game->players[current];
    p.selectedWeapon = -1;
    if (weapon >= 0 && !SelectWeapon(p, weapon)) return;
    const int result = PlayCell(PlayScreenOf(*game), current, column, row);
    p.selectedWeapon = -1;
    if (result == kMoveIgnored) return;
    hadChain = 0;
    ServeChain(PlayScreenOf(*game), &hadChain);
    Finish();
  }
  void Finish() {
    const int next = FinishMove(PlayScreenOf(*game), current, hadChain);
    if (next >= 0) current = next;
  }
  // The first difference from the rules library's match, or "".
  std::string Difference(const rules::Match& m) const {
    const TBoard& b = game->board;
    for (int r = 0; r < m.rows; ++r) {
      for (int c = 0; c < m.columns; ++c) {
        const rules::Cell& x = b.match.at(c, r);
        const rules::Cell& y = m.at(c, r);
        if (x.owner != y.owner || x.count != y.count || x.protectedBy != y.protectedBy ||
            x.protectionLeft != y.protectionLeft) {
          return "cell " + std::to_string(c) + "," + std::to_string(r) + " differs";
        }
        // A lapsed protection's mark is simply not drawn any more.
        if (x.protectedBy != 0 &&
            b.cells(c, r).protectorSprite != game->players[x.protectorIndex].protectionSprite) {
          return "cell " + std::to_string(c) + "," + std::to_string(r) + " shows the wrong mark";
        }
      }
    }
    for (int i = 0; i < m.playerCount; ++i) {
      const TPlayer& p = game->players[i];
      const rules::PlayerState& q = m.players[i];
      std::string uses;
      for (int w = 0; w < rules::kWeaponCount; ++w) {
        if (p.weapons[w].usesLeft != q.usesLeft[w]) uses = "uses";
      }
      if (p.balls != q.balls || p.gameScore != q.gameScore || p.matchScore != q.matchScore ||
          p.alive != q.alive || !uses.empty()) {
        return "player " + std::to_string(i) + " differs";
      }
      char shown[16];
      std::snprintf(shown, sizeof shown, "%02d", q.balls);
      if (std::string(p.ballsItem.text.c_str()) != shown) {
        return "player " + std::to_string(i) + "'s panel shows other balls";
      }
    }
    return "";
  }
};

// One random legal game; returns the number of moves it took (or -1 when it
// had not ended within the bound). Purely random play can go on for ever (a
// game of players who only skip never ends), so after 300 moves the players
// close the game: the one with the most balls attacks (explodes a full cell
// beside an enemy, builds up beside one, or moves next to one) while the
// others mostly pass.
int PlayRandomGame(TReplay& replay, std::mt19937& rng, std::string* failure,
                   ScreenMirror* mirror = nullptr) {
  const int first = static_cast<int>(rng() % replay.playerCount);
  ReplayNewGame(replay, first);
  if (mirror) mirror->NewGame(first);
  const rules::Match& game = replay.match;
  std::vector<int> scores(game.playerCount, 0);
  replay.afterEachArrival = [&](const rules::Match& g) {
    if (failure->empty()) *failure = BrokenInvariant(g, scores);
  };
  for (int move = 1; move <= 5000; ++move) {
    const rules::PlayerState& p = game.players[replay.current];
    std::vector<Cell> drops, occupied, full, attack[3];
    for (int r = 0; r < game.rows; ++r) {
      for (int c = 0; c < game.columns; ++c) {
        const rules::Cell& cell = game.at(c, r);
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
      if (p.usesLeft[w] > 0) weapons.push_back(w);
    }
    int leader = 0;
    for (int i = 1; i < game.playerCount; ++i) {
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
      if (mirror) mirror->Finish();
    } else if (roll < 10 && !weapons.empty() && !occupied.empty()) {
      const Cell t = occupied[rng() % occupied.size()];
      const int w = weapons[rng() % weapons.size()];
      m = ReplayUse(replay, w, t.column, t.row);
      if (mirror) mirror->Move(w, t.column, t.row);
    } else {
      const std::vector<Cell>& from =
          target ? *target : (roll < 50 && !full.empty() ? full : drops);
      const Cell t = from[rng() % from.size()];
      m = ReplayDrop(replay, t.column, t.row);
      if (mirror) mirror->Move(-1, t.column, t.row);
    }
    if (!m.accepted) {
      *failure = "a legal move was ignored";
      return -1;
    }
    if (failure->empty()) *failure = BrokenInvariant(game, scores);
    if (failure->empty() && mirror) {
      if (const std::string d = mirror->Difference(game); !d.empty()) {
        *failure = "the play screen's game: " + d + " after move " + std::to_string(move);
      }
    }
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
    // Every tenth match also through the play screen's routines.
    ScreenMirror mirror;
    if (seed % 10 == 0) mirror.game = quarx_test::MakeGame(replay.playerCount, replay.system);
    // Two games per match: match scores carry on, the board starts afresh.
    for (int g = 0; g < 2; ++g) {
      std::string failure;
      const int taken = PlayRandomGame(replay, rng, &failure, mirror.game ? &mirror : nullptr);
      ASSERT_TRUE(failure.empty())
          << failure << " (seed " << seed << ", game " << g << ", " << kSystems[replay.system]
          << ", " << replay.playerCount << " players)";
      ASSERT_GT(taken, 0);
      EXPECT_NE(rules::FindWinner(replay.match), 0) << "seed " << seed;
      if (mirror.game) {
        EXPECT_EQ(FindWinner(PlayScreenOf(*mirror.game)), rules::FindWinner(replay.match));
      }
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
  const rules::Match& b = replay.match;
  for (int r = 0; r < b.rows; ++r) {
    for (int c = 0; c < b.columns; ++c) {
      if (c == 10 && r == 6) continue;
      for (int k = 0; k < b.at(c, r).capacity; ++k) {
        EXPECT_TRUE(ReplayDrop(replay, c, r).accepted);
        EXPECT_TRUE(ReplaySkip(replay).accepted);
      }
    }
  }
  EXPECT_EQ(replay.match.players[0].balls, 4 * 1 + 28 * 2 + 45 * 3 - 1);
}

TEST(RulesProperty, AChainThatWouldRepeatForEverEndsTheMove) {
  TReplay replay;
  FillBoard(replay, kOriginal);
  const ReplayMove m = ReplayDrop(replay, 5, 3);
  ASSERT_TRUE(m.accepted);
  EXPECT_GT(m.served, 100);
  EXPECT_EQ(replay.chain.queue.size(), 0);
  EXPECT_EQ(replay.hadChain, 1);
  EXPECT_EQ(replay.chain.repeats.repeatsCut, 1);
  // Seat 2's corner was taken in the chain: out, and seat 1 has won.
  EXPECT_EQ(replay.match.players[1].balls, 0);
  EXPECT_EQ(replay.match.players[1].alive, 0);
  EXPECT_TRUE(replay.over);
  EXPECT_EQ(rules::FindWinner(replay.match), 1);
  std::vector<int> scores(2, 0);
  EXPECT_EQ(BrokenInvariant(replay.match, scores), "");
  std::printf("original: the full board's chain was cut after %d arrivals\n", m.served);
}

TEST(RulesProperty, TheSameBoardUnderTheOtherSystemsEndsByItself) {
  for (int system : {kDiagonal, kExtended}) {
    TReplay replay;
    FillBoard(replay, system);
    std::vector<int> scores(2, 0);
    std::string failure;
    int arrivals = 0;
    replay.afterEachArrival = [&](const rules::Match& g) {
      ++arrivals;
      if (failure.empty()) failure = BrokenInvariant(g, scores);
    };
    const ReplayMove m = ReplayDrop(replay, 5, 3);
    ASSERT_TRUE(m.accepted);
    EXPECT_EQ(failure, "") << "system " << system;
    EXPECT_EQ(m.served, arrivals);
    EXPECT_GT(m.served, 10);
    // Served to its end: the repeat guard never had to cut it.
    EXPECT_EQ(replay.chain.repeats.repeatsCut, 0) << "system " << system;
    std::printf("system %d: the full board's chain ended by itself after %d arrivals\n", system,
                m.served);
  }
}

}  // namespace
}  // namespace quarx
