// Games between computer players, for tuning and for the strength figures:
// each seat is played by a strength, by uniformly random legal moves, or by
// a plain two-ply minimax on ball count (the yardstick a strength must beat).
#pragma once

#include <cstdint>
#include <vector>

#include "game/ai/engine.h"
#include "game/rules/match.h"

namespace quarx::ai {

enum class Contender : int { kRandom = 0, kBallMinimax2 = 1, kEasy = 2, kMedium = 3, kHard = 4 };

struct GameSetup {
  rules::Options options;  // board size, movement system, weapons
  int players = 2;
  int first = 0;           // index of the player who moves first
  uint64_t seed = 1;       // openings and every player's randomness
  int openingMoves = 2;    // random legal moves each player makes before the contenders take over
  int maxMovesEach = 300;  // a game still going after this many moves each is unfinished
  Limits limits;           // passed to every strength's ChooseMove
};

struct GameRecord {
  int winnerSeat = 0;  // 0: unfinished
  int moves = 0;       // moves made in all, openings included
  std::vector<double> moveMs[rules::kMaxPlayers];  // each contender's thinking times
  // The same in processor time of the thinking thread: what a move costs on
  // one core, whatever else the machine is doing.
  std::vector<double> moveCpuMs[rules::kMaxPlayers];
};

// Plays one game; seats[i] plays the player at index i.
GameRecord PlayGame(const GameSetup& setup, const Contender* seats);

// The legal moves of player `current` between moves, in board order (balls
// first, then each usable weapon on each occupied cell); skip when empty.
std::vector<Move> LegalMoves(const rules::Match& match, int current);

}  // namespace quarx::ai
