// Test support for the toolkit's input and widget-kind tests: real input in a
// real window, frame by frame.
//
// The mouse is moved with the runtime's warp and its buttons go through the X
// server (xdotool), because SDL's mouse state only follows real events; held
// keys are written into SDL's key state, which the runtime polls; typed
// characters are SDL key events with a character, which the runtime's event
// pump buffers. Every wait shows frames until SDL reports the new state, with
// a bound.
//
// Modal loops (the combo's drop-down, the on-screen keyboard) present their
// own frames and do not return to the test until they close; a frame-end hook
// drives them from inside with the same real input.
#pragma once

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "gui/pebbl.h"
#include "gui/pebbl_internal.h"
#include "runtime/app/app.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/font.h"
#include "runtime/gfx/renderer.h"
#include "runtime/input/input.h"
#include "tests/support/sdl_input.h"
#include "tests/support/window_environment.h"
#include "tests/unit/gui/pixels.h"

namespace pebbl_test {

using quarx_test::ReadRgb;

inline const auto* const g_inputEnvironment = quarx_test::AddWindowEnvironment();

inline std::string Str(const vxl::StringValue& s) {
  return std::string(s.view());
}

// ---- frames ------------------------------------------------------------------------------

// One frame of the toolkit: the dialogs drawn, the top one handled. The frame
// is not presented, so the back buffer still holds it for ReadRgb.
inline void Show() {
  pebbl_show(0);
}
inline void Present() {
  vxl::ShowScreen();
}

// Presents frames (each pumps the events) until `done` holds; false after
// about 600 frames.
template <class Done>
bool PumpUntil(Done done) {
  for (int i = 0; i < 600; ++i) {
    if (done()) return true;
    vxl::ShowScreen();
  }
  return done();
}

// ---- mouse -------------------------------------------------------------------------------

using quarx_test::SdlMouseAt;
inline bool SdlLeftDown() {
  return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0;
}
// True when xdotool succeeded.
inline bool Xdo(const std::string& args) {
  return quarx_test::Xdo(args) == 0;
}

inline bool MoveMouse(int x, int y) {
  vxl::WarpMouse(x, y);
  return PumpUntil([&] { return SdlMouseAt(x, y); });
}
inline bool Press() {
  return Xdo("mousedown 1") && PumpUntil([] { return SdlLeftDown(); });
}
inline bool Release() {
  return Xdo("mouseup 1") && PumpUntil([] { return !SdlLeftDown(); });
}

// Mouse over (x, y), one frame that sees it there, the press frame and the
// release frame. Returns after the release frame's pebbl_show, before it is
// presented, so the caller reads that frame's CLICKED.
inline void ClickAt(int x, int y) {
  ASSERT_TRUE(MoveMouse(x, y));
  Show();
  Present();
  ASSERT_TRUE(Press());
  Show();
  Present();
  ASSERT_TRUE(Release());
  Show();
}

// ---- keyboard ----------------------------------------------------------------------------

using quarx_test::HeldKey;

using quarx_test::TypeChar;

inline void DrainTypedChars() {
  vxl::PumpEvents();
  while (!vxl::NextTypedChar().empty()) {
  }
}

// ---- widgets -----------------------------------------------------------------------------

inline const PebblDialog& TopDialog() {
  return *pebbl_dialog(pebbl_dialog_count() - 1);
}

// A widget of the top dialog; a failure and an empty record when missing.
inline const PebblWidget& Widget(const char* id) {
  const PebblDialog& d = TopDialog();
  for (int i = 0; i < d.widgets.Size(); ++i) {
    if (d.widgets[i].id == id) return d.widgets[i];
  }
  ADD_FAILURE() << "no widget " << id;
  static PebblWidget none;
  return none;
}

inline bool HasWidget(const char* id) {
  const PebblDialog& d = TopDialog();
  for (int i = 0; i < d.widgets.Size(); ++i) {
    if (d.widgets[i].id == id) return true;
  }
  return false;
}

inline void PopAll() {
  while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
}

// ---- modal loops ---------------------------------------------------------------------------

// Called at the end of every presented frame while set: the way into the
// frame loop of a modal dialog.
inline std::function<void()>& FrameHook() {
  static std::function<void()> hook;
  return hook;
}
inline void InstallFrameHook() {
  static const bool installed = [] {
    vxl::AddFrameEndHook([] {
      if (FrameHook()) FrameHook()();
    });
    return true;
  }();
  (void)installed;
}

// One real click inside a modal dialog, made from the frame-end hook: once
// more than `baseDialogs` dialogs are open, `target` (asked every frame
// until it answers true) names the point; the mouse goes there, the button
// goes down, stays down for a frame the modal loop sees, and comes up.
// `opened` records what the test wants to know about the modal dialog, once,
// in its first presented frame.
class ModalClick {
 public:
  ModalClick(int baseDialogs, std::function<bool(int*, int*)> target,
             std::function<void()> opened = {})
      : base_(baseDialogs), target_(std::move(target)), opened_(std::move(opened)) {
    InstallFrameHook();
    FrameHook() = [this] { Step(); };
  }
  ~ModalClick() {
    FrameHook() = nullptr;
    if (SdlLeftDown()) Xdo("mouseup 1");
  }
  ModalClick(const ModalClick&) = delete;
  ModalClick& operator=(const ModalClick&) = delete;

