// TPointer: the game's own mouse pointer.
//
// Every screen loop runs it in the same order: draw the screen, DrawPointer,
// show the frame, UpdatePointer, then ask for clicks. The update reads the
// mouse once per frame and turns a button release into a click, so a click is
// reported once, in the frame of the release, and only for a press an earlier
// update saw. With useSystemPointer 1 the system cursor is shown and nothing is
// drawn; otherwise the cursor is hidden and the pointer sprite drawn at the
// mouse.
#pragma once

#include "game/data/setup.h"
#include "game/data/sprite_ids.h"
#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct TPointer {
  int screenWidth = 0;  // screen size at initialisation
  int screenHeight = 0;
  int useSystemPointer = 0;               // 1: the system cursor is shown and nothing is drawn
  SpriteSlotId sprite;                    // runtime sprite slot drawn as the pointer; none: nothing
  int frame = -1;                         // animation frame of `sprite`; -1 draws the whole sprite
  int cursorShown = 0;                    // whether the system cursor is currently shown
  vxl::ArrayValue<int> buttonDown{0, 0};  // left (0), right (1) down at the last update
  int x = 0;  // pointer position in screen pixels
  int y = 0;
  int leftClicked = 0;  // a click of that button happened at the last update
  int rightClicked = 0;
  // The slot InitPointer loaded the general pointer into, -1 for none. Screens
  // lend the pointer sprites they own (SetPointerSprite); only this one is ever
  // freed by the pointer.
  int ownSprite = -1;
};

// Start-up, and again after a screen-mode change: screen size and pointer mode
// from the set-up; the previous general-pointer sprite is freed, a free sprite
// slot is taken and "GeneralPointer.png" loaded into it (from the set-up's
// archive, closed again afterwards); frame -1; the mouse position is read and
// the pointer reset there (the system mouse stays where it is). A picture that
// does not load leaves the pointer without a sprite (nothing is drawn), which is
// not a failure. Returns 0 only when no sprite slot is free.
int InitPointer(TPointer& pointer, const TSetup& setup);
// A negative x or y keeps the current value. Clears both click flags and both
// buttonDown entries; with move 1 the system mouse is moved to the position.
// Then shows or hides the system cursor by useSystemPointer.
void ResetPointer(TPointer& pointer, int x, int y, int move);
// Draws `sprite` (none: nothing) from now on; frame -1 the whole sprite, else
// that frame of its animation. The pointer does not take the sprite over.
void SetPointerSprite(TPointer& pointer, SpriteSlotId sprite, int frame);
// 0: the game's pointer sprite; anything else: the system cursor. Takes effect
// at the next draw.
void SetPointerMode(TPointer& pointer, int useSystem);
// After the screen's own drawing. Sprite mode: hides the system cursor, alpha
// mode -1, and draws the sprite (or its frame) with its top-left corner at the
// pointer position (the runtime draws slots from their top-left corner, which
// is the general pointer's tip). System mode: shows the cursor, draws nothing.
void DrawPointer(TPointer& pointer);
// After the frame is shown: reads the mouse (position clipped to the window and
// both buttons) and works out the clicks.
void UpdatePointer(TPointer& pointer);
inline int PointerX(const TPointer& pointer) {
  return pointer.x;
}
inline int PointerY(const TPointer& pointer) {
  return pointer.y;
}
// The click flag of button 0 (left) or 1 (right) for the latest update; 0 for
// any other button.
int PointerClicked(const TPointer& pointer, int button);
// Shut-down: frees the general-pointer sprite, sets `sprite` to none and empties
// buttonDown.
void ReleasePointer(TPointer& pointer);

}  // namespace quarx
