// Bursts: recorded where the chain reaction explodes a cell, drawn over the
// board with untextured polygons (flash and ring) and the seat's ball sprite
// (the balls in flight), aged by the frame timer.
#include "game/play/explosions.h"

#include <algorithm>
#include <cmath>

#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/play/board.h"
#include "game/play/player.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"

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

// A ring between `inner` and `outer`, brightest in its middle.
void RingShape(double x, double y, double inner, double outer, int colour, double alpha) {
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
