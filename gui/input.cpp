// Pebbl input handling: only the top dialog takes input, once per frame,
// inside its dialog step. This file moves and resizes the dialog, drags scroll
// bars, runs the hover test and hands each widget to its kind's handler,
// keeps the keyboard focus and mouse capture in the dialog's FOCUS, edits
// text fields from the keyboard, moves the focus with Tab, and runs the modal
// actions (colour picker, on-screen keyboard, combo drop-down, file picker)
// that handlers ask for, at the end of the dialog step.
//
// "The left button is held" means the button state of the current handled
// frame, which the dialog step keeps in state().buttonHeld after working out
// the press/release edge.
//
// Index
//   [dialog]     handleMove, handleResize
//   [scrollbar]  handleScrollbar
//   [dispatch]   handleWidget
//   [focus]      pebbl_set_focus, pebbl_advance_focus
//   [text]       handleText and its 150 ms key repeat
//   [deferred]   runDeferred
#include "runtime/input/input.h"

#include <algorithm>

#include "gui/pebbl_internal.h"
#include "runtime/core/clock.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw.h"

namespace pebbl {
namespace {

// A held editing key acts again only after this many milliseconds.
constexpr double kKeyRepeatMs = 150;

bool inside(long long x, long long y, long long bx, long long by, long long bw, long long bh) {
  return x >= bx && x < bx + bw && y >= by && y < by + bh;
}

PebblDialog* dialogAt(int index) {
  State& s = state();
  if (index < 0 || index >= s.dialogs.Size()) return nullptr;
  return &s.dialogs[index];
}

}  // namespace

// ---- [dialog] ------------------------------------------------------------------------------

void handleMove(PebblDialog& dialog, int mouseX, int mouseY, int button1, int titleHeight) {
  const State& s = state();
  if (!button1) dialog.MOVING = 0;
  const bool overTitle =
      inside(mouseX, mouseY, dialog.XPOS, dialog.YPOS, dialog.body.WIDTH, titleHeight);
  if (button1 && (overTitle || dialog.MOVING == 1) && dialog.FOCUS.empty()) {
    // The dialog follows the mouse by its movement since the previous frame.
    dialog.MOVING = 1;
    dialog.XPOS = std::max(0, sat(0LL + dialog.XPOS + mouseX - s.previousMouseX));
    dialog.YPOS = std::max(0, sat(0LL + dialog.YPOS + mouseY - s.previousMouseY));
  } else if (button1 && overTitle) {
    // A field or a capture holds the focus: this press only takes it away,
    // the drag starts with the next frame.
    dialog.FOCUS = "";
  }
}

void handleResize(PebblDialog& dialog, int mouseX, int mouseY, int button1, int clientTop,
                  int gripSize) {
  const State& s = state();
  if (!button1) dialog.SCALEING = 0;
  const int w = dialog.body.WIDTH, hh = dialog.body.HEIGHT;
  const bool overGrip = inside(mouseX, mouseY, 0LL + dialog.XPOS + w - gripSize - 4,
                               0LL + clientTop + hh - gripSize - 4, gripSize + 4LL, gripSize + 4LL);
  if (button1 && (overGrip || dialog.SCALEING == 1)) {
    dialog.SCALEING = 1;
    dialog.body.HEIGHT = std::max(0, sat(0LL + hh + mouseY - s.previousMouseY));
    dialog.body.WIDTH = std::max(0, sat(0LL + w + mouseX - s.previousMouseX));
  }
}

// ---- [scrollbar] ---------------------------------------------------------------------------

int handleScrollbar(PebblDialog& dialog, PebblWidget& w, int sx, int sy, int visibleHeight) {
  if (w.scrollMax <= 0) {
    w.SCROLL = 0;
    w.scrollMax = 0;
    return 0;
  }
  // Clamped from both sides: SCROLL may have been set to anything, -1 included.
  w.SCROLL = std::clamp(w.SCROLL, 0, w.scrollMax);
  const vxl::StringValue capture = vxl::StringValue("SB") + w.id;
  const bool dragged = dialog.FOCUS == capture;
  const bool held = state().buttonHeld != 0;
  int fw = 0, fh = 0;
  fontMetrics(&fw, &fh);
  const int bw = std::max(fw, state().scrollBarSize);
  if (!dragged && (!held || !inside(sx, sy, w.WIDTH - bw, 0, bw, visibleHeight))) return 1;
  dialog.FOCUS = capture;
  const int thumb = std::max(2, visibleHeight / w.scrollMax);
  if (visibleHeight - thumb <= 0) {
    w.SCROLL = 0;
  } else {
    const long long at = static_cast<long long>(sy) * w.scrollMax / (visibleHeight - thumb);
    w.SCROLL = static_cast<int>(std::max<long long>(0, std::min<long long>(w.scrollMax, at)));
  }
  if (!held) dialog.FOCUS = "";  // the capture ends with the release
  return 1;
}

// ---- [dispatch] ----------------------------------------------------------------------------

void handleWidget(int dialogIndex, const vxl::StringValue& widgetId, int rx, int ry, int edge) {
  PebblDialog* d = dialogAt(dialogIndex);
  if (!d) return;
  const int i = find(*d, widgetId, false);
  if (i < 0) return;
  PebblWidget& w = d->widgets[i];
  // The unclipped rectangle: a widget partly scrolled out still reacts there.
  if (rx >= 0 && rx < w.WIDTH && ry >= 0 && ry < w.HEIGHT) {
    w.HOVER = 1;
  } else {
    w.HOVER = 0;
    edge = 0;
  }
  const vxl::StringValue& t = w.TYPE;
  if (t == "SPACER" || t == "FRAME" || t == "UNFRAME") return;
  if (t == "WIDGET") {
    w.CLICKED = edge == 1;
  } else if (t == "BUTTON") {
    handleButton(*d, w, edge);
  } else if (t == "SLIDER") {
    handleSlider(*d, w, rx, ry, edge);
  } else if (t == "RADIO") {
    handleRadio(w, rx, ry, edge);
  } else if (t == "CHECKBOX") {
    handleCheckbox(w, edge);
  } else if (t == "FILE") {
    handleFile(*d, w, edge);
  } else if (t == "LIST") {
    handleList(*d, w, rx, ry, edge);
  } else if (t == "TAB") {
    const vxl::StringValue id = w.id;
    handleTab(*d, id, rx, ry, edge);
  } else if (t == "COMBO") {
    handleCombo(*d, w, edge);
  } else if (t == "SINGLETEXT") {
    handleText(*d, w, rx, ry, edge, 1, 0);
  } else if (t == "NUMBERTEXT") {
    handleText(*d, w, rx, ry, edge, 1, 1);
  } else if (t == "TEXT") {
    handleText(*d, w, rx, ry, edge, 0, 0);
  } else if (w.callback) {
    w.CLICKED = edge == 1;
    if (w.CLICKED) {
      vxl::StringValue info = vxl::FormatNumber(4, 0, rx) + "," + vxl::FormatNumber(4, 0, ry) +
                              "," + vxl::FormatNumber(2, 0, 1);
      const vxl::StringValue id = w.id;  // the procedure may move the record
      pebbl_send(id, "CLICKED", info);
    }
  } else {
    pebbl::handleUser();
  }
}

}  // namespace pebbl

