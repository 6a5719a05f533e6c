// The frame loop with a real window: clocks, the program's hooks, pause and
// resume, typed characters, the quit event and the error end.
#include <GL/gl.h>
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "runtime/app/app.h"
#include "runtime/core/clock.h"
#include "runtime/core/error.h"
#include "runtime/core/platform.h"
#include "runtime/gfx/renderer.h"
#include "runtime/input/input.h"
#include "tests/support/sdl_input.h"

namespace vxl {
namespace {

int g_pauseCalls = 0;
int g_resumeCalls = 0;
void OnPause() {
  ++g_pauseCalls;
}
void OnResume() {
  ++g_resumeCalls;
}
// The program's hooks as most tests see them: pause and resume counted, no
// quit hook.
AppHooks CountingHooks() {
  return AppHooks{.onPause = OnPause, .onResume = OnResume, .onQuit = {}};
}

class RuntimeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    Settings().hideMouse = 0;  // never grab the test machine's pointer
    SetAppHooks(CountingHooks());
    Startup("Quarx");
  }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment);

void PushActivation(int gain) {
  SDL_Event e{};
  e.type = SDL_ACTIVEEVENT;
  e.active.gain = static_cast<Uint8>(gain);
  e.active.state = SDL_APPINPUTFOCUS;
  SDL_PushEvent(&e);
}

using quarx_test::PushKey;

TEST(FrameTest, WindowAndRendererFacts) {
  const RendererInfo* r = Renderer();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->width, 640);
  EXPECT_EQ(r->height, 480);
  EXPECT_GT(r->maxTextureSize, 0);
  SDL_Surface* s = SDL_GetVideoSurface();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, 640);
  EXPECT_EQ(s->h, 480);
}

