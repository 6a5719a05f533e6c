// The application layer: start-up with its log, the show-screen step, pause
// and resume, the program's hooks, the waits for input, and the shut-down the
// error end runs.
//
// Index
//   [SECTION] state
//   [SECTION] settings, hooks and clocks
//   [SECTION] the window
//   [SECTION] pause and resume
//   [SECTION] show-screen
//   [SECTION] waiting for input
//   [SECTION] start-up and shut-down
#include "runtime/app/app.h"

#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "runtime/audio/sound.h"
#include "runtime/core/clock.h"
#include "runtime/core/error.h"
#include "runtime/core/files.h"
#include "runtime/core/math.h"
#include "runtime/core/platform.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/font.h"
#include "runtime/gfx/renderer.h"
#include "runtime/input/input.h"
#include "runtime/net/socket.h"

namespace vxl {
namespace {

// ---- [SECTION] state ---------------------------------------------------------------

struct Application {
  ProjectSettings settings;
  AppHooks hooks;
  StringValue caption;
  double startTime = 0;
  double latestFrame = 0;
  double previousFrame = 0;
  int autoPause = 1;
  int paused = 0;
  int quitKeys = 1;
  long framesShown = 0;  // for the pace line at the end of the log
  std::function<void()> beforeNextShow;
  double beforeNextShowOverAt = 0;
};

Application g_app;

}  // namespace

// ---- [SECTION] settings, hooks and clocks ------------------------------------------------

ProjectSettings& Settings() {
  return g_app.settings;
}

void SetAppHooks(AppHooks hooks) {
  g_app.hooks = std::move(hooks);
}

double FrameTime() {
  const double t = g_app.latestFrame - g_app.previousFrame;
  return t <= 0 ? 1.0 : t;
}

double TotalTime() {
  return Timer() - g_app.startTime;
}

// ---- [SECTION] the window -------------------------------------------------------------

namespace {

void ApplyPointerSettings() {
  // Hiding goes without a grab (see SystemPointer): grabbed and hidden, the
  // pointer would move relatively, away from where absolute devices put it.
  SystemPointer(g_app.settings.hideMouse ? 0 : 1);
}

}  // namespace

void SetScreen(int width, int height, int fullScreen) {
  ProjectSettings& s = g_app.settings;
  s.width = width;
  s.height = height;
  s.fullScreen = fullScreen;
  const RendererInfo* r = Renderer();
  if (!r) return;
  // The window as it stands is the one asked for: setting the mode again
  // would only cost a new context's start and a few empty frames.
  if (width > 0 && height > 0 && r->width == width && r->height == height &&
      r->fullScreen == (fullScreen ? 1 : 0) && r->syncRequested == VerticalSyncWanted()) {
    ApplyPointerSettings();
    return;
  }
  if (!ChangeVideoMode(width, height)) {
    FatalStartup("Unable to set the video mode again; the game cannot go on without a window.");
  }
  SetFullScreen(fullScreen);
  ApplyPointerSettings();
  for (int i = 0; i < 5; ++i) ShowScreen();
}

void SetCaptionText(const StringValue& text) {
  StringValue caption = g_app.caption + " - " + text;
  SDL_WM_SetCaption(caption.c_str(), caption.c_str());
}

// ---- [SECTION] pause and resume ---------------------------------------------

void SetQuitKeyFlag(int flag) {
  g_app.quitKeys = flag != 0;
}
int QuitKeysActive() {
  return g_app.quitKeys;
}
int IsPaused() {
  return g_app.paused;
}

namespace {

void Resume() {
  if (!g_app.paused) return;
  g_app.paused = 0;
  if (g_app.hooks.onResume) g_app.hooks.onResume();
}

void Pause() {
  if (!g_app.autoPause) {
    Resume();
    return;
  }
  if (g_app.paused) return;
  g_app.paused = 1;
  if (g_app.hooks.onPause) g_app.hooks.onPause();
}

// The event pump's focus changes: losing the focus pauses, getting it back
// resumes.
void FocusChanged(int gained) {
  if (gained) {
    Resume();
  } else {
    Pause();
  }
}

// Loading music can take a while: make sure the frame loop is not left
// paused, and re-take the grab some window systems drop meanwhile.
void AfterMusicLoad() {
  Resume();
  if (!SystemPointerVisible()) {
    SystemPointer(1);
    SystemPointer(0);
  }
}

}  // namespace

void ResumeFromPause() {
  Resume();
}

void SetAutoPauseFlag(int flag) {
  g_app.autoPause = flag != 0;
  if (!g_app.autoPause) Resume();
}

int PauseWait() {
  // The close button is an orderly end (code 0), whatever code an earlier load left.
  if (PumpEvents()) End();
  if (!g_app.paused) return 0;
  std::puts("pause loop in showscreen/hibernate");
  while (g_app.paused) {
    if (PumpEvents()) End();
    Sleep(200);
  }
  std::puts("pause loop ended");
  return 1;
}

// ---- [SECTION] show-screen -------------------------------------------------------------

void RunBeforeNextShow(std::function<void()> step, double overAt) {
  g_app.beforeNextShow = std::move(step);
  g_app.beforeNextShowOverAt = g_app.beforeNextShow ? overAt : 0;
}

double StepBeforeShowOverAt() {
  return g_app.beforeNextShow ? g_app.beforeNextShowOverAt : 0;
}

void RunStepBeforeShow() {
  if (!g_app.beforeNextShow) return;
  const std::function<void()> step = std::move(g_app.beforeNextShow);
  g_app.beforeNextShow = nullptr;
  g_app.beforeNextShowOverAt = 0;
  step();
}

// Escape, and a second code that reads the unlisted key 255, are the quit keys
// (while they are on); Left Alt + F4 always ends the program.
void ShowScreen() {
  RunStepBeforeShow();
  ++g_app.framesShown;
  g_app.previousFrame = g_app.latestFrame;
  g_app.latestFrame = Timer();
  while (g_app.paused) PauseWait();
  ResetKeyCallCounter();
  EndButtonPressFrame();
  SDL_PumpEvents();
  UpdateMouse(true);
  if (g_app.quitKeys && (Key(kKeyEscape) || Key(129))) End();
  if (Key(kKeyLeftAlt) && Key(kKeyF4)) End();
  // The 3D shadow pass belongs to the model renderer; it registers a frame-end
  // hook once it exists.
  if (PumpEvents()) End();
  if (!Renderer()) return;
  if (Flip()) End();
  EndFrame();
}

// ---- [SECTION] waiting for input -------------------------------------------------------

int WaitForAnyInput() {
  UpdateMouse(false);
  const PointerSnapshot start = CurrentPointer();
  for (int round = 0; round < 15; ++round) {
    if (PumpEvents()) End();
    if (IsPaused()) {
      PauseWait();
      return 1;
    }
    UpdateMouse(false);
    // Escape ends the program only while the quit keys are active.
    if (QuitKeysActive() && (Key(kKeyEscape) || Key(129))) End();
    if (InputSince(start)) return 1;
    Sleep(5);
  }
  return 0;
}

void WaitForMouseClick() {
  auto anyDown = [] {
    UpdateMouse(false);
    const PointerSnapshot p = CurrentPointer();
    return p.buttons[0] || p.buttons[1] || p.buttons[2];
  };
  while (anyDown()) WaitForAnyInput();
  while (!anyDown()) WaitForAnyInput();
  while (anyDown()) WaitForAnyInput();
}

// ---- [SECTION] start-up and shut-down ------------------------------------------------

namespace {

void ShutDown() {
  if (g_app.hooks.onQuit) g_app.hooks.onQuit();
  if (Renderer()) {
    const double seconds = TotalTime() / 1000.0;
    std::printf("frames shown: %ld in %.1f s (%.1f a second)\n", g_app.framesShown, seconds,
                seconds > 0 ? g_app.framesShown / seconds : 0.0);
    std::puts("Shut down VXL");
    StopMusic();
    CloseAllFileChannels();
    // Connections the game still holds end in an orderly way, not with the
    // process.
    NetRuntimeStop();
    SDL_WM_GrabInput(SDL_GRAB_OFF);
    FreeInput();
    CloseAudio();
    CloseRenderer();
    FreeFileRequests();
    std::puts("vxl is shut down");
  }
  SDL_Quit();
}

}  // namespace

void Startup(const char* appName) {
  // The log is read by people and scripts while the game runs (and after a
  // crash): every line goes out as soon as it is complete.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) != 0) {
    // Audio or joysticks may be missing on a desktop; the window may not.
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO) != 0) {
      std::printf("SDL_Init failed: %s\n", SDL_GetError());
      FatalStartup("No display could be opened; the game needs a graphical desktop.");
    }
  }
  g_app.autoPause = 1;
  SetDebugReport(g_app.settings.debug != 0);
  SetShutdownHook(ShutDown);
  std::atexit(RunShutdownOnce);
  // The layers below report to this one: events that pause or resume, the
  // flip's wait that pumps them, and music that took long to load.
  SetFocusHandler(FocusChanged);
  SetFrameWaitPump(PumpEvents);
  SetAfterMusicLoadHook(AfterMusicLoad);

  std::puts("timer");
  Timer();
  std::puts("rbow");
  std::puts("rbow init");
  ProjectSettings& s = g_app.settings;
  if (!OpenVideoMode(s.width, s.height, s.colourDepth, s.frameRate, s.multisample)) {
    FatalStartup("No OpenGL video mode could be set; the game cannot start.");
  }
  std::puts("Cptn");
  g_app.caption = appName ? appName : "";
  s.appName = g_app.caption;
  SeedRandom(static_cast<uint32_t>(Timer()));
  std::puts("Network");
  NetRuntimeStart();
  // The 3D scene is created by its module on first use.
  std::puts("Input");
  std::puts("Window mode");
  SetFullScreen(s.fullScreen);
  std::puts("Create DXin");
  InitInput();
  SDL_WM_SetCaption(g_app.caption.c_str(), "");
  if (s.hideMouse) {
    // The step keeps its old name in the log; the pointer is hidden here but
    // not grabbed (see SystemPointer).
    std::puts("sdl_grab");
    SystemPointer(0);
  }
  std::puts("reptr");
  std::puts("getexe");
  StringValue exe = ExecutablePath();
  StringValue folder = exe;
  for (int i = folder.length() - 1; i >= 0; --i) {
    if (folder[i] == '/' || folder[i] == '\\') {
      folder.Truncate(i);
      break;
    }
  }
  std::puts("cd");
  SetCurrentDirectory(folder);
  std::printf("exepath=curdir= %s\n", folder.c_str());
  InitFileRequests();
  // Media may be packed onto the end of the executable itself.
  SetArchives(exe, exe);

  g_app.latestFrame = g_app.previousFrame = Timer();
  SetBackgroundPainter(nullptr);
  SetClearColour(0);
  Flip();
  Set2DDefaults();
  // Font 0 is always usable: the built-in font first, then the small font
  // file when one ships.
  InitFonts();
  g_app.paused = 0;
  g_app.startTime = Timer();
  ApplyPointerSettings();
  OpenAudio();
  std::puts("Init Finalized");
}

[[noreturn]] void End() {
  SetError(0);
  ErrorEnd();
}

}  // namespace vxl
