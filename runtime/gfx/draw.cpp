// Drawing sprites, animation frames, primitives and polygons; the collision
// test; the clear colour and the background image painted by the flip.
//
// Index
//   [SECTION] helpers
//   [SECTION] screen and background image
//   [SECTION] sprites and animation frames
//   [SECTION] primitives
//   [SECTION] polygons
//   [SECTION] collision
#include "runtime/gfx/draw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/core/error.h"
#include "runtime/core/math.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/frame_cache.h"
#include "runtime/gfx/renderer.h"
#include "runtime/gfx/screen_target.h"
#include "runtime/gfx/sprite.h"

namespace vxl {

// ---- [SECTION] helpers --------------------------------------------------------------------

namespace {

// Binds the slot's texture with the smoothing flag applied; null for an empty
// slot (nothing is drawn then).
const SpriteSlot* BindSprite(int slot, bool clampToEdge) {
  if (!IsValidSlot(slot)) return nullptr;
  const SpriteSlot& s = SlotWithTexture(slot);
  if (!s.texture || s.textureWidth <= 0 || s.textureHeight <= 0) return nullptr;
  UseTexture(s.texture);
  const GLint filter = Smoothing() ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  if (clampToEdge) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  return &s;
}

// Screen quad corners (top-left, top-right, bottom-right, bottom-left) with
// texture coordinates s0..s1 (left..right) and tTop..tBottom.
void TexturedQuad(const float* xy, float s0, float s1, float tTop, float tBottom) {
  const float st[8] = {s0, tTop, s1, tTop, s1, tBottom, s0, tBottom};
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; ++i) {
    glTexCoord2f(st[2 * i], st[2 * i + 1]);
    glVertex2f(xy[2 * i], xy[2 * i + 1]);
  }
  glEnd();
}

void AxisQuad(float x0, float y0, float x1, float y1, float s0, float s1, float tTop,
              float tBottom) {
  const float xy[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
  TexturedQuad(xy, s0, s1, tTop, tBottom);
}

// Centre (cx, cy), half extents, turned counter-clockwise on screen.
void RotatedQuad(float cx, float cy, double halfW, double halfH, double angle, float s0, float s1,
                 float tTop, float tBottom) {
  const double c = Cos(angle), s = Sin(angle);
  const double corners[8] = {-halfW, -halfH, halfW, -halfH, halfW, halfH, -halfW, halfH};
  float xy[8];
  for (int i = 0; i < 4; ++i) {
    const double dx = corners[2 * i], dy = corners[2 * i + 1];
    // y grows downwards, so a counter-clockwise turn on screen is this one.
    xy[2 * i] = static_cast<float>(cx + dx * c + dy * s);
    xy[2 * i + 1] = static_cast<float>(cy - dx * s + dy * c);
  }
  TexturedQuad(xy, s0, s1, tTop, tBottom);
}

// Frame rectangle in image pixels from the top-left corner; false when the
// slot has no frame size.
bool FrameRect(const SpriteSlot& s, int frame, int* px, int* py) {
  if (s.frameWidth <= 0 || s.frameHeight <= 0) return false;
  const int perRow = s.imageWidth / s.frameWidth;
  int row = 0, column = frame;
  if (perRow > 0) {
    row = frame / perRow;
    column = frame % perRow;
  }
  *px = column * s.frameWidth;
  *py = row * s.frameHeight;
  return true;
}

// Texture coordinates of an image rectangle (pixels from the top-left corner),
// optionally inset by half a texel.
struct TexRect {
  float s0, s1, tTop, tBottom;
};
TexRect ImageRect(const SpriteSlot& s, double px, double py, double w, double h, double inset) {
  const double tw = s.textureWidth, th = s.textureHeight;
  TexRect r;
  r.s0 = static_cast<float>((px + inset) / tw);
  r.s1 = static_cast<float>((px + w - inset) / tw);
  r.tTop = static_cast<float>((s.imageHeight - py - inset) / th);
  r.tBottom = static_cast<float>((s.imageHeight - py - h + inset) / th);
  return r;
}

// Primitive colour: the transparency colour draws with alpha 0.
void PrimitiveColour(int colour) {
  const int rgb = colour & 0xffffff;
  const double alpha = rgb == TransparencyColour() ? 0.0 : AlphaValue();
  glColor4ub(static_cast<GLubyte>(rgb), static_cast<GLubyte>(rgb >> 8),
             static_cast<GLubyte>(rgb >> 16), static_cast<GLubyte>(std::lround(alpha * 255)));
}

// Untextured primitives are drawn with the projection shifted by 3/8 pixel so
// that integer coordinates hit pixel centres.
void BeginPrimitive(int colour) {
  UseTexture(0);
  PrimitiveColour(colour);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(0.375f, 0.375f, 0.f);
}

void EndPrimitive() {
  glPopMatrix();
  RestoreCurrentColour();
}

}  // namespace

// ---- [SECTION] screen and background image -------------------------------------------------

namespace {

struct BackgroundTile {
  unsigned texture = 0;
  int x = 0, y = 0, w = 0, h = 0;  // image pixels
  int textureWidth = 0, textureHeight = 0;
};
struct Background {
  std::vector<BackgroundTile> tiles;
  int width = 0, height = 0;
};
Background g_background;

void FreeBackground() {
  for (BackgroundTile& t : g_background.tiles) {
    ForgetTexture(t.texture);
    GLuint n = t.texture;
    glDeleteTextures(1, &n);
  }
  g_background.tiles.clear();
}

void PaintBackground() {
  int ww = 0, wh = 0;
  DrawTargetSize(&ww, &wh);
  const double sx = static_cast<double>(ww) / g_background.width;
  const double sy = static_cast<double>(wh) / g_background.height;
  // The flip paints this before the frame's defaults are restored: whatever
  // blending or viewport the last frame left must not reach the background.
  const double oldTest = AlphaTestThreshold();
  SetAlphaMode(0);
  SetViewport(0, 0, 0, 0);
  SetAlphaTest(1);
  for (const BackgroundTile& t : g_background.tiles) {
    UseTexture(t.texture);
    const float s1 = static_cast<float>(t.w) / t.textureWidth;
    const float tTop = static_cast<float>(t.h) / t.textureHeight;
    AxisQuad(static_cast<float>(t.x * sx), static_cast<float>(t.y * sy),
             static_cast<float>((t.x + t.w) * sx), static_cast<float>((t.y + t.h) * sy), 0, s1,
             tTop, 0);
  }
  UseTexture(0);
  SetAlphaTest(oldTest);
}

}  // namespace

void ClearScreen(int colour) {
  FreeBackground();
  SetBackgroundPainter(nullptr);
  SetClearColour(colour < 0 ? -1 : colour & 0xffffff);
}

void ScreenSize(int* width, int* height) {
  if (ActiveScreenSize(width, height)) return;
  const RendererInfo* r = Renderer();
  if (width) *width = r ? r->width : 0;
  if (height) *height = r ? r->height : 0;
}

bool SetBackgroundImage(const StringValue& name) {
  ClearError();
  ImageBuffer image;
  if (!LoadImageFile(name, &image)) {
    SetError(kErrNoSuchFile);
    return false;
  }
  FreeBackground();
  const RendererInfo* r = Renderer();
  int tileSize = r && r->maxTextureSize > 0 ? r->maxTextureSize : 2048;
  // At most 8 x 8 tiles; beyond that a tile takes a larger share of the image
  // than the texture limit and is cropped.
  while ((image.width + tileSize - 1) / tileSize > 8 ||
         (image.height + tileSize - 1) / tileSize > 8) {
    tileSize *= 2;
  }
  g_background.width = image.width;
  g_background.height = image.height;
  std::vector<unsigned char> texels;
  for (int ty = 0; ty < image.height; ty += tileSize) {
    for (int tx = 0; tx < image.width; tx += tileSize) {
      BackgroundTile t;
      t.x = tx;
      t.y = ty;
      t.w = image.width - tx < tileSize ? image.width - tx : tileSize;
      t.h = image.height - ty < tileSize ? image.height - ty : tileSize;
      const int maxSize = r && r->maxTextureSize > 0 ? r->maxTextureSize : 2048;
      if (t.w > maxSize) t.w = maxSize;
      if (t.h > maxSize) t.h = maxSize;
      t.textureWidth = TextureSizeFor(t.w);
      t.textureHeight = TextureSizeFor(t.h);
      texels.assign(static_cast<size_t>(t.textureWidth) * t.textureHeight * 4, 0);
      for (int row = 0; row < t.h; ++row) {
        const unsigned char* src = image.Pixel(tx, ty + t.h - 1 - row);
        std::copy(src, src + static_cast<size_t>(t.w) * 4,
                  &texels[static_cast<size_t>(row) * t.textureWidth * 4]);
      }
      GLuint n = 0;
      glGenTextures(1, &n);
      UseTexture(n);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.textureWidth, t.textureHeight, 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, texels.data());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      t.texture = n;
      g_background.tiles.push_back(t);
    }
  }
  UseTexture(0);
  SetBackgroundPainter(PaintBackground);
  return true;
}

