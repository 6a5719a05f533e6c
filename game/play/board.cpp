// The board: geometry, the view records beside the rules' cells, movement
// systems, resets, protections counting down, the cell under a pixel, and
// drawing.
#include "game/play/board.h"

#include <algorithm>
#include <cmath>

#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/play/play_feedback.h"
#include "game/data/localisation.h"
#include "game/data/setup.h"
#include "runtime/gfx/draw_state.h"

namespace quarx {
namespace {

// The tile's size when no media are loaded (the tool that replays games).
constexpr int kTileSize = 42;

// The view of a cell just emptied: its ball starts upright, no mark.
void ResetCellView(TCell& c) {
  c.ballAngle = 0;
  c.protectorSprite = SpritePos();
}

}  // namespace

int InitBoard(TBoard& board, const TSetup& setup) {
  board.screenWidth = setup.screenWidth;
  board.screenHeight = setup.screenHeight;
  if (board.screenHeight < board.screenWidth) {
    board.columns = 11;
    board.rows = 7;
  } else {
    board.columns = 7;
    board.rows = 11;
  }
  const bool haveTile = setup.sprites.Count() > kSpriteTile;
  const int tileW = haveTile ? setup.sprites[kSpriteTile].width : kTileSize;
  const int tileH = haveTile ? setup.sprites[kSpriteTile].height : kTileSize;
  // The rest of the layout stops growing at 1.6 times 640 x 480; the board
  // goes on, so that it fills the same share of any screen as it does of
  // 640 x 480 rather than leaving wide black margins. Both axes get the same
  // scale: the cells keep the tile's proportions.
  double scale = setup.screenScale;
  if (setup.screenWidth > 0 && setup.screenHeight > 0) {
    scale = std::min(setup.screenWidth / 640.0, setup.screenHeight / 480.0);
    if (scale < setup.screenScale) scale = setup.screenScale;
  }
  board.cellZoom = setup.screenScale > 0 ? scale / setup.screenScale : 1.0;
  board.cellWidth = static_cast<int>(tileW * scale);
  board.cellHeight = static_cast<int>(tileH * scale);
  board.boardWidth = board.columns * board.cellWidth;
  board.boardHeight = board.rows * board.cellHeight;
  board.originX = (board.screenWidth - board.boardWidth) / 2;
  board.originY = (board.screenHeight - board.boardHeight) / 2;

  board.cells.Dimension(board.columns, board.rows);
  for (int row = 0; row < board.rows; ++row) {
    for (int column = 0; column < board.columns; ++column) {
      TCell cell;
      cell.width = board.cellWidth;
      cell.height = board.cellHeight;
      board.cells(column, row) = cell;
    }
  }
  // The movement system is the play screen's to set (SetMovementSystem); a
  // new board keeps the one it had.
  const rules::Match before = board.match;
  rules::Options options = before.options;
  options.columns = board.columns;
  options.rows = board.rows;
  rules::InitMatch(board.match, options, 0);
  board.match.offsetCount = before.offsetCount;
  for (int i = 0; i < rules::kMaxNeighbours; ++i) board.match.offsets[i] = before.offsets[i];
  board.chain.Clear();
  board.chain.repeats.repeatsCut = 0;
  ClearBursts(board);
  return 1;
}

void LoadBoardTexts(TBoard& board, TLocalisation& localisation) {
  board.continueText = Localise(localisation, "{{continuegame}}");
  board.skipText = Localise(localisation, "{{skipturn}}");
  board.abandonText = Localise(localisation, "{{abandongame}}");
  board.undoText = Localise(localisation, "{{undo}}");
  board.abandonQuestion = Localise(localisation, "{{reallyabandongame}}");
  board.leaveText = Localise(localisation, "{{onlineleave}}");
  board.leaveQuestion = Localise(localisation, "{{onlinereallyleave}}");
  board.menuTitle = "";
}

void SetMovementSystem(TBoard& board, int system) {
  rules::SetMovement(board.match, system);
}

void ResetCell(TBoard& board, int column, int row) {
  rules::ResetCell(board.match, column, row);
  ResetCellView(board.cells(column, row));
}

void ResetBoard(TBoard& board) {
  rules::ResetCells(board.match);
  for (int row = 0; row < board.rows; ++row) {
    for (int column = 0; column < board.columns; ++column) ResetCellView(board.cells(column, row));
  }
  ClearQueue(board);
  ClearBursts(board);
}

void ClearQueuedFlags(TBoard& board) {
  rules::ClearQueuedFlags(board.match);
}

void ClearQueue(TBoard& board) {
  board.chain.Clear();
}

int IsProtected(const TBoard& board, int column, int row) {
  return board.match.at(column, row).protectedBy != 0 ? 1 : 0;
}

bool OnBoard(const TBoard& board, int column, int row) {
  return column >= 0 && row >= 0 && column < board.columns && row < board.rows;
}

void CountDownProtection(TBoard& board) {
  rules::CountDownProtection(board.match);
}

void ShowProtection(TBoard& board, int column, int row, SpritePos sprite) {
  board.cells(column, row).protectorSprite = sprite;
}

void ShowNewBall(TBoard& board, int column, int row) {
  TCell& c = board.cells(column, row);
  c.ballAngle = 0;
  c.ballAlpha = 0;
  c.ballZoom = 1.0;
}

void ShowRestoredBoard(TBoard& board) {
  for (int row = 0; row < board.rows; ++row) {
    for (int column = 0; column < board.columns; ++column) {
      const rules::Cell& rc = board.match.at(column, row);
      TCell& c = board.cells(column, row);
      ResetCellView(c);
      if (rc.owner != 0) ShowNewBall(board, column, row);
      // A cell's mark is its protector's seat colour, as the Protector left it.
      if (rc.protectedBy >= 1 && rc.protectedBy <= 4) {
        c.protectorSprite = SpritePos(kSpriteFirstProtector + rc.protectedBy - 1);
      }
    }
  }
  ClearBursts(board);
}

void ShowEmptied(TBoard& board, int column, int row) {
  ResetCellView(board.cells(column, row));
}

bool CellAt(const TBoard& board, int x, int y, int* column, int* row) {
  if (x < board.originX || x >= board.originX + board.boardWidth || y < board.originY ||
      y >= board.originY + board.boardHeight || board.cellWidth <= 0 || board.cellHeight <= 0) {
    return false;
  }
  *column = (x - board.originX) / board.cellWidth;
  *row = (y - board.originY) / board.cellHeight;
  return true;
}

void DrawBoard(TBoard& board, const TSetup& setup, double speedFactor) {
  const double zoom = board.cellZoom;
  // Every tile first, so no tile covers a neighbour's ball or mark.
  for (int row = 0; row < board.rows; ++row) {
    for (int column = 0; column < board.columns; ++column) {
      const TCell& c = board.cells(column, row);
      vxl::SetAlphaMode(c.tileAlpha);
      DrawSpriteAt(setup, kSpriteTile, c.tileFrame, board.originX + column * board.cellWidth,
                   board.originY + row * board.cellHeight, c.tileAngle, c.tileZoom * zoom, 1);
    }
  }
  for (int row = 0; row < board.rows; ++row) {
    for (int column = 0; column < board.columns; ++column) {
      TCell& c = board.cells(column, row);
      const rules::Cell& rc = board.match.at(column, row);
      const int cx = board.originX + column * board.cellWidth + board.cellWidth / 2;
      const int cy = board.originY + row * board.cellHeight + board.cellHeight / 2;
      if (rc.owner != 0) {
        vxl::SetAlphaMode(c.ballAlpha);
        DrawSpriteAt(setup, SeatBallSprite(rc.owner, rc.count), -1, cx, cy, c.ballAngle,
                     c.ballZoom * zoom, 1);
        // fmod, not a loop: the first frame after a long wait has a huge factor.
        c.ballAngle = std::fmod(c.ballAngle + 0.2 * speedFactor, 360.0);
        if (c.ballAngle < 0) c.ballAngle += 360;
        DrawFullCellMark(board, rc, cx, cy, board.pulseClock);
      }
      if (rc.protectedBy != 0) {
        vxl::SetAlphaMode(-0.5);
        DrawSpriteAt(setup, c.protectorSprite, -1, cx, cy, 0, zoom, 1);
      }
    }
  }
  DrawBursts(board, setup, speedFactor);
  if (speedFactor > 0) board.pulseClock = std::fmod(board.pulseClock + speedFactor, kFullCellPulse);
  vxl::SetAlphaMode(0);
}

}  // namespace quarx
