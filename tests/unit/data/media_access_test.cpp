// The routines screens use on the media lists, with a real window and the
// mixer: screen class and scaled sizes, anchors read back from the pixels at
// several angles and zooms, the gradient's corners, effects that do not
// restart over themselves (also when another effect took their channel), and
// the music routines.
#include "game/data/media_access.h"

#include <SDL/SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/ui/frame_timer.h"
#include "runtime/app/app.h"
#include "runtime/audio/sound.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/font.h"
#include "runtime/gfx/renderer.h"
#include "runtime/gfx/sprite.h"
#include "tests/support/wav.h"
#include "tests/support/window_environment.h"
#include "tests/support/gfx_test_support.h"

namespace quarx {
namespace {

const auto* const g_env = quarx_test::AddWindowEnvironment();

using gfx_test::ReadPixel;
using gfx_test::Rgb;

MediaEntry SpriteEntry(int id, int w, int h) {
  MediaEntry e;
  e.id = id;
  e.width = w;
  e.height = h;
  return e;
}

TEST(ScreenFacts, ClassAndScaledSizes) {
  struct Case {
    int width, screenClass;
  } cases[] = {{400, -1}, {479, -1}, {480, 0}, {640, 0}, {799, 0}, {800, 1}, {1440, 1}};
  TSetup setup;
  for (const Case& c : cases) {
    setup.screenWidth = c.width;
    EXPECT_EQ(ScreenClass(setup), c.screenClass) << c.width;
  }
  setup.sprites.Push(SpriteEntry(5, 42, 21));
  setup.screenScale = 1.25;
  EXPECT_EQ(ScaledSpriteWidth(setup, SpritePos(0), 1), 52);  // 52.5 truncated
  EXPECT_EQ(ScaledSpriteHeight(setup, SpritePos(0), 1), 26);
  EXPECT_EQ(ScaledSpriteWidth(setup, SpritePos(0), 0), 42);
  EXPECT_EQ(ScaledSpriteHeight(setup, SpritePos(0), 0), 21);
  EXPECT_EQ(ScaledSpriteWidth(setup, SpritePos(1), 1), 0);
}

TEST(ScreenFacts, StoredNamesBySeat) {
  TSetup setup;
  for (const char* n : {"Ann", "Bob", "Cy", "Di"}) setup.playerNames.Push(n);
  EXPECT_EQ(StoredPlayerName(setup, 0), "Ann");
  EXPECT_EQ(StoredPlayerName(setup, 3), "Di");
  EXPECT_EQ(StoredPlayerName(setup, 4), "");
  EXPECT_EQ(StoredPlayerName(setup, -1), "");
}

TEST(SpriteAnchor, ModesPerAxisAndForEverySprite) {
  TSetup setup;
  setup.sprites.Push(SpriteEntry(1, 9, 7));
  setup.sprites.Push(SpriteEntry(2, 20, 10));
  SetSpriteAnchor(setup, SpritePos(1), 1, -1);
  EXPECT_EQ(setup.sprites[1].hotspotX, 20);
  EXPECT_EQ(setup.sprites[1].hotspotY, 0);
  EXPECT_EQ(setup.sprites[0].hotspotX, 0);  // untouched
  SetSpriteAnchor(setup, SpritePos(-1), 0, 1);
  EXPECT_EQ(setup.sprites[0].hotspotX, 4);
  EXPECT_EQ(setup.sprites[0].hotspotY, 7);
  EXPECT_EQ(setup.sprites[1].hotspotX, 10);
  EXPECT_EQ(setup.sprites[1].hotspotY, 10);
}

// A 16 x 16 sprite in four quadrants: red top-left, green top-right, blue
// bottom-left, white bottom-right.
class DrawSpriteAtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint32_t> px(256);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        px[y * 16 + x] = y < 8 ? (x < 8 ? 0xff0000 : 0x00ff00) : (x < 8 ? 0x0000ff : 0xffffff);
      }
    }
    slot_ = vxl::FreeSpriteSlot();
    vxl::LoadSprite(gfx_test::WriteTemp("quadrants.png", gfx_test::MakeRgbPng(16, 16, px)).c_str(),
                    slot_);
    setup_.sprites.Push(SpriteEntry(slot_, 16, 16));
    setup_.screenScale = 1.5;
    vxl::SetSmoothing(0);
  }
  void TearDown() override {
    vxl::SetSmoothing(1);
    vxl::EmptySlot(slot_);
  }
  void Clear() {
    vxl::SetAlphaMode(0);
    vxl::DrawRectangle(0, 0, 640, 480, 0x404040);
  }
  uint32_t At(int x, int y) { return Rgb(ReadPixel(x, y)); }
  int slot_ = -1;
  TSetup setup_;
};

// Each channel within 16 levels.
bool Near(uint32_t a, uint32_t b) {
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
    if (d > 16 || d < -16) return false;
  }
  return true;
}

constexpr uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kWhite = 0xffffff,
                   kBack = 0x404040;

