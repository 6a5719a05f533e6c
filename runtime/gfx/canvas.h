// Vexel runtime: canvases, off-screen pictures in the window's format that
// the game draws into once and copies parts of into each frame.
//
// A long list that scrolls by itself moves all its operations every frame,
// so the frame cache can keep none of them; drawn once into a canvas, the
// list is one copy a frame (a plain copy, far cheaper on a software
// rasteriser than drawing its rectangles and texts). A canvas is a
// framebuffer object with a colour buffer of its exact size and no depth.
// Main thread only.
#pragma once

namespace vxl {

constexpr int kCanvasCount = 8;

// Makes canvas n (0 ... 7) width x height pixels, every pixel the window's
// clear colour (black when the flip does not clear): what a frame starts
// from, so that what is drawn into it looks as it would on the window. An
// old canvas n goes first. False, and no canvas n, when GL has no framebuffer
// objects, the size is 0 or beyond GL's limit, or n is out of range.
bool MakeCanvas(int canvas, int width, int height);
// Frees canvas n (nothing when there is none).
void FreeCanvas(int canvas);
// True while canvas n exists; a new video mode drops every canvas.
bool CanvasReady(int canvas);
// Directs drawing into canvas n (its pixels, origin top-left, viewport the
// whole canvas); -1 directs it back to the window with the viewport reset.
// What the frame cache recorded is drawn first, and the rest of that frame
// draws at once. A missing canvas directs drawing to the window.
void DrawIntoCanvas(int canvas);
// Copies width x height pixels of canvas n from (sx, sy) to (x, y) of the
// viewport in use, as they are (no blending, no alpha test), cut to the
// canvas and to the viewport. Recorded by the frame cache like any drawing
// (as an operation that hides what lies under it).
void CopyCanvas(int canvas, int sx, int sy, int width, int height, int x, int y);
// Forgets every canvas (a new video mode; the renderer calls this).
void DropCanvases();

}  // namespace vxl
