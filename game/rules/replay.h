// Replaying a game given as text through the rules library (the same rules
// the play screen drives), without a window or a sound device: the rules'
// test bench, behind quarx-replay. It needs nothing but the standard library.
//
// The text, one command a line ("#" starts a comment line):
//   screen W H | players N | system original|diagonal|extended | weapons on|off
//   game FIRST | drop C R | use W C R | skip
// Every move prints its result, the board and the players (see replay.cpp).
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/rules/rules.h"

namespace quarx {

struct TReplay {
  rules::Match match;
  rules::Chain chain;
  bool built = false;  // the match was set up from the settings
  int screenWidth = 640;
  int screenHeight = 480;
  int playerCount = 2;
  int system = 0;
  int weapons = 1;
  bool started = false;  // a game was begun; settings are fixed from then on
  bool over = false;     // the game has ended; moves wait for the next game
  int current = 0;
  int hadChain = 0;
  int moves = 0;  // move commands so far, accepted or ignored
  // Called after every served arrival of a chain (tests check invariants).
  std::function<void(const rules::Match&)> afterEachArrival;
};

// What one move command did.
struct ReplayMove {
  int accepted = 0;
  int seat = 0;    // the seat whose move it was
  int served = 0;  // queue entries served
  int next = -1;   // the next player's index, -1 when the game ended
};

// The words of a command line: split at spaces, tabs and line ends.
std::vector<std::string> ReplayWords(const std::string& line);

// Builds the board and players from the settings (once, at the first game)
// and starts a new game with player `first` to move. Match scores carry on.
void ReplayNewGame(TReplay& replay, int first);
ReplayMove ReplayDrop(TReplay& replay, int column, int row);
ReplayMove ReplayUse(TReplay& replay, int weapon, int column, int row);
ReplayMove ReplaySkip(TReplay& replay);

// Reads commands from `in` until its end, printing to `out`; a line that
// cannot be parsed prints "error line L: reason" to `err`. Returns the exit
// status: 0, 2 after a bad line, 1 when `in` could not be read or `out`
// could not be written (with "error: ..." on `err`).
int RunReplay(FILE* in, FILE* out, FILE* err);
// The board rows, the players and "next I" / "over W" as the tool prints them.
std::string ReplayState(const TReplay& replay, const ReplayMove& move);

}  // namespace quarx
