// The image decoders on bytes built by the tests themselves: every BMP pixel
// format and header, the transparency key, PNG expansion and stripping, JPEG
// channels, and untrusted input that must fail cleanly (never crash, never read
// past the data, never exit).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/gfx/image.h"
#include "tests/support/gfx_test_support.h"

namespace vxl {
namespace {

using gfx_test::BmpSpec;
using gfx_test::Bytes;
using gfx_test::MakeBmp;
using gfx_test::MakeJpeg;
using gfx_test::MakePng;
using gfx_test::MakeRgbPng;
using gfx_test::PngSpec;

constexpr int kKey = 0x8000ff;  // the start-up transparency colour (red 255, blue 128)

// 0xAARRGGBB of a decoded pixel.
uint32_t At(const ImageBuffer& img, int x, int y) {
  // Pixel returns the four bytes of one pixel in R, G, B, A order. The next line moves alpha to
  // the top byte with red, green and blue below it, so an opaque pure red reads 0xffff0000.
  const unsigned char* p = img.Pixel(x, y);
  return static_cast<uint32_t>(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2];
}

// A key of -1 turns keying off, as the tests below that pass -1 show; by default each call uses
// the start-up key. DecodeImage gets no format argument, so it must tell BMP, PNG and JPEG apart
// from the bytes alone.
bool Decode(const Bytes& b, ImageBuffer* out, int key = kKey) {
  return DecodeImage(b.data(), b.size(), out, key);
}

// ---- BMP ------------------------------------------------------------------------------

TEST(BmpDecode, PixelFormatsAndRowOrder) {
  // A 3 x 2 picture: top row red, green, blue; bottom row white, black, grey.
  const std::vector<uint32_t> rgb = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff, 0x000000, 0x808080};
  // The palette holds the same colours as rgb and the indices run 0 to 5, so the palette cases
  // must decode to exactly the same pixels as the direct-colour ones, and one check below serves
  // every case.
  const std::vector<uint32_t> pal = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff, 0x000000, 0x808080};
  const std::vector<uint32_t> idx = {0, 1, 2, 3, 4, 5};
  struct Case {
    const char* what;
    BmpSpec spec;
  };
  std::vector<Case> cases;
  // The fields are width, height, bits per pixel, OS/2 core header, palette and pixels. The next
  // case has a negative height, which stores the rows top-down; its expected pixels are the same,
  // so row 0 of the result must be the top row either way.
  cases.push_back({"24-bit", {3, 2, 24, false, {}, rgb}});
  cases.push_back({"24-bit top-down", {3, -2, 24, false, {}, rgb}});
  cases.push_back({"32-bit", {3, 2, 32, false, {}, rgb}});
  cases.push_back({"8-bit palette", {3, 2, 8, false, pal, idx}});
  // Three 4-bit pixels fill only 12 bits of a row, so this case also covers the padding at the end
  // of each row.
  cases.push_back({"4-bit palette", {3, 2, 4, false, pal, idx}});
  cases.push_back({"8-bit core header", {3, 2, 8, true, pal, idx}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuffer img;
    ASSERT_TRUE(Decode(MakeBmp(c.spec), &img));
    EXPECT_EQ(img.width, 3);
    EXPECT_EQ(img.height, 2);
    // hasAlpha is expected to be 0 even in the 32-bit case, and every pixel below must read back
    // opaque.
    EXPECT_EQ(img.hasAlpha, 0);
    // i % 3 is the column and i / 3 the row, so i = 4 is (1, 1), the black pixel of the bottom
    // row.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(At(img, i % 3, i / 3), 0xff000000u | rgb[i]) << i;
  }
}

TEST(BmpDecode, OneBitRowsArePaddedToWords) {
  // 10 x 3 with two colours; each 1-bit row takes 4 bytes in the file.
  BmpSpec s{10, 3, 1, false, {0x000000, 0xffffff}, {}};
  // true means palette index 1, white. (x + y) % 3 == 0 marks (0,0), (3,0), (2,1), (1,2) and so
  // on, a pattern that moves one column per row, so a row read from the wrong offset shows up.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) s.pixels.push_back((x + y) % 3 == 0);
  ImageBuffer img;
  ASSERT_TRUE(Decode(MakeBmp(s), &img));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 10; ++x) {
      EXPECT_EQ(At(img, x, y), (x + y) % 3 == 0 ? 0xffffffffu : 0xff000000u) << x << "," << y;
    }
  }
  // And an OS/2 core header with its 3-byte palette right after it.
  s.coreHeader = true;
  // The same pixels with a core header: (0,0) has (0 + 0) % 3 == 0 and is white, and (1,0) is
  // black.
  ASSERT_TRUE(Decode(MakeBmp(s), &img));
  EXPECT_EQ(At(img, 0, 0), 0xffffffffu);
  EXPECT_EQ(At(img, 1, 0), 0xff000000u);
}

