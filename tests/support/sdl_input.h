// Test support: real input for window tests. The pointer is moved with the
// runtime's warp and the buttons go through the X server (xdotool), because
// SDL's mouse state only follows real events; the waits let SDL take in the
// server's events until the state it reports has changed, with a bound. Held
// keys are written into SDL's key state, which the runtime polls; typed keys
// are SDL key events, which the next event pump takes in. Header-only.
#pragma once

#include <SDL/SDL.h>

#include <cstdlib>
#include <string>

namespace quarx_test {

// Runs xdotool with these arguments; its exit status (0 on success).
inline int Xdo(const std::string& args) {
  return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str());
}

// The buttons SDL reports held (SDL_BUTTON bits), and where the pointer is.
inline int SdlButtons(int* x = nullptr, int* y = nullptr) {
  return SDL_GetMouseState(x, y);
}

inline bool SdlMouseAt(int x, int y) {
  int px = -1, py = -1;
  SDL_GetMouseState(&px, &py);
  return px == x && py == y;
}

// Lets SDL take in the X server's events until `done` holds; false after
// about five seconds.
template <class Done>
bool SdlUntil(Done done) {
  for (int i = 0; i < 5000; ++i) {
    SDL_PumpEvents();
    if (done()) return true;
    SDL_Delay(1);
  }
  return false;
}

// Holds a key down in SDL's key state while it lives.
class HeldKey {
 public:
  explicit HeldKey(SDLKey key) : key_(key) { SDL_GetKeyState(nullptr)[key_] = 1; }
  ~HeldKey() { SDL_GetKeyState(nullptr)[key_] = 0; }
  HeldKey(const HeldKey&) = delete;
  HeldKey& operator=(const HeldKey&) = delete;

 private:
  SDLKey key_;
};

// A key press with the character it types (0 for none), for the next pump.
inline void PushKey(SDLKey key, Uint16 unicode) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.sym = key;
  e.key.keysym.unicode = unicode;
  SDL_PushEvent(&e);
}

// A key press that types the character c (a letter key for a to z).
inline void TypeChar(unsigned char c) {
  PushKey(c >= 'a' && c <= 'z' ? static_cast<SDLKey>(c) : SDLK_UNKNOWN, c);
}

}  // namespace quarx_test
