// The player record: one seat of a match with its name, scores, balls on the
// board, weapons and the panel of three texts in its corner of the screen, and
// the score and ball bookkeeping the rules' events call.
#pragma once

#include "game/data/sprite_ids.h"
#include "game/ui/text_item.h"
#include "game/play/weapons.h"
#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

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
  int computer = 0;       // 0: a human plays the seat; 1-3: the computer, easy to hard
  SpritePos pointerSprite;  // kSpriteFirstPointer + seat - 1
  int lastColumn = 0;
  int lastRow = 0;
  int alive = 0;
  vxl::ArrayValue<WeaponSlot> weapons;
  int selectedWeapon = -1;
  SpritePos protectionSprite;  // kSpriteFirstProtector + seat - 1
  SpritePos selectionSprite;   // kSpriteFirstWeaponSelection + seat - 1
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
TPlayer CreatePlayer(const TSetup& setup, int seat, int index, const vxl::StringValue& name);
// Before every game: no balls, game score 0, in the game, opaque panel, fresh
// weapons.
void ResetPlayer(TPlayer& player, const TSetup& setup);
void AddScore(TPlayer& player, const TSetup& setup, int n);
void AddBalls(TPlayer& player, const TSetup& setup, int n);
// Out of the game when it has no balls left: panel half transparent.
void Eliminate(TPlayer& player);
// After the rule fields were set back to an earlier state (a move taken
// back): the score and ball texts show them again, and the panel is faded
// exactly when the player is out.
void RefreshPanel(TPlayer& player, const TSetup& setup);
// The three texts; for the current seat also the highlight and the weapons.
// `menuSign` false: the current player's panel goes without the menu sign
// (a screen where the panel opens no menu).
void DrawPanel(TSetup& setup, const TPlayer& player, int currentSeat, const TUserOptions& options,
               bool menuSign = true);
// The runtime sprite of the player's pointer picture (what the pointer draws:
// it takes runtime slots, not media-list positions); none without media.
SpriteSlotId PointerSpriteId(const TSetup& setup, const TPlayer& player);
// The selected weapon's icon; none (-1) when no weapon is selected.
SpritePos SelectedWeaponSprite(const TPlayer& player);

}  // namespace quarx