TEST(BmpDecode, SixteenBitScalesFiveBitChannels) {
  // 5-5-5: red 31, green 0, blue 16 -> 255, 0, 131.
  BmpSpec s{1, 1, 16, false, {}, {31u << 10 | 16u}};
  ImageBuffer img;
  ASSERT_TRUE(Decode(MakeBmp(s), &img));
  // Scaling 16 of 31 up to 255 gives 16 * 255 / 31 = 131.6, and the expected blue is 0x83 = 131,
  // that value rounded down; red 31 gives the full 255.
  EXPECT_EQ(At(img, 0, 0), 0xffff0083u);
}

TEST(BmpDecode, TransparencyKey) {
  // The key 0x8000ff holds blue in its top byte, so it matches the first pixel, written 0xRRGGBB
  // as 0xff0080, and not the second.
  BmpSpec s{2, 1, 24, false, {}, {0xff0080, 0x102030}};
  ImageBuffer img;
  ASSERT_TRUE(Decode(MakeBmp(s), &img, kKey));
  EXPECT_EQ(At(img, 0, 0), 0x00000000u);  // fully transparent, colour cleared too
  EXPECT_EQ(At(img, 1, 0), 0xff102030u);
  // With key -1 nothing is keyed, and the same pixel stays opaque with its colour.
  ASSERT_TRUE(Decode(MakeBmp(s), &img, -1));
  EXPECT_EQ(At(img, 0, 0), 0xffff0080u);
}

TEST(BmpDecode, UntrustedHeadersFailCleanly) {
  const Bytes good = MakeBmp({4, 4, 24, false, {}, std::vector<uint32_t>(16, 0x123456)});
  // Copies the good file and writes v little-endian over the given number of bytes at that offset.
  // The offsets below follow the BMP layout: 10 pixel data offset, 14 info header size, 18 width,
  // 22 height, 28 bits per pixel in 2 bytes. A write that would not fit is skipped.
  auto patched = [&](size_t at, uint32_t v, int bytes = 4) {
    Bytes b = good;
    unsigned char le[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                           static_cast<unsigned char>(v >> 16),
                           static_cast<unsigned char>(v >> 24)};
    if (at + bytes <= b.size()) std::memcpy(b.data() + at, le, bytes);
    return b;
  };
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"info header size 64", patched(14, 64)},
      {"width 0", patched(18, 0)},
      {"width past 16384", patched(18, 16385)},
      {"height past 16384", patched(22, 0xffff0000u)},  // -65536: top-down, too tall
      {"height INT_MIN", patched(22, 0x80000000u)},
      {"16384 x 16384 claims 1 GiB",
       [&] {
         // The width becomes 16384, and bytes 22 and 23 turn the height of 4 into 0x4000 = 16384.
         // Neither side is past 16384, but 4-byte pixels would need 16384 * 16384 * 4 bytes = 1
         // GiB, while the file holds only 16 pixels.
         Bytes b = patched(18, 16384);
         b[22] = 0;
         b[23] = 0x40;  // height 16384
         return b;
       }()},
      {"2 bits per pixel", patched(28, 2, 2)},
      {"pixel offset past the end", patched(10, 0x7fffffff)},
      {"pixel offset wraps", patched(10, 0xffffffffu)},
      {"truncated pixel rows", Bytes(good.begin(), good.end() - 5)},
      {"truncated info header", Bytes(good.begin(), good.begin() + 30)},
      {"just the magic", Bytes{'B', 'M'}},
  };
  // The 4 x 4 file has 12-byte rows with no padding. Cutting 5 bytes leaves the row stored last
  // incomplete. The 30-byte case keeps the 14-byte file header and just 16 bytes of the info
  // header.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuffer img;
    // After each refusal, width and height must both be 0, so a failure leaves no half-filled
    // image behind.
    EXPECT_FALSE(DecodeBmp(c.bytes.data(), c.bytes.size(), &img, kKey));
    EXPECT_EQ(img.width, 0);
    EXPECT_EQ(img.height, 0);
  }
}

