// The frame cache: the frame's drawing operations recorded, the run they
// share with the previous frame drawn once into an off-screen picture, and
// that picture copied into the back buffer in place of drawing the run again.
//
// Index
//   [SECTION] records
//   [SECTION] the off-screen picture
//   [SECTION] drawing the recorded frame
//   [SECTION] the switch and the frame's life
#include "runtime/gfx/frame_cache.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL/SDL.h>

#include <cstring>
#include <utility>
#include <vector>

#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/framebuffer_calls.h"
#include "runtime/gfx/image.h"
#include "runtime/gfx/renderer.h"

namespace vxl {
namespace {

// ---- [SECTION] records -------------------------------------------------------------------

struct CommandList {
  std::vector<DrawCommand> commands;
  std::vector<unsigned char> bytes;
  void Clear() {
    commands.clear();
    bytes.clear();
  }
};

bool SameCommand(const DrawCommand& a, const unsigned char* aBytes, const DrawCommand& b,
                 const unsigned char* bBytes) {
  if (a.run != b.run || a.slot != b.slot || a.generation != b.generation ||
      a.alphaMode != b.alphaMode || a.alphaTest != b.alphaTest || a.smoothing != b.smoothing ||
      a.transparency != b.transparency || a.byteCount != b.byteCount) {
    return false;
  }
  if (std::memcmp(a.ints, b.ints, sizeof a.ints) != 0 ||
      std::memcmp(a.values, b.values, sizeof a.values) != 0 ||
      std::memcmp(a.viewport, b.viewport, sizeof a.viewport) != 0 ||
      std::memcmp(a.target, b.target, sizeof a.target) != 0) {
    return false;
  }
  return a.byteCount == 0 ||
         std::memcmp(aBytes + a.byteOffset, bBytes + b.byteOffset, a.byteCount) == 0;
}

// How many operations from the start the two lists share.
size_t SharedRun(const CommandList& a, const CommandList& b) {
  const size_t n = a.commands.size() < b.commands.size() ? a.commands.size() : b.commands.size();
  size_t i = 0;
  while (i < n && SameCommand(a.commands[i], a.bytes.data(), b.commands[i], b.bytes.data())) ++i;
  return i;
}

// ---- [SECTION] the off-screen picture ----------------------------------------------------

bool FboCallsReady() {
  const FramebufferCalls& gl = Framebuffers();
  return gl.Basic() && gl.blitFramebuffer;
}

struct Picture {
  GLuint fbo = 0, colour = 0;
  int width = 0, height = 0;
  bool valid = false;     // holds `list` drawn on `base`
  long long base = 0;
  CommandList list;       // the operations it holds
};
Picture g_picture;

void FreePicture() {
  if (g_picture.fbo) Framebuffers().deleteFramebuffers(1, &g_picture.fbo);
  if (g_picture.colour) Framebuffers().deleteRenderbuffers(1, &g_picture.colour);
  g_picture.fbo = g_picture.colour = 0;
  g_picture.width = g_picture.height = 0;
  g_picture.valid = false;
  g_picture.list.Clear();
}

// A window-sized colour buffer to draw into; false when GL has none.
bool PictureReady(int width, int height) {
  if (!FboCallsReady()) return false;
  if (g_picture.fbo && g_picture.width == width && g_picture.height == height) return true;
  FreePicture();
  while (glGetError() != GL_NO_ERROR) {
  }
  Framebuffers().genFramebuffers(1, &g_picture.fbo);
  Framebuffers().genRenderbuffers(1, &g_picture.colour);
  Framebuffers().bindRenderbuffer(GL_RENDERBUFFER_EXT, g_picture.colour);
  Framebuffers().renderbufferStorage(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
  Framebuffers().bindRenderbuffer(GL_RENDERBUFFER_EXT, 0);
  Framebuffers().bindFramebuffer(GL_FRAMEBUFFER_EXT, g_picture.fbo);
  Framebuffers().framebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                               g_picture.colour);
  const bool complete = Framebuffers().checkStatus(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
  Framebuffers().bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  if (!complete || glGetError() != GL_NO_ERROR) {
    FreePicture();
    return false;
  }
  g_picture.width = width;
  g_picture.height = height;
  return true;
}

void CopyPictureToWindow() {
  Framebuffers().bindFramebuffer(GL_READ_FRAMEBUFFER_EXT, g_picture.fbo);
  Framebuffers().bindFramebuffer(GL_DRAW_FRAMEBUFFER_EXT, 0);
  Framebuffers().blitFramebuffer(0, 0, g_picture.width, g_picture.height, 0, 0, g_picture.width,
                       g_picture.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  Framebuffers().bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
}

// ---- [SECTION] drawing the recorded frame ------------------------------------------------

struct CacheState {
  bool on = false;
  bool recording = false;
  bool recorded = false;  // this frame began recorded (it may have been drawn early)
  long long base = 0;
  CommandList frame, previous;
  int lastOperations = 0, lastCached = 0;
};
CacheState g_cache;

// The drawing state the game set last, put back after the recorded operations
// were drawn with the state each had.
struct LiveState {
  double alphaMode, alphaTest;
  int smoothing, transparency;
  int viewport[4], target[2];
};

LiveState SaveLiveState() {
  LiveState s{};
  s.alphaMode = AlphaMode();
  s.alphaTest = AlphaTestThreshold();
  s.smoothing = Smoothing();
  s.transparency = TransparencyColour();
  CurrentViewport(s.viewport);
  CurrentDrawTarget(s.target);
  return s;
}

void ApplyViewport(const int* viewport, const int* target) {
  int v[4], t[2];
  CurrentViewport(v);
  CurrentDrawTarget(t);
  if (std::memcmp(v, viewport, sizeof v) == 0 && std::memcmp(t, target, sizeof t) == 0) return;
  SetDrawTarget(target[0], target[1]);
  SetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void RestoreLiveState(const LiveState& s) {
  SetAlphaMode(s.alphaMode);
  SetAlphaTest(s.alphaTest);
  SetSmoothing(s.smoothing);
  if (TransparencyColour() != s.transparency) SetTransparencyColour(s.transparency);
  ApplyViewport(s.viewport, s.target);
}

void RunCommands(const CommandList& list, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    const DrawCommand& c = list.commands[i];
    if (AlphaMode() != c.alphaMode) SetAlphaMode(c.alphaMode);
    SetAlphaTest(c.alphaTest);
    SetSmoothing(c.smoothing);
    if (TransparencyColour() != c.transparency) SetTransparencyColour(c.transparency);
    ApplyViewport(c.viewport, c.target);
    c.run(c, list.bytes.data());
  }
}

// Draws the recorded operations: the picture where it holds their start, the
// rest directly. Where the run shared with the previous frame is longer than
// what the picture holds, the picture is drawn anew with that run.
void DrawRecorded() {
  CommandList& frame = g_cache.frame;
  const size_t n = frame.commands.size();
  g_cache.lastOperations = static_cast<int>(n);
  g_cache.lastCached = 0;
  if (n == 0) {
    g_cache.previous.Clear();
    return;
  }
  const LiveState live = SaveLiveState();
  const RendererInfo* r = Renderer();
  const int width = r ? r->width : 0, height = r ? r->height : 0;
  const bool pictureFits = g_picture.valid && g_picture.base == g_cache.base &&
                           g_picture.width == width && g_picture.height == height;
  const size_t held = pictureFits ? g_picture.list.commands.size() : 0;
  const size_t matched = pictureFits ? SharedRun(frame, g_picture.list) : 0;
  const size_t stable = SharedRun(frame, g_cache.previous);
  size_t start = 0;
  if (pictureFits && matched == held && held >= stable) {
    CopyPictureToWindow();
    start = held;
  } else if (stable > 0 && PictureReady(width, height)) {
    Framebuffers().bindFramebuffer(GL_FRAMEBUFFER_EXT, g_picture.fbo);
    PaintFrameStart();
    RunCommands(frame, 0, stable);
    Framebuffers().bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    g_picture.list.commands.assign(frame.commands.begin(), frame.commands.begin() + stable);
    g_picture.list.bytes = frame.bytes;
    g_picture.base = g_cache.base;
    g_picture.valid = true;
    CopyPictureToWindow();
    start = stable;
  }
  g_cache.lastCached = static_cast<int>(start);
  RunCommands(frame, start, n);
  RestoreLiveState(live);
  std::swap(g_cache.previous, frame);
  frame.Clear();
}

}  // namespace

// ---- [SECTION] the switch and the frame's life -----------------------------------------

void SetFrameCache(int on) {
  if (!on) {
    FlushFrameCache();
    DropFrameCache();
  }
  g_cache.on = on != 0;
}

int FrameCacheEnabled() {
  return g_cache.on ? 1 : 0;
}

bool FrameRecording() {
  return g_cache.recording;
}

void RecordDrawCommand(DrawCommand command, const void* bytes, std::size_t count) {
  command.alphaMode = AlphaMode();
  command.alphaTest = AlphaTestThreshold();
  command.smoothing = Smoothing();
  command.transparency = TransparencyColour();
  CurrentViewport(command.viewport);
  CurrentDrawTarget(command.target);
  command.byteOffset = g_cache.frame.bytes.size();
  command.byteCount = count;
  if (count) {
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    g_cache.frame.bytes.insert(g_cache.frame.bytes.end(), b, b + count);
  }
  g_cache.frame.commands.push_back(command);
}

void FlushFrameCache() {
  if (!g_cache.recording) return;
  g_cache.recording = false;
  DrawRecorded();
}

void FinishCachedFrame() {
  if (g_cache.recording) {
    FlushFrameCache();
  } else if (!g_cache.recorded) {
    // A frame drawn directly says nothing about the next one's start.
    g_cache.previous.Clear();
  }
}

void StartCachedFrame(bool knownStart, long long base) {
  g_cache.frame.Clear();
  g_cache.base = base;
  g_cache.recording = g_cache.on && knownStart && Renderer() != nullptr;
  g_cache.recorded = g_cache.recording;
}

void DropFrameCache() {
  g_cache.recording = false;
  g_cache.recorded = false;
  g_cache.frame.Clear();
  g_cache.previous.Clear();
  if (FboCallsReady()) FreePicture();
  g_picture.valid = false;
  // A new video mode may come with a new GL context and other entry points.
  ForgetFramebuffers();
}

void FrameCacheFigures(int* operations, int* cached) {
  if (operations) *operations = g_cache.lastOperations;
  if (cached) *cached = g_cache.lastCached;
}

}  // namespace vxl
