// Test support: what the window's back buffer holds, read with glReadPixels
// in the runtime's top-left coordinates, and a whole frame read just before
// its swap. Header-only.
#pragma once

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "runtime/app/app.h"
#include "runtime/core/clock.h"
#include "runtime/gfx/renderer.h"

namespace quarx_test {

// The brightest colour channel over a rectangle of the back buffer.
inline int Brightest(int x, int y, int width, int height) {
  const int windowHeight = vxl::Renderer()->height;
  std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, windowHeight - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  int most = 0;
  for (size_t i = 0; i < rgba.size(); ++i) {
    if (i % 4 != 3) most = std::max<int>(most, rgba[i]);
  }
  return most;
}

// A whole frame as it is about to be shown, rows from the bottom: install
// ReadBeforeSwap as the renderer's before-swap hook, set ReadNextFrame() and
// draw the frame; ShownFrame() then holds its pixels and ReadNextFrame() is
// false again (still true: the frame was never shown).
inline bool& ReadNextFrame() {
  static bool armed = false;
  return armed;
}
inline std::vector<unsigned char>& ShownFrame() {
  static std::vector<unsigned char> pixels;
  return pixels;
}
inline void ReadBeforeSwap() {
  if (!ReadNextFrame()) return;
  ReadNextFrame() = false;
  const int w = vxl::Renderer()->width, h = vxl::Renderer()->height;
  ShownFrame().assign(static_cast<size_t>(w) * h * 4, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, ShownFrame().data());
}

}  // namespace quarx_test
