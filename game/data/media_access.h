// What every screen uses to draw and play the loaded media: routines that take
// positions in the media lists of TSetup, apply the screen scale and each
// sprite's handle point, and keep a sound effect from restarting over itself.
#pragma once

#include "game/data/media.h"
#include "game/data/setup.h"

namespace quarx {

// ---- screen ------------------------------------------------------------------------
inline int ScreenWidth(const TSetup& s) {
  return s.screenWidth;
}
inline int ScreenHeight(const TSetup& s) {
  return s.screenHeight;
}
// -1 below 480 pixels wide, 0 from 480 to 799, 1 from 800 up.
int ScreenClass(const TSetup& setup);
// The proportional font of the title's button labels: small below 480 pixels
// wide, medium up to 799, large from 800 on.
int TitleLabelFont(const TSetup& setup);

// ---- sprites -----------------------------------------------------------------------
// The runtime slot the sprite at list position `sprite` was loaded into; none
// for a position outside the list.
SpriteSlotId SlotOf(const TSetup& setup, SpritePos sprite);
// The sprite's width (height), times screenScale and truncated when scaled is
// 1. A position outside the list gives 0.
int ScaledSpriteWidth(const TSetup& setup, SpritePos sprite, int scaled);
int ScaledSpriteHeight(const TSetup& setup, SpritePos sprite, int scaled);
// A handle point along one axis of `size` pixels: mode -1 gives 0, 1 gives
// the size, anything else half of it.
int HandlePoint(int mode, int size);
// Handle point per axis: mode -1 the left (top) edge, 1 the right (bottom)
// edge, anything else the middle. Position -1 sets every sprite.
void SetSpriteAnchor(TSetup& setup, SpritePos sprite, int modeX, int modeY);
// Draws the sprite (frame -1) or one frame of an animation strip turned by
// `angle` degrees counter-clockwise and zoomed (times screenScale when scaled
// is 1) so that its handle point lands on (x, y) at any angle and zoom.
void DrawSpriteAt(const TSetup& setup, SpritePos sprite, int frame, double x, double y,
                  double angle, double zoom, int scaled);

// ---- sound -------------------------------------------------------------------------
// Starts the effect at the effects volume unless it is still sounding from its
// last start, so a burst of equal effects (a chain reaction) sounds as one.
// Nothing for an unknown position or with the effects volume at 0.
void PlayEffect(TSetup& setup, int sample);
// Plays track n (looping when loop is 1) at the music volume; nothing when
// that volume is 0 or the track is unknown.
void PlayMusic(TSetup& setup, int track, int loop);
// Stops the effect if it still sounds (music = 0), or the music (music = 1).
void StopEffect(TSetup& setup, int sample, int music = 0);

// ---- fonts and shapes ------------------------------------------------------------------
// Makes fixed font n of the list the runtime's current font.
void UseFixedFont(const TSetup& setup, int font);
// An untextured quad coloured per corner, in the order (x2, y1), (x1, y1),
// (x1, y2), (x2, y2).
void GradientRect(int x1, int y1, int x2, int y2, int colour1, int colour2, int colour3,
                  int colour4);

// ---- names -----------------------------------------------------------------------------
// The stored name of seat `seat` (0-based); empty for a seat without one.
vxl::StringValue StoredPlayerName(const TSetup& setup, int seat);

}  // namespace quarx
