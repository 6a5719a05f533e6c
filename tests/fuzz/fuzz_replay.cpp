// Fuzz target: arbitrary bytes as a replay script for quarx-replay.
//
// Whatever the text holds, the replay must parse it or stop at the first bad
// line with status 2, play every move by the game's rules without breaking
// them (the board's counts stay within the capacities and match the players'
// ball counts, which the rules' own tests check move by move), and end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "game/rules/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!in) return 0;
  static FILE* sink = std::fopen("/dev/null", "w");
  const int status = quarx::RunReplay(in, sink, sink);
  std::fclose(in);
  if (status != 0 && status != 2) std::abort();
  return 0;
}
