// Pebbl's four ready-made modal dialogs: the message box, the on-screen
// keyboard, the file picker and the colour picker.
//
// Each one pushes a dialog of its own, builds it from the toolkit's ordinary
// widgets, runs its own frame loop (pebbl_show, then the runtime's
// show-screen) until one of its buttons is clicked, pops the dialog and
// returns. The widget ids they create are part of their interface. Captions
// follow the runtime's "LOCALE" answer; every text is ISO 8859-1.
//
// Everything a dialog shows that comes from outside (the message, the edited
// text, file and folder names) is treated as plain data: the file picker keeps
// the real names beside the list it shows, so a name holding "|" or starting
// like a sprite or colour text is never taken for one.
//
// Index
//   [helpers]   property shorthands, clearing the top dialog, the locale
//   [msgbox]    pebbl_msgbox
//   [keyboard]  pebbl_keyboard and its key pages
//   [file]      pebbl_file_dialog
//   [colour]    pebbl_colour_dialog
#include <algorithm>
#include <cstdio>

#include "gui/pebbl_internal.h"
#include "runtime/app/app.h"
#include "runtime/core/files.h"
#include "runtime/core/platform.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/font.h"
#include "runtime/input/input.h"

using vxl::StringValue;

namespace {

// ---- [helpers] -------------------------------------------------------------------------------

void setText(const StringValue& id, const char* property, const StringValue& value) {
  pebbl_set(id, property, value);
}
void setInt(const StringValue& id, const char* property, int value) {
  pebbl_set(id, property, StringValue(value));
}
void setReal(const StringValue& id, const char* property, double value) {
  pebbl_set(id, property, vxl::FloatText(value));
}
int getInt(const StringValue& id, const char* property) {
  return static_cast<int>(pebbl_get(id, property));
}
bool clicked(const StringValue& id) {
  return pebbl_get(id, "CLICKED") != 0;
}

// Back to an empty dialog, as right after its push: the keyboard and the file
// picker rebuild their content this way after every page or folder change.
void clearTopDialog() {
  PebblDialog* dialog = pebbl::top();
  if (!dialog) return;
  dialog->widgets.Redimension(0);
  dialog->order.Redimension(0);
  dialog->links.Redimension(0);
}

StringValue runtimeLocale() {
  return vxl::PlatformInfo("LOCALE");
}

void screenSize(int* w, int* h) {
  vxl::ScreenSize(w, h);
}

// ---- [msgbox] --------------------------------------------------------------------------------

struct YesNo {
  const char* yes;
  const char* no;
};

YesNo messageCaptions(const StringValue& locale) {
  if (locale == "de") return {"Ja", "Nein"};
  if (locale == "es" || locale == "it") return {"Si", "No"};
  if (locale == "fr") return {"Oui", "Non"};
  return {"Yes", "No"};
}

}  // namespace

int pebbl_msgbox(const StringValue& text, int yesNo, const StringValue& title) {
  int sw = 0, sh = 0;
  screenSize(&sw, &sh);
  const int d = std::max(sw / 3, 220);
  pebbl_push_dialog(0, 0, d, d, 1);
  setInt("", "MOVEABLE", 1);
  setText("", "TEXT", title);

  pebbl_widget("tx_text", text, d - 16, 0);
  setInt("tx_text", "ALIGN", 0);
  pebbl_spacer(10000, 5);
  const YesNo captions = messageCaptions(runtimeLocale());
  pebbl_frame("fr_buttons", "", 130);
  setInt("fr_buttons", "ALIGN", 0);
  pebbl_button("bt_yes", captions.yes, 64, 32);
  pebbl_button("bt_no", captions.no, 64, 32);
  pebbl_unframe();
  if (!yesNo) {
    pebbl_hide("bt_no", 1);
    setText("bt_yes", "TEXT", "OK");
    setInt("bt_yes", "ALIGN", 0);
  }

  // Two frames lay the dialog out without presenting anything; then the box
  // shrinks to end just below its buttons, and is centred again.
  pebbl_resize_dialog(0, 0, 0, 0);
  pebbl_show(1);
  pebbl_show(1);
  const int r = static_cast<int>(pebbl_get("bt_yes", "YPOS") - pebbl_get("", "YPOS") + 32);
  if (r < d) setInt("", "HEIGHT", r);
  pebbl_centre_dialog();

  int result = -1;
  while (result < 0) {
    pebbl_show(0);
    vxl::ShowScreen();
    if (clicked("bt_yes")) {
      result = 1;
    } else if (clicked("bt_no")) {
      result = 0;
    }
  }
  pebbl_pop_dialog();
  return result;
}

