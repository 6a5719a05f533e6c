/*
 * Plays whole games between computer players and supplies the plain players the arena sets against
 * the engine's strengths. PlayGame sets up a match and loops until the rules report no next
 * player: each player's first openingMoves moves, and every move of a random seat, come from
 * RandomMove; the rest come from BallMinimax2Move or ChooseMove and are timed in wall-clock and
 * thread CPU time. One generator seeded from setup.seed feeds the openings, the random seats and
 * each contender's seed, so an identical setup replays the same game.
 */
#include "game/ai/arena.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>

#include "game/ai/search.h"
#include "game/rules/rules.h"

namespace quarx::ai {

std::vector<Move> LegalMoves(const rules::Match& match, int current) {
  Move moves[kMoveRoom];
  // GenerateMoves fills the stack buffer and returns the count, which is at least one because it
  // adds a default move when nothing else is legal.
  return std::vector<Move>(moves, moves + GenerateMoves(match, current, moves));
}

namespace {

Move RandomMove(const rules::Match& match, int current, std::mt19937_64& rng) {
  const std::vector<Move> moves = LegalMoves(match, current);
  // The list is never empty, so size() - 1 cannot wrap.
  return moves[std::uniform_int_distribution<size_t>(0, moves.size() - 1)(rng)];
}

// Own balls minus everyone else's: holding 10 against 4 and 3 gives a lead of 3.
int BallLead(const rules::Match& m, int me) {
  int lead = 0;
  for (int i = 0; i < m.playerCount; ++i) lead += i == me ? m.players[i].balls : -m.players[i].balls;
  return lead;
}

// Scores a finished game. bestScore starts at -2 * kDecided and worst at 2 * kDecided, so the
// first real score replaces them.
constexpr int kDecided = 1 << 20;

// Counts only the calling thread's processor time, in milliseconds.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

}  // namespace

Move BallMinimax2Move(const rules::Match& match, int current, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<Move> moves = LegalMoves(match, current);
  std::shuffle(moves.begin(), moves.end(), rng);  // equal moves: the seed picks
  rules::Chain chain;
  Move best = moves[0];
  int bestScore = -2 * kDecided;
  Move replies[kMoveRoom];
  for (const Move& move : moves) {
    rules::Match after = match;
    const int next = ApplyMove(after, chain, current, move);
    int worst;
    if (next < 0) {
      worst = FindWinnerIndex(after) == current ? kDecided : -kDecided;
    } else if (after.players[current].alive == 0) {
      worst = -kDecided;
    } else {
      worst = 2 * kDecided;
      const int n = GenerateMoves(after, next, replies);
      // Once worst drops to bestScore, this move cannot beat the best found so far, so the
      // remaining replies are skipped. Ties keep the earlier move in shuffled order.
      for (int i = 0; i < n && worst > bestScore; ++i) {
        rules::Match reply = after;
        const int then = ApplyMove(reply, chain, next, replies[i]);
        const int score = then < 0 ? (FindWinnerIndex(reply) == current ? kDecided : -kDecided)
                          : reply.players[current].alive == 0 ? -kDecided
                                                               : BallLead(reply, current);
        worst = std::min(worst, score);
      }
    }
    if (worst > bestScore) {
      bestScore = worst;
      best = move;
    }
  }
  return best;
}

GameRecord PlayGame(const GameSetup& setup, const Contender* seats) {
  GameRecord record;
  rules::Match match;
  rules::Chain chain;
  rules::InitMatch(match, setup.options, setup.players);
  rules::NewGame(match, chain);
  std::mt19937_64 rng(setup.seed);
  int current = setup.first;
  int made[rules::kMaxPlayers] = {};
  std::vector<uint64_t> seen{GameKey(match, current)};  // every position so far
  while (current >= 0) {
    // A player reaching maxMovesEach ends the game with winnerSeat left at 0.
    if (made[current] >= setup.maxMovesEach) return record;
    Move move;
    if (made[current] < setup.openingMoves || seats[current] == Contender::kRandom) {
      move = RandomMove(match, current, rng);
    } else {
      const auto start = std::chrono::steady_clock::now();
      const double cpuStart = ThreadCpuMs();
      if (seats[current] == Contender::kBallMinimax2) {
        move = BallMinimax2Move(match, current, rng());
      } else {
        const Strength strength = seats[current] == Contender::kEasy     ? Strength::kEasy
                                  : seats[current] == Contender::kMedium ? Strength::kMedium
                                                                          : Strength::kHard;
        move = ChooseMove(match, current, strength, setup.limits, rng(), seen).move;
      }
      // Only contender moves are timed, never openings or random seats.
      record.moveMs[current].push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      record.moveCpuMs[current].push_back(ThreadCpuMs() - cpuStart);
    }
    ++made[current];
    ++record.moves;
    const int next = ApplyMove(match, chain, current, move);
    if (next == -2) return record;  // an illegal move ends the game unfinished
    current = next;
    if (current >= 0) seen.push_back(GameKey(match, current));
  }
  // FindWinner gives a seat, not a player index.
  record.winnerSeat = rules::FindWinner(match);
  return record;
}

}  // namespace quarx::ai
