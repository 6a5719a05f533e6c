// Game records whose own modules have not been written yet.
//
// Each record here is a placeholder with the interface the start-up spine
// needs: an initialiser that succeeds, a text fetch and a release. When a
// record's module lands (set-up, localisation, flags, options, title, hiscores,
// player set-up, board, podium, league, series, pointer, instructions, players),
// its definition moves to that module and its entry here is deleted.
#pragma once

#include "game/data/hiscore.h"
#include "game/data/localisation.h"
#include "game/data/options.h"
#include "game/data/setup.h"
#include "game/front/pointer.h"
#include "game/play/board.h"
#include "game/play/match_modes.h"
#include "game/play/player.h"
#include "game/play/results.h"
#include "game/play/who_is_playing.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct TGame;

// Placeholder records (replaced by their own modules).
struct TFlags {
  int loaded = 0;
};
struct TTitle {
  int loaded = 0;
};
struct TInstructions {
  int screenWidth = 0;
  int screenHeight = 0;
};

// ---- placeholder initialisers: each returns 1 (success) -------------------------
int InitTFlags(TGame& game);
// Language selection: 1 chosen, 0 files missing, -1 left otherwise. Until the
// selection screen exists this loads the language stored under
// "LANGUAGECOUNTRY"/"CONTLANG", else English, without asking.
int RunLanguageSelection(TGame& game);
int InitTTitle(TGame& game);
// Per-record text fetches, in the order the start-up calls them.
void LoadTextsOfRecords(TGame& game);
// Releases, in the shut-down order.
void ReleaseFadeSprite(TGame& game);
void ReleaseTFlags(TGame& game);
void ReleaseTitleLists(TGame& game);
void ReleaseInstructions(TGame& game);

// The top-level flow. Until the title screen and its menu exist (they replace
// this), a single game after another: player set-up, match, results; "back" in
// the set-up ends the run with 1.
int RunFlow(TGame& game);

}  // namespace quarx
