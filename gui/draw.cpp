// Pebbl's dialog step and drawing primitives: each frame every dialog draws
// its frame, title bar, background, resize grip and scroll bar, lays out and
// draws its widgets (layout.cpp), and dialogs below the top are darkened.
// The primitives (outline with cut corners, two-colour shade, shadowed text,
// fitted sprite) are what every widget kind draws with.
//
// Index
//   [SECTION] primitives
//   [SECTION] scroll bar
//   [SECTION] dialog step
#include "runtime/gfx/draw.h"

#include "gui/pebbl_internal.h"
#include "runtime/core/clock.h"
#include "runtime/core/platform.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/font.h"
#include "runtime/gfx/image.h"
#include "runtime/gfx/sprite.h"
#include "runtime/input/input.h"

namespace {

using pebbl::kFar;
using pebbl::sat;

int max(int a, int b) {
  return a > b ? a : b;
}

// Clamps to ±kFar before converting, because a double outside the int range has no defined
// conversion. Inside the range it truncates toward zero, so 12.7 gives 12 and -0.5 gives 0.
int pixel(double v) {
  if (!(v > -kFar)) return static_cast<int>(-kFar);  // NaN as well
  if (v > kFar) return static_cast<int>(kFar);
  return static_cast<int>(v);
}

}  // namespace

// ---- [SECTION] primitives ----------------------------------------------------------------------

namespace pebbl {

void viewport(int x, int y, int width, int height) {
  vxl::SetViewport(x, y, width, height);
}

}  // namespace pebbl

// Draws four sides, each one pixel short at both ends, so the corner pixels stay empty. With x 10
// and width 5 the top line runs from 11 to 13, and 10 and 14 stay bare. The far edges are worked
// out in 64 bits and saturated, so a huge width cannot wrap.
void pebbl::outline(int x, int y, int width, int height, int colour) {
  const long long x2 = static_cast<long long>(x) + width - 1;
  const long long y2 = static_cast<long long>(y) + height - 1;
  const int l = sat(x), t = sat(y), r = sat(x2), b = sat(y2);
  vxl::DrawLine(sat(x + 1LL), b, sat(x2 - 1), b, colour);
  vxl::DrawLine(r, sat(y + 1LL), r, sat(y2 - 1), colour);
  vxl::DrawLine(sat(x + 1LL), t, sat(x2 - 1), t, colour);
  vxl::DrawLine(l, sat(y + 1LL), l, sat(y2 - 1), colour);
}

void pebbl::shade(int colour1, int colour2, double x, double y, double width, double height) {
  if (colour1 == colour2) {
    vxl::DrawRectangle(pixel(x), pixel(y), pixel(width), pixel(height), colour1);
    return;
  }
  // Shared state, probed only once. It stays -1 until the platform is asked for the GL
  // range-elements extension. It then becomes 1 for a vertex-coloured strip or 0 for two flat
  // rectangles.
  int& gradient = pebbl::state().glGradient;
  if (gradient < 0) {
    gradient = vxl::ToInt(vxl::PlatformInfo("GLEXT:glDrawRangeElements")) != 0 ? 1 : 0;
  }
  // A tall box runs its colours from left to right, any other from the top:
  // the first colour at the edge, the second from 35 % on.
  const bool tall = width < 0.65 * height;
  if (gradient) {
    // Six vertices make two bands: the first blends colour1 into colour2 over 35 % of the box, and
    // the second is all colour2.
    vxl::StartPolygon(-1, vxl::kPolygonStrip);
    if (tall) {
      vxl::PolygonVertex(x, y, 0, 0, colour1);
      vxl::PolygonVertex(x, y + height, 0, 0, colour1);
      vxl::PolygonVertex(x + 0.35 * width, y, 0, 0, colour2);
      vxl::PolygonVertex(x + 0.35 * width, y + height, 0, 0, colour2);
      vxl::PolygonVertex(x + width, y, 0, 0, colour2);
      vxl::PolygonVertex(x + width, y + height, 0, 0, colour2);
    } else {
      vxl::PolygonVertex(x + width, y, 0, 0, colour1);
      vxl::PolygonVertex(x, y, 0, 0, colour1);
      vxl::PolygonVertex(x + width, y + 0.35 * height, 0, 0, colour2);
      vxl::PolygonVertex(x, y + 0.35 * height, 0, 0, colour2);
      vxl::PolygonVertex(x + width, y + height, 0, 0, colour2);
      vxl::PolygonVertex(x, y + height, 0, 0, colour2);
    }
    vxl::EndPolygon();
    return;
  }
  // Without blending, the box splits at 35 % with a hard edge. The +0.99 rounds the second part up
  // so truncation leaves no gap: y 0 and height 10 give rows 0 to 2 in colour1 and rows 3 to 9 in
  // colour2.
  const int ix = pixel(x), iy = pixel(y);
  if (tall) {
    const int ih = pixel(height);
    vxl::DrawRectangle(ix, iy, pixel(0.35 * width), ih, colour1);
    vxl::DrawRectangle(pixel(x + 0.35 * width), iy, pixel(0.65 * width + 0.99), ih, colour2);
  } else {
    const int iw = pixel(width);
    vxl::DrawRectangle(ix, iy, iw, pixel(0.35 * height), colour1);
    vxl::DrawRectangle(ix, pixel(y + 0.35 * height), iw, pixel(0.65 * height + 0.99), colour2);
  }
}

