// Pebbl's item-list and text kinds: lists, combos with their drop-down list,
// the three text field kinds and file widgets; their creation, drawing and
// handling, and the item editing of lists and combos.
//
// Text editing itself lives with the rest of the input handling (input.cpp);
// here the fields are only created and drawn. A list's COUNT and the scroll
// limits are recomputed from TEXT every frame, so an application may replace
// the items at any time.
//
// Index
//   [creation]   pebbl_list, pebbl_combo, pebbl_text, pebbl_single_text,
//                pebbl_number_text, pebbl_file
//   [lists]      list drawing and handling
//   [combos]     combo drawing and handling, pebbl::comboPopup
//   [text]       text field drawing
//   [files]      file widget drawing and handling
//   [editing]    pebbl_list_insert, pebbl_list_delete
#include <algorithm>
#include <climits>

#include "gui/pebbl_internal.h"
#include "runtime/app/app.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/input/input.h"

namespace pebbl {
namespace {

// The widget a creation operation just made on the top dialog (creation
// without a dialog has already taken the error end in pebbl_widget).
PebblWidget& created(const vxl::StringValue& id) {
  PebblDialog& d = *top();
  return d.widgets[find(d, id, false)];
}

int itemCount(const vxl::StringValue& text) {
  vxl::ArrayValue<vxl::StringValue> items;
  return splitItems(text, items);
}

vxl::StringValue joinItems(const vxl::ArrayValue<vxl::StringValue>& items, int n) {
  vxl::StringValue text;
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += "|";
    text += items[i];
  }
  return text;
}

// A list's rows are placed from its top; a list of h pixels shows h / rowH
// whole rows. The scroll bar drawing divides by the page, so at least one.
int pageRows(const PebblWidget& w, int rowH) {
  return std::max(1, w.HEIGHT / rowH);
}

}  // namespace
}  // namespace pebbl

// ---- [creation] ----------------------------------------------------------------------------

namespace pebbl {
namespace {

// A list, or the start of a combo; returns the id it was created with.
vxl::StringValue createList(const vxl::StringValue& id, const vxl::StringValue& items, int width,
                            int height) {
  const vxl::StringValue lid = createWidget(id, items, width, height);
  PebblWidget& w = created(lid);
  const int n = itemCount(items);
  const int rowH = rowHeight();
  if (n == 0) w.SELECT = -1;
  // Whole rows plus the 4-pixel border. The rounding works on the height the
  // generic creation chose, so a small height gives one row rather than none.
  if (height != 0) {
    w.HEIGHT = w.HEIGHT - w.HEIGHT % rowH + 4;
  } else {
    w.HEIGHT = 4 * rowH + 4;
  }
  if (width == 0) w.WIDTH = metrics().fw * (longestItem(items) + 3);
  w.TYPE = "LIST";
  w.COUNT = n;
  w.scrollMax = n;
  return lid;
}

}  // namespace
}  // namespace pebbl

void pebbl_list(const vxl::StringValue& id, const vxl::StringValue& items, int width, int height) {
  pebbl::createList(id, items, width, height);
}

void pebbl_combo(const vxl::StringValue& id, const vxl::StringValue& items, int width, int height) {
  const vxl::StringValue cid =
      pebbl::createList(id, items, width, height == 0 ? pebbl::metrics().fh : height);
  pebbl::created(cid).TYPE = "COMBO";
}

void pebbl_text(const vxl::StringValue& id, const vxl::StringValue& text, int width, int height) {
  const vxl::StringValue tid = pebbl::createWidget(id, text, width, height);
  pebbl::created(tid).TYPE = "TEXT";
}

void pebbl_single_text(const vxl::StringValue& id, const vxl::StringValue& text, int width) {
  const vxl::StringValue tid = pebbl::createWidget(id, text, width, 0);
  pebbl::created(tid).TYPE = "SINGLETEXT";
}

void pebbl_number_text(const vxl::StringValue& id, const vxl::StringValue& text, int width) {
  const vxl::StringValue tid = pebbl::createWidget(id, text, width, 0);
  pebbl::created(tid).TYPE = "NUMBERTEXT";
}

void pebbl_file(const vxl::StringValue& id, const vxl::StringValue& text,
                const vxl::StringValue& filter, int width, int height) {
  const vxl::StringValue fid = pebbl::createWidget(id, text, width, height);
  PebblWidget& w = pebbl::created(fid);
  if (width == 0) w.WIDTH = 12 * pebbl::metrics().fw;
  w.TYPE = "FILE";
  w.FILTER = filter;
}

