// Pebbl's text flow: a widget's TEXT laid out character by character with
// word wrap, used to draw static texts and text fields (with selection and
// caret), to measure their height, and to find the character under a point.
// One walk serves all three so that what is drawn, measured and hit agree.
#include "gui/pebbl_internal.h"
#include "runtime/core/clock.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/font.h"

namespace {

int charWidth(char c) {
  return pebbl_text_width(vxl::StringValue(&c, 1));
}

int clamp(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// The pen runs in 64 bits (a text may be long and its origin anywhere) and
// is held clear of the integer range (sat) where it becomes a coordinate.

// Characters waiting to be printed as one run (one draw call instead of one
// per character); the pen positions agree because a run advances by the same
// per-character widths the flow uses.
struct Run {
  int start = 0, length = 0;
  double x = 0, y = 0;
};

void flush(const vxl::StringValue& text, Run& run) {
  if (run.length > 0)
    pebbl::print(vxl::StringValue(text.c_str() + run.start, run.length), run.x, run.y, 0);
  run.length = 0;
}

}  // namespace

namespace pebbl {

int flowText(PebblDialog& dialog, PebblWidget& widget, int x, int y, int width, int draw,
             int hitTest) {
  int fw = 0, fh = 0;
  fontMetrics(&fw, &fh);
  const vxl::StringValue text = widget.TEXT + " ";
  const int n = text.length();
  const char* bytes = text.c_str();

  // Selections come from the application and from edits: hold them inside
  // the text whatever they were set to.
  bool focused = false;
  int selFrom = 0, selTo = 0, caret = 0;
  if (!hitTest) {
    const int length = widget.TEXT.length();
    widget.SELEND = clamp(widget.SELEND, 0, length);
    widget.SELSTART = clamp(widget.SELSTART, 0, length);
    caret = widget.SELEND;
    focused = dialog.FOCUS == widget.id;
    if (!focused) {
      widget.SELSTART = -1;
      widget.SELEND = -1;
    }
    selFrom = widget.SELSTART < widget.SELEND ? widget.SELSTART : widget.SELEND;
    selTo = widget.SELSTART < widget.SELEND ? widget.SELEND : widget.SELSTART;
  }

  const int ox = hitTest ? 0 : x, oy = hitTest ? 0 : y;
  long long px = ox, py = oy;
  const bool drawing = draw && !hitTest;
  Run run;
  for (int i = 0; i < n; ++i) {
    const char c = bytes[i];
    const int cw = charWidth(c);
    if (hitTest) {
      if (py >= static_cast<long long>(y) - fh && (px >= x - 1.5 * cw || c == '\n')) return i;
    } else if (drawing) {
      if (i >= selFrom && i < selTo) {
        vxl::DrawRectangle(sat(px), sat(py), cw, fh, dialog.COL_HOVER_NORM);
      }
      if (c != '\n') {
        if (run.length == 0) {
          run.start = i;
          run.x = sat(px);
          run.y = sat(py);
        }
        ++run.length;
      }
      if (focused && i == caret) {
        flush(text, run);
        const double alpha = vxl::AlphaMode();
        const long long ms = static_cast<long long>(vxl::Timer());
        vxl::SetAlphaMode(ms % 1024 >= 513 ? -0.5 : 0);
        vxl::DrawRectangle(sat(px - 1), sat(py), 2, fh, state().caretColour);
        vxl::SetAlphaMode(alpha);
        widget.caretX = sat(px + cw / 2 - ox);
        widget.caretY = sat(py + fh / 2 - oy);
      }
    }

    if (c == '\n') {
      flush(text, run);
      px = ox;
      py += fh;
      continue;
    }
    px += cw;
    if (c == ' ' || c == '\t') {
      // Wrap before a word that would cross the right edge; a "\n" inside
      // the word does not end it.
      int end = i + 1;
      while (end < n && bytes[end] != ' ' && bytes[end] != '\t') ++end;
      const int wordWidth =
          end > i + 1 ? pebbl_text_width(vxl::StringValue(bytes + i + 1, end - i - 1)) : 0;
      if (px + wordWidth - ox > width) {
        flush(text, run);
        px = ox;
        py += fh;
      }
    }
  }
  flush(text, run);
  if (hitTest) return n;
  return sat(py + fh - oy);
}

}  // namespace pebbl

int pebbl::flowText(int dialog, const vxl::StringValue& widgetId, int x, int y, int width, int draw,
                    int hitTest) {
  vxl::ArrayValue<PebblDialog>& dialogs = pebbl::state().dialogs;
  if (dialog < 0 || dialog >= dialogs.Size()) return 0;
  PebblDialog& d = dialogs[dialog];
  const int slot = pebbl::find(d, widgetId, false);
  if (slot < 0) return 0;
  return pebbl::flowText(d, d.widgets[slot], x, y, width, draw, hitTest);
}