// ---- [SECTION] sprites and animation frames ------------------------------------------------
//
// Each operation either draws at once (the Exec... routine) or, while the
// frame cache records, leaves a record that runs the same routine later.

namespace {

void ExecDrawSprite(int slot, int x, int y) {
  const SpriteSlot* s = BindSprite(slot, false);
  if (!s) return;
  AxisQuad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + s->imageWidth),
           static_cast<float>(y + s->imageHeight), 0.f, s->uExtent, s->vExtent, 0.f);
}

void ExecStretchSprite(int slot, int x, int y, int width, int height) {
  const SpriteSlot* s = BindSprite(slot, true);
  if (!s) return;
  AxisQuad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width),
           static_cast<float>(y + height), 0.f, s->uExtent, s->vExtent, 0.f);
}

// Whether a pixel that samples alpha 0 leaves the pixel below as it was:
// the alpha test throws it away, or blending adds nothing of it.
bool ClearTexelsLeaveNoMark() {
  return AlphaMode() != 0 || AlphaTestThreshold() < 1;
}

bool g_outlines = true;

// The turned sprite's outline when it can stand for the whole square.
const SpriteOutline* OutlineToDraw(int slot, bool outlines) {
  if (!outlines || !ClearTexelsLeaveNoMark()) return nullptr;
  return SlotOutline(slot);
}