namespace pebbl {

// ---- [lists] -------------------------------------------------------------------------------

void drawList(PebblDialog& d, PebblWidget& w, int off) {
  const Metrics m = metrics();
  const int rowH = rowHeight();
  vxl::ArrayValue<vxl::StringValue> items;
  const int n = splitItems(w.TEXT, items);
  w.COUNT = n;
  int iw = w.WIDTH - 8;
  if (w.scrollMax != 0) iw -= std::max(m.fw, state().scrollBarSize);
  // SCROLL is data an application (or a drop-down opened on "no selection")
  // may set to anything; rows are drawn from the first one that exists.
  for (int i = std::max(0, w.SCROLL); i < n; ++i) {
    const long long row = static_cast<long long>(i) - w.SCROLL;
    if (row * rowH >= w.HEIGHT) break;  // the rest lies below the widget
    const int y = off + static_cast<int>(row) * rowH;
    const bool selected = i == w.SELECT;
    const bool hovered = i == w.HOVER && w.READONLY == 0;
    if (selected) {
      if (hovered) {
        pebbl::shade(d.COL_HOVER_BRIGHT, d.COL_HOVER_NORM, 0, y, w.WIDTH - 1, rowH - 1);
      } else {
        pebbl::shade(d.COL_HOVER_NORM, d.COL_HOVER_BRIGHT, 0, y, w.WIDTH - 1, rowH - 1);
      }
    } else if (hovered) {
      pebbl::outline(1, y, w.WIDTH - 2, rowH - 1, d.COL_HOVER_BRIGHT);
    }
    const int slot = spriteOf(items[i]);
    if (slot >= 0) {
      pebbl::fitSprite(slot, 5, y + 1, iw - 2, rowH - 2);
    } else {
      pebbl::print(items[i], 4, y, selected);
    }
  }
  pebbl::outline(0, off, w.WIDTH, w.HEIGHT, d.COL_NORM);
  drawScrollbar(d, w, w.WIDTH, w.HEIGHT, pageRows(w, rowH), off);
}

void handleList(PebblDialog& d, PebblWidget& w, int rx, int ry, int edge) {
  const Metrics m = metrics();
  const int rowH = rowHeight();
  w.COUNT = itemCount(w.TEXT);
  w.scrollMax = w.COUNT - w.HEIGHT / rowH;
  const int sb = handleScrollbar(d, w, rx, ry, w.HEIGHT);
  if (w.READONLY != 0) return;
  w.CLICKED = 0;
  w.HOVER = -1;
  if (ry > 0 && ry <= w.HEIGHT && rx > 0 && rx < w.WIDTH - sb * 1.5 * m.fw) {
    const int row = w.SCROLL + ry / rowH;
    if (edge == 1) {
      // A click below the last item clears the selection.
      w.CLICKED = 1;
      w.SELECT = row >= w.COUNT ? -1 : row;
    }
    w.HOVER = row;
  }
}

// ---- [combos] ------------------------------------------------------------------------------

void drawCombo(PebblDialog& d, PebblWidget& w, int off) {
  const Metrics m = metrics();
  const bool hovered = w.HOVER >= 1;
  const int bright = hovered && w.READONLY == 0 ? d.COL_HOVER_BRIGHT : d.COL_BRIGHT;
  const int norm = hovered && w.READONLY == 0 ? d.COL_HOVER_NORM : d.COL_NORM;
  pebbl::shade(bright, norm, 1, off + 1, w.WIDTH - 2, w.HEIGHT - 2);
  pebbl::shade(d.COL_HOVER_BRIGHT, d.COL_HOVER_NORM, w.WIDTH - 2 * m.fw, off + 1, 2 * m.fw,
               w.HEIGHT - 2);
  vxl::StartPolygon(-1, vxl::kPolygonFan);
  vxl::PolygonVertex(w.WIDTH - 1.7 * m.fw, off + 0.2 * w.HEIGHT, 0, 0, bright);
  vxl::PolygonVertex(w.WIDTH - m.fw, off + 0.8 * w.HEIGHT, 0, 0, bright);
  vxl::PolygonVertex(w.WIDTH - 0.3 * m.fw, off + 0.2 * w.HEIGHT, 0, 0, bright);
  vxl::EndPolygon();
  vxl::ArrayValue<vxl::StringValue> items;
  w.COUNT = splitItems(w.TEXT, items);
  if (w.SELECT >= 0 && w.SELECT < w.COUNT) {
    const vxl::StringValue& item = items[w.SELECT];
    const int inset = w.SELECT != 0 ? 1 : 0;
    const int bx = 1 + inset, by = off + 1 + inset;
    const int bw = w.WIDTH - 2 * m.fw - 2 - 2 * inset, bh = w.HEIGHT - 2 - 2 * inset;
    const int slot = spriteOf(item);
    int colour = 0;
    if (slot >= 0) {
      vxl::SetAlphaMode(hovered ? -0.8 : -1.0);
      pebbl::fitSprite(slot, bx + 1, by + 1, bw - 2, bh - 2);
    } else if (colourOf(item, &colour)) {
      vxl::SetAlphaMode(hovered ? -0.8 : -1.0);
      vxl::DrawRectangle(bx, by, bw, bh, colour);
    } else {
      vxl::SetAlphaMode(hovered ? 0 : -0.8);
      pebbl::print(item, (bw - pebbl_text_width(item)) / 2, off + (w.HEIGHT - m.fh) / 2, 0);
    }
  }
  vxl::SetAlphaMode(0);
  pebbl::outline(0, off, w.WIDTH, w.HEIGHT, norm);
}

void handleCombo(PebblDialog& d, PebblWidget& w, int edge) {
  // Also when read-only: a combo's list is its only way to show all items.
  w.CLICKED = 0;
  if (edge == 1) requestAction(d, PebblAction::kComboList, w.id);
}

}  // namespace pebbl

