// The engine's line protocol: a program (a front-end, a tournament manager, a
// test) sets up a game, sends the moves as they are made and asks for the
// computer's move, one command a line, and gets one answer line per command:
//
//   screen W H | players N | system original|diagonal|extended | weapons on|off
//   game F                  -> ok
//   drop C R | use W C R | skip | leave S
//                           -> ok next I | ok over S | illegal
//   go [level 1|2|3] [movetime MS]
//                           -> move drop C R | move use W C R | move skip
//   quit                    -> ok (and the program ends)
//   anything else           -> error <reason>   (nothing changes)
//
// The game itself is the replay tool's (TReplay): the same settings, the same
// board for the screen size and the same moves through the rules library.
#pragma once

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "game/rules/replay.h"

namespace quarx::engine {

// The longest line taken; a longer one is answered with an error and skipped.
constexpr size_t kMaxLine = 4096;

class Session {
 public:
  // The answer to one line (without its newline), itself without a newline.
  // *quit becomes true after "quit".
  std::string Answer(const std::string& line, bool* quit);
  // When above 0, "go" never thinks longer than this many milliseconds,
  // whatever it asks for (the fuzz target keeps every input quick).
  int moveTimeCapMs = 0;
  // The game as it stands (for checks from outside).
  const TReplay& game() const { return replay_; }

 private:
  std::string Setting(const std::string& cmd, const std::string* args, size_t count);
  std::string NewGame(const std::string* args, size_t count);
  std::string Move(const std::string& cmd, const std::string* args, size_t count);
  std::string Go(const std::string* args, size_t count);
  bool InGame() const { return replay_.started && !replay_.over; }

  // The settings the next game is built with.
  int screenWidth_ = 640;
  int screenHeight_ = 480;
  int players_ = 2;
  int system_ = 0;
  int weapons_ = 1;
  // The game; rebuilt from the settings when they changed since it was built.
  TReplay replay_;
  bool stale_ = true;
  // The positions of the game so far, for the search to tell a return.
  std::vector<uint64_t> seen_;
};

// Answers every line of `in` on `out` until "quit" or the end of the input.
// Returns 0, or 1 when `in` could not be read or `out` could not be written
// (with a line on `err`).
int RunEngine(FILE* in, FILE* out, FILE* err);

}  // namespace quarx::engine
