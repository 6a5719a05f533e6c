// The media loader with a real window: walks over small manifests of loose
// files and archives (each kind, each prefixed form, each error), the release
// of the lists, and the game's own manifest over the real media set.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/data/media.h"
#include "runtime/app/app.h"
#include "runtime/audio/sound.h"
#include "runtime/core/files.h"
#include "runtime/gfx/font.h"
#include "runtime/gfx/image.h"
#include "runtime/gfx/model.h"
#include "runtime/gfx/renderer.h"
#include "runtime/gfx/sprite.h"
#include "tests/support/wav.h"
#include "tests/support/window_environment.h"
#include "tests/unit/core/temp_folder.h"
#include "tests/unit/gfx/gfx_test_support.h"
#include "tools/kvd/kvd_writer.h"

namespace quarx {
namespace {

const auto* const g_env = quarx_test::AddWindowEnvironment();

using quarx_test::RunCommand;
using quarx_test::WriteBytes;

// Converts the byte vector to a string only so the string-based WriteBytes can store it; the range
// constructor copies by length, so PNG bytes with embedded zeros survive intact.
void WriteFile(const std::string& path, const gfx_test::Bytes& bytes) {
  WriteBytes(path, std::string(bytes.begin(), bytes.end()));
}

// A 16-bit mono PCM WAV of `ms` milliseconds of a quiet square wave.
std::string Wav(int ms) {
  return quarx_test::SquareWav(ms, 50);
}

// A w x h picture of one colour, with the top-left pixel in `corner`.
gfx_test::Bytes Picture(int w, int h, uint32_t colour, uint32_t corner) {
  // The size_t cast keeps w * h from overflowing int; w and h must both be positive, since px[0]
  // is written unconditionally.
  std::vector<uint32_t> px(static_cast<size_t>(w) * h, colour);
  px[0] = corner;
  return gfx_test::MakeRgbPng(w, h, px);
}

// A small model: two triangles whose corners reach 3 on x, 2 on y, 5 on z.
kvd::Model Model() {
  kvd::Model m;
  m.colours = {0xffffff};
  // Twelve zeros give two texture coordinates to each of the six vertices in the single frame
  // below.
  m.texCoords.assign(12, 0.f);
  // Largest magnitudes per axis: x from {1, 0, 0, -3, 0, 1} is 3, y from {0, 2, 0, 1, -1, 1} is 2,
  // z from {0, 0, -5, 1, 0, 4} is 5.
  m.frames.push_back({{1, 0, 0}, {0, 2, 0}, {0, 0, -5}, {-3, 1, 1}, {0, -1, 0}, {1, 1, 4}});
  return m;
}

class MediaLoaderTest : public quarx_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // mkdir fails on an existing folder, so each test relies on the fixture's fresh temporary
    // folder; an ASSERT failure in SetUp skips the test body.
    for (const char* d : {"Media", "Media/2DGraphics", "Media/3DGraphics", "Media/Fonts",
                          "Media/Samples", "Media/Music", "Media/de", "pack"}) {
      ASSERT_EQ(mkdir(d, 0755), 0) << d;
    }
    // The trailing slash matters: the expected paths and error texts read "Media/2DGraphics/...",
    // built by joining this prefix with the kind's folder.
    setup_.mediaFolder = "Media/";
    setup_.screenWidth = 640;
    setup_.screenHeight = 480;
  }
  void TearDown() override {
    // Releasing first frees every slot the lists own; the transparency colour is global runtime
    // state, so it is put back to 0 for the next test.
    ReleaseMediaTables(setup_);
    vxl::SetTransparencyColour(0);
    TempFolderTest::TearDown();
  }
  TSetup setup_;
};

