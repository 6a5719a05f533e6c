// What the play screen tells the player about the pointer and the board: the
// cell under the pointer lit in the seat's colour when a click there would
// play, crossed out in grey when it would be refused; full cells (the next
// ball explodes them) marked with a slow pulse; the menu sign on the current
// player's panel; and tooltips for the panel and the weapon icons.
#pragma once

#include "game/rules/match.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct PlayScreen;
struct TBoard;
struct TCell;
struct TPlayer;
struct TSetup;

// One pulse of a full cell's mark, in 60ths of a second.
constexpr double kFullCellPulse = 72;

// The mark of a full cell centred at (x, y); `clock` runs in 60ths of a second.
void DrawFullCellMark(const TBoard& board, const rules::Cell& cell, double x, double y,
                      double clock);
// The cell under the pointer, judged for player `current` as a click there
// would be. Nothing off the board.
void DrawCellUnderPointer(const PlayScreen& screen, int current);
// The three-bar menu sign at the inner edge of the player's panel.
void DrawMenuSign(const TSetup& setup, const TPlayer& player);
// The tooltip of what lies under the pointer for player `current`: "menu" on
// the own panel, a weapon's name and what it does on its icon (when weapons
// are allowed). Returns the text shown (empty: none).
vxl::StringValue DrawTurnTooltip(const PlayScreen& screen, int current);
// A tooltip box with one or more lines ("\n" between them) near (x, y), kept
// on the screen.
void DrawTooltip(const TSetup& setup, const vxl::StringValue& text, int x, int y);

}  // namespace quarx