// Where image point (px, py) lands relative to the centre of a turned draw,
// before the turn: the square's corners (0.5, 0.5) ... (w - 0.5, h - 0.5) map
// to the quad's corners, as ImageRect's half-texel inset has it.
void OutlineOffset(const SpriteSlot& s, double zoom, double px, double py, double* dx, double* dy) {
  const double halfW = zoom * s.imageWidth / 2, halfH = zoom * s.imageHeight / 2;
  *dx = -halfW + (px - 0.5) * (2 * halfW) / (s.imageWidth - 1);
  *dy = -halfH + (py - 0.5) * (2 * halfH) / (s.imageHeight - 1);
}

// The outline drawn as a fan with the texture coordinates the whole quad
// would give its points: the same affine map, so the same texels land on the
// same pixels (up to the rounding of another triangle's interpolation).
void OutlineFan(const SpriteSlot& s, const SpriteOutline& o, float cx, float cy, double angle,
                double zoom) {
  const double c = Cos(angle), sn = Sin(angle);
  glBegin(GL_TRIANGLE_FAN);
  for (int i = 0; i < o.count; ++i) {
    double dx = 0, dy = 0;
    OutlineOffset(s, zoom, o.x[i], o.y[i], &dx, &dy);
    glTexCoord2f(static_cast<float>(o.x[i] / s.textureWidth),
                 static_cast<float>((s.imageHeight - o.y[i]) / s.textureHeight));
    glVertex2f(static_cast<float>(cx + dx * c + dy * sn),
               static_cast<float>(cy - dx * sn + dy * c));
  }
  glEnd();
}

