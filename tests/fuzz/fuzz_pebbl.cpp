// Fuzz target: random frames of real input and random property writes against
// a Pebbl dialog holding every widget kind.
//
// The toolkit reads the mouse and the keyboard from SDL's own state, which
// only real window-system events change, so the target runs in a real window
// (under a virtual X server, see scripts/fuzz.sh) and presses mouse buttons
// through the X server's test extension; the pointer is warped, held keys are
// written into SDL's key state and typed characters are pushed as SDL key
// events, as the unit tests do. Each input is a list of operations, one byte
// (or a few) each: move, press, release, drag, wheel, typed byte, held key,
// injected INKEY, a property write on an existing widget, list editing, tab
// selection, touch mode. A frame (pebbl_show and the show-screen) follows
// every operation.
//
// Widgets open modal dialogs of their own (the combo's drop-down, the colour
// and file pickers, the on-screen keyboard) that run their own frame loops. A
// frame-end hook goes on feeding operations into whatever dialog is on top
// while such a loop runs, and once the input is used up it closes the modal
// dialog through its own cancel button (hidden, with CLICKED set, so its
// handler cannot clear it before the loop reads it).
//
// Property writes go only to widgets that exist, and TYPE only takes the
// toolkit's own kinds: writing to a new id or an unknown kind makes a user
// widget without a procedure, whose handler ends the program by design.
#include <SDL/SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/core/string_value.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/renderer.h"
#include "runtime/gfx/sprite.h"
#include "runtime/input/input.h"

namespace {

using vxl::StringValue;

// ---- real mouse buttons through the X test extension -----------------------------------------

using FakeButton = int (*)(Display*, unsigned, int, unsigned long);
Display* g_display = nullptr;
FakeButton g_fakeButton = nullptr;

void OpenXTest() {
  g_display = XOpenDisplay(nullptr);
  void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
  if (xtst) g_fakeButton = reinterpret_cast<FakeButton>(dlsym(xtst, "XTestFakeButtonEvent"));
  if (!g_display || !g_fakeButton) {
    std::fprintf(stderr, "fuzz_pebbl: needs an X display with the XTEST extension\n");
    std::abort();
  }
}

void Button(unsigned button, bool down) {
  g_fakeButton(g_display, button, down ? 1 : 0, 0);
  XFlush(g_display);
}

// ---- the dialog under test ------------------------------------------------------------------

int g_sprite = -1;

void UserProc(const StringValue&, const StringValue& message, StringValue& info) {
  if (message == "DRAW") {
    vxl::DrawRectangle(1, 1, 10, 10, 0x30c030);
    info += "d";
    if (info.length() > 64) info = "";
  }
}

void BuildDialog() {
  int sw = 0, sh = 0;
  vxl::ScreenSize(&sw, &sh);
  pebbl_push_dialog(10, 10, sw - 40, sh - 40, 1);
  pebbl_set("", "TEXT", "Fuzz");
  pebbl_set("", "MOVEABLE", "1");
  pebbl_set("", "SCALEABLE", "1");
  pebbl_tab("tabs", "One,fA|Two,fB|Three", 0);
  pebbl_spacer(10000, 0);
  pebbl_frame("fA", "Caption", 0);
  pebbl_widget("static", "Static text that wraps\nover lines", 120, 0);
  pebbl_button("button", "Button", 0, 0);
  pebbl_button("sprite", StringValue("SPR_B") + g_sprite, 0, 0);
  pebbl_button("colour", "SPR_C255", 0, 0);
  pebbl_slider("slider", 0.5, 0, 0);
  pebbl_checkbox("check", "Check", 0, 0);
  pebbl_radio("radio", "a|b|c", 0);
  pebbl_unframe();
  pebbl_frame("fB", "", 0);
  pebbl_frame("inner", "Nested", 200);
  pebbl_widget("", "inside", 0, 0);
  pebbl_unframe();
  pebbl_unframe();
  pebbl_spacer(10000, 0);
  pebbl_list("list", "one|two|three|four|five|six|seven|eight|nine|ten", 120, 0);
  pebbl_combo("combo", "red|green|blue|SPR_C65280|SPR_B0", 100, 0);
  pebbl_text("text", "multi\nline text with words", 150, 60);
  pebbl_spacer(10000, 0);
  pebbl_single_text("single", "single", 120);
  pebbl_number_text("number", "12", 60);
  pebbl_file("file", "/tmp/x.txt", "*.txt", 0, 0);
  pebbl_user_widget("user", "USER", UserProc, 30, 30);
  pebbl_link("slider", "TEXT", "single", "TEXT");
}

// ---- operations -----------------------------------------------------------------------------

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool done() const { return at >= size; }
  int byte() { return at < size ? data[at++] : 0; }
  int number() {
    const int b = byte();
    switch (b % 8) {
      case 0:
        return -1;
      case 1:
        return 0;
      case 2:
        return 100000 + byte();
      case 3:
        return -(byte() * 1000);
      case 4:
        return 10000;
      default:
        return byte() * 4;
    }
  }
  StringValue text() {
    const int n = byte() % 12;
    StringValue s;
    for (int i = 0; i < n; ++i) s.AppendChar(static_cast<char>(byte()));
    return s;
  }
  // Mostly numbers, sometimes any bytes.
  StringValue value() {
    if (byte() % 4 == 0) return text();
    return StringValue(number());
  }
};

