// Pebbl widget kinds: the simple ones (static texts, spacers, frames, buttons,
// sliders, checkboxes, radio groups, tabs, user widgets), their creation,
// drawing and handling, and the conventions every kind shares (row height,
// item lists, sprite and colour texts).
//
// Every kind keeps its whole state in its widget record; what a kind derives
// from its TEXT (item counts, radio heights, static text heights) is
// recomputed while drawing or handling, so an application may change TEXT at
// any time. Drawing happens inside the viewport the layout set for the widget,
// with the widget's top edge at y = off (off <= 0 when it is scrolled above the
// content area).
//
// Index
//   [conventions]  row height, items, sprite and colour texts, modal requests
//   [creation]     pebbl_spacer ... pebbl_tab, pebbl_sprite_buttons
//   [drawing]      drawKind and each simple kind's picture
//   [handling]     button, slider, checkbox, radio and tab handlers
//   [tabs]         pebbl_select_tab
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "gui/pebbl_internal.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/sprite.h"

namespace pebbl {

// ---- [conventions] ---------------------------------------------------------------------------

namespace {

// The number after a five-byte prefix, read the way ToInt reads it (leading
// blanks, a sign, digits up to the first other byte) but without wrapping, so
// that a huge number is recognised as out of range instead of becoming some
// small one. False when the text lacks the prefix or the number lies outside
// lo ... hi.
bool numberAfter(const vxl::StringValue& text, const char* prefix, long long lo, long long hi,
                 long long* out) {
  if (text.length() < 5 || std::memcmp(text.c_str(), prefix, 5) != 0) return false;
  const char* p = text.c_str() + 5;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  long long value = 0;
  const long long cap = 1LL << 40;  // far beyond any slot or colour
  while (*p >= '0' && *p <= '9') {
    if (value < cap) value = value * 10 + (*p - '0');
    ++p;
  }
  if (negative) value = -value;
  if (value < lo || value > hi) return false;
  *out = value;
  return true;
}

}  // namespace

int rowHeight() {
  int fw = 0, fh = 0;
  fontMetrics(&fw, &fh);
  return std::max(1, std::max(fh, state().controlHeight));
}

int splitItems(const vxl::StringValue& text, vxl::ArrayValue<vxl::StringValue>& out) {
  return vxl::SplitText(text, out, "|", true);
}

int longestItem(const vxl::StringValue& text) {
  vxl::ArrayValue<vxl::StringValue> items;
  const int n = splitItems(text, items);
  int longest = 0;
  for (int i = 0; i < n; ++i) longest = std::max(longest, items[i].length());
  return longest;
}

int spriteOf(const vxl::StringValue& text) {
  long long slot = 0;
  if (!numberAfter(text, "SPR_B", 0, vxl::kSpriteSlotCount - 1, &slot)) return -1;
  return static_cast<int>(slot);
}

bool colourOf(const vxl::StringValue& text, int* colour) {
  long long value = 0;
  if (!numberAfter(text, "SPR_C", 0, 0xFFFFFF, &value)) return false;
  *colour = static_cast<int>(value);
  return true;
}

void requestAction(PebblDialog& dialog, PebblAction action, const vxl::StringValue& id) {
  dialog.pendingAction = action;
  dialog.pendingId = id;
}

namespace {

// The light/normal colour pair of a control: the hover pair while the mouse is
// over an editable one.
struct Pair {
  int bright, norm;
};
Pair controlPair(const PebblDialog& d, const PebblWidget& w) {
  if (w.HOVER >= 1 && w.READONLY == 0) return {d.COL_HOVER_BRIGHT, d.COL_HOVER_NORM};
  return {d.COL_BRIGHT, d.COL_NORM};
}

// The widget a creation operation just made on the top dialog. Creation
// without an open dialog has already taken the error end in pebbl_widget.
PebblWidget& created(const vxl::StringValue& id) {
  PebblDialog& d = *top();
  return d.widgets[find(d, id, false)];
}

int widgetCount() {
  PebblDialog* d = top();
  return d ? d->widgets.Size() : 0;
}

// Width and height of a sprite slot; 0 x 0 for slots that do not exist.
void spriteSize(int slot, int* w, int* h) {
  *w = 0;
  *h = 0;
  if (slot >= 0 && slot < vxl::kSpriteSlotCount) vxl::SpriteSize(slot, w, h);
}

// The caption of one tab ("caption,page,page..."), "" when it has none.
vxl::StringValue tabCaption(const vxl::StringValue& tab) {
  vxl::ArrayValue<vxl::StringValue> pieces;
  if (vxl::SplitText(tab, pieces, ",", true) < 1) return "";
  return pieces[0];
}

int tabWidth(const vxl::StringValue& caption, int fw) {
  return std::max(state().controlHeight, pebbl_text_width(caption) + fw);
}

}  // namespace

bool tabHeader(const PebblWidget& w, int index, int* x, int* width) {
  const Metrics m = metrics();
  vxl::ArrayValue<vxl::StringValue> tabs;
  const int n = splitItems(w.TEXT, tabs);
  int left = 2;
  for (int i = 0; i < n && left < w.WIDTH; ++i) {
    const int tw = tabWidth(tabCaption(tabs[i]), m.fw);
    if (i == index) {
      *x = left;
      *width = tw;
      return true;
    }
    left += tw;
  }
  return false;
}

}  // namespace pebbl

