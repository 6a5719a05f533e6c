// Pebbl's widget model: the process-wide settings, the dialog stack, widget
// lookup by id, the property store behind pebbl_set / pebbl_get, generic and
// user widgets, links, items and the show order of the dialogs.
//
// Widgets live sorted by id in their dialog so a lookup is a binary search;
// the creation order, which is the layout order, is kept beside them as a
// list of (id, slot) entries whose slots are refreshed after every insertion.
//
// Index
//   [SECTION] state and settings
//   [SECTION] lookup
//   [SECTION] dialog stack
//   [SECTION] properties
//   [SECTION] widgets, links, items
//   [SECTION] user widgets and the error screen
//   [SECTION] show
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gui/pebbl_internal.h"
#include "runtime/app/app.h"
#include "runtime/core/clock.h"
#include "runtime/core/math.h"
#include "runtime/core/platform.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/font.h"
#include "runtime/input/input.h"

namespace pebbl {

// ---- [SECTION] state and settings ----------------------------------------------------------

State& state() {
  static State s;
  return s;
}

PebblDialog* top() {
  State& s = state();
  const int n = s.dialogs.Size();
  return n > 0 ? &s.dialogs[n - 1] : nullptr;
}

int topIndex() {
  return state().dialogs.Size() - 1;
}

void fontMetrics(int* fw, int* fh) {
  vxl::GlyphSize(fw, fh);
}

namespace {

// The widget that the dialog step or a resize hands to its kind's handler;
// the error screen for a widget of unknown kind names it.
vxl::StringValue g_handling;

}  // namespace

void setHandling(const vxl::StringValue& id) {
  g_handling = id;
}

// ---- [SECTION] lookup -------------------------------------------------------------------------

namespace {

// Byte-wise order over the whole length: unsigned bytes, a prefix first. Ids
// are data (file names, language texts), so a NUL inside one is an ordinary byte.
int compareIds(const vxl::StringValue& a, const vxl::StringValue& b) {
  const int la = a.length(), lb = b.length();
  const int n = la < lb ? la : lb;
  const int c = n > 0 ? std::memcmp(a.c_str(), b.c_str(), static_cast<size_t>(n)) : 0;
  if (c != 0) return c;
  return (la > lb) - (la < lb);
}

}  // namespace

int find(PebblDialog& dialog, const vxl::StringValue& id, bool create) {
  ++state().lookups;
  vxl::ArrayValue<PebblWidget>& widgets = dialog.widgets;
  const int count = widgets.Size();
  int low = 0, high = count - 1;
  while (low < high) {
    const int mid = (low + high) / 2;
    const int c = compareIds(widgets[mid].id, id);
    if (c > 0) {
      high = mid - 1 > low ? mid - 1 : low;
    } else if (c < 0) {
      low = high < mid + 1 ? high : mid + 1;
    } else {
      return mid;
    }
  }
  if (count > 0 && compareIds(widgets[low].id, id) == 0) return low;
  if (!create) return -1;

  // The search leaves everything before `low` below the id and everything
  // after it above, so the new widget goes right before or after widget[low].
  const int at = count > 0 && compareIds(widgets[low].id, id) < 0 ? low + 1 : low;
  widgets.Redimension(count + 1);
  for (int i = count; i > at; --i) widgets[i] = std::move(widgets[i - 1]);
  widgets[at] = PebblWidget{};
  widgets[at].id = id;

  PebblEntry entry;
  entry.id = id;
  dialog.order.Push(std::move(entry));
  for (int i = 0; i < dialog.order.Size(); ++i) {
    dialog.order[i].slot = find(dialog, dialog.order[i].id, false);
  }
  return at;
}

}  // namespace pebbl

using pebbl::state;