// ---- [keyboard] ------------------------------------------------------------------------------

namespace {

enum KeyPage { kPage123 = 0, kPageUpper = 1, kPageLower = 2, kPageAccents = 3 };

// Builds the keys of one page inside "fr_keypad". A character key's id is "b"
// followed by its character, its caption the character itself.
class KeyPad {
 public:
  explicit KeyPad(int k) : k_(k) {}

  // One k x k key per byte of `chars`.
  void Keys(const char* chars) const {
    for (const char* c = chars; *c; ++c) {
      const StringValue ch(c, 1);
      pebbl_button(StringValue("b") + ch, ch, k_, k_);
    }
  }
  void Backspace() const { pebbl_button(StringValue("b") + vxl::Chr(8), "<-", 2 * k_ + 2, k_); }
  void Space(int width) const { pebbl_button("b ", "", width, k_); }
  void Enter(const char* caption) const { pebbl_button("b\n", caption, 2 * k_ + 2, k_); }
  void Shift() const { pebbl_button("bShift", "^", k_, k_); }
  void NextRow() const { pebbl_spacer(10000, 0); }

  void Page(int page, bool numbersOnly) const {
    if (numbersOnly) {
      Keys("789-");
      NextRow();
      Keys("456e");
      NextRow();
      Keys("123");
      NextRow();
      Keys("0.");
      Backspace();
      return;
    }
    switch (page) {
      case kPage123:
        Keys("@#[]~789/*");
        NextRow();
        Keys("?!{}=456-+");
        NextRow();
        Keys(":;()0123");
        Backspace();
        NextRow();
        Keys(",.<>'\"");
        Space(2 * k_ + 2);
        Enter("\xB6");
        break;
      case kPageUpper:
      case kPageLower: {
        const bool upper = page == kPageUpper;
        Keys(upper ? "QWERTYUIOP" : "qwertyuiop");
        NextRow();
        Keys(upper ? "ASDFGHJKL," : "asdfghjkl,");
        NextRow();
        Shift();
        Keys(upper ? "ZXCVBNM" : "zxcvbnm");
        Backspace();
        NextRow();
        // The comma again: re-creating it only refreshes the key of row 2.
        Keys(",.");
        Space(6 * k_ + 10);
        Enter("\xB6");
        break;
      }
      default:
        // Acute vowels, grave vowels (small and capital), umlauts and sharp s.
        Keys("\xE1\xE9\xED\xF3\xFA\xC1\xC9\xCD\xD3\xDA");
        NextRow();
        Keys("\xE0\xE8\xEC\xF2\xF9\xC0\xC8\xCC\xD2\xD9");
        NextRow();
        Keys("\xE4\xF6\xFC\xC4\xD6\xDC\xDF");
        Backspace();
        NextRow();
        // Sharp s again (it stays in row 3), then acute accent, backtick, degree.
        Keys("\xDF\xB4`\xB0");
        Space(5 * k_ + 8);
        Enter("Enter");
        break;
    }
  }

