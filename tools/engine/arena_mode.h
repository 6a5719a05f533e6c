// quarx-engine --arena: games between two computer contenders, with the
// tally of wins, losses, unfinished games, points and move times.
#pragma once

#include <cstdio>

namespace quarx::engine {

// argv holds the words after "--arena". Returns the exit status: 0, 2 for
// bad arguments (with a line on `err`), 1 when `out` could not be written.
int RunArena(int argc, char** argv, FILE* out, FILE* err);

}  // namespace quarx::engine
