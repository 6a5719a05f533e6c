// Pebbl: the polled, property-driven GUI toolkit of Quarx.
//
// An application pushes a dialog, creates its widgets one after the other (the
// creation order is the layout order), then once per frame calls pebbl_show
// and reads widget properties back (CLICKED, SELECT, TEXT ...) to decide what
// to do; it presents the frame itself. Widgets are addressed by text ids,
// properties by upper-case names, values pass as text. Dialogs stack: only
// the top one takes input, the ones below are drawn darkened.
//
// This header is the toolkit's whole public contract, grouped by concern.
// Each entry says what a caller may rely on. All state is process-wide and
// lives in the toolkit's .cpp files; everything runs on the main thread.
//
// Index
//   [settings]  control height, caret colour, touch mode, kerning
//   [model]     records, dialog stack, properties, generic widgets, links, items
//   [drawing]   laying a dialog out ahead of its first frame, text measure
//   [input]     focus
//   [kinds]     static texts, spacers, frames, buttons, sliders, checkboxes,
//               radio groups, tabs, user widgets
//   [lists]     lists, combos, text fields, file widgets
//   [stock]     message box, on-screen keyboard, file picker, colour picker
//   [busy]      the busy indicator shown while the program loads
#pragma once

#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

// ---- [settings] ---------------------------------------------------------------------------
// Minimum height of controls and the automatic-size threshold (16 when a
// dialog is pushed while it is below 1; the game sets 24).
void pebbl_set_control_height(int height);
int pebbl_control_height();
// Colour of the text caret (red + 256 green + 65536 blue).
void pebbl_set_caret_colour(int colour);
int pebbl_caret_colour();
// Width of scroll bars (20, or 30 on handheld platforms; set at the first push).
int pebbl_scroll_bar_size();
// Non-zero: focusing an editable text field opens the on-screen keyboard.
void pebbl_set_touch_mode(double mode);
double pebbl_touch_mode();
// 1.0 while the on-screen keyboard runs (a second one is not opened).
double pebbl_keyboard_open();
// Kerning flag passed to every toolkit print and text measurement (1 at start).
void pebbl_set_kerning(int flag);
int pebbl_kerning();

// ---- [model] -----------------------------------------------------------------------------
// A user widget's message procedure: (widget id, message, info it may change).
// Messages: "INIT", "DRAW", "CLICKED", "DESTROY".
using PebblProc = void (*)(const vxl::StringValue& id, const vxl::StringValue& message,
                           vxl::StringValue& info);

struct PebblWidget {
  vxl::StringValue id;
  vxl::StringValue TYPE;
  vxl::StringValue TEXT;
  int XPOS = 0;  // where the layout placed it last frame, after clipping
  int YPOS = 0;
  int WIDTH = 0;  // 10000: the whole remaining width (frames, tabs)
  int HEIGHT = 0;
  int HOVER = 0;  // radio groups and lists: the hovered row, -1 none
  int HIDE = 0;
  vxl::StringValue FILTER;
  vxl::StringValue TIPTEXT;  // lines separated by "\n"
  int CLICKED = 0;
  int SELECT = 0;  // -1: none (lists, combos, radios) or not yet initialised (tabs)
  int COUNT = 0;
  int READONLY = 0;
  int SELSTART = 0;
  int SELEND = 0;  // the caret
  double MINVAL = 0.0;
  double MAXVAL = 1.0;
  double STEP = 0.01;
  int SCROLL = 0;
  int scrollMax = 0;
  int caretX = 0;
  int caretY = 0;
  int ALIGN = -1;  // -1 left, 0 centred, 1 or more right
  PebblProc callback = nullptr;
};

struct PebblLink {
  vxl::StringValue sourceId;
  vxl::StringValue targetId;
  vxl::StringValue sourceProperty;
  vxl::StringValue targetProperty;
};

// One entry of the layout order: a widget id and its current index in `widgets`.
struct PebblEntry {
  vxl::StringValue id;
  int slot = 0;
};

// A modal dialog a widget asked for, run at the end of its dialog's step.
enum class PebblAction {
  kNone = 0,
  kColourPicker = 1,  // a colour button: pebbl_colour_dialog
  kKeyboard = 2,      // a text field while touch mode is on: pebbl_keyboard
  kComboList = 3,     // a combo: its drop-down list
  kFilePicker = 4,    // a file widget: pebbl_file_dialog
};