void ExecRotateZoomSprite(int slot, int x, int y, double angle, double zoom, bool outlines) {
  const SpriteSlot* s = BindSprite(slot, true);
  if (!s) return;
  if (const SpriteOutline* o = OutlineToDraw(slot, outlines)) {
    if (o->count >= 3) {
      OutlineFan(*s, *o, static_cast<float>(x + s->imageWidth / 2),
                 static_cast<float>(y + s->imageHeight / 2), angle, zoom);
    }
    return;
  }
  const TexRect r = ImageRect(*s, 0, 0, s->imageWidth, s->imageHeight, 0.5);
  RotatedQuad(static_cast<float>(x + s->imageWidth / 2), static_cast<float>(y + s->imageHeight / 2),
              zoom * s->imageWidth / 2, zoom * s->imageHeight / 2, angle, r.s0, r.s1, r.tTop,
              r.tBottom);
}

void ExecDrawAnimFrame(int slot, int frame, int x, int y) {
  const SpriteSlot* s = BindSprite(slot, false);
  int px = 0, py = 0;
  if (!s || !FrameRect(*s, frame, &px, &py)) return;
  const TexRect r = ImageRect(*s, px, py, s->frameWidth, s->frameHeight, 0);
  AxisQuad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + s->frameWidth),
           static_cast<float>(y + s->frameHeight), r.s0, r.s1, r.tTop, r.tBottom);
}

void ExecRotateZoomAnimFrame(int slot, int frame, int x, int y, double angle, double zoom) {
  const SpriteSlot* s = BindSprite(slot, true);
  int px = 0, py = 0;
  if (!s || !FrameRect(*s, frame, &px, &py)) return;
  const TexRect r = ImageRect(*s, px, py, s->frameWidth, s->frameHeight, 0.5);
  RotatedQuad(static_cast<float>(x + s->frameWidth / 2), static_cast<float>(y + s->frameHeight / 2),
              zoom * s->frameWidth / 2, zoom * s->frameHeight / 2, angle, r.s0, r.s1, r.tTop,
              r.tBottom);
}

void ExecStretchAnimFrame(int slot, int frame, int x, int y, int width, int height) {
  const SpriteSlot* s = BindSprite(slot, true);
  int px = 0, py = 0;
  if (!s || !FrameRect(*s, frame, &px, &py)) return;
  const TexRect r = ImageRect(*s, px, py, s->frameWidth, s->frameHeight, 0);
  AxisQuad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width + 0.1),
           static_cast<float>(y + height + 0.1), r.s0, r.s1, r.tTop, r.tBottom);
}

enum SpriteOp { kOpSprite, kOpStretch, kOpRotateZoom, kOpFrame, kOpRotateZoomFrame, kOpStretchFrame };

// ints: op, frame, x, y; values: width, height, angle, zoom, outlines on.
void RunSpriteCommand(const DrawCommand& c, const unsigned char*) {
  const int x = c.ints[2], y = c.ints[3];
  const int w = static_cast<int>(c.values[0]), h = static_cast<int>(c.values[1]);
  switch (c.ints[0]) {
    case kOpSprite:
      ExecDrawSprite(c.slot, x, y);
      break;
    case kOpStretch:
      ExecStretchSprite(c.slot, x, y, w, h);
      break;
    case kOpRotateZoom:
      ExecRotateZoomSprite(c.slot, x, y, c.values[2], c.values[3], c.values[4] != 0);
      break;
    case kOpFrame:
      ExecDrawAnimFrame(c.slot, c.ints[1], x, y);
      break;
    case kOpRotateZoomFrame:
      ExecRotateZoomAnimFrame(c.slot, c.ints[1], x, y, c.values[2], c.values[3]);
      break;
    case kOpStretchFrame:
      ExecStretchAnimFrame(c.slot, c.ints[1], x, y, w, h);
      break;
  }
}