TEST_F(DrawSpriteAtTest, TopLeftAnchorPutsTheCornerOnThePoint) {
  SetSpriteAnchor(setup_, SpritePos(0), -1, -1);
  Clear();
  DrawSpriteAt(setup_, SpritePos(0), -1, 100, 50, 0, 1, 0);
  EXPECT_EQ(At(100, 50), kRed);
  EXPECT_EQ(At(99, 50), kBack);
  EXPECT_EQ(At(100, 49), kBack);
  EXPECT_EQ(At(115, 65), kWhite);
  EXPECT_EQ(At(116, 65), kBack);

  // Turned 90 degrees counter-clockwise about the corner: the top edge now
  // runs upwards from the point, the left edge to the right.
  Clear();
  DrawSpriteAt(setup_, SpritePos(0), -1, 200, 200, 90, 1, 0);
  EXPECT_EQ(At(201, 198), kRed);    // near the anchor: the red quadrant
  EXPECT_EQ(At(214, 198), kBlue);   // along the old left edge
  EXPECT_EQ(At(201, 185), kGreen);  // along the old top edge
  EXPECT_EQ(At(201, 201), kBack);
  EXPECT_EQ(At(198, 198), kBack);

  // Zoom 2 with the scaled flag and scale 1.5: 48 pixels a side.
  Clear();
  DrawSpriteAt(setup_, SpritePos(0), -1, 300, 100, 0, 2, 1);
  EXPECT_EQ(At(300, 100), kRed);
  EXPECT_EQ(At(347, 147), kWhite);
  EXPECT_EQ(At(348, 147), kBack);
  EXPECT_EQ(At(347, 148), kBack);
}

TEST_F(DrawSpriteAtTest, CentreAnchorStaysOnThePointAtAnyAngle) {
  SetSpriteAnchor(setup_, SpritePos(0), 0, 0);
  struct Case {
    double angle;
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
  } cases[] = {
      {0, kRed, kGreen, kBlue, kWhite},
      {90, kGreen, kWhite, kRed, kBlue},
      {180, kWhite, kBlue, kGreen, kRed},
      {270, kBlue, kRed, kWhite, kGreen},
  };
  for (const Case& c : cases) {
    Clear();
    DrawSpriteAt(setup_, SpritePos(0), -1, 320, 240, c.angle, 2, 0);
    // 32 x 32 around (320, 240): quadrants 16 pixels a side.
    EXPECT_EQ(At(312, 232), c.topLeft) << c.angle;
    EXPECT_EQ(At(327, 232), c.topRight) << c.angle;
    EXPECT_EQ(At(312, 247), c.bottomLeft) << c.angle;
    EXPECT_EQ(At(327, 247), c.bottomRight) << c.angle;
    EXPECT_NE(At(306, 226), kBack) << c.angle;
    EXPECT_EQ(At(302, 222), kBack) << c.angle;
    EXPECT_EQ(At(337, 257), kBack) << c.angle;
  }
  // At 45 degrees the centre is still the centre: the four colours meet there.
  Clear();
  DrawSpriteAt(setup_, SpritePos(0), -1, 320, 240, 45, 2, 0);
  EXPECT_EQ(At(320, 228), kGreen);  // straight up: the old top-right corner's side
  EXPECT_EQ(At(320, 252), kBlue);
  EXPECT_EQ(At(308, 240), kRed);
  EXPECT_EQ(At(332, 240), kWhite);
}

TEST_F(DrawSpriteAtTest, GradientCornersTakeTheirColoursInOrder) {
  Clear();
  // (x2, y1), (x1, y1), (x1, y2), (x2, y2)
  // The runtime's colours are red + 256 green + 65536 blue.
  auto runtime = [](uint32_t rgb) {
    return static_cast<int>((rgb >> 16) | (rgb & 0xff00) | ((rgb & 0xff) << 16));
  };
  GradientRect(100, 100, 200, 180, runtime(kRed), runtime(kGreen), runtime(kBlue), runtime(kWhite));
  // Interpolated colours: two pixels in from each corner are within a few
  // levels of that corner's colour.
  EXPECT_PRED2(Near, At(197, 102), kRed);
  EXPECT_PRED2(Near, At(102, 102), kGreen);
  EXPECT_PRED2(Near, At(102, 177), kBlue);
  EXPECT_PRED2(Near, At(197, 177), kWhite);
  EXPECT_EQ(At(98, 98), kBack);
  EXPECT_EQ(At(202, 182), kBack);
}

TEST(FixedFonts, UseFixedFontSelectsTheListedSlot) {
  TSetup setup;
  MediaEntry font;
  font.id = 3;
  setup.fixedFonts.Push(MediaEntry{});
  setup.fixedFonts.Push(font);
  vxl::LoadBuiltinFont(3);
  UseFixedFont(setup, 1);
  EXPECT_EQ(vxl::CurrentFont(), 3);
  UseFixedFont(setup, 0);
  EXPECT_EQ(vxl::CurrentFont(), 0);
  UseFixedFont(setup, 7);  // not in the list: nothing changes
  EXPECT_EQ(vxl::CurrentFont(), 0);
  vxl::FreeFont(3);
}