struct PebblDialog {
  vxl::StringValue FOCUS;  // focused (or mouse-capturing) widget id, "" none
  int MOVEABLE = 0;
  int MOVING = 0;
  int SCALEABLE = 0;
  int SCALEING = 0;
  int COL_BRIGHT = 0xFFFFFF;
  int COL_NORM = 0xC0C0C0;
  int COL_HOVER_BRIGHT = 0xFFF0A0;
  int COL_HOVER_NORM = 0xFF9040;
  vxl::StringValue INKEY;  // injected keyboard input a text field consumes
  int XPOS = 0;
  int YPOS = 0;
  int frameX = 0;  // outer rectangle drawn last frame, title bar included
  int frameY = 0;
  int frameWidth = 0;
  int frameHeight = 0;
  int contentHeight = 0;
  PebblAction pendingAction = PebblAction::kNone;
  vxl::StringValue pendingId;
  PebblWidget body;  // TEXT = title, WIDTH/HEIGHT = client size, SCROLL/scrollMax
  vxl::ArrayValue<PebblLink> links;
  vxl::ArrayValue<PebblWidget> widgets;  // sorted by id, byte-wise
  vxl::ArrayValue<PebblEntry> order;     // creation order = layout order
};

// Opens a new top dialog at (x, y) with a client area of width x height,
// clamped to the screen, centred when `centre` is non-zero; its colours are
// copied from the bottom dialog.
void pebbl_push_dialog(int x, int y, int width, int height, int centre);
// Closes the top dialog (user widgets get "DESTROY"); nothing when none is open.
void pebbl_pop_dialog();
// Number of open dialogs.
int pebbl_dialog_count();
// Read access to an open dialog (0 = bottom); null outside 0 ... count - 1.
const PebblDialog* pebbl_dialog(int index);
// Draws every dialog (the ones below the top darkened unless onlyTop is set)
// and handles input for the top one for one frame, then applies its links and
// runs any modal action a widget asked for. Does not present the frame.
void pebbl_show(int onlyTop);
// Properties: an empty id addresses the top dialog. Writing to a widget id that
// does not exist creates it (empty TYPE). Unknown names read "0" (widget) or
// "" (dialog) and are ignored when written; missing widgets read "" / 0.
void pebbl_set(const vxl::StringValue& id, const vxl::StringValue& property,
               const vxl::StringValue& value);
vxl::StringValue pebbl_get_text(const vxl::StringValue& id, const vxl::StringValue& property);
double pebbl_get(const vxl::StringValue& id, const vxl::StringValue& property);
// Creates (or re-initialises in place) a static text; the base of every kind.
// A size at most the control height is chosen from the text and font; an
// empty id becomes "iwdg%" + (widget count + 1).
void pebbl_widget(const vxl::StringValue& id, const vxl::StringValue& text, int width, int height);
// Sets HIDE; a frame hides or shows everything up to its matching unframe.
void pebbl_hide(const vxl::StringValue& id, int hide);
// After every handled frame the source property is copied into the target.
void pebbl_link(const vxl::StringValue& sourceId, const vxl::StringValue& sourceProperty,
                const vxl::StringValue& targetId, const vxl::StringValue& targetProperty);
// Moves and resizes the top dialog (when width and height are at least 1) and
// clears every widget's hover state and one-frame CLICKED.
void pebbl_resize_dialog(int x, int y, int width, int height);
void pebbl_centre_dialog();
// 1 when the rectangle overlaps the top dialog's last drawn outer rectangle.
int pebbl_over_dialog(int x, int y, int width, int height);
// A widget of any other TYPE with a message procedure ("INIT" is sent at once).
void pebbl_user_widget(const vxl::StringValue& id, const vxl::StringValue& type, PebblProc proc,
                       int width, int height);
void pebbl_user_widget_plain(const vxl::StringValue& id, const vxl::StringValue& type, int width,
                             int height);
// Calls the widget's procedure, if it has one.
void pebbl_send(const vxl::StringValue& id, const vxl::StringValue& message,
                vxl::StringValue& info);
// The index-th "|"-separated item of a text ("" outside); of a widget's TEXT
// ("0" for a missing widget, "" with no dialog open).
vxl::StringValue pebbl_item(const vxl::StringValue& text, int index);
vxl::StringValue pebbl_item_of(const vxl::StringValue& id, int index);

