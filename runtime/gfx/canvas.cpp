// Canvases: a framebuffer object with a colour renderbuffer each, drawn into
// through the usual drawing state (target size and viewport), and copied
// from with a framebuffer blit that the frame cache records like any
// operation.
#include "runtime/gfx/canvas.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/frame_cache.h"
#include "runtime/gfx/framebuffer_calls.h"
#include "runtime/gfx/renderer.h"

namespace vxl {
namespace {

struct Canvas {
  GLuint fbo = 0, colour = 0;
  int width = 0, height = 0;
  // Changes whenever the canvas may have changed: the frame cache must not
  // take a copy of the new pixels for a copy of the old.
  unsigned generation = 0;
};
unsigned g_generationCounter = 0;
Canvas g_canvases[kCanvasCount];
int g_drawingInto = -1;
// The framebuffer drawing returns to (the window's need not be 0).
GLuint g_windowFbo = 0;

bool CallsReady() {
  const FramebufferCalls& gl = Framebuffers();
  return gl.Basic() && gl.blitFramebuffer;
}

bool Exists(int canvas) {
  return canvas >= 0 && canvas < kCanvasCount && g_canvases[canvas].fbo != 0;
}

GLuint Binding(GLenum which) {
  GLint name = 0;
  glGetIntegerv(which, &name);
  return static_cast<GLuint>(name);
}

void Release(Canvas& c) {
  if (c.fbo) Framebuffers().deleteFramebuffers(1, &c.fbo);
  if (c.colour) Framebuffers().deleteRenderbuffers(1, &c.colour);
  c = Canvas{};
}

// The copy itself: the canvas as the read framebuffer, whatever is bound
// for drawing (the window, or the frame cache's picture) as the target.
// ints: canvas; values: source x, y (canvas rows from the top), width,
// height, target x, y (window rows from the top).
void Blit(int canvas, int sx, int sy, int width, int height, int x, int y) {
  if (!Exists(canvas) || width <= 0 || height <= 0) return;
  const Canvas& c = g_canvases[canvas];
  int tw = 0, th = 0;
  DrawTargetSize(&tw, &th);
  const GLuint read = Binding(GL_READ_FRAMEBUFFER_BINDING_EXT);
  Framebuffers().bindFramebuffer(GL_READ_FRAMEBUFFER_EXT, c.fbo);
  // GL counts rows from the bottom in both.
  const int s0 = c.height - sy - height, d0 = th - y - height;
  Framebuffers().blitFramebuffer(sx, s0, sx + width, s0 + height, x, d0, x + width, d0 + height,
                                 GL_COLOR_BUFFER_BIT, GL_NEAREST);
  Framebuffers().bindFramebuffer(GL_READ_FRAMEBUFFER_EXT, read);
}

void RunCopyCommand(const DrawCommand& c, const unsigned char*) {
  Blit(c.ints[0], static_cast<int>(c.values[0]), static_cast<int>(c.values[1]),
       static_cast<int>(c.values[2]), static_cast<int>(c.values[3]), static_cast<int>(c.values[4]),
       static_cast<int>(c.values[5]));
}

}  // namespace

bool MakeCanvas(int canvas, int width, int height) {
  if (canvas < 0 || canvas >= kCanvasCount) return false;
  FreeCanvas(canvas);
  if (width <= 0 || height <= 0 || !Renderer() || !CallsReady()) return false;
  GLint limit = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_EXT, &limit);
  if (width > limit || height > limit) return false;
  // What the frame recorded may be drawn with the old canvas.
  FlushFrameCache();
  while (glGetError() != GL_NO_ERROR) {
  }
  Canvas& c = g_canvases[canvas];
  const GLuint previous = Binding(GL_FRAMEBUFFER_BINDING_EXT);
  const bool complete = MakeColourFramebuffer(width, height, &c.fbo, &c.colour);
  // The frame's start: the clear colour the flip clears the window with.
  if (complete) glClear(GL_COLOR_BUFFER_BIT);
  Framebuffers().bindFramebuffer(GL_FRAMEBUFFER_EXT, previous);
  if (!complete || glGetError() != GL_NO_ERROR) {
    Release(c);
    return false;
  }
  c.width = width;
  c.height = height;
  c.generation = ++g_generationCounter;
  return true;
}

void FreeCanvas(int canvas) {
  if (!Exists(canvas)) return;
  if (g_drawingInto == canvas) DrawIntoCanvas(-1);
  // A recorded copy from it is drawn while it still exists.
  FlushFrameCache();
  Release(g_canvases[canvas]);
}

bool CanvasReady(int canvas) {
  return Exists(canvas);
}

void DrawIntoCanvas(int canvas) {
  FlushFrameCache();
  if (g_drawingInto >= 0) {
    Framebuffers().bindFramebuffer(GL_FRAMEBUFFER_EXT, g_windowFbo);
    g_drawingInto = -1;
    SetDrawTarget(0, 0);
    SetViewport(0, 0, 0, 0);
  }
  if (!Exists(canvas)) return;
  g_windowFbo = Binding(GL_FRAMEBUFFER_BINDING_EXT);
  Framebuffers().bindFramebuffer(GL_FRAMEBUFFER_EXT, g_canvases[canvas].fbo);
  g_drawingInto = canvas;
  g_canvases[canvas].generation = ++g_generationCounter;
  SetDrawTarget(g_canvases[canvas].width, g_canvases[canvas].height);
  SetViewport(0, 0, 0, 0);
}

void CopyCanvas(int canvas, int sx, int sy, int width, int height, int x, int y) {
  if (!Exists(canvas)) return;
  const Canvas& c = g_canvases[canvas];
  // Cut to the canvas ...
  if (sx < 0) {
    width += sx;
    x -= sx;
    sx = 0;
  }
  if (sy < 0) {
    height += sy;
    y -= sy;
    sy = 0;
  }
  width = std::min(width, c.width - sx);
  height = std::min(height, c.height - sy);
  // ... and to the viewport, in its coordinates.
  int viewport[4];
  CurrentViewport(viewport);
  if (x < 0) {
    width += x;
    sx -= x;
    x = 0;
  }
  if (y < 0) {
    height += y;
    sy -= y;
    y = 0;
  }
  width = std::min(width, viewport[2] - x);
  height = std::min(height, viewport[3] - y);
  if (width <= 0 || height <= 0) return;
  const int wx = viewport[0] + x, wy = viewport[1] + y;
  if (!FrameRecording()) {
    Blit(canvas, sx, sy, width, height, wx, wy);
    return;
  }
  DrawCommand command;
  command.run = RunCopyCommand;
  command.ints[0] = canvas;
  command.generation = c.generation;
  command.values[0] = sx;
  command.values[1] = sy;
  command.values[2] = width;
  command.values[3] = height;
  command.values[4] = wx;
  command.values[5] = wy;
  // The box is the viewport's, like every operation's.
  command.box[0] = static_cast<float>(x);
  command.box[1] = static_cast<float>(y);
  command.box[2] = static_cast<float>(x + width);
  command.box[3] = static_cast<float>(y + height);
  command.opaque = true;
  RecordDrawCommand(command, nullptr, 0);
}

void DropCanvases() {
  if (g_drawingInto >= 0) {
    g_drawingInto = -1;
    SetDrawTarget(0, 0);
  }
  const bool calls = CallsReady();
  for (Canvas& c : g_canvases) {
    if (calls) {
      Release(c);
    } else {
      c = Canvas{};
    }
  }
}

}  // namespace vxl