 private:
  int k_;
};

// What survives a page change: the text, its selection and the page.
struct KeyboardState {
  StringValue text;
  int selStart = 0;
  int selEnd = 0;
  int page = kPageLower;
};

struct KeyboardLayout {
  int width = 0;  // dialog client size
  int height = 0;
  int key = 20;  // key size k
  int accents = 0;
  int singleLine = 0;
  int numbers = 0;
};

// Lays out the page of `state` afresh and returns the ids of its character keys.
vxl::ArrayValue<StringValue> buildKeyboard(const KeyboardLayout& layout,
                                           const KeyboardState& state) {
  clearTopDialog();
  int fw = 0, fh = 0;
  pebbl::fontMetrics(&fw, &fh);
  const int k = layout.key;
  const int textWidth = layout.width - std::max(fw, 32);
  if (!layout.singleLine) {
    pebbl_text("tx_text", state.text, textWidth, layout.height - 6 * k - 44);
  } else if (layout.numbers) {
    pebbl_number_text("tx_text", state.text, textWidth);
  } else {
    pebbl_single_text("tx_text", state.text, textWidth);
  }
  setInt("tx_text", "ALIGN", 0);
  pebbl_spacer(10000, 2);
  setText("tx_text", "TEXT", state.text);
  setInt("tx_text", "SELSTART", state.selStart);
  setInt("tx_text", "SELEND", state.selEnd);

  const char* pages = layout.numbers   ? "123"
                      : layout.accents ? "123|ABC|abc|\xC4\xD6\xDC"
                                       : "123|ABC|abc";
  pebbl_tab("tab", pages, k);
  // Creating the tab marks it uninitialised (SELECT -1); the page is restored
  // only now, or every rebuild would fall back to the first page.
  setInt("tab", "SELECT", state.page);

  pebbl_frame("fr_keypad", "", 0);
  KeyPad(k).Page(state.page, layout.numbers != 0);
  pebbl_unframe();
  setInt("fr_keypad", "ALIGN", 0);
  pebbl_spacer(10000, 0);
  pebbl_frame("fr_okpad", "", 0);
  pebbl_button("btOK", "OK", 0, k);
  pebbl_spacer(16, 1);
  pebbl_button("btCancel", runtimeLocale() == "de" ? "Abbrechen" : "Cancel", 0, k);
  pebbl_unframe();
  setInt("fr_okpad", "ALIGN", 0);

  // Character keys: every two-character id starting with "b". Their captions
  // double as tooltips (the keys are small on a handheld screen).
  vxl::ArrayValue<StringValue> keys;
  if (PebblDialog* dialog = pebbl::top()) {
    for (int i = 0; i < dialog->order.Size(); ++i) {
      const StringValue& id = dialog->order[i].id;
      if (id.length() == 2 && id[0] == 'b') keys.Push(id);
    }
  }
  for (int i = 0; i < keys.Size(); ++i)
    setText(keys[i], "TIPTEXT", pebbl_get_text(keys[i], "TEXT"));
  return keys;
}

KeyboardState readKeyboardState() {
  KeyboardState s;
  s.text = pebbl_get_text("tx_text", "TEXT");
  s.selStart = getInt("tx_text", "SELSTART");
  s.selEnd = getInt("tx_text", "SELEND");
  s.page = getInt("tab", "SELECT");
  return s;
}

int validPage(int page, const KeyboardLayout& layout) {
  if (layout.numbers) return kPage123;
  const int last = layout.accents ? kPageAccents : kPageLower;
  return page >= kPage123 && page <= last ? page : kPageLower;
}

}  // namespace

