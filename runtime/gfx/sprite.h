// Vexel runtime: the sprite slot table and the upload of images to textures.
//
// Every 2D picture is a GL texture in one of 65536 numbered slots. Slots
// 0 ... 65503 are sprites, 65504 ... 65535 hold the 32 fonts (font n is slot
// kFirstFontSlot + n). Images are padded to power-of-two textures, never
// resampled, so sprites keep their exact pixels; the image sits in texture
// coordinates (0, 0) ... (uExtent, vExtent) with the image's bottom row at t = 0.
// Sprite slots also get a square mipmapped copy for 3D drawing; font slots are
// sampled with nearest filtering and get no copy.
#pragma once

#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"
#include "runtime/gfx/image.h"

namespace vxl {

constexpr int kSpriteSlotCount = 65536;
constexpr int kLastSpriteSlot = 65503;  // also the scratch slot of emulated render targets
constexpr int kFirstFontSlot = 65504;

// ---- the slot record --------------------------------------------------------------
// An empty slot has both texture names 0, image sizes 0, texture sizes -1 and
// both extents 1.0.
struct SpriteSlot {
  unsigned texture = 0;                       // GL name of the padded image, 0 when empty
  unsigned mipTexture = 0;                    // square mipmapped copy (sprite slots only)
  float uExtent = 1.f;                        // image width / texture width
  float vExtent = 1.f;                        // image height / texture height
  int textureWidth = -1, textureHeight = -1;  // powers of two (>= 16 for loaded images)
  int imageWidth = 0, imageHeight = 0;        // the full image size, before any cropping
  int frameWidth = 0, frameHeight = 0;        // animation frame size, 0 = no animation
  bool mipPending = false;  // the mipmapped copy is made when 3D drawing first asks for it
};

// Read access to a slot. A slot outside 0 ... 65535 is a programming error:
// the bounds failure (code 9) ends the program.
const SpriteSlot& SpriteSlotRecord(int slot);
// True for 0 ... 65535.
bool IsValidSlot(int slot);

// ---- uploading --------------------------------------------------------------------
// Empties the slot, then uploads `image` (RGBA rows, top row first): cropped to
// the GL texture limit, padded to the smallest power of two >= 16 in each
// direction with transparent black. Sprite slots: GL_LINEAR and the mipmapped
// copy; font slots: GL_NEAREST, no copy. An image of width or height 0 leaves
// the slot empty. Returns false (slot empty) when the texture could not be made.
bool UploadImage(const ImageBuffer& image, int slot);
// Deletes both textures, drops the collision alpha cache, resets the record.
void EmptySlot(int slot);
// With on-demand mipmaps (off by default) an upload makes the base texture only
// and marks the slot: the mipmapped copy, the same pixels as an upload would
// have made, is built from the base texture when MipTextureFor first asks.
// Most sprites are never drawn on a model, and the copy of a large font costs
// several megabytes and a noticeable moment of the start-up.
void SetMipmapsOnDemand(bool onDemand);
// The slot's mipmapped copy, built now when it was left for later; 0 when the
// slot has none (font slots, grabs, render targets, empty slots).
unsigned MipTextureFor(int slot);
// Texture size for an image side: smallest power of two >= size and >= 16.
int TextureSizeFor(int size);

// ---- loading ----------------------------------------------------------------------
// Every operation here first sets the last error code to 0.
// Empties the slot; an empty name stops there. Otherwise loads BMP, PNG or JPEG
// (disk or "mem://" entry) with the transparency colour, fills transparent
// pixels of alpha-less images and uploads. A missing or undecodable file: code
// 3, slot empty.
void LoadSprite(const StringValue& name, int slot);
// LoadSprite, then stores the frame size when the image loaded.
void LoadAnimation(const StringValue& name, int slot, int frameWidth, int frameHeight);
// LoadSprite with the image turned into a normal map (blue channel = height).
void LoadBumpTexture(const StringValue& name, int slot);
// Loads keep their decoding buffer for the next image; this frees it (once a
// batch of loads is over).
void ReleaseLoadBuffer();
// Image width and height; 0, 0 for an empty slot.
void SpriteSize(int slot, int* width, int* height);

// ---- loading at the first use -------------------------------------------------------
// LoadSprite (LoadAnimation) for a picture that may never be shown: the slot is
// emptied and gets the picture's size and the file's bytes, still encoded, read
// now with the transparency colour now in force; the texture is made from those
// bytes the first time anything needs the pixels (drawing, the collision alpha,
// the mipmapped copy), the same texture LoadSprite would have made. Until then
// the slot holds its picture for everything else (sizes, frame size, the
// extents, FreeSpriteSlot, UsedSpriteSlots) and costs the file's bytes instead
// of a texture. Only PNG sizes are read from the header: other pictures, and
// font slots, load at once. A missing file: code 3, slot empty. A picture that
// turns out undecodable at its first use leaves the slot empty and says so on
// standard output.
// Off (the default, see SetLoadingAtFirstUse), both load at once.
void LoadSpriteLater(const StringValue& name, int slot);
void LoadAnimationLater(const StringValue& name, int slot, int frameWidth, int frameHeight);
// Whether LoadSpriteLater leaves pictures for their first use (off by default).
void SetLoadingAtFirstUse(bool on);
// True while the slot's picture waits for its first use.
bool SlotWaitsForUse(int slot);
// For the drawing modules: the slot's record with its texture made, a picture
// left for its first use being decoded and uploaded now. The frame cache's view
// of the slot does not change (the picture is the one the slot already stood
// for). SpriteSlotRecord is enough where only the sizes matter.
const SpriteSlot& SlotWithTexture(int slot);
// The highest sprite slot from 65503 downwards whose image width is 0; -1 if none.
int FreeSpriteSlot();
// How many slots hold a texture or a picture waiting for its first use (a leak
// check's figure: a long session must end with the count it started with).
int UsedSpriteSlots();
// Pixels: one value per pixel, red in bits 0-7 ... alpha in bits 24-31, rows
// from the top. Returns 0 and changes nothing when width * height differs from
// the array's first size; an array without storage is a bounds failure.
int MemoryToSprite(const ArrayValue<int>& pixels, int slot, int width, int height);
// Copies the back-buffer rectangle (top-left origin) into the slot; width or
// height 0 empties it. The mipmapped copy is dropped.
void GrabSprite(int slot, int x, int y, int width, int height);

// ---- render targets -----------------------------------------------------------------
// Empties the slot and gives it a zero-filled (transparent) texture of the given
// power-of-two size with linear filtering, recording the image size. No
// mipmapped copy. False (slot empty) when GL could not make it.
bool CreateEmptyTexture(int slot, int textureWidth, int textureHeight, int imageWidth,
                        int imageHeight);
// The slot's texture was drawn into: drops the cached collision alpha.
void SlotContentChanged(int slot);

// ---- picture generations -------------------------------------------------------------
// A number that changes whenever the slot's picture may have changed (upload,
// emptying, grab, drawing into it as a render target); 0 for a slot never
// used or outside the table. The frame cache compares it.
unsigned SlotGeneration(int slot);

// ---- outlines ----------------------------------------------------------------------
// Most sprites are a shape on a transparent ground (balls, marks); a turned
// draw of the whole square then spends most of its pixels on texels the alpha
// test throws away. The outline is a convex polygon, in image pixels from the
// top-left corner, round every pixel whose alpha is above 0, a texel wider on
// every side, and cut to the square a turned draw samples ((0.5, 0.5) to
// (width - 0.5, height - 0.5)). Wherever a turned or zoomed draw of the whole
// image puts a pixel outside it, nearest and linear filtering alike sample
// alpha 0 there.
constexpr int kMaxOutlinePoints = 16;
struct SpriteOutline {
  int count = 0;  // 0: no pixel of the image has alpha above 0
  float x[kMaxOutlinePoints] = {}, y[kMaxOutlinePoints] = {};
};
// The slot's outline, made when an image was uploaded to a sprite slot; null
// when it has none (font slots, grabs, render targets, cropped images, and
// pictures whose outline would cover nearly all of the square anyway).
const SpriteOutline* SlotOutline(int slot);
// The outline of an image (what an upload keeps), or false when it would
// leave out too little to be worth its corners. Exposed for tests.
bool MakeSpriteOutline(const ImageBuffer& image, SpriteOutline* outline);

// ---- collision support ------------------------------------------------------------
// The alpha channel of the slot's texture (texture width x height bytes, row 0 =
// image bottom row), read back once and cached until the slot changes. Null for
// an empty slot.
const unsigned char* SlotAlpha(int slot);
// Drops the cached alpha channel (a caller done with its collision tests); the
// next SlotAlpha reads it back again.
void ForgetSlotAlpha(int slot);

// ---- shut-down ------------------------------------------------------------------
// Empties every slot (before the GL context goes away).
void FreeAllSlots();

}  // namespace vxl
