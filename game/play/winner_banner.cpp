// The winner's band over the final board: laid out once per game end, drawn
// each frame over the board until a click or its time is up.
#include "game/play/winner_banner.h"

#include <cstdio>

#include "game/data/localisation.h"
#include "game/data/media_access.h"
#include "game/play/player.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw_state.h"

namespace quarx {

void PrepareWinnerBanner(TWinnerBanner& banner, const vxl::ArrayValue<TPlayer>& players,
                         const TSetup& setup, TLocalisation& loc, int seat) {
  banner = TWinnerBanner{};
  const TPlayer* winner = nullptr;
  for (int k = 0; k < players.Count(); ++k) {
    if (players[k].seat == seat) winner = &players[k];
  }
  if (winner == nullptr || seat < 1 || seat > 4) {
    std::printf("game over: no winner\n");
    std::fflush(stdout);
    return;
  }
  banner.seat = seat;
  std::printf("game over: seat %d %s\n", seat, winner->nameItem.text.c_str());
  std::fflush(stdout);
  TextItem& t = banner.textItem;
  t.text = Localise(loc, "{{winner}}: ") + winner->nameItem.text;
  t.font = 2;
  t.shadowOffset = 0;
  t.alpha = 0;
  const SeatColours c = SeatColoursOf(seat);
  t.colours = {c.top, c.top, c.bottom, c.bottom};
  MeasureTextItem(setup, t);
  // A long name in a narrow window steps down to the next smaller font.
  while (t.width > setup.screenWidth - 8 && t.font > 0) {
    --t.font;
    MeasureTextItem(setup, t);
  }
  banner.bandHeight = t.height + t.height / 2;
  banner.bandY = (setup.screenHeight - banner.bandHeight) / 2;
  t.x = (setup.screenWidth - t.width) / 2;
  t.y = banner.bandY + (banner.bandHeight - t.height) / 2;
}

void DrawWinnerBanner(const TWinnerBanner& banner, TSetup& setup) {
  if (banner.seat == 0) return;
  const int width = setup.screenWidth;
  const int top = banner.bandY;
  const int bottom = banner.bandY + banner.bandHeight;
  const SeatColours c = SeatColoursOf(banner.seat);
  const int dark = vxl::ColourValue(16, 16, 24);
  vxl::SetAlphaMode(0);
  // A dark band framed by two lines of the seat's colour.
  GradientRect(0, top, width, bottom, dark, dark, dark, dark);
  GradientRect(0, top - 3, width, top, c.top, c.top, c.top, c.top);
  GradientRect(0, bottom, width, bottom + 3, c.bottom, c.bottom, c.bottom, c.bottom);
  DrawTextItem(setup, banner.textItem, 0, 0);
}

int WinnerBannerOver(TWinnerBanner& banner, double frameMs, int clicked) {
  if (banner.seat == 0 || clicked) return 1;
  banner.shownMs += frameMs > 0 ? frameMs : 0;
  return banner.shownMs >= kWinnerBannerMs ? 1 : 0;
}

}  // namespace quarx