TEST(BmpDecode, PaletteIndexBeyondThePaletteReadsBlack) {
  // The palette has one entry, so index 200 points far past it; the expected pixel is opaque
  // black, while index 0 gives white.
  BmpSpec s{2, 1, 8, false, {0xffffff}, {0, 200}};
  ImageBuffer img;
  ASSERT_TRUE(Decode(MakeBmp(s), &img));
  EXPECT_EQ(At(img, 0, 0), 0xffffffffu);
  EXPECT_EQ(At(img, 1, 0), 0xff000000u);
}

// ---- PNG ------------------------------------------------------------------------------

TEST(PngDecode, RgbIsKeyedRgbaKeepsItsAlpha) {
  ImageBuffer img;
  // MakeRgbPng builds a PNG without an alpha channel. Its first pixel equals the key, so it turns
  // fully transparent with its colour cleared, even though hasAlpha stays 0.
  const Bytes rgb = MakeRgbPng(2, 1, {0xff0080, 0x010203});
  ASSERT_TRUE(Decode(rgb, &img));
  EXPECT_EQ(img.hasAlpha, 0);
  EXPECT_EQ(At(img, 0, 0), 0x00000000u);
  EXPECT_EQ(At(img, 1, 0), 0xff010203u);

  PngSpec s;
  s.width = 2;
  s.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  // One row of two pixels, four bytes each in R, G, B, A order.
  s.rows = {255, 0, 128, 255, 9, 8, 7, 100};  // the key colour is not keyed with an alpha channel
  ASSERT_TRUE(Decode(MakePng(s), &img));
  EXPECT_EQ(img.hasAlpha, 1);
  EXPECT_EQ(At(img, 0, 0), 0xffff0080u);
  // 100 = 0x64 is the second pixel's alpha, kept unchanged.
  EXPECT_EQ(At(img, 1, 0), 0x64090807u);
}

TEST(PngDecode, SixteenBitPaletteLowGreyAndInterlacedLoadAsEightBit) {
  ImageBuffer img;
  PngSpec deep;
  deep.width = 2;
  deep.depth = 16;
  // Two 16-bit RGB pixels take 2 * 3 * 2 = 12 bytes. The expected colours keep the high byte of
  // each channel: 0x1234, 0x5678, 0x9abc give 0x12, 0x56, 0x9a, and 0xffff, 0x0000, 0x8000 give
  // 0xff, 0x00, 0x80.
  deep.rows = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xff, 0xff, 0x00, 0x00, 0x80, 0x00};
  ASSERT_TRUE(Decode(MakePng(deep), &img, -1));
  EXPECT_EQ(At(img, 0, 0), 0xff12569au);
  EXPECT_EQ(At(img, 1, 0), 0xffff0080u);
  // Keying happens on the 8-bit result: a 16-bit RGB PNG is an RGB PNG.
  ASSERT_TRUE(Decode(MakePng(deep), &img, kKey));
  EXPECT_EQ(At(img, 1, 0), 0x00000000u);

  PngSpec pal;
  pal.width = 2;
  pal.colourType = PNG_COLOR_TYPE_PALETTE;
  pal.palette = {{10, 20, 30}, {40, 50, 60}};
  // Indices 1 and 0 pick the entries in reverse order, so (40, 50, 60) reads 0x28323c and (10, 20,
  // 30) reads 0x0a141e.
  pal.rows = {1, 0};
  ASSERT_TRUE(Decode(MakePng(pal), &img));
  EXPECT_EQ(At(img, 0, 0), 0xff28323cu);
  EXPECT_EQ(At(img, 1, 0), 0xff0a141eu);

  PngSpec grey;
  grey.width = 8;
  grey.colourType = PNG_COLOR_TYPE_GRAY;
  grey.depth = 1;
  grey.rows = {0xa0};                                  // 1 0 1 0 0 0 0 0
  ASSERT_TRUE(Decode(MakePng(grey), &img, 0xffffff));  // grey is never keyed
  // One-bit grey is expanded to the full range: bit 1 becomes 255 in every channel and bit 0
  // becomes 0.
  EXPECT_EQ(At(img, 0, 0), 0xffffffffu);
  EXPECT_EQ(At(img, 1, 0), 0xff000000u);
  EXPECT_EQ(At(img, 2, 0), 0xffffffffu);

  std::vector<uint32_t> px;
  // i * 0x030201 adds 3 to red, 2 to green and 1 to blue per pixel. At i = 62 red is 186, so no
  // channel carries into the next and every pixel is distinct. A 9 x 7 image does not fill whole 8
  // x 8 interlace blocks, so the partial passes are exercised too.
  for (int i = 0; i < 9 * 7; ++i) px.push_back(static_cast<uint32_t>(i * 0x030201));
  PngSpec inter;
  inter.width = 9;
  inter.height = 7;
  inter.interlaced = true;
  for (uint32_t v : px) {
    inter.rows.push_back(static_cast<unsigned char>(v >> 16));
    inter.rows.push_back(static_cast<unsigned char>(v >> 8));
    inter.rows.push_back(static_cast<unsigned char>(v));
  }
  ASSERT_TRUE(Decode(MakePng(inter), &img, -1));
  // ASSERT_EQ stops at the first wrong pixel, so one misplaced pass yields one failure, not
  // dozens.
  for (int i = 0; i < 9 * 7; ++i) ASSERT_EQ(At(img, i % 9, i / 9), 0xff000000u | px[i]) << i;
}

