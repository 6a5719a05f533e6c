// Test support: real input for code that runs a frame loop of its own (the
// toolkit's modal dialogs, the game's message and query dialogs).
//
// A FrameScript is a list of steps run at the end of every frame the runtime
// shows (a frame-end hook, so it runs on the main thread between two frames
// of the loop under test, after the event pump). Each step is polled once a
// frame until it reports done; then the next one starts. A click is several
// steps: the pointer is warped onto the target and the test waits until SDL
// reports it there, the button goes down through the X server (xdotool) and
// the test waits until SDL reports it held, one more frame passes so the
// toolkit sees the press, then the button goes up and the test waits for SDL
// again; the loop under test sees the release in its next frame.
//
// Every step is bounded: one that has not finished after 20 seconds fails the
// test and ends the process, since the loop under test could otherwise never
// be left. A watchdog thread does the same when no frame at all has been
// shown for 20 seconds (a loop that stopped presenting frames). Header-only;
// one script is attached at a time.
#pragma once

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gui/pebbl.h"
#include "runtime/core/clock.h"
#include "runtime/core/string_value.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/renderer.h"
#include "runtime/input/input.h"
#include "tests/support/sdl_input.h"
#include "tests/support/window_png.h"

namespace quarx_test {

// A widget of the top dialog that the layout has placed: its rectangle.
struct Placed {
  bool found = false;
  int x = 0, y = 0, width = 0, height = 0;
};
inline Placed PlacedWidget(const vxl::StringValue& id) {
  Placed p;
  if (pebbl_get_text(id, "TYPE").empty()) return p;
  p.x = static_cast<int>(pebbl_get(id, "XPOS"));
  p.y = static_cast<int>(pebbl_get(id, "YPOS"));
  p.width = static_cast<int>(pebbl_get(id, "WIDTH"));
  p.height = static_cast<int>(pebbl_get(id, "HEIGHT"));
  // Every dialog has a content inset, so a placed widget is never at (0, 0).
  p.found = (p.x > 0 || p.y > 0) && p.width > 0 && p.height > 0;
  return p;
}

class FrameScript {
 public:
  using Step = std::function<bool()>;  // polled once a frame until it returns true
  using Where = std::function<bool(int* x, int* y)>;

  FrameScript() = default;
  FrameScript(const FrameScript&) = delete;
  FrameScript& operator=(const FrameScript&) = delete;
  ~FrameScript() { Detach(); }

  FrameScript& Then(std::string what, Step step) {
    steps_.push_back({std::move(what), std::move(step)});
    return *this;
  }
  // Runs once, in the next frame.
  FrameScript& Do(std::string what, std::function<void()> f) {
    return Then(std::move(what), [f] {
      f();
      return true;
    });
  }
  FrameScript& Frames(int n) {
    auto left = std::make_shared<int>(n);
    return Then("let frames pass", [left] { return --*left <= 0; });
  }
  // Waits until `done` holds; after 5 seconds the test fails and the script
  // goes on, so the loop under test can still be closed by later steps.
  FrameScript& Until(std::string what, std::function<bool()> done) {
    auto since = std::make_shared<double>(-1);
    return Then(what, [what, done, since] {
      if (*since < 0) *since = vxl::Timer();
      if (done()) return true;
      if (vxl::Timer() - *since < 5000) return false;
      ADD_FAILURE() << "never came true: " << what;
      return true;
    });
  }
  // A left click at the point `where` gives (false while it cannot be told yet).
  FrameScript& ClickAt(const std::string& what, Where where) {
    auto target = std::make_shared<std::pair<int, int>>(0, 0);
    Then("find " + what, [where, target] {
      int x = 0, y = 0;
      if (!where(&x, &y)) return false;
      *target = {x, y};
      vxl::WarpMouse(x, y);
      return true;
    });
    Then("pointer onto " + what, [target] {
      int x = -1, y = -1;
      const int buttons = SdlButtons(&x, &y);
      if (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) Xdo("mouseup 1");
      return x == target->first && y == target->second && buttons == 0;
    });
    Then("press on " + what, [] { return Xdo("mousedown 1") == 0; });
    Then("press seen on " + what, [] { return (SdlButtons() & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0; });
    Frames(1);  // the loop under test handles a frame with the button held
    Then("release on " + what, [] { return Xdo("mouseup 1") == 0; });
    Then("release seen on " + what,
         [] { return (SdlButtons() & SDL_BUTTON(SDL_BUTTON_LEFT)) == 0; });
    return *this;
  }
  // A click on the top dialog's widget: at (dx, dy) inside it, -1 for its middle.
  FrameScript& Click(const vxl::StringValue& id, int dx = -1, int dy = -1) {
    return ClickAt(std::string("widget ") + id.c_str(), [id, dx, dy](int* x, int* y) {
      const Placed p = PlacedWidget(id);
      if (!p.found) return false;
      *x = p.x + (dx < 0 ? p.width / 2 : dx);
      *y = p.y + (dy < 0 ? p.height / 2 : dy);
      return true;
    });
  }
  // Writes the frame just shown as a PNG (needs the runtime's clear off and
  // ClearBetweenFrames, so the back buffer still holds that frame).
  FrameScript& Shot(const std::string& path) {
    return Do("screenshot " + path, [path] {
      int w = 0, h = 0;
      vxl::ScreenSize(&w, &h);
      EXPECT_TRUE(WriteWindowPng(path, w, h)) << path;
    });
  }

  // With the runtime's clear switched off, the script clears the back buffer
  // after each frame instead, once it has had a chance to read it.
  void ClearBetweenFrames(bool on) { clear_ = on; }

  void Attach() {
    static bool hooked = false;
    if (!hooked) {
      vxl::AddFrameEndHook(&FrameScript::Hook);
      hooked = true;
    }
    started_ = vxl::Timer();
    Current() = this;
    lastTick_ = Now();
    stop_ = false;
    watchdog_ = std::thread([this] { Watch(); });
  }
  void Detach() {
    if (Current() == this) Current() = nullptr;
    if (watchdog_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
      }
      wake_.notify_all();
      watchdog_.join();
    }
  }
  bool Finished() const { return next_ >= steps_.size(); }
  std::string Pending() const { return Finished() ? "" : steps_[next_].what; }

 private:
  struct Entry {
    std::string what;
    Step step;
  };
  static FrameScript*& Current() {
    static FrameScript* current = nullptr;
    return current;
  }
  static void Hook() {
    if (FrameScript* s = Current()) s->Tick();
  }
  static long long Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
      wake_.wait_for(lock, std::chrono::milliseconds(500));
      if (!stop_ && Now() - lastTick_ > 20000) {
        std::fprintf(stderr, "FrameScript: no frame shown for 20 s, at step \"%s\"\n",
                     Pending().c_str());
        ADD_FAILURE() << "the loop under test stopped showing frames";
        std::fflush(stdout);
        std::_Exit(1);
      }
    }
  }
  void Tick() {
    lastTick_ = Now();
    if (!Finished()) {
      if (vxl::Timer() - started_ > 20000) {
        ADD_FAILURE() << "script step \"" << steps_[next_].what << "\" never finished";
        std::fflush(stdout);
        std::_Exit(1);
      }
      if (steps_[next_].step()) {
        ++next_;
        started_ = vxl::Timer();
      }
    }
    if (clear_) {
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
  }

  std::vector<Entry> steps_;
  std::atomic<size_t> next_{0};
  double started_ = 0;
  bool clear_ = false;
  std::atomic<long long> lastTick_{0};
  std::thread watchdog_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
};

}  // namespace quarx_test
