// Sound slots and music on SDL_mixer.
#include "runtime/audio/sound.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>

#include <cmath>
#include <cstdio>

#include "runtime/core/error.h"
#include "runtime/core/files.h"

namespace vxl {
namespace {

struct AudioState {
  bool open = false;
  Mix_Chunk* slots[kSoundSlots] = {};
  Mix_Music* music = nullptr;
  double lastMusicVolume = -1;
  void (*afterMusicLoad)() = nullptr;
};

AudioState g_audio;

// NaN reads as 0: a broken volume must never reach the integer conversions.
double Clamp01(double v) {
  if (!(v >= 0)) return 0;
  return v > 1 ? 1 : v;
}

// The slot's chunk while the handle's channel is still sounding it, else null.
// A channel is reused by whatever starts next, so the channel alone does not
// say that the handle's sound is the one playing there.
Mix_Chunk* PlayingChunk(int handle) {
  if (handle < 0 || handle >= kSoundSlots * 256) return nullptr;
  Mix_Chunk* chunk = g_audio.slots[handle / 256];
  const int channel = handle & 255;
  if (!chunk || !Mix_Playing(channel) || Mix_GetChunk(channel) != chunk) return nullptr;
  return chunk;
}

}  // namespace

void OpenAudio() {
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 4096) != 0) {
    std::puts("Can't init audio");
    g_audio.open = false;
  } else {
    g_audio.open = true;
  }
  Mix_Volume(-1, 128);
  Mix_VolumeMusic(64);
}

int AudioOpen() {
  return g_audio.open ? 1 : 0;
}

void CloseAudio() {
  StopMusic();
  StopAllSounds();
  for (Mix_Chunk*& c : g_audio.slots) {
    if (c) Mix_FreeChunk(c);
    c = nullptr;
  }
  if (g_audio.open) Mix_CloseAudio();
  g_audio.open = false;
}

int FreeSoundSlot() {
  SetError(0);
  for (int slot = kSoundSlots - 1; slot >= 0; --slot) {
    if (!g_audio.slots[slot]) return slot;
  }
  SetError(kErrOutOfMemory);
  return -1;
}

void LoadSound(const StringValue& name, int slot) {
  SetError(0);
  if (slot < 0 || slot >= kSoundSlots) {
    SetError(kErrOutOfMemory);
    return;
  }
  // The mixer opens by path, so an archive entry is extracted to a private file.
  StringValue path = RequestFile(kMediaRequest, name, false);
  if (g_audio.slots[slot]) {
    Mix_FreeChunk(g_audio.slots[slot]);
    g_audio.slots[slot] = nullptr;
  }
  if (path.empty()) return;
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (!rw) return;
  g_audio.slots[slot] = Mix_LoadWAV_RW(rw, 1);
}

int PlaySound(int slot, double /*pan*/, double volume) {
  if (slot < 0 || slot >= kSoundSlots) {
    // 0 would be a real handle (slot 0, channel 0): callers test for < 0.
    SetError(kErrOutOfMemory);
    return -1;
  }
  Mix_Chunk* chunk = g_audio.slots[slot];
  if (!chunk) return -1;
  // Rounded, so that 0.57 is 57 % and not the 56.99... the product gives.
  const int percent = static_cast<int>(std::lround(Clamp01(volume) * 100.0));
  Mix_VolumeChunk(chunk, percent * 128 / 100);
  const int channel = Mix_PlayChannel(-1, chunk, 0);
  if (channel < 0) return channel;
  return channel + slot * 256;
}

int SoundPlaying(int handle) {
  if (handle >= 0x100000) {
    SetError(kErrOutOfMemory);
    return 0;
  }
  return PlayingChunk(handle) ? 1 : 0;
}

void StopSound(int handle) {
  // A handle whose sound has ended must not silence whatever took its channel.
  if (PlayingChunk(handle)) Mix_HaltChannel(handle & 255);
}

void StopAllSounds() {
  Mix_HaltChannel(-1);
}

void PlayMusic(const StringValue& name, int loop) {
  SetError(0);
  StopMusic();
  StringValue path = RequestFile(kMusicRequest, name, false);
  if (path.empty()) {
    SetError(kErrNoSuchFile);
    return;
  }
  g_audio.music = Mix_LoadMUS(path.c_str());
  if (g_audio.music) {
    Mix_PlayMusic(g_audio.music, loop ? -1 : 1);
    Mix_VolumeMusic(128);
  } else {
    std::printf("PLAYMUSIC: %s\n", SDL_GetError());
  }
  MusicVolume(1.0);
  if (g_audio.afterMusicLoad) g_audio.afterMusicLoad();
}

void SetAfterMusicLoadHook(void (*hook)()) {
  g_audio.afterMusicLoad = hook;
}

int MusicPlaying() {
  return Mix_PlayingMusic() ? 1 : 0;
}

void MusicVolume(double v) {
  // Clamped first: the mixer takes a negative volume as a query and would
  // leave the old one sounding while this remembers the new one.
  v = Clamp01(v);
  if (v == g_audio.lastMusicVolume) return;
  Mix_VolumeMusic(static_cast<int>(v * 128));
  g_audio.lastMusicVolume = v;
}

void StopMusic() {
  if (g_audio.music) {
    Mix_HaltMusic();
    Mix_FreeMusic(g_audio.music);
    g_audio.music = nullptr;
  }
  g_audio.lastMusicVolume = -1;
}

}  // namespace vxl