// ---- [drawing] ---------------------------------------------------------------------------
// Lays the top dialog out once without handling input, drawn darkened into
// the frame to come, so that sizes the toolkit settles while laying out can
// be read back before the first pebbl_show. Nothing when no dialog is open.
void pebbl_lay_out();
// The width of a text as the toolkit prints it (with the kerning setting).
int pebbl_text_width(const vxl::StringValue& text);

// ---- [input] -----------------------------------------------------------------------------
// Sets FOCUS; a multi-line field gets the caret at 0, a single-line one all
// its text selected. "" removes the focus.
void pebbl_set_focus(const vxl::StringValue& id);
// Moves the focus to the next (direction >= 0) or previous text field in id order.
void pebbl_advance_focus(int direction);

// ---- [kinds] -----------------------------------------------------------------------------
// A spacer of exactly width x height ("ID_SPACER_" + widgets before it); one at
// least as wide as the area breaks the line.
void pebbl_spacer(int width, int height);
// A box grouping the widgets up to the matching pebbl_unframe; width 0 is
// measured in the first frame. "" ids become "frm" + (widget count + 1).
void pebbl_frame(const vxl::StringValue& id, const vxl::StringValue& caption, int width);
void pebbl_unframe();
// Caption, "SPR_B" + sprite number, or "SPR_C" + colour; size 0 chosen.
void pebbl_button(const vxl::StringValue& id, const vxl::StringValue& text, int width, int height);
void pebbl_slider(const vxl::StringValue& id, double value, int width, int height);
void pebbl_checkbox(const vxl::StringValue& id, const vxl::StringValue& text, int width,
                    int height);
// Items separated by "|".
void pebbl_radio(const vxl::StringValue& id, const vxl::StringValue& items, int width);
// Tabs separated by "|", each "caption,pageId,pageId...".
void pebbl_tab(const vxl::StringValue& id, const vxl::StringValue& tabs, int height);
// Shows the pages of tab `index` and hides the others.
void pebbl_select_tab(const vxl::StringValue& id, int index);
// A row of sprite buttons, all as large as the largest sprite, then a line break.
void pebbl_sprite_buttons(const vxl::ArrayValue<vxl::StringValue>& ids,
                          const vxl::ArrayValue<double>& sprites);

// ---- [lists] -----------------------------------------------------------------------------
void pebbl_list(const vxl::StringValue& id, const vxl::StringValue& items, int width, int height);
void pebbl_combo(const vxl::StringValue& id, const vxl::StringValue& items, int width, int height);
void pebbl_text(const vxl::StringValue& id, const vxl::StringValue& text, int width, int height);
void pebbl_single_text(const vxl::StringValue& id, const vxl::StringValue& text, int width);
void pebbl_number_text(const vxl::StringValue& id, const vxl::StringValue& text, int width);
void pebbl_file(const vxl::StringValue& id, const vxl::StringValue& text,
                const vxl::StringValue& filter, int width, int height);
void pebbl_list_insert(const vxl::StringValue& id, const vxl::StringValue& item, int index);
void pebbl_list_delete(const vxl::StringValue& id, int index);

// ---- [stock] -----------------------------------------------------------------------------
// Modal dialogs with their own frame loops; each leaves the stack as it found it.
// 1 for "yes"/"OK", 0 for "no".
int pebbl_msgbox(const vxl::StringValue& text, int yesNo, const vxl::StringValue& title);
// The edited text, or the given text when cancelled.
vxl::StringValue pebbl_keyboard(const vxl::StringValue& text, int accents, double fullScreen,
                                int singleLine, int numbers);
// Full path of the chosen file, or "" (open 1: an existing file; 0: save).
vxl::StringValue pebbl_file_dialog(int open, const vxl::StringValue& filter, int clearTwice);
// The chosen colour, or the given one when cancelled.
int pebbl_colour_dialog(int colour);

// ---- [busy] the busy indicator -------------------------------------------------------
// running != 0: draws at most one frame of the indicator per 16.7 ms and
// presents it: the screen as it was at the first call after a stop (grabbed
// into `sprite`, or into any free sprite for -1), darkened to half, with five
// grey bars pulsing in the middle. Calls in between return without drawing, so
// a loader may call it after every item. Without a free sprite the bars are
// drawn over black.
// running == 0: stops it and frees the held screen picture; the next running
// call grabs the screen afresh.
void pebbl_busy(int running, int sprite);
