// The play screen's feedback on the pointer and the board. Everything here
// only draws: whether a click is allowed is decided by the move's own rules
// (CellVerdict), so what the highlight promises is what the click does.
#include "game/play/play_feedback.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/data/localisation.h"
#include "game/data/options.h"
#include "game/data/setup.h"
#include "game/play/board.h"
#include "game/play/explosions.h"
#include "game/play/move.h"
#include "game/play/player.h"
#include "game/play/weapons.h"
#include "game/play/play_screen.h"
#include "game/ui/pointer.h"
#include "runtime/core/math.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/font.h"

namespace quarx {
namespace {

constexpr double kTwoPi = 6.283185307179586;
const int kRefusedGrey = vxl::ColourValue(150, 150, 158);
const int kTooltipPaper = vxl::ColourValue(255, 250, 214);
const int kTooltipEdge = vxl::ColourValue(96, 90, 70);

// A straight bar of the given thickness from (x1, y1) to (x2, y2).
void Bar(double x1, double y1, double x2, double y2, double thickness, int colour) {
  // Drawn as a four-corner fan around the segment; a zero-length segment has no direction to widen
  // across, so nothing is drawn rather than dividing by zero.
  const double dx = x2 - x1, dy = y2 - y1;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length <= 0) return;
  // (nx, ny) is the segment's normal scaled to half the thickness: from (0, 0) to (10, 0) with
  // thickness 4 it is (0, 2), giving corners (0, 2), (10, 2), (10, -2), (0, -2).
  const double nx = -dy / length * thickness / 2, ny = dx / length * thickness / 2;
  vxl::StartPolygon(-1, vxl::kPolygonFan);
  vxl::PolygonVertex(x1 + nx, y1 + ny, 0, 0, colour);
  vxl::PolygonVertex(x2 + nx, y2 + ny, 0, 0, colour);
  vxl::PolygonVertex(x2 - nx, y2 - ny, 0, 0, colour);
  vxl::PolygonVertex(x1 - nx, y1 - ny, 0, 0, colour);
  vxl::EndPolygon();
}

// A frame `thickness` pixels wide just inside the rectangle.
void Frame(int x, int y, int width, int height, int thickness, int colour) {
  vxl::DrawRectangle(x, y, width, thickness, colour);
  vxl::DrawRectangle(x, y + height - thickness, width, thickness, colour);
  // The side bars run only between the top and bottom bars, so the corners are not drawn twice.
  vxl::DrawRectangle(x, y + thickness, thickness, height - 2 * thickness, colour);
  vxl::DrawRectangle(x + width - thickness, y + thickness, thickness, height - 2 * thickness,
                     colour);
}

std::vector<std::string> Lines(const vxl::StringValue& text) {
  // Starts with one empty line and opens another at each '\n': "a\nb" gives {"a", "b"}, an empty
  // text gives one empty line, and a trailing '\n' gives an empty last line.
  std::vector<std::string> lines(1);
  for (const char* p = text.c_str(); *p; ++p) {
    if (*p == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += *p;
    }
  }
  return lines;
}

bool Over(int x, int y, int left, int top, int width, int height) {
  // Half-open on both axes: the right and bottom edges are outside, and a box with no positive
  // width or height contains no point.
  return width > 0 && height > 0 && x >= left && y >= top && x < left + width && y < top + height;
}

}  // namespace

void DrawFullCellMark(const TBoard& board, const rules::Cell& cell, double x, double y,
                      double clock) {
  // Only an owned cell holding at least its capacity gets the mark.
  if (cell.owner == 0 || cell.count < cell.capacity) return;
  // Phase rises from 0 to 1 and back once per kFullCellPulse: with the pulse at 72, a clock of 0
  // gives 0 and a clock of 36 gives cos(pi) = -1, so 1.
  const double phase =
      0.5 - 0.5 * std::cos(kTwoPi * std::fmod(clock, kFullCellPulse) / kFullCellPulse);
  const double size = std::min(board.cellWidth, board.cellHeight);
  // The radius swells from 0.40 to 0.44 of the smaller cell side and the ring spans twice `width`
  // across: a side of 50 gives a radius of 20 to 22, with the ring from radius - 3 to radius + 3.
  const double radius = size * (0.40 + 0.04 * phase);
  const double width = size * 0.06;
  DrawRing(x, y, radius - width, radius + width, SeatColoursOf(cell.owner).bottom,
           0.25 + 0.45 * phase);
  // The alpha mode goes back to 0 for whatever draws next.
  vxl::SetAlphaMode(0);
}

void DrawCellUnderPointer(const PlayScreen& screen, int current) {
  // A player index outside the list draws nothing.
  if (current < 0 || current >= screen.players.Count()) return;
  const TBoard& board = screen.board;
  const TPlayer& player = screen.players[current];
  const int px = PointerX(screen.pointer), py = PointerY(screen.pointer);
  // A click on the own panel opens the menu, even where the panel lies over
  // the board: no cell is promised there.
  if (Over(px, py, player.panelX, player.panelY, player.panelRectWidth, player.panelHeight)) return;
  int column = 0, row = 0;
  if (!CellAt(board, px, py, &column, &row)) return;
  const int x = board.originX + column * board.cellWidth;
  const int y = board.originY + row * board.cellHeight;
  const int w = board.cellWidth, h = board.cellHeight;
  // Any verdict but kMoveIgnored gets the translucent fill and frame in the seat's colour; a
  // refused cell gets a grey cross instead.
  if (CellVerdict(screen, current, column, row) != kMoveIgnored) {
    const int colour = SeatColoursOf(player.seat).bottom;
    vxl::SetAlphaMode(-0.22);
    vxl::DrawRectangle(x, y, w, h, colour);
    vxl::SetAlphaMode(-0.9);
    // The frame is a fourteenth of the cell width, at least 2: a 42-pixel cell gets 3.
    Frame(x, y, w, h, std::max(2, w / 14), colour);
  } else {
    // The cross's arms stop a quarter of the cell width from each edge; a 48-pixel cell gives 12
    // pixels of inset and bars 4 thick.
    const double inset = w * 0.25, thickness = std::max(2.0, w / 12.0);
    vxl::SetAlphaMode(-0.55);
    Bar(x + inset, y + inset, x + w - inset, y + h - inset, thickness, kRefusedGrey);
    Bar(x + w - inset, y + inset, x + inset, y + h - inset, thickness, kRefusedGrey);
  }
  vxl::SetAlphaMode(0);
}

