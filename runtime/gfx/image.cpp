// Image loading without GL: the transparency colour, the choice of decoder,
// reading a file through the media lookup, the transparent-pixel fill and the
// normal-map filter for bump textures. The decoders are in bmp.cpp,
// png_load.cpp and jpeg_load.cpp.
#include "runtime/gfx/image.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/files.h"

namespace vxl {
namespace {

int g_transparency = 0x8000ff;  // red 255, green 0, blue 128

// Files larger than this are not images this game could show.
constexpr long kMaxImageFileBytes = 512L * 1024 * 1024;

// Reads in 64 KiB chunks. On failure `bytes` may still hold what was read before it;
// ReadImageBytes clears that.
bool ReadWholeFile(const char* path, std::vector<unsigned char>* bytes) {
  FILE* f = OpenFileCase(path, "rb");
  if (!f) return false;
  bytes->clear();
  unsigned char chunk[65536];
  size_t got;
  bool ok = true;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    // Tested before inserting, so the vector never grows past the limit.
    if (static_cast<long>(bytes->size() + got) > kMaxImageFileBytes) {
      ok = false;
      break;
    }
    bytes->insert(bytes->end(), chunk, chunk + got);
  }
  // A read error also ends the loop, and it fails the read as well.
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  return ok;
}

}  // namespace

// ---- [SECTION] transparency colour ---------------------------------------------------------

void SetTransparencyColour(int colour) {
  // Any negative value becomes -1, so nothing is keyed. Other values keep only the low 24 bits:
  // 0x12345678 becomes 0x345678.
  g_transparency = colour < 0 ? -1 : colour & 0xffffff;
}

int TransparencyColour() {
  return g_transparency;
}

// ---- [SECTION] decoding ----------------------------------------------------------------------

bool DecodeImage(const unsigned char* data, size_t size, ImageBuffer* out, int transparency,
                 const char* name, bool allowJpeg) {
  out->width = out->height = 0;
  out->hasAlpha = 0;
  // `out` is emptied first, so every false return leaves width and height at 0. Four bytes are
  // needed because the PNG test reads data[1] to data[3].
  if (!data || size < 4) return false;
  // When the BMP decoder rejects the bytes, the PNG and JPEG attempts still follow.
  if (data[0] == 'B' && data[1] == 'M' && DecodeBmp(data, size, out, transparency, name)) {
    return true;
  }
  if (data[1] == 'P' && data[2] == 'N' && data[3] == 'G' &&
      DecodePng(data, size, out, transparency, name)) {
    return true;
  }
  // JPEG has no signature test here and is tried last.
  if (allowJpeg && DecodeJpeg(data, size, out, name)) return true;
  return false;
}

bool LoadImageFile(const StringValue& name, ImageBuffer* out, bool allowJpeg) {
  out->width = out->height = 0;
  out->hasAlpha = 0;
  if (name.length() == 0) return false;
  const StringValue path = RequestFile(kMediaRequest, name, true);
  if (path.length() == 0) return false;
  const unsigned char* data = nullptr;
  int size = 0;
  // Archive entries are decoded straight from the bytes MemoryFileBytes returns, without a copy
  // into a vector.
  if (IsMemoryFileName(path.c_str())) {
    // A negative size is rejected before the cast to size_t.
    if (!MemoryFileBytes(path.c_str(), &data, &size) || size < 0) return false;
    return DecodeImage(data, static_cast<size_t>(size), out, g_transparency, name.c_str(),
                       allowJpeg);
  }
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path.c_str(), &bytes)) return false;
  return DecodeImage(bytes.data(), bytes.size(), out, g_transparency, name.c_str(), allowJpeg);
}

bool ReadImageBytes(const StringValue& name, std::vector<unsigned char>* bytes) {
  bytes->clear();
  if (name.length() == 0) return false;
  const StringValue path = RequestFile(kMediaRequest, name, true);
  if (path.length() == 0) return false;
  if (IsMemoryFileName(path.c_str())) {
    const unsigned char* data = nullptr;
    int size = 0;
    if (!MemoryFileBytes(path.c_str(), &data, &size) || size < 0) return false;
    bytes->assign(data, data + size);
    return true;
  }
  if (ReadWholeFile(path.c_str(), bytes)) return true;
  bytes->clear();
  return false;
}