int pebbl::comboPopup(int x, int y, int width, int maxHeight, const vxl::StringValue& items,
                      int selected) {
  const int n = pebbl::itemCount(items);
  if (n == 0) return -1;
  int sw = 0, sh = 0;
  vxl::ScreenSize(&sw, &sh);
  const long long natural = static_cast<long long>(n) * pebbl::rowHeight() + 8;
  int hl = static_cast<int>(std::min<long long>(maxHeight, natural));
  if (static_cast<long long>(y) + hl >= sh) hl = sh - y - 1;

  pebbl_push_dialog(x - 1, y - 1, width + 2, hl + 2, 0);
  pebbl_list("lst", items, width - 4, hl);
  {
    PebblDialog& d = *pebbl::top();
    PebblWidget& list = d.widgets[pebbl::find(d, "lst", false)];
    list.SELECT = selected;
    // The selected item is the first visible row; with no selection (-1) the
    // list starts at its top instead of at a row that does not exist.
    list.SCROLL = std::max(0, selected);
  }

  int result = -1;
  bool pressed = false;
  int pressX = 0, pressY = 0;
  for (;;) {
    pebbl_show(0);
    int mx = 0, my = 0, b1 = 0, b2 = 0;
    vxl::MouseState(&mx, &my, &b1, &b2);
    if (b1) {
      pressX = mx;
      pressY = my;
      pressed = true;
    } else if (pressed) {
      // Released after a press outside the drop-down: it closes unchanged.
      const PebblDialog& d = *pebbl::top();
      const bool inside = pressX >= d.XPOS && pressX < d.XPOS + d.body.WIDTH && pressY >= d.YPOS &&
                          pressY < d.YPOS + d.body.HEIGHT;
      if (!inside) break;
    }
    if (pebbl_get("lst", "CLICKED") != 0) {
      result = static_cast<int>(pebbl_get("lst", "SELECT"));
      break;
    }
    vxl::ShowScreen();
  }
  pebbl_pop_dialog();
  return result;
}