TEST(PngDecode, GreyAlphaFailsWithTheColourTypeMessage) {
  PngSpec s;
  s.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
  s.rows = {100, 200};
  const Bytes b = MakePng(s);
  ImageBuffer img;
  testing::internal::CaptureStdout();
  // The name is used only in the message. The unsupported colour type is reported on stdout, and
  // the buffer stays empty.
  const bool ok = DecodePng(b.data(), b.size(), &img, kKey, "ga.png");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ok);
  EXPECT_EQ(out,
            "File ga.png has unsupported color type.\nTypes GRAY, RGB and RGB_ALPHA are "
            "supported.\n");
  EXPECT_EQ(img.width, 0);
}

TEST(PngDecode, CorruptAndTruncatedDataFailQuietly) {
  std::vector<uint32_t> px(32 * 32);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint32_t>(i * 2654435761u);
  const Bytes good = MakeRgbPng(32, 32, px);
  Bytes flipped = good;
  // The varied pixel values keep the compressed data large, so the middle of the file, used for
  // the flipped byte and for the cut, falls inside the image data.
  flipped[good.size() / 2] ^= 0x55;  // inside IDAT: CRC or inflate error
  Bytes hugeHeader = good;
  // IHDR width at byte 16: 100000 (past the side limit; the CRC is fixed below).
  hugeHeader[16] = 0;
  hugeHeader[17] = 1;
  hugeHeader[18] = 0x86;
  hugeHeader[19] = 0xa0;
  // A text chunk right after IHDR whose length field claims about 2 GB.
  Bytes hugeChunk(good.begin(), good.begin() + 33);
  const char kHugeText[] = "\x76\x76\x76\x74tEXtdate";
  // sizeof counts the literal's terminating NUL, so subtracting 1 inserts only the length field,
  // the type and the text.
  hugeChunk.insert(hugeChunk.end(), kHugeText, kHugeText + sizeof kHugeText - 1);
  hugeChunk.insert(hugeChunk.end(), good.begin() + 33, good.end());
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"truncated in IDAT", Bytes(good.begin(), good.begin() + good.size() / 2)},
      {"chunk longer than the file", hugeChunk},
      {"truncated in the header", Bytes(good.begin(), good.begin() + 20)},
      {"flipped byte", flipped},
      {"huge width (bad CRC)", hugeHeader},
      {"signature only", Bytes(good.begin(), good.begin() + 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuffer img;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Unlike the colour type refusal above, these failures must print nothing at all, so both
    // streams are captured and must come back empty.
    EXPECT_FALSE(DecodePng(c.bytes.data(), c.bytes.size(), &img, kKey, "bad.png"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(img.width, 0);
  }
}

// ---- JPEG -----------------------------------------------------------------------------

TEST(JpegDecode, ChannelsAndNoKey) {
  // Flat colour survives JPEG nearly exactly; the key colour stays opaque.
  Bytes rgb;
  for (int i = 0; i < 16 * 16; ++i) rgb.insert(rgb.end(), {255, 0, 128});
  ImageBuffer img;
  const Bytes j = MakeJpeg(16, 16, 3, rgb);
  // The pixels are 255, 0, 128, the colour that matches the key, yet alpha must read 255: JPEG
  // results are not keyed. DecodeJpeg, called below, takes no key at all.
  ASSERT_TRUE(Decode(j, &img, kKey));
  EXPECT_EQ(img.width, 16);
  EXPECT_EQ(img.hasAlpha, 0);
  const unsigned char* p = img.Pixel(8, 8);
  EXPECT_EQ(p[3], 255);
  // Lossy compression shifts even flat colour slightly, so each channel of the centre pixel gets a
  // tolerance of 3.
  EXPECT_NEAR(p[0], 255, 3);
  EXPECT_NEAR(p[1], 0, 3);
  EXPECT_NEAR(p[2], 128, 3);

  const Bytes grey = MakeJpeg(8, 8, 1, Bytes(64, 77));
  ASSERT_TRUE(Decode(grey, &img));
  p = img.Pixel(3, 3);
  EXPECT_NEAR(p[0], 77, 2);
  // A one-channel JPEG is copied into red, green and blue alike, so these three bytes must match
  // exactly; only their value has a tolerance.
  EXPECT_EQ(p[0], p[1]);
  EXPECT_EQ(p[1], p[2]);
}

TEST(JpegDecode, TruncatedAndCorruptDataFailWithoutExiting) {
  Bytes noise;
  for (int i = 0; i < 64 * 64 * 3; ++i) noise.push_back(static_cast<unsigned char>(i * 37));
  const Bytes good = MakeJpeg(64, 64, 3, noise, 90);
  Bytes emptyFrame = good;  // the frame header claims height 0
  // The 0xff 0xc0 frame header is followed by a 2-byte length and a precision byte, so i + 5 and i
  // + 6 are the big-endian height. i + 8 < size keeps those writes in range, and only the first
  // marker found is changed.
  for (size_t i = 2; i + 8 < emptyFrame.size(); ++i) {
    if (emptyFrame[i] == 0xff && emptyFrame[i + 1] == 0xc0) {
      emptyFrame[i + 5] = emptyFrame[i + 6] = 0;
      break;
    }
  }
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"cut in the scan", Bytes(good.begin(), good.begin() + good.size() * 2 / 3)},
      {"cut in the header", Bytes(good.begin(), good.begin() + 40)},
      {"height 0", emptyFrame},
      {"not a JPEG", Bytes(200, 0x42)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ImageBuffer img;
    testing::internal::CaptureStderr();
    // The call must return false, leave the width at 0 and write nothing to stderr, so even this
    // input ends in an ordinary failed call.
    EXPECT_FALSE(DecodeJpeg(c.bytes.data(), c.bytes.size(), &img, "bad.jpg"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(img.width, 0);
  }
}

// ---- post-processing -------------------------------------------------------------------

TEST(ImagePostProcess, TransparentPixelsTakeTheirInnerNeighboursColour) {
  // 4 x 4: inner pixels (1,1) red and (2,1) blue; everything else transparent.
  ImageBuffer img;
  img.width = img.height = 4;
  // 4 x 4 pixels of 4 bytes each make 64 bytes, all zero, so every pixel starts as transparent
  // black.
  img.pixels.assign(64, 0);
  // Writes an 0xAARRGGBB value in the R, G, B, A byte order that At reads back.
  auto set = [&](int x, int y, uint32_t argb) {
    unsigned char* p = img.Pixel(x, y);
    p[0] = static_cast<unsigned char>(argb >> 16);
    p[1] = static_cast<unsigned char>(argb >> 8);
    p[2] = static_cast<unsigned char>(argb);
    p[3] = static_cast<unsigned char>(argb >> 24);
  };
  set(1, 1, 0xffff0000);
  set(2, 1, 0xff0000ff);
  set(0, 3, 0xff00ff00);  // on the edge: never used as a neighbour
  FillTransparentPixels(&img);
  // (1,0) touches red (1,1) below and blue (2,1) diagonally, so diagonals count as neighbours.
  // Each channel is averaged and rounded down, 255 / 2 = 127 = 0x7f.
  EXPECT_EQ(At(img, 1, 0), 0x007f007fu);  // average of red and blue, alpha stays 0
  EXPECT_EQ(At(img, 0, 0), 0x00ff0000u);  // only red touches it
  EXPECT_EQ(At(img, 1, 2), 0x007f007fu);
  EXPECT_EQ(At(img, 3, 3), 0x00000000u);  // its only inner neighbour (2,2) is transparent
  EXPECT_EQ(At(img, 0, 3), 0xff00ff00u);  // opaque pixels are left alone
}

TEST(ImagePostProcess, FlatHeightGivesTheUpNormal) {
  ImageBuffer img;
  img.width = 3;
  img.height = 2;
  // 3 x 2 pixels of 4 bytes make 24 bytes; every byte is 90, alpha included, a perfectly flat
  // height.
  img.pixels.assign(24, 90);
  MakeNormalMap(&img);
  // No slope gives the normal (0, 0, 1), stored as red 0x80, green 0x80 and blue 0xff, while alpha
  // keeps the input value 0x5a = 90.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(At(img, i % 3, i / 3), 0x5a8080ffu) << i;
}

}  // namespace
}  // namespace vxl
