// The top-level flow: title and main menu, player set-up, match, results,
// and back to the menu, until the user quits.
#pragma once

namespace quarx {

enum MenuAction : int;  // title.h
struct TGame;
struct TPodium;
struct TPointer;
struct TWhoIsPlaying;

// The screens the flow runs; empty entries are the game's own. Tests put
// scripted ones in.
struct FlowScreens {
  MenuAction (*mainMenu)(TGame&) = nullptr;
  int (*playerSetup)(TGame&, TWhoIsPlaying&, TPointer&) = nullptr;
  int (*playMatch)(TGame&, int mode, int firstGame, int lastGame) = nullptr;
  void (*showResults)(TPodium&, TGame&, int mode) = nullptr;
  int (*initAll)(TGame&) = nullptr;
};

// 1 when the user quit from the main menu, 0 when a re-initialisation after
// an options change failed (its message has been shown; the game then shuts
// down cleanly instead of running the menu over released media).
int RunFlow(TGame& game);
int RunFlowWith(TGame& game, const FlowScreens& screens);

}  // namespace quarx