// ---- sound -----------------------------------------------------------------------------

std::string Wav(int ms) {
  return quarx_test::SquareWav(ms, 40);
}

class EffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(vxl::AudioOpen(), 1) << "the tests need the mixer (SDL_AUDIODRIVER=dummy)";
    const std::string bytes = Wav(3000);
    const gfx_test::Bytes wav(bytes.begin(), bytes.end());
    const std::string path = gfx_test::WriteTemp("long.wav", wav);
    for (int i = 0; i < 2; ++i) {
      MediaEntry e;
      e.id = vxl::FreeSoundSlot();
      vxl::LoadSound(path.c_str(), e.id);
      e.lastChannel = -1;
      setup_.samples.Push(e);
    }
    setup_.effectsVolume = 0.5;
    vxl::StopAllSounds();
  }
  void TearDown() override {
    vxl::StopAllSounds();
    for (int i = 0; i < setup_.samples.Count(); ++i) vxl::LoadSound("", setup_.samples[i].id);
  }
  TSetup setup_;
};

TEST_F(EffectTest, ABurstOfTheSameEffectSoundsOnce) {
  PlayEffect(setup_, 0);
  const int handle = setup_.samples[0].lastChannel;
  ASSERT_GE(handle, 0);
  EXPECT_EQ(handle / 256, setup_.samples[0].id);
  EXPECT_EQ(Mix_Playing(-1), 1);
  vxl::ShowScreen();
  PlayEffect(setup_, 0);  // the next frame: still sounding, not started again
  EXPECT_EQ(setup_.samples[0].lastChannel, handle);
  EXPECT_EQ(Mix_Playing(-1), 1);
  // A different effect plays beside it.
  PlayEffect(setup_, 1);
  EXPECT_EQ(Mix_Playing(-1), 2);

  // Stopped, it plays again at the next call.
  StopEffect(setup_, 0);
  EXPECT_EQ(setup_.samples[0].lastChannel, -1);
  EXPECT_EQ(Mix_Playing(-1), 1);
  PlayEffect(setup_, 0);
  EXPECT_GE(setup_.samples[0].lastChannel, 0);
  EXPECT_EQ(Mix_Playing(-1), 2);
}

TEST_F(EffectTest, AnotherEffectOnTheSameChannelDoesNotSilenceIt) {
  PlayEffect(setup_, 0);
  const int channel = setup_.samples[0].lastChannel & 255;
  // Effect 0 ends; effect 1 starts on the channel it had.
  Mix_HaltChannel(channel);
  PlayEffect(setup_, 1);
  ASSERT_EQ(setup_.samples[1].lastChannel & 255, channel);
  PlayEffect(setup_, 0);
  EXPECT_EQ(Mix_Playing(-1), 2) << "effect 0 was taken for playing because its channel was busy";
}

TEST_F(EffectTest, NothingForAnUnknownEffectOrWithoutVolume) {
  PlayEffect(setup_, 2);
  PlayEffect(setup_, -1);
  StopEffect(setup_, 5);
  EXPECT_EQ(Mix_Playing(-1), 0);
  setup_.effectsVolume = 0;
  PlayEffect(setup_, 0);
  EXPECT_EQ(Mix_Playing(-1), 0);
  EXPECT_EQ(setup_.samples[0].lastChannel, -1);
}

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MediaEntry track;
    track.path = vxl::StringValue(QUARX_BINARY_DIR) + "/Media/Music/Machinations.ogg";
    setup_.musicTracks.Push(track);
    setup_.musicVolume = 0.8;
  }
  void TearDown() override { vxl::StopMusic(); }
  TSetup setup_;
};

TEST_F(MusicTest, PlaysAtTheMusicVolumeAndFadesOut) {
  PlayMusic(setup_, 0, 1);
  ASSERT_EQ(vxl::MusicPlaying(), 1);
  EXPECT_EQ(Mix_VolumeMusic(-1), 102);  // 0.8 * 128, truncated
  PlayMusic(setup_, 3, 1);              // no such track: the music goes on
  EXPECT_EQ(vxl::MusicPlaying(), 1);
  TFrameTimer timer;
  ResetFrameTimer(timer);
  FadeOutMusic(setup_, timer);
  EXPECT_EQ(vxl::MusicPlaying(), 0);
}

TEST_F(MusicTest, NothingAtVolumeZeroAndTheFadeOnlyStops) {
  setup_.musicVolume = 0;
  PlayMusic(setup_, 0, 1);
  EXPECT_EQ(vxl::MusicPlaying(), 0);
  vxl::PlayMusic(setup_.musicTracks[0].path, 1);
  ASSERT_EQ(vxl::MusicPlaying(), 1);
  TFrameTimer timer;
  ResetFrameTimer(timer);
  FadeOutMusic(setup_, timer);
  EXPECT_EQ(vxl::MusicPlaying(), 0);
  StopEffect(setup_, 0, 1);
  EXPECT_EQ(vxl::MusicPlaying(), 0);
}

}  // namespace
}  // namespace quarx