// A shadow is the same text one pixel to the right under alpha mode -0.5. It is drawn first so the
// text covers it. Kerning comes from the shared state, as in pebbl_text_width, so measured and
// printed widths agree.
void pebbl::print(const vxl::StringValue& text, double x, double y, int shadow) {
  const int kerning = pebbl::state().kerning;
  if (shadow) {
    vxl::SetAlphaMode(-0.5);
    vxl::PrintText(text, x + 1, y, kerning);
    vxl::SetAlphaMode(0);
  }
  vxl::PrintText(text, x, y, kerning);
}

int pebbl_text_width(const vxl::StringValue& text) {
  return vxl::TextWidth(text, pebbl::state().kerning);
}

// A sprite that fits is centred at its own size and is never enlarged. Otherwise it shrinks by the
// smaller of the two ratios and keeps its shape: 64 by 32 in a 32 by 32 box gives k 0.5, drawn 32
// by 16 with 8 pixels above and below.
void pebbl::fitSprite(int sprite, double x, double y, double width, double height) {
  if (width <= 0 || height <= 0 || !vxl::IsValidSlot(sprite)) return;
  int sw = 0, sh = 0;
  vxl::SpriteSize(sprite, &sw, &sh);
  if (sw <= 0 || sh <= 0) return;
  if (width >= sw && height >= sh) {
    vxl::DrawSprite(sprite, pixel(x + (width - sw) / 2), pixel(y + (height - sh) / 2));
    return;
  }
  const double kh = height / sh, kw = width / sw;
  const double k = kh < kw ? kh : kw;
  vxl::StretchSprite(sprite, pixel(x + (width - sw * k) * 0.5), pixel(y + (height - sh * k) * 0.5),
                     pixel(sw * k), pixel(sh * k));
}

// ---- [SECTION] scroll bar ----------------------------------------------------------------------

namespace pebbl {

// aw is the area's width, vh the bar's height, pg the page size and y0 the bar's top. The bar is
// at least a font width wide and sits one pixel in from the right edge.
void drawScrollbar(PebblDialog& dialog, PebblWidget& widget, int aw, int vh, int pg, int y0) {
  const int most = widget.scrollMax;
  if (most <= 0) return;
  int fw = 0, fh = 0;
  fontMetrics(&fw, &fh);
  const int bw = max(fw, state().scrollBarSize);
  const int bx = sat(static_cast<long long>(aw) - bw - 1);

  const bool dragged = dialog.FOCUS == vxl::StringValue("SB") + widget.id;
  const int trough = dragged ? dialog.COL_HOVER_BRIGHT : dialog.COL_BRIGHT;
  const int line = dragged ? dialog.COL_HOVER_NORM : dialog.COL_NORM;
  vxl::DrawRectangle(bx, y0, bw, sat(vh), trough);
  pebbl::outline(bx, y0, bw, vh, line);

  // A page of 0 rows (a widget lower than one row) still pages by one. The
  // products are taken in 64 bits: counts come from the application's data.
  const long long page = pg > 0 ? pg : 1;
  // In 1/128 steps, q is (page + most - 1) / page. It is never below 128 because most is at least
  // 1, so no division here is by zero. The thumb is about the bar's height times page / (page +
  // most - 1): page 100, most 100 and vh 202 give q 254 and a thumb of 100.
  const long long q = ((page + most) * 128 - 128) / page;
  const long long fit = (static_cast<long long>(vh) - 2) * 128 / q;
  long long th = fit > 2 ? fit : 2;
  // At least 22 pixels of the bar stay outside the thumb.
  if (th > vh - 22LL) th = vh - 22LL;
  if (th < 0) th = 0;  // a bar lower than its end caps keeps a thumb of nothing
  long long t = widget.SCROLL;
  if (t < 0) t = 0;
  if (t > most) t = most;
  // SCROLL, clamped to 0..most, maps onto the free travel vh - th - 2. With the numbers above,
  // SCROLL 50 puts the thumb 50 pixels down.
  long long to = t * (vh - th - 2) / most;
  if (to < 0) to = 0;
  pebbl::shade(dialog.COL_BRIGHT, dialog.COL_NORM, bx + 4, static_cast<double>(y0) + 1 + to, bw - 8,
               static_cast<double>(th));
  pebbl::outline(bx + 3, sat(y0 + to), bw - 6, sat(th + 2), line);
}

}  // namespace pebbl

