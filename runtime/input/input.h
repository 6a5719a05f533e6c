// Vexel runtime: mouse, keyboard and joystick state.
//
// Keys are numbered with PC scan codes through a fixed table (the named
// kKey... constants below; unlisted codes map to SDL key 255, which no
// keyboard produces). Typed characters are buffered by the event pump
// (PumpEvents), at most 16, oldest first. The mouse record counts movement
// and wheel steps since its last reset; every ShowScreen resets it, so those
// values are per frame. All of it is polled on the main thread.
#pragma once

#include <SDL/SDL_keysym.h>

#include "runtime/core/string_value.h"

// ---- key codes ---------------------------------------------------------------------
// One line a key: its name, its PC scan code (the code Key and KeyPressed take)
// and the SDL key it reads. Each becomes a constant vxl::kKey<name> holding the
// scan code, e.g. vxl::Key(vxl::kKeyEscape); the runtime's scan-code table is
// built from the same lines. 86 is the extra key of ISO keyboards beside the
// left Shift.
#define VXL_KEY_TABLE(KEY)                 \
  KEY(Escape, 1, SDLK_ESCAPE)              \
  KEY(1, 2, SDLK_1)                        \
  KEY(2, 3, SDLK_2)                        \
  KEY(3, 4, SDLK_3)                        \
  KEY(4, 5, SDLK_4)                        \
  KEY(5, 6, SDLK_5)                        \
  KEY(6, 7, SDLK_6)                        \
  KEY(7, 8, SDLK_7)                        \
  KEY(8, 9, SDLK_8)                        \
  KEY(9, 10, SDLK_9)                       \
  KEY(0, 11, SDLK_0)                       \
  KEY(Minus, 12, SDLK_MINUS)               \
  KEY(Equals, 13, SDLK_EQUALS)             \
  KEY(Backspace, 14, SDLK_BACKSPACE)       \
  KEY(Tab, 15, SDLK_TAB)                   \
  KEY(Q, 16, SDLK_q)                       \
  KEY(W, 17, SDLK_w)                       \
  KEY(E, 18, SDLK_e)                       \
  KEY(R, 19, SDLK_r)                       \
  KEY(T, 20, SDLK_t)                       \
  KEY(Y, 21, SDLK_y)                       \
  KEY(U, 22, SDLK_u)                       \
  KEY(I, 23, SDLK_i)                       \
  KEY(O, 24, SDLK_o)                       \
  KEY(P, 25, SDLK_p)                       \
  KEY(LeftBracket, 26, SDLK_LEFTBRACKET)   \
  KEY(RightBracket, 27, SDLK_RIGHTBRACKET) \
  KEY(Return, 28, SDLK_RETURN)             \
  KEY(LeftControl, 29, SDLK_LCTRL)         \
  KEY(A, 30, SDLK_a)                       \
  KEY(S, 31, SDLK_s)                       \
  KEY(D, 32, SDLK_d)                       \
  KEY(F, 33, SDLK_f)                       \
  KEY(G, 34, SDLK_g)                       \
  KEY(H, 35, SDLK_h)                       \
  KEY(J, 36, SDLK_j)                       \
  KEY(K, 37, SDLK_k)                       \
  KEY(L, 38, SDLK_l)                       \
  KEY(Semicolon, 39, SDLK_SEMICOLON)       \
  KEY(Quote, 40, SDLK_QUOTE)               \
  KEY(Backquote, 41, SDLK_BACKQUOTE)       \
  KEY(LeftShift, 42, SDLK_LSHIFT)          \
  KEY(Backslash, 43, SDLK_BACKSLASH)       \
  KEY(Z, 44, SDLK_z)                       \
  KEY(X, 45, SDLK_x)                       \
  KEY(C, 46, SDLK_c)                       \
  KEY(V, 47, SDLK_v)                       \
  KEY(B, 48, SDLK_b)                       \
  KEY(N, 49, SDLK_n)                       \
  KEY(M, 50, SDLK_m)                       \
  KEY(Comma, 51, SDLK_COMMA)               \
  KEY(Period, 52, SDLK_PERIOD)             \
  KEY(Slash, 53, SDLK_SLASH)               \
  KEY(RightShift, 54, SDLK_RSHIFT)         \
  KEY(PadMultiply, 55, SDLK_KP_MULTIPLY)   \
  KEY(LeftAlt, 56, SDLK_LALT)              \
  KEY(Space, 57, SDLK_SPACE)               \
  KEY(CapsLock, 58, SDLK_CAPSLOCK)         \
  KEY(F1, 59, SDLK_F1)                     \
  KEY(F2, 60, SDLK_F2)                     \
  KEY(F3, 61, SDLK_F3)                     \
  KEY(F4, 62, SDLK_F4)                     \
  KEY(F5, 63, SDLK_F5)                     \
  KEY(F6, 64, SDLK_F6)                     \
  KEY(F7, 65, SDLK_F7)                     \
  KEY(F8, 66, SDLK_F8)                     \
  KEY(F9, 67, SDLK_F9)                     \
  KEY(F10, 68, SDLK_F10)                   \
  KEY(NumLock, 69, SDLK_NUMLOCK)           \
  KEY(ScrollLock, 70, SDLK_SCROLLOCK)      \
  KEY(Pad7, 71, SDLK_KP7)                  \
  KEY(Pad8, 72, SDLK_KP8)                  \
  KEY(Pad9, 73, SDLK_KP9)                  \
  KEY(PadMinus, 74, SDLK_KP_MINUS)         \
  KEY(Pad4, 75, SDLK_KP4)                  \
  KEY(Pad5, 76, SDLK_KP5)                  \
  KEY(Pad6, 77, SDLK_KP6)                  \
  KEY(PadPlus, 78, SDLK_KP_PLUS)           \
  KEY(Pad1, 79, SDLK_KP1)                  \
  KEY(Pad2, 80, SDLK_KP2)                  \
  KEY(Pad3, 81, SDLK_KP3)                  \
  KEY(Pad0, 82, SDLK_KP0)                  \
  KEY(PadPeriod, 83, SDLK_KP_PERIOD)       \
  KEY(NonUsBackslash, 86, SDLK_BACKSLASH)  \
  KEY(F11, 87, SDLK_F11)                   \
  KEY(F12, 88, SDLK_F12)                   \
  KEY(F13, 100, SDLK_F13)                  \
  KEY(F14, 101, SDLK_F14)                  \
  KEY(F15, 102, SDLK_F15)                  \
  KEY(PadEquals, 141, SDLK_KP_EQUALS)      \
  KEY(PadEnter, 156, SDLK_KP_ENTER)        \
  KEY(RightControl, 157, SDLK_RCTRL)       \
  KEY(PadDivide, 181, SDLK_KP_DIVIDE)      \
  KEY(Print, 183, SDLK_PRINT)              \
  KEY(RightAlt, 184, SDLK_RALT)            \
  KEY(Pause, 197, SDLK_PAUSE)              \
  KEY(Home, 199, SDLK_HOME)                \
  KEY(Up, 200, SDLK_UP)                    \
  KEY(PageUp, 201, SDLK_PAGEUP)            \
  KEY(Left, 203, SDLK_LEFT)                \
  KEY(Right, 205, SDLK_RIGHT)              \
  KEY(End, 207, SDLK_END)                  \
  KEY(Down, 208, SDLK_DOWN)                \
  KEY(PageDown, 209, SDLK_PAGEDOWN)        \
  KEY(Insert, 210, SDLK_INSERT)            \
  KEY(Delete, 211, SDLK_DELETE)            \
  KEY(LeftMeta, 219, SDLK_LMETA)           \
  KEY(RightMeta, 220, SDLK_RMETA)          \
  KEY(Menu, 221, SDLK_MENU)

