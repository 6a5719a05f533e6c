// TGame, the record that owns every game object for the whole run, and the
// spine that initialises, runs and releases them in a fixed order.
#pragma once

#include "game/data/hiscore.h"
#include "game/data/localisation.h"
#include "game/data/options.h"
#include "game/data/setup.h"
#include "game/front/flags.h"
#include "game/front/hiscore_screen.h"
#include "game/front/instructions.h"
#include "game/front/language_selection.h"
#include "game/front/options_dialog.h"
#include "game/play/board.h"
#include "game/play/match_modes.h"
#include "game/play/play_match.h"
#include "game/play/play_screen.h"
#include "game/play/player.h"
#include "game/play/results.h"
#include "game/play/who_is_playing.h"
#include "game/shell/title.h"
#include "game/ui/dialogs.h"
#include "game/ui/pointer.h"
#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

// The screen fade of the title: a grabbed copy of the screen fading out.
struct TFade {
  int width = 0;
  int height = 0;
  double level = 0;
  int sprite = -1;  // grabbed-screen sprite slot, -1 = none
};

struct TGame {
  TSetup setup;
  TUserOptions options;
  TOptionsView optionsView;
  TLocalisation localisation;
  TWhoIsPlaying whoIsPlaying;
  TLeague league;
  TUpTo3 upTo3;
  TPodium podium;
  THiscore hiscore;
  THiscoreScreen hiscoreScreen;
  TFlags flags;
  TBoard board;
  TTitle title;
  TFade fade;
  TPointer pointer;
  TQuery query;
  TInstructions instructions;
  vxl::ArrayValue<TPlayer> players;
  // The localised "{{unabletoinitialise}} " once the texts are loaded.
  vxl::StringValue initFailurePrefix;
  // Reported by the media loader.
  int screenWidth = 0;
  int screenHeight = 0;
  // 1 until the first successful LoadTexts: the language is chosen once per run.
  int firstRun = 1;
};

// Runs the whole game: set-up, initialisation, the flow, shut-down. Returns 0.
int GameMain();
// The same with another flow after the start-up (the screens test entry runs
// one screen this way).
int GameMainWith(int (*flow)(TGame&));
// The record types that must exist before anything else (set-up, localisation,
// flags). Shows "Unable to initialise <type>" on failure.
int InitSetup(TGame& game);
// Everything else, in order; also run again after the screen mode changed.
int InitAll(TGame& game);
int LoadTexts(TGame& game);
// The sprites drawn from their top-left corner instead of their centre.
void AnchorSpritesTopLeft(TSetup& setup);
void ShutDownAll(TGame& game);
// Lets the data layer show its messages (a failed hiscore upload) in the
// message dialog, localised in the loaded language. GameMain installs it for
// the whole run; the display refers to `game`, so it must be cleared
// (SetServiceMessageDisplay({})) before the record goes away.
void InstallServiceMessages(TGame& game);

// The shown text of a template in the loaded language.
inline vxl::StringValue Localise(TGame& game, const vxl::StringValue& text) {
  return Localise(game.localisation, text);
}

// The play screen's share of the game: the board, the players and what they
// draw and sound with.
inline PlayScreen PlayScreenOf(TGame& game) {
  return {game.board, game.players, game.setup, game.options, game.localisation, game.pointer};
}

// The records the hiscore screen works on, and the whole screen for the
// title's menu.
inline HiscoreScreenRecords HiscoreRecords(TGame& game) {
  return {game.hiscoreScreen, game.hiscore, game.setup, game.pointer};
}
void RunHiscores(TGame& game);
inline OptionsDialogRecords OptionsRecords(TGame& game) {
  return {game.options, game.optionsView, game.setup, game.localisation, game.pointer, game.query};
}
// The options dialog for the title's menu: 1 when the screen must be
// initialised again.
int RunOptionsDialog(TGame& game);
inline LanguageSelectionRecords LanguageRecords(TGame& game) {
  return {game.flags, game.setup, game.localisation, game.pointer, game.query};
}
// The instructions viewer for the title's menu: 1 after back, 0 without
// instructions.
int RunInstructions(TGame& game);
// Who is playing, for the flow.
int RunPlayerSetup(TGame& game, TWhoIsPlaying& who, TPointer& pointer);
// The match's and the standings' records, and the whole match for the flow.
inline MatchRecords MatchRecordsOf(TGame& game) {
  return {game.board,   game.players,      game.league,  game.upTo3, game.setup,
          game.options, game.localisation, game.pointer, game.query, PlayScreenOf(game)};
}
inline StandingsRecords StandingsRecordsOf(TGame& game) {
  return {game.setup, game.localisation, game.pointer, game.players};
}
int PlayMatch(TGame& game, int mode, int firstGame, int lastGame);
// The results screen's records, and the screen for the flow.
inline ResultsRecords ResultsRecordsOf(TGame& game) {
  return {game.players, game.hiscore, game.setup, game.pointer, game.board.movesTakenBack,
          &game.league, &game.upTo3};
}
void ShowResults(TPodium& podium, TGame& game, int mode);

}  // namespace quarx
