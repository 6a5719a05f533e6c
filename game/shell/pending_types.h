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
#include "game/front/instructions.h"
#include "game/front/pointer.h"
#include "game/front/title.h"
#include "game/play/board.h"
#include "game/play/match_modes.h"
#include "game/play/player.h"
#include "game/play/results.h"
#include "game/play/who_is_playing.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct TGame;

// ---- placeholder initialisers: each returns 1 (success) -------------------------
int InitTUserOptions(TGame& game);
// Per-record text fetches, in the order the start-up calls them.
void LoadTextsOfRecords(TGame& game);
// Releases, in the shut-down order.
void ReleaseOptionLists(TGame& game);

}  // namespace quarx