// Asking for the window the game already has sets no video mode: no new
// context, no empty frames. Another size or another vertical-sync wish does.
TEST(FrameTest, SetScreenSetsTheModeOnlyForAnotherWindow) {
  const int syncBefore = VerticalSyncWanted();
  ASSERT_EQ(Renderer()->width, 640);
  const struct {
    const char* what;
    int width, height, sync;
    bool setsMode;
  } steps[] = {{"the same window", 640, 480, syncBefore, false},
               {"another size", 800, 600, syncBefore, true},
               {"that size again", 800, 600, syncBefore, false},
               {"another vertical-sync wish", 800, 600, 1 - syncBefore, true},
               {"back", 640, 480, syncBefore, true},
               {"the desktop size (0 x 0) is always looked up", 0, 0, syncBefore, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    SetVerticalSyncWanted(step.sync);
    testing::internal::CaptureStdout();
    SetScreen(step.width, step.height, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Setting video mode") != std::string::npos, step.setsMode) << out;
    if (step.width > 0) {
      EXPECT_EQ(Renderer()->width, step.width);
      EXPECT_EQ(Renderer()->height, step.height);
      EXPECT_EQ(Renderer()->syncRequested, step.sync);
    }
  }
  SetVerticalSyncWanted(syncBefore);
  SetScreen(640, 480, 0);
  EXPECT_EQ(Renderer()->width, 640);
}

TEST(FrameTest, GlEntryPointsResolveWithAWindow) {
  // (GLX hands out stubs for any unknown "gl..." name, so a negative answer
  // cannot be checked against a real driver.)
  EXPECT_EQ(PlatformInfo("glext:glGenBuffersARB"), "1");
  EXPECT_EQ(PlatformInfo("GLEXT:glDrawRangeElements"), "1");
}

TEST(FrameTest, FrameRateSetsTheLimiterPeriod) {
  // The limiter never lets a frame go early: ten frames at 60 fps take at least
  // nine periods (the first may be due already).
  SetFrameRate(60);
  ShowScreen();
  const double start = Timer();
  for (int i = 0; i < 10; ++i) ShowScreen();
  EXPECT_GE(Timer() - start, 9 * 1000.0 / 60.0 - 1);
  EXPECT_GE(FrameTime(), 1.0);
  SetFrameRate(-1);
  ShowScreen();
  ShowScreen();
  EXPECT_GE(FrameTime(), 1.0);
}

// At 60 frames a second the limiter sleeps to each frame's deadline: the
// frames start on time and the waiting costs less CPU than the frames
// themselves, measured unthrottled beside it (a limiter that spun through the
// period would spend about 15 ms a frame). On time means within a millisecond
// of what the machine gives a bare sleep to the same deadlines, measured
// beside it: on a busy machine every wake-up is late, which is no fault of
// the limiter. The precise figures are bench_idle_loop's.
TEST(FrameTest, AtSixtyFramesASecondTheLimiterSleepsAndStartsFramesOnTime) {
  auto cpuMs = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
  };
  SetFrameRate(-1);
  ShowScreen();
  const double openCpu0 = cpuMs();
  int openFrames = 0;
  for (const double start = PreciseMs(); PreciseMs() - start < 400;) {
    ShowScreen();
    ++openFrames;
  }
  const double frameCost = (cpuMs() - openCpu0) / openFrames;

  SetFrameRate(60);
  ShowScreen();
  constexpr int kFrames = 90;
  std::vector<double> late;
  const double cpu0 = cpuMs();
  const double wall0 = PreciseMs();
  for (int i = 0; i < kFrames; ++i) {
    ShowScreen();
    late.push_back(FrameStartLateMs());
  }
  const double cpu = cpuMs() - cpu0;
  const double wall = PreciseMs() - wall0;
  std::vector<double> bare;
  for (double deadline = PreciseMs(); bare.size() < 60;) {
    deadline += 1000.0 / 60;
    SleepUntilMs(deadline);
    bare.push_back(PreciseMs() - deadline);
  }
  std::sort(bare.begin(), bare.end());
  const double bareMedian = bare[bare.size() / 2];
  std::sort(late.begin(), late.end());
  const double median = late[kFrames / 2], p99 = late[kFrames * 99 / 100];
  const double waiting = cpu / kFrames - frameCost;
  std::printf("60 fps: %.1f frames a second, start error median %.3f ms, p99 %.3f ms (a bare "
              "sleep's median %.3f ms); CPU a frame %.3f ms, of it %.3f ms the frame itself\n",
              kFrames * 1000.0 / wall, median, p99, bareMedian, cpu / kFrames, frameCost);
  EXPECT_GE(median, 0.0);
  EXPECT_LT(median, bareMedian + 1.0);
  EXPECT_LT(waiting, std::max(1.0, frameCost)) << "CPU a frame " << cpu / kFrames;
  // Never early: 90 frames take at least 89 periods.
  EXPECT_GE(wall, 89 * 1000.0 / 60 - 1);
  SetFrameRate(-1);
}

// Paced by vertical sync: where the swap does not wait for it (a virtual X
// server, software GL), the limiter holds about 60 frames a second, sleeping
// rather than spinning. Generous limits: the machine is shared; the figures
// are printed. How slow the limiter may be is judged against the pace the
// same frames reach with the limiter wide open, measured beside it: a machine
// too busy to show 60 frames a second is no fault of the limiter.
TEST(FrameTest, WithoutVerticalSyncTheLimiterHoldsSixtyFramesASecond) {
  const RendererInfo* r = Renderer();
  ASSERT_NE(r, nullptr);
  EXPECT_GT(r->swapMs, 0.0);
  SetFrameRateBySync(60);
  ShowScreen();
  timespec cpu0{}, cpu1{}, wall0{}, wall1{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
  clock_gettime(CLOCK_MONOTONIC, &wall0);
  int frames = 0;
  double elapsed = 0;
  while (elapsed < 1500) {
    ShowScreen();
    ++frames;
    clock_gettime(CLOCK_MONOTONIC, &wall1);
    elapsed = (wall1.tv_sec - wall0.tv_sec) * 1e3 + (wall1.tv_nsec - wall0.tv_nsec) / 1e6;
  }
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
  const double cpu = (cpu1.tv_sec - cpu0.tv_sec) * 1e3 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
  const double fps = frames * 1000.0 / elapsed;
  std::printf("swap %s (%.2f ms); paced by sync: %.1f frames a second, CPU %.0f%% of a core\n",
              r->swapWaits ? "waits" : "does not wait", r->swapMs, fps, 100 * cpu / elapsed);
  RecordProperty("fps", static_cast<int>(fps + 0.5));
  RecordProperty("cpu_percent", static_cast<int>(100 * cpu / elapsed + 0.5));
  SetFrameRate(-1);
  ShowScreen();
  int openFrames = 0;
  const double openStart = PreciseMs();
  while (PreciseMs() - openStart < 500) {
    ShowScreen();
    ++openFrames;
  }
  const double openFps = openFrames * 1000.0 / (PreciseMs() - openStart);
  std::printf("without the limiter: %.1f frames a second\n", openFps);
  if (!r->swapWaits) {
    // Never early: at most one frame a period, and one more to catch up.
    EXPECT_LE(fps, 62.0);
    EXPECT_GE(fps, std::min(30.0, openFps / 2)) << "open pace " << openFps;
  }
}

// A step before the next show runs once, first thing, while the back buffer
// still holds the frame drawn for the show (the start-up holds its last logo
// there). Frames the step shows itself do not run it again; a step replaced
// before it ran never runs; RunStepBeforeShow runs it at once.
TEST(FrameTest, AStepBeforeTheNextShowRunsOnceBeforeTheFrameIsPresented) {
  SetClearColour(0);
  int runs = 0;
  unsigned char seen[4] = {};
  RunBeforeNextShow(
      [&] {
        ++runs;
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, seen);
        ShowScreen();
      },
      1234.5);
  EXPECT_EQ(StepBeforeShowOverAt(), 1234.5);
  glClearColor(1, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  ShowScreen();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(StepBeforeShowOverAt(), 0.0);
  EXPECT_EQ(seen[0], 255);
  EXPECT_EQ(seen[1], 0);
  ShowScreen();
  EXPECT_EQ(runs, 1);

  std::string order;
  RunBeforeNextShow([&order] { order += "first "; }, 1);
  RunBeforeNextShow([&order] { order += "second "; }, 2);
  EXPECT_EQ(StepBeforeShowOverAt(), 2.0);
  RunStepBeforeShow();
  EXPECT_EQ(order, "second ");
  ShowScreen();
  RunStepBeforeShow();
  EXPECT_EQ(order, "second ");
  SetClearColour(0);
}

// Each installed hook runs once per pause, resume and quit; a hook left out
// is skipped without a word, and the pause and resume still happen.
TEST(FrameTest, InstalledHooksRunAndMissingOnesAreSkipped) {
  struct Case {
    const char* name;
    bool pauseHook, resumeHook;
  } cases[] = {{"both", true, true},
               {"pause only", true, false},
               {"resume only", false, true},
               {"none", false, false}};
  SetAutoPauseFlag(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string calls;
    AppHooks hooks;
    if (c.pauseHook) hooks.onPause = [&calls] { calls += "pause "; };
    if (c.resumeHook) hooks.onResume = [&calls] { calls += "resume "; };
    SetAppHooks(hooks);
    testing::internal::CaptureStdout();
    PushActivation(0);
    PumpEvents();
    const int pausedThen = IsPaused();
    PushActivation(1);
    PumpEvents();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(pausedThen, 1);
    EXPECT_EQ(IsPaused(), 0);
    EXPECT_EQ(calls, std::string(c.pauseHook ? "pause " : "") + (c.resumeHook ? "resume " : ""));
    EXPECT_EQ(out, "");
  }
  // A long load ends a pause through the resume hook as well.
  int resumes = 0;
  SetAppHooks({.onPause = {}, .onResume = [&resumes] { ++resumes; }, .onQuit = {}});
  PushActivation(0);
  PumpEvents();
  ASSERT_EQ(IsPaused(), 1);
  ResumeFromPause();
  EXPECT_EQ(IsPaused(), 0);
  EXPECT_EQ(resumes, 1);
  ResumeFromPause();  // not paused: no second call
  EXPECT_EQ(resumes, 1);
  SetAppHooks(CountingHooks());
}

TEST(FrameTest, ActivationEventsPauseAndResumeOnce) {
  SetAutoPauseFlag(1);
  g_pauseCalls = g_resumeCalls = 0;
  PushActivation(0);
  PushActivation(0);  // a second loss while paused changes nothing
  EXPECT_EQ(PumpEvents(), 0);
  EXPECT_EQ(IsPaused(), 1);
  EXPECT_EQ(g_pauseCalls, 1);
  PushActivation(1);
  PumpEvents();
  EXPECT_EQ(IsPaused(), 0);
  EXPECT_EQ(g_resumeCalls, 1);

  // Without auto-pause a focus loss is not a pause at all.
  SetAutoPauseFlag(0);
  PushActivation(0);
  PumpEvents();
  EXPECT_EQ(IsPaused(), 0);
  EXPECT_EQ(g_pauseCalls, 1);

  // Turning auto-pause off while paused resumes at once.
  SetAutoPauseFlag(1);
  PushActivation(0);
  PumpEvents();
  ASSERT_EQ(IsPaused(), 1);
  SetAutoPauseFlag(0);
  EXPECT_EQ(IsPaused(), 0);
  EXPECT_EQ(g_resumeCalls, 2);
  SetAutoPauseFlag(1);
}

TEST(FrameTest, PausedShowScreenHoldsUntilFocusReturns) {
  SetAutoPauseFlag(1);
  PushActivation(0);
  PumpEvents();
  ASSERT_EQ(IsPaused(), 1);
  // Focus comes back while ShowScreen waits in its pause loop.
  SDL_AddTimer(
      450,
      [](Uint32, void*) -> Uint32 {
        PushActivation(1);
        return 0;
      },
      nullptr);
  testing::internal::CaptureStdout();
  const double start = Timer();
  ShowScreen();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(IsPaused(), 0);
  EXPECT_GE(Timer() - start, 400);
  EXPECT_NE(out.find("pause loop in showscreen/hibernate\n"), std::string::npos);
  EXPECT_NE(out.find("pause loop ended\n"), std::string::npos);
}

TEST(FrameTest, TypedCharactersAreBufferedInOrder) {
  while (!NextTypedChar().empty()) {
  }
  PushKey(SDLK_a, 'a');
  PushKey(SDLK_b, 'b');
  PushKey(SDLK_RETURN, 13);
  PushKey(SDLK_UP, 0);         // cursor keys carry no character
  PushKey(SDLK_BACKSPACE, 0);  // backspace is always character 8
  PushKey(SDLK_LSHIFT, 0);     // no translation: nothing
  PushKey(SDLK_DELETE, 127);   // an editing key: nothing
  // The Latin-1 letter whose SDL key number equals the Delete key's scan
  // code is typed like any other letter.
  PushKey(SDLK_WORLD_51, 0xD3);
  PumpEvents();
  EXPECT_EQ(NextTypedChar(), "a");
  EXPECT_EQ(NextTypedChar(), "b");
  EXPECT_EQ(NextTypedChar(), "\n");
  EXPECT_EQ(NextTypedChar(), "\b");
  EXPECT_EQ(NextTypedChar(), "\xD3");
  EXPECT_TRUE(NextTypedChar().empty());

  for (int i = 0; i < 17; ++i) PushKey(SDLK_x, static_cast<Uint16>('a' + i));
  PumpEvents();
  std::string got;
  for (StringValue c = NextTypedChar(); !c.empty(); c = NextTypedChar()) got += c.c_str();
  EXPECT_EQ(got, "abcdefghijklmnop");  // the seventeenth is lost
}

TEST(FrameTest, KeyTableMapsScanCodes) {
  const struct {
    int scanCode;
    int key;
  } cases[] = {{1, SDLK_ESCAPE},  {56, SDLK_LALT}, {62, SDLK_F4},
               {28, SDLK_RETURN}, {200, SDLK_UP},  {156, SDLK_KP_ENTER},
               {129, 255},        {84, 255},       {257, SDLK_ESCAPE}};
  for (const auto& c : cases) EXPECT_EQ(ScanCodeToKey(c.scanCode), c.key) << c.scanCode;
  EXPECT_EQ(Key(129), 0);
  // The named keys are the PC scan codes of those keys.
  const struct {
    int constant, scanCode;
  } named[] = {{kKeyEscape, 1},       {kKeyBackspace, 14}, {kKeyTab, 15},    {kKeyReturn, 28},
               {kKeyLeftControl, 29}, {kKeyC, 46},         {kKeyV, 47},      {kKeyLeftAlt, 56},
               {kKeyF4, 62},          {kKeyPadEnter, 156}, {kKeyHome, 199},  {kKeyUp, 200},
               {kKeyEnd, 207},        {kKeyDown, 208},     {kKeyDelete, 211}};
  for (const auto& n : named) EXPECT_EQ(n.constant, n.scanCode);
}

TEST(FrameTest, CaptionCarriesTheApplicationName) {
  SetCaptionText("Options");
  char* title = nullptr;
  char* icon = nullptr;
  SDL_WM_GetCaption(&title, &icon);
  EXPECT_STREQ(title, "Quarx - Options");
}

TEST(FrameDeathTest, QuitEventEndsInAnOrderlyWay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetError(kErrNoSuchFile);  // a stale load failure does not make a quit an error
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
        for (;;) ShowScreen();
      },
      ::testing::ExitedWithCode(0), "");
}