void pebbl_set_control_height(int height) {
  state().controlHeight = height;
}
int pebbl_control_height() {
  return state().controlHeight;
}
void pebbl_set_caret_colour(int colour) {
  state().caretColour = colour;
}
int pebbl_caret_colour() {
  return state().caretColour;
}
int pebbl_scroll_bar_size() {
  return state().scrollBarSize;
}
void pebbl_set_touch_mode(double mode) {
  state().touchMode = mode;
}
double pebbl_touch_mode() {
  return state().touchMode;
}
double pebbl_keyboard_open() {
  return state().keyboardOpen;
}
void pebbl_set_kerning(int flag) {
  state().kerning = flag;
}
int pebbl_kerning() {
  return state().kerning;
}

// ---- [SECTION] dialog stack ---------------------------------------------------------------------

namespace {

bool isHandheld() {
  static const char* const kHandhelds[] = {"WINCE",   "GP2X",  "ANDROID",  "IPHONE",
                                           "PANDORA", "WEBOS", "PALM_PIXI"};
  const vxl::StringValue name = vxl::PlatformInfo("");
  for (const char* h : kHandhelds) {
    if (name == h) return true;
  }
  return false;
}

// The top dialog for operations that require one: with an empty stack the
// index -1 is the runtime's bounds error end, a caller's programming error.
PebblDialog& requiredTop() {
  vxl::ArrayValue<PebblDialog>& dialogs = state().dialogs;
  return dialogs[dialogs.Size() - 1];
}

}  // namespace

namespace {
// Dialogs opened so far, for the layout trace below.
int g_dialogsPushed = 0;
}  // namespace

void pebbl_push_dialog(int x, int y, int width, int height, int centre) {
  ++g_dialogsPushed;
  pebbl::State& s = state();
  if (s.controlHeight < 1) s.controlHeight = 16;

  s.dialogs.Push(PebblDialog{});
  PebblDialog& d = s.dialogs[s.dialogs.Size() - 1];
  if (d.COL_NORM == 0 && d.COL_BRIGHT == 0) {
    d.COL_NORM = 0xC0C0C0;
    d.COL_BRIGHT = 0xFFFFFF;
    d.COL_HOVER_NORM = 0xFF9040;
    d.COL_HOVER_BRIGHT = 0xFFF0A0;
  }
  d.widgets.Redimension(0);
  d.order.Redimension(0);
  d.links.Redimension(0);
  if (isHandheld()) {
    s.touchMode = 1.0;
    if (s.scrollBarSize == 0) s.scrollBarSize = 30;
  } else if (s.scrollBarSize == 0) {
    s.scrollBarSize = 20;
  }

  int sw = 0, sh = 0;
  vxl::ScreenSize(&sw, &sh);
  d.XPOS = x < sw - 1 ? x : sw - 1;
  d.YPOS = y < sh - 1 ? y : sh - 1;
  d.body.WIDTH = width < sw - x ? width : sw - x;
  d.body.HEIGHT = height < sh - y ? height : sh - y;

  // Every dialog wears the colours of the first one.
  const PebblDialog& bottom = s.dialogs[0];
  d.COL_NORM = bottom.COL_NORM;
  d.COL_BRIGHT = bottom.COL_BRIGHT;
  d.COL_HOVER_NORM = bottom.COL_HOVER_NORM;
  d.COL_HOVER_BRIGHT = bottom.COL_HOVER_BRIGHT;

  if (centre) {
    d.XPOS = (sw - d.body.WIDTH) / 2;
    d.YPOS = (sh - d.body.HEIGHT) / 2;
  }
}

void pebbl_pop_dialog() {
  pebbl::State& s = state();
  const int n = s.dialogs.Size();
  if (n == 0) return;

  // Ids first: a procedure may create widgets and so move the records.
  vxl::ArrayValue<vxl::StringValue> owners;
  {
    const PebblDialog& d = s.dialogs[n - 1];
    for (int i = 0; i < d.widgets.Size(); ++i) {
      if (d.widgets[i].callback) owners.Push(d.widgets[i].id);
    }
  }
  for (int i = 0; i < owners.Size() && s.dialogs.Size() == n; ++i) {
    vxl::StringValue info;
    pebbl_send(owners[i], "DESTROY", info);
  }
  if (s.dialogs.Size() == 0) return;
  s.dialogs.Remove(s.dialogs.Size() - 1);
  if (s.dialogs.Size() > 0) pebbl_resize_dialog(0, 0, 0, 0);
}

