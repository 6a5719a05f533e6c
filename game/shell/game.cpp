// GameMain and the ordered initialisation and release of every game record.
// The first failure is shown in a message box and ends the run.
#include "game/shell/game.h"

#include "game/play/replay_viewer.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>

#include "game/data/hiscore_service.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/ui/dialogs.h"
#include "game/front/hiscore_screen.h"
#include "game/front/language_selection.h"
#include "game/front/options_dialog.h"
#include "game/shell/flow.h"
#include "game/ui/frame_timer.h"
#include "game/shell/screen_mode.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/core/clock.h"
#include "runtime/core/files.h"
#include "runtime/gfx/font.h"
#include "runtime/gfx/renderer.h"
#include "runtime/gfx/sprite.h"

namespace quarx {
namespace {

constexpr const char* kProductWebAddress = "http://quarx.example.org/";

int InitTHiscore(TGame& game) {
  // The rows show each country's flag, loaded when a table first shows it;
  // the size is the flags' common one, known from one flag (InitAll).
  TFlags* flags = &game.flags;
  game.hiscoreScreen.flagLookup = [flags](const vxl::StringValue& country) {
    return FlagSpriteFor(*flags, country);
  };
  game.hiscoreScreen.flagWidth = std::max(0, game.flags.flagWidth);
  game.hiscoreScreen.flagHeight = std::max(0, game.flags.flagHeight);
  return InitHiscore(game.hiscore, game.setup, game.options) &&
         InitHiscoreScreen(game.hiscoreScreen, game.setup);
}
int InitOptionsDialog(TGame& game) {
  return InitOptionsView(OptionsRecords(game));
}
int InitTWhoIsPlaying(TGame& game) {
  return InitWhoIsPlaying(game.whoIsPlaying, game.setup, game.localisation);
}
int InitTPodium(TGame& game) {
  return InitPodium(game.podium, game.setup);
}
int InitTLeague(TGame& game) {
  return InitLeague(game.league, StandingsRecordsOf(game));
}
int InitTBoard(TGame& game) {
  return InitBoard(game.board, game.setup);
}
int InitTUpTo3(TGame& game) {
  return InitUpTo3(game.upTo3, StandingsRecordsOf(game));
}

}  // namespace

int InitSetup(TGame& game) {
  const char* failed = nullptr;
  if (!PrepareSetup(game.setup, "Quarx", 0, 0, "Media/ProgramData.sbx", "", 4,
                    kProductWebAddress)) {
    failed = "TSetup";
  } else if (!InitLocalisation(game.localisation, 1)) {
    failed = "TLocalisation";
  } else if (!InitFlags(game.flags)) {
    failed = "TFlags";
  }
  if (!failed) return 1;
  // The texts are not loaded yet, so these messages stay in English.
  ShowMessage(game.setup, vxl::StringValue("Unable to initialise ") + failed);
  return 0;
}

namespace {

// Every record's texts in the loaded language, in the start-up's order.
void LoadTextsOfRecords(TGame& game) {
  LoadInstructionsTexts(game.instructions, game.localisation, game.setup.languageCode);
  LoadOptionsDialogTexts(OptionsRecords(game));
  LoadHiscoreTexts(game.hiscore, game.localisation);
  LoadHiscoreScreenTexts(game.hiscoreScreen, game.localisation);
  LoadTitleTexts(game.title, game);
  LoadWhoIsPlayingTexts(game.whoIsPlaying, game.localisation);
  LoadBoardTexts(game.board, game.localisation);
  LoadPodiumTexts(game.podium, game.setup, game.localisation);
  LoadLeagueTexts(game.league, StandingsRecordsOf(game));
  LoadUpTo3Texts(game.upTo3, StandingsRecordsOf(game));
}

}  // namespace

int LoadTexts(TGame& game) {
  const int chosen = RunLanguageSelection(LanguageRecords(game), 0);
  if (chosen == 0) return 0;
  if (chosen < 0) return 1;
  game.initFailurePrefix = Localise(game, "{{unabletoinitialise}} ");
  LoadTextsOfRecords(game);
  return 1;
}

int InitAll(TGame& game) {
  // The start-up loads behind the last logo while the logo's second runs;
  // whichever way this ends, the second is over before it returns, and a
  // message box shown on the way holds it out before its first frame.
  struct HoldOutLastLogo {
    ~HoldOutLastLogo() { vxl::RunStepBeforeShow(); }
  } holdOut;
  vxl::StringValue error;

  if (!InitScreenAndFonts(game)) {
    error =
        "Unable to set the screen resolution from the options file or TFonts could not be "
        "initialised";
  } else if (!InitPointer(game.pointer, game.setup)) {
    error = "Unable to initialise TPointer";
  } else {
    // A screen-mode change that released the sprites took the flags along.
    ReloadFlagsIfReleased(game.flags);
    if (game.firstRun == 1) {
      if (!LoadTexts(game)) {
        ShowMessage(game.setup,
                    "File containing flag graphics CANNOT be found or language file could not "
                    "be found");
        return 0;
      }
      game.firstRun = 0;
    }
    // The flag size for the hiscore rows, from one flag, loaded before the
    // media as the selection's flags were: the media's slots stay where a
    // re-initialisation puts them again.
    EnsureFlagSize(game.flags);
    ResetFrameTimer(FrameTimer());
    vxl::StringValue mediaError;
    if (!LoadMedia(game.setup, &game.screenWidth, &game.screenHeight, &mediaError)) {
      ShowMessage(game.setup, mediaError);
      return 0;
    }
    const TSetup& media = game.setup;
    std::printf(
        "media: %d sprites, %d fixed fonts, %d proportional fonts, %d samples, %d tunes, "
        "%d models\n",
        media.sprites.Count(), media.fixedFonts.Count(), media.proportionalFonts.Count(),
        media.samples.Count(), media.musicTracks.Count(), media.models.Count());

    struct Step {
      int (*init)(TGame&);
      const char* name;
    };
    const Step steps[] = {{InitOptionsDialog, "TUserOptions"},
                          {InitTTitle, "TTitle"},
                          {InitTHiscore, "THiscore"},
                          {InitTWhoIsPlaying, "TWhoIsPlaying"},
                          {InitTBoard, "TBoard"},
                          {InitTPodium, "TPodium"},
                          {InitTLeague, "TLeague"},
                          {InitTUpTo3, "TUpTo3"}};
    for (const Step& step : steps) {
      if (!step.init(game)) {
        error = game.initFailurePrefix + step.name;
        break;
      }
      if (step.init == InitOptionsDialog) {
        game.instructions.screenWidth = game.screenWidth;
        game.instructions.screenHeight = game.screenHeight;
      } else if (step.init == InitTTitle) {
        ReleaseFadeSprite(game);
        game.fade.sprite = -1;
        game.fade.width = game.screenWidth;
        game.fade.height = game.screenHeight;
        game.fade.level = 0;
      }
    }
    if (error.empty()) {
      AnchorSpritesTopLeft(game.setup);
      vxl::ReleaseLoadBuffer();
      // Loading freed its decoding buffers and a screen-size change the old
      // window's pictures: hand the free pages back rather than keep them
      // for a load that comes again only with the next change.
      malloc_trim(0);
      return 1;
    }
  }
  ShowMessage(game.setup, Localise(game, error));
  return 0;
}

void AnchorSpritesTopLeft(TSetup& setup) {
  // Board tile, weapon icons, weapon-selection marks and the pointers are
  // drawn from their top-left corner: the pointer pictures have their tip
  // there, and the tip is where a click lands.
  for (SpritePosition sprite : {kSpriteTile, kSpriteDisintegrator, kSpriteExploder,
                                kSpriteProtector, kSpriteGeneralPointer}) {
    SetSpriteAnchor(setup, SpritePos(sprite), -1, -1);
  }
  for (int seat = 0; seat < 4; ++seat) {
    SetSpriteAnchor(setup, SpritePos(kSpriteFirstWeaponSelection + seat), -1, -1);
    SetSpriteAnchor(setup, SpritePos(kSpriteFirstPointer + seat), -1, -1);
  }
}

void ShutDownAll(TGame& game) {
  ReleaseMediaTables(game.setup);
  ReleaseFadeSprite(game);
  ReleaseFlags(game.flags);
  ReleaseOptionLists(OptionsRecords(game));
  ReleaseTitleLists(game);
  ReleaseHiscoreTables(game.hiscore);
  ReleaseInstructions(game.instructions);
  ReleasePointer(game.pointer);
  game.players.Redimension(0);
}

void InstallServiceMessages(TGame& game) {
  TGame* owner = &game;
  SetServiceMessageDisplay([owner](const vxl::StringValue& text) {
    ShowMessage(owner->setup, Localise(owner->localisation, text));
  });
}

int GameMain() {
  return GameMainWith(RunFlow);
}

int GameMainWith(int (*flow)(TGame&)) {
  // Paced by vertical sync where the display has it, else held at 60 frames a
  // second (a free-running loop takes a whole core and shows nothing more);
  // Escape is not a quit key; pause when inactive.
  vxl::SetFrameRateBySync(60);
  vxl::SetQuitKeyFlag(0);
  vxl::SetAutoPauseFlag(1);
  // The toolkit's controls are 24 pixels high with a black caret. Font slot 0
  // gets the small font (the built-in one if the file is missing), so message
  // dialogs can draw before any media.
  pebbl_set_control_height(24);
  pebbl_set_caret_colour(0);
  vxl::LoadFont("Media/smalfont.png", 0);
  TGame* game = new TGame();
  InstallServiceMessages(*game);
  if (InitSetup(*game)) {
    if (InitAll(*game)) flow(*game);
    ShutDownAll(*game);
  }
  SetServiceMessageDisplay({});
  delete game;
  return 0;
}

void RunHiscores(TGame& game) {
  // The replay viewer plays on the play screen, which the hiscore screen
  // cannot reach: it hands the request back here, and opens again after.
  while (RunHiscores(HiscoreRecords(game)) == kHiscoresReplays) {
    RunReplayViewer(MatchRecordsOf(game));
  }
}

int RunOptionsDialog(TGame& game) {
  return RunOptionsDialog(OptionsRecords(game));
}

int RunPlayerSetup(TGame& game, TWhoIsPlaying& who, TPointer& pointer) {
  return RunPlayerSetup(game.setup, who, pointer);
}

int PlayMatch(TGame& game, int mode, int firstGame, int lastGame) {
  return PlayMatch(MatchRecordsOf(game), mode, firstGame, lastGame);
}

void ShowResults(TPodium& podium, TGame& game, int mode) {
  ShowResults(podium, ResultsRecordsOf(game), mode);
}

int RunInstructions(TGame& game) {
  return RunInstructions(game.instructions, game.setup, game.pointer, game.query);
}

}  // namespace quarx