namespace vxl {

#define VXL_KEY_CONSTANT(name, scanCode, sdlKey) inline constexpr int kKey##name = scanCode;
VXL_KEY_TABLE(VXL_KEY_CONSTANT)
#undef VXL_KEY_CONSTANT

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
// How many key and mouse-button presses (left, middle or right; not the wheel) the
// event pump noted since the start; it only grows, so a caller compares two
// readings to learn whether anything was pressed in between.
long PressCount();
// Forgets every noted key and button press and every typed character, so
// presses that were answered already (a skipped logo) reach no later screen.
void ForgetPresses();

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

// ---- the event pump ----------------------------------------------------------------
// Takes up to 255 queued events: each key press is noted (NoteKeyPress) and
// its character buffered (Backspace as 8; cursor and editing keys give none),
// focus changes go to the focus handler, and a quit event is kept: from then
// on every call answers 1 at once, so pumps whose answer nobody looks at
// cannot swallow the close button. Returns 1 when a quit arrived.
int PumpEvents();
// Who hears that the window lost (0) or gained (1) the focus: the frame
// loop's pause and resume. Null: nobody.
void SetFocusHandler(void (*handler)(int gained));

// ---- looking for any input (the frame loop's waits) -------------------------------------
// Where the pointer was and which buttons (left, right, middle) were down when
// UpdateMouse last read them.
struct PointerSnapshot {
  int x = 0, y = 0;
  int buttons[3] = {0, 0, 0};
};
PointerSnapshot CurrentPointer();
// One look at every device: 1 when a listed key is down, the mouse record
// (as UpdateMouse last left it) differs from `since` in position or buttons,
// or a joystick has a button down or a stick off centre; else 0.
int InputSince(const PointerSnapshot& since);

}  // namespace vxl