int pebbl_dialog_count() {
  return state().dialogs.Size();
}

const PebblDialog* pebbl_dialog(int index) {
  const vxl::ArrayValue<PebblDialog>& dialogs = state().dialogs;
  if (index < 0 || index >= dialogs.Size()) return nullptr;
  return &dialogs[index];
}

void pebbl_resize_dialog(int x, int y, int width, int height) {
  requiredTop();
  if (width >= 1 && height >= 1) {
    int sw = 0, sh = 0;
    vxl::ScreenSize(&sw, &sh);
    pebbl_set("", "XPOS", vxl::StringValue(x));
    pebbl_set("", "YPOS", vxl::StringValue(y));
    pebbl_set("", "WIDTH", vxl::StringValue(width < sw ? width : sw));
    pebbl_set("", "HEIGHT", vxl::StringValue(height < sh ? height : sh));
  }

  // One frame's handling with the mouse outside everything and no button
  // change: hover flags and one-frame CLICKED go back to 0.
  const int d = pebbl::topIndex();
  vxl::ArrayValue<vxl::StringValue> ids;
  {
    const PebblDialog& dialog = state().dialogs[d];
    for (int i = 0; i < dialog.widgets.Size(); ++i) ids.Push(dialog.widgets[i].id);
  }
  for (int i = 0; i < ids.Size() && pebbl::topIndex() == d; ++i) {
    pebbl::setHandling(ids[i]);
    pebbl::handleWidget(d, ids[i], -1, -1, 0);
  }
}

void pebbl_centre_dialog() {
  PebblDialog* d = pebbl::top();
  if (!d) return;
  int sw = 0, sh = 0;
  vxl::ScreenSize(&sw, &sh);
  d->XPOS = (sw - d->body.WIDTH) / 2;
  d->YPOS = (sh - d->body.HEIGHT) / 2;
}

int pebbl_over_dialog(int x, int y, int width, int height) {
  const PebblDialog* d = pebbl::top();
  if (!d) return 0;
  return vxl::BoxesOverlap(x, y, width, height, d->frameX, d->frameY, d->frameWidth,
                           d->frameHeight);
}

// ---- [SECTION] properties
// -------------------------------------------------------------------------