bool PngSize(const unsigned char* data, size_t size, int* width, int* height) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Signature, chunk length, "IHDR", width, height.
  if (!data || size < 24 || std::memcmp(data, kSignature, 8) != 0) return false;
  // Reads a big-endian 32-bit value at offset `at`.
  auto word = [data](size_t at) {
    return static_cast<unsigned long>(data[at]) << 24 | static_cast<unsigned long>(data[at + 1]) << 16 |
           static_cast<unsigned long>(data[at + 2]) << 8 | data[at + 3];
  };
  // The first chunk must be IHDR with a data length of 13.
  if (word(8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
  const unsigned long w = word(16), h = word(20);
  // The product is taken in long long. Two sides that each pass the limit can still fail: 16384 ×
  // 16384 = 268435456 pixels, more than kMaxImagePixels (67108864).
  if (w == 0 || h == 0 || w > static_cast<unsigned long>(kMaxImageSide) ||
      h > static_cast<unsigned long>(kMaxImageSide) ||
      static_cast<long long>(w) * static_cast<long long>(h) > kMaxImagePixels) {
    return false;
  }
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// ---- [SECTION] post-processing ---------------------------------------------------------------

void FillTransparentPixels(ImageBuffer* image) {
  const int w = image->width, h = image->height;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      unsigned char* p = image->Pixel(x, y);
      // Filled pixels keep alpha 0, so later pixels in the same pass never average them in.
      if (p[3] != 0) continue;
      int sum[3] = {0, 0, 0}, count = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          // Row and column 0 and the last row and column never contribute. In a 3×3 image, the
          // pixel at (1,1) has no neighbour left and turns black.
          if ((dx == 0 && dy == 0) || nx <= 0 || ny <= 0 || nx >= w - 1 || ny >= h - 1) continue;
          const unsigned char* n = image->Pixel(nx, ny);
          if (n[3] == 0) continue;
          for (int c = 0; c < 3; ++c) sum[c] += n[c];
          ++count;
        }
      }
      for (int c = 0; c < 3; ++c) {
        p[c] = static_cast<unsigned char>(count ? sum[c] / count : 0);
      }
    }
  }
}

void MakeNormalMap(ImageBuffer* image) {
  const int w = image->width, h = image->height;
  if (w <= 0 || h <= 0) return;
  // Heights are copied out first because the loop below overwrites the pixels it would read.
  std::vector<float> height(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      height[static_cast<size_t>(y) * w + x] = image->Pixel(x, y)[2] / 255.f;
  }
  auto hAt = [&](int x, int y) {
    // Wraps negative coordinates as well: with w = 8, x = -1 gives ((-1 % 8) + 8) % 8 = 7.
    x = ((x % w) + w) % w;
    y = ((y % h) + h) % h;
    return static_cast<double>(height[static_cast<size_t>(y) * w + x]);
  };
  auto toByte = [](double v) {
    // Maps -1..1 to 0..255. A component of 0 gives 127.5, which rounds to 128.
    return static_cast<unsigned char>(std::lround((v + 1) * 0.5 * 255));
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Left column minus right column, weighted 1, 2, 1. dy is the row below minus the row above.
      const double dx = hAt(x - 1, y - 1) + 2 * hAt(x - 1, y) + hAt(x - 1, y + 1) -
                        hAt(x + 1, y - 1) - 2 * hAt(x + 1, y) - hAt(x + 1, y + 1);
      const double dy = hAt(x - 1, y + 1) + 2 * hAt(x, y + 1) + hAt(x + 1, y + 1) -
                        hAt(x - 1, y - 1) - 2 * hAt(x, y - 1) - hAt(x + 1, y - 1);
      // Normalises (dx, dy, 1). A flat height image gives dx = dy = 0 and n = 1, so the pixel
      // becomes 128, 128, 255.
      const double n = 1 / std::sqrt(dx * dx + dy * dy + 1);
      unsigned char* p = image->Pixel(x, y);
      p[0] = toByte(dx * n);
      p[1] = toByte(dy * n);
      p[2] = toByte(n);
    }
  }
}

}  // namespace vxl
