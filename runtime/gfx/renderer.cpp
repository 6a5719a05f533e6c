// The renderer: the OpenGL video mode and its fallbacks, what the driver
// offers, the frame limiter, and the flip with the clear, the background
// painter and the frame-end hooks.
//
// Index
//   [SECTION] state
//   [SECTION] video mode
//   [SECTION] flip and the frame's end
#include "runtime/gfx/renderer.h"

#include <GL/gl.h>
#include <SDL/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/core/clock.h"
#include "runtime/gfx/canvas.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/frame_cache.h"
#include "runtime/gfx/screen_target.h"

namespace vxl {
namespace {

// ---- [SECTION] state ---------------------------------------------------------------

struct RendererState {
  RendererInfo info;
  double period = 1000.0 / 60.0;
  double nextFrame = 0;  // on the PreciseMs clock
  double lateMs = 0;     // how late the latest frame started after its deadline
  bool clearColour = false;
  int clearValue = 0;
  bool depthClearPending = false;
  void (*background)() = nullptr;
  // Counts the background painters set, so the frame cache can tell one
  // background image from the next.
  long long backgroundGeneration = 0;
};

struct Renderers {
  RendererState* renderer = nullptr;
  double syncFps = 0;  // > 0: paced by vertical sync, or by the limiter at this rate
  int desktopWidth = 0, desktopHeight = 0;
  int syncWanted = 1;  // ask for vertical sync with the next video mode
  int (*waitPump)() = nullptr;
  void (*beforeSwap)() = nullptr;
  void (*frameEndHooks[8])() = {};
  int frameEndHookCount = 0;
};

Renderers g_gfx;

// What the limiter spins at the end of a frame's wait instead of sleeping.
// With the timer slack at its least, an idle machine wakes the sleep within a
// few tens of microseconds; a busy one wakes it milliseconds late, which no
// spin that starts after the wake-up can win back. So the spin only evens out
// the quiet case, and 60 of them a second stay well below a percent of a core.
constexpr double kSpinMs = 0.05;

}  // namespace

const RendererInfo* Renderer() {
  return g_gfx.renderer ? &g_gfx.renderer->info : nullptr;
}

void DesktopSize(int* width, int* height) {
  if (width) *width = g_gfx.desktopWidth;
  if (height) *height = g_gfx.desktopHeight;
}

// ---- [SECTION] video mode -----------------------------------------------------------

void SetFrameRate(double fps) {
  g_gfx.syncFps = 0;
  if (!g_gfx.renderer) return;
  g_gfx.renderer->period = fps <= 0 ? 2.0 : 1000.0 / fps;
}

void SetFrameRateBySync(double fps) {
  if (!g_gfx.renderer || fps <= 0) return;
  SetFrameRate(g_gfx.renderer->info.swapWaits ? -1 : fps);
  g_gfx.syncFps = fps;
}

namespace {

void SetColourSizes(int r, int g, int b) {
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, r);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, g);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, b);
}

bool HasExtension(const char* extensions, const char* name) {
  return extensions && std::strstr(extensions, name) != nullptr;
}

bool Resolves(const char* name) {
  return SDL_GL_GetProcAddress(name) != nullptr;
}

void DetectCapabilities(RendererInfo& info) {
  const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (HasExtension(ext, "GL_ARB_multitexture")) {
    info.hasMultitexture = Resolves("glActiveTextureARB") && Resolves("glMultiTexCoord2fARB") &&
                           Resolves("glClientActiveTextureARB");
    const char* vbo[] = {"glGenBuffersARB",          "glBindBufferARB", "glBufferDataARB",
                         "glDeleteBuffersARB",       "glMapBufferARB",  "glUnmapBufferARB",
                         "glGetBufferParameterivARB"};
    info.hasBufferObjects = 1;
    for (const char* f : vbo) info.hasBufferObjects &= Resolves(f) ? 1 : 0;
  }
  if (HasExtension(ext, "GL_ARB_fragment_program")) {
    const char* shader[] = {
        "glCreateProgramObjectARB", "glDeleteObjectARB",       "glCreateShaderObjectARB",
        "glShaderSourceARB",        "glCompileShaderARB",      "glGetObjectParameterivARB",
        "glAttachObjectARB",        "glGetInfoLogARB",         "glLinkProgramARB",
        "glUseProgramObjectARB",    "glGetUniformLocationARB", "glUniform1fARB",
        "glUniform1iARB",           "glGetAttribLocationARB",  "glVertexAttrib1fARB"};
    info.hasShaderObjects = 1;
    for (const char* f : shader) info.hasShaderObjects &= Resolves(f) ? 1 : 0;
  }
  if (HasExtension(ext, "_texture_format_BGRA8888") || HasExtension(ext, "GL_EXT_bgra")) {
    info.hasBgra = 1;
    std::puts("BGRA ext supported");
  } else {
    info.hasBgra = 0;
    std::printf("BGRA ext NOT supported\n%s\n", ext ? ext : "");
  }
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  info.maxTextureSize = maxSize;
  std::printf("Texture size limit: %d\n", maxSize);
  std::puts("init fbo");
  const char* fbo[] = {"glGenFramebuffersEXT",
                       "glBindFramebufferEXT",
                       "glDeleteFramebuffersEXT",
                       "glGenRenderbuffersEXT",
                       "glBindRenderbufferEXT",
                       "glDeleteRenderbuffersEXT",
                       "glRenderbufferStorageEXT",
                       "glCheckFramebufferStatusEXT",
                       "glFramebufferTexture2DEXT",
                       "glFramebufferRenderbufferEXT",
                       "glGetFramebufferAttachmentParameterivEXT"};
  info.hasFramebufferObjects = 1;
  for (const char* f : fbo) info.hasFramebufferObjects &= Resolves(f) ? 1 : 0;
  if (!Resolves("glGenFramebuffersEXT")) {
    info.hasFramebufferObjects = 0;
    std::puts("can't use framebuffer object");
  }
}