TEST_F(MediaLoaderTest, WalkStopsAtTheFirstErrorWithItsText) {
  WriteFile("Media/2DGraphics/a.png", Picture(8, 8, 0xff0000, 0xff0000));
  struct Case {
    std::vector<vxl::DataItem> manifest;
    const char* error;
    int spritesLoaded;
  } cases[] = {
      {{"2D", "ANIM:42,Tile.png", ""}, "{{invalidnumberofanimatedspritevalues}}", 0},
      {{"2D", "ANIM:1,2,3,a.png", ""}, "{{invalidnumberofanimatedspritevalues}}", 0},
      {{"2D", "a.png", "2D", "RGB:255,0", "2D", "a.png", ""}, "{{invalidnumberofcolourvalues}}", 1},
      {{"2D", "a.png", "SOUND", "x.wav", "2D", "a.png", ""}, "Unknown data code : SOUND", 1},
      {{"2D", "none.png", ""}, "{{unabletofindfile}} Media/2DGraphics/none.png", 0},
      {{"PROFONT", "none.png", ""}, "{{unabletofindfile}} Media/Fonts/none.png", 0},
      {{"2D", "a.png", "2D", "a.png", ""}, "", 2},
      // Without its end marker a manifest ends with its last item.
      {{"2D", "a.png"}, "", 1},
  };
  // Each case gets its own TSetup so the lists start empty, and releases it at the end so slots do
  // not pile up across cases.
  for (const Case& c : cases) {
    TSetup setup;
    setup.mediaFolder = "Media/";
    const vxl::StringValue error = WalkManifest(
        setup, 0, vxl::DataList(c.manifest.data(), static_cast<int>(c.manifest.size())));
    EXPECT_EQ(error, c.error) << c.error;
    // Only entries before the failing one count: in the RGB case the first a.png loads, then the
    // two-value colour stops the walk before the second a.png.
    EXPECT_EQ(setup.sprites.Count(), c.spritesLoaded) << c.error;
    // The walk ends with the transparency colour at 0 whether it finishes or stops at an error.
    EXPECT_EQ(vxl::TransparencyColour(), 0) << c.error;
    ReleaseMediaTables(setup);
  }
}

TEST_F(MediaLoaderTest, ManifestWithAnEmptyFirstKindLoadsOnlyTheDefaultFont) {
  // An empty first kind ends the walk at once, so the "2D" entry after it is never read.
  const vxl::DataItem manifest[] = {"", "2D", "a.png"};
  EXPECT_EQ(WalkManifest(setup_, 0, manifest), "");
  ASSERT_EQ(setup_.fixedFonts.Count(), 1);
  EXPECT_EQ(setup_.fixedFonts[0].id, 0);
  // No Media/smalfont.png here: the runtime's built-in 8 x 8 font stands in.
  EXPECT_EQ(setup_.fixedFonts[0].width, 8);
  EXPECT_EQ(setup_.fixedFonts[0].height, 8);
  EXPECT_EQ(setup_.sprites.Count() + setup_.samples.Count() + setup_.musicTracks.Count() +
                setup_.proportionalFonts.Count() + setup_.models.Count(),
            0);
}

