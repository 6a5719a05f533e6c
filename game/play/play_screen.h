// PlayScreen: what the play screen's board, chain, moves, weapons, players,
// bursts and feedback work on, lent to them by the flow that owns it all.
// A record of references, cheap to pass by value; it owns nothing.
#pragma once

#include "game/play/board.h"
#include "game/play/player.h"
#include "runtime/core/array_value.h"

namespace quarx {

struct TLocalisation;
struct TPointer;
struct TSetup;
struct TUserOptions;

struct PlayScreen {
  TBoard& board;                      // the cells, the rules' match and chain, the bursts
  vxl::ArrayValue<TPlayer>& players;  // the seats in play, with their panels
  TSetup& setup;                      // the media and the screen size
  const TUserOptions& options;        // whether weapons are allowed
  TLocalisation& localisation;        // the tooltips' texts
  const TPointer& pointer;            // where the highlight and tooltips go
};

}  // namespace quarx
