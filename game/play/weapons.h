// The three weapons every player may use once per game when the options allow
// them: the Disintegrator empties a cell, the Exploder throws a ball into each
// neighbour of a cell, the Protector shields a cell's neighbours for a round.
#pragma once

#include "game/data/sprite_ids.h"
#include "game/rules/match.h"

namespace quarx {

struct PlayScreen;
struct TPlayer;
struct TSetup;

enum Weapon : int {
  kDisintegrator = rules::kDisintegrator,
  kExploder = rules::kExploder,
  kProtector = rules::kProtector,
  kWeaponCount = rules::kWeaponCount,
};

struct WeaponSlot {
  int weapon = 0;  // slot i holds weapon i
  SpritePos sprite;  // icon: kSpriteDisintegrator + weapon
  int x = 0;
  int y = 0;
  int width = 0;  // the icon's size times the screen scale
  int height = 0;
  int usesLeft = 0;
};

// Three fresh slots, one use each, in a column at the left edge of the screen,
// vertically centred, 4 pixels apart; nothing selected.
void ResetWeapons(TPlayer& player, const TSetup& setup);
// A click off the board: the first slot with a use left under (x, y) selects
// its weapon, or clears the selection if it was the selected one. Returns 1
// when a slot was hit.
int ToggleWeaponAt(TPlayer& player, int x, int y);
// Selects a weapon directly (as a click on its icon would): nothing when it
// has no use left. Returns 1 when the weapon is now selected.
int SelectWeapon(TPlayer& player, int weapon);
// Uses `weapon` of the player at `user` on the occupied cell (column, row);
// the caller has taken the use. The Exploder's balls wait on the queue.
void ApplyWeapon(const PlayScreen& screen, int user, int column, int row, int weapon);
// The icons (faint when used up) and the selection mark beside the selected one.
void DrawWeapons(const TSetup& setup, const TPlayer& player);

}  // namespace quarx