TEST_F(MediaLoaderTest, EveryKindFromLooseFiles) {
  // Magenta corner pixels: transparent only after "RGB:255,0,255".
  WriteFile("Media/2DGraphics/before.png", Picture(10, 6, 0x00ff00, 0xff00ff));
  WriteFile("Media/2DGraphics/after.png", Picture(10, 6, 0x00ff00, 0xff00ff));
  WriteFile("Media/2DGraphics/strip.png", Picture(60, 20, 0x0000ff, 0x0000ff));
  WriteFile("Media/2DGraphics/bumpy.png", Picture(16, 16, 0x808080, 0xffffff));
  WriteFile("Media/Fonts/fixed.png", Picture(128, 64, 0xffffff, 0xffffff));
  WriteFile("Media/Fonts/prop.png", Picture(64, 64, 0xffffff, 0x000000));
  WriteBytes("Media/Samples/pop.wav", Wav(100));
  // The music files are empty: the walk only records their paths and never opens them.
  WriteBytes("Media/Music/Theme.ogg", "");
  WriteBytes("Media/Music/Plain.ogg", "");
  WriteBytes("Media/Music/a.b.ogg", "");
  ASSERT_TRUE(kvd::WriteFile("Media/3DGraphics/thing.kvd", Model()));
  // A nonzero colour set before the walk shows that the walk itself puts the colour back to 0.
  vxl::SetTransparencyColour(0x123456);

  // Items come in kind and name pairs; the colour entry lies between before.png and after.png,
  // which is why only after.png's magenta corner becomes transparent.
  const vxl::DataItem manifest[] = {
      "2D",      "before.png",     "2D",        "RGB:255,0,511",
      "2D",      "after.png",      "2D",        "ANIM:20,20,strip.png",
      "2D",      "BUMP:bumpy.png", "FIXEDFONT", "fixed.png",
      "PROFONT", "prop.png",       "MUSIC",     "Theme.mp3",
      "MUSIC",   "Plain",          "MUSIC",     "a.b.wma",
      "SAMPLE",  "pop.wav",        "3D",        "thing.kvd",
      "",
  };
  ASSERT_EQ(WalkManifest(setup_, 0, manifest), "");
  EXPECT_EQ(vxl::TransparencyColour(), 0);

  ASSERT_EQ(setup_.sprites.Count(), 4);
  const MediaEntry& before = setup_.sprites[0];
  const MediaEntry& after = setup_.sprites[1];
  const MediaEntry& strip = setup_.sprites[2];
  const MediaEntry& bump = setup_.sprites[3];
  EXPECT_EQ(before.width, 10);
  EXPECT_EQ(before.height, 6);
  // Handle rule 0: the middle, integer halves.
  EXPECT_EQ(before.hotspotX, 5);
  EXPECT_EQ(before.hotspotY, 3);
  EXPECT_EQ(before.animated, 0);
  // The corner pixel (image row 0 = the texture's top row of the image).
  auto cornerAlpha = [](int slot) {
    const vxl::SpriteSlot& s = vxl::SpriteSlotRecord(slot);
    const unsigned char* alpha = vxl::SlotAlpha(slot);
    // A slot without an alpha buffer yields -1, so the expectations fail visibly instead of
    // dereferencing null.
    return alpha ? alpha[(s.imageHeight - 1) * s.textureWidth] : -1;
  };
  EXPECT_EQ(cornerAlpha(before.id), 255);
  EXPECT_EQ(cornerAlpha(after.id), 0);
  // "ANIM:20,20" over the 60 x 20 strip gives 20 x 20 frames, and the hotspot is half a frame
  // width, 10, not half the strip width.
  EXPECT_EQ(strip.animated, 1);
  EXPECT_EQ(strip.width, 20);
  EXPECT_EQ(strip.height, 20);
  EXPECT_EQ(strip.hotspotX, 10);
  EXPECT_EQ(vxl::SpriteSlotRecord(strip.id).frameWidth, 20);
  EXPECT_EQ(bump.bump, 1);
  EXPECT_EQ(bump.width, 16);

  ASSERT_EQ(setup_.fixedFonts.Count(), 2);   // the default font, then fixed.png
  EXPECT_EQ(setup_.fixedFonts[1].width, 8);  // 128 x 64: 16 x 8 cells of 8 x 8
  EXPECT_EQ(setup_.fixedFonts[1].height, 8);
  // The last fixed font loaded becomes the current font.
  EXPECT_EQ(vxl::CurrentFont(), setup_.fixedFonts[1].id);
  ASSERT_EQ(setup_.proportionalFonts.Count(), 1);
  EXPECT_EQ(setup_.proportionalFonts[0].id, 0);  // the printer's first font
  EXPECT_EQ(setup_.printer.fonts.Count(), 1);

  // Every music name ends in ".ogg": "Theme.mp3" has its extension replaced, "Plain" gets one
  // added, and "a.b.wma" keeps "a.b" and replaces only the part after the last dot.
  ASSERT_EQ(setup_.musicTracks.Count(), 3);
  EXPECT_EQ(setup_.musicTracks[0].path, "Media/Music/Theme.ogg");
  EXPECT_EQ(setup_.musicTracks[1].path, "Media/Music/Plain.ogg");
  EXPECT_EQ(setup_.musicTracks[2].path, "Media/Music/a.b.ogg");

  ASSERT_EQ(setup_.samples.Count(), 1);
  EXPECT_EQ(setup_.samples[0].lastChannel, -1);  // never started
  // A non-negative return means the sound started, which proves the sample slot holds a loaded
  // WAV.
  EXPECT_GE(vxl::PlaySound(setup_.samples[0].id, 0, 0), 0) << "the sample did not load";
  vxl::StopAllSounds();

  ASSERT_EQ(setup_.models.Count(), 1);
  EXPECT_EQ(vxl::ObjectLoaded(setup_.models[0].id), 1);
  // Each axis on its own: the largest |x| is 3, |y| 2, |z| 5.
  EXPECT_DOUBLE_EQ(setup_.models[0].extents[0], 3);
  EXPECT_DOUBLE_EQ(setup_.models[0].extents[1], 2);
  EXPECT_DOUBLE_EQ(setup_.models[0].extents[2], 5);
}

