// The rules: board set-up, the chain reaction, moves and weapons, the end of
// a move.
//
// Under "original" an explosion throws exactly as many balls as the cell
// held, so on a board filled to capacity the reaction can come back to a state
// it was in before and would go round for ever, holding the match in its
// chain. After every served arrival that leaves work on the queue, the state
// that decides the rest of the reaction is compared with the states seen
// earlier in the same move (RepeatCut, chain.cpp); a repeat cuts the chain.
#include "game/rules/rules.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace quarx::rules {
namespace {

// Neighbour offsets in the order an explosion queues them.
constexpr Offset kOriginalOffsets[] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
constexpr Offset kDiagonalOffsets[] = {{1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
constexpr Offset kExtendedOffsets[] = {{0, -1}, {1, -1}, {1, 0},  {1, 1},
                                       {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}};

// Points for every ball a player brings onto the board, and for an explosion.
constexpr int kBallScore = 1;
constexpr int kExplosionScore = 5;

int CapacityAt(const Match& m, int column, int row) {
  const bool edgeColumn = column == 0 || column == m.columns - 1;
  const bool edgeRow = row == 0 || row == m.rows - 1;
  if (edgeColumn && edgeRow) return 1;
  if (edgeColumn || edgeRow) return 2;
  return 3;
}

inline void Report(EventSink* sink, EventKind kind, int column, int row, int seat, int index,
                   int value, bool took = false) {
  if (sink == nullptr) return;
  Event e;
  e.kind = kind;
  e.took = took;
  e.column = static_cast<int8_t>(column);
  e.row = static_cast<int8_t>(row);
  e.seat = static_cast<int8_t>(seat);
  e.index = static_cast<int8_t>(index);
  e.value = value;
  sink->OnEvent(e);
}

inline void AddScore(Match& m, int index, int n, EventSink* sink) {
  PlayerState& p = m.players[index];
  p.gameScore += n;
  p.matchScore += n;
  Report(sink, EventKind::kScoreChanged, 0, 0, p.seat, index, n);
}

// Whether any of the first n cells is queued or protected: the cells read as
// words and or-ed together, which the compiler can widen.
constexpr uint64_t kQueuedOrProtectedBits = [] {
  Cell c;
  c.queued = -1;
  c.protectedBy = -1;
  return std::bit_cast<uint64_t>(c);
}();
static_assert(sizeof(Cell) == sizeof(uint64_t));

constexpr uint64_t kProtectedBits = [] {
  Cell c;
  c.protectedBy = -1;
  return std::bit_cast<uint64_t>(c);
}();
constexpr uint64_t kQueuedBits = kQueuedOrProtectedBits & ~kProtectedBits;

inline uint64_t CellWord(const Cell& c) {
  uint64_t w;
  std::memcpy(&w, &c, sizeof w);
  return w;
}

bool AnyQueuedOrProtected(const Cell* cells, int n) {
  uint64_t a = 0, b = 0, c = 0, d = 0;  // four at a time, side by side
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    a |= CellWord(cells[i]);
    b |= CellWord(cells[i + 1]);
    c |= CellWord(cells[i + 2]);
    d |= CellWord(cells[i + 3]);
  }
  for (; i < n; ++i) a |= CellWord(cells[i]);
  return ((a | b | c | d) & kQueuedOrProtectedBits) != 0;
}

inline void AddBalls(Match& m, int index, int n, EventSink* sink) {
  PlayerState& p = m.players[index];
  p.balls += n;
  Report(sink, EventKind::kBallsChanged, 0, 0, p.seat, index, n);
}

}  // namespace

void InitMatch(Match& match, const Options& options, int players) {
  match = Match();
  match.options = options;
  match.columns = std::clamp(options.columns, 1, kMaxColumns);
  match.rows = std::clamp(options.rows, 1, kMaxRows);
  if (match.columns * match.rows > kMaxCells) match.rows = kMaxCells / match.columns;
  match.options.columns = match.columns;
  match.options.rows = match.rows;
  for (int row = 0; row < match.rows; ++row) {
    for (int column = 0; column < match.columns; ++column) {
      match.at(column, row).capacity = static_cast<int8_t>(CapacityAt(match, column, row));
    }
  }
  SetMovement(match, options.movement);
  match.playerCount = std::clamp(players, 0, kMaxPlayers);
  for (int i = 0; i < match.playerCount; ++i) {
    match.players[i].seat = i + 1;
    match.players[i].index = i;
  }
}

void SetMovement(Match& match, int movement) {
  const Offset* list = kOriginalOffsets;
  int n = 4;
  if (movement == kDiagonal) {
    list = kDiagonalOffsets;
  } else if (movement == kExtended) {
    list = kExtendedOffsets;
    n = 8;
  }
  match.options.movement = movement;
  match.offsetCount = n;
  for (int i = 0; i < n; ++i) match.offsets[i] = list[i];
}

void NewGame(Match& match, Chain& chain) {
  ResetCells(match);
  chain.Clear();
  for (int i = 0; i < match.playerCount; ++i) {
    PlayerState& p = match.players[i];
    p.balls = 0;
    p.gameScore = 0;
    p.alive = 1;
    p.selectedWeapon = -1;
    for (int w = 0; w < kWeaponCount; ++w) p.usesLeft[w] = 1;
  }
}

void ResetCell(Match& match, int column, int row) {
  Cell& c = match.at(column, row);
  c.owner = 0;
  c.count = 0;
  c.protectedBy = 0;
  c.protectionLeft = 0;
}

void ResetCells(Match& match) {
  const int n = match.columns * match.rows;
  for (int i = 0; i < n; ++i) {
    Cell& c = match.cells[i];
    c.owner = 0;
    c.count = 0;
    c.protectedBy = 0;
    c.protectionLeft = 0;
    c.queued = 0;
  }
}

void ClearQueuedFlags(Match& match) {
  const int n = match.columns * match.rows;
  for (int i = 0; i < n; ++i) match.cells[i].queued = 0;
}

void CountDownProtection(Match& match) {
  const int n = match.columns * match.rows;
  for (int i = 0; i < n; ++i) {
    Cell& c = match.cells[i];
    if (c.protectedBy == 0) continue;
    --c.protectionLeft;
    if (c.protectionLeft <= 0) c.protectedBy = 0;
  }
}

namespace {

// The chain's work on the queue alone, keeping *cellHash in step with every
// change of a cell's owner, owner index, count or queued flag.
int QueueOn(Match& match, ArrivalQueue& queue, int column, int row, int seat, int index, int mode,
            uint64_t* cellHash) {
  // Read once: the cells are written byte by byte below, and a byte store may
  // alias anything, so these would be fetched again every time round.
  const int columns = match.columns, rows = match.rows, count = match.offsetCount;
  Offset offsets[kMaxNeighbours];
  std::memcpy(offsets, match.offsets, sizeof offsets);
  uint64_t hash = *cellHash;
  for (int i = 0; i < count; ++i) {
    const int nc = column + offsets[i].dx, nr = row + offsets[i].dy;
    if (nc < 0 || nr < 0 || nc >= columns || nr >= rows) continue;
    const int at = nr * columns + nc;
    Cell& n = match.cells[at];
    const Cell was = n;
    if (was.queued && was.count != 0) continue;
    if (was.protectedBy != 0) continue;
    QueueEntry e;
    if (mode == kQueueKeepingOwner && was.owner != 0) {
      e.ownerSeat = was.owner;
      e.ownerIndex = was.ownerIndex;
    } else {
      e.ownerSeat = static_cast<int8_t>(seat);
      e.ownerIndex = static_cast<int8_t>(index);
    }
    e.column = static_cast<int8_t>(nc);
    e.row = static_cast<int8_t>(nr);
    queue.push(e);
    if (!was.queued) {
      Cell now = was;
      now.queued = 1;
      n.queued = 1;
      hash ^= RepeatCut::CellKey(at, was) ^ RepeatCut::CellKey(at, now);
    }
  }
  *cellHash = hash;
  return queue.size();
}

// A ball for (seat, index) into the cell at `at`, whose key in *cellHash is
// keyBefore (the cell may have changed hands since without the hash hearing).
int AddBallAt(Match& match, ArrivalQueue& queue, int column, int row, int at, int seat, int index,
              EventSink* sink, uint64_t* cellHash, uint64_t keyBefore) {
  Cell& c = match.cells[at];
  const Cell was = c;
  if (was.owner == 0) {
    Cell now = was;
    now.owner = static_cast<int8_t>(seat);
    now.ownerIndex = static_cast<int8_t>(index);
    now.count = 1;
    c = now;
    *cellHash ^= keyBefore ^ RepeatCut::CellKey(at, now);
    AddScore(match, index, kBallScore, sink);
    AddBalls(match, index, 1, sink);
    Report(sink, EventKind::kBallAdded, column, row, seat, index, 1, true);
    return 0;
  }
  if (was.count >= was.capacity) {
    AddBalls(match, was.ownerIndex, -std::min(was.capacity, was.count), sink);
    Cell now = was;  // emptied and its protection lifted, as ResetCell does
    now.owner = 0;
    now.count = 0;
    now.protectedBy = 0;
    now.protectionLeft = 0;
    c = now;
    *cellHash ^= keyBefore ^ RepeatCut::CellKey(at, now);
    AddScore(match, index, kExplosionScore, sink);
    const int queuedBefore = queue.size();
    QueueOn(match, queue, column, row, seat, index, kQueueForMover, cellHash);
    if (sink != nullptr) {
      Event e;
      e.kind = EventKind::kExploded;
      e.column = static_cast<int8_t>(column);
      e.row = static_cast<int8_t>(row);
      e.seat = static_cast<int8_t>(seat);
      e.index = static_cast<int8_t>(index);
      for (int i = queuedBefore; i < queue.size() && e.targets < kMaxNeighbours; ++i) {
        e.targetColumn[e.targets] = queue[i].column;
        e.targetRow[e.targets] = queue[i].row;
        ++e.targets;
      }
      e.value = e.targets;
      sink->OnEvent(e);
    }
    return 1;
  }
  Cell now = was;
  ++now.count;
  c = now;
  *cellHash ^= keyBefore ^ RepeatCut::CellKey(at, now);
  const int owner = now.ownerIndex;
  AddBalls(match, owner, 1, sink);
  AddScore(match, owner, kBallScore, sink);
  Report(sink, EventKind::kBallAdded, column, row, now.owner, owner, now.count);
  return 0;
}

int AddBallOn(Match& match, ArrivalQueue& queue, int column, int row, int seat, int index,
              EventSink* sink, uint64_t* cellHash) {
  const int at = row * match.columns + column;
  return AddBallAt(match, queue, column, row, at, seat, index, sink, cellHash,
                   RepeatCut::CellKey(at, match.cells[at]));
}

}  // namespace

int ServeArrival(Match& match, ArrivalQueue& queue, uint64_t* cellHash, EventSink* sink) {
  const QueueEntry e = queue[0];
  const int at = e.row * match.columns + e.column;
  Cell& c = match.cells[at];
  // The cell's key as the hash holds it, before a capture changes the owner.
  const uint64_t keyBefore = RepeatCut::CellKey(at, c);
  if (c.owner != 0 && c.owner != e.ownerSeat) {
    const int d = c.count;
    AddBalls(match, c.ownerIndex, -d, sink);
    c.owner = e.ownerSeat;
    c.ownerIndex = e.ownerIndex;
    AddBalls(match, e.ownerIndex, d, sink);
    Report(sink, EventKind::kCaptured, e.column, e.row, e.ownerSeat, e.ownerIndex, d);
  }
  AddBallAt(match, queue, e.column, e.row, at, e.ownerSeat, e.ownerIndex, sink, cellHash,
            keyBefore);
  queue.popFront();
  return queue.size();
}

int AddBall(Match& match, Chain& chain, int column, int row, int seat, int index,
            EventSink* sink) {
  uint64_t ignored = 0;
  return AddBallOn(match, chain.queue, column, row, seat, index, sink, &ignored);
}

int QueueNeighbours(Match& match, Chain& chain, int column, int row, int seat, int index,
                    int mode) {
  uint64_t ignored = 0;
  return QueueOn(match, chain.queue, column, row, seat, index, mode, &ignored);
}

int StepQueue(Match& match, Chain& chain, EventSink* sink) {
  if (chain.queue.empty()) return 0;
  RepeatCut& cut = chain.repeats;
  if (!cut.open()) cut.Open(match, chain.queue);
  const QueueEntry e = chain.queue[0];
  int left = ServeArrival(match, chain.queue, &cut.cellHash, sink);
  if (left == 0) {
    cut.Close();
  } else if (cut.Repeats(match, chain.queue)) {
    ++chain.repeats.repeatsCut;
    chain.Clear();
    Report(sink, EventKind::kChainCut, e.column, e.row, e.ownerSeat, e.ownerIndex, 0);
    left = 0;
  }
  Report(sink, EventKind::kArrivalServed, e.column, e.row, e.ownerSeat, e.ownerIndex, left);
  return left;
}

int ServeChain(Match& match, Chain& chain, int* hadChain, EventSink* sink) {
  if (sink == nullptr) {
    // What the loop below does when nobody watches, without the calls and
    // the event checks between the arrivals.
    if (chain.queue.empty()) return 0;
    RepeatCut& cut = chain.repeats;
    if (!cut.open()) cut.Open(match, chain.queue);
    for (int served = 1;; ++served) {
      if (ServeArrival(match, chain.queue, &cut.cellHash, nullptr) == 0) {
        cut.Close();
        return served;
      }
      if (cut.Repeats(match, chain.queue)) {
        ++cut.repeatsCut;
        chain.Clear();
        return served;
      }
      *hadChain = 1;
    }
  }
  int served = 0;
  for (;;) {
    const bool waiting = !chain.queue.empty();
    const int left = StepQueue(match, chain, sink);
    if (waiting) ++served;
    if (left == 0) break;
    *hadChain = 1;
  }
  return served;
}

int CellVerdict(const Match& match, int current, int column, int row) {
  if (!match.onBoard(column, row) || current < 0 || current >= match.playerCount) {
    return kMoveIgnored;
  }
  const PlayerState& p = match.players[current];
  const Cell& cell = match.at(column, row);
  const int weapon = p.selectedWeapon;
  if (weapon < 0) {
    if ((cell.owner != 0 && cell.owner != p.seat) || cell.protectedBy != 0) return kMoveIgnored;
    return kMoveBall;
  }
  if (cell.owner == 0 || weapon >= kWeaponCount || p.usesLeft[weapon] < 1) return kMoveIgnored;
  return kMoveWeapon;
}

int PlayCell(Match& match, Chain& chain, int current, int column, int row, EventSink* sink) {
  if (!match.onBoard(column, row) || current < 0 || current >= match.playerCount) {
    return kMoveIgnored;
  }
  PlayerState& p = match.players[current];
  p.lastColumn = column;
  p.lastRow = row;
  const int verdict = CellVerdict(match, current, column, row);
  if (verdict == kMoveIgnored) return kMoveIgnored;
  if (verdict == kMoveBall) {
    AddBall(match, chain, column, row, p.seat, p.index, sink);
    return kMoveBall;
  }
  const int weapon = p.selectedWeapon;
  --p.usesLeft[weapon];
  Report(sink, EventKind::kWeaponUsed, column, row, p.seat, current, weapon);
  ApplyWeapon(match, chain, current, column, row, weapon, sink);
  return kMoveWeapon;
}

int SelectWeapon(Match& match, int player, int weapon) {
  if (weapon < 0 || weapon >= kWeaponCount) return 0;
  PlayerState& p = match.players[player];
  if (p.usesLeft[weapon] < 1) return 0;
  p.selectedWeapon = weapon;
  return 1;
}

void ApplyWeapon(Match& match, Chain& chain, int user, int column, int row, int weapon,
                 EventSink* sink) {
  const PlayerState& me = match.players[user];
  Cell& cell = match.at(column, row);
  switch (weapon) {
    case kDisintegrator: {
      const int owner = cell.ownerIndex;
      AddBalls(match, owner, -std::min(cell.count, cell.capacity), sink);
      ResetCell(match, column, row);
      Report(sink, EventKind::kDisintegrated, column, row, me.seat, owner, 0);
      Eliminate(match, owner, sink);
      break;
    }
    case kExploder:
      QueueNeighbours(match, chain, column, row, me.seat, me.index, kQueueKeepingOwner);
      break;
    case kProtector: {
      QueueNeighbours(match, chain, column, row, me.seat, me.index, kQueueForMover);
      // Every player of the match moves once more, eliminated ones counted.
      const int turns = match.playerCount + 1;
      for (int i = 0; i < chain.queue.size(); ++i) {
        const QueueEntry& e = chain.queue[i];
        Cell& c = match.at(e.column, e.row);
        c.protectedBy = static_cast<int8_t>(me.seat);
        c.protectorIndex = static_cast<int8_t>(me.index);
        c.protectionLeft = static_cast<int8_t>(turns);
        Report(sink, EventKind::kProtected, e.column, e.row, me.seat, me.index, turns);
      }
      chain.Clear();
      break;
    }
    default:
      break;
  }
}

void Eliminate(Match& match, int index, EventSink* sink) {
  PlayerState& p = match.players[index];
  if (p.balls > 0) return;
  p.alive = 0;
  Report(sink, EventKind::kEliminated, 0, 0, p.seat, index, 0);
}

int NextPlayer(const Match& match, int current) {
  const int n = match.playerCount;
  int living = 0;
  for (int i = 0; i < n; ++i) living += match.players[i].alive != 0;
  if (living < 2 || n == 0) return -1;
  if (current < 0 || current >= n) {
    for (int step = 1; step <= n; ++step) {
      const int i = ((current + step) % n + n) % n;
      if (i == current) return -1;
      if (match.players[i].alive != 0) return i;
    }
    return -1;
  }
  // The usual case without a division: current is one of the players.
  for (int step = 1; step < n; ++step) {
    const int i = current + step < n ? current + step : current + step - n;
    if (match.players[i].alive != 0) return i;
  }
  return -1;
}

int FinishMove(Match& match, Chain& chain, int current, int hadChain, EventSink* sink) {
  if (hadChain == 1) {
    for (int i = 0; i < match.playerCount; ++i) {
      if (match.players[i].balls <= 0) Eliminate(match, i, sink);
    }
  }
  // The protections count down, and when the game goes on the queued flags
  // are cleared (who plays next depends on the players only). Most moves
  // leave neither a protection nor a queued flag: one read-only look over
  // the cells finds that, and only then are they written.
  const int next = NextPlayer(match, current);
  const int n = match.columns * match.rows;
  if (AnyQueuedOrProtected(match.cells, n)) {
    // A cell at a time as a word: the queued flag cleared by a mask, and
    // only a protected cell (rare) taken apart.
    const uint64_t keep = next < 0 ? ~0ull : ~kQueuedBits;
    for (int i = 0; i < n; ++i) {
      Cell& c = match.cells[i];
      const uint64_t w = CellWord(c);
      if ((w & kProtectedBits) == 0) {
        const uint64_t kept = w & keep;
        if (kept != w) c = std::bit_cast<Cell>(kept);
        continue;
      }
      if (next >= 0) c.queued = 0;
      --c.protectionLeft;
      if (c.protectionLeft <= 0) c.protectedBy = 0;
    }
  }
  if (next < 0) return -1;
  chain.Clear();
  return next;
}

int FindWinner(const Match& match) {
  int winner = 0, living = 0;
  for (int i = 0; i < match.playerCount; ++i) {
    if (match.players[i].alive == 0) continue;
    ++living;
    winner = match.players[i].seat;
  }
  return living == 1 ? winner : 0;
}

MoveOutcome PlayMove(Match& match, Chain& chain, int current, int weapon, int column, int row,
                     EventSink* sink) {
  MoveOutcome o;
  o.next = current;
  if (current < 0 || current >= match.playerCount) return o;
  PlayerState& p = match.players[current];
  p.selectedWeapon = -1;
  if (weapon >= 0 && (!match.options.weapons || !SelectWeapon(match, current, weapon))) return o;
  o.result = PlayCell(match, chain, current, column, row, sink);
  p.selectedWeapon = -1;
  if (o.result == kMoveIgnored) return o;
  o.served = ServeChain(match, chain, &o.hadChain, sink);
  o.next = FinishMove(match, chain, current, o.hadChain, sink);
  return o;
}

}  // namespace quarx::rules
