// Vexel runtime: the frame cache, which keeps what stays the same from frame
// to frame in a picture of its own.
//
// Most screens draw the same things every frame (a banner, a board, a
// dialog's frame and widgets) and change only a few (a pointer, a growing
// button, a turning ball). With the cache on, the drawing operations of
// draw.h and font.h are recorded during the frame instead of being run at
// once, each with the box it may draw in. At the end of the frame every
// operation the previous frame drew as well, and that touches no pixel of an
// operation before it that is drawn anew, goes into an off-screen picture
// (drawn once, on the frame's start); every following frame with the same
// such operations gets that picture copied into the back buffer (a plain
// copy, far cheaper on a software rasteriser than drawing it) and draws only
// the rest, in order. Moving an operation before others it does not touch
// changes no pixel. An operation wholly under a later opaque rectangle is not
// drawn; one such a rectangle cuts along a whole side is clipped to what shows.
// The pixels are the ones drawing everything would give: the picture is made
// by the same operations on the same start (the clear colour or the
// background image).
//
// Anything that reads or redirects the back buffer in the middle of a frame
// (grabbing a sprite, render targets, 3D objects, a clear, a change of a
// sprite's picture) first draws what was recorded; the rest of that frame is
// drawn at once. A new video mode drops the picture. Main thread only.
#pragma once

#include <cstddef>

namespace vxl {

// ---- the switch ---------------------------------------------------------------------
// Off (0) by default: every operation draws at once, as a test that reads the
// back buffer in the middle of a frame expects. Switching it off draws what was
// recorded and drops the picture.
void SetFrameCache(int on);
int FrameCacheEnabled();

// ---- for the drawing modules --------------------------------------------------------------
// One recorded operation. Two operations draw the same pixels when their
// records (and their attached bytes) are equal byte for byte: the record holds
// every argument, the sprite's picture generation and the drawing state in
// force (alpha mode, alpha test, smoothing, viewport, transparency colour).
struct DrawCommand {
  void (*run)(const DrawCommand& command, const unsigned char* bytes) = nullptr;
  int slot = -1;
  unsigned generation = 0;
  int ints[4] = {0, 0, 0, 0};
  double values[6] = {0, 0, 0, 0, 0, 0};
  // the drawing state, filled by RecordDrawCommand
  double alphaMode = 0, alphaTest = 0;
  int smoothing = 0, transparency = 0;
  int viewport[4] = {0, 0, 0, 0};
  int target[2] = {0, 0};
  // the attached bytes (texts' vertices, polygons), filled by RecordDrawCommand
  std::size_t byteOffset = 0, byteCount = 0;
  // Where the operation may change pixels, in the coordinates it draws with
  // (the viewport's): left, top, right, bottom. Set by the drawing module;
  // left > right (the default) means anywhere. The cache widens it by a pixel
  // (but for an opaque operation on whole pixels: it fills its box, no more).
  float box[4] = {1, 0, 0, 0};
  // The operation paints every pixel of `box` (exactly, no widening) without
  // blending (one colour: a rectangle, a pixel, a line along a row or a
  // column; or a copy of a canvas): nothing drawn there before it shows.
  bool opaque = false;
};
// True while the frame's operations are being recorded: the caller passes its
// operation to RecordDrawCommand instead of drawing it.
bool FrameRecording();
// Takes the operation, with a copy of `bytes` (may be null when count is 0).
// `command` must have been zero-filled before its fields were set (it is
// compared byte for byte).
void RecordDrawCommand(DrawCommand command, const void* bytes, std::size_t count);
// Something is about to read or redirect the back buffer or change a picture
// a recorded operation uses: draw what was recorded; the rest of the frame
// draws at once.
void FlushFrameCache();

// ---- for the renderer -------------------------------------------------------------------
// Before the buffer swap: draws the frame's recorded operations.
void FinishCachedFrame();
// After the swap: recording starts when the cache is on and the frame starts
// from a known picture (a clear colour or a background painter, identified by
// `base`), otherwise the frame draws at once. True when it records: the cache
// then paints the frame's start itself (PaintFrameStart) when it draws the
// recorded operations, or copies its picture over the whole window instead,
// so the caller must not clear or paint the colour buffer; false: the caller
// paints the start as ever.
bool StartCachedFrame(bool knownStart, long long base);
// Drops the picture and what was recorded (before a new video mode).
void DropFrameCache();

// ---- figures ----------------------------------------------------------------------------
// Operations of the last finished frame, and how many of them its picture covered.
void FrameCacheFigures(int* operations, int* cached);

}  // namespace vxl
