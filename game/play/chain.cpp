// The chain reaction and the end of a move.
//
// Under "original" an explosion throws exactly as many balls as the cell
// held, so on a board filled to capacity the reaction can come back to a state
// it was in before and would go round for ever, holding the match in its
// chain. After every served arrival that leaves work on the queue, the state
// that decides the rest of the reaction (each cell's owner, owner index, count
// and queued flag, and the queue in order) is compared with the states seen
// earlier in the same move: a hash per state, the bytes compared only on a
// hash match. A repeat cuts the chain there.
#include "game/play/chain.h"

#include <cstring>

#include "game/data/media_access.h"
#include "game/play/board.h"
#include "game/play/player.h"
#include "game/shell/game.h"

namespace quarx {
namespace {

// Sound effects: one, two, three balls, explosion.
constexpr int kEffectExplosion = 3;

uint64_t HashBytes(const unsigned char* bytes, size_t n) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (size_t i = 0; i < n; ++i) {
    h ^= bytes[i];
    h *= 1099511628211ull;
  }
  return h;
}

// Every value fits a byte: seats 1-4, indexes 0-3, counts 0-3, cells < 12.
void EncodeState(const TBoard& board, std::vector<unsigned char>& out) {
  out.clear();
  const TCell* cells = board.cells.Data();
  const int n = board.cells.Count();
  out.reserve(static_cast<size_t>(n) * 3 + static_cast<size_t>(board.queue.Count()) * 4);
  for (int i = 0; i < n; ++i) {
    out.push_back(static_cast<unsigned char>(cells[i].owner));
    out.push_back(static_cast<unsigned char>(cells[i].ownerIndex));
    out.push_back(static_cast<unsigned char>(cells[i].count | (cells[i].queued ? 0x80 : 0)));
  }
  for (int i = 0; i < board.queue.Count(); ++i) {
    const QueueEntry& e = board.queue[i];
    out.push_back(static_cast<unsigned char>(e.ownerSeat));
    out.push_back(static_cast<unsigned char>(e.ownerIndex));
    out.push_back(static_cast<unsigned char>(e.column));
    out.push_back(static_cast<unsigned char>(e.row));
  }
}

// Records the present state; true when it was seen before in this move.
bool SeenBefore(TBoard& board) {
  ChainMemory& m = board.chainMemory;
  EncodeState(board, m.scratch);
  const uint32_t length = static_cast<uint32_t>(m.scratch.size());
  const uint64_t hash = HashBytes(m.scratch.data(), length);
  auto [first, last] = m.seen.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    uint32_t storedLength = 0;
    std::memcpy(&storedLength, &m.states[it->second], sizeof storedLength);
    if (storedLength == length &&
        std::memcmp(&m.states[it->second + sizeof storedLength], m.scratch.data(), length) == 0) {
      return true;
    }
  }
  const uint32_t at = static_cast<uint32_t>(m.states.size());
  m.states.resize(m.states.size() + sizeof length + length);
  std::memcpy(&m.states[at], &length, sizeof length);
  std::memcpy(&m.states[at + sizeof length], m.scratch.data(), length);
  m.seen.emplace(hash, at);
  return false;
}

}  // namespace

int AddBall(TGame& game, int column, int row, int seat, int index) {
  TBoard& board = game.board;
  TCell& c = board.cells(column, row);
  if (c.owner == 0) {
    c.owner = seat;
    c.ownerIndex = index;
    c.ballAngle = 0;
    c.ballAlpha = 0;
    c.ballZoom = 1.0;
    c.count = 1;
    AddScore(game.players[index], game.setup, 1);
    AddBalls(game.players[index], game.setup, 1);
    PlayEffect(game.setup, 0);
    return 0;
  }
  if (c.count >= c.capacity) {
    AddBalls(game.players[c.ownerIndex], game.setup,
             -(c.capacity < c.count ? c.capacity : c.count));
    ResetCell(board, column, row);
    AddScore(game.players[index], game.setup, 5);
    const int queuedBefore = board.queue.Count();
    QueueNeighbours(board, column, row, seat, index, kQueueForMover);
    RecordBurst(board, column, row, seat, queuedBefore);
    PlayEffect(game.setup, kEffectExplosion);
    return 1;
  }
  ++c.count;
  TPlayer& owner = game.players[c.ownerIndex];
  AddBalls(owner, game.setup, 1);
  AddScore(owner, game.setup, 1);
  PlayEffect(game.setup, c.count - 1);
  return 0;
}

int QueueNeighbours(TBoard& board, int column, int row, int seat, int index, int mode) {
  for (int i = 0; i < board.offsets.Count(); ++i) {
    const int nc = column + board.offsets[i].dx, nr = row + board.offsets[i].dy;
    if (!OnBoard(board, nc, nr)) continue;
    TCell& n = board.cells(nc, nr);
    if (n.queued && n.count != 0) continue;
    if (n.protectedBy != 0) continue;
    QueueEntry e;
    if (mode == kQueueKeepingOwner && n.owner != 0) {
      e.ownerSeat = n.owner;
      e.ownerIndex = n.ownerIndex;
    } else {
      e.ownerSeat = seat;
      e.ownerIndex = index;
    }
    e.column = nc;
    e.row = nr;
    board.queue.Push(e);
    n.queued = 1;
  }
  return board.queue.Count();
}

int StepQueue(TGame& game) {
  TBoard& board = game.board;
  if (board.queue.Count() == 0) return 0;
  const QueueEntry e = board.queue[0];
  TCell& c = board.cells(e.column, e.row);
  if (c.owner != 0 && c.owner != e.ownerSeat) {
    const int d = c.count;
    AddBalls(game.players[c.ownerIndex], game.setup, -d);
    c.owner = e.ownerSeat;
    c.ownerIndex = e.ownerIndex;
    AddBalls(game.players[e.ownerIndex], game.setup, d);
  }
  AddBall(game, e.column, e.row, e.ownerSeat, e.ownerIndex);
  board.queue.Remove(0);
  const int left = board.queue.Count();
  if (left > 0 && SeenBefore(board)) {
    ++board.chainMemory.repeatsCut;
    ClearQueue(board);
    return 0;
  }
  return left;
}

int NextPlayer(TGame& game, int current) {
  const int n = game.players.Count();
  int living = 0;
  for (int i = 0; i < n; ++i) living += game.players[i].alive != 0;
  if (living < 2 || n == 0) return -1;
  for (int step = 1; step <= n; ++step) {
    const int i = ((current + step) % n + n) % n;
    if (i == current) return -1;
    if (game.players[i].alive != 0) return i;
  }
  return -1;
}

int FinishMove(TGame& game, int current, int hadChain) {
  if (hadChain == 1) {
    for (int i = 0; i < game.players.Count(); ++i) {
      if (game.players[i].balls <= 0) Eliminate(game.players[i]);
    }
  }
  CountDownProtection(game.board);
  const int next = NextPlayer(game, current);
  if (next < 0) return -1;
  ClearQueuedFlags(game.board);
  ClearQueue(game.board);
  return next;
}

int FindWinner(const TGame& game) {
  int winner = 0, living = 0;
  for (int i = 0; i < game.players.Count(); ++i) {
    if (game.players[i].alive == 0) continue;
    ++living;
    winner = game.players[i].seat;
  }
  return living == 1 ? winner : 0;
}

}  // namespace quarx