void RecordSprite(int op, int slot, int frame, int x, int y, int width, int height, double angle,
                  double zoom) {
  DrawCommand c;
  c.run = RunSpriteCommand;
  c.slot = slot;
  c.generation = SlotGeneration(slot);
  c.ints[0] = op;
  c.ints[1] = frame;
  c.ints[2] = x;
  c.ints[3] = y;
  c.values[0] = width;
  c.values[1] = height;
  c.values[2] = angle;
  c.values[3] = zoom;
  const SpriteOutline* outline = op == kOpRotateZoom ? OutlineToDraw(slot, g_outlines) : nullptr;
  c.values[4] = op == kOpRotateZoom && g_outlines ? 1 : 0;
  // Where the quad can fall (turned ones: the circle round its corners, or
  // round the outline's).
  const SpriteSlot& s = SpriteSlotRecord(slot);
  const bool framed = op == kOpFrame || op == kOpRotateZoomFrame || op == kOpStretchFrame;
  const double w = framed ? s.frameWidth : s.imageWidth, h = framed ? s.frameHeight : s.imageHeight;
  double x0 = x, y0 = y, x1 = x + w, y1 = y + h;
  if (op == kOpStretch || op == kOpStretchFrame) {
    x1 = x + width + 0.1;
    y1 = y + height + 0.1;
  } else if (op == kOpRotateZoom || op == kOpRotateZoomFrame) {
    const double cx = x + static_cast<int>(w) / 2, cy = y + static_cast<int>(h) / 2;
    double r = std::fabs(zoom) * std::sqrt(w * w + h * h) / 2;
    if (outline && w >= 2 && h >= 2) {
      r = 0;
      for (int i = 0; i < outline->count; ++i) {
        double dx = 0, dy = 0;
        OutlineOffset(s, zoom, outline->x[i], outline->y[i], &dx, &dy);
        r = std::max(r, std::sqrt(dx * dx + dy * dy));
      }
    }
    x0 = cx - r;
    x1 = cx + r;
    y0 = cy - r;
    y1 = cy + r;
  }
  c.box[0] = static_cast<float>(std::min(x0, x1));
  c.box[1] = static_cast<float>(std::min(y0, y1));
  c.box[2] = static_cast<float>(std::max(x0, x1));
  c.box[3] = static_cast<float>(std::max(y0, y1));
  RecordDrawCommand(c, nullptr, 0);
}

}  // namespace

void DrawSprite(int slot, int x, int y) {
  if (FrameRecording()) return RecordSprite(kOpSprite, slot, 0, x, y, 0, 0, 0, 0);
  ExecDrawSprite(slot, x, y);
}

void StretchSprite(int slot, int x, int y, int width, int height) {
  if (FrameRecording()) return RecordSprite(kOpStretch, slot, 0, x, y, width, height, 0, 0);
  ExecStretchSprite(slot, x, y, width, height);
}

void RotateZoomSprite(int slot, int x, int y, double angle, double zoom) {
  if (FrameRecording()) return RecordSprite(kOpRotateZoom, slot, 0, x, y, 0, 0, angle, zoom);
  ExecRotateZoomSprite(slot, x, y, angle, zoom, g_outlines);
}

void SetSpriteOutlines(int on) {
  g_outlines = on != 0;
}

int SpriteOutlines() {
  return g_outlines ? 1 : 0;
}

void DrawAnimFrame(int slot, int frame, int x, int y) {
  if (FrameRecording()) return RecordSprite(kOpFrame, slot, frame, x, y, 0, 0, 0, 0);
  ExecDrawAnimFrame(slot, frame, x, y);
}

void RotateZoomAnimFrame(int slot, int frame, int x, int y, double angle, double zoom) {
  if (FrameRecording()) {
    return RecordSprite(kOpRotateZoomFrame, slot, frame, x, y, 0, 0, angle, zoom);
  }
  ExecRotateZoomAnimFrame(slot, frame, x, y, angle, zoom);
}

