// The player record: one seat of a match with its name, scores, balls on the
// board, weapons and the panel of three texts in its corner of the screen, and
// the score and ball bookkeeping the rules' events call.
#pragma once

#include "game/ui/text_item.h"
#include "game/play/weapons.h"
#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct TGame;
struct TSetup;
struct TUserOptions;

struct TPlayer {
  TextItem nameItem;
  TextItem scoreItem;
  TextItem ballsItem;
  int screenWidth = 0;
  int screenHeight = 0;
  int panelWidth = 0;  // half the screen width
  int panelX = 0;      // the panel rectangle: menu click target and highlight
  int panelY = 0;
  int panelRectWidth = 0;
  int panelHeight = 0;
  // The rule fields below (scores, balls, seat, index, last click, alive,
  // weapon uses and selection) are handed to the board's rules::Match at
  // every rule call and kept in step by its events (chain.h).
  int gameScore = 0;
  int matchScore = 0;
  int balls = 0;
  int seat = 0;           // 1-4: colour and owner value on the board
  int index = 0;          // position in the players array
  int pointerSprite = 0;  // sprite position: seat + 12
  int lastColumn = 0;
  int lastRow = 0;
  int alive = 0;
  vxl::ArrayValue<WeaponSlot> weapons;
  int selectedWeapon = -1;
  int protectionSprite = 0;  // sprite position: seat + 16
  int selectionSprite = 0;   // sprite position: seat + 20
  int selectionWidth = 0;
  int selectionHeight = 0;
};

// The seat's colours: light tint at the top, full colour at the bottom
// (runtime colour values).
struct SeatColours {
  int top;
  int bottom;
};
SeatColours SeatColoursOf(int seat);

// A player for seat 1-4 at `index`, its panel laid out in its corner.
TPlayer CreatePlayer(TGame& game, int seat, int index, const vxl::StringValue& name);
// Before every game: no balls, game score 0, in the game, opaque panel, fresh
// weapons.
void ResetPlayer(TPlayer& player, TGame& game);
void AddScore(TPlayer& player, const TSetup& setup, int n);
void AddBalls(TPlayer& player, const TSetup& setup, int n);
// Out of the game when it has no balls left: panel half transparent.
void Eliminate(TPlayer& player);
// The three texts; for the current seat also the highlight and the weapons.
void DrawPanel(TGame& game, const TPlayer& player, int currentSeat, const TUserOptions& options);
// The runtime sprite of the player's pointer picture (what the pointer draws:
// it takes runtime ids, not media-list positions); -1 without media.
int PointerSpriteId(const TSetup& setup, const TPlayer& player);
// Sprite position of the selected weapon's icon, -1 when none is selected.
int SelectedWeaponSprite(const TPlayer& player);

}  // namespace quarx