namespace pebbl {

// ---- [text] --------------------------------------------------------------------------------

void drawTextField(PebblDialog& d, PebblWidget& w, int off) {
  const Metrics m = metrics();
  int tw = w.WIDTH - m.fw;
  if (w.scrollMax != 0) tw -= std::max(m.fw, state().scrollBarSize);
  if (w.READONLY != 0) vxl::DrawRectangle(1, off + 1, w.WIDTH - 2, w.HEIGHT - 2, d.COL_NORM);
  if (w.TYPE == "TEXT") {
    flowText(d, w, m.fw / 2, off - m.fh * w.SCROLL, tw, 1, 0);  // scrolled by whole lines
  } else {
    flowText(d, w, m.fw / 2, off + (w.HEIGHT - m.fh) / 2, tw, 1, 0);
  }
  drawScrollbar(d, w, w.WIDTH, w.HEIGHT, std::max(1, w.HEIGHT / std::max(1, m.fh)), off);
  pebbl::outline(0, off, w.WIDTH, w.HEIGHT, d.COL_NORM);
}

// ---- [files] -------------------------------------------------------------------------------

void drawFile(PebblDialog& d, PebblWidget& w, int off) {
  const Metrics m = metrics();
  const bool hovered = w.HOVER >= 1 && w.READONLY == 0;
  const int bright = hovered ? d.COL_HOVER_BRIGHT : d.COL_BRIGHT;
  const int norm = hovered ? d.COL_HOVER_NORM : d.COL_NORM;
  pebbl::shade(bright, norm, 0, off, w.WIDTH, w.HEIGHT);
  // A small sheet of paper with a red cover.
  const int e = static_cast<int>(1.2 * m.fh);
  vxl::DrawRectangle(1, off + 1, e, e, 0xFE6B47);
  vxl::DrawRectangle(static_cast<int>(0.2 * e + 1), off + 1, static_cast<int>(0.8 * e - 2),
                     static_cast<int>(0.6 * e - 1), 0xFFFFFF);
  vxl::DrawRectangle(static_cast<int>(0.2 * e + 1), static_cast<int>(0.7 * e + off + 1),
                     static_cast<int>(0.8 * e - 2), static_cast<int>(0.3 * e + 1), 0xCCCCCC);
  const int slash = vxl::FindTextReverse(w.TEXT, "/");
  const vxl::StringValue name = slash < 0 ? w.TEXT : vxl::Mid(w.TEXT, slash + 1, -1);
  pebbl::print(name, e + 3, off + 3, 0);
  pebbl::outline(0, off, w.WIDTH, w.HEIGHT, norm);
}

void handleFile(PebblDialog& d, PebblWidget& w, int edge) {
  if (w.READONLY != 0) return;
  if (w.FILTER.empty()) w.FILTER = "*.*";
  w.CLICKED = 0;
  if (edge == 1) requestAction(d, PebblAction::kFilePicker, w.id);
}

}  // namespace pebbl

// ---- [editing] -----------------------------------------------------------------------------

void pebbl_list_insert(const vxl::StringValue& id, const vxl::StringValue& item, int index) {
  PebblDialog* d = pebbl::top();
  if (!d) return;
  const int i = pebbl::find(*d, id, false);
  if (i < 0) return;
  PebblWidget& w = d->widgets[i];
  vxl::ArrayValue<vxl::StringValue> items;
  const int n = pebbl::splitItems(w.TEXT, items);
  const vxl::StringValue entry = item.empty() ? vxl::StringValue("<null>") : item;
  const bool inserting = index >= 0 && index < n;
  vxl::StringValue text;
  if (inserting) {
    for (int k = 0; k < n; ++k) {
      if (k == index) text += entry + "|";
      text += items[k];
      if (k + 1 < n) text += "|";
    }
  } else {
    text = n > 0 ? pebbl::joinItems(items, n) + "|" + entry : entry;
  }
  w.TEXT = text;
  // Counted again: an item that holds "|" is several items (or none), and the
  // selection moves past all of them, so the same item stays selected.
  w.COUNT = pebbl::itemCount(text);
  if (inserting && w.SELECT >= index) w.SELECT += w.COUNT - n;
  pebbl_resize_dialog(0, 0, 0, 0);
}

void pebbl_list_delete(const vxl::StringValue& id, int index) {
  PebblDialog* d = pebbl::top();
  if (!d) return;
  const int i = pebbl::find(*d, id, false);
  if (i < 0) return;
  PebblWidget& w = d->widgets[i];
  if (index < 0) {
    w.TEXT = "";
    w.COUNT = 0;
    w.SELECT = -1;
  } else {
    vxl::ArrayValue<vxl::StringValue> items;
    const int n = pebbl::splitItems(w.TEXT, items);
    if (n == 0) return;  // nothing to delete
    // An index past the end removes the last item; the selection moves by the
    // item actually removed.
    const int removed = std::min(index, n - 1);
    items.Remove(removed);
    w.TEXT = pebbl::joinItems(items, n - 1);
    w.COUNT = n - 1;
    if (w.SELECT >= removed) --w.SELECT;
  }
  pebbl_resize_dialog(0, 0, 0, 0);
}