TEST_F(MediaLoaderTest, HandleRulesPlaceTheHotspot) {
  WriteFile("Media/2DGraphics/a.png", Picture(9, 7, 0xff0000, 0xff0000));
  const vxl::DataItem manifest[] = {"2D", "a.png", ""};
  struct Case {
    int modeX, modeY, x, y;
  } cases[] = {{-1, -1, 0, 0}, {1, 1, 9, 7}, {0, 0, 4, 3}, {1, -1, 9, 0}, {5, 1, 4, 7}};
  for (const Case& c : cases) {
    TSetup setup;
    setup.mediaFolder = "Media/";
    setup.hotspotModeX = c.modeX;
    setup.hotspotModeY = c.modeY;
    ASSERT_EQ(WalkManifest(setup, 0, manifest), "");
    EXPECT_EQ(setup.sprites[0].hotspotX, c.x) << c.modeX;
    EXPECT_EQ(setup.sprites[0].hotspotY, c.y) << c.modeY;
    ReleaseMediaTables(setup);
  }
}

TEST_F(MediaLoaderTest, LanguageCopiesLieBelowTheLanguageFolder) {
  setup_.languageCode = "de";
  // A leading "!" selects the language copy: it is stripped and the path nests under Media/de/ as
  // a full Media/ path; a "!" inside the name changes nothing.
  EXPECT_EQ(MediaPath(setup_, "!Flagge.png", "2DGraphics"), "Media/de/Media/2DGraphics/Flagge.png");
  EXPECT_EQ(MediaPath(setup_, "Flag.png", "2DGraphics"), "Media/2DGraphics/Flag.png");
  EXPECT_EQ(MediaPath(setup_, "a!b.png", "Fonts"), "Media/Fonts/a!b.png");
}

TEST_F(MediaLoaderTest, ArchiveIsOpenForTheWalkOnly) {
  WriteFile("pack/a.png", Picture(12, 4, 0xff0000, 0xff0000));
  WriteBytes("pack/pop.wav", Wav(100));
  // The archive holds only the pack folder's files; no loose copies exist under Media/2DGraphics,
  // so the archive is the sole source for the good manifest.
  ASSERT_EQ(RunCommand(std::string(QUARX_SBXPACK) + " Media/Test.sbx pack"), 0);
  const vxl::DataItem good[] = {"2D", "a.png", "SAMPLE", "pop.wav", ""};
  const vxl::DataItem missing[] = {"2D", "a.png", "2D", "none.png", ""};

  setup_.archive = "Media/None.sbx";
  vxl::StringValue error;
  int w = 0, h = 0;
  EXPECT_EQ(LoadMedia(setup_, &w, &h, &error, good), 0);
  // With the archive missing nothing is walked: LoadMedia returns 0 and no sprite loads.
  EXPECT_EQ(error, "{{unabletofindfile}}  Media/None.sbx");
  EXPECT_EQ(setup_.sprites.Count(), 0);

  setup_.archive = "Media/Test.sbx";
  ASSERT_EQ(LoadMedia(setup_, &w, &h, &error, good), 1) << error.c_str();
  EXPECT_EQ(error, "");
  // On success LoadMedia reports the setup's screen size through w and h.
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  ASSERT_EQ(setup_.sprites.Count(), 1);
  EXPECT_EQ(setup_.sprites[0].width, 12);
  EXPECT_EQ(setup_.samples.Count(), 1);
  // The archive is closed again after the walk.
  EXPECT_EQ(vxl::RequestFile(vxl::kMediaRequest, "Media/2DGraphics/a.png", true), "");

  // Inside an archive a missing picture shows as a picture of size 0.
  ReleaseMediaTables(setup_);
  EXPECT_EQ(LoadMedia(setup_, &w, &h, &error, missing), 0);
  // This message has a single space before the path, unlike the missing-archive one; the
  // expectations compare the text exactly.
  EXPECT_EQ(error, "{{unabletofindfile}} Media/2DGraphics/none.png");
  EXPECT_EQ(setup_.sprites.Count(), 1);  // what loaded before the error stays
}

