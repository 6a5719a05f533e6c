// Weapons: the slots and their layout, selection, the three effects on the
// board (the rules library's, shown through ScreenEvents), and the icons.
#include "game/play/weapons.h"

#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/play/board.h"
#include "game/play/chain.h"
#include "game/play/player.h"
#include "game/play/play_screen.h"
#include "runtime/gfx/draw_state.h"

namespace quarx {
namespace {

// The icons stand in the manifest in the weapons' order.
static_assert(int{kSpriteExploder} == int{kSpriteDisintegrator} + int{kExploder});
static_assert(int{kSpriteProtector} == int{kSpriteDisintegrator} + int{kProtector});

// The static asserts make this sum land on each weapon's own icon.
SpritePos WeaponSprite(int weapon) {
  return SpritePos(kSpriteDisintegrator + weapon);
}

}  // namespace

void ResetWeapons(TPlayer& player, const TSetup& setup) {
  // Emptying the array first drops the old slots, so every call restores one use of each weapon.
  player.weapons.Redimension(0);
  for (int w = 0; w < kWeaponCount; ++w) {
    WeaponSlot slot;
    slot.weapon = w;
    slot.sprite = WeaponSprite(w);
    slot.x = 4;
    slot.width = ScaledSpriteWidth(setup, slot.sprite, 1);
    slot.height = ScaledSpriteHeight(setup, slot.sprite, 1);
    slot.usesLeft = 1;
    player.weapons.Push(slot);
  }
  // The column's height is the three icons plus two 4-pixel gaps.
  const int total =
      player.weapons[0].height + 4 + player.weapons[1].height + 4 + player.weapons[2].height;
  // Centres the column: with a 480-pixel screen and 40-pixel icons, total is 128, so the slots
  // start at y 176, 220 and 264.
  int y = (setup.screenHeight - total) / 2;
  for (int w = 0; w < kWeaponCount; ++w) {
    player.weapons[w].y = y;
    y += player.weapons[w].height + 4;
  }
  player.selectedWeapon = -1;
}

int ToggleWeaponAt(TPlayer& player, int x, int y) {
  for (int i = 0; i < player.weapons.Count(); ++i) {
    const WeaponSlot& s = player.weapons[i];
    // Used-up slots are skipped, so a click on a faint icon falls through to return 0.
    if (s.usesLeft < 1) continue;
    if (x < s.x || x >= s.x + s.width || y < s.y || y >= s.y + s.height) continue;
    player.selectedWeapon = player.selectedWeapon == s.weapon ? -1 : s.weapon;
    return 1;
  }
  return 0;
}

int SelectWeapon(TPlayer& player, int weapon) {
  // The weapon number doubles as the slot index, since slot i holds weapon i.
  if (weapon < 0 || weapon >= player.weapons.Count()) return 0;
  if (player.weapons[weapon].usesLeft < 1) return 0;
  player.selectedWeapon = player.weapons[weapon].weapon;
  return 1;
}

void ApplyWeapon(const PlayScreen& screen, int user, int column, int row, int weapon) {
  // The players' current fields are copied into the match first, so the rules see the present
  // scores and uses.
  LoadPlayers(screen.board.match, screen.players);
  ScreenEvents events(screen);
  rules::ApplyWeapon(screen.board.match, screen.board.chain, user, column, row, weapon, &events);
}

void DrawWeapons(const TSetup& setup, const TPlayer& player) {
  for (int i = 0; i < player.weapons.Count(); ++i) {
    const WeaponSlot& s = player.weapons[i];
    // A slot without uses left is drawn faint at alpha mode -0.25, the others at -1.0.
    vxl::SetAlphaMode(s.usesLeft >= 1 ? -1.0 : -0.25);
    DrawSpriteAt(setup, s.sprite, -1, s.x, s.y, 0, 1, 1);
    if (player.selectedWeapon == s.weapon) {
      // The selection mark sits 8 pixels right of the icon, centred on its height.
      DrawSpriteAt(setup, player.selectionSprite, -1, s.x + s.width + 8,
                   s.y + (s.height - player.selectionHeight) / 2, 0, 1, 1);
    }
  }
  // Alpha mode goes back to 0 so later drawing is not faded.
  vxl::SetAlphaMode(0);
}

}  // namespace quarx
