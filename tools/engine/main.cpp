// quarx-engine: the computer opponent behind a line protocol on standard
// input and output (see protocol.h and quarx-engine(6)), so that another
// program can set up a game, pass on the moves and ask for the computer's
// move; and, with --arena, games between two computer contenders.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "quarx/version.h"
#include "tools/engine/arena_mode.h"
#include "tools/engine/protocol.h"

namespace {

// --version and --help succeed only when their text was really written.
int Written() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "quarx-engine: cannot write the output\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away is a write error to report, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc >= 2 && std::strcmp(argv[1], "--arena") == 0) {
    return quarx::engine::RunArena(argc - 2, argv + 2, stdout, stderr);
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("quarx-engine %s\n", QUARX_VERSION);
      return Written();
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "Usage: quarx-engine\n"
          "       quarx-engine --arena A B [--games N] [--players N] [--system S]\n"
          "                    [--weapons on|off] [--seed N] [--movetime MS]\n"
          "                    [--openings N] [--max-moves N] [--verbose]\n"
          "       quarx-engine --help | --version\n"
          "\n"
          "Plays Quarx through a line protocol on standard input and output:\n"
          "  screen W H, players N, system original|diagonal|extended,\n"
          "  weapons on|off, game F                      -> ok\n"
          "  drop C R, use W C R, skip, leave S\n"
          "                                              -> ok next I | ok over S | illegal\n"
          "  go [level 1|2|3] [movetime MS]              -> move ...\n"
          "  quit\n"
          "With --arena, plays contenders A and B (easy, medium, hard, random,\n"
          "minimax2) against each other and prints the tally.\n"
          "See quarx-engine(6) for the whole protocol.\n");
      return Written();
    }
    std::fprintf(stderr, "quarx-engine: unexpected argument '%s'; try --help\n", argv[i]);
    return 2;
  }
  return quarx::engine::RunEngine(stdin, stdout, stderr);
}
