// Pebbl internals shared between the toolkit's own files: the process-wide
// state and the calls one concern makes into another (the dialog step into
// the layout, the input handlers and the kinds' drawing, the kinds into the
// drawing primitives, the scroll bar and the text flow). Nothing outside gui/
// includes this but the toolkit's own tests and benchmark.
//
// Naming: the public contract (gui/pebbl.h) is C-style, `pebbl_snake_case`
// functions and `Pebbl`-prefixed types. Everything internal lives in
// namespace `pebbl` and carries no prefix: functions lowerCamelCase
// (`pebbl::drawDialog`), types UpperCamelCase (`pebbl::LayoutPass`),
// constants kCamelCase. A file's own helpers sit in an anonymous namespace
// and are named the same way.
//
// References to dialogs and widgets are short-lived: creating a widget moves
// the widgets of its dialog, and a modal dialog (the deferred actions, the
// stock dialogs) grows the dialog stack and may move every dialog. Code that
// creates widgets or opens a modal dialog looks its records up again after.
//
// Index
//   [state]    the one process-wide state record
//   [model]    lookups (owned by model.cpp)
//   [drawing]  the dialog step, the layout, primitives, text flow (owned by
//              draw.cpp, layout.cpp, text_flow.cpp)
//   [input]    handlers (owned by input.cpp)
//   [kinds]    per-kind drawing and handling (owned by widgets.cpp, list_widgets.cpp)
#pragma once

#include "gui/pebbl.h"

