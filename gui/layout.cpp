// Pebbl's flow layout: widgets are placed one after the other in creation
// order, left to right, wrapping to a new row when the next one does not fit.
// There is no separate layout pass: each widget is placed, handled and drawn
// in one go, from the size it has at that moment. Frames place the entries up
// to their unframe inside themselves and measure them; spacers as wide as the
// area only break the line. Tooltips are drawn right after their widget.
//
// Index
//   [SECTION] helpers
//   [SECTION] tooltips
//   [SECTION] frames
//   [SECTION] placing one widget
#include "gui/pebbl_internal.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"

namespace {

using pebbl::sat;

// ---- [SECTION] helpers -------------------------------------------------------------------------

int max(int a, int b) {
  return a > b ? a : b;
}

PebblDialog& dialogAt(int index) {
  return pebbl::state().dialogs[index];
}

bool stillOpen(int index) {
  return index >= 0 && index < pebbl::state().dialogs.Size();
}

// The widget of a layout entry. Slots are kept current on every insertion;
// the id check only guards against a record changed behind the toolkit's back.
PebblWidget& entryWidget(PebblDialog& d, int entry) {
  PebblEntry& e = d.order[entry];
  if (e.slot < 0 || e.slot >= d.widgets.Size() || d.widgets[e.slot].id != e.id) {
    e.slot = pebbl::find(d, e.id, true);
  }
  return d.widgets[e.slot];
}

// The part of a box at (x, y) that lies inside the clip edges: the visible
// top, width and height, and how far the box starts above the visible top.
struct Clip {
  int top, width, height, off;
};

Clip clipBox(int x, int y, int width, int height, int right, int top, int bottom) {
  long long cy = y, vw = width, vh = height, off = 0;
  if (cy < top) {
    vh += cy - top;
    off = cy - top;
    cy = top;
  }
  if (right < x + vw) vw = static_cast<long long>(right) - x;
  if (bottom < cy + vh) vh = bottom - cy;
  return Clip{sat(cy), sat(vw), sat(vh), sat(off)};
}

// ---- [SECTION] tooltips ------------------------------------------------------------------------

void drawTooltip(const PebblDialog& d, const vxl::StringValue& tip, int x, int y,
                 int visibleWidth) {
  pebbl::viewport(0, 0, 0, 0);
  int fw = 0, fh = 0;
  pebbl::fontMetrics(&fw, &fh);

  vxl::ArrayValue<vxl::StringValue> lines;
  int count = 1;
  double bw = 0, bt = fh;
  if (vxl::FindText(tip, "\n") < 0) {
    bw = max(visibleWidth, pebbl_text_width(tip));
  } else {
    count = vxl::SplitText(tip, lines, "\n", true);
    bt = static_cast<double>(count) * fh;
    for (int i = 0; i < count; ++i) bw = max(static_cast<int>(bw), pebbl_text_width(lines[i]));
  }

  const int bx = max(0, static_cast<int>(x + (visibleWidth - bw) * 0.5 - 1));
  const int by = max(0, max(0, static_cast<int>(y - bt - 2)) - pebbl::state().controlHeight);
  const int boxW = static_cast<int>(bw) + 2, boxH = static_cast<int>(bt) + 2;
  vxl::SetAlphaMode(-0.8);
  vxl::DrawRectangle(bx, by, boxW, boxH, d.COL_HOVER_BRIGHT);
  vxl::SetAlphaMode(0);
  pebbl::outline(bx, by, boxW, boxH, d.COL_NORM);

  if (lines.Size() == 0) {
    pebbl::print(tip, static_cast<int>((bw - pebbl_text_width(tip)) * 0.5 + bx + 1), by + 1, 0);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const int lx = static_cast<int>((bw - pebbl_text_width(lines[i])) * 0.5 + bx + 1);
    pebbl::print(lines[i], lx, by + 1 + i * fh, 0);
  }
}

}  // namespace

// ---- [SECTION] placing one widget --------------------------------------------------------------