void StretchAnimFrame(int slot, int frame, int x, int y, int width, int height) {
  if (FrameRecording()) {
    return RecordSprite(kOpStretchFrame, slot, frame, x, y, width, height, 0, 0);
  }
  ExecStretchAnimFrame(slot, frame, x, y, width, height);
}

// ---- [SECTION] primitives ------------------------------------------------------------------

namespace {

void ExecSetPixel(int x, int y, int colour) {
  BeginPrimitive(colour);
  glBegin(GL_POINTS);
  glVertex2i(x, y);
  glEnd();
  EndPrimitive();
}

void ExecDrawLine(int x1, int y1, int x2, int y2, int colour) {
  BeginPrimitive(colour);
  glBegin(GL_LINES);
  glVertex2i(x1, y1);
  glVertex2i(x2, y2);
  glEnd();
  // The diamond-exit rule leaves a line's last pixel out; set it.
  glBegin(GL_POINTS);
  glVertex2i(x2, y2);
  glEnd();
  EndPrimitive();
}

void ExecDrawRectangle(int x, int y, int width, int height, int colour) {
  const int x0 = width > 0 ? x : x + width + 1, x1 = width > 0 ? x + width : x + 1;
  const int y0 = height > 0 ? y : y + height + 1, y1 = height > 0 ? y + height : y + 1;
  const bool transparent = (colour & 0xffffff) == TransparencyColour();
  const double oldTest = AlphaTestThreshold();
  if (transparent) SetAlphaTest(1);
  UseTexture(0);
  PrimitiveColour(colour);
  // Edges on pixel boundaries: the filled area is exactly x0..x1-1, y0..y1-1.
  glBegin(GL_QUADS);
  glVertex2i(x0, y0);
  glVertex2i(x1, y0);
  glVertex2i(x1, y1);
  glVertex2i(x0, y1);
  glEnd();
  RestoreCurrentColour();
  if (transparent) SetAlphaTest(oldTest);
}

enum PrimitiveOp { kOpPixel, kOpLine, kOpRectangle };

// ints: op, colour; values: the coordinates.
void RunPrimitiveCommand(const DrawCommand& c, const unsigned char*) {
  const int a = static_cast<int>(c.values[0]), b = static_cast<int>(c.values[1]);
  const int d = static_cast<int>(c.values[2]), e = static_cast<int>(c.values[3]);
  switch (c.ints[0]) {
    case kOpPixel:
      ExecSetPixel(a, b, c.ints[1]);
      break;
    case kOpLine:
      ExecDrawLine(a, b, d, e, c.ints[1]);
      break;
    case kOpRectangle:
      ExecDrawRectangle(a, b, d, e, c.ints[1]);
      break;
  }
}

void RecordPrimitive(int op, int a, int b, int d, int e, int colour) {
  DrawCommand c;
  c.run = RunPrimitiveCommand;
  c.ints[0] = op;
  c.ints[1] = colour;
  c.values[0] = a;
  c.values[1] = b;
  c.values[2] = d;
  c.values[3] = e;
  // One colour without blending covers whatever its pixels hold.
  const bool solid = AlphaMode() == 0 && (colour & 0xffffff) != TransparencyColour();
  if (op == kOpRectangle) {
    // The filled pixels exactly (as ExecDrawRectangle fills them).
    c.box[0] = static_cast<float>(d > 0 ? a : a + d + 1);
    c.box[2] = static_cast<float>(d > 0 ? a + d : a + 1);
    c.box[1] = static_cast<float>(e > 0 ? b : b + e + 1);
    c.box[3] = static_cast<float>(e > 0 ? b + e : b + 1);
    c.opaque = solid;
  } else {
    c.box[0] = static_cast<float>(std::min(a, op == kOpLine ? d : a));
    c.box[1] = static_cast<float>(std::min(b, op == kOpLine ? e : b));
    c.box[2] = static_cast<float>(std::max(a, op == kOpLine ? d : a) + 1);
    c.box[3] = static_cast<float>(std::max(b, op == kOpLine ? e : b) + 1);
    // A pixel, or a line along a row or a column, sets every pixel from end
    // to end (ExecDrawLine sets the last one itself): a one-pixel rectangle.
    const bool straight = op == kOpPixel || a == d || b == e;
    c.opaque = straight && solid;
  }
  RecordDrawCommand(c, nullptr, 0);
}

}  // namespace

