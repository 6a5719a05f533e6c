// Bursts: recorded where the chain reaction explodes a cell, drawn over the
// board with untextured polygons (flash and ring) and the seat's ball sprite
// (the balls in flight), aged by the frame timer.
#include "game/play/explosions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/play/board.h"
#include "game/play/player.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/sprite.h"

namespace quarx {
namespace {

constexpr int kRingSegments = 28;
constexpr double kTwoPi = 6.283185307179586;

void CellCentre(const TBoard& board, int column, int row, double* x, double* y) {
  *x = board.originX + column * board.cellWidth + board.cellWidth / 2.0;
  *y = board.originY + row * board.cellHeight + board.cellHeight / 2.0;
}

// A soft disc: `alpha` at the centre fading to nothing at the rim (added
// light, so it brightens whatever lies below).
void GlowShape(double x, double y, double radius, int colour, double alpha) {
  vxl::StartPolygon(-1, vxl::kPolygonFan);
  vxl::SetAlphaMode(alpha);
  vxl::PolygonVertex(x, y, 0, 0, colour);
  vxl::SetAlphaMode(0.0001);
  for (int k = 0; k <= kRingSegments; ++k) {
    const double a = kTwoPi * k / kRingSegments;
    vxl::PolygonVertex(x + radius * std::cos(a), y + radius * std::sin(a), 0, 0, colour);
  }
  vxl::EndPolygon();
}

// A ring between `inner` and `outer`, brightest in its middle, as polygon
// strips: two bands of kRingSegments quads each.
void RingStrips(double x, double y, double inner, double outer, int colour, double alpha) {
  const double middle = (inner + outer) / 2;
  const double radii[3] = {inner, middle, outer};
  const double alphas[3] = {0.0001, alpha, 0.0001};
  for (int band = 0; band < 2; ++band) {
    vxl::StartPolygon(-1, vxl::kPolygonStrip);
    for (int k = 0; k <= kRingSegments; ++k) {
      const double a = kTwoPi * k / kRingSegments;
      for (int edge = band; edge <= band + 1; ++edge) {
        vxl::SetAlphaMode(alphas[edge]);
        vxl::PolygonVertex(x + radii[edge] * std::cos(a), y + radii[edge] * std::sin(a), 0, 0,
                           colour);
      }
    }
    vxl::EndPolygon();
  }
}

// ---- ring pictures -------------------------------------------------------------------
//
// The strips cost llvmpipe some 120 triangles a ring, whatever its size; a
// board full of pulsing rings spent more on their triangles than on their
// pixels. A ring's picture holds, for one inner-to-outer ratio, the light
// the strips shade at each texel (their triangles' corners at the same 28
// angles, the middle bright, both edges dark), so one square of two
// triangles draws the same ring.

constexpr int kRingPictureSize = 128;
// The outer radius in texels: the picture keeps a texel of dark round it, so
// linear filtering never reaches the other side.
constexpr double kRingPictureRadius = 63;
constexpr int kRingRatioSteps = 128;

bool g_ringPictures = true;
std::vector<int> g_ringSlots;  // per ratio step: the sprite slot, -1 not made

// The strips' light at (px, py) (the outer radius 1): the weight of the
// middle corners in the strip triangle that holds the point, 0 outside.
double StripLight(double px, double py, double ratio) {
  const double step = kTwoPi / kRingSegments;
  double a = std::atan2(py, px);
  if (a < 0) a += kTwoPi;
  const int k = std::min(static_cast<int>(a / step), kRingSegments - 1);
  const double middle = (ratio + 1) / 2;
  const double c0 = std::cos(step * k), s0 = std::sin(step * k);
  const double c1 = std::cos(step * (k + 1)), s1 = std::sin(step * (k + 1));
  struct P {
    double x, y;
  };
  const P i0{ratio * c0, ratio * s0}, i1{ratio * c1, ratio * s1};
  const P m0{middle * c0, middle * s0}, m1{middle * c1, middle * s1};
  const P o0{c0, s0}, o1{c1, s1};
  // The strips' triangles in this wedge, and which corners are the middle's.
  struct T {
    P a, b, c;
    double la, lb, lc;
  };
  const T triangles[4] = {
      {i0, m0, i1, 0, 1, 0}, {m0, i1, m1, 1, 0, 1}, {m0, o0, m1, 1, 0, 1}, {o0, m1, o1, 0, 1, 0}};
  for (const T& t : triangles) {
    const double d = (t.b.x - t.a.x) * (t.c.y - t.a.y) - (t.b.y - t.a.y) * (t.c.x - t.a.x);
    if (std::fabs(d) < 1e-12) continue;
    const double wb = ((px - t.a.x) * (t.c.y - t.a.y) - (py - t.a.y) * (t.c.x - t.a.x)) / d;
    const double wc = ((t.b.x - t.a.x) * (py - t.a.y) - (t.b.y - t.a.y) * (px - t.a.x)) / d;
    const double wa = 1 - wb - wc;
    const double e = -1e-9;
    if (wa >= e && wb >= e && wc >= e)
      return std::clamp(wa * t.la + wb * t.lb + wc * t.lc, 0.0, 1.0);
  }
  return 0;
}

// The picture for ratio step `step`, made now when it was not; -1 when no
// slot or texture could be had.
int RingSlot(int step) {
  if (g_ringSlots.empty()) g_ringSlots.assign(kRingRatioSteps + 1, -1);
  if (g_ringSlots[step] >= 0) return g_ringSlots[step];
  const int slot = vxl::FreeSpriteSlot();
  if (slot < 0) return -1;
  const double ratio = static_cast<double>(step) / kRingRatioSteps;
  const int n = kRingPictureSize;
  vxl::ArrayValue<int> pixels;
  pixels.Dimension(n * n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const double px = (x + 0.5 - n / 2) / kRingPictureRadius;
      const double py = (y + 0.5 - n / 2) / kRingPictureRadius;
      const int light = static_cast<int>(std::lround(255 * StripLight(px, py, ratio)));
      // White: the vertices' colour is the ring's.
      pixels[y * n + x] = static_cast<int>(0xffffffu | (static_cast<unsigned>(light) << 24));
    }
  }
  if (!vxl::MemoryToSprite(pixels, slot, n, n) || vxl::SpriteSlotRecord(slot).texture == 0) {
    vxl::EmptySlot(slot);
    return -1;
  }
  g_ringSlots[step] = slot;
  return slot;
}

// The ring as one square of its picture; false when it has none (then the
// strips draw it).
bool RingPicture(double x, double y, double inner, double outer, int colour, double alpha) {
  if (!(outer > 0) || !(inner >= 0) || !(inner < outer)) return false;
  const int step = static_cast<int>(std::lround(inner / outer * kRingRatioSteps));
  const int slot = RingSlot(std::clamp(step, 0, kRingRatioSteps));
  if (slot < 0) return false;
  const double r = outer * (kRingPictureSize / 2) / kRingPictureRadius;
  const double n = kRingPictureSize;
  // Filtered: the light runs smoothly between texels, as the strips shade it.
  const int smoothing = vxl::Smoothing();
  vxl::SetSmoothing(1);
  vxl::SetAlphaMode(alpha);
  // Not the whole square: an octagonal band from just inside the hole to the
  // square's edges, with the square's own texture mapping. What it leaves out
  // is dark in the picture (more than a texel from any light), so it changed
  // no pixel, and it cost half the square's pixels.
  const double texel = outer / kRingPictureRadius;
  const double hole = std::max(0.0, inner - 1.5 * texel);
  const double apex = r / std::cos(kTwoPi / 16);  // the octagon touches the square's sides
  vxl::StartPolygon(slot, vxl::kPolygonStrip);
  for (int k = 0; k <= 8; ++k) {
    const double a = kTwoPi / 16 + kTwoPi * k / 8;
    const double c = std::cos(a), s = std::sin(a);
    for (double d : {apex, hole}) {
      const double px = d * c, py = d * s;
      vxl::PolygonVertex(x + px, y + py, (px + r) / (2 * r) * n, (py + r) / (2 * r) * n, colour);
    }
  }
  vxl::EndPolygon();
  vxl::SetSmoothing(smoothing);
  return true;
}

void RingShape(double x, double y, double inner, double outer, int colour, double alpha) {
  if (g_ringPictures && RingPicture(x, y, inner, outer, colour, alpha)) return;
  RingStrips(x, y, inner, outer, colour, alpha);
}

void DrawBurst(const TBoard& board, const TSetup& setup, const TBurst& b) {
  const double t = std::clamp(b.age / kBurstLife, 0.0, 1.0);
  const double fade = 1 - t;
  const SeatColours colours = SeatColoursOf(b.seat);
  double x = 0, y = 0;
  CellCentre(board, b.column, b.row, &x, &y);
  const double cell = std::min(board.cellWidth, board.cellHeight);
  // The flash: bright at once, gone in the first half.
  const double flash = std::max(0.0, 1 - 2 * t);
  if (flash > 0) GlowShape(x, y, cell * (0.45 + 0.35 * t), colours.top, 0.9 * flash);
  // The ring runs out past the neighbours' edges as it fades.
  const double radius = cell * (0.25 + 1.0 * (1 - fade * fade));
  const double width = cell * (0.08 + 0.14 * fade);
  RingShape(x, y, radius - width, radius + width, colours.bottom, 0.85 * fade);
  // The balls thrown to the neighbours, slowing as they arrive.
  const double flight = std::clamp(b.age / kBurstFlight, 0.0, 1.0);
  if (flight >= 1) return;
  const double eased = 1 - (1 - flight) * (1 - flight);
  // One ball of the seat's colour per neighbour.
  const SpritePos sprite = SeatBallSprite(b.seat, 1);
  vxl::SetAlphaMode(flight < 0.75 ? -1.0 : -(1 - flight) * 4);
  for (int i = 0; i < b.targets; ++i) {
    double tx = 0, ty = 0;
    CellCentre(board, b.targetColumn[i], b.targetRow[i], &tx, &ty);
    DrawSpriteAt(setup, sprite, -1, x + (tx - x) * eased, y + (ty - y) * eased, 0,
                 0.6 * board.cellZoom, 1);
  }
}

}  // namespace