namespace {

enum class Prop {
  kUnknown,
  kFocus,
  kInkey,
  kText,
  kType,
  kFilter,
  kTipText,
  kColBright,
  kColNorm,
  kColHoverBright,
  kColHoverNorm,
  kXPos,
  kYPos,
  kMoveable,
  kScaleable,
  kMoving,
  kScaleing,
  kWidth,
  kHeight,
  kClicked,
  kSelect,
  kCount,
  kHover,
  kReadOnly,
  kSelStart,
  kSelEnd,
  kHide,
  kScroll,
  kAlign,
  kMinVal,
  kMaxVal,
  kStep,
};

Prop propertyOf(const vxl::StringValue& name) {
  struct Name {
    const char* text;
    Prop prop;
  };
  static const Name kNames[] = {
      {"TEXT", Prop::kText},
      {"CLICKED", Prop::kClicked},
      {"SELECT", Prop::kSelect},
      {"HIDE", Prop::kHide},
      {"WIDTH", Prop::kWidth},
      {"HEIGHT", Prop::kHeight},
      {"COUNT", Prop::kCount},
      {"HOVER", Prop::kHover},
      {"READONLY", Prop::kReadOnly},
      {"TYPE", Prop::kType},
      {"FOCUS", Prop::kFocus},
      {"INKEY", Prop::kInkey},
      {"FILTER", Prop::kFilter},
      {"TIPTEXT", Prop::kTipText},
      {"COL_BRIGHT", Prop::kColBright},
      {"COL_NORM", Prop::kColNorm},
      {"COL_HOVER_BRIGHT", Prop::kColHoverBright},
      {"COL_HOVER_NORM", Prop::kColHoverNorm},
      {"XPOS", Prop::kXPos},
      {"YPOS", Prop::kYPos},
      {"MOVEABLE", Prop::kMoveable},
      {"SCALEABLE", Prop::kScaleable},
      {"MOVING", Prop::kMoving},
      {"SCALEING", Prop::kScaleing},
      {"SELSTART", Prop::kSelStart},
      {"SELEND", Prop::kSelEnd},
      {"SCROLL", Prop::kScroll},
      {"ALIGN", Prop::kAlign},
      {"MINVAL", Prop::kMinVal},
      {"MAXVAL", Prop::kMaxVal},
      {"STEP", Prop::kStep},
  };
  for (const Name& n : kNames) {
    if (name == n.text) return n.prop;
  }
  return Prop::kUnknown;
}

// The integer field of the dialog behind a property, or null.
int* dialogInt(PebblDialog& d, Prop p) {
  switch (p) {
    case Prop::kColBright:
      return &d.COL_BRIGHT;
    case Prop::kColNorm:
      return &d.COL_NORM;
    case Prop::kColHoverBright:
      return &d.COL_HOVER_BRIGHT;
    case Prop::kColHoverNorm:
      return &d.COL_HOVER_NORM;
    case Prop::kXPos:
      return &d.XPOS;
    case Prop::kYPos:
      return &d.YPOS;
    case Prop::kMoveable:
      return &d.MOVEABLE;
    case Prop::kScaleable:
      return &d.SCALEABLE;
    case Prop::kMoving:
      return &d.MOVING;
    case Prop::kScaleing:
      return &d.SCALEING;
    case Prop::kWidth:
      return &d.body.WIDTH;
    case Prop::kHeight:
      return &d.body.HEIGHT;
    default:
      return nullptr;
  }
}

int* widgetInt(PebblWidget& w, Prop p) {
  switch (p) {
    case Prop::kClicked:
      return &w.CLICKED;
    case Prop::kSelect:
      return &w.SELECT;
    case Prop::kCount:
      return &w.COUNT;
    case Prop::kHover:
      return &w.HOVER;
    case Prop::kReadOnly:
      return &w.READONLY;
    case Prop::kSelStart:
      return &w.SELSTART;
    case Prop::kSelEnd:
      return &w.SELEND;
    case Prop::kHide:
      return &w.HIDE;
    case Prop::kWidth:
      return &w.WIDTH;
    case Prop::kHeight:
      return &w.HEIGHT;
    case Prop::kScroll:
      return &w.SCROLL;
    case Prop::kAlign:
      return &w.ALIGN;
    case Prop::kXPos:
      return &w.XPOS;
    case Prop::kYPos:
      return &w.YPOS;
    default:
      return nullptr;
  }
}

double* widgetReal(PebblWidget& w, Prop p) {
  switch (p) {
    case Prop::kMinVal:
      return &w.MINVAL;
    case Prop::kMaxVal:
      return &w.MAXVAL;
    case Prop::kStep:
      return &w.STEP;
    default:
      return nullptr;
  }
}

vxl::StringValue* widgetText(PebblWidget& w, Prop p) {
  switch (p) {
    case Prop::kText:
      return &w.TEXT;
    case Prop::kType:
      return &w.TYPE;
    case Prop::kFilter:
      return &w.FILTER;
    case Prop::kTipText:
      return &w.TIPTEXT;
    default:
      return nullptr;
  }
}

vxl::StringValue dialogText(PebblDialog& d, Prop p) {
  switch (p) {
    case Prop::kFocus:
      return d.FOCUS;
    case Prop::kInkey:
      return d.INKEY;
    case Prop::kText:
      return d.body.TEXT;
    default:
      break;
  }
  if (const int* v = dialogInt(d, p)) return vxl::StringValue(*v);
  return "";
}

void setDialog(PebblDialog& d, Prop p, const vxl::StringValue& value) {
  switch (p) {
    case Prop::kFocus:
      d.FOCUS = value;
      return;
    case Prop::kInkey:
      d.INKEY = value;
      return;
    case Prop::kText:
      d.body.TEXT = value;
      return;
    case Prop::kMoving:
    case Prop::kScaleing:
      return;  // read only
    default:
      break;
  }
  if (int* v = dialogInt(d, p)) *v = vxl::ToInt(value);
}

vxl::StringValue widgetTextOf(PebblWidget& w, Prop p) {
  if (const vxl::StringValue* t = widgetText(w, p)) return *t;
  if (const int* v = widgetInt(w, p)) return vxl::StringValue(*v);
  if (const double* r = widgetReal(w, p)) return vxl::FloatText(*r);
  return "0";
}

void setWidget(PebblWidget& w, Prop p, const vxl::StringValue& value) {
  if (p == Prop::kXPos || p == Prop::kYPos) return;  // the layout's, read only
  if (vxl::StringValue* t = widgetText(w, p)) {
    *t = value;
  } else if (int* v = widgetInt(w, p)) {
    *v = vxl::ToInt(value);
  } else if (double* r = widgetReal(w, p)) {
    *r = vxl::ToFloat(value);
  }
}

}  // namespace