using pebbl::created;

// ---- [creation] ----------------------------------------------------------------------------

void pebbl_spacer(int width, int height) {
  const vxl::StringValue id = vxl::StringValue("ID_SPACER_") + pebbl::widgetCount();
  pebbl_widget(id, "", width, height);
  PebblWidget& w = created(id);
  w.TYPE = "SPACER";
  w.WIDTH = width;  // exactly as given: a spacer is a size, not a control
  w.HEIGHT = height;
}

void pebbl_frame(const vxl::StringValue& id, const vxl::StringValue& caption, int width) {
  const vxl::StringValue frameId =
      id.empty() ? vxl::StringValue("frm") + (pebbl::widgetCount() + 1) : id;
  pebbl_widget(frameId, caption, width, 100);
  PebblWidget& w = created(frameId);
  w.TYPE = "FRAME";
  if (width == 0) w.WIDTH = 10000;  // measured by the layout in the first frame
}

void pebbl_unframe() {
  const vxl::StringValue id = vxl::StringValue("frm") + (pebbl::widgetCount() + 1);
  pebbl_widget(id, "", 0, 0);
  PebblWidget& w = created(id);
  w.TYPE = "UNFRAME";
  w.WIDTH = 0;
  w.HEIGHT = 0;
}

void pebbl_button(const vxl::StringValue& id, const vxl::StringValue& text, int width, int height) {
  const vxl::StringValue bid = pebbl::createWidget(id, text, width, height);
  PebblWidget& w = created(bid);
  w.TYPE = "BUTTON";
  const int slot = pebbl::spriteOf(text);
  int colour = 0;
  if (slot >= 0) {
    int sw = 0, sh = 0;
    pebbl::spriteSize(slot, &sw, &sh);
    if (width == 0) w.WIDTH = sw + 4;
    if (height == 0) w.HEIGHT = sh + 4;
  } else if (pebbl::colourOf(text, &colour)) {
    if (width == 0) w.WIDTH = 32;
    if (height == 0) w.HEIGHT = 32;
  } else if (height == 0) {
    w.HEIGHT = std::max(pebbl::state().controlHeight, pebbl::metrics().fh + 4);
  }
}

void pebbl_slider(const vxl::StringValue& id, double value, int width, int height) {
  const vxl::StringValue sid = pebbl::createWidget(id, "0", width, height);
  PebblWidget& w = created(sid);
  w.TYPE = "SLIDER";
  if (width == 0) w.WIDTH = 100;
  if (height == 0) w.HEIGHT = 16;
  w.TEXT = vxl::FloatText(value);
}

void pebbl_checkbox(const vxl::StringValue& id, const vxl::StringValue& text, int width,
                    int height) {
  const vxl::StringValue cid = pebbl::createWidget(id, text, width, height);
  PebblWidget& w = created(cid);
  w.TYPE = "CHECKBOX";
  if (width == 0) {
    w.WIDTH =
        std::max(pebbl::state().controlHeight, pebbl_text_width(text) + 2 * pebbl::metrics().fw);
  }
}