// The quit hook is the shut-down's first step, run once however the program
// ends; without one the end is as orderly.
TEST(FrameDeathTest, QuitHookRunsOnceAtTheEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetAppHooks(
            {.onPause = {}, .onResume = {}, .onQuit = [] { std::fputs("quit hook\n", stderr); }});
        RunShutdownOnce();
        End();
      },
      ::testing::ExitedWithCode(0), "^quit hook\n$");
  EXPECT_EXIT(
      {
        SetAppHooks(
            {.onPause = {}, .onResume = {}, .onQuit = [] { std::fputs("quit hook\n", stderr); }});
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
        for (;;) ShowScreen();
      },
      ::testing::ExitedWithCode(0), "^quit hook\n$");
  EXPECT_EXIT(
      {
        SetAppHooks({});
        End();
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST(FrameDeathTest, ErrorEndRunsTheShutDownOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        static int runs = 0;
        AddEndHook([] { std::fprintf(stderr, "end hook %d\n", ++runs); });
        RunShutdownOnce();
        RunShutdownOnce();
        SetError(kErrOutOfBounds);
        ErrorEnd();
      },
      ::testing::ExitedWithCode(0), "^end hook 1\n$");
}

TEST(FrameDeathTest, FatalErrorsExitNonZeroAfterTheirLines) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FatalError(kErrOutOfBounds), ::testing::ExitedWithCode(9), "");
}

}  // namespace
}  // namespace vxl