void pebbl_set(const vxl::StringValue& id, const vxl::StringValue& property,
               const vxl::StringValue& value) {
  PebblDialog& d = requiredTop();
  const Prop p = propertyOf(property);
  if (id.empty()) {
    setDialog(d, p, value);
    return;
  }
  const int slot = pebbl::find(d, id, true);
  setWidget(d.widgets[slot], p, value);
}

vxl::StringValue pebbl_get_text(const vxl::StringValue& id, const vxl::StringValue& property) {
  PebblDialog* d = pebbl::top();
  if (!d) return "";
  const Prop p = propertyOf(property);
  if (id.empty()) return dialogText(*d, p);
  const int slot = pebbl::find(*d, id, false);
  if (slot < 0) return "";
  return widgetTextOf(d->widgets[slot], p);
}

double pebbl_get(const vxl::StringValue& id, const vxl::StringValue& property) {
  PebblDialog* d = pebbl::top();
  if (!d) return 0;
  const Prop p = propertyOf(property);
  if (id.empty()) return vxl::ToFloat(dialogText(*d, p));
  const int slot = pebbl::find(*d, id, false);
  if (slot < 0) return 0;
  PebblWidget& w = d->widgets[slot];
  switch (p) {
    case Prop::kClicked:
    case Prop::kSelect:
    case Prop::kCount:
    case Prop::kSelStart:
    case Prop::kSelEnd:
      return *widgetInt(w, p);
    default:
      return vxl::ToFloat(widgetTextOf(w, p));
  }
}

// ---- [SECTION] widgets, links, items
// ----------------------------------------------------------------

namespace pebbl {

vxl::StringValue createWidget(const vxl::StringValue& id, const vxl::StringValue& text, int width,
                              int height) {
  PebblDialog& d = requiredTop();
  vxl::StringValue name = id;
  if (name.empty()) name = vxl::StringValue("iwdg%") + (d.widgets.Size() + 1);

  int fw = 0, fh = 0;
  fontMetrics(&fw, &fh);
  const int ch = state().controlHeight;
  if (width <= ch) {
    const int tw = pebbl_text_width(text) + fw;
    width = width > ch ? width : ch;
    width = width > tw ? width : tw;
  }
  if (height <= ch) {
    height = height > ch ? height : ch;
    height = height > fh + 6 ? height : fh + 6;
  }

  const int slot = find(d, name, true);
  PebblWidget& w = d.widgets[slot];
  w.id = name;
  w.WIDTH = width;
  w.HEIGHT = height;
  w.TYPE = "WIDGET";
  w.TEXT = text;
  return name;
}

}  // namespace pebbl

void pebbl_widget(const vxl::StringValue& id, const vxl::StringValue& text, int width, int height) {
  pebbl::createWidget(id, text, width, height);
}

