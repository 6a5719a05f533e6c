// Bursts: what the player sees when a full cell explodes. A flash and a ring
// of the exploding seat's colour grow and fade over the cell, and one ball
// flies from it to each neighbour the explosion sent a ball to. They only
// show what the rules did: recording one changes nothing on the board, and
// they age by the frame timer, so they last as long at any frame rate.
#pragma once

#include "runtime/core/array_value.h"

namespace quarx {

struct TBoard;
struct TSetup;

struct TBurst {
  int column = 0;
  int row = 0;
  int seat = 0;
  double age = 0;  // in 60ths of a second
  int targets = 0;
  int targetColumn[8] = {};
  int targetRow[8] = {};
};

// How long a burst shows, and how long its balls take to reach the
// neighbours, in 60ths of a second.
constexpr double kBurstLife = 24;
constexpr double kBurstFlight = 9;
// Bursts kept at once; the oldest goes first (a tool without a screen never
// ages them).
constexpr int kMaxBursts = 48;

// A burst at (column, row) for `seat`; its balls fly to the queue entries
// from `firstTarget` on (those the explosion has just queued).
void RecordBurst(TBoard& board, int column, int row, int seat, int firstTarget);
void ClearBursts(TBoard& board);
// Draws every burst and ages it by `speedFactor`; spent ones are dropped.
void DrawBursts(TBoard& board, const TSetup& setup, double speedFactor);

// Soft shapes of added light the play screen's effects share (alpha mode is
// left changed): a disc `alpha` bright at its centre fading out at `radius`,
// and a ring between two radii brightest along its middle.
void DrawGlow(double x, double y, double radius, int colour, double alpha);
void DrawRing(double x, double y, double inner, double outer, int colour, double alpha);
// A ring is one textured square: a picture of its light for its inner-to-outer
// ratio (to 1/128), made when first needed, kept until the match ends. The
// picture holds what the ring's polygon strips would shade (the same 28
// corners round), so a ring looks as the strips drew it, give or take the
// filtering of the picture. Off (for comparisons) draws the strips.
void SetRingPictures(bool on);
// Empties the ring pictures' sprite slots (at the end of a match).
void ReleaseRingPictures();

}  // namespace quarx
