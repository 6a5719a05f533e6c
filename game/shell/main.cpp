// The process entry.
#include "game/shell/flow.h"
#include "game/shell/game.h"
#include "game/shell/process.h"

int main(int argc, char** argv) {
  quarx::RunGameProcess(argc, argv, quarx::RunFlow);
}
