// Players: creation with the panel layout, the reset before each game, score
// and ball bookkeeping, elimination and the panel's drawing.
#include "game/play/player.h"

#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/data/options.h"
#include "game/play/play_feedback.h"
#include "game/data/setup.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"

namespace quarx {
namespace {

// A seat's own sprite in a run of four, seat 1 first.
SpritePos SeatSprite(SpritePosition first, int seat) {
  return SpritePos(first + seat - 1);
}

// The last `digits` characters of zeros followed by the number.
vxl::StringValue Padded(int value, int digits) {
  const vxl::StringValue text = vxl::StringValue("000000") + value;
  return vxl::Mid(text, text.length() - digits, digits);
}

void SetItemAlpha(TPlayer& player, double alpha) {
  player.nameItem.alpha = alpha;
  player.scoreItem.alpha = alpha;
  player.ballsItem.alpha = alpha;
}

void RefreshScoreText(TPlayer& player, const TSetup& setup) {
  player.scoreItem.text = Padded(player.gameScore, 6);
  MeasureTextItem(setup, player.scoreItem);
}

// Two digits as always below 100; from there every digit, since a cut "07"
// for 107 balls makes the strongest seat look nearly wiped out. The panel
// centres the text it was laid out with ("00"); a longer count is centred
// again on the same middle so it grows to both sides.
void RefreshBallsText(TPlayer& player, const TSetup& setup) {
  TextItem& item = player.ballsItem;
  item.text = player.balls >= 100 ? vxl::StringValue() + player.balls : Padded(player.balls, 2);
  MeasureTextItem(setup, item);
  TextItem laidOut = item;
  laidOut.text = "00";
  MeasureTextItem(setup, laidOut);
  const int width = player.balls >= 100 ? item.width : laidOut.width;
  item.x = player.panelX + (player.panelWidth - width) / 2;
}

}  // namespace

SeatColours SeatColoursOf(int seat) {
  switch (seat) {
    case 1:
      return {vxl::ColourValue(255, 255, 128), vxl::ColourValue(255, 255, 0)};
    case 2:
      return {vxl::ColourValue(128, 255, 128), vxl::ColourValue(0, 255, 0)};
    case 3:
      return {vxl::ColourValue(255, 128, 128), vxl::ColourValue(255, 0, 0)};
    default:
      return {vxl::ColourValue(192, 192, 255), vxl::ColourValue(100, 100, 255)};
  }
}

TPlayer CreatePlayer(const TSetup& setup, int seat, int index, const vxl::StringValue& name) {
  TPlayer p;
  p.screenWidth = setup.screenWidth;
  p.screenHeight = setup.screenHeight;
  p.panelWidth = p.screenWidth / 2;
  p.seat = seat;
  p.index = index;

  // Fonts by the screen scale, as the rest of the layout: one size up from
  // 800 x 600 on (the ball count with the score: it is what a player watches),
  // one down under 480 x 360.
  const double scale = setup.screenScale;
  const int step = scale < 0.75 ? -1 : (scale < 1.25 ? 0 : 1);
  p.nameItem.font = 1 + step;
  p.scoreItem.font = step > 0 ? 1 : 0;
  p.ballsItem.font = p.scoreItem.font;

  p.pointerSprite = SeatSprite(kSpriteFirstPointer, seat);
  p.selectionSprite = SeatSprite(kSpriteFirstWeaponSelection, seat);
  p.selectionWidth = ScaledSpriteWidth(setup, p.selectionSprite, 1);
  p.selectionHeight = ScaledSpriteHeight(setup, p.selectionSprite, 1);
  p.protectionSprite = SeatSprite(kSpriteFirstProtector, seat);

  const SeatColours colours = SeatColoursOf(seat);
  p.nameItem.colours = {colours.top, colours.top, colours.bottom, colours.bottom};
  p.scoreItem.colours = p.nameItem.colours;
  p.ballsItem.colours = p.nameItem.colours;

  p.nameItem.text = name;
  p.scoreItem.text = "000000";
  p.ballsItem.text = "00";
  const bool rightHalf = seat == 2 || seat == 4;
  for (TextItem* item : {&p.nameItem, &p.scoreItem, &p.ballsItem}) {
    MeasureTextItem(setup, *item);
    item->shadowOffset = 0;
    item->alpha = 0;
    item->x = (p.panelWidth - item->width) / 2;
    if (rightHalf) item->x += p.panelWidth;
  }

  if (seat == 1 || seat == 2) {
    p.nameItem.y = 0;
    p.scoreItem.y = p.nameItem.height;
    p.ballsItem.y = p.nameItem.height + p.scoreItem.height;
  } else {
    p.nameItem.y = p.screenHeight - p.nameItem.height;
    p.scoreItem.y = p.nameItem.y - p.scoreItem.height;
    p.ballsItem.y = p.scoreItem.y - p.ballsItem.height;
  }
  p.panelX = rightHalf ? p.panelWidth : 0;
  p.panelY = (seat == 1 || seat == 2) ? 0 : static_cast<int>(p.ballsItem.y);
  p.panelRectWidth = p.panelWidth;
  p.panelHeight = p.nameItem.height + p.scoreItem.height + p.ballsItem.height;
  p.matchScore = 0;
  return p;
}

void ResetPlayer(TPlayer& player, const TSetup& setup) {
  player.balls = 0;
  player.gameScore = 0;
  RefreshScoreText(player, setup);
  RefreshBallsText(player, setup);
  player.alive = 1;
  SetItemAlpha(player, 0);
  ResetWeapons(player, setup);
  player.selectedWeapon = -1;
}

void AddScore(TPlayer& player, const TSetup& setup, int n) {
  player.gameScore += n;
  player.matchScore += n;
  RefreshScoreText(player, setup);
}

void AddBalls(TPlayer& player, const TSetup& setup, int n) {
  player.balls += n;
  RefreshBallsText(player, setup);
}

void Eliminate(TPlayer& player) {
  if (player.balls > 0) return;
  player.alive = 0;
  SetItemAlpha(player, -0.5);
}

void RefreshPanel(TPlayer& player, const TSetup& setup) {
  RefreshScoreText(player, setup);
  RefreshBallsText(player, setup);
  SetItemAlpha(player, player.alive != 0 ? 0 : -0.5);
}

void DrawPanel(TSetup& setup, const TPlayer& player, int currentSeat, const TUserOptions& options,
               bool menuSign) {
  DrawTextItem(setup, player.nameItem, 0, 0);
  DrawTextItem(setup, player.scoreItem, 0, 0);
  DrawTextItem(setup, player.ballsItem, 0, 0);
  if (player.seat != currentSeat) return;
  vxl::SetAlphaMode(-0.5);
  vxl::DrawRectangle(player.panelX, player.panelY, player.panelRectWidth, player.panelHeight,
                     player.nameItem.colours.Count() > 0 ? player.nameItem.colours[0] : 0xffffff);
  vxl::SetAlphaMode(0);
  // The panel is where the in-game menu opens: show it.
  if (menuSign) DrawMenuSign(setup, player);
  if (options.allowWeaponry) DrawWeapons(setup, player);
}

SpriteSlotId PointerSpriteId(const TSetup& setup, const TPlayer& player) {
  return SlotOf(setup, player.pointerSprite);
}

SpritePos SelectedWeaponSprite(const TPlayer& player) {
  const int w = player.selectedWeapon;
  if (w < 0 || w >= player.weapons.Count()) return SpritePos();
  return player.weapons[w].sprite;
}

}  // namespace quarx