namespace pebbl {

// ---- [state] -------------------------------------------------------------------------------
struct State {
  vxl::ArrayValue<PebblDialog> dialogs;  // last = top
  int controlHeight = 0;
  int caretColour = 0;
  int scrollBarSize = 0;
  double touchMode = 0.0;
  double keyboardOpen = 0.0;
  int kerning = 1;
  // Input across frames and dialogs.
  int buttonHeld = 0;
  int previousMouseX = 0;
  int previousMouseY = 0;
  int lastEditKey = 0;
  double lastEditTime = 0;
  // Mouse-rest tracker for tooltips.
  int restX = 0;
  int restY = 0;
  double restTime = 0;
  // -1 undecided, 0 / 1: whether gradients are drawn with per-vertex colours.
  int glGradient = -1;
  // The info text every "DRAW" message passes to user widgets.
  vxl::StringValue drawInfo;
  // Widget lookups by id since start (find), for the frame-cost figures.
  long long lookups = 0;
};
State& state();

// ---- [coordinates] -------------------------------------------------------------------------
// Sizes and positions are whatever the application wrote into properties:
// sums are taken in 64 bits and held within +-2^28, far outside any screen
// but far enough from the integer range that the runtime may add two of them.
constexpr long long kFar = 1LL << 28;
inline int sat(long long v) {
  return static_cast<int>(v < -kFar ? -kFar : (v > kFar ? kFar : v));
}

// ---- [model] -------------------------------------------------------------------------------
// The top dialog, or null when none is open.
PebblDialog* top();
// Stack index of the top dialog, -1 when none.
int topIndex();
// The widget's index in dialog.widgets, -1 when missing; with create a missing
// widget is inserted in sorted place with defaults, appended to the layout
// order and every order slot recomputed (so references into widgets move).
int find(PebblDialog& dialog, const vxl::StringValue& id, bool create);
// Font character width and height of the runtime's current font.
void fontMetrics(int* fw, int* fh);
struct Metrics {
  int fw = 0, fh = 0;
};
inline Metrics metrics() {
  Metrics m;
  fontMetrics(&m.fw, &m.fh);
  return m;
}
// The generic creation of pebbl_widget on the top dialog; returns the id used
// (an empty id becomes "iwdg%" + (widget count + 1)).
vxl::StringValue createWidget(const vxl::StringValue& id, const vxl::StringValue& text, int width,
                              int height);
// Names the widget about to be handled, for handleUser's error screen.
void setHandling(const vxl::StringValue& id);
// Reached for a widget of unknown TYPE without a procedure: shows an error
// screen, waits for a key and ends the program.
void handleUser();

// ---- [drawing] -----------------------------------------------------------------------------
// One dialog's step: frame, title bar, background, grip, scroll bar, the
// layout (handling each widget when handle is 1), tooltips, darkening when
// handle is 0, and the deferred action. `dialog` is its stack index; nothing
// outside the stack.
void drawDialog(int dialog, int handle);

// What stays the same for every widget of one dialog step's layout.
struct LayoutPass {
  int dialog = 0;     // stack index
  int handle = 0;     // 1: each widget handles input before it is drawn
  int spacing = 0;    // between widgets of a row and between rows
  int clipRight = 0;  // widgets are clipped to these edges of the client area
  int clipTop = 0;
  int clipBottom = 0;
  int mouseX = 0;
  int mouseY = 0;
  int edge = 0;     // left button: -1 went down this frame, 1 came up, 0 neither
  int tooltip = 0;  // 1: the mouse has rested long enough for tooltips
};

// Where the next widget goes in one area (the client area, or a frame's
// inside): the running position and the height of the row so far, inside an
// area that starts at leftMargin and is areaWidth wide (10000: as wide as it
// needs, for a frame that measures its width).
struct LayoutCursor {
  int x = 0;
  int y = 0;
  int rowHeight = 0;
  int areaWidth = 0;
  int leftMargin = 0;
};

// Places, handles and draws the layout entry *entry of the pass's dialog at
// the cursor and advances the cursor; a frame lays out the entries up to its
// unframe inside itself, and *entry moves past them. Returns 0 for an
// "UNFRAME" entry, 1 otherwise.
int layoutWidget(const LayoutPass& pass, LayoutCursor& at, int* entry);

// One-pixel outline without its four corner pixels.
void outline(int x, int y, int width, int height, int colour);
// Two-colour shaded box (a plain fill when the colours are equal).
void shade(int colour1, int colour2, double x, double y, double width, double height);
// Prints with the kerning setting; with shadow first at (x + 1, y) half transparent.
void print(const vxl::StringValue& text, double x, double y, int shadow);
// A sprite centred in a box, shrunk to fit when it is larger.
void fitSprite(int sprite, double x, double y, double width, double height);

// Scroll bar of a list, text field or dialog body, drawn with area width aw,
// visible height vh, page pg (rows or pixels) and top y0; nothing when
// scrollMax <= 0.
void drawScrollbar(PebblDialog& dialog, PebblWidget& widget, int aw, int vh, int pg, int y0);
// The text flow over a widget's TEXT: draws it from (x, y) in `width`
// (draw 1), measures its height (draw 0), or, with hitTest 1, returns the
// character index under the point (x, y) relative to the text origin.
int flowText(PebblDialog& dialog, PebblWidget& widget, int x, int y, int width, int draw,
             int hitTest);
// The same for a widget found by id in the dialog of stack index `dialog`
// (0 when either is missing).
int flowText(int dialog, const vxl::StringValue& widgetId, int x, int y, int width, int draw,
             int hitTest);
// Sets the runtime viewport; (0, 0, 0, 0) is the whole screen.
void viewport(int x, int y, int width, int height);

// ---- [input] -------------------------------------------------------------------------------
// Dialog moving (before the title bar is drawn) and resizing (after the
// background), each only when handling; may change x/y or width/height.
void handleMove(PebblDialog& dialog, int mouseX, int mouseY, int button1, int titleHeight);
void handleResize(PebblDialog& dialog, int mouseX, int mouseY, int button1, int clientTop,
                  int gripSize);
// Hover test and dispatch to the kind's handler (mouse relative to the
// widget's unclipped top-left corner). `dialog` is the stack index.
void handleWidget(int dialog, const vxl::StringValue& widgetId, int rx, int ry, int edge);
// Scroll bar drag; 1 when the widget has a scroll bar.
int handleScrollbar(PebblDialog& dialog, PebblWidget& widget, int sx, int sy, int visibleHeight);
// Mouse selection and keyboard editing of a text field.
void handleText(PebblDialog& dialog, PebblWidget& widget, int rx, int ry, int edge, int singleLine,
                int numbers);
// Runs and clears the dialog's pending modal action (end of the dialog step).
void runDeferred(int dialog);

// ---- [kinds] -------------------------------------------------------------------------------
// Draws the widget by its TYPE inside the current viewport, its top edge at y = off.
void drawKind(PebblDialog& dialog, PebblWidget& widget, int off);

// Shared conventions of the kinds (widgets.cpp).
// Row height of lists, combos and radio groups: max(fh, control height), at least 1.
int rowHeight();
// Where the header of tab `index` of a tab strip lies, from the strip's left
// edge, in the current font: false when the strip has no such tab.
bool tabHeader(const PebblWidget& w, int index, int* x, int* width);
// The items of a "|"-separated text, empty pieces dropped; returns their number.
int splitItems(const vxl::StringValue& text, vxl::ArrayValue<vxl::StringValue>& out);
// The longest item of a "|"-separated text, in characters.
int longestItem(const vxl::StringValue& text);
// "SPR_B" + n names sprite slot n: the slot, or -1 for any other text and for
// numbers that are no sprite slot (those texts are shown as plain text).
int spriteOf(const vxl::StringValue& text);
// "SPR_C" + colour: true and the colour, false for any other text and for
// numbers that are no colour value.
bool colourOf(const vxl::StringValue& text, int* colour);
// Asks for a modal action at the end of the dialog step (a later request of the
// same frame wins).
void requestAction(PebblDialog& dialog, PebblAction action, const vxl::StringValue& id);

// Kind handlers called by handleWidget after the hover test; the edge is 0
// when the mouse is not over the widget. Static texts, buttons, sliders,
// checkboxes, radio groups and tabs: widgets.cpp; lists, combos and file
// widgets: list_widgets.cpp.
void handleButton(PebblDialog& dialog, PebblWidget& widget, int edge);
void handleSlider(PebblDialog& dialog, PebblWidget& widget, int rx, int ry, int edge);
void handleCheckbox(PebblWidget& widget, int edge);
void handleRadio(PebblWidget& widget, int rx, int ry, int edge);
// May show and hide tab pages; look records up again after it.
void handleTab(PebblDialog& dialog, const vxl::StringValue& widgetId, int rx, int ry, int edge);
void handleList(PebblDialog& dialog, PebblWidget& widget, int rx, int ry, int edge);
void handleCombo(PebblDialog& dialog, PebblWidget& widget, int edge);
void handleFile(PebblDialog& dialog, PebblWidget& widget, int edge);

// A combo's drop-down list as a modal loop: the chosen index, or -1.
int comboPopup(int x, int y, int width, int maxHeight, const vxl::StringValue& items, int selected);

// Drawing of the list and text kinds (list_widgets.cpp), called by drawKind.
void drawList(PebblDialog& dialog, PebblWidget& widget, int off);
void drawCombo(PebblDialog& dialog, PebblWidget& widget, int off);
void drawTextField(PebblDialog& dialog, PebblWidget& widget, int off);
void drawFile(PebblDialog& dialog, PebblWidget& widget, int off);

}  // namespace pebbl