void PrintAttribute(const char* name, SDL_GLattr attr, int requested) {
  int got = 0;
  SDL_GL_GetAttribute(attr, &got);
  std::printf("%s: requested %d, got %d\n", name, requested, got);
}

// Whether the buffer swap waits for the display's vertical blank. Asking for
// it (SDL_GL_SWAP_CONTROL) is no promise: software GL, many drivers and
// virtual X servers swap at once. Back-to-back swaps of an empty frame are
// timed; when they come faster than any display refreshes (5 ms, 200 Hz), the
// swap does not wait and the frame limiter has to hold the pace.
void MeasureSwap(RendererInfo& info) {
  int control = 0;
  SDL_GL_GetAttribute(SDL_GL_SWAP_CONTROL, &control);
  constexpr int kSwaps = 9;
  double intervals[kSwaps];
  double before = PreciseMs();
  for (int i = 0; i < kSwaps; ++i) {
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapBuffers();
    const double now = PreciseMs();
    intervals[i] = now - before;
    before = now;
  }
  std::sort(intervals, intervals + kSwaps);
  info.swapMs = intervals[kSwaps / 2];
  // Not asked for, a swap that waits all the same (a driver forcing it) is
  // left to the limiter: its period is no shorter than the display's.
  info.swapWaits = g_gfx.syncWanted && control > 0 && info.swapMs >= 5.0 ? 1 : 0;
  std::printf("Vertical sync: requested %d, got %d; the swap %s (%.1f ms a swap)\n",
              g_gfx.syncWanted, control, info.swapWaits ? "waits" : "does not wait", info.swapMs);
}