void pebbl_radio(const vxl::StringValue& id, const vxl::StringValue& items, int width) {
  const vxl::StringValue rid = pebbl::createWidget(id, items, width, 0);
  PebblWidget& w = created(rid);
  w.TYPE = "RADIO";
  vxl::ArrayValue<vxl::StringValue> pieces;
  if (pebbl::splitItems(items, pieces) == 0) w.SELECT = -1;
  if (width == 0) w.WIDTH = pebbl::metrics().fw * (pebbl::longestItem(items) + 2);
}

void pebbl_tab(const vxl::StringValue& id, const vxl::StringValue& tabs, int height) {
  const vxl::StringValue tid = pebbl::createWidget(id, tabs, 0, height);
  PebblWidget& w = created(tid);
  w.TYPE = "TAB";
  if (height == 0) w.HEIGHT = pebbl::metrics().fh + 7;
  w.WIDTH = 10000;
  w.SELECT = -1;  // the first handling selects a page
}

void pebbl_sprite_buttons(const vxl::ArrayValue<vxl::StringValue>& ids,
                          const vxl::ArrayValue<double>& sprites) {
  const int n = std::min(ids.Size(), sprites.Size());
  int most = 0, tallest = 0;
  for (int i = 0; i < n; ++i) {
    int sw = 0, sh = 0;
    // A number that names no slot counts as an empty sprite here; its button
    // shows the text instead.
    const double s = sprites[i];
    if (s >= 0 && s < vxl::kSpriteSlotCount) pebbl::spriteSize(static_cast<int>(s), &sw, &sh);
    most = std::max(most, sw);
    tallest = std::max(tallest, sh);
  }
  for (int i = 0; i < n; ++i) {
    pebbl_button(ids[i], vxl::StringValue("SPR_B") + vxl::FloatText(sprites[i]), most, tallest);
  }
  pebbl_spacer(10000, 0);
}

