// Replaying a game given as text through the rules library (the same rules
// the play screen drives), without a window or a sound device: the rules'
// test bench, behind quarx-replay. It needs nothing but the standard library.
//
// The text, one command a line ("#" starts a comment line):
//   screen W H | players N | system original|diagonal|extended | weapons on|off
//   game FIRST | drop C R | use W C R | skip | undo | leave S
// and the header keys of a match record (match_record.h), checked and kept:
//   version 1 | date YYYY-MM-DD HH:MM:SS | mode single|series|league
//   seat N human|computer1|computer2|computer3 "NAME"
// Seat lines give the players their seat numbers (in the order of the lines;
// their count must be the number of players), so a record prints the owners
// its match had. Every move prints its result, the board and the players
// (see replay.cpp).
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/rules/rules.h"

namespace quarx {

// The state before an accepted move, kept every kReplayCheckpoint moves so
// "undo" can go back without a copy of the match per move (a long game of a
// record would need hundreds of megabytes): it returns to the checkpoint at
// or before the move taken back and plays the moves between again.
struct ReplaySnapshot {
  rules::Match match;
  int current = 0;
  int hadChain = 0;
  bool over = false;
};
constexpr int kReplayCheckpoint = 32;

// One accepted move of the current game, as given: weapon -1 a ball, -2 a
// skip, -3 the player at index `column` leaving.
struct ReplayPlayed {
  int8_t weapon = -1;
  int8_t column = 0;
  int8_t row = 0;
};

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
  std::vector<int> seats;  // from the seat lines; empty: seats 1 .. players
  bool sawVersion = false;
  bool sawDate = false;
  bool sawMode = false;
  // The current game's accepted moves not taken back, newest last, and the
  // state before every kReplayCheckpoint-th of them.
  std::vector<ReplayPlayed> played;
  std::vector<ReplaySnapshot> checkpoints;
  // Why the last refused line was refused (a RecordFaultKind of
  // match_record.h, 0 when it was fine) and the word at fault, for a screen
  // to say in the player's language; the text ReplayApply returns is English.
  int faultKind = 0;
  std::string faultWord;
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
// The player in `seat` leaves the game (rules::LeaveGame): ignored when no
// game is running or that player is out already; `seat` is the move's seat,
// `next` the player to move now (-1: the game is over).
ReplayMove ReplayLeave(TReplay& replay, int seat);
// The player index of a seat number (seat lines, or seats 1 .. players
// without them); -1 when no player sits there.
int ReplaySeatIndex(const TReplay& replay, int seat);
// Takes back the current game's last move not yet taken back (ignored when
// there is none); `next` is the player whose move it is again.
ReplayMove ReplayUndo(TReplay& replay);
// One command line's words applied to the replay (settings, header keys,
// game, moves); the error reason, or "" when it was fine. *move tells what a
// move command did (accepted 0 for anything else).
std::string ReplayApply(TReplay& replay, const std::vector<std::string>& words,
                        ReplayMove* move);

// Reads commands from `in` until its end, printing to `out`; a line that
// cannot be parsed prints "error line L: reason" to `err`. Returns the exit
// status: 0, 2 after a bad line, 1 when `in` could not be read or `out`
// could not be written (with "error: ..." on `err`).
int RunReplay(FILE* in, FILE* out, FILE* err);
// The board rows, the players and "next I" / "over W" as the tool prints them.
std::string ReplayState(const TReplay& replay, const ReplayMove& move);

}  // namespace quarx