StringValue pebbl_keyboard(const StringValue& text, int accents, double fullScreen, int singleLine,
                           int numbers) {
  pebbl::State& st = pebbl::state();
  // One keyboard at a time: a second one would restore the first one's
  // control height and clear its open flag under it.
  if (st.keyboardOpen != 0.0) return text;
  const int savedControlHeight = st.controlHeight;
  st.controlHeight = 16;
  st.keyboardOpen = 1.0;

  int sw = 0, sh = 0;
  screenSize(&sw, &sh);
  KeyboardLayout layout;
  layout.accents = accents;
  layout.singleLine = singleLine;
  layout.numbers = numbers;
  if (fullScreen == 0) {
    const int s = std::min(std::min(sw, sh), 400);
    pebbl_push_dialog((sw - s) / 2, (sh - s) / 2, s, s, 0);
    layout.width = layout.height = s;
  } else {
    pebbl_push_dialog(0, 0, sw, sh, 1);
    layout.width = sw;
    layout.height = sh;
  }
  layout.key = layout.width > 320 ? 36 : layout.width > 240 ? 28 : 20;

  KeyboardState state;
  state.text = text;
  state.page = numbers ? kPage123 : kPageLower;
  if (singleLine || (vxl::FindText(text, "\n") < 0 && text.length() <= 39)) {
    state.selStart = 0;
    state.selEnd = text.length();
  }

  auto build = [&]() {
    vxl::ArrayValue<StringValue> keys = buildKeyboard(layout, state);
    pebbl_set("", "FOCUS", "tx_text");
    pebbl_show(1);
    return keys;
  };
  vxl::ArrayValue<StringValue> keys = build();

  StringValue result;
  for (;;) {
    if (clicked("tab")) {
      state = readKeyboardState();
      state.page = validPage(state.page, layout);
      keys = build();
      continue;
    }
    // The field keeps the keyboard focus whatever was clicked; this is not
    // pebbl_set_focus, which would select the whole text again.
    pebbl_set("", "FOCUS", "tx_text");
    pebbl_show(0);
    for (int i = 0; i < keys.Size(); ++i) {
      if (!clicked(keys[i])) continue;
      // The field takes the character in the next frame.
      setText("", "INKEY", vxl::Mid(keys[i], 1, 1));
      if (getInt("tab", "SELECT") == kPageUpper) {
        setInt("tab", "SELECT", kPageLower);
        setInt("tab", "CLICKED", 1);
      }
    }
    const int page = getInt("tab", "SELECT");
    if (clicked("bShift") && (page == kPageUpper || page == kPageLower)) {
      setInt("tab", "SELECT", 3 - page);
      setInt("tab", "CLICKED", 1);
    }
    if (clicked("btOK")) {
      result = pebbl_get_text("tx_text", "TEXT");
      break;
    }
    if (clicked("btCancel")) {
      result = text;
      break;
    }
    vxl::ShowScreen();
  }
  pebbl_pop_dialog();
  st.controlHeight = savedControlHeight;
  st.keyboardOpen = 0.0;
  return result;
}

// ---- [file] ----------------------------------------------------------------------------------