  // The largest number of dialogs seen open at once.
  int mostDialogs() const { return most_; }

 private:
  void Step() {
    const int open = pebbl_dialog_count();
    if (open > most_) most_ = open;
    if (open <= base_) return;
    if (++frames_ > 1500) {
      // A modal loop that never closes would hang the test binary; end it
      // with a message instead.
      std::fprintf(stderr, "ModalClick: the modal dialog did not close\n");
      std::_Exit(3);
    }
    if (!seen_) {
      seen_ = true;
      if (opened_) opened_();
    }
    switch (stage_) {
      case 0:
        if (target_(&x_, &y_)) {
          vxl::WarpMouse(x_, y_);
          stage_ = 1;
        }
        break;
      case 1:
        if (SdlMouseAt(x_, y_) && Xdo("mousedown 1")) stage_ = 2;
        break;
      case 2:
        if (SdlLeftDown()) stage_ = 3;  // the loop reads it down in its next frame
        break;
      case 3:
        if (Xdo("mouseup 1")) stage_ = 4;
        break;
      default:
        break;
    }
  }

  int base_;
  std::function<bool(int*, int*)> target_;
  std::function<void()> opened_;
  int stage_ = 0, frames_ = 0, most_ = 0, x_ = 0, y_ = 0;
  bool seen_ = false;
};

// ---- the fixture -------------------------------------------------------------------------

// The game's control height (24) and the fixed-pitch 8 x 8 font, so every
// size below is worked out from fw = fh = 8 and a row height of 24. No button
// held, no key held, no typed character waiting, frames not held to 60 a
// second.
class PebblInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PopAll();
    if (SdlLeftDown()) {
      ASSERT_TRUE(Release());
    }
    pebbl::state().buttonHeld = 0;
    pebbl_set_control_height(24);
    pebbl_set_kerning(0);
    pebbl_set_touch_mode(0);
    vxl::SetFont(0);
    vxl::GlyphSize(&fw_, &fh_);
    ASSERT_EQ(fw_, 8);
    ASSERT_EQ(fh_, 8);
    vxl::SetFrameRate(-1);
    DrainTypedChars();
  }
  void TearDown() override {
    FrameHook() = nullptr;
    PopAll();
    if (SdlLeftDown()) Release();
    pebbl_set_touch_mode(0);
    pebbl_set_kerning(1);
    vxl::SetFrameRate(vxl::Settings().frameRate);
  }

  int fw_ = 0, fh_ = 0;
  static constexpr int kRowH = 24;
};

}  // namespace pebbl_test
