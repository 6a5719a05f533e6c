// quarx-hiscored: the referee of an online match. The room's move list is
// played through the game's own rules library, so the service accepts exactly
// the moves the play screen would, and the list can be written out as a match
// record that quarx-replay and the replay viewer read.
//
// Players are the taken seats in seat order (as on the play screen); who
// moves first in each game is drawn from the room's seed, so every instance
// that replays the same list arrives at the same state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/ai/engine.h"
#include "game/rules/chain.h"
#include "game/rules/match.h"
#include "game/rules/match_record.h"

namespace hiscored {

struct TPlayerSeat {
  int seat = 0;      // 1-4, the room's seat number
  int computer = 0;  // 0 a person, 1-3 the engine's strength
  std::string name;  // UTF-8
};

struct TMatchSetup {
  std::vector<TPlayerSeat> players;  // taken seats, in seat order
  int system = quarx::rules::kOriginal;
  bool weapons = true;
  bool series = false;  // first to three wins, else a single game
  uint64_t seed = 1;
  // Who moves first in each game, by seat, when known from elsewhere (a
  // client following the service's list); games beyond it draw from `seed`.
  std::vector<int> firstSeats;
};

// A move word parsed: "drop C R", "use W C R", "skip", or "leave S" (the
// referee's word for a seat gone for good: out of the game between moves).
struct TMoveWord {
  int weapon = -1;  // -1 a ball, -2 a skip, -3 a seat leaving, else the weapon
  int column = 0;   // for a leave: the seat
  int row = 0;
};
// False with a reason when the text is not one of the four forms.
bool ParseMoveWord(std::string_view text, TMoveWord& move, std::string& error);
std::string MoveWordText(const TMoveWord& move);

class TPlayMatch {
 public:
  void Begin(const TMatchSetup& setup);
  // A client learns who moves first in each game as the match goes on.
  void SetFirstSeats(const std::vector<int>& seats) { setup_.firstSeats = seats; }

  // The seat to move, 0 once the match is over.
  int SeatToMove() const;
  int PlayerToMove() const { return over_ ? -1 : current_; }
  int Game() const { return static_cast<int>(games_.size()) - 1; }
  bool Over() const { return over_; }
  int MatchWinner() const { return winner_; }  // seat, 0 when none
  int Wins(int seat) const { return seat >= 1 && seat <= 4 ? wins_[seat] : 0; }
  int Score(int seat) const;  // the match score of the seat's player
  int IndexOf(int seat) const;
  const quarx::rules::Match& Rules() const { return match_; }

  // Whether the seat's player is still in the current game.
  bool InGame(int seat) const;
  // Plays the move for the player to move (a leave: for the seat it names);
  // false (nothing changed) when the rules refuse it. *gameWinner is the seat that won the game this move
  // ended (0 when the game goes on, or ended without a winner).
  bool Apply(const TMoveWord& move, int* gameWinner);

  // The match as a record (header, every game with its moves).
  quarx::MatchRecord Record(const std::string& date) const;
  // The seat that moved first in each game so far.
  std::vector<int> FirstSeats() const;

  // The engine's move for the player to move (never a refused one).
  TMoveWord ComputerMove(int strength, int moveTimeMs, uint64_t seed) const;

 private:
  void NewGame();

  TMatchSetup setup_;
  quarx::rules::Match match_{};
  quarx::rules::Chain chain_;
  int current_ = 0;
  int hadChain_ = 0;
  bool over_ = false;
  int winner_ = 0;
  int wins_[5] = {0, 0, 0, 0, 0};
  std::vector<quarx::RecordGame> games_;
};

}  // namespace hiscored
