// The rule state of a match, and the events the rules report.
//
// Everything the rules decide by lives here in fixed arrays: the cells of a
// board of at most 11 x 7 (or 7 x 11), the players' rule fields, and the
// options. It holds no pointer and allocates nothing, so a copy is one plain
// memory copy of well under a kilobyte (what a searcher does per position).
// The work of a move in progress (the arrival queue and the memory that cuts
// an endless chain) is kept apart in Chain (chain.h), so it is not copied.
//
// Nothing here draws, sounds or knows the screen: the play screen and the
// replay tool both drive these rules and turn the events into what they show.
#pragma once

#include <cstdint>

namespace quarx::rules {

constexpr int kMaxColumns = 11;
constexpr int kMaxRows = 11;
constexpr int kMaxCells = 77;  // 11 x 7 either way round
constexpr int kMaxPlayers = 4;
constexpr int kMaxNeighbours = 8;

enum Movement : int { kOriginal = 0, kDiagonal = 1, kExtended = 2 };
enum Weapon : int { kDisintegrator = 0, kExploder = 1, kProtector = 2, kWeaponCount = 3 };
enum MoveResult : int { kMoveIgnored = 0, kMoveBall = 1, kMoveWeapon = 2 };

// How an explosion's neighbours are queued.
enum QueueMode : int {
  kQueueForMover = 0,      // every ball is the mover's
  kQueueKeepingOwner = 1,  // an owned neighbour's ball is its owner's
};

// One cell. The first four fields are what a chain reaction's course
// depends on (the repeat cut compares exactly those); the rest stays put
// while a chain runs.
struct Cell {
  int8_t owner = 0;           // seat 1-4, 0 = empty
  int8_t ownerIndex = 0;      // the owner's position among the players
  int8_t count = 0;           // balls, 0-3
  int8_t queued = 0;          // put on the queue during the current move
  int8_t capacity = 0;        // balls the cell holds; the next one explodes it
  int8_t protectedBy = 0;     // seat whose Protector covers the cell, 0 = none
  int8_t protectorIndex = 0;  // that player's position among the players
  int8_t protectionLeft = 0;  // turn ends left before the protection lapses
};

struct Offset {
  int8_t dx = 0;
  int8_t dy = 0;
};

// A player's rule fields (names, panels and pictures belong to the screen).
struct PlayerState {
  int seat = 0;   // 1-4: colour and owner value on the board
  int index = 0;  // position among the players
  int alive = 0;
  int balls = 0;
  int gameScore = 0;
  int matchScore = 0;       // carried from game to game
  int selectedWeapon = -1;  // -1 = none
  int lastColumn = 0;       // the player's last click on the board
  int lastRow = 0;
  int8_t usesLeft[kWeaponCount] = {0, 0, 0};
};

struct Options {
  int movement = kOriginal;
  bool weapons = true;
  int columns = 11;
  int rows = 7;
};

struct Match {
  Options options;
  int columns = 0;
  int rows = 0;
  int playerCount = 0;
  int offsetCount = 0;
  Offset offsets[kMaxNeighbours];
  Cell cells[kMaxCells];  // row by row: cells[row * columns + column]
  PlayerState players[kMaxPlayers];

  Cell& at(int column, int row) { return cells[row * columns + column]; }
  const Cell& at(int column, int row) const { return cells[row * columns + column]; }
  bool onBoard(int column, int row) const {
    return column >= 0 && row >= 0 && column < columns && row < rows;
  }
};

// What happened, in the order it happened. Scores and ball counts are
// reported as changes; `value` holds the change, or the balls of the cell.
enum class EventKind : uint8_t {
  kBallAdded,       // a ball arrived in a cell that was not full: value = balls now, took = was empty
  kCaptured,        // a cell changed hands before a ball arrived: index = new owner, value = balls
  kExploded,        // a full cell exploded for (seat, index): the targets it queued
  kProtected,       // a Protector covered the cell for (seat, index): value = turn ends
  kDisintegrated,   // the Disintegrator emptied the cell
  kEliminated,      // player `index` is out of the game
  kScoreChanged,    // player `index`'s score by `value`
  kBallsChanged,    // player `index`'s balls by `value`
  kWeaponUsed,      // player `index` used weapon `value`
  kArrivalServed,   // one queue entry has been served (after any cut)
  kChainCut,        // the chain came back to an earlier state and was cut
};

struct Event {
  EventKind kind = EventKind::kBallAdded;
  bool took = false;
  int8_t column = 0;
  int8_t row = 0;
  int8_t seat = 0;
  int8_t index = 0;
  int value = 0;
  int8_t targets = 0;
  int8_t targetColumn[kMaxNeighbours] = {};
  int8_t targetRow[kMaxNeighbours] = {};
};

// Whoever wants to show what the rules did passes one; nullptr ignores them
// (the rules then build no event at all).
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void OnEvent(const Event& event) = 0;
};

}  // namespace quarx::rules