// Opens the GL window, walking the fallback chain. Returns false when no mode
// could be set at all.
bool SetVideoMode(int width, int height, int depth, int frameRate, int multisample) {
  RendererState& r = *g_gfx.renderer;
  // The canvases and the cached picture belong to the old window (and maybe
  // the old context). The canvases go first: freeing them looks the
  // framebuffer calls up, and the cache's drop forgets them for the new mode.
  DropCanvases();
  DropFrameCache();
  SetFrameRate(frameRate);
  r.info.multisample = multisample;
  std::puts("SDL_init video");
  const SDL_VideoInfo* vi = SDL_GetVideoInfo();
  if (vi && g_gfx.desktopWidth == 0) {
    g_gfx.desktopWidth = vi->current_w;
    g_gfx.desktopHeight = vi->current_h;
  }
  std::printf("SDL_GetVideoInfo = %dx%d @ %d bpp\n", vi ? vi->current_w : 0, vi ? vi->current_h : 0,
              vi && vi->vfmt ? vi->vfmt->BitsPerPixel : 0);

  if (depth == 0) depth = 24;
  int red = 8, green = 8, blue = 8;
  if (depth == 8) {
    red = 3, green = 3, blue = 2;
  } else if (depth == 15) {
    red = green = blue = 5;
  } else if (depth == 16) {
    red = 5, green = 6, blue = 5;
  }
  SetColourSizes(red, green, blue);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, g_gfx.syncWanted);
  r.info.syncRequested = g_gfx.syncWanted;
  if (multisample) {
    std::printf("multisamples x%d\n", multisample);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, multisample);
  }
  const Uint32 flags = SDL_OPENGL;
  std::printf("Setting video mode: %dx%dx%d fl=%x\n", width, height, depth, flags);
  SDL_Surface* surface = SDL_SetVideoMode(width, height, depth, flags);
  if (!surface) {
    std::printf("SetVideoMode failed: %s\n", SDL_GetError());
    if (multisample) {
      std::puts("INIT: Unable to create video surface that supports FSAA; trying without.");
      SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
      SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
      surface = SDL_SetVideoMode(width, height, depth, flags);
    }
    if (!surface) {
      std::puts("INIT: Unable to create BPP -> trying 16.");
      if (depth != 16) {
        SetColourSizes(5, 6, 5);
        surface = SDL_SetVideoMode(width, height, 16, flags);
        if (surface) depth = 16;
      }
    }
    if (!surface) {
      std::printf("Couldn't set GL mode: %s\n", SDL_GetError());
      return false;
    }
  }
  std::printf("SDL_SetVideoMode seems to be %d\n", 1);
  std::printf("Screen BPP: %d\n", surface->format ? surface->format->BitsPerPixel : 0);
  std::printf("\n");
  auto glText = [](GLenum e) {
    const char* s = reinterpret_cast<const char*>(glGetString(e));
    return s ? s : "";
  };
  // The driver is the same for every mode of one run: its long extension
  // list goes to the log once, not again with each change of screen size.
  static bool driverReported = false;
  if (!driverReported) {
    driverReported = true;
    std::printf("Vendor     : %s\n", glText(GL_VENDOR));
    std::printf("Renderer   : %s\n", glText(GL_RENDERER));
    std::printf("Version    : %s\n", glText(GL_VERSION));
    std::printf("Extensions : %s\n", glText(GL_EXTENSIONS));
    std::printf("\n");
  }
  PrintAttribute("SDL_GL_RED_SIZE", SDL_GL_RED_SIZE, red);
  PrintAttribute("SDL_GL_GREEN_SIZE", SDL_GL_GREEN_SIZE, green);
  PrintAttribute("SDL_GL_BLUE_SIZE", SDL_GL_BLUE_SIZE, blue);
  PrintAttribute("SDL_GL_DEPTH_SIZE", SDL_GL_DEPTH_SIZE, 24);
  PrintAttribute("SDL_GL_DOUBLEBUFFER", SDL_GL_DOUBLEBUFFER, 1);

  // What the window got, not what was asked for: 0 x 0 asks for the desktop.
  r.info.width = surface->w > 0 ? surface->w : width;
  r.info.height = surface->h > 0 ? surface->h : height;
  r.info.depth = depth;
  r.info.fullScreen = 0;
  for (int i = 0; i < 2; ++i) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapBuffers();
  }
  MeasureSwap(r.info);
  Set2DDefaults();
  std::puts("get accurate timer - 1st call");
  r.nextFrame = PreciseMs();
  std::puts("flip - 1st call");
  Flip();
  DetectCapabilities(r.info);
  std::puts("2D VP");
  Set2DDefaults();
  std::puts("OGRB init [OK]");
  return true;
}

}  // namespace

bool OpenVideoMode(int width, int height, int depth, int frameRate, int multisample) {
  if (!g_gfx.renderer) g_gfx.renderer = new RendererState();
  return SetVideoMode(width, height, depth, frameRate, multisample);
}

bool ChangeVideoMode(int width, int height) {
  if (!g_gfx.renderer) return false;
  const RendererInfo& info = g_gfx.renderer->info;
  const double period = g_gfx.renderer->period;
  const double syncFps = g_gfx.syncFps;
  if (!SetVideoMode(width, height, info.depth, 0, info.multisample)) return false;
  g_gfx.renderer->period = period;
  // The new mode may swap differently (full screen, another display).
  if (syncFps > 0) SetFrameRateBySync(syncFps);
  return true;
}

void SetFullScreen(int wanted) {
  SDL_Surface* s = SDL_GetVideoSurface();
  if (!s) return;
  const int current = (s->flags & SDL_FULLSCREEN) ? 1 : 0;
  if (current != (wanted ? 1 : 0)) SDL_WM_ToggleFullScreen(s);
  s = SDL_GetVideoSurface();
  if (g_gfx.renderer && s) g_gfx.renderer->info.fullScreen = (s->flags & SDL_FULLSCREEN) ? 1 : 0;
}

int LiveTextureCount() {
  if (!g_gfx.renderer) return 0;
  int live = 0;
  for (GLuint name = 1; name < 65536; ++name) live += glIsTexture(name) ? 1 : 0;
  return live;
}

long long LiveTextureBytes() {
  if (!g_gfx.renderer) return 0;
  long long bytes = 0;
  for (GLuint name = 1; name < 65536; ++name) {
    if (!glIsTexture(name)) continue;
    UseTexture(name);
    for (GLint level = 0; level < 32; ++level) {
      GLint w = 0, h = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
      if (w <= 0 || h <= 0) break;
      bytes += 4LL * w * h;
    }
  }
  UseTexture(0);
  return bytes;
}