namespace {

// A folder split into its root ("", "C:" or "~") and its path components. The
// root folder itself has the one component "/", so it still has a last
// component to go up from and a button of its own.
struct SplitPath {
  StringValue root;
  vxl::ArrayValue<StringValue> parts;
};

SplitPath splitFolder(const StringValue& folder) {
  SplitPath p;
  StringValue rest;
  if (folder.length() >= 2 && folder[1] == ':') {
    p.root = vxl::Mid(folder, 0, 2);
    rest = vxl::Mid(folder, 2, -1);
  } else {
    if (folder.length() >= 1 && ((folder.length() >= 2 && folder[1] == '/') || folder[0] == '~')) {
      p.root = vxl::Mid(folder, 0, 1);
    }
    rest = vxl::Mid(folder, 1, -1);
  }
  vxl::SplitText(rest, p.parts, "/", true);
  if (p.parts.Size() == 0) p.parts.Push("/");
  return p;
}

// root + "/" + the first `count` components joined by "/"; the root folder's
// "/" component adds nothing of its own.
StringValue joinFolder(const SplitPath& p, int count) {
  StringValue path = p.root + "/";
  bool first = true;
  for (int i = 0; i < count && i < p.parts.Size(); ++i) {
    if (p.parts[i] == "/") continue;
    if (!first) path += "/";
    path += p.parts[i];
    first = false;
  }
  return path;
}

StringValue appendComponent(const StringValue& path, const StringValue& name) {
  if (name == "/" || name.empty()) return path;
  StringValue out = path;
  if (out.empty() || out[out.length() - 1] != '/') out += "/";
  return out + name;
}

StringValue withSlashAfterDrive(const StringValue& path) {
  if (path.length() > 0 && path[path.length() - 1] == ':') return path + "/";
  return path;
}

// How a name is shown in a "|"-separated item list: a "|" inside it would
// split it in two, and a leading "SPR_" would make it a picture or a colour.
StringValue shownName(const StringValue& name) {
  StringValue shown = vxl::ReplaceText(name, "|", "\xA6");
  if (vxl::Mid(shown, 0, 4) == "SPR_") shown = StringValue(" ") + shown;
  return shown;
}

StringValue joinShown(const vxl::ArrayValue<StringValue>& names) {
  StringValue items;
  for (int i = 0; i < names.Size(); ++i) {
    if (i) items += "|";
    items += shownName(names[i]);
  }
  return items;
}

bool endsWithIgnoringCase(const StringValue& text, const StringValue& tail) {
  const int n = text.length(), m = tail.length();
  return m <= n && vxl::Lower(vxl::Mid(text, n - m, m)) == vxl::Lower(tail);
}

// What one build of the picker shows, kept beside the widgets so that a
// choice is looked up by its row, never by the text of the row.
struct FolderView {
  SplitPath path;
  vxl::ArrayValue<StringValue> folders;  // without "."
  vxl::ArrayValue<StringValue> files;
};

FolderView buildFilePicker(int w, int h, bool large, const StringValue& filter) {
  clearTopDialog();
  setInt("", "MOVEABLE", 1);
  setInt("", "SCALEABLE", 0);
  setText("", "TEXT", runtimeLocale() == "de" ? "Datei ausw\xE4hlen:" : "Pick a file:");

  FolderView view;
  view.path = splitFolder(vxl::CurrentDirectory());
  if (large) {
    for (int i = 0; i < view.path.parts.Size(); ++i) {
      pebbl_button(StringValue("bt_br") + i, shownName(view.path.parts[i]), 0, 0);
    }
    pebbl_spacer(1000, 4);
  }

  vxl::ArrayValue<StringValue> listing;
  const int counts = vxl::DirectoryListing(filter, listing);
  const int folders = counts / 65536;
  for (int i = 0; i < listing.Size(); ++i) {
    if (i < folders) {
      if (listing[i] != ".") view.folders.Push(listing[i]);
    } else {
      view.files.Push(listing[i]);
    }
  }

  pebbl_combo("ls_dir", joinShown(view.folders), w - 20, 0);
  setInt("ls_dir", "SELECT", -1);
  pebbl_spacer(1000, 4);
  pebbl_list("ls_file", joinShown(view.files), w - 20, h - 64 * (large ? 1 : 0) - 120);
  setInt("ls_file", "SELECT", -1);
  pebbl_spacer(1000, 4);
  pebbl_single_text("tx_file", "", w - 20);
  pebbl_spacer(1000, 4);
  pebbl_button("bt_ok", "OK", 0, 0);
  pebbl_button("bt_cancel", "Cancel", 0, 0);
  return view;
}

// The picked name as a full path, or "" when it is no file to open (open) or
// cannot be created (save).
StringValue chosenFile(int open, const StringValue& filter, StringValue name) {
  if (name.empty()) return "";
  if (!open) {
    const int dot = vxl::FindText(filter, ".");
    const StringValue extension = dot >= 0 ? vxl::Mid(filter, dot + 1, -1) : StringValue();
    if (extension != "*" && !endsWithIgnoringCase(name, extension))
      name += StringValue(".") + extension;
  }
  StringValue path = vxl::CurrentDirectory();
  if (path.empty() || path[path.length() - 1] != '/') path += "/";
  path += name;
  if (vxl::FileExists(path)) return path;
  if (open) return "";
  FILE* f = vxl::OpenFileCase(path.c_str(), "ab");
  if (!f) return "";
  std::fclose(f);
  return path;
}

}  // namespace

StringValue pebbl_file_dialog(int open, const StringValue& filter, int /*clearTwice*/) {
  const StringValue startFolder = vxl::CurrentDirectory();
  int sw = 0, sh = 0;
  screenSize(&sw, &sh);
  const int w = std::min(480, sw), h = std::min(480, sh);
  const bool large = w >= 401 && h >= 401;
  pebbl_push_dialog(0, 0, w, h, 1);

  FolderView view = buildFilePicker(w, h, large, filter);
  StringValue result;
  for (;;) {
    pebbl_show(0);
    StringValue target;
    bool change = false;
    for (int i = 0; i < view.path.parts.Size() && !change; ++i) {
      if (large && clicked(StringValue("bt_br") + i)) {
        target = joinFolder(view.path, i + 1);
        change = true;
      }
    }
    if (!change && clicked("ls_dir")) {
      const int row = getInt("ls_dir", "SELECT");
      if (row >= 0 && row < view.folders.Size()) {
        const SplitPath& p = view.path;
        const int n = p.parts.Size();
        target = joinFolder(p, n - 1);
        if (view.folders[row] != "..") {
          target = appendComponent(target, p.parts[n - 1]);
          target = appendComponent(target, view.folders[row]);
        }
        change = true;
      }
    }
    if (change) {
      vxl::SetCurrentDirectory(withSlashAfterDrive(target));
      view = buildFilePicker(w, h, large, filter);
      continue;
    }
    if (clicked("ls_file")) {
      const int row = getInt("ls_file", "SELECT");
      if (row >= 0 && row < view.files.Size()) setText("tx_file", "TEXT", view.files[row]);
    }
    if (clicked("bt_ok")) {
      result = chosenFile(open, filter, pebbl_get_text("tx_file", "TEXT"));
      break;
    }
    if (clicked("bt_cancel")) {
      result = "";
      break;
    }
    vxl::ShowScreen();
  }
  pebbl_pop_dialog();
  vxl::SetCurrentDirectory(startFolder);
  return result;
}

