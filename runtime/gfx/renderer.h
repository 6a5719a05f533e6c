// Vexel runtime: the OpenGL window and its renderer record.
//
// The video mode with its fallbacks, the facts the drawing modules read
// (RendererInfo), the frame limiter, and the buffer swap with what follows it:
// the clear or the background painter, and the hooks the drawing modules run
// at the end of each frame. The application layer (runtime/app) opens the
// window at start-up, changes it on SetScreen and closes it at the end; the
// drawing modules only read the record and register their hooks. Main thread
// only.
#pragma once

namespace vxl {

// ---- renderer facts for the drawing modules ----------------------------------------
struct RendererInfo {
  int width = 0, height = 0, depth = 0;
  int fullScreen = 0;
  int multisample = 0;
  int hasMultitexture = 0, hasBufferObjects = 0, hasShaderObjects = 0;
  int hasBgra = 0, hasFramebufferObjects = 0;
  int maxTextureSize = 0;
  // Whether the buffer swap waits for the vertical blank (measured when the
  // video mode is set), and the median time a swap of an empty frame took.
  int swapWaits = 0;
  double swapMs = 0;
  // Whether this mode was opened asking for vertical sync.
  int syncRequested = 0;
};
// Null until the video mode is set, and again once the renderer is closed.
const RendererInfo* Renderer();
int IsFullScreen();
// The desktop's size as SDL reported it before the first video mode.
void DesktopSize(int* width, int* height);

// ---- the window (for the application layer) -----------------------------------------
// Creates the renderer record when there is none and opens the GL window,
// walking the fallback chain (without multisampling, then 16 bits a pixel).
// depth 0 means 24. The frame rate goes to SetFrameRate. Prints the log lines
// of each step. False when no mode could be set at all.
bool OpenVideoMode(int width, int height, int depth, int frameRate, int multisample);
// Sets the mode again in a new size with the depth and multisampling the
// window has; the frame pace (period or vertical sync) is kept. False when no
// mode could be set.
bool ChangeVideoMode(int width, int height);
// Switches full screen on (non-zero) or off, where the window system allows.
void SetFullScreen(int wanted);
// Forgets the renderer record (the window goes with SDL).
void CloseRenderer();
// How many texture names the GL context holds (asked of GL itself, names 1
// to 65535, so textures of every module count): a leak check's figure, a
// few milliseconds a call. 0 without a window.
int LiveTextureCount();
// The same textures' storage in bytes: every mipmap level GL holds, at the
// size GL reports for it and four bytes a texel (every texture here is RGBA8).
// What the driver keeps of the game's pictures; slow like LiveTextureCount.
long long LiveTextureBytes();

// ---- the frame ------------------------------------------------------------------
// Period = 1000 / fps ms; fps <= 0 gives 2 ms (vertical sync sets the pace).
void SetFrameRate(double fps);
// Vertical sync sets the pace where the buffer swap waits for it (measured
// with every video mode, see RendererInfo::swapWaits); where it does not, the
// limiter holds `fps` frames a second. Kept across ChangeVideoMode;
// SetFrameRate ends it.
void SetFrameRateBySync(double fps);
// Whether the next video mode asks the driver to wait for the vertical blank
// (on by default). Taken with the next OpenVideoMode or ChangeVideoMode; off,
// the swap is measured as not waiting and the limiter keeps the pace.
void SetVerticalSyncWanted(int wanted);
int VerticalSyncWanted();
// Clear colour (red + 256 green + 65536 blue); choosing one switches the
// clear after each flip on and clears the screen at once. -1 switches it off.
void SetClearColour(int colour);
// Clears the depth buffer with the next flip.
void RequestDepthClear();
// Drawing modules that paint the back buffer instead of the plain clear (the
// background image) register here; null removes it.
void SetBackgroundPainter(void (*paint)());
// What the flip does to start a frame: the background painter, or the clear
// when a clear colour is set (for the frame cache's off-screen picture).
void PaintFrameStart();
// What runs while Flip waits out the frame period: the application layer's
// event pump. A non-zero answer (a quit arrived) ends the wait at once. Null:
// the wait only sleeps.
void SetFrameWaitPump(int (*pump)());
// Runs once each frame, when the frame is wholly drawn in the back buffer and
// just before the swap (for a test or a screenshot to read it). Null removes it.
void SetBeforeSwapHook(void (*hook)());
// Presents the frame and holds the frame period: sleeps (no busy waiting but
// a last quarter of a millisecond) until the frame's deadline on the
// monotonic clock. Returns 1 when the wait pump, run once before the wait,
// reported a quit.
int Flip();
// How many milliseconds after its deadline the latest Flip returned (the
// frame start error the limiter left; 0 before the first).
double FrameStartLateMs();
// Hooks the drawing modules run at the end of each show-screen (per-frame state
// of the 3D scene, render targets). At most 8.
void AddFrameEndHook(void (*hook)());
// The end of a shown frame: blending off, the 2D defaults back, then the
// frame-end hooks in the order they were added.
void EndFrame();

}  // namespace vxl
