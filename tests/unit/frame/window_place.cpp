// The window's place as the X server has it, not as the renderer thinks.
#include <SDL/SDL.h>
#include <SDL/SDL_syswm.h>
#include <X11/Xlib.h>

namespace vxl {

// Reads the window's top-left corner in root-window coordinates, as the X server holds it. It
// answers false when SDL gives no window-manager info or a subsystem other than X11. It uses the
// window manager's frame window when SDL reports one, and the drawing window otherwise. XSync
// first sends SDL's queued requests, so the answer reflects them, and SDL's display lock is held
// around the Xlib calls.
bool WindowPlace(int* x, int* y) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (SDL_GetWMInfo(&wm) <= 0 || wm.subsystem != SDL_SYSWM_X11) return false;
  Display* display = wm.info.x11.display;
  const Window window = wm.info.x11.wmwindow ? wm.info.x11.wmwindow : wm.info.x11.window;
  Window child = 0;
  wm.info.x11.lock_func();
  XSync(display, False);
  const bool ok = XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, x, y,
                                        &child) != 0;
  wm.info.x11.unlock_func();
  return ok;
}

// Warps the pointer to the middle of the default screen, in root coordinates, and does nothing
// without X11 info. XSync sends the warp to the server before the lock is released.
void PointerToDesktopCentre() {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (SDL_GetWMInfo(&wm) <= 0 || wm.subsystem != SDL_SYSWM_X11) return;
  Display* display = wm.info.x11.display;
  wm.info.x11.lock_func();
  const Window root = DefaultRootWindow(display);
  XWarpPointer(display, None, root, 0, 0, 0, 0, DisplayWidth(display, DefaultScreen(display)) / 2,
               DisplayHeight(display, DefaultScreen(display)) / 2);
  XSync(display, False);
  wm.info.x11.unlock_func();
}

}  // namespace vxl