namespace pebbl {

// ---- [drawing] -----------------------------------------------------------------------------

namespace {

void drawStatic(PebblDialog& d, PebblWidget& w, int off) {
  const Metrics m = metrics();
  vxl::SetAlphaMode(-0.7);
  // A single line sits in the middle of the widget; several lines start at its top.
  const int y = vxl::FindText(w.TEXT, "\n") < 0 ? off + (w.HEIGHT - m.fh) / 2 : off;
  const int h = flowText(d, w, 0, y, w.WIDTH, 1, 0);
  w.HEIGHT = std::max(state().controlHeight, h);
  vxl::SetAlphaMode(0);
}

void drawButton(PebblDialog& d, PebblWidget& w, int off) {
  const Metrics m = metrics();
  const Pair pair = controlPair(d, w);
  vxl::SetAlphaMode(0);
  pebbl::shade(pair.bright, pair.norm, 1, off + 1, w.WIDTH - 2, w.HEIGHT - 2);
  const bool pressed = w.SELECT != 0;
  const int inset = pressed ? 2 : 1;
  const int bx = inset, by = off + inset, bw = w.WIDTH - 2 * inset, bh = w.HEIGHT - 2 * inset;
  const int slot = spriteOf(w.TEXT);
  int colour = 0;
  if (slot >= 0) {
    vxl::SetAlphaMode(w.READONLY != 0 || w.HOVER >= 1 ? -0.8 : -1.0);
    pebbl::fitSprite(slot, bx + 1, by + 1, bw - 2, bh - 2);
  } else if (colourOf(w.TEXT, &colour)) {
    vxl::SetAlphaMode(w.HOVER >= 1 ? -0.8 : -1.0);
    vxl::DrawRectangle(bx, by, bw, bh, colour);
  } else {
    vxl::SetAlphaMode(w.READONLY != 0 ? -0.5 : 0);
    pebbl::print(w.TEXT, (w.WIDTH - pebbl_text_width(w.TEXT)) / 2, off + (w.HEIGHT - m.fh) / 2, 0);
  }
  vxl::SetAlphaMode(0);
  pebbl::outline(0, off, w.WIDTH, w.HEIGHT, pressed ? d.COL_HOVER_NORM : pair.norm);
}

void drawSlider(PebblDialog& d, PebblWidget& w, int off) {
  vxl::DrawRectangle(0, off + w.HEIGHT / 2, w.WIDTH, 3,
                     w.HOVER > 0 ? d.COL_HOVER_NORM : d.COL_NORM);
  const int kh = std::min(w.HEIGHT - 2, 24);
  const int ky = off + (w.HEIGHT - kh) / 2;
  // A range of one value (MAXVAL = MINVAL) puts the knob at the start, and so
  // does a value that is no number: never a knob at NaN.
  const double range = w.MAXVAL - w.MINVAL;
  double f = range != 0 ? (vxl::ToFloat(w.TEXT) - w.MINVAL) / range : 0.0;
  if (!std::isfinite(f)) f = 0.0;
  const double px = f * (w.WIDTH - 12) + 6;
  vxl::StartPolygon(-1, vxl::kPolygonFan);
  vxl::PolygonVertex(px, ky + 1, 0, 0, d.COL_HOVER_BRIGHT);
  vxl::PolygonVertex(px - 5, ky + 3, 0, 0, d.COL_HOVER_NORM);
  vxl::PolygonVertex(px - 5, ky + kh - 1, 0, 0, d.COL_HOVER_NORM);
  vxl::PolygonVertex(px, ky + kh + 1, 0, 0, d.COL_HOVER_BRIGHT);
  vxl::PolygonVertex(px + 5, ky + kh - 1, 0, 0, d.COL_HOVER_NORM);
  vxl::PolygonVertex(px + 5, ky + 3, 0, 0, d.COL_HOVER_NORM);
  vxl::EndPolygon();
  pebbl::outline(0, off, w.WIDTH, w.HEIGHT, w.HOVER == 0 ? d.COL_NORM : d.COL_HOVER_NORM);
}

void drawCheckbox(PebblDialog& d, PebblWidget& w, int off) {
  const Metrics m = metrics();
  if (w.HOVER >= 1 && w.READONLY == 0) {
    pebbl::outline(1, off + 1, w.WIDTH - 1, m.fh - 1, d.COL_HOVER_BRIGHT);
  }
  const bool checked = w.SELECT != 0;
  pebbl::print(w.TEXT, static_cast<int>(1.7 * m.fw + 1), off + 1, checked);
  const Pair box =
      checked ? Pair{d.COL_HOVER_BRIGHT, d.COL_HOVER_NORM} : Pair{d.COL_BRIGHT, d.COL_NORM};
  pebbl::shade(box.bright, box.norm, 3, off + 3, m.fh - 4, m.fh - 4);
  pebbl::outline(2, off + 2, m.fh - 2, m.fh - 2, box.norm);
}

void drawRadio(PebblDialog& d, PebblWidget& w, int off) {
  const Metrics m = metrics();
  const int fw = std::max(12, m.fw), fh = std::max(12, m.fh);
  const int rh = std::max(fh, state().controlHeight);
  const int pad = (rh - fh) / 2;
  // The bar joining the dots, sized by the rows counted in the last frame.
  const int bar = fh + rh * (std::min(w.COUNT, 10000) - 1) - 4;
  if (bar > 0) vxl::DrawRectangle(fh / 2 - 1, off + pad + 1, 3, bar, d.COL_NORM);
  // Rows up to the first empty item (at most 10000), like reading item after
  // item until one is empty; only the rows inside the widget are drawn.
  vxl::ArrayValue<vxl::StringValue> items;
  const int n = vxl::SplitText(w.TEXT, items, "|", false);
  int i = 0;
  for (;; ++i) {
    w.COUNT = i;
    if (i >= n || i > 9999 || items[i].empty()) break;
    const int r = off + pad + rh * i;
    if (r + rh < 0 || r >= off + w.HEIGHT) continue;
    if (i == w.SELECT) {
      pebbl::shade(d.COL_HOVER_BRIGHT, d.COL_HOVER_NORM, 3, r + 2, fh - 6, fh - 6);
      pebbl::outline(2, r + 1, fh - 4, fh - 4, d.COL_HOVER_NORM);
    }
    if (i == w.HOVER && w.READONLY == 0) {
      pebbl::outline(0, r - pad, w.WIDTH - 1, rh - 1, d.COL_HOVER_BRIGHT);
    }
    pebbl::print(items[i], static_cast<int>(1.7 * fw), r, i == w.SELECT);
  }
  if (i > 9999) w.COUNT = 9999;
}

void drawTab(PebblDialog& d, PebblWidget& w, int off) {
  const Metrics m = metrics();
  vxl::DrawRectangle(0, off, w.WIDTH, w.HEIGHT - 1, d.COL_BRIGHT);
  const int cy = off + w.HEIGHT - m.fh - 2;
  vxl::ArrayValue<vxl::StringValue> tabs;
  const int n = splitItems(w.TEXT, tabs);
  int x = 2, selectedX = 0, selectedW = -1;
  for (int i = 0; i < n && x < w.WIDTH; ++i) {
    const vxl::StringValue caption = tabCaption(tabs[i]);
    const int tw = tabWidth(caption, m.fw);
    if (i == w.SELECT) {
      pebbl::shade(d.COL_HOVER_BRIGHT, d.COL_HOVER_NORM, x, off + 1, tw, w.HEIGHT);
      selectedX = x;
      selectedW = tw;
    } else {
      pebbl::shade(d.COL_BRIGHT, d.COL_NORM, x + 1, off + 4, tw - 1, w.HEIGHT - 4);
      pebbl::outline(x, off + 3, tw + 1, w.HEIGHT - 2, d.COL_NORM);
    }
    pebbl::print(caption, x + m.fw / 2, cy, i == w.SELECT);
    x += tw;
  }
  if (selectedW >= 0) {
    pebbl::outline(selectedX - 1, off + 1, selectedW + 2, w.HEIGHT, d.COL_HOVER_NORM);
  }
  vxl::DrawRectangle(0, off + w.HEIGHT - 1, w.WIDTH - 1, 1, d.COL_NORM);
}

void drawUser(PebblWidget& w) {
  if (w.callback) {
    // The procedure may create widgets and so move this record: call it with
    // copies.
    const PebblProc proc = w.callback;
    const vxl::StringValue id = w.id;
    proc(id, "DRAW", state().drawInfo);
    return;
  }
  pebbl::shade(0x000000, 0xFFFFFF, 0, 0, w.WIDTH, w.HEIGHT);
  pebbl::print(vxl::StringValue("user: id=") + w.id, 0, 0, 0);
}

}  // namespace

void drawKind(PebblDialog& dialog, PebblWidget& widget, int off) {
  const vxl::StringValue& t = widget.TYPE;
  if (t == "SPACER" || t == "FRAME" || t == "UNFRAME") return;
  if (t == "WIDGET") return drawStatic(dialog, widget, off);
  if (t == "BUTTON") return drawButton(dialog, widget, off);
  if (t == "SLIDER") return drawSlider(dialog, widget, off);
  if (t == "CHECKBOX") return drawCheckbox(dialog, widget, off);
  if (t == "RADIO") return drawRadio(dialog, widget, off);
  if (t == "TAB") return drawTab(dialog, widget, off);
  if (t == "LIST") return drawList(dialog, widget, off);
  if (t == "COMBO") return drawCombo(dialog, widget, off);
  if (t == "TEXT" || t == "SINGLETEXT" || t == "NUMBERTEXT") {
    return drawTextField(dialog, widget, off);
  }
  if (t == "FILE") return drawFile(dialog, widget, off);
  drawUser(widget);
}

// ---- [handling] ----------------------------------------------------------------------------

void handleButton(PebblDialog& dialog, PebblWidget& w, int edge) {
  // A colour button stays clickable when read-only; it just opens no picker.
  const bool colour = w.TEXT.length() >= 5 && std::memcmp(w.TEXT.c_str(), "SPR_C", 5) == 0;
  if (w.READONLY != 0 && !colour) return;
  w.CLICKED = edge == 1;
  if (edge == 1 && colour && w.READONLY == 0)
    requestAction(dialog, PebblAction::kColourPicker, w.id);
}

void handleSlider(PebblDialog& dialog, PebblWidget& w, int rx, int ry, int edge) {
  if (w.READONLY != 0) return;
  if (edge == -1 && rx >= 0 && rx <= w.WIDTH && ry >= 0 && ry <= w.HEIGHT) dialog.FOCUS = w.id;
  w.CLICKED = 0;
  if (dialog.FOCUS != w.id) return;
  if (state().buttonHeld) {
    // A track of at least one pixel: a narrow slider still gives a value in range.
    double f = static_cast<double>(rx - 5) / std::max(1, w.WIDTH - 9);
    f = std::clamp(f, 0.0, 1.0);
    const double v = w.MINVAL + f * (w.MAXVAL - w.MINVAL);
    const vxl::StringValue text = w.STEP > 0 ? vxl::FloatText(w.STEP * std::trunc(v / w.STEP + 0.4))
                                             : vxl::FormatNumber(0, 2, v);
    if (text != w.TEXT) {
      w.TEXT = text;
      w.CLICKED = 1;
    }
  } else {
    dialog.FOCUS = "";  // the capture ends with the release
  }
}

void handleCheckbox(PebblWidget& w, int edge) {
  if (w.READONLY != 0) return;
  w.CLICKED = 0;
  if (edge == 1) {
    w.CLICKED = 1;
    w.SELECT = 1 - w.SELECT;
  }
}

void handleRadio(PebblWidget& w, int rx, int ry, int edge) {
  if (w.READONLY != 0) return;
  vxl::ArrayValue<vxl::StringValue> items;
  const int n = splitItems(w.TEXT, items);
  const int rh = rowHeight();
  const long long total = static_cast<long long>(n) * rh;
  w.CLICKED = 0;
  w.HOVER = -1;
  w.HEIGHT = static_cast<int>(std::min<long long>(total, INT_MAX));
  if (ry > 0 && ry <= total && rx > 0 && rx < w.WIDTH) {
    // Clamped before the comparison: a release on the bottom edge is the last
    // row, not a row below it that would pass for a new choice.
    const int row = std::min(ry / rh, n - 1);
    if (edge == 1 && row != w.SELECT) {
      w.SELECT = row;
      w.CLICKED = 1;
    }
    w.HOVER = row;
  }
}

void handleTab(PebblDialog& dialog, const vxl::StringValue& widgetId, int rx, int ry, int edge) {
  int i = find(dialog, widgetId, false);
  if (i < 0) return;
  dialog.widgets[i].CLICKED = 0;
  const bool fresh = dialog.widgets[i].SELECT == -1;
  if (fresh) {
    pebbl_select_tab(widgetId, 0);
    i = find(dialog, widgetId, false);
    if (i < 0) return;
  }
  const PebblWidget& w = dialog.widgets[i];
  if (!fresh && !(edge == 1 && ry > 0 && ry <= w.HEIGHT && rx > 0 && rx < w.WIDTH)) return;
  // The first tab whose strip holds the mouse; in the first frame that is
  // taken like a click.
  const int fw = metrics().fw, height = w.HEIGHT, selected = w.SELECT;
  vxl::ArrayValue<vxl::StringValue> tabs;
  const int n = splitItems(w.TEXT, tabs);
  int x = 0;
  for (int t = 0; t < n && x <= rx; ++t) {
    const int tw = tabWidth(tabCaption(tabs[t]), fw);
    if (rx >= x && rx < x + tw && ry >= 1 && ry < 1 + height) {
      if (t != selected) {
        dialog.widgets[i].CLICKED = 1;
        pebbl_select_tab(widgetId, t);
      }
      return;
    }
    x += tw;
  }
}

}  // namespace pebbl

// ---- [tabs] --------------------------------------------------------------------------------

void pebbl_select_tab(const vxl::StringValue& id, int index) {
  PebblDialog* d = pebbl::top();
  if (!d) return;
  const int i = pebbl::find(*d, id, false);
  if (i < 0) return;
  d->widgets[i].SELECT = index;
  const vxl::StringValue text = d->widgets[i].TEXT;
  vxl::ArrayValue<vxl::StringValue> tabs, pages;
  const int n = pebbl::splitItems(text, tabs);
  // Page ids that name no widget are skipped: hiding them would create
  // widgets without a kind, which the next handled frame cannot handle.
  auto hidePages = [&](int tab, int hide) {
    const int count = vxl::SplitText(tabs[tab], pages, ",", true);
    for (int p = 1; p < count; ++p) {
      const vxl::StringValue page = pages[p];
      PebblDialog* dialog = pebbl::top();
      if (dialog && pebbl::find(*dialog, page, false) >= 0) pebbl_hide(page, hide);
    }
  };
  for (int t = 0; t < n; ++t) hidePages(t, 1);
  if (index >= 0 && index < n) hidePages(index, 0);
}
