// The end of a game made visible: the final board stays on screen with a band
// across its middle, "Winner: NAME" in the winner's seat colours, until a
// click or three seconds of the frame timer, before the standings or the
// podium take over.
#pragma once

#include "game/play/player.h"
#include "game/ui/text_item.h"
#include "runtime/core/array_value.h"

namespace quarx {

struct TLocalisation;
struct TSetup;

struct TWinnerBanner {
  int seat = 0;          // the winner's seat; 0 = no banner
  double shownMs = 0.0;  // frame time it has been on screen
  TextItem textItem;
  int bandY = 0;  // the band's top edge and height, across the screen
  int bandHeight = 0;
};

// How long the banner stays unless a click ends it, in milliseconds.
inline constexpr double kWinnerBannerMs = 3000.0;

// The banner of `seat` (its player's name, the localised "{{winner}}" and the
// seat's colours) laid out in the middle of the board. A seat without a
// player gives no banner (seat 0).
void PrepareWinnerBanner(TWinnerBanner& banner, const vxl::ArrayValue<TPlayer>& players,
                         const TSetup& setup, TLocalisation& loc, int seat);
// Draws the band and its text (no show).
void DrawWinnerBanner(const TWinnerBanner& banner, TSetup& setup);
// Counts one frame of `frameMs` milliseconds. Returns 1 once the banner is
// over: `clicked`, or three seconds shown, or no banner at all.
int WinnerBannerOver(TWinnerBanner& banner, double frameMs, int clicked);

}  // namespace quarx