void SetPixel(int x, int y, int colour) {
  if (FrameRecording()) return RecordPrimitive(kOpPixel, x, y, 0, 0, colour);
  ExecSetPixel(x, y, colour);
}

void DrawLine(int x1, int y1, int x2, int y2, int colour) {
  if (FrameRecording()) return RecordPrimitive(kOpLine, x1, y1, x2, y2, colour);
  ExecDrawLine(x1, y1, x2, y2, colour);
}

void DrawRectangle(int x, int y, int width, int height, int colour) {
  if (width == 0 || height == 0) return;
  if (FrameRecording()) return RecordPrimitive(kOpRectangle, x, y, width, height, colour);
  ExecDrawRectangle(x, y, width, height, colour);
}

// ---- [SECTION] polygons --------------------------------------------------------------------

namespace {

struct PolyVertex {
  float x, y, s, t;
  unsigned char rgba[4];
};
struct Polygon {
  int slot = -1;
  int mode = kPolygonFan;
  bool coloured = false;
  bool joinNext = false;  // the next vertex is appended twice (new strip)
  std::vector<PolyVertex> vertices;
};
Polygon g_poly;

}  // namespace

void StartPolygon(int slot, int mode) {
  g_poly.slot = slot;
  g_poly.mode = mode;
  g_poly.coloured = false;
  g_poly.joinNext = false;
  g_poly.vertices.clear();
}

void PolygonVertex(double x, double y, double tx, double ty, int colour) {
  PolyVertex v{};
  v.x = static_cast<float>(x);
  v.y = static_cast<float>(y);
  if (IsValidSlot(g_poly.slot)) {
    const SpriteSlot& s = SpriteSlotRecord(g_poly.slot);
    if (s.textureWidth > 0 && s.textureHeight > 0) {
      v.s = static_cast<float>(tx / s.textureWidth);
      v.t = static_cast<float>((s.imageHeight - ty) / s.textureHeight);
    }
  }
  const int rgb = colour & 0xffffff;
  if (rgb != 0xffffff) g_poly.coloured = true;
  const double alpha = rgb == TransparencyColour() ? 0.0 : AlphaValue();
  v.rgba[0] = static_cast<unsigned char>(rgb);
  v.rgba[1] = static_cast<unsigned char>(rgb >> 8);
  v.rgba[2] = static_cast<unsigned char>(rgb >> 16);
  v.rgba[3] = static_cast<unsigned char>(std::lround(alpha * 255));
  g_poly.vertices.push_back(v);
  if (g_poly.joinNext) {
    g_poly.vertices.push_back(v);
    g_poly.joinNext = false;
  }
}

void NewStrip() {
  if (g_poly.vertices.empty()) return;
  g_poly.vertices.push_back(g_poly.vertices.back());
  g_poly.joinNext = true;
}

namespace {

void ExecPolygon(int slot, int mode, bool coloured, const PolyVertex* vertices, size_t count) {
  const SpriteSlot* s = slot >= 0 ? BindSprite(slot, false) : nullptr;
  if (!s) UseTexture(0);
  const bool perVertex = coloured || AlphaValue() != 1.0;
  const GLsizei stride = sizeof(PolyVertex);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, stride, &vertices[0].x);
  if (s) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, &vertices[0].s);
  }
  if (perVertex) {
    UseSmoothShading(1);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, vertices[0].rgba);
  }
  const GLenum glMode = mode == kPolygonTriangles ? GL_TRIANGLES
                        : mode == kPolygonStrip   ? GL_TRIANGLE_STRIP
                                                  : GL_TRIANGLE_FAN;
  glDrawArrays(glMode, 0, static_cast<GLsizei>(count));
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (perVertex) {
    glDisableClientState(GL_COLOR_ARRAY);
    UseSmoothShading(0);
  }
  RestoreCurrentColour();
}