// ---- [focus] -------------------------------------------------------------------------------

void pebbl_set_focus(const vxl::StringValue& id) {
  PebblDialog* d = pebbl::top();
  if (!d) return;
  d->FOCUS = id;
  if (id.empty()) return;
  const int i = pebbl::find(*d, id, false);
  if (i < 0) return;
  PebblWidget& w = d->widgets[i];
  if (w.TYPE == "TEXT") {
    w.SELSTART = 0;
    w.SELEND = 0;
  } else if (w.TYPE == "SINGLETEXT" || w.TYPE == "NUMBERTEXT") {
    // Everything selected, so typing replaces it.
    w.SELSTART = 0;
    w.SELEND = w.TEXT.length();
  }
}

void pebbl_advance_focus(int direction) {
  PebblDialog* d = pebbl::top();
  if (!d) return;
  // Text fields in id order (the order of `widgets`), not in layout order;
  // hidden and read-only ones count too.
  const int count = d->widgets.Size();
  const int cur = d->FOCUS.empty() ? -1 : pebbl::find(*d, d->FOCUS, false);
  int first = -1, last = -1, next = -1, before = -1;
  for (int i = 0; i < count; ++i) {
    const vxl::StringValue& t = d->widgets[i].TYPE;
    if (t != "TEXT" && t != "SINGLETEXT" && t != "NUMBERTEXT") continue;
    if (first < 0) first = i;
    last = i;
    if (cur >= 0 && i > cur && next < 0) next = i;
    if (cur >= 0 && i < cur) before = i;
  }
  if (cur < 0) before = last;
  int target = direction >= 0 ? (next >= 0 ? next : first) : (before >= 0 ? before : last);
  if (target < 0) target = cur;
  if (target < 0) return;
  const vxl::StringValue id = d->widgets[target].id;
  pebbl_set_focus(id);
}

