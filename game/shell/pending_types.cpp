// Placeholder initialisers for the records whose modules come later; see the
// header. Each one succeeds so the start-up runs through.
#include "game/shell/pending_types.h"

#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/shell/frame_timer.h"
#include "game/shell/game.h"
#include "runtime/core/frame.h"
#include "runtime/core/platform.h"
#include "runtime/core/text.h"

namespace quarx {

int InitTUserOptions(TGame&) {
  return 1;
}
void LoadTextsOfRecords(TGame& game) {
  LoadInstructionsTexts(game.instructions, game.localisation, game.setup.languageCode);
  LoadHiscoreTexts(game.hiscore, game.localisation);
  LoadTitleTexts(game.title, game);
  LoadWhoIsPlayingTexts(game.whoIsPlaying, game.localisation);
  LoadBoardTexts(game.board, game);
  LoadPodiumTexts(game.podium, game);
  LoadLeagueTexts(game.league, game);
  LoadUpTo3Texts(game.upTo3, game);
}
void ReleaseOptionLists(TGame&) {}

}  // namespace quarx
