// The game's mouse pointer: clicks from button releases, the pointer sprite or
// the system cursor, and the general pointer picture it loads for itself.
#include "game/ui/pointer.h"

#include "game/data/media.h"
#include "runtime/core/files.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/sprite.h"
#include "runtime/input/input.h"

namespace quarx {
namespace {

// A released record has no button entries; a later reset or update must not
// trip over that.
void EnsureButtonEntries(TPointer& p) {
  if (p.buttonDown.Count() != 2) p.buttonDown.Dimension(2);
}

// Showing or hiding also takes or releases the input grab, so the runtime is
// only asked when the visibility really changes. SDL is asked what it shows
// rather than trusting cursorShown: start-up and a screen-mode change set the
// cursor without coming through here.
void ShowSystemCursor(TPointer& p, int show) {
  if (vxl::SystemPointerVisible() != show) vxl::SystemPointer(show);
  p.cursorShown = show;
}

void FreeOwnSprite(TPointer& p) {
  if (p.ownSprite < 0) return;
  vxl::EmptySlot(p.ownSprite);
  if (p.sprite.value == p.ownSprite) p.sprite = SpriteSlotId();
  p.ownSprite = -1;
}

}  // namespace

int InitPointer(TPointer& p, const TSetup& setup) {
  p.screenWidth = setup.screenWidth;
  p.screenHeight = setup.screenHeight;
  p.useSystemPointer = setup.useSystemPointer != 0 ? 1 : 0;
  // A second initialisation (after a screen-mode change) must not leave the
  // first picture's slot behind. A sprite a screen lent is not ours to free.
  FreeOwnSprite(p);
  p.sprite = SpriteSlotId();
  const int slot = vxl::FreeSpriteSlot();
  if (slot < 0) return 0;
  vxl::SetArchives(setup.archive, "");
  vxl::LoadSprite(MediaPath(setup, "GeneralPointer.png", "2DGraphics"), slot);
  vxl::SetArchives("", "");
  int width = 0, height = 0;
  vxl::SpriteSize(slot, &width, &height);
  // A picture that did not load leaves the slot empty, and an empty slot is
  // what the next FreeSpriteSlot hands out: holding on to its number would
  // have the pointer draw, and later free, somebody else's sprite.
  if (width > 0) {
    p.sprite = SpriteSlotId(slot);
    p.ownSprite = slot;
  }
  p.frame = -1;
  p.buttonDown.Dimension(2);
  // Resetting with "keep the position, move the mouse there" must know where
  // the mouse is first, or it pulls the mouse to wherever the record last was
  // (the window's corner on the first run).
  vxl::MouseState(&p.x, &p.y, nullptr, nullptr);
  ResetPointer(p, -1, -1, 1);
  return 1;
}

void ResetPointer(TPointer& p, int x, int y, int move) {
  if (x >= 0) p.x = x;
  if (y >= 0) p.y = y;
  p.leftClicked = 0;
  p.rightClicked = 0;
  EnsureButtonEntries(p);
  p.buttonDown[0] = 0;
  p.buttonDown[1] = 0;
  // A press the pump noted before the reset belongs to what came before.
  vxl::ForgetButtonPresses();
  if (move == 1) vxl::WarpMouse(p.x, p.y);
  ShowSystemCursor(p, p.useSystemPointer != 0 ? 1 : 0);
}

void SetPointerSprite(TPointer& p, SpriteSlotId sprite, int frame) {
  p.sprite = sprite;
  p.frame = frame;
}

void SetPointerMode(TPointer& p, int useSystem) {
  p.useSystemPointer = useSystem != 0 ? 1 : 0;
}

void DrawPointer(TPointer& p) {
  if (p.useSystemPointer != 0) {
    ShowSystemCursor(p, 1);
    return;
  }
  ShowSystemCursor(p, 0);
  vxl::SetAlphaMode(-1);
  if (!p.sprite.valid()) return;
  if (p.frame < 0) {
    vxl::DrawSprite(p.sprite.value, p.x, p.y);
  } else {
    vxl::DrawAnimFrame(p.sprite.value, p.frame, p.x, p.y);
  }
}

void UpdatePointer(TPointer& p) {
  int down[2] = {0, 0};
  vxl::MouseState(&p.x, &p.y, &down[0], &down[1]);
  EnsureButtonEntries(p);
  int* clicked[2] = {&p.leftClicked, &p.rightClicked};
  for (int b = 0; b < 2; ++b) {
    if (down[b]) {
      p.buttonDown[b] = 1;
      *clicked[b] = 0;
    } else if (p.buttonDown[b]) {
      // Released since the last update, which saw it down: that is the click.
      *clicked[b] = 1;
      p.buttonDown[b] = 0;
    } else {
      *clicked[b] = 0;
    }
  }
}

int PointerClicked(const TPointer& p, int button) {
  if (button == 0) return p.leftClicked;
  if (button == 1) return p.rightClicked;
  return 0;
}

void ReleasePointer(TPointer& p) {
  FreeOwnSprite(p);
  p.sprite = SpriteSlotId();
  p.buttonDown.Dimension(0);
}

}  // namespace quarx
