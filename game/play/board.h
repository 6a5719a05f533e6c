// TBoard: the playing field. Its geometry on the screen, the cells with their
// capacities, owners, balls and protections, the neighbour offsets of the
// movement system in use, the explosion queue, and the drawing of it all.
//
// How balls arrive and explode is chain.h; who may click where is move.h;
// the weapons are weapons.h.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "game/play/explosions.h"
#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct TGame;
struct TSetup;

struct TCell {
  int tileFrame = 0;
  int width = 0;
  int height = 0;
  double tileZoom = 1.0;
  double tileAlpha = 0;
  double tileAngle = 0;
  int capacity = 0;    // balls the cell holds; the next one makes it explode
  int owner = 0;       // seat 1-4, 0 = empty
  int ownerIndex = 0;  // the owner's position in the players array
  double ballAngle = 0;
  double ballAlpha = 0;
  double ballZoom = 0;
  int count = 0;            // balls, 0-3
  int queued = 0;           // put on the queue during the current move
  int protectedBy = 0;      // seat whose Protector covers the cell, 0 = none
  int protectorIndex = 0;   // that player's position in the players array
  int protectorSprite = 0;  // sprite position of the mark, -1 = none
  int protectionLeft = 0;   // turn ends left before the protection lapses
};

struct TOffset {
  int dx = 0;
  int dy = 0;
};

struct QueueEntry {
  int ownerSeat = 0;
  int ownerIndex = 0;
  int column = 0;
  int row = 0;
};

// The states a chain reaction has been in during the current move, to stop a
// chain that would come back to one of them and so run forever. Kept as a
// hash index over one byte store; emptied when the move ends.
struct ChainMemory {
  std::unordered_multimap<uint64_t, uint32_t> seen;  // state hash -> offset in `states`
  std::vector<unsigned char> states;                 // length-prefixed encoded states
  std::vector<unsigned char> scratch;
  int repeatsCut = 0;  // chains cut so far (kept across moves, for the record)
};

struct TBoard {
  vxl::ArrayValue<TCell> cells;  // [column][row]
  vxl::ArrayValue<TOffset> offsets;
  vxl::ArrayValue<QueueEntry> queue;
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
  vxl::StringValue continueText;
  vxl::StringValue skipText;
  vxl::StringValue abandonText;
  vxl::StringValue abandonQuestion;  // asked before a match is abandoned
  int abandonAsked = 0;              // the question is open over the game menu
  vxl::StringValue menuTitle;
  ChainMemory chainMemory;
};

enum MovementSystem : int { kOriginal = 0, kDiagonal = 1, kExtended = 2 };

// Geometry from the screen size and scale of the set-up and the tile sprite
// (42 x 42 without media): 11 x 7 cells on a landscape screen, 7 x 11 on a
// portrait or square one, centred; every cell at its initial values.
int InitBoard(TBoard& board, const TSetup& setup);
int InitTBoard(TGame& game);
// The in-game menu's texts in the loaded language.
void LoadBoardTexts(TBoard& board, TGame& game);

// Neighbour offsets of system 0 "original", 1 "diagonal", 2 "extended", in
// the order an explosion queues them. Other values count as "original".
void SetMovementSystem(TBoard& board, int system);

// Empties every cell, clears the queued flags and the queue.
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
// The cell under a pixel: true with column and row, false off the board.
bool CellAt(const TBoard& board, int x, int y, int* column, int* row);

// All tiles, then per cell its turning ball and its protection mark.
void DrawBoard(TBoard& board, TGame& game, double speedFactor);

}  // namespace quarx