// ---- [SECTION] dialog step ---------------------------------------------------------------------

namespace {

PebblDialog& dialogAt(int index) {
  return pebbl::state().dialogs[index];
}

// Dialogs are fetched again by index and checked again, because the list can shrink while its
// widgets are laid out.
bool stillOpen(int index) {
  return index < pebbl::state().dialogs.Size();
}

// The mouse-rest tracker: the time is renewed whenever the mouse is found more
// than 4 pixels from where it last rested.
void trackRest(int mx, int my) {
  pebbl::State& s = pebbl::state();
  const int dx = mx - s.restX, dy = my - s.restY;
  if (dx > 4 || dx < -4 || dy > 4 || dy < -4) {
    s.restX = mx;
    s.restY = my;
    s.restTime = vxl::Timer();
  }
}

// -1 in the frame the left button went down, 1 in the frame it came up.
int buttonEdge(int button1, int mx, int my) {
  pebbl::State& s = pebbl::state();
  if (button1 && !s.buttonHeld) {
    s.buttonHeld = 1;
    s.previousMouseX = mx;
    s.previousMouseY = my;
    return -1;
  }
  if (!button1 && s.buttonHeld) {
    s.buttonHeld = 0;
    return 1;
  }
  return 0;
}

// Three 2-pixel bars step down to the lower-right corner: a third, two thirds and the whole of the
// grip wide. With grip 12 they are 4, 8 and 12 pixels wide and 4 pixels apart. The hover square is
// grip + 4 on a side.
void drawGrip(const PebblDialog& d, int clientTop, int grip, int mx, int my) {
  const int r = sat(static_cast<long long>(d.XPOS) + d.body.WIDTH);
  const int u = sat(static_cast<long long>(clientTop) + d.body.HEIGHT - grip);
  const int bx = r - grip - 4, by = u - 4, side = grip + 4;
  const bool over = mx >= bx && mx < bx + side && my >= by && my < by + side;
  const int colour = over ? d.COL_HOVER_NORM : d.COL_NORM;
  const int third = grip / 3;
  vxl::DrawRectangle(r - 5 - third, u - 3, third, 2, colour);
  vxl::DrawRectangle(r - 5 - 2 * grip / 3, u - 3 + third, 2 * grip / 3, 2, colour);
  vxl::DrawRectangle(r - 5 - grip, u - 3 + 2 * third, grip, 2, colour);
}

}  // namespace

