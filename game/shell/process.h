// The whole process of the game around a flow: command line, project
// settings, the runtime's start-up, GameMain's start-up and shut-down, and the
// runtime's end. The game's entry and the screens test entry share it.
#pragma once

namespace quarx {

struct TGame;

// argv[0 ... argc - 1] become the game's command line. Does not return: the
// runtime's end leaves the process.
[[noreturn]] void RunGameProcess(int argc, char** argv, int (*flow)(TGame&));

}  // namespace quarx