// ints: mode, coloured; the bytes are the vertices (copied out, since the
// recorded bytes need not be aligned for floats).
std::vector<PolyVertex> g_replayVertices;

void RunPolygonCommand(const DrawCommand& c, const unsigned char* bytes) {
  const size_t count = c.byteCount / sizeof(PolyVertex);
  g_replayVertices.resize(count);
  std::memcpy(g_replayVertices.data(), bytes + c.byteOffset, c.byteCount);
  ExecPolygon(c.slot, c.ints[0], c.ints[1] != 0, g_replayVertices.data(), count);
}

}  // namespace

void EndPolygon() {
  if (g_poly.vertices.empty()) return;
  if (FrameRecording()) {
    DrawCommand c;
    c.run = RunPolygonCommand;
    c.slot = g_poly.slot;
    c.generation = SlotGeneration(g_poly.slot);
    c.ints[0] = g_poly.mode;
    c.ints[1] = g_poly.coloured ? 1 : 0;
    c.box[0] = c.box[2] = g_poly.vertices[0].x;
    c.box[1] = c.box[3] = g_poly.vertices[0].y;
    for (const PolyVertex& v : g_poly.vertices) {
      c.box[0] = std::min(c.box[0], v.x);
      c.box[1] = std::min(c.box[1], v.y);
      c.box[2] = std::max(c.box[2], v.x);
      c.box[3] = std::max(c.box[3], v.y);
    }
    RecordDrawCommand(c, g_poly.vertices.data(), g_poly.vertices.size() * sizeof(PolyVertex));
    return;
  }
  ExecPolygon(g_poly.slot, g_poly.mode, g_poly.coloured, g_poly.vertices.data(),
              g_poly.vertices.size());
}

// ---- [SECTION] collision -------------------------------------------------------------------

namespace {

// Alpha of image pixel (px, py) from the top-left corner; texture row 0 is the
// image's bottom row.
int AlphaAt(const SpriteSlot& s, const unsigned char* alpha, int px, int py) {
  const int row = s.imageHeight - 1 - py;
  if (px < 0 || row < 0 || px >= s.textureWidth || row >= s.textureHeight) return 0;
  return alpha[static_cast<size_t>(row) * s.textureWidth + px];
}

}  // namespace

int SpriteCollision(int slot1, int x1, int y1, int slot2, int x2, int y2) {
  if (!IsValidSlot(slot1) || !IsValidSlot(slot2)) FatalError(kErrOutOfBounds);
  const SpriteSlot& a = SlotWithTexture(slot1);
  const SpriteSlot& b = SlotWithTexture(slot2);
  if (!a.texture || !b.texture) return 0;
  const int left = x1 > x2 ? x1 : x2;
  const int top = y1 > y2 ? y1 : y2;
  const int right = x1 + a.imageWidth < x2 + b.imageWidth ? x1 + a.imageWidth : x2 + b.imageWidth;
  const int bottom =
      y1 + a.imageHeight < y2 + b.imageHeight ? y1 + a.imageHeight : y2 + b.imageHeight;
  if (right < left || bottom < top) return 0;
  const int w = right - left, h = bottom - top;
  if (w == 0 || h == 0) return 0;
  const unsigned char* alphaA = SlotAlpha(slot1);
  const unsigned char* alphaB = SlotAlpha(slot2);
  if (!alphaA || !alphaB) return 0;
  auto both = [&](int x, int y) {
    return AlphaAt(a, alphaA, x - x1, y - y1) != 0 && AlphaAt(b, alphaB, x - x2, y - y2) != 0;
  };
  if (both(left + w / 2, top + h / 2)) return 1;
  for (int y = top; y < bottom; y += 2) {
    for (int x = left; x < right; x += 2) {
      if (both(x, y)) return 1;
    }
  }
  return 0;
}

}  // namespace vxl
