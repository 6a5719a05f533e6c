// Keyboard table, typed-character buffer, mouse record and joysticks.
#include "runtime/input/input.h"

#include <SDL/SDL.h>

namespace vxl {
namespace {

constexpr int kTypedMax = 16;
constexpr int kMaxJoysticks = 10;

struct MouseRecord {
  int x = 0, y = 0;
  int refX = 0, refY = 0;
  int wheel = 0;
  int buttons[3] = {0, 0, 0};  // left, right, middle
  // Presses noted by the event pump, and whether MouseState reported them.
  bool pressNoted[2] = {false, false};
  bool pressReported[2] = {false, false};
};

struct InputState {
  int keyTable[256];
  // SDL keys pressed since KeyPressed last asked for them: a press and its
  // release between two frames leave no trace in the key state.
  unsigned char pressed[512] = {};
  unsigned char typed[kTypedMax];
  int typedCount = 0;
  int keyCalls = 0;
  MouseRecord mouse;
  SDL_Joystick* joysticks[kMaxJoysticks] = {};
  int joystickCount = 0;
  // A quit event is kept until someone acts on it: pumps whose result is not
  // looked at (the key poll's, say) must not swallow the close button.
  bool quitPending = false;
  long presses = 0;  // key and button presses noted since the start
  void (*focusHandler)(int gained) = nullptr;
};

InputState g_input;

// Scan code -> SDL 1.2 key symbol, from the one table in the header.
struct KeyBinding {
  int scanCode;
  int key;
};
constexpr KeyBinding kKeys[] = {
#define VXL_KEY_BINDING(name, scanCode, sdlKey) {scanCode, sdlKey},
    VXL_KEY_TABLE(VXL_KEY_BINDING)
#undef VXL_KEY_BINDING
};

void BuildKeyTable() {
  for (int& k : g_input.keyTable) k = 255;
  for (const KeyBinding& k : kKeys) g_input.keyTable[k.scanCode] = k.key;
}

struct KeyTableInit {
  KeyTableInit() { BuildKeyTable(); }
} g_keyTableInit;

// The window's size, as SDL set it (0 before there is a window).
int WindowWidth() {
  const SDL_Surface* s = SDL_GetVideoSurface();
  return s ? s->w : 0;
}
int WindowHeight() {
  const SDL_Surface* s = SDL_GetVideoSurface();
  return s ? s->h : 0;
}

}  // namespace

namespace {

// Runs as SDL queues each event, in the same step that updates its button
// state: a press is noted at the moment the state could first show it, so a
// read between the two sees the press once, never twice.
int NoteEvent(const SDL_Event* e) {
  if (e->type == SDL_MOUSEBUTTONDOWN) NoteButtonPress(e->button.button);
  return 1;
}

}  // namespace

void InitInput() {
  SDL_EnableUNICODE(1);
  SDL_SetEventFilter(&NoteEvent);
  BuildKeyTable();
  g_input.typedCount = 0;
  SDL_ShowCursor(SDL_DISABLE);
  const int n = SDL_NumJoysticks();
  g_input.joystickCount = 0;
  for (int i = 0; i < n && g_input.joystickCount < kMaxJoysticks; ++i) {
    SDL_Joystick* j = SDL_JoystickOpen(i);
    if (j) g_input.joysticks[g_input.joystickCount++] = j;
  }
}

void FreeInput() {
  SDL_WM_GrabInput(SDL_GRAB_OFF);
  for (int i = 0; i < g_input.joystickCount; ++i) SDL_JoystickClose(g_input.joysticks[i]);
  g_input.joystickCount = 0;
}

int ScanCodeToKey(int scanCode) {
  return g_input.keyTable[scanCode & 255];
}

int Key(int scanCode) {
  if (++g_input.keyCalls % 129 == 0) PumpEvents();
  SDL_PumpEvents();
  int count = 0;
  const Uint8* keys = SDL_GetKeyState(&count);
  const int key = ScanCodeToKey(scanCode);
  return keys && key >= 0 && key < count && keys[key] ? 1 : 0;
}

void NoteKeyPress(int sdlKey) {
  ++g_input.presses;
  if (sdlKey >= 0 && sdlKey < static_cast<int>(sizeof g_input.pressed)) g_input.pressed[sdlKey] = 1;
}

int KeyPressed(int scanCode) {
  SDL_PumpEvents();
  PumpEvents();
  const int key = ScanCodeToKey(scanCode);
  if (key < 0 || key >= static_cast<int>(sizeof g_input.pressed)) return 0;
  const int pressed = g_input.pressed[key];
  g_input.pressed[key] = 0;
  return pressed;
}

void ResetKeyCallCounter() {
  g_input.keyCalls = 0;
}

void AddTypedChar(int byte) {
  byte &= 255;
  if (byte == 0) return;
  if (byte < 32 && byte != 8 && byte != 9 && byte != 10 && byte != 13) return;
  // DEL (the Delete key's translation) and the C1 range are control characters
  // of ISO 8859-1 too; a text field would otherwise take them as letters.
  if (byte >= 127 && byte < 160) return;
  if (byte == 13) byte = 10;
  if (g_input.typedCount >= kTypedMax) return;
  g_input.typed[g_input.typedCount++] = static_cast<unsigned char>(byte);
}

StringValue NextTypedChar() {
  if (g_input.typedCount == 0) return StringValue();
  const char c = static_cast<char>(g_input.typed[0]);
  for (int i = 1; i < g_input.typedCount; ++i) g_input.typed[i - 1] = g_input.typed[i];
  --g_input.typedCount;
  return StringValue(&c, 1);
}

void UpdateMouse(bool reset) {
  int x = 0, y = 0;
  const Uint8 mask = SDL_GetMouseState(&x, &y);
  MouseRecord& m = g_input.mouse;
  m.x = x;
  m.y = y;
  m.buttons[0] = (mask & SDL_BUTTON(SDL_BUTTON_LEFT)) ? 1 : 0;
  m.buttons[1] = (mask & SDL_BUTTON(SDL_BUTTON_RIGHT)) ? 1 : 0;
  m.buttons[2] = (mask & SDL_BUTTON(SDL_BUTTON_MIDDLE)) ? 1 : 0;
  if (mask & SDL_BUTTON(SDL_BUTTON_WHEELUP)) ++m.wheel;
  if (mask & SDL_BUTTON(SDL_BUTTON_WHEELDOWN)) --m.wheel;
  if (reset) {
    m.refX = m.x;
    m.refY = m.y;
    m.wheel = 0;
  }
}

void NoteButtonPress(int sdlButton) {
  MouseRecord& m = g_input.mouse;
  const int b = sdlButton == SDL_BUTTON_LEFT ? 0 : sdlButton == SDL_BUTTON_RIGHT ? 1 : -1;
  if (sdlButton >= SDL_BUTTON_LEFT && sdlButton <= SDL_BUTTON_RIGHT) ++g_input.presses;
  if (b < 0) return;
  m.pressNoted[b] = true;
  m.pressReported[b] = false;
}

void EndButtonPressFrame() {
  MouseRecord& m = g_input.mouse;
  for (int b = 0; b < 2; ++b) {
    if (m.pressReported[b]) m.pressNoted[b] = m.pressReported[b] = false;
  }
}

void ForgetButtonPresses() {
  MouseRecord& m = g_input.mouse;
  for (int b = 0; b < 2; ++b) m.pressNoted[b] = m.pressReported[b] = false;
}

long PressCount() {
  return g_input.presses;
}

void ForgetPresses() {
  ForgetButtonPresses();
  for (unsigned char& p : g_input.pressed) p = 0;
  g_input.typedCount = 0;
}

void MouseState(int* x, int* y, int* button1, int* button2) {
  UpdateMouse(true);
  MouseRecord& m = g_input.mouse;
  for (int b = 0; b < 2; ++b) {
    if (m.pressNoted[b]) {
      m.buttons[b] = 1;
      m.pressReported[b] = true;
    }
  }
  const int w = WindowWidth(), h = WindowHeight();
  if (x) *x = m.x < 0 ? 0 : (m.x > w ? w : m.x);
  if (y) *y = m.y < 0 ? 0 : (m.y > h ? h : m.y);
  if (button1) *button1 = m.buttons[0];
  if (button2) *button2 = m.buttons[1];
}

int MouseAxis(int n) {
  UpdateMouse(false);
  const MouseRecord& m = g_input.mouse;
  switch (n) {
    case 0:
      return m.x - m.refX;
    case 1:
      return m.y - m.refY;
    case 2:
      return m.wheel;
    case 3:
      return m.buttons[0];
    case 4:
      return m.buttons[1];
    case 5:
      return m.buttons[2];
    default:
      return 0;
  }
}

void SetMouse(int x, int y) {
  g_input.mouse.x = g_input.mouse.refX = x;
  g_input.mouse.y = g_input.mouse.refY = y;
}

void WarpMouse(int x, int y) {
  // SDL takes unsigned 16-bit coordinates: a negative one would throw the
  // pointer far outside the window.
  const int w = WindowWidth(), h = WindowHeight();
  if (w > 0 && x > w - 1) x = w - 1;
  if (h > 0 && y > h - 1) y = h - 1;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  SDL_WarpMouse(static_cast<Uint16>(x), static_cast<Uint16>(y));
  SetMouse(x, y);
}

void SystemPointer(double show) {
  if (show != 0) {
    SDL_ShowCursor(SDL_ENABLE);
    SDL_WM_GrabInput(SDL_GRAB_OFF);
  } else {
    SDL_ShowCursor(SDL_DISABLE);
    // Hidden and grabbed, the SDL layer turns pointer motion relative: a
    // tablet, a touch screen, a remote desktop or a virtual machine would then
    // move the game's pointer somewhere else than the real one. So the hidden
    // pointer is never grabbed; a full-screen window holds it on its screen
    // anyway.
    SDL_WM_GrabInput(SDL_GRAB_OFF);
  }
}

int SystemPointerVisible() {
  // Asked of SDL rather than remembered: start-up shows the pointer without
  // coming through SystemPointer when the hide-mouse setting is off.
  return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE ? 1 : 0;
}

PointerSnapshot CurrentPointer() {
  const MouseRecord& m = g_input.mouse;
  return PointerSnapshot{m.x, m.y, {m.buttons[0], m.buttons[1], m.buttons[2]}};
}

int InputSince(const PointerSnapshot& since) {
  SDL_PumpEvents();
  int count = 0;
  const Uint8* keys = SDL_GetKeyState(&count);
  for (int sc = 0; sc <= 254 && keys; ++sc) {
    const int key = ScanCodeToKey(sc);
    if (key != 255 && key < count && keys[key]) return 1;
  }
  const MouseRecord& m = g_input.mouse;
  if (m.x != since.x || m.y != since.y || m.buttons[0] != since.buttons[0] ||
      m.buttons[1] != since.buttons[1] || m.buttons[2] != since.buttons[2]) {
    return 1;
  }
  SDL_JoystickUpdate();
  for (int j = 0; j < g_input.joystickCount; ++j) {
    SDL_Joystick* js = g_input.joysticks[j];
    for (int b = 0; b < SDL_JoystickNumButtons(js); ++b) {
      if (SDL_JoystickGetButton(js, b)) return 1;
    }
    for (int a = 0; a < 3 && a < SDL_JoystickNumAxes(js); ++a) {
      double v = SDL_JoystickGetAxis(js, a) / 32767.0;
      v = v < -1 ? -1 : (v > 1 ? 1 : v);
      if (v > 0.1 || v < -0.1) return 1;
    }
  }
  return 0;
}

// ---- the event pump ------------------------------------------------------------------

void SetFocusHandler(void (*handler)(int gained)) {
  g_input.focusHandler = handler;
}

int PumpEvents() {
  if (g_input.quitPending) return 1;
  SDL_Event e;
  for (int n = 0; n < 255 && SDL_PollEvent(&e); ++n) {
    switch (e.type) {
      case SDL_KEYDOWN: {
        const int key = e.key.keysym.sym;
        NoteKeyPress(key);
        if (key == SDLK_BACKSPACE) {
          AddTypedChar(8);
        } else if (key == SDLK_DELETE || (key >= SDLK_UP && key <= SDLK_PAGEDOWN)) {
          // cursor and editing keys carry no character
        } else if (e.key.keysym.unicode < 256) {
          AddTypedChar(e.key.keysym.unicode & 0xff);
        }
        break;
      }
      case SDL_ACTIVEEVENT:
        if (g_input.focusHandler) g_input.focusHandler(e.active.gain != 0 ? 1 : 0);
        break;
      case SDL_QUIT:
        g_input.quitPending = true;
        return 1;
      default:
        break;
    }
  }
  return 0;
}

}  // namespace vxl
