// The process entry.
#include <cstdio>

#include "game/shell/command_line.h"
#include "game/shell/flow.h"
#include "game/shell/game.h"
#include "game/shell/process.h"

int main(int argc, char** argv) {
  // --help and --version answer without opening a window.
  const int status = quarx::AnswerInfoSwitches(argc, argv, stdout, stderr);
  if (status >= 0) return status;
  quarx::RunGameProcess(argc, argv, quarx::RunFlow);
}
