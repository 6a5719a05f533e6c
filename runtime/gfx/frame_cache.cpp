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

#include <algorithm>
#include <cmath>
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

// A window rectangle: pixels x0 ... x1 - 1, y0 ... y1 - 1 (rows from the top).
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
  bool Meets(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  bool Holds(const Box& o) const { return x0 <= o.x0 && y0 <= o.y0 && o.x1 <= x1 && o.y1 <= y1; }
  bool operator==(const Box& o) const {
    return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1;
  }
};

struct CommandList {
  std::vector<DrawCommand> commands;
  std::vector<unsigned char> bytes;
  // Per operation: where it may draw in the window, and (for an opaque one)
  // the pixels it surely paints.
  std::vector<Box> reach, paints;
  void Clear() {
    commands.clear();
    bytes.clear();
    reach.clear();
    paints.clear();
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

// A digest of what SameCommand compares, to find an operation among the
// previous frame's.
unsigned long long Digest(const DrawCommand& c, const unsigned char* bytes) {
  unsigned long long h = 1469598103934665603ull;
  auto mix = [&h](const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  mix(&c.run, sizeof c.run);
  mix(&c.slot, sizeof c.slot);
  mix(&c.generation, sizeof c.generation);
  mix(c.ints, sizeof c.ints);
  mix(c.values, sizeof c.values);
  mix(&c.alphaMode, sizeof c.alphaMode);
  mix(&c.alphaTest, sizeof c.alphaTest);
  mix(&c.smoothing, sizeof c.smoothing);
  mix(&c.transparency, sizeof c.transparency);
  mix(c.viewport, sizeof c.viewport);
  mix(c.target, sizeof c.target);
  mix(&c.byteCount, sizeof c.byteCount);
  if (c.byteCount) mix(bytes + c.byteOffset, c.byteCount);
  return h;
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
  const bool complete = MakeColourFramebuffer(width, height, &g_picture.fbo, &g_picture.colour);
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
  bool startPending = false;  // the frame's start (clear or background) is not painted yet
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

// The window height: scissor boxes count rows from the bottom.
int WindowHeight() {
  const RendererInfo* r = Renderer();
  return r ? r->height : 0;
}

// Draws the listed operations in order, each with the state it was recorded
// with, clipped to `clip` where that is smaller than its reach.
void RunCommands(const CommandList& list, const std::vector<size_t>& order,
                 const std::vector<Box>& clip) {
  bool scissor = false;
  const int height = WindowHeight();
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t i = order[k];
    const DrawCommand& c = list.commands[i];
    const Box& b = clip[k];
    const bool cut = !(b == list.reach[i]);
    if (cut) {
      if (!scissor) glEnable(GL_SCISSOR_TEST);
      scissor = true;
      glScissor(b.x0, height - b.y1, b.x1 - b.x0, b.y1 - b.y0);
    } else if (scissor) {
      glDisable(GL_SCISSOR_TEST);
      scissor = false;
    }
    // Set even when it is already in force, as the game does between most
    // operations (it sets GL's current colour too). Left out, a turned ball
    // drawn right after another sprite sampled the neighbouring texel on a
    // pixel or two (the long chain: 2 at 640 x 480, 4 at 1440 x 900), most
    // likely because GL then joins the two quads into one draw whose vertices
    // come out a hair apart from two draws'.
    SetAlphaMode(c.alphaMode);
    SetAlphaTest(c.alphaTest);
    SetSmoothing(c.smoothing);
    if (TransparencyColour() != c.transparency) SetTransparencyColour(c.transparency);
    ApplyViewport(c.viewport, c.target);
    c.run(c, list.bytes.data());
  }
  if (scissor) glDisable(GL_SCISSOR_TEST);
}

// ---- what each operation still shows, and which can go first ----------------------------
//
// An opaque operation hides whatever was drawn under it before: an earlier
// operation inside it is not drawn at all, one it cuts along a whole side is
// clipped to the part that shows. Then an operation that the previous frame
// drew too and that touches no pixel of a changing operation before it can be
// drawn before those (the pixels are the same either way): all such
// operations make the picture, the rest is drawn over its copy in order.

struct Analysis {
  std::vector<Box> clip;          // what each operation may still change
  std::vector<char> shows;        // 0: wholly hidden by a later opaque one
  std::vector<char> seenBefore;   // drawn by the previous frame as well
  std::vector<unsigned long long> digests;
  std::vector<size_t> hoisted, rest;
  std::vector<Box> hoistedClip, restClip;
  std::vector<Box> blocked;
};
Analysis g_work;

// The previous frame's operations by digest.
std::vector<std::pair<unsigned long long, size_t>> g_previousDigests;

// `b` less the opaque box `o`, where what is left is a box; false when
// nothing is left.
bool CutAway(Box* b, const Box& o) {
  if (!o.Meets(*b)) return true;
  if (o.Holds(*b)) return false;
  if (o.x0 <= b->x0 && o.x1 >= b->x1) {
    if (o.y0 <= b->y0) {
      b->y0 = o.y1;
    } else if (o.y1 >= b->y1) {
      b->y1 = o.y0;
    }
  } else if (o.y0 <= b->y0 && o.y1 >= b->y1) {
    if (o.x0 <= b->x0) {
      b->x0 = o.x1;
    } else if (o.x1 >= b->x1) {
      b->x1 = o.x0;
    }
  }
  return true;
}

void FindHidden(const CommandList& frame, Analysis& w) {
  const size_t n = frame.commands.size();
  w.clip = frame.reach;
  w.shows.assign(n, 1);
  std::vector<size_t> opaque;
  for (size_t i = 0; i < n; ++i) {
    if (frame.commands[i].opaque && !frame.paints[i].Empty()) opaque.push_back(i);
  }
  for (size_t i = 0, next = 0; i < n; ++i) {
    while (next < opaque.size() && opaque[next] <= i) ++next;
    for (size_t k = next; k < opaque.size() && w.shows[i]; ++k) {
      if (!CutAway(&w.clip[i], frame.paints[opaque[k]])) w.shows[i] = 0;
    }
  }
}

void FindSeenBefore(const CommandList& frame, const CommandList& previous, Analysis& w) {
  const size_t n = frame.commands.size();
  w.digests.resize(n);
  w.seenBefore.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    w.digests[i] = Digest(frame.commands[i], frame.bytes.data());
    auto it = std::lower_bound(g_previousDigests.begin(), g_previousDigests.end(),
                               std::make_pair(w.digests[i], size_t{0}));
    for (; it != g_previousDigests.end() && it->first == w.digests[i]; ++it) {
      if (it->second < previous.commands.size() &&
          SameCommand(frame.commands[i], frame.bytes.data(), previous.commands[it->second],
                      previous.bytes.data())) {
        w.seenBefore[i] = 1;
        break;
      }
    }
  }
}

void KeepDigests(const Analysis& w) {
  g_previousDigests.clear();
  for (size_t i = 0; i < w.digests.size(); ++i) g_previousDigests.emplace_back(w.digests[i], i);
  std::sort(g_previousDigests.begin(), g_previousDigests.end());
}

// Splits the frame's shown operations into the ones that go first (those
// `wanted` accepts, as long as they touch nothing left behind before them)
// and the rest.
template <typename Wanted>
void Hoist(const CommandList& frame, Analysis& w, Wanted wanted) {
  w.hoisted.clear();
  w.rest.clear();
  w.hoistedClip.clear();
  w.restClip.clear();
  w.blocked.clear();
  Box all;  // round everything left behind
  for (size_t i = 0; i < frame.commands.size(); ++i) {
    if (!w.shows[i]) continue;
    const Box& b = w.clip[i];
    bool free = true;
    if (!w.blocked.empty() && all.Meets(b)) {
      for (const Box& o : w.blocked) {
        if (o.Meets(b)) {
          free = false;
          break;
        }
      }
    }
    if (free && wanted(i)) {
      w.hoisted.push_back(i);
      w.hoistedClip.push_back(b);
      continue;
    }
    w.rest.push_back(i);
    w.restClip.push_back(b);
    if (b.Empty()) continue;
    if (w.blocked.empty()) {
      all = b;
    } else {
      all.x0 = std::min(all.x0, b.x0);
      all.y0 = std::min(all.y0, b.y0);
      all.x1 = std::max(all.x1, b.x1);
      all.y1 = std::max(all.y1, b.y1);
    }
    w.blocked.push_back(b);
  }
}

// True when the picture's operations can all go first in this frame, each
// clipped as it was: the picture is then what drawing them gives.
bool PictureServes(const CommandList& frame, Analysis& w) {
  const CommandList& held = g_picture.list;
  size_t next = 0;
  Hoist(frame, w, [&](size_t i) {
    if (next >= held.commands.size() || !(w.clip[i] == held.paints[next]) ||
        !SameCommand(frame.commands[i], frame.bytes.data(), held.commands[next],
                     held.bytes.data())) {
      return false;
    }
    ++next;
    return true;
  });
  return next == held.commands.size() && next > 0;
}

// Draws the recorded operations: the picture's copy for the ones it holds,
// the rest directly. Where more of the frame could go first than the picture
// holds (or the picture no longer fits), the picture is drawn anew.
void DrawRecorded() {
  CommandList& frame = g_cache.frame;
  Analysis& w = g_work;
  const size_t n = frame.commands.size();
  g_cache.lastOperations = static_cast<int>(n);
  g_cache.lastCached = 0;
  const bool paintStart = g_cache.startPending;
  g_cache.startPending = false;
  if (n == 0) {
    if (paintStart) {
      const LiveState live = SaveLiveState();
      PaintFrameStart();
      RestoreLiveState(live);
    }
    g_cache.previous.Clear();
    g_previousDigests.clear();
    return;
  }
  const LiveState live = SaveLiveState();
  const RendererInfo* r = Renderer();
  const int width = r ? r->width : 0, height = r ? r->height : 0;
  FindHidden(frame, w);
  FindSeenBefore(frame, g_cache.previous, w);
  const bool pictureFits = g_picture.valid && g_picture.base == g_cache.base &&
                           g_picture.width == width && g_picture.height == height;
  const size_t held = pictureFits ? g_picture.list.commands.size() : 0;
  bool served = pictureFits && PictureServes(frame, w);
  std::vector<size_t> servedRest;
  std::vector<Box> servedRestClip;
  if (served) {
    servedRest.swap(w.rest);
    servedRestClip.swap(w.restClip);
  }
  // What could go first now: every operation the previous frame drew too.
  Hoist(frame, w, [&](size_t i) { return w.seenBefore[i] != 0; });
  if (served && w.hoisted.size() > held) served = false;
  // Every branch below but the last covers the whole window with the
  // picture's copy first, which hides the start; the last draws over it.
  if (served) {
    CopyPictureToWindow();
    g_cache.lastCached = static_cast<int>(held);
    RunCommands(frame, servedRest, servedRestClip);
  } else if (!w.hoisted.empty() && PictureReady(width, height)) {
    Framebuffers().bindFramebuffer(GL_FRAMEBUFFER_EXT, g_picture.fbo);
    PaintFrameStart();
    RunCommands(frame, w.hoisted, w.hoistedClip);
    Framebuffers().bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    CommandList& list = g_picture.list;
    list.Clear();
    list.bytes = frame.bytes;
    for (size_t k = 0; k < w.hoisted.size(); ++k) {
      list.commands.push_back(frame.commands[w.hoisted[k]]);
      list.reach.push_back(frame.reach[w.hoisted[k]]);
      // The picture keeps each operation's clip where the frame keeps its opaque box.
      list.paints.push_back(w.hoistedClip[k]);
    }
    g_picture.base = g_cache.base;
    g_picture.valid = true;
    CopyPictureToWindow();
    g_cache.lastCached = static_cast<int>(w.hoisted.size());
    RunCommands(frame, w.rest, w.restClip);
  } else {
    if (paintStart) PaintFrameStart();
    std::vector<size_t> all;
    std::vector<Box> clips;
    for (size_t i = 0; i < n; ++i) {
      if (!w.shows[i]) continue;
      all.push_back(i);
      clips.push_back(w.clip[i]);
    }
    RunCommands(frame, all, clips);
  }
  RestoreLiveState(live);
  KeepDigests(w);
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

namespace {

// The window box of a box in viewport coordinates (x0, y0, x1, y1 as
// doubles), cut to the viewport widened by `margin` and to the window.
Box ToWindow(const DrawCommand& c, double x0, double y0, double x1, double y1, int margin) {
  const RendererInfo* r = Renderer();
  const int w = r ? r->width : 0, h = r ? r->height : 0;
  int vx = c.viewport[0], vy = c.viewport[1], vw = c.viewport[2], vh = c.viewport[3];
  if (vw <= 0 || vh <= 0) {
    vx = vy = 0;
    vw = w;
    vh = h;
  }
  Box b;
  b.x0 = static_cast<int>(std::max<double>(std::floor(x0) + vx - margin, vx - margin));
  b.y0 = static_cast<int>(std::max<double>(std::floor(y0) + vy - margin, vy - margin));
  b.x1 = static_cast<int>(std::min<double>(std::ceil(x1) + vx + margin, vx + vw + margin));
  b.y1 = static_cast<int>(std::min<double>(std::ceil(y1) + vy + margin, vy + vh + margin));
  b.x0 = std::max(b.x0, 0);
  b.y0 = std::max(b.y0, 0);
  b.x1 = std::min(b.x1, w);
  b.y1 = std::min(b.y1, h);
  if (b.Empty()) b = Box{};
  return b;
}

// Where the recorded operation may change pixels: its box a pixel wider, or
// the whole window when it has none (or draws to a target of another size).
Box WindowReach(const DrawCommand& c) {
  const RendererInfo* r = Renderer();
  const Box window{0, 0, r ? r->width : 0, r ? r->height : 0};
  if (c.box[0] > c.box[2] || c.target[0] > 0 || c.target[1] > 0) return window;
  const float limit = 1e8f;
  for (float v : c.box) {
    if (!(v > -limit && v < limit)) return window;
  }
  return ToWindow(c, c.box[0], c.box[1], c.box[2], c.box[3], 1);
}

// The pixels an opaque operation surely paints: its box, no wider.
Box OpaquePaint(const DrawCommand& c) {
  if (c.box[0] > c.box[2] || c.target[0] > 0 || c.target[1] > 0) return Box{};
  const float limit = 1e8f;
  for (float v : c.box) {
    if (!(v > -limit && v < limit)) return Box{};
  }
  return ToWindow(c, std::ceil(c.box[0]), std::ceil(c.box[1]), std::floor(c.box[2]),
                  std::floor(c.box[3]), 0);
}

// An opaque operation on whole pixels (a rectangle, a canvas's copy) fills
// its box and nothing beyond: it reaches no further than it paints. The
// pixel of widening that covers other operations' rounded edges would have
// it touch whatever an opaque panel cuts away along its sides (a dialog over
// turning balls), and so keep the panel and all drawn on it out of the picture.
bool WholePixels(const DrawCommand& c) {
  for (float v : c.box) {
    if (v != std::floor(v)) return false;
  }
  return true;
}

}  // namespace

void RecordDrawCommand(DrawCommand command, const void* bytes, std::size_t count) {
  command.alphaMode = AlphaMode();
  command.alphaTest = AlphaTestThreshold();
  command.smoothing = Smoothing();
  command.transparency = TransparencyColour();
  CurrentViewport(command.viewport);
  CurrentDrawTarget(command.target);
  const Box paints = command.opaque ? OpaquePaint(command) : Box{};
  g_cache.frame.reach.push_back(!paints.Empty() && WholePixels(command) ? paints
                                                                          : WindowReach(command));
  g_cache.frame.paints.push_back(paints);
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
    // A frame drawn directly says nothing about the next one.
    g_cache.previous.Clear();
    g_previousDigests.clear();
  }
}

bool StartCachedFrame(bool knownStart, long long base) {
  g_cache.frame.Clear();
  g_cache.base = base;
  g_cache.recording = g_cache.on && knownStart && Renderer() != nullptr;
  g_cache.recorded = g_cache.recording;
  g_cache.startPending = g_cache.recording;
  return g_cache.recording;
}

void DropFrameCache() {
  g_cache.recording = false;
  g_cache.recorded = false;
  g_cache.startPending = false;
  g_cache.frame.Clear();
  g_cache.previous.Clear();
  g_previousDigests.clear();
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