int pebbl::layoutWidget(const LayoutPass& pass, LayoutCursor& at, int* entry) {
  const int dialog = pass.dialog;
  const int right = pass.clipRight, top = pass.clipTop, bottom = pass.clipBottom;
  const int areaWidth = at.areaWidth, leftMargin = at.leftMargin;
  if (!stillOpen(dialog)) return 1;
  PebblDialog& d = dialogAt(dialog);
  if (*entry < 0 || *entry >= d.order.Size()) return 1;
  const int self = *entry;
  PebblWidget& w = entryWidget(d, self);
  if (w.HIDE) return 1;

  const int ww = w.WIDTH, wh = w.HEIGHT;
  const vxl::StringValue id = w.id;
  const vxl::StringValue type = w.TYPE;

  // Wrapping: a widget that does not fit into the rest of the row starts the next.
  const long long rowEnd = static_cast<long long>(leftMargin) + areaWidth;
  if (rowEnd < static_cast<long long>(ww) + at.x) {
    at.x = leftMargin;
    at.y = sat(static_cast<long long>(at.y) + at.rowHeight + pass.spacing);
    at.rowHeight = wh;
    if (ww >= areaWidth && type == "SPACER") return 1;  // a pure line break
  }

  // Alignment in what is left of the row (not inside an automatic-width frame).
  if (ww < areaWidth && areaWidth < 10000) {
    if (w.ALIGN == 0) {
      at.x = sat(at.x + (rowEnd - ww - at.x) / 2);
    } else if (w.ALIGN >= 1) {
      at.x = sat(rowEnd - ww);
    }
  }

  if (type == "UNFRAME") return 0;

  if (type == "FRAME") {
    // ---- [SECTION] frames ----
    // The entries up to the matching unframe are placed inside the box.
    const int x0 = at.x, y0 = at.y;
    int fw = 0, fh = 0;
    pebbl::fontMetrics(&fw, &fh);
    int border = ww == 10000 ? 1 : 0;
    LayoutCursor inner;
    inner.x = x0;
    inner.y = y0;
    inner.leftMargin = x0;
    if (!w.TEXT.empty()) {
      border = 4;
      const Clip c = clipBox(x0, y0, ww, wh, right, top, bottom);
      if (c.width >= 1 && c.height >= 1) {
        pebbl::viewport(x0, c.top, c.width, c.height);
        vxl::SetAlphaMode(-0.5);
        pebbl::outline(1, c.off + fh / 2 + 1, sat(ww - 2LL), sat(wh - fh / 2 - 2LL), d.COL_NORM);
        vxl::SetAlphaMode(0);
        pebbl::outline(0, c.off + fh / 2, ww, sat(wh - fh / 2LL), d.COL_NORM);
        vxl::DrawRectangle(4, c.off, pebbl_text_width(w.TEXT) + 16, fh, d.COL_BRIGHT);
        pebbl::print(w.TEXT, 8, c.off, 0);
        pebbl::viewport(0, 0, 0, 0);
      }
      inner.x = sat(x0 + 4LL);
      inner.y = sat(static_cast<long long>(y0) + fh + 8);
      inner.leftMargin = inner.x;
    }
    inner.areaWidth = ww < 10000 ? sat(ww - 2LL * border) : 10000;

    int widest = 0;
    int next = self + 1;
    while (stillOpen(dialog) && next < dialogAt(dialog).order.Size()) {
      const int result = layoutWidget(pass, inner, &next);
      widest = max(widest, sat(static_cast<long long>(inner.x) - inner.leftMargin));
      if (result == 0) break;
      ++next;
    }
    if (!stillOpen(dialog)) return 1;
    PebblDialog& fd = dialogAt(dialog);
    *entry = next < fd.order.Size() ? next : fd.order.Size() - 1;

    // An automatic width is measured once and kept; the height follows the
    // contents every frame. Both take effect from the next frame on.
    PebblWidget& frame = entryWidget(fd, self);
    if (frame.WIDTH == 10000) frame.WIDTH = sat(widest + 2LL * border);
    frame.HEIGHT = sat(static_cast<long long>(inner.y) - y0 + inner.rowHeight + 2 * border);
    at.x = x0;
    at.y = y0;
  }

  if (pass.handle) {
    pebbl::setHandling(id);
    pebbl::handleWidget(dialog, id, sat(static_cast<long long>(pass.mouseX) - at.x),
                        sat(static_cast<long long>(pass.mouseY) - at.y), pass.edge);
    if (!stillOpen(dialog)) return 1;
  }

  PebblDialog& dd = dialogAt(dialog);
  PebblWidget& ow = entryWidget(dd, self);
  const Clip c = clipBox(at.x, at.y, ww, wh, right, top, bottom);
  ow.XPOS = at.x;
  ow.YPOS = c.top;
  if (c.width >= 1 && c.height >= 1) {
    pebbl::viewport(at.x, c.top, c.width, c.height);
    pebbl::drawKind(dd, ow, c.off);
    pebbl::viewport(0, 0, 0, 0);
    if (!stillOpen(dialog)) return 1;
  }

  // The tooltip shows while the mouse rests over the widget. A radio group or
  // a list keeps its hovered row in HOVER (0 for the first, -1 for none), so
  // the widget's own rectangle decides rather than the flag.
  if (pass.tooltip) {
    PebblDialog& td = dialogAt(dialog);
    const PebblWidget& tw = entryWidget(td, self);
    const long long rx = static_cast<long long>(pass.mouseX) - at.x;
    const long long ry = static_cast<long long>(pass.mouseY) - at.y;
    const bool over = rx >= 0 && rx < ww && ry >= 0 && ry < wh;
    if (over && !tw.TIPTEXT.empty()) {
      const vxl::StringValue tip = tw.TIPTEXT;
      drawTooltip(td, tip, at.x, at.y, c.width);
    }
  }

  at.x = sat(static_cast<long long>(at.x) + c.width + pass.spacing);
  at.rowHeight = max(at.rowHeight, wh);
  return 1;
}
