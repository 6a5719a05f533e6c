// The EXT framebuffer-object entry points, looked up through SDL once and
// shared by the modules that draw off screen (render targets, the frame cache).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

namespace vxl {

struct FramebufferCalls {
  PFNGLGENFRAMEBUFFERSEXTPROC genFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFEREXTPROC bindFramebuffer = nullptr;
  PFNGLDELETEFRAMEBUFFERSEXTPROC deleteFramebuffers = nullptr;
  PFNGLGENRENDERBUFFERSEXTPROC genRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFEREXTPROC bindRenderbuffer = nullptr;
  PFNGLDELETERENDERBUFFERSEXTPROC deleteRenderbuffers = nullptr;
  PFNGLRENDERBUFFERSTORAGEEXTPROC renderbufferStorage = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC checkStatus = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DEXTPROC framebufferTexture2D = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC framebufferRenderbuffer = nullptr;
  PFNGLBLITFRAMEBUFFEREXTPROC blitFramebuffer = nullptr;

  // The calls every off-screen picture needs: framebuffers and renderbuffers
  // made, bound, sized, checked and freed. Users add what else they need.
  bool Basic() const {
    return genFramebuffers && bindFramebuffer && deleteFramebuffers && genRenderbuffers &&
           bindRenderbuffer && deleteRenderbuffers && renderbufferStorage && checkStatus &&
           framebufferRenderbuffer;
  }
};

// The entry points, looked up at the first call (after the renderer started);
// all null where the renderer has no framebuffer objects.
const FramebufferCalls& Framebuffers();
// Drops the looked-up calls (a new video mode may bring a new GL context with
// other entry points); the next Framebuffers() looks them up again.
void ForgetFramebuffers();

// Makes a framebuffer whose colour is one RGBA8 renderbuffer of the given
// size and leaves it bound; true when it is complete. Whatever the outcome
// the names are in *fbo and *colour, for the caller to rebind and free.
bool MakeColourFramebuffer(int width, int height, GLuint* fbo, GLuint* colour);

}  // namespace vxl