void CloseRenderer() {
  delete g_gfx.renderer;
  g_gfx.renderer = nullptr;
}

int IsFullScreen() {
  return g_gfx.renderer ? g_gfx.renderer->info.fullScreen : 0;
}

// ---- [SECTION] flip and the frame's end -------------------------------------------

void SetVerticalSyncWanted(int wanted) {
  g_gfx.syncWanted = wanted ? 1 : 0;
}

int VerticalSyncWanted() {
  return g_gfx.syncWanted;
}

void SetClearColour(int colour) {
  if (!g_gfx.renderer) return;
  // The clear below is at once: what the frame recorded so far goes first.
  FlushFrameCache();
  if (colour < 0) {
    g_gfx.renderer->clearColour = false;
    return;
  }
  g_gfx.renderer->clearColour = true;
  g_gfx.renderer->clearValue = colour & 0xffffff;
  glClearColor((colour & 255) / 255.f, ((colour >> 8) & 255) / 255.f,
               ((colour >> 16) & 255) / 255.f, 0.f);
  glClear(GL_COLOR_BUFFER_BIT);
}

void RequestDepthClear() {
  if (g_gfx.renderer) g_gfx.renderer->depthClearPending = true;
}

void SetBackgroundPainter(void (*paint)()) {
  if (!g_gfx.renderer) return;
  g_gfx.renderer->background = paint;
  ++g_gfx.renderer->backgroundGeneration;
}

void PaintFrameStart() {
  if (!g_gfx.renderer) return;
  RendererState& r = *g_gfx.renderer;
  if (r.background) {
    r.background();
  } else if (r.clearColour) {
    glClear(GL_COLOR_BUFFER_BIT);
  }
}

void AddFrameEndHook(void (*hook)()) {
  if (g_gfx.frameEndHookCount < 8) g_gfx.frameEndHooks[g_gfx.frameEndHookCount++] = hook;
}

int Flip() {
  RendererState& r = *g_gfx.renderer;
  // A render target still in use would take the swap and the clear below.
  EndScreenTarget();
  FinishCachedFrame();
  if (g_gfx.beforeSwap) g_gfx.beforeSwap();
  SDL_GL_SwapBuffers();
  // The next frame starts from a known picture when it is cleared or painted.
  // A recorded frame paints that start when its operations are drawn, and not
  // at all where the frame cache's picture covers the whole window.
  const bool knownStart = r.background != nullptr || r.clearColour;
  const bool startLater = StartCachedFrame(
      knownStart, r.background ? (1LL << 32) + r.backgroundGeneration : r.clearValue);
  GLbitfield clear = 0;
  if (r.background) {
    if (r.depthClearPending) glClear(GL_DEPTH_BUFFER_BIT);
    if (!startLater) r.background();
  } else {
    if (r.clearColour && !startLater) clear |= GL_COLOR_BUFFER_BIT;
    if (r.depthClearPending) clear |= GL_DEPTH_BUFFER_BIT;
    if (clear) glClear(clear);
  }
  r.depthClearPending = false;

  // The frame period is slept away in one absolute sleep that wakes a hair
  // before the deadline; only that last stretch (kSpinMs) is spun. Events are pumped once before the sleep, so a
  // quit that is already there ends the wait at once.
  if (g_gfx.waitPump && g_gfx.waitPump()) return 1;
  const double deadline = r.nextFrame;
  if (deadline - PreciseMs() > kSpinMs) SleepUntilMs(deadline - kSpinMs);
  double now = PreciseMs();
  while (now < deadline) now = PreciseMs();
  r.lateMs = now - deadline;
  if (r.period <= 0) return 0;
  r.nextFrame = deadline + r.period;
  if (now > r.nextFrame) r.nextFrame += r.period;
  // Too far behind: start the schedule afresh rather than racing to catch up.
  if (now > r.nextFrame) r.nextFrame = now + r.period;
  return 0;
}

double FrameStartLateMs() {
  return g_gfx.renderer ? g_gfx.renderer->lateMs : 0;
}

void SetBeforeSwapHook(void (*hook)()) {
  g_gfx.beforeSwap = hook;
}

void SetFrameWaitPump(int (*pump)()) {
  g_gfx.waitPump = pump;
}

void EndFrame() {
  SetAlphaMode(0);
  Set2DDefaults();
  for (int i = 0; i < g_gfx.frameEndHookCount; ++i) g_gfx.frameEndHooks[i]();
}

}  // namespace vxl
