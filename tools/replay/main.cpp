// quarx-replay: plays a game given as text on standard input through the
// game's own move rules, with no window and no sound, and prints every move's
// result, the board and the players. The rules' test bench.
#include <cstdio>

#include "game/play/replay.h"

int main() {
  return quarx::RunReplay(stdin, stdout, stderr);
}