const char* const kProperties[] = {
    "TEXT",     "FILTER",   "TIPTEXT",   "CLICKED",  "SELECT",     "COUNT",  "HOVER",
    "READONLY", "SELSTART", "SELEND",    "HIDE",     "WIDTH",      "HEIGHT", "SCROLL",
    "ALIGN",    "MINVAL",   "MAXVAL",    "STEP",     "XPOS",       "YPOS",   "FOCUS",
    "INKEY",    "MOVEABLE", "SCALEABLE", "COL_NORM", "COL_BRIGHT", "NOSUCH", "TYPE"};
const char* const kKinds[] = {"WIDGET",     "SPACER",     "BUTTON", "SLIDER", "RADIO",
                              "CHECKBOX",   "TAB",        "COMBO",  "LIST",   "TEXT",
                              "SINGLETEXT", "NUMBERTEXT", "FILE"};
const SDLKey kKeys[] = {SDLK_BACKSPACE, SDLK_TAB,    SDLK_LSHIFT, SDLK_RSHIFT, SDLK_LCTRL,
                        SDLK_HOME,      SDLK_END,    SDLK_UP,     SDLK_DOWN,   SDLK_LEFT,
                        SDLK_RIGHT,     SDLK_DELETE, SDLK_c,      SDLK_v,      SDLK_RETURN};

// An id of the top dialog's widgets, or with `orDialog` also "" (the dialog
// itself, which only the property calls address; the other calls would take
// "" for a new widget's id).
StringValue SomeId(Reader& in, bool orDialog) {
  const PebblDialog* d = pebbl_dialog(pebbl_dialog_count() - 1);
  if (!d) return "";
  const int n = d->order.Size();
  const int pick = in.byte() % (n + (orDialog ? 1 : 0));
  return pick < n ? d->order[pick].id : StringValue();
}

void Warp(Reader& in) {
  int sw = 0, sh = 0;
  vxl::ScreenSize(&sw, &sh);
  const int x = in.byte() * sw / 256, y = in.byte() * sh / 256;
  vxl::WarpMouse(x, y);
}

// Pending parts of a drag: the release comes one operation later.
bool g_held[2] = {false, false};

void SetButton(int index, bool down) {
  Button(index == 0 ? 1 : 3, down);
  g_held[index] = down;
}

// With FUZZ_PEBBL_TRACE set, each operation is listed on standard error, with
// any widget that has no kind (the one thing that ends the program here).
bool Tracing() {
  static const bool on = std::getenv("FUZZ_PEBBL_TRACE") != nullptr;
  return on;
}
void TraceKindless(const char* after) {
  const PebblDialog* d = pebbl_dialog(pebbl_dialog_count() - 1);
  for (int i = 0; d && i < d->widgets.Size(); ++i) {
    if (d->widgets[i].TYPE.empty())
      std::fprintf(stderr, "  kindless widget \"%s\" after %s\n", d->widgets[i].id.c_str(), after);
  }
}

