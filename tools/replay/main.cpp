// quarx-replay: plays a game given as text on standard input through the
// game's own move rules, with no window and no sound, and prints every move's
// result, the board and the players. The rules' test bench.
#include <cstdio>
#include <cstring>

#include "game/rules/replay.h"
#include "quarx/version.h"

namespace {

// --version and --help succeed only when their text was really written.
int Written() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "quarx-replay: cannot write the output\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("quarx-replay %s\n", QUARX_VERSION);
      return Written();
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "Usage: quarx-replay < GAME.txt\n"
          "       quarx-replay --help | --version\n"
          "\n"
          "Plays a game given as text on standard input through the rules of\n"
          "Quarx and prints every move, the board and the players.\n"
          "See quarx-replay(6) for the commands and the output.\n");
      return Written();
    }
    std::fprintf(stderr, "quarx-replay: unexpected argument '%s'; try --help\n", argv[i]);
    return 2;
  }
  return quarx::RunReplay(stdin, stdout, stderr);
}
