/*
 * Looks up the EXT framebuffer-object entry points through SDL into one file-level table, and
 * builds a colour-only off-screen framebuffer with them. The lookup is deferred until the renderer
 * reports its info, happens once, and holds until ForgetFramebuffers clears the table and the
 * flag. MakeColourFramebuffer calls through the table without checking its entries, so it needs a
 * renderer with framebuffer objects.
 */
#include "runtime/gfx/framebuffer_calls.h"

#include <SDL/SDL.h>

#include "runtime/gfx/renderer.h"

namespace vxl {
namespace {

// Set on the first call made once the renderer exists, even when it has no framebuffer objects, so
// an all-null table is kept until ForgetFramebuffers.
bool g_resolved = false;
FramebufferCalls g_calls;

// Casts SDL's untyped address to the typed pointer; a name SDL cannot find leaves that entry null.
template <class F>
void Resolve(F* f, const char* name) {
  *f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
}

}  // namespace

const FramebufferCalls& Framebuffers() {
  // Asked before the renderer started, the answer is "none" but nothing is
  // settled: the first call after the start looks the calls up.
  const RendererInfo* r = Renderer();
  if (!g_resolved && r) {
    g_resolved = true;
    if (r->hasFramebufferObjects) {
      Resolve(&g_calls.genFramebuffers, "glGenFramebuffersEXT");
      Resolve(&g_calls.bindFramebuffer, "glBindFramebufferEXT");
      Resolve(&g_calls.deleteFramebuffers, "glDeleteFramebuffersEXT");
      Resolve(&g_calls.genRenderbuffers, "glGenRenderbuffersEXT");
      Resolve(&g_calls.bindRenderbuffer, "glBindRenderbufferEXT");
      Resolve(&g_calls.deleteRenderbuffers, "glDeleteRenderbuffersEXT");
      Resolve(&g_calls.renderbufferStorage, "glRenderbufferStorageEXT");
      Resolve(&g_calls.checkStatus, "glCheckFramebufferStatusEXT");
      Resolve(&g_calls.framebufferTexture2D, "glFramebufferTexture2DEXT");
      Resolve(&g_calls.framebufferRenderbuffer, "glFramebufferRenderbufferEXT");
      Resolve(&g_calls.blitFramebuffer, "glBlitFramebufferEXT");
    }
  }
  return g_calls;
}

void ForgetFramebuffers() {
  g_resolved = false;
  // A default-constructed table puts every entry back to null.
  g_calls = FramebufferCalls{};
}

bool MakeColourFramebuffer(int width, int height, GLuint* fbo, GLuint* colour) {
  const FramebufferCalls& f = Framebuffers();
  f.genFramebuffers(1, fbo);
  f.genRenderbuffers(1, colour);
  f.bindRenderbuffer(GL_RENDERBUFFER_EXT, *colour);
  f.renderbufferStorage(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
  // Only the renderbuffer is unbound; the framebuffer stays bound on return.
  f.bindRenderbuffer(GL_RENDERBUFFER_EXT, 0);
  f.bindFramebuffer(GL_FRAMEBUFFER_EXT, *fbo);
  f.framebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                            *colour);
  // Checked while the new framebuffer is still bound.
  return f.checkStatus(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
}

}  // namespace vxl