// ---- [colour] --------------------------------------------------------------------------------

namespace {

const char* const kColourRows[4][3] = {
    {"R", "sl_R", "tx_R"}, {"G", "sl_G", "tx_G"}, {"B", "sl_B", "tx_B"}, {"H", "sl_H", "tx_H"}};

int component(double x) {
  return static_cast<int>(255 * x) & 0xFF;
}

}  // namespace

int pebbl_colour_dialog(int colour) {
  const double start[4] = {(colour & 0xFF) / 255.0, (colour & 0xFF00) / 65280.0,
                           (colour & 0xFF0000) / 16711680.0, 0.5};
  pebbl_push_dialog(0, 0, 240, 240, 0);
  setInt("", "MOVEABLE", 1);
  setText("", "TEXT", "Color Picker");
  int fw = 0, fh = 0;
  pebbl::fontMetrics(&fw, &fh);

  pebbl_frame("", "", 0);
  for (int row = 0; row < 4; ++row) {
    if (row) pebbl_spacer(10000, 0);
    const StringValue slider = kColourRows[row][1], field = kColourRows[row][2];
    pebbl_widget("", kColourRows[row][0], 0, 0);
    pebbl_slider(slider, start[row], 0, 0);
    const StringValue shown =
        row == 3 ? StringValue("50") : StringValue(static_cast<int>(start[row] * 255.01));
    pebbl_number_text(field, shown, 3 * fw);
    setInt(field, "READONLY", 1);
    setReal(field, "STEP", row == 3 ? 6.25 : 16);
  }
  pebbl_unframe();
  pebbl_button("bt_col", StringValue("SPR_C") + colour, 32, 128);
  setInt("bt_col", "WIDTH", 32);
  setInt("bt_col", "READONLY", 1);
  pebbl_spacer(10000, 0);
  pebbl_frame("fr_center", "", 0);
  setInt("fr_center", "ALIGN", 0);
  pebbl_button("bt_ok", "OK", 64, 32);
  pebbl_button("bt_cancel", "Cancel", 128, 32);
  pebbl_unframe();

  int chosen = colour;
  int result = 0;
  for (;;) {
    pebbl_show(0);
    bool moved = false;
    for (const auto& row : kColourRows) moved = moved || clicked(row[1]);
    if (moved) {
      double c[3];
      for (int i = 0; i < 3; ++i) c[i] = pebbl_get(kColourRows[i][1], "TEXT");
      const double v = 2 * pebbl_get("sl_H", "TEXT");
      for (double& x : c) {
        if (v <= 1) {
          x *= v;  // darker
        } else {
          x = std::min(1.0, std::max(0.0, (v - 1) * (1 - x) + x));  // lighter, towards white
        }
      }
      chosen = component(c[0]) + 256 * component(c[1]) + 65536 * component(c[2]);
      for (int i = 0; i < 3; ++i) {
        setInt(kColourRows[i][2], "TEXT", static_cast<int>(c[i] * 255.01));
      }
      setInt("tx_H", "TEXT", static_cast<int>(100.0001 * (v <= 1 ? v : v - 1)));
      setText("bt_col", "TEXT", StringValue("SPR_C") + chosen);
    }
    vxl::ShowScreen();
    if (clicked("bt_ok")) {
      result = chosen;
      break;
    }
    if (clicked("bt_cancel")) {
      result = colour;
      break;
    }
    vxl::WaitForAnyInput();
  }
  pebbl_pop_dialog();
  return result;
}