void Apply(Reader& in) {
  const int op = in.byte() % 14;
  if (Tracing()) std::fprintf(stderr, "op %d (dialogs %d)\n", op, pebbl_dialog_count());
  switch (op) {
    case 0:
    case 1:
      Warp(in);
      break;
    case 2:
      SetButton(in.byte() % 4 == 0 ? 1 : 0, true);
      break;
    case 3:
      SetButton(in.byte() % 4 == 0 ? 1 : 0, false);
      break;
    case 4: {  // a drag: press here, the pointer moves, the release follows later
      SetButton(0, true);
      Warp(in);
      break;
    }
    case 5:  // wheel
      Button(in.byte() % 2 ? 4 : 5, true);
      Button(in.byte() % 2 ? 4 : 5, false);
      break;
    case 6: {  // a typed byte
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.state = SDL_PRESSED;
      e.key.keysym.sym = SDLK_a;
      e.key.keysym.unicode = static_cast<Uint16>(in.byte());
      SDL_PushEvent(&e);
      break;
    }
    case 7: {  // a held key goes down or up
      const SDLKey key = kKeys[in.byte() % (sizeof kKeys / sizeof kKeys[0])];
      Uint8* keys = SDL_GetKeyState(nullptr);
      keys[key] = keys[key] ? 0 : 1;
      break;
    }
    case 8:
      pebbl_set("", "INKEY", in.text());
      break;
    case 9:
    case 10: {
      const StringValue id = SomeId(in, true);
      const char* property = kProperties[in.byte() % (sizeof kProperties / sizeof kProperties[0])];
      if (StringValue(property) == "TYPE") {
        if (id.empty()) break;
        pebbl_set(id, property, kKinds[in.byte() % (sizeof kKinds / sizeof kKinds[0])]);
      } else {
        pebbl_set(id, property, in.value());
      }
      break;
    }
    case 11: {
      const StringValue id = SomeId(in, false);
      if (id.empty()) break;
      if (in.byte() % 2) {
        pebbl_list_insert(id, in.text(), in.number());
      } else {
        pebbl_list_delete(id, in.number());
      }
      break;
    }
    case 12: {
      const int what = in.byte() % 4;
      if (what == 0) pebbl_select_tab("tabs", in.number());
      const StringValue id = SomeId(in, false);
      if (what == 1 && !id.empty()) pebbl_hide(id, in.byte() % 2);
      if (what == 2) pebbl_set_touch_mode(in.byte() % 2);
      if (what == 3) pebbl_set_focus(id);
      break;
    }
    default:
      pebbl_advance_focus(in.byte() % 2 ? 1 : -1);
      break;
  }
}

// ---- modal dialogs ----------------------------------------------------------------------------

Reader* g_input = nullptr;  // the input being run, null between inputs
int g_base = 0;             // dialogs open below the modal ones

void CloseTopModal() {
  for (const char* id : {"bt_cancel", "btCancel", "lst", "bt_no", "bt_yes"}) {
    if (pebbl_get_text(id, "TYPE").empty()) continue;
    pebbl_set(id, "HIDE", "1");
    pebbl_set(id, "CLICKED", "1");
    return;
  }
}

// Runs at the end of every frame the runtime shows: while a widget's modal
// dialog is open, the input goes on into it, and closes it when used up.
void ModalHook() {
  if (!g_input || pebbl_dialog_count() <= g_base) return;
  if (!g_input->done()) {
    Apply(*g_input);
  } else {
    CloseTopModal();
  }
}

void Reset() {
  for (int i = 0; i < 2; ++i) {
    if (g_held[i]) SetButton(i, false);
  }
  Uint8* keys = SDL_GetKeyState(nullptr);
  for (SDLKey key : kKeys) keys[key] = 0;
  while (!vxl::NextTypedChar().empty()) {
  }
  while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
  pebbl_set_touch_mode(0);
  vxl::ShowScreen();
}

}  // namespace

// SDL, D-Bus and the GL driver keep start-up allocations for the life of the
// process, some of them from a driver that is unloaded before the check and
// so cannot even be told apart by name. As for the unit tests that open a
// window, only memory errors and undefined behaviour are checked here.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // The runtime's log lines (start-up, folder changes) are not wanted in the
  // fuzzer's output.
  std::fflush(stdout);
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  vxl::Settings().hideMouse = 0;
  vxl::Startup("Quarx fuzz");
  vxl::SetFrameRate(-1);
  vxl::SetAutoPauseFlag(0);
  vxl::SetQuitKeyFlag(0);
  pebbl_set_control_height(24);
  OpenXTest();
  vxl::AddFrameEndHook(ModalHook);
  g_sprite = vxl::FreeSpriteSlot();
  vxl::ArrayValue<int> pixels;
  pixels.Dimension(16 * 12);
  for (int i = 0; i < pixels.Size(); ++i) pixels[i] = static_cast<int>(0xff000000u | (i * 977));
  vxl::MemoryToSprite(pixels, g_sprite, 16, 12);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A bounded number of operations keeps each input to a fraction of a second.
  Reader in{data, size < 96 ? size : 96};
  BuildDialog();
  g_base = pebbl_dialog_count();
  g_input = &in;
  while (!in.done()) {
    Apply(in);
    if (Tracing()) TraceKindless("the operation");
    pebbl_show(0);
    if (Tracing()) TraceKindless("the frame");
    vxl::ShowScreen();
  }
  // Let go of everything, then a few quiet frames (a release may still be
  // on its way and open a modal dialog, which the hook closes).
  for (int i = 0; i < 2; ++i) {
    if (g_held[i]) SetButton(i, false);
  }
  for (int i = 0; i < 3; ++i) {
    pebbl_show(0);
    vxl::ShowScreen();
  }
  g_input = nullptr;
  Reset();
  return 0;
}
