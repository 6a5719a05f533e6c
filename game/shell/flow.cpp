// The top-level flow.
#include "game/shell/flow.h"

#include "game/data/media_access.h"
#include "game/play/play_match.h"
#include "game/play/results.h"
#include "game/play/who_is_playing.h"
#include "game/shell/game.h"
#include "game/shell/match_flow.h"
#include "game/shell/online_flow.h"
#include "game/shell/title.h"
#include "game/ui/frame_timer.h"

namespace quarx {

namespace {

// Each empty entry is replaced by the game's own screen, so every call through `screens` below has
// a target.
FlowScreens Complete(FlowScreens s) {
  if (!s.mainMenu) s.mainMenu = RunMainMenu;
  if (!s.playerSetup) s.playerSetup = RunPlayerSetup;
  if (!s.playMatch) s.playMatch = PlayMatch;
  if (!s.showResults) s.showResults = ShowResults;
  if (!s.initAll) s.initAll = InitAll;
  return s;
}

}  // namespace

int RunFlow(TGame& game) {
  return RunFlowWith(game, FlowScreens{});
}

int RunFlowWith(TGame& game, const FlowScreens& given) {
  const FlowScreens screens = Complete(given);
  TFrameTimer& timer = FrameTimer();
  for (;;) {
    TickFrameTimer(timer);
    TickFrameTimer(timer);
    MenuAction chosen = kMenuNothing;
    // Every menu choice other than a screen-mode change or quit is taken as a match mode, and the
    // menu shows again after each match or cancelled set-up.
    for (;;) {
      chosen = screens.mainMenu(game);
      FadeOutMusic(game.setup, timer);
      if (chosen == kMenuScreenModeChanged || chosen == kMenuQuit) break;
      const int mode = chosen;  // a match kind is its mode
      // The set-up screen starts from an empty player list.
      game.players = vxl::ArrayValue<TPlayer>();
      const int setup = screens.playerSetup(game, game.whoIsPlaying, game.pointer);
      FadeOutMusic(game.setup, timer);
      // An online set-up runs its own flow and comes back here; any other result except
      // kSetupStarts returns to the menu without a match.
      if (setup == kSetupOnline) {
        RunOnline(game, mode);
        continue;
      }
      if (setup != kSetupStarts) continue;
      CreateSeatPlayers(game);
      PrepareMatch(game, mode);
      const int result = screens.playMatch(game, mode, 1, LastGameNumber(game, mode));
      FinishMatch(game, mode, result, screens.showResults);
    }
    // Otherwise the screen mode changed: a failed re-initialisation ends the flow with 0, and
    // success starts the outer loop again.
    if (chosen == kMenuQuit) return 1;
    // The options changed the screen: everything is laid out again for it.
    if (!screens.initAll(game)) return 0;
  }
}

}  // namespace quarx