void pebbl_hide(const vxl::StringValue& id, int hide) {
  PebblDialog& d = requiredTop();
  const int slot = pebbl::find(d, id, true);
  d.widgets[slot].HIDE = hide;
  if (d.widgets[slot].TYPE != "FRAME") return;

  // Everything from the frame to its matching unframe, nested frames included.
  // The unframe goes with them: left visible, it would close the enclosing
  // frame when this one is nested in another.
  int start = -1;
  for (int i = 0; i < d.order.Size(); ++i) {
    if (d.order[i].slot == slot) {
      start = i;
      break;
    }
  }
  if (start < 0) return;
  int depth = 0;
  for (int i = start; i < d.order.Size(); ++i) {
    PebblWidget& w = d.widgets[d.order[i].slot];
    if (i == start) {
      depth = 1;
    } else if (w.TYPE == "FRAME") {
      ++depth;
    } else if (w.TYPE == "UNFRAME") {
      --depth;
    }
    w.HIDE = hide;
    if (hide) w.CLICKED = 0;
    if (depth < 1) break;
  }
}

void pebbl_link(const vxl::StringValue& sourceId, const vxl::StringValue& sourceProperty,
                const vxl::StringValue& targetId, const vxl::StringValue& targetProperty) {
  PebblDialog& d = requiredTop();
  PebblLink link;
  link.sourceId = sourceId;
  link.targetId = targetId;
  link.sourceProperty = sourceProperty;
  link.targetProperty = targetProperty;
  d.links.Push(std::move(link));
}

vxl::StringValue pebbl_item(const vxl::StringValue& text, int index) {
  if (index < 0) return "";
  const char* p = text.c_str();
  const int n = text.length();
  int start = 0;
  for (int item = 0; item < index; ++item) {
    const void* bar =
        start < n ? std::memchr(p + start, '|', static_cast<size_t>(n - start)) : nullptr;
    if (!bar) return "";
    start = static_cast<int>(static_cast<const char*>(bar) - p) + 1;
  }
  const void* bar =
      start < n ? std::memchr(p + start, '|', static_cast<size_t>(n - start)) : nullptr;
  const int end = bar ? static_cast<int>(static_cast<const char*>(bar) - p) : n;
  return vxl::StringValue(p + start, end - start);
}

vxl::StringValue pebbl_item_of(const vxl::StringValue& id, int index) {
  PebblDialog* d = pebbl::top();
  if (!d) return "";
  const int slot = pebbl::find(*d, id, false);
  if (slot < 0) return "0";
  return pebbl_item(d->widgets[slot].TEXT, index);
}

// ---- [SECTION] user widgets and the error screen
// --------------------------------------------------

void pebbl_user_widget_plain(const vxl::StringValue& id, const vxl::StringValue& type, int width,
                             int height) {
  const vxl::StringValue name = pebbl::createWidget(id, "", width, height);
  PebblDialog& d = requiredTop();
  d.widgets[pebbl::find(d, name, false)].TYPE = type;
}

void pebbl_user_widget(const vxl::StringValue& id, const vxl::StringValue& type, PebblProc proc,
                       int width, int height) {
  const vxl::StringValue name = pebbl::createWidget(id, "", width, height);
  PebblDialog& d = requiredTop();
  PebblWidget& w = d.widgets[pebbl::find(d, name, false)];
  w.TYPE = type;
  w.callback = proc;
  if (proc) {
    vxl::StringValue info;
    pebbl_send(name, "INIT", info);
  }
}

void pebbl_send(const vxl::StringValue& id, const vxl::StringValue& message,
                vxl::StringValue& info) {
  PebblDialog* d = pebbl::top();
  if (!d) return;
  const int slot = pebbl::find(*d, id, false);
  if (slot < 0) return;
  const PebblProc proc = d->widgets[slot].callback;
  if (!proc) return;
  // Copies: the procedure may create widgets or dialogs and move the records.
  const vxl::StringValue name = id;
  const vxl::StringValue what = message;
  proc(name, what, info);
}