void DrawMenuSign(const TSetup& setup, const TPlayer& player) {
  // A screen scale that is not positive counts as 1.
  const double scale = setup.screenScale > 0 ? setup.screenScale : 1.0;
  const int width = static_cast<int>(18 * scale);
  const int bar = std::max(2, static_cast<int>(3 * scale));
  const int gap = std::max(2, static_cast<int>(3 * scale));
  const int margin = static_cast<int>(8 * scale);
  // A panel not at x = 0 counts as the right half's, and its sign goes to the panel's right inner
  // edge; otherwise it goes to the left.
  const bool rightHalf = player.panelX > 0;
  const int x =
      rightHalf ? player.panelX + player.panelRectWidth - margin - width : player.panelX + margin;
  // Centres three bars and two gaps: at scale 1 they span 15 pixels, so a 40-pixel panel puts the
  // first bar 12 pixels down.
  const int y = player.panelY + (player.panelHeight - (3 * bar + 2 * gap)) / 2;
  const int colour = SeatColoursOf(player.seat).bottom;
  vxl::SetAlphaMode(0);
  for (int k = 0; k < 3; ++k) vxl::DrawRectangle(x, y + k * (bar + gap), width, bar, colour);
}

vxl::StringValue DrawTurnTooltip(const PlayScreen& screen, int current) {
  if (current < 0 || current >= screen.players.Count()) return "";
  const TPlayer& player = screen.players[current];
  const int x = PointerX(screen.pointer), y = PointerY(screen.pointer);
  vxl::StringValue text;
  // The own panel goes before the weapon icons, as a click there opens the menu.
  if (Over(x, y, player.panelX, player.panelY, player.panelRectWidth, player.panelHeight)) {
    text = Localise(screen.localisation, "{{menu}}");
  } else if (screen.options.allowWeaponry) {
    static const char* const kHelp[kWeaponCount] = {"{{disintegrator}}\n{{disintegratorhelp}}",
                                                    "{{exploder}}\n{{exploderhelp}}",
                                                    "{{protector}}\n{{protectorhelp}}"};
    for (int i = 0; i < player.weapons.Count(); ++i) {
      const WeaponSlot& s = player.weapons[i];
      // A slot whose weapon is outside the help table is skipped; the first icon under the pointer
      // gives the text.
      if (s.weapon < 0 || s.weapon >= kWeaponCount) continue;
      if (Over(x, y, s.x, s.y, s.width, s.height)) {
        text = Localise(screen.localisation, kHelp[s.weapon]);
        break;
      }
    }
  }
  if (!text.empty()) DrawTooltip(screen.setup, text, x, y);
  return text;
}

void DrawTooltip(const TSetup& setup, const vxl::StringValue& text, int x, int y) {
  // The font is switched to 0 for measuring and printing and restored at the end, so the caller's
  // font stays as it was.
  const int previousFont = vxl::CurrentFont();
  vxl::SetFont(0);
  const std::vector<std::string> lines = Lines(text);
  int lineHeight = 0, glyphWidth = 0;
  vxl::GlyphSize(&glyphWidth, &lineHeight);
  int width = 0;
  for (const std::string& line : lines) {
    width = std::max(width, vxl::TextWidth(vxl::StringValue(line.c_str()), 1));
  }
  const int pad = 5;
  const int boxWidth = width + 2 * pad;
  // Two lines of 10 pixels give a box 20 + 2 * 5 = 30 high.
  const int boxHeight = static_cast<int>(lines.size()) * lineHeight + 2 * pad;
  const int screenWidth = setup.screenWidth, screenHeight = setup.screenHeight;
  // Below and right of the pointer's tip, or wherever it still fits.
  int left = x + 14, top = y + 22;
  // A box that would overflow flips to the pointer's other side: with a 320-pixel screen, x at 300
  // and a box 60 wide, 314 overflows, so the box starts at 236.
  if (left + boxWidth > screenWidth) left = x - boxWidth - 4;
  if (top + boxHeight > screenHeight) top = y - boxHeight - 4;
  // The clamps keep the box on the screen; max(0, ...) keeps the upper bound from falling below
  // the lower one, so a box wider or taller than the screen is pinned at 0.
  left = std::clamp(left, 0, std::max(0, screenWidth - boxWidth));
  top = std::clamp(top, 0, std::max(0, screenHeight - boxHeight));
  vxl::SetAlphaMode(0);
  vxl::DrawRectangle(left, top, boxWidth, boxHeight, kTooltipPaper);
  Frame(left, top, boxWidth, boxHeight, 1, kTooltipEdge);
  for (size_t i = 0; i < lines.size(); ++i) {
    vxl::PrintText(vxl::StringValue(lines[i].c_str()), left + pad,
                   top + pad + static_cast<int>(i) * lineHeight, 1);
  }
  vxl::SetFont(previousFont);
}

}  // namespace quarx