namespace pebbl {

// ---- [text] --------------------------------------------------------------------------------

namespace {

// The character under a point of the flowed text, as a caret position inside
// the text: the flow may answer one past the end.
int hitTest(PebblDialog& d, PebblWidget& w, int x, int y, int width) {
  return std::clamp(flowText(d, w, x, y, width, 0, 1), 0, w.TEXT.length());
}

bool numberChar(const vxl::StringValue& c) {
  if (c.length() != 1) return false;
  const unsigned char b = c[0];
  return (b >= '0' && b <= '9') || b == '.' || b == 'e' || b == '-';
}

}  // namespace

void handleText(PebblDialog& d, PebblWidget& w, int rx, int ry, int edge, int singleLine,
                int numbers) {
  State& s = state();
  int fw = 0, fh = 0;
  fontMetrics(&fw, &fh);
  const int lineH = std::max(1, fh);

  // 1-2: how far the text scrolls, and its scroll bar.
  int tw = w.WIDTH - fw;
  if (w.scrollMax != 0) tw -= std::max(fw, s.scrollBarSize);
  const int textHeight = flowText(d, w, 0, 0, tw, 0, 0);
  w.scrollMax = std::max(0, (textHeight - w.HEIGHT) / lineH);
  if (w.scrollMax != 0) ++w.scrollMax;
  const int sb = handleScrollbar(d, w, rx, ry, w.HEIGHT);

  // 3: the mouse.
  if (rx >= 0 && rx < w.WIDTH - sb * 1.5 * fw && ry >= 0 && ry < w.HEIGHT) {
    if (edge == 1 && d.FOCUS != w.id) {
      const vxl::StringValue id = w.id;
      pebbl_set_focus(id);
      if (w.READONLY == 0 && s.keyboardOpen == 0 && s.touchMode != 0) {
        // On a touch screen the on-screen keyboard edits the text instead.
        requestAction(d, PebblAction::kKeyboard, id);
        pebbl_set_focus("");
      }
    } else if (edge != 0 || s.buttonHeld) {
      // Pressing sets the caret, dragging or releasing extends the selection.
      const int p = hitTest(d, w, rx, ry + fh * w.SCROLL, tw);
      if (edge == -1) w.SELSTART = p;
      w.SELEND = p;
    }
  }

  // 4: the keyboard, while the field has the focus.
  if (d.FOCUS != w.id) return;
  const double now = vxl::Timer();
  vxl::StringValue c;
  int gateKey = 0;
  if (!d.INKEY.empty()) {
    c = d.INKEY;
    d.INKEY = "";
  } else {
    c = vxl::NextTypedChar();
    gateKey = now - s.lastEditTime > kKeyRepeatMs ? 0 : s.lastEditKey;
  }
  bool backspace = false;
  if (c == "\t") c = "";
  if (c == "\b") {
    c = "";
    backspace = true;
  }

  int v = 0, h = 0;
  bool del = false, tab = false, shift = false;
  if (!(gateKey != 0 && vxl::Key(gateKey))) {
    v = vxl::Key(vxl::kKeyDown) - vxl::Key(vxl::kKeyUp);
    h = vxl::Key(vxl::kKeyRight) - vxl::Key(vxl::kKeyLeft);
    del = vxl::Key(vxl::kKeyDelete) != 0;
    tab = vxl::Key(vxl::kKeyTab) != 0;
    backspace = backspace || vxl::Key(vxl::kKeyBackspace) != 0;
    shift = vxl::Key(vxl::kKeyLeftShift) || vxl::Key(vxl::kKeyRightShift);
    // Copy and paste are recognised, but there is no clipboard to use.
    const bool control = vxl::Key(vxl::kKeyLeftControl) != 0;
    const bool copyPaste = control && (vxl::Key(vxl::kKeyC) || vxl::Key(vxl::kKeyV));
    int key = 0;
    if (v > 0) key = vxl::kKeyDown;
    if (v < 0) key = vxl::kKeyUp;
    if (h < 0) key = vxl::kKeyLeft;
    if (h > 0) key = vxl::kKeyRight;
    if (del) key = vxl::kKeyDelete;
    if (tab) {
      key = vxl::kKeyTab;
      c = " ";
    }
    if (backspace) key = vxl::kKeyBackspace;
    if (copyPaste) key = vxl::kKeyLeftControl;
    // Home and End aim the caret at the start or end of its line through a
    // vertical move of zero lines; single-line fields have no such move.
    if (vxl::Key(vxl::kKeyHome)) {
      w.caretX = 0;
      if (!singleLine) {
        w.caretY += fh;
        v = -1;
      }
      key = vxl::kKeyHome;
    }
    if (vxl::Key(vxl::kKeyEnd)) {
      w.caretX = w.WIDTH;
      if (!singleLine) {
        w.caretY += fh;
        v = -1;
      }
      key = vxl::kKeyEnd;
    }
    s.lastEditKey = key;
    s.lastEditTime = now;
  }

  if (w.READONLY != 0) {
    c = "";
    backspace = del = tab = false;
  }
  if (singleLine) {
    if (c == "\n" || c == "\r") c = "";
    v = 0;
    if (tab) {
      pebbl_advance_focus(shift ? -1 : 1);
      return;
    }
  }
  if (numbers && !numberChar(c)) c = "";

  if (!c.empty() || del || backspace || h != 0 || v != 0) {
    const int length = w.TEXT.length();
    // The selection may come from anywhere (-1 after FOCUS was set directly,
    // past the end of a shortened TEXT): clamped before it cuts the text.
    const int start = std::clamp(w.SELSTART, 0, length);
    int caret = std::clamp(w.SELEND, 0, length);
    if (shift && (h != 0 || v != 0)) {
      caret += h;
      if (v != 0) caret = hitTest(d, w, w.caretX, v * fh + w.caretY, tw);
      w.SELEND = std::clamp(caret, 0, length);
    } else {
      vxl::StringValue text = w.TEXT;
      int q = start;
      if (start != caret && (del || backspace || !c.empty())) {
        const int lo = std::min(start, caret), hi = std::max(start, caret);
        text = vxl::Mid(text, 0, lo) + vxl::Mid(text, hi, -1);
        q = lo;
        del = backspace = false;
      }
      vxl::StringValue left = vxl::Mid(text, 0, q), right = vxl::Mid(text, q, -1);
      q += h;
      if (v != 0) q = hitTest(d, w, w.caretX, v * fh + w.caretY, tw);
      if (del) right = vxl::Mid(right, 1, -1);
      if (backspace) {
        if (!left.empty()) left.Truncate(left.length() - 1);
        --q;
      }
      if (!c.empty()) {
        left += c;
        q += c.length();
      }
      text = left + right;
      q = std::clamp(q, 0, text.length());
      w.SELSTART = q;
      w.SELEND = q;
      w.TEXT = text;
    }
  }

  // The view follows the caret by one line per frame.
  if (fh * w.SCROLL + w.HEIGHT < fh + w.caretY && w.SCROLL < w.scrollMax) ++w.SCROLL;
  if (w.caretY - fh < fh * w.SCROLL && w.SCROLL >= 1) --w.SCROLL;
}

// ---- [deferred] ----------------------------------------------------------------------------

void runDeferred(int dialogIndex) {
  PebblDialog* d = dialogAt(dialogIndex);
  if (!d) return;
  const PebblAction action = d->pendingAction;
  d->pendingAction = PebblAction::kNone;
  if (action == PebblAction::kNone) return;
  const vxl::StringValue id = d->pendingId;
  const int i = find(*d, id, false);
  if (i < 0) return;
  // Each action runs a modal dialog, which grows the dialog stack: the records
  // are looked up again after it.
  auto widget = [&]() -> PebblWidget* {
    PebblDialog* again = dialogAt(dialogIndex);
    if (!again) return nullptr;
    const int k = find(*again, id, false);
    return k < 0 ? nullptr : &again->widgets[k];
  };
  const PebblWidget w = d->widgets[i];
  switch (action) {
    case PebblAction::kColourPicker: {
      const int colour = pebbl_colour_dialog(vxl::ToInt(vxl::Mid(w.TEXT, 5, -1)));
      if (PebblWidget* after = widget()) {
        after->TEXT = vxl::StringValue("SPR_C") + colour;
        after->CLICKED = 1;
      }
      break;
    }
    case PebblAction::kKeyboard: {
      const bool single = w.TYPE == "SINGLETEXT" || w.TYPE == "NUMBERTEXT";
      const vxl::StringValue text =
          pebbl_keyboard(w.TEXT, 0, 0.0, single ? 1 : 0, w.TYPE == "NUMBERTEXT" ? 1 : 0);
      if (PebblWidget* after = widget()) after->TEXT = text;
      break;
    }
    case PebblAction::kComboList: {
      int sw = 0, sh = 0;
      vxl::ScreenSize(&sw, &sh);
      const int chosen = pebbl::comboPopup(std::min(sw - 16, w.XPOS), w.YPOS, w.WIDTH,
                                           std::max(16, sh - w.YPOS), w.TEXT, w.SELECT);
      if (PebblWidget* after = widget(); after && chosen >= 0) {
        after->SELECT = chosen;
        after->CLICKED = 1;
      }
      break;
    }
    case PebblAction::kFilePicker: {
      const vxl::StringValue path = pebbl_file_dialog(1, w.FILTER, 0);
      if (PebblWidget* after = widget()) after->TEXT = path;
      break;
    }
    default:
      break;
  }
}

}  // namespace pebbl