// handle is nonzero for the dialog that takes input this frame. Only then are button edges,
// moving, resizing, scrolling and tooltips handled and contentHeight measured. A dialog drawn
// without handle is darkened afterwards.
void pebbl::drawDialog(int dialog, int handle) {
  pebbl::State& s = pebbl::state();
  if (dialog < 0 || dialog >= s.dialogs.Size()) return;

  int mx = 0, my = 0, b1 = 0, b2 = 0;
  vxl::MouseState(&mx, &my, &b1, &b2);
  int fw = 0, fh = 0;
  pebbl::fontMetrics(&fw, &fh);
  trackRest(mx, my);
  const int edge = handle ? buttonEdge(b1, mx, my) : 0;
  const int th = max(fh, s.controlHeight);
  const int grip = max(2 * fw, s.scrollBarSize);

  pebbl::viewport(0, 0, 0, 0);
  // Moving runs before the position is read, so the frame is drawn where this frame's drag puts
  // it.
  if (handle && dialogAt(dialog).MOVEABLE) pebbl::handleMove(dialogAt(dialog), mx, my, b1, th);

  PebblDialog& d = dialogAt(dialog);
  const int x = d.XPOS, y = d.YPOS;
  const bool titled = d.MOVEABLE || !d.body.TEXT.empty();
  int clientTop = y;
  if (titled) {
    // The title bar is th + 4 high and the outline takes it in, so frameHeight is the body height
    // plus the bar.
    const int w = d.body.WIDTH, outer = sat(static_cast<long long>(d.body.HEIGHT) + th + 4);
    pebbl::shade(d.COL_BRIGHT, d.COL_NORM, x + 1.0, y + 1.0, w - 2.0, th + 4);
    pebbl::print(d.body.TEXT, sat(x + 3LL), sat(y + 2LL), 1);
    pebbl::outline(x, y, w, outer, d.COL_NORM);
    d.frameX = x;
    d.frameY = y;
    d.frameWidth = w;
    d.frameHeight = outer;
    clientTop = sat(static_cast<long long>(y) + th + 4);
  } else {
    pebbl::outline(x, y, d.body.WIDTH, d.body.HEIGHT, d.COL_NORM);
    d.frameX = x;
    d.frameY = y;
    d.frameWidth = d.body.WIDTH;
    d.frameHeight = d.body.HEIGHT;
  }
  pebbl::shade(d.COL_BRIGHT, d.COL_BRIGHT, x + 1, clientTop + 1, d.body.WIDTH - 2,
               d.body.HEIGHT - 2);

  const bool scaleable = d.SCALEABLE || d.SCALEING;
  if (handle && scaleable) pebbl::handleResize(d, mx, my, b1, clientTop, grip);
  if (scaleable) drawGrip(d, clientTop, grip, mx, my);
  if (handle) {
    s.previousMouseX = mx;
    s.previousMouseY = my;
  }

  const int cx = sat(x + 3LL), cy = sat(clientTop + 3LL);
  int cw = sat(d.body.WIDTH - 6LL);
  const int ch = sat(d.body.HEIGHT - 6LL);

  int scroll = 0;
  if (handle) {
    // contentHeight comes from the previous step, so the range lags one frame. Up to 12 pixels of
    // overflow need no scrolling, and any real overflow adds 24: content 500 in a client 300 high
    // gives 188, so scrollMax is 212.
    const int overflow = max(0, sat(static_cast<long long>(d.contentHeight) - ch - 12));
    d.body.scrollMax = overflow ? overflow + 24 : 0;
    // A resizable dialog keeps at least 32 pixels, or the grip size if larger, below the bar for
    // the resize grip.
    const int vh = sat(ch - (d.SCALEABLE ? max(32, grip) : 0LL));
    pebbl::handleScrollbar(d, d.body, sat(static_cast<long long>(mx) - cx + 10),
                           sat(static_cast<long long>(my) - cy), vh);
    if (d.body.scrollMax > 0) {
      if (cw >= 1 && ch >= 1) {
        pebbl::viewport(cx, cy, cw, ch);
        // The bar is drawn inside the client viewport, with the client height as the page. The
        // widgets then lose grip pixels of width.
        pebbl::drawScrollbar(d, d.body, cw, vh, ch, 0);
        pebbl::viewport(0, 0, 0, 0);
      }
      scroll = d.body.SCROLL;
      cw = sat(static_cast<long long>(cw) - grip);
    }
  }

  // Tooltips belong to the dialog under the mouse: the ones below the top
  // keep the hover flags of the frame they were left in.
  const int tooltip = handle && vxl::Timer() - s.restTime > 500 ? 1 : 0;

  const int top = sat(static_cast<long long>(cy) - scroll);
  const int right = sat(static_cast<long long>(cx) + cw),
            bottom = sat(static_cast<long long>(cy) + ch);
  const pebbl::LayoutPass pass{.dialog = dialog,
                               .handle = handle,
                               .spacing = 2,
                               .clipRight = right,
                               .clipTop = cy,
                               .clipBottom = bottom,
                               .mouseX = mx,
                               .mouseY = my,
                               .edge = edge,
                               .tooltip = tooltip};
  pebbl::LayoutCursor at{.x = cx, .y = top, .areaWidth = cw, .leftMargin = cx};
  // layoutWidget gets the entry index by pointer and may move it past entries it handles itself.
  for (int entry = 0; stillOpen(dialog) && entry < dialogAt(dialog).order.Size(); ++entry) {
    pebbl::layoutWidget(pass, at, &entry);
  }
  pebbl::viewport(0, 0, 0, 0);
  if (!stillOpen(dialog)) return;

  if (!handle) {
    // Black must darken whatever colour the game keys as transparent.
    const PebblDialog& below = dialogAt(dialog);
    const int keyed = vxl::TransparencyColour();
    vxl::SetTransparencyColour(-1);
    vxl::SetAlphaMode(-0.5);
    vxl::DrawRectangle(sat(below.XPOS), sat(below.YPOS), sat(below.body.WIDTH),
                       sat(below.body.HEIGHT + (titled ? th + 4LL : 0LL)), 0x000000);
    vxl::SetAlphaMode(0);
    vxl::SetTransparencyColour(keyed);
  }
  vxl::SystemPointer(1);

  if (handle) {
    // Measured from the scrolled top to the bottom of the last row, plus 2. The next step's scroll
    // range is built from it.
    dialogAt(dialog).contentHeight = sat(static_cast<long long>(at.y) + at.rowHeight - top + 2);
  }
  // Deferred work runs only after the whole dialog is drawn, and not at all if a widget closed the
  // dialog.
  pebbl::runDeferred(dialog);
}
