// Placeholder initialisers for the records whose modules come later; see the
// header. Each one succeeds so the start-up runs through.
#include "game/shell/pending_types.h"

#include <cstdio>

#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/front/options_dialog.h"
#include "game/play/play_match.h"
#include "game/shell/frame_timer.h"
#include "game/shell/game.h"
#include "game/shell/match_flow.h"
#include "runtime/core/frame.h"
#include "runtime/core/platform.h"
#include "runtime/core/text.h"

namespace quarx {

int InitTFlags(TGame&) {
  return 1;
}
int RunLanguageSelection(TGame& game) {
  TSetup& setup = game.setup;
  vxl::StringValue code;
  int dontShow = 0;
  ReadLanguageChoice(setup, &code, &dontShow);
  const vxl::StringValue file = setup.mediaFolder + "Language.INI";
  int loaded = !code.empty() && LoadLanguage(game.localisation, file, code);
  if (!loaded) {
    code = "en";
    loaded = LoadLanguage(game.localisation, file, code);
  }
  if (!loaded) return 0;
  setup.languagePath = file;
  setup.languageCode = vxl::Lower(code);
  setup.countryCode = vxl::Upper(vxl::PlatformInfo("LOCALE"));
  FetchMediaErrorTexts(setup, game.localisation);
  // The query dialog's texts come with the language.
  TPointer& pointer = game.pointer;
  pointer.yesText = Localise(game, "{{yes}}");
  pointer.noText = Localise(game, "{{no}}");
  pointer.okayText = Localise(game, "{{okay}}");
  pointer.queryTitle = Localise(game, "{{query}}");
  return 1;
}
int InitTTitle(TGame&) {
  return 1;
}
void LoadTextsOfRecords(TGame& game) {
  LoadUserOptionsTexts(game.options, game);
  LoadHiscoreTexts(game.hiscore, game.localisation);
  LoadWhoIsPlayingTexts(game.whoIsPlaying, game.localisation);
  LoadBoardTexts(game.board, game);
  LoadPodiumTexts(game.podium, game);
  LoadLeagueTexts(game.league, game);
  LoadUpTo3Texts(game.upTo3, game);
}
void ReleaseFadeSprite(TGame& game) {
  game.fade.sprite = -1;
}
void ReleaseTFlags(TGame&) {}
void ReleaseTitleLists(TGame&) {}
void ReleaseInstructions(TGame&) {}

int RunFlow(TGame& game) {
  // Until the title screen and its menu exist the flow is a single game after
  // another: player set-up, match, podium, and set-up again; "back" ends it.
  TFrameTimer& timer = FrameTimer();
  TickFrameTimer(timer);
  TickFrameTimer(timer);
  for (;;) {
    game.players = vxl::ArrayValue<TPlayer>();
    std::printf("flow: player set-up\n");
    std::fflush(stdout);
    const int setup = RunPlayerSetup(game, game.whoIsPlaying, game.pointer);
    FadeOutMusic(game.setup, timer);
    if (setup != kSetupStarts) return 1;
    CreateSeatPlayers(game);
    std::printf("flow: single game\n");
    std::fflush(stdout);
    const int result = RunMatch(game, kModeSingle);
    std::printf("flow: match ended %d\n", result);
    std::fflush(stdout);
  }
}

}  // namespace quarx
