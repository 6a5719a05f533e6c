// Drawing, sound and font routines on positions of the media lists.
#include "game/data/media_access.h"

#include <cmath>

#include "runtime/audio/sound.h"
#include "runtime/core/clock.h"
#include "runtime/core/math.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/font.h"

namespace quarx {
namespace {

// Every routine below checks positions here first, so a negative position or one past the list's
// end makes it do nothing or return its empty value.
bool InList(const vxl::ArrayValue<MediaEntry>& list, int n) {
  return n >= 0 && n < list.Count();
}

bool InList(const vxl::ArrayValue<MediaEntry>& list, SpritePos sprite) {
  return InList(list, sprite.value);
}

}  // namespace

// Mode -1 puts the handle at 0, mode 1 at `size`, any other mode at the middle: for a 42-pixel
// side that is 0, 42 or 21.
int HandlePoint(int mode, int size) {
  if (mode == -1) return 0;
  if (mode == 1) return size;
  return size / 2;
}

// Widths below 480 give -1, 480 to 799 give 0, and 800 or more give 1.
int ScreenClass(const TSetup& setup) {
  if (setup.screenWidth < 480) return -1;
  if (setup.screenWidth < 800) return 0;
  return 1;
}

// Maps the screen class to a proportional-font position, 0 to 2; for a 640-wide screen, class 0
// gives font 1. WalkManifest keeps this font's texture when loading.
int TitleLabelFont(const TSetup& setup) {
  const int screenClass = ScreenClass(setup);
  return screenClass < 0 ? 0 : (screenClass == 0 ? 1 : 2);
}

SpriteSlotId SlotOf(const TSetup& setup, SpritePos sprite) {
  return InList(setup.sprites, sprite) ? SpriteSlotId(setup.sprites[sprite.value].id)
                                       : SpriteSlotId();
}

int ScaledSpriteWidth(const TSetup& setup, SpritePos sprite, int scaled) {
  if (!InList(setup.sprites, sprite)) return 0;
  const int w = setup.sprites[sprite.value].width;
  // The scaled width is truncated toward zero, so a 42-pixel sprite at screenScale 1.5 gives 63.
  return scaled == 1 ? static_cast<int>(w * setup.screenScale) : w;
}

int ScaledSpriteHeight(const TSetup& setup, SpritePos sprite, int scaled) {
  if (!InList(setup.sprites, sprite)) return 0;
  const int h = setup.sprites[sprite.value].height;
  return scaled == 1 ? static_cast<int>(h * setup.screenScale) : h;
}

void SetSpriteAnchor(TSetup& setup, SpritePos sprite, int modeX, int modeY) {
  for (int i = 0; i < setup.sprites.Count(); ++i) {
    // A position of -1 re-anchors every sprite; an out-of-range position matches none and changes
    // nothing.
    if (sprite.value != -1 && i != sprite.value) continue;
    MediaEntry& e = setup.sprites[i];
    e.hotspotX = HandlePoint(modeX, e.width);
    e.hotspotY = HandlePoint(modeY, e.height);
  }
}

void DrawSpriteAt(const TSetup& setup, SpritePos sprite, int frame, double x, double y,
                  double angle, double zoom, int scaled) {
  if (!InList(setup.sprites, sprite)) return;
  const MediaEntry& e = setup.sprites[sprite.value];
  const double z = scaled == 1 ? zoom * setup.screenScale : zoom;
  const double w = e.width, h = e.height;
  // The rotating draw turns the picture about its centre; move it so that the
  // handle point, turned and zoomed with it, lands on (x, y).
  const double ax = e.hotspotX - w / 2, ay = e.hotspotY - h / 2;
  const double c = vxl::Cos(angle), s = vxl::Sin(angle);
  // With angle 0 and zoom 1, a centred handle on a 42 x 42 sprite gives ax = 0, dx = 21 and px = x
  // - 21. A handle at (0, 0) gives ax = -21, dx = 0 and px = x.
  const double dx = (c * ax + s * ay) * z + w / 2;
  const double dy = (c * ay - s * ax) * z + h / 2;
  const int px = static_cast<int>(std::lround(x - dx));
  const int py = static_cast<int>(std::lround(y - dy));
  // Frame -1 draws the whole picture; any other value draws that frame of an animation.
  if (frame == -1) {
    vxl::RotateZoomSprite(e.id, px, py, angle, z);
  } else {
    vxl::RotateZoomAnimFrame(e.id, frame, px, py, angle, z);
  }
}

void PlayEffect(TSetup& setup, int sample) {
  if (!InList(setup.samples, sample) || setup.effectsVolume <= 0) return;
  MediaEntry& e = setup.samples[sample];
  // SoundPlaying also checks that the channel still plays this sample, so a
  // channel reused by another effect does not silence this one.
  if (e.lastChannel != -1 && vxl::SoundPlaying(e.lastChannel)) return;
  // The channel is kept for the check above and for StopEffect.
  e.lastChannel = vxl::PlaySound(e.id, 0, setup.effectsVolume);
}

void PlayMusic(TSetup& setup, int track, int loop) {
  if (setup.musicVolume <= 0 || !InList(setup.musicTracks, track)) return;
  vxl::PlayMusic(setup.musicTracks[track].path, loop);
  vxl::MusicVolume(setup.musicVolume);
}

// A non-zero `music` stops the music and ignores `sample`.
void StopEffect(TSetup& setup, int sample, int music) {
  if (music) {
    vxl::StopMusic();
    return;
  }
  if (!InList(setup.samples, sample)) return;
  MediaEntry& e = setup.samples[sample];
  if (e.lastChannel != -1 && vxl::SoundPlaying(e.lastChannel)) {
    vxl::StopSound(e.lastChannel);
    // Clearing the channel makes the next PlayEffect start the sample without asking the runtime
    // first.
    e.lastChannel = -1;
  }
}

void UseFixedFont(const TSetup& setup, int font) {
  if (InList(setup.fixedFonts, font)) vxl::SetFont(setup.fixedFonts[font].id);
}

void GradientRect(int x1, int y1, int x2, int y2, int colour1, int colour2, int colour3,
                  int colour4) {
  // The fan's corners are top-right, top-left, bottom-left and bottom-right, taking colour1 to
  // colour4 in that order, with triangles sharing the first corner.
  vxl::StartPolygon(-1, vxl::kPolygonFan);
  vxl::PolygonVertex(x2, y1, 0, 0, colour1);
  vxl::PolygonVertex(x1, y1, 0, 0, colour2);
  vxl::PolygonVertex(x1, y2, 0, 0, colour3);
  vxl::PolygonVertex(x2, y2, 0, 0, colour4);
  vxl::EndPolygon();
}

vxl::StringValue StoredPlayerName(const TSetup& setup, int seat) {
  // A seat outside the stored names gives an empty text.
  if (seat < 0 || seat >= setup.playerNames.Count()) return vxl::StringValue();
  return setup.playerNames[seat];
}

}  // namespace quarx
