// Vexel runtime: mouse, keyboard and joystick state.
//
// Keys are numbered with PC scan codes through a fixed table (unlisted codes map
// to SDL key 255, which no keyboard produces). Typed characters are buffered by
// the event pump, at most 16, oldest first. The mouse record counts movement
// and wheel steps since its last reset; every ShowScreen resets it, so those
// values are per frame. All of it is polled on the main thread.
#pragma once

#include "runtime/core/string_value.h"

namespace vxl {

// ---- life cycle (start-up and shut-down) -------------------------------------------
// Unicode key translation on, pointer hidden, up to 10 joysticks opened.
void InitInput();
// Releases the grab and closes the joysticks.
void FreeInput();

// ---- keyboard -------------------------------------------------------------------
// The SDL key a scan code maps to (255 for unlisted codes).
int ScanCodeToKey(int scanCode);
// 1 while the key of (scanCode & 255) is down. Every 129th call since the last
// ShowScreen first pumps the event queue, so long polling loops stay responsive.
int Key(int scanCode);
// Oldest typed character as a one-byte text (CR reads as LF), or empty.
StringValue NextTypedChar();
// Called by the event pump: drops 0, control characters (below 32 other than
// 8, 9, 10 and 13, and 127 ... 159; 13 is stored as 10), and anything beyond
// 16 buffered bytes.
void AddTypedChar(int byte);
void ResetKeyCallCounter();
// 1 when the key of (scanCode & 255) was pressed since the last call for it
// (however short the press), which clears it; 0 otherwise. The event pump
// notes every press (NoteKeyPress).
int KeyPressed(int scanCode);
void NoteKeyPress(int sdlKey);
// A mouse button pressed and released between two frames leaves no trace in
// SDL's button state, so every press is noted as SDL queues it (SDL button
// number; InitInput installs the hook) and MouseState reports the button down
// until the end of the first frame in which it was read, however short the
// real press was.
void NoteButtonPress(int sdlButton);
// Called once a frame by ShowScreen: forgets the presses already reported.
void EndButtonPressFrame();
// Forgets every noted press, reported or not (a pointer reset starts afresh).
void ForgetButtonPresses();

// ---- mouse ------------------------------------------------------------------------
// Reads SDL's pointer; with reset, movement and wheel count from here on.
void UpdateMouse(bool reset);
// Updates and resets. x, y clamped to the window; b1 left, b2 right (1 = down).
void MouseState(int* x, int* y, int* button1, int* button2);
// Updates without resetting. 0: x movement, 1: y movement, 2: wheel steps,
// 3: left, 4: right, 5: middle button; anything else 0.
int MouseAxis(int n);
// Sets the current and the reference position; the system pointer is not moved.
void SetMouse(int x, int y);
// Moves the system pointer to (x, y) in window pixels (clamped into the window)
// and sets the mouse record there, as SetMouse does: movement counts from the
// new spot. SDL reports the new position once the event queue has been pumped.
void WarpMouse(int x, int y);
// Non-zero shows the system pointer, 0 hides it. Neither grabs the input:
// hidden and grabbed, the SDL layer would report relative motion, and
// absolute pointing devices (tablets, touch screens, remote desktops,
// virtual machines, xdotool) would lose the game's pointer.
void SystemPointer(double show);
// 1 while SDL shows the system pointer, however it came to be shown.
int SystemPointerVisible();

// ---- waiting -----------------------------------------------------------------------
// Returns after any key, mouse or joystick input, or after about 75 ms
// (15 rounds of 5 ms). 1 when input (or a pause) ended the wait, 0 when the
// time ran out. A quit event, or Escape while the quit keys are on, ends the
// program.
int WaitForAnyInput();
// Waits until no button is down, then for a press, then for the release.
void WaitForMouseClick();

}  // namespace vxl
