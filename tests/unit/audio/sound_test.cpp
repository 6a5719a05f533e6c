// Sound slots, handles, chunk volumes and music on the real mixer. The dummy
// audio driver plays in real time, so a long sample sounds for the whole test
// and a short one ends on its own a moment after it starts.
#include "runtime/audio/sound.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "runtime/app/app.h"
#include "runtime/core/clock.h"
#include "runtime/core/error.h"
#include "runtime/input/input.h"
#include "tests/unit/core/temp_folder.h"

namespace vxl {
namespace {

// A mono 8-bit PCM WAV at 22050 Hz: a quiet square wave of the given length.
std::string WavBytes(double seconds) {
  const uint32_t rate = 22050;
  const uint32_t frames = static_cast<uint32_t>(seconds * rate) & ~1u;  // no pad byte
  std::string out;
  auto le = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  out += "RIFF";
  le(36 + frames, 4);
  out += "WAVEfmt ";
  le(16, 4);
  le(1, 2);  // PCM
  le(1, 2);  // mono
  le(rate, 4);
  le(rate, 4);  // bytes per second
  le(1, 2);     // block size
  le(8, 2);     // bits
  out += "data";
  le(frames, 4);
  for (uint32_t i = 0; i < frames; ++i)
    out.push_back(static_cast<char>((i / 50) % 2 ? 0x90 : 0x70));
  return out;
}

// The first tune the build generated, or "".
std::string GeneratedTune() {
  const std::string folder = QUARX_BINARY_DIR "/Media/Music/";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return "";
  std::string found;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ogg") == 0) {
      found = folder + name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Polls until the mixer channel has fallen silent; false if it never does.
bool WaitUntilSilent(int channel) {
  for (int i = 0; i < 500; ++i) {
    if (!Mix_Playing(channel)) return true;
    Sleep(10);
  }
  return false;
}

// The volume of the chunk now on the handle's channel, or -1 without one.
int ChunkVolumeOnChannel(int handle) {
  Mix_Chunk* chunk = Mix_GetChunk(handle & 255);
  return chunk ? Mix_VolumeChunk(chunk, -1) : -1;
}

constexpr int kLongA = 10;
constexpr int kLongB = 11;
constexpr int kSlot3 = 3;
constexpr int kShort = 20;

// Slots 3, 10 and 11 hold a 30-second sample, slot 20 a 0.2-second one;
// nothing plays when a test starts.
class SoundTest : public quarx_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    ASSERT_EQ(AudioOpen(), 1) << "the tests run with SDL_AUDIODRIVER=dummy";
    StopAllSounds();
    StopMusic();
    quarx_test::WriteBytes(Path("long.wav"), WavBytes(30));
    quarx_test::WriteBytes(Path("short.wav"), WavBytes(0.2));
    quarx_test::WriteBytes(Path("broken.wav"), "RIFF-shaped, but not a sample");
    for (int slot : {kLongA, kLongB, kSlot3}) Load("long.wav", slot);
    Load("short.wav", kShort);
  }
  void TearDown() override {
    StopAllSounds();
    StopMusic();
    TempFolderTest::TearDown();
  }
  void Load(const std::string& name, int slot) {
    LoadSound(Path(name).c_str(), slot);
    ASSERT_EQ(LastError(), 0) << name;
  }
};

TEST_F(SoundTest, HandleIsChannelPlusSlotTimes256) {
  // The mixer takes the lowest free channel.
  EXPECT_EQ(PlaySound(kLongA, 0, 1), 2560);  // channel 0, slot 10
  EXPECT_EQ(PlaySound(kLongB, 0, 1), 2817);  // channel 1, slot 11
  const int handle = PlaySound(kSlot3, 0, 1);
  ASSERT_EQ(handle, 770);  // channel 2, slot 3
  EXPECT_EQ(SoundPlaying(770), 1);
  StopSound(770);
  EXPECT_EQ(SoundPlaying(770), 0);
  EXPECT_EQ(Mix_Playing(2), 0);
  EXPECT_EQ(SoundPlaying(2560), 1) << "stopping one handle leaves the others";
  EXPECT_EQ(SoundPlaying(2817), 1);

  // An empty slot starts nothing.
  EXPECT_EQ(PlaySound(4000, 0, 1), -1);
  EXPECT_EQ(SoundPlaying(-1), 0);
}

TEST_F(SoundTest, VolumeBecomesTheChunkVolume) {
  const struct {
    double volume;
    int chunkVolume;  // whole percentage p, then p * 128 / 100 truncated
  } cases[] = {
      {0.5, 64},   {2, 128},  // clamped to 1
      {-1, 0},                // clamped to 0
      {1, 128},    {0, 0},
      {0.25, 32},  {0.57, 72},  // 57 % of 128 is 72.96
      {0.333, 42}, {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) {
    const int handle = PlaySound(kSlot3, 5, c.volume);  // pan is ignored
    ASSERT_GE(handle, 0) << c.volume;
    EXPECT_EQ(ChunkVolumeOnChannel(handle), c.chunkVolume) << c.volume;
    StopSound(handle);
  }
}

TEST_F(SoundTest, ReplayingASlotChangesTheVolumeOfTheInstanceAlreadyPlaying) {
  const int first = PlaySound(kSlot3, 0, 0.5);
  ASSERT_EQ(ChunkVolumeOnChannel(first), 64);
  const int second = PlaySound(kSlot3, 0, 0.25);
  ASSERT_GE(second, 0);
  ASSERT_NE(first & 255, second & 255);
  EXPECT_EQ(Mix_GetChunk(first & 255), Mix_GetChunk(second & 255));
  EXPECT_EQ(ChunkVolumeOnChannel(first), 32);
  EXPECT_EQ(SoundPlaying(first), 1);
  EXPECT_EQ(SoundPlaying(second), 1);
}

TEST_F(SoundTest, HandleOfAnEndedSoundStaysEndedWhenItsChannelIsReused) {
  const int ended = PlaySound(kShort, 0, 1);
  ASSERT_EQ(ended, 5120);  // channel 0, slot 20
  EXPECT_EQ(SoundPlaying(ended), 1);
  ASSERT_TRUE(WaitUntilSilent(0)) << "a 0.2-second sample ends";
  EXPECT_EQ(SoundPlaying(ended), 0);

  const int next = PlaySound(kLongB, 0, 1);
  ASSERT_EQ(next, 2816) << "the freed channel 0 is taken again";
  EXPECT_EQ(SoundPlaying(ended), 0) << "channel 0 now plays slot 11, not slot 20";
  EXPECT_EQ(SoundPlaying(next), 1);
  // Stopping the stale handle leaves the sound that took its channel alone.
  StopSound(ended);
  EXPECT_EQ(SoundPlaying(next), 1);

  // The same after a halt: slot 3 takes channel 0 once slot 11 was stopped there.
  StopSound(next);
  const int third = PlaySound(kSlot3, 0, 1);
  ASSERT_EQ(third, 768);
  EXPECT_EQ(SoundPlaying(next), 0);
  EXPECT_EQ(SoundPlaying(third), 1);
}

TEST_F(SoundTest, SlotsOutsideTheRangeAreRefusedWithCode7) {
  for (int slot : {4096, -1, 1 << 20}) {
    SetError(0);
    EXPECT_EQ(PlaySound(slot, 0, 1), -1) << slot << ": 0 would be a real handle";
    EXPECT_EQ(LastError(), 7) << slot;
    SetError(0);
    LoadSound(Path("short.wav").c_str(), slot);
    EXPECT_EQ(LastError(), 7) << slot;
  }
  EXPECT_EQ(Mix_Playing(-1), 0) << "nothing was started";

  SetError(0);
  EXPECT_EQ(SoundPlaying(0x100000), 0);
  EXPECT_EQ(LastError(), 7);
  SetError(0);
  EXPECT_EQ(SoundPlaying(0xfffff), 0);  // slot 4095, channel 255: just not playing
  EXPECT_EQ(LastError(), 0);
}

TEST_F(SoundTest, FreeSlotIsTheHighestEmptyOne) {
  SetError(9);
  EXPECT_EQ(FreeSoundSlot(), 4095);
  EXPECT_EQ(LastError(), 0);
  Load("short.wav", 4095);
  EXPECT_EQ(FreeSoundSlot(), 4094);

  // A file that does not load empties the slot and sets no error code.
  SetError(9);
  LoadSound(Path("broken.wav").c_str(), 4095);
  EXPECT_EQ(LastError(), 0);
  EXPECT_EQ(PlaySound(4095, 0, 1), -1);
  EXPECT_EQ(FreeSoundSlot(), 4095);

  Load("short.wav", 4095);
  testing::internal::CaptureStdout();  // the file layer reports the miss
  LoadSound(Path("missing.wav").c_str(), 4095);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(LastError(), 0);
  EXPECT_EQ(FreeSoundSlot(), 4095);
}

TEST_F(SoundTest, NoEmptySlotGivesMinusOneWithCode7) {
  quarx_test::WriteBytes(Path("tiny.wav"), WavBytes(0.001));
  for (int slot = 0; slot < kSoundSlots; ++slot) LoadSound(Path("tiny.wav").c_str(), slot);
  EXPECT_EQ(FreeSoundSlot(), -1);
  EXPECT_EQ(LastError(), 7);
  for (int slot = 0; slot < kSoundSlots; ++slot) LoadSound(Path("broken.wav").c_str(), slot);
  EXPECT_EQ(FreeSoundSlot(), 4095);
}

TEST_F(SoundTest, MusicVolumeReachesTheMixerOnlyWhenItChanges) {
  MusicVolume(0.5);
  EXPECT_EQ(Mix_VolumeMusic(-1), 64);
  Mix_VolumeMusic(10);  // behind the runtime's back
  MusicVolume(0.5);
  EXPECT_EQ(Mix_VolumeMusic(-1), 10) << "the same volume twice calls the mixer once";
  MusicVolume(0.25);
  EXPECT_EQ(Mix_VolumeMusic(-1), 32);

  StopMusic();
  Mix_VolumeMusic(10);
  MusicVolume(0.25);
  EXPECT_EQ(Mix_VolumeMusic(-1), 32) << "after stop music the next volume always applies";

  // Out of range: clamped, so a negative value silences instead of being
  // taken by the mixer as a query.
  MusicVolume(-0.5);
  EXPECT_EQ(Mix_VolumeMusic(-1), 0);
  MusicVolume(3);
  EXPECT_EQ(Mix_VolumeMusic(-1), 128);
}

TEST_F(SoundTest, PlayMusicStartsATuneAndAMissingFileLeavesNone) {
  const std::string tune = GeneratedTune();
  ASSERT_FALSE(tune.empty()) << "the build generates Media/Music/*.ogg";
  Mix_VolumeMusic(10);
  SetError(9);
  PlayMusic(tune.c_str(), 1);
  EXPECT_EQ(LastError(), 0);
  EXPECT_EQ(MusicPlaying(), 1);
  EXPECT_EQ(Mix_VolumeMusic(-1), 128) << "a new tune starts at full volume";
  // Hide-mouse is off here: the pointer stays shown and the input free.
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  EXPECT_EQ(SDL_WM_GrabInput(SDL_GRAB_QUERY), SDL_GRAB_OFF);

  testing::internal::CaptureStdout();  // the file layer reports the miss
  PlayMusic(Path("missing.ogg").c_str(), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(LastError(), 3);
  EXPECT_EQ(MusicPlaying(), 0) << "the tune before was stopped first";

  PlayMusic(tune.c_str(), 0);
  ASSERT_EQ(MusicPlaying(), 1);
  StopMusic();
  EXPECT_EQ(MusicPlaying(), 0);
}

TEST_F(SoundTest, PlayMusicReportsATuneTheMixerCannotRead) {
  quarx_test::WriteBytes(Path("broken.ogg"), "OggS but nothing a decoder could use");
  testing::internal::CaptureStdout();
  PlayMusic(Path("broken.ogg").c_str(), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(LastError(), 0) << "only the log tells";
  EXPECT_EQ(MusicPlaying(), 0);
  EXPECT_NE(out.find("PLAYMUSIC: "), std::string::npos) << out;
}

TEST_F(SoundTest, PlayMusicLeavesAPause) {
  const std::string tune = GeneratedTune();
  ASSERT_FALSE(tune.empty());
  SetAutoPauseFlag(1);
  SDL_Event e{};
  e.type = SDL_ACTIVEEVENT;
  e.active.gain = 0;
  e.active.state = SDL_APPINPUTFOCUS;
  SDL_PushEvent(&e);
  testing::internal::CaptureStdout();  // no pause or resume routines here
  PumpEvents();
  const int paused = IsPaused();
  PlayMusic(tune.c_str(), 1);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(paused, 1);
  EXPECT_EQ(IsPaused(), 0);
  EXPECT_EQ(MusicPlaying(), 1);
}

}  // namespace
}  // namespace vxl