void RecordBurst(TBoard& board, int column, int row, int seat, int firstTarget) {
  if (seat < 1 || seat > 4) return;
  if (board.bursts.Count() >= kMaxBursts) board.bursts.Remove(0);
  TBurst b;
  b.column = column;
  b.row = row;
  b.seat = seat;
  const rules::ArrivalQueue& queue = board.chain.queue;
  for (int i = std::max(firstTarget, 0); i < queue.size() && b.targets < 8; ++i) {
    b.targetColumn[b.targets] = queue[i].column;
    b.targetRow[b.targets] = queue[i].row;
    ++b.targets;
  }
  board.bursts.Push(b);
}

void DrawGlow(double x, double y, double radius, int colour, double alpha) {
  GlowShape(x, y, radius, colour, alpha);
}

void DrawRing(double x, double y, double inner, double outer, int colour, double alpha) {
  RingShape(x, y, inner, outer, colour, alpha);
}

void SetRingPictures(bool on) {
  g_ringPictures = on;
}

void ReleaseRingPictures() {
  for (int& slot : g_ringSlots) {
    if (slot >= 0) vxl::EmptySlot(slot);
    slot = -1;
  }
}

void ClearBursts(TBoard& board) {
  board.bursts.Redimension(0);
}

void DrawBursts(TBoard& board, const TSetup& setup, double speedFactor) {
  for (int i = 0; i < board.bursts.Count(); ++i) DrawBurst(board, setup, board.bursts[i]);
  vxl::SetAlphaMode(0);
  // A huge factor after a long wait simply ends them.
  const double step = std::max(0.0, speedFactor);
  for (int i = board.bursts.Count() - 1; i >= 0; --i) {
    board.bursts[i].age += step;
    if (board.bursts[i].age >= kBurstLife) board.bursts.Remove(i);
  }
}

}  // namespace quarx