TEST_F(MediaLoaderTest, ReleaseFreesTheListedMediaOnly) {
  WriteFile("Media/2DGraphics/a.png", Picture(8, 8, 0xff0000, 0xff0000));
  WriteFile("Media/Fonts/fixed.png", Picture(128, 64, 0xffffff, 0xffffff));
  WriteBytes("Media/Samples/pop.wav", Wav(100));
  // A sprite loaded outside the lists, as the flags are, must survive.
  const int flag = vxl::FreeSpriteSlot();
  vxl::LoadSprite("Media/2DGraphics/a.png", flag);
  // Taken after the flag is loaded, so the count below proves that release gives back every slot
  // the walk took and no more.
  const int freeBefore = vxl::FreeSpriteSlot();

  const vxl::DataItem manifest[] = {"2D",        "a.png",  "2D",      "a.png", "FIXEDFONT",
                                    "fixed.png", "SAMPLE", "pop.wav", ""};
  ASSERT_EQ(WalkManifest(setup_, 0, manifest), "");
  // Index 1 is the second a.png and index 1 of fixedFonts is fixed.png, since the default font
  // always comes first.
  const int sprite = setup_.sprites[1].id;
  const int font = setup_.fixedFonts[1].id;
  const int sound = setup_.samples[0].id;
  ReleaseMediaTables(setup_);
  EXPECT_EQ(setup_.sprites.Count() + setup_.fixedFonts.Count() + setup_.samples.Count(), 0);
  int w = 0, h = 0;
  vxl::SpriteSize(sprite, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(vxl::FontGlyphCount(font), 0);
  EXPECT_LT(vxl::PlaySound(sound, 0, 0), 0);
  // The next free slot is the same as before the walk, so no walk-loaded sprite is left holding a
  // slot.
  EXPECT_EQ(vxl::FreeSpriteSlot(), freeBefore);
  vxl::SpriteSize(flag, &w, &h);
  // The flag sprite still reports its width of 8, so release left slots outside the lists alone.
  EXPECT_EQ(w, 8);
  vxl::EmptySlot(flag);
  vxl::LoadFont("", 0);
}

// The game's manifest over the media the build made, from the real archive.
class RealMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The real media live under the build folder and the paths are relative, so the current folder
    // is switched there and restored in TearDown.
    previous_ = vxl::CurrentDirectory();
    ASSERT_EQ(vxl::SetCurrentDirectory(QUARX_BINARY_DIR), 1);
    setup_.mediaFolder = "Media/";
    setup_.archive = "Media/ProgramData.sbx";
    setup_.screenWidth = 640;
    setup_.screenHeight = 480;
    setup_.musicVolume = 1.0;
  }
  void TearDown() override {
    ReleaseMediaTables(setup_);
    vxl::SetCurrentDirectory(previous_);
  }
  vxl::StringValue previous_;
  TSetup setup_;
};

TEST_F(RealMediaTest, EveryMediumLoadsIntoItsList) {
  const int freeBefore = vxl::FreeSpriteSlot();
  for (int round = 0; round < 2; ++round) {  // the second round is a screen-mode change
    vxl::StringValue error;
    int w = 0, h = 0;
    // Without a manifest argument LoadMedia walks the game's own manifest.
    ASSERT_EQ(LoadMedia(setup_, &w, &h, &error), 1) << error.c_str();
    EXPECT_EQ(setup_.sprites.Count(), 33);
    EXPECT_EQ(setup_.fixedFonts.Count(), 2);
    EXPECT_EQ(setup_.proportionalFonts.Count(), 4);
    EXPECT_EQ(setup_.samples.Count(), 5);
    EXPECT_EQ(setup_.musicTracks.Count(), 5);
    EXPECT_EQ(setup_.models.Count(), 2);
    struct Size {
      int sprite, w, h;
    } sizes[] = {{kSpriteTile, 42, 42}, {kSpritePodium, 213, 150}, {kSpriteGameOptions, 63, 63}};
    for (const Size& s : sizes) {
      EXPECT_EQ(setup_.sprites[s.sprite].width, s.w) << s.sprite;
      EXPECT_EQ(setup_.sprites[s.sprite].height, s.h) << s.sprite;
      // These sprites are animated, so the sizes checked are those of one frame.
      EXPECT_EQ(setup_.sprites[s.sprite].animated, 1) << s.sprite;
    }
    for (int i = 0; i < setup_.sprites.Count(); ++i) {
      EXPECT_GT(setup_.sprites[i].width, 0) << i;
    }
    EXPECT_EQ(setup_.musicTracks[0].path, "Media/Music/Quarx Theme.ogg");
    EXPECT_EQ(setup_.musicTracks[4].path, "Media/Music/Glee Club Polka.ogg");
    for (int i = 0; i < 2; ++i) EXPECT_GT(setup_.models[i].extents[0], 0) << i;

    vxl::PlayMusic(setup_.musicTracks[0].path, 1);
    EXPECT_EQ(vxl::MusicPlaying(), 1);
    // Releasing the tables also stops the music started just above; with each round releasing
    // everything, the second round's counts match the first's instead of doubling.
    ReleaseMediaTables(setup_);
    EXPECT_EQ(vxl::MusicPlaying(), 0);
    EXPECT_EQ(vxl::FreeSpriteSlot(), freeBefore) << "a sprite was not freed";
  }
}

}  // namespace
}  // namespace quarx
