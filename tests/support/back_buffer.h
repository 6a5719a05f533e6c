// Test support: what the window's back buffer holds, read with glReadPixels
// in the runtime's top-left coordinates. Header-only.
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

}  // namespace quarx_test
