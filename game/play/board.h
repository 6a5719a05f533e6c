// TBoard: the playing field as the play screen shows it. The rules' state
// (every cell's owner, balls and protection, the players' rule fields, the
// movement system) is the rules::Match it holds, with the move in progress in
// its rules::Chain (game/rules/); beside them the board keeps what only the
// screen needs: its geometry, a view record per cell (tile and ball angles,
// alpha, zoom, the protection mark's sprite), the bursts, the in-game menu.
//
// How balls arrive and explode is chain.h; who may click where is move.h;
// the weapons are weapons.h. Those wrap the rules for the screen.
#pragma once

#include "game/data/sprite_ids.h"
#include "game/play/explosions.h"
#include "game/rules/rules.h"
#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct TLocalisation;
struct TSetup;

// What the screen keeps of a cell; the cell's rule state is
// TBoard::match.at(column, row).
struct TCell {
  int tileFrame = 0;
  int width = 0;
  int height = 0;
  double tileZoom = 1.0;
  double tileAlpha = 0;
  double tileAngle = 0;
  double ballAngle = 0;
  double ballAlpha = 0;
  double ballZoom = 0;
  SpritePos protectorSprite;  // the mark's sprite; none (-1) without protection
};

struct TBoard {
  rules::Match match;            // the rule state: cells, players, options
  rules::Chain chain;            // the move in progress: the queue, the repeat cut
  vxl::ArrayValue<TCell> cells;  // [column][row]: the cells' view records
  int screenWidth = 0;
  int screenHeight = 0;
  int originX = 0;
  int originY = 0;
  int columns = 0;
  int rows = 0;
  int cellWidth = 0;
  int cellHeight = 0;
  int boardWidth = 0;
  int boardHeight = 0;
  // The cells' size over the sprites' own screen scale: the board grows with
  // the screen past the scale the rest of the layout stops at.
  double cellZoom = 1.0;
  vxl::ArrayValue<TBurst> bursts;  // explosions still showing
  double pulseClock = 0;           // 60ths of a second, for the full cells' mark
  // The in-game menu: button ids, their texts and the (empty) dialog title.
  vxl::StringValue continueId = "contGame";
  vxl::StringValue skipId = "skipTurn";
  vxl::StringValue abandonId = "abandonGame";
  vxl::StringValue undoId = "undoMove";
  vxl::StringValue continueText;
  vxl::StringValue skipText;
  vxl::StringValue abandonText;
  vxl::StringValue undoText;
  vxl::StringValue abandonQuestion;  // asked before a match is abandoned
  // Online, the same button leaves the room; the match goes on without this
  // seat, and the question says so.
  vxl::StringValue leaveText;
  vxl::StringValue leaveQuestion;
  int menuOnline = 0;                // the open menu is an online match's
  int abandonAsked = 0;              // the question is open over the game menu
  vxl::StringValue menuTitle;
  // Moves taken back in the match now played (BeginMatch clears it): its
  // results still enter the local tables, but never the internet's.
  int movesTakenBack = 0;
};

enum MovementSystem : int { kOriginal = 0, kDiagonal = 1, kExtended = 2 };

// Geometry from the screen size and scale of the set-up and the tile sprite
// (42 x 42 without media): 11 x 7 cells on a landscape screen, 7 x 11 on a
// portrait or square one, centred; every cell at its initial values, the
// rules' match set up for that board with no players yet (the players'
// rule fields come from the screen's players at every rule call).
int InitBoard(TBoard& board, const TSetup& setup);
// The in-game menu's texts in the loaded language.
void LoadBoardTexts(TBoard& board, TLocalisation& localisation);

// Neighbour offsets of system 0 "original", 1 "diagonal", 2 "extended", in
// the order an explosion queues them. Other values count as "original".
void SetMovementSystem(TBoard& board, int system);

// Empties every cell, clears the queued flags and the queue (and the bursts).
void ResetBoard(TBoard& board);
// Empties one cell and lifts its protection (ownerIndex, protectorIndex and
// queued keep their values).
void ResetCell(TBoard& board, int column, int row);
void ClearQueuedFlags(TBoard& board);
// Empties the queue (and forgets the chain's states: a move has ended).
void ClearQueue(TBoard& board);
int IsProtected(const TBoard& board, int column, int row);
bool OnBoard(const TBoard& board, int column, int row);
// At every turn end: each protection counts down and lapses at 0.
void CountDownProtection(TBoard& board);
// The view records follow the rules' events: a ball arriving in an empty
// cell starts upright and grown in, an emptied cell loses its ball's turn
// and its mark, a protected cell shows the protector's mark (`sprite`).
void ShowNewBall(TBoard& board, int column, int row);
void ShowEmptied(TBoard& board, int column, int row);
void ShowProtection(TBoard& board, int column, int row, SpritePos sprite);
// After the match was set back to an earlier state (a move taken back): every
// cell's view as if its balls had just arrived (upright, grown in), the
// protected cells with their protector's mark, no bursts.
void ShowRestoredBoard(TBoard& board);
// The cell under a pixel: true with column and row, false off the board.
bool CellAt(const TBoard& board, int x, int y, int* column, int* row);

// All tiles, then per cell its turning ball and its protection mark.
void DrawBoard(TBoard& board, const TSetup& setup, double speedFactor);

}  // namespace quarx