void pebbl::handleUser() {
  vxl::StringValue type;
  if (PebblDialog* d = pebbl::top()) {
    const int slot = pebbl::find(*d, pebbl::g_handling, false);
    if (slot >= 0) type = d->widgets[slot].TYPE;
  }
  pebbl::viewport(0, 0, 0, 0);
  vxl::SetAlphaMode(0);
  vxl::DrawRectangle(0, 0, 1024, 1024, 0x4080FF);
  pebbl::print("Must overwrite: pebbl_handle_user", 0, 0, 0);
  pebbl::print(vxl::StringValue("for item: ") + pebbl::g_handling, 0, 20, 0);
  pebbl::print(vxl::StringValue("type=") + type, 0, 40, 0);
  vxl::ShowScreen();

  // A key press and its release, then the end. Closing the window ends it
  // as well: nobody is left to press a key.
  auto anyKey = [] {
    for (int code = 1; code < 256; ++code) {
      if (vxl::Key(code)) return true;
    }
    return false;
  };
  bool quit = false;
  while (!quit && !anyKey()) {
    quit = vxl::PumpEvents() != 0;
    vxl::Sleep(10);
  }
  while (!quit && anyKey()) {
    quit = vxl::PumpEvents() != 0;
    vxl::Sleep(10);
  }
  vxl::End();
}

// ---- [SECTION] show
// -----------------------------------------------------------------------------------

namespace {

// With PEBBL_TRACE_LAYOUT set in the environment, the top dialog's placed
// widgets are printed whenever they change, so that a test driving the real
// program from outside can find them. Off by default and nearly free then.
void traceLayout(const PebblDialog& d) {
  static const bool enabled = std::getenv("PEBBL_TRACE_LAYOUT") != nullptr;
  if (!enabled) return;
  static std::string last;
  static int lastPushed = -1;
  std::string text = "pebbl layout: " + std::string(d.body.TEXT.view()) + "\n";
  for (int i = 0; i < d.widgets.Size(); ++i) {
    const PebblWidget& w = d.widgets[i];
    if (w.HIDE || w.WIDTH <= 0 || w.HEIGHT <= 0) continue;
    char line[96];
    std::snprintf(line, sizeof line, " %d %d %d %d %d\n", w.XPOS, w.YPOS, w.WIDTH, w.HEIGHT,
                  w.SELECT);
    text += "pebbl widget: " + std::string(w.id.view()) + line;
    int tx = 0, tw = 0;
    for (int t = 0; w.TYPE == "TAB" && pebbl::tabHeader(w, t, &tx, &tw); ++t) {
      std::snprintf(line, sizeof line, " %d %d %d\n", t, w.XPOS + tx, tw);
      text += "pebbl tab: " + std::string(w.id.view()) + line;
    }
  }
  // A dialog opened again with the same widgets is printed again too.
  if (text == last && lastPushed == g_dialogsPushed) return;
  last = text;
  lastPushed = g_dialogsPushed;
  std::fputs(text.c_str(), stdout);
  std::fputs("pebbl layout end\n", stdout);
  std::fflush(stdout);
}

}  // namespace

void pebbl_show(int onlyTop) {
  pebbl::State& s = state();
  const int n = s.dialogs.Size();
  if (n == 0) return;
  if (!onlyTop) {
    for (int i = 0; i < n - 1 && i < s.dialogs.Size(); ++i) pebbl::drawDialog(i, 0);
  }
  const int t = n - 1;
  if (t >= s.dialogs.Size()) return;
  pebbl::drawDialog(t, 1);
  if (t < s.dialogs.Size()) traceLayout(s.dialogs[t]);

  // Links of the dialog that was handled (a procedure may have closed it).
  if (t >= s.dialogs.Size()) return;
  for (int i = 0; i < s.dialogs[t].links.Size(); ++i) {
    const PebblLink link = s.dialogs[t].links[i];
    if (pebbl::topIndex() != t) break;
    pebbl_set(link.targetId, link.targetProperty,
              pebbl_get_text(link.sourceId, link.sourceProperty));
  }
}

void pebbl_lay_out() {
  pebbl::drawDialog(pebbl_dialog_count() - 1, 0);
}
