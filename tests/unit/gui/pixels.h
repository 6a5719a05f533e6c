// Test support for the toolkit's drawing tests: the back buffer read one pixel
// at a time, top-left origin, in the two forms the tests compare against.
#pragma once

#include <GL/gl.h>

#include "runtime/gfx/draw.h"

namespace quarx_test {

// Red, green, blue and alpha of the back-buffer pixel at (x, y).
inline void ReadBackPixel(int x, int y, unsigned char rgba[4]) {
  int w = 0, h = 0;
  vxl::ScreenSize(&w, &h);
  rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, h - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

// As a runtime colour: red + 256 green + 65536 blue.
inline int RuntimePixel(int x, int y) {
  unsigned char p[4];
  ReadBackPixel(x, y, p);
  return p[0] + 256 * p[1] + 65536 * p[2];
}

// As 0xRRGGBB.
inline int ReadRgb(int x, int y) {
  unsigned char p[4];
  ReadBackPixel(x, y, p);
  return p[0] << 16 | p[1] << 8 | p[2];
}

}  // namespace quarx_test
