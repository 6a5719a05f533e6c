// Vexel runtime: the application layer - start-up, the frame loop's
// show-screen step, pause and resume, the waits for input and the orderly end.
//
// Every screen of the game and the toolkit is a loop that draws, then calls
// ShowScreen() once: it presents the frame, pumps SDL events (at most 255 a
// pump), updates the input state, holds the frame period, honours the quit keys
// and blocks in a pause loop while the window is inactive. All of it runs on the
// main thread. This layer sits on the window (gfx), audio, input and net; the
// program reaches its pause, resume and quit through typed hooks (AppHooks).
#pragma once

#include <functional>

#include "runtime/core/string_value.h"

namespace vxl {

// ---- project settings (filled by the program entry before Startup) ---------------
struct ProjectSettings {
  int width = 640;
  int height = 480;
  int colourDepth = 0;  // 0 means 24
  int frameRate = 60;
  int multisample = 0;
  int fullScreen = 0;
  int hideMouse = 1;  // hide the system pointer (the game draws its own)
  int debug = 0;      // print the "-End On Line" report at the error end
  StringValue appName;
};
ProjectSettings& Settings();

// ---- the program's hooks ------------------------------------------------------------
// What the program wants to hear of. A hook left empty is skipped without a
// word.
struct AppHooks {
  // The window lost the focus with auto-pause on: the frame loop now holds.
  std::function<void()> onPause;
  // The pause ended: focus back, auto-pause turned off, or a long load done.
  std::function<void()> onResume;
  // The first step of the shut-down, while window, audio and input are open.
  std::function<void()> onQuit;
};
// Replaces all three (the program installs them before Startup).
void SetAppHooks(AppHooks hooks);

// ---- start-up and the ways out -------------------------------------------------
// SDL, the GL window, audio, input, the executable's folder as current
// directory, the file-request states; prints the start-up log. A window that
// cannot be opened at all ends the process (status 1) after the log lines.
void Startup(const char* appName);
// The plain end: error code 0, then the error end (exit status 0).
[[noreturn]] void End();

// ---- the frame -----------------------------------------------------------------
void ShowScreen();
// A step the next ShowScreen runs first, once, before it presents anything:
// the start-up keeps its last logo on the screen with it while it loads
// behind the logo. A second call replaces a step that has not run yet; the
// step may show frames itself (it is taken before it runs). `overAt` is when
// (on the PreciseMs clock) the step would hold the screen no longer.
void RunBeforeNextShow(std::function<void()> step, double overAt);
// When the waiting step would hold the screen no longer; 0 when none waits.
// A loop that would show frames only to show that it is alive (the busy
// indicator) need not start before then: the screen is held anyway.
double StepBeforeShowOverAt();
// Runs the waiting step now, if there is one (for a screen that must not
// start its clock before the step is over).
void RunStepBeforeShow();
// Sets the video mode again with the new size, switches full screen, re-applies
// the grab and pointer visibility, then runs ShowScreen five times. When the
// window already has that size and full-screen state and was opened with the
// vertical-sync wish now in force, only the pointer settings are applied.
void SetScreen(int width, int height, int fullScreen);
// Caption and icon title become "<application name> - <text>".
void SetCaptionText(const StringValue& text);
void SetQuitKeyFlag(int flag);
int QuitKeysActive();
// Turning auto-pause off while paused resumes at once.
void SetAutoPauseFlag(int flag);
int IsPaused();
// Leaves a pause at once (calling the resume hook), as after a long load.
void ResumeFromPause();
// Holds while the window is inactive (the first half of waiting for input).
// Returns 1 when it was paused, 0 otherwise.
int PauseWait();

// ---- clocks of the frame loop (milliseconds) -------------------------------------------
double FrameTime();  // between the latest two show-screens; <= 0 reads as 1
double TotalTime();  // since the end of start-up

// ---- waiting for input -----------------------------------------------------------------
// Returns after any key, mouse or joystick input, or after about 75 ms
// (15 rounds of 5 ms). 1 when input (or a pause) ended the wait, 0 when the
// time ran out. A quit event, or Escape while the quit keys are on, ends the
// program.
int WaitForAnyInput();
// Waits until no button is down, then for a press, then for the release.
void WaitForMouseClick();

}  // namespace vxl
