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
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUARX_RULES_AVX2 1
#endif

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

// The queued and protectedBy bytes of a cell read as a word.
static_assert(sizeof(Cell) == sizeof(uint64_t));
constexpr uint64_t kProtectedBits = [] {
  Cell c;
  c.protectedBy = -1;
  return std::bit_cast<uint64_t>(c);
}();
constexpr uint64_t kQueuedBits = [] {
  Cell c;
  c.queued = -1;
  return std::bit_cast<uint64_t>(c);
}();

inline uint64_t CellWord(const Cell& c) {
  uint64_t w;
  std::memcpy(&w, &c, sizeof w);
  return w;
}

// Clears the queued flag of the first n cells when `clear`, and says whether
// any of them is protected. The cells are read as words (two at a time where
// SSE2 is, with two sums so the reads do not wait on each other). When
// `likelyQueued` (a chain ran, so flags were set) and `clear`, every cell is
// written back without its flag in the same pass; otherwise the cells are
// only read, and written in a second pass when a flag turns up (most moves
// without a chain set none). Either way the result is the same.
#if defined(QUARX_RULES_AVX2)
// The same with 32-byte vectors (four cells each), for machines that have
// them: half the loads and stores of the pass every move ends with.
[[gnu::target("avx2")]] bool ClearFlagsFindProtectedAvx2(Cell* cells, int n, bool clear,
                                                         bool likelyQueued) {
  const __m256i keep = _mm256_set1_epi64x(static_cast<long long>(~kQueuedBits));
  const __m256i protectedBits = _mm256_set1_epi64x(static_cast<long long>(kProtectedBits));
  const __m256i queuedBits = _mm256_set1_epi64x(static_cast<long long>(kQueuedBits));
  // The cells after the last whole vector go through a masked load and store
  // (no lane beyond the board is read or written), not one at a time.
  const int whole = n & ~3;
  const __m256i tail =
      _mm256_cmpgt_epi64(_mm256_set1_epi64x(n - whole), _mm256_setr_epi64x(0, 1, 2, 3));
  auto* const last = reinterpret_cast<long long*>(&cells[whole]);
  auto vector = [cells](int i) { return reinterpret_cast<__m256i*>(&cells[i]); };
  __m256i any = _mm256_setzero_si256(), more = _mm256_setzero_si256();
  int i = 0;
  if (clear && likelyQueued) {
    for (; i + 8 <= whole; i += 8) {
      const __m256i v = _mm256_loadu_si256(vector(i)), w = _mm256_loadu_si256(vector(i + 4));
      any = _mm256_or_si256(any, v);
      more = _mm256_or_si256(more, w);
      _mm256_storeu_si256(vector(i), _mm256_and_si256(v, keep));
      _mm256_storeu_si256(vector(i + 4), _mm256_and_si256(w, keep));
    }
    if (i < whole) {
      const __m256i v = _mm256_loadu_si256(vector(i));
      any = _mm256_or_si256(any, v);
      _mm256_storeu_si256(vector(i), _mm256_and_si256(v, keep));
    }
    const __m256i v = _mm256_maskload_epi64(last, tail);
    _mm256_maskstore_epi64(last, tail, _mm256_and_si256(v, keep));
    any = _mm256_or_si256(_mm256_or_si256(any, more), v);
    return !_mm256_testz_si256(any, protectedBits);
  }
  for (; i + 8 <= whole; i += 8) {
    any = _mm256_or_si256(any, _mm256_loadu_si256(vector(i)));
    more = _mm256_or_si256(more, _mm256_loadu_si256(vector(i + 4)));
  }
  if (i < whole) any = _mm256_or_si256(any, _mm256_loadu_si256(vector(i)));
  any = _mm256_or_si256(_mm256_or_si256(any, more), _mm256_maskload_epi64(last, tail));
  if (clear && !_mm256_testz_si256(any, queuedBits)) {
    for (i = 0; i < whole; i += 4) {
      _mm256_storeu_si256(vector(i), _mm256_and_si256(_mm256_loadu_si256(vector(i)), keep));
    }
    _mm256_maskstore_epi64(last, tail, _mm256_and_si256(_mm256_maskload_epi64(last, tail), keep));
  }
  return !_mm256_testz_si256(any, protectedBits);
}

// The same for the usual board, 11 x 7 either way round (nineteen whole
// vectors and one cell): with the count known the loops are laid out in full,
// so no branch closes them and the last cell needs no mask. The pass that
// only reads and the one that also writes are kept apart: laid out in one
// function, the compiler loaded every vector before choosing and spilled
// them to the stack.
constexpr int kUsualWhole = kMaxCells & ~3;
static_assert(kMaxCells - kUsualWhole == 1);

// The last cell's fields that matter, as bits of a word (built from the
// bytes: a wide read of narrow stores would stall).
inline uint64_t LastCellBits(const Cell& last) {
  return (last.queued != 0 ? kQueuedBits : 0) | (last.protectedBy != 0 ? kProtectedBits : 0);
}

// Every cell's word or-ed together (the last one's flag and protection only).
[[gnu::target("avx2"), gnu::noinline]] uint64_t OrCellsAvx2Full(const Cell* cells) {
  auto vector = [cells](int i) { return reinterpret_cast<const __m256i*>(&cells[i]); };
  __m256i any = _mm256_loadu_si256(vector(0)), more = _mm256_loadu_si256(vector(4));
#pragma GCC unroll 19
  for (int i = 8; i < kUsualWhole; i += 4) {
    if ((i & 4) == 0) {
      any = _mm256_or_si256(any, _mm256_loadu_si256(vector(i)));
    } else {
      more = _mm256_or_si256(more, _mm256_loadu_si256(vector(i)));
    }
  }
  any = _mm256_or_si256(any, more);
  const __m128i half = _mm_or_si128(_mm256_castsi256_si128(any), _mm256_extracti128_si256(any, 1));
  const __m128i word = _mm_or_si128(half, _mm_unpackhi_epi64(half, half));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(word)) | LastCellBits(cells[kUsualWhole]);
}

// Clears every cell's flag and returns the words or-ed as OrCellsAvx2Full does.
[[gnu::target("avx2"), gnu::noinline]] uint64_t ClearCellsAvx2Full(Cell* cells) {
  const __m256i keep = _mm256_set1_epi64x(static_cast<long long>(~kQueuedBits));
  auto vector = [cells](int i) { return reinterpret_cast<__m256i*>(&cells[i]); };
  __m256i any = _mm256_setzero_si256(), more = _mm256_setzero_si256();
#pragma GCC unroll 19
  for (int i = 0; i < kUsualWhole; i += 4) {
    const __m256i v = _mm256_loadu_si256(vector(i));
    if ((i & 4) == 0) {
      any = _mm256_or_si256(any, v);
    } else {
      more = _mm256_or_si256(more, v);
    }
    _mm256_storeu_si256(vector(i), _mm256_and_si256(v, keep));
  }
  Cell& last = cells[kUsualWhole];
  const uint64_t lastBits = LastCellBits(last);
  last.queued = 0;
  any = _mm256_or_si256(any, more);
  const __m128i half = _mm_or_si128(_mm256_castsi256_si128(any), _mm256_extracti128_si256(any, 1));
  const __m128i word = _mm_or_si128(half, _mm_unpackhi_epi64(half, half));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(word)) | lastBits;
}

bool ClearFlagsFindProtectedAvx2Full(Cell* cells, bool clear, bool likelyQueued) {
  if (clear && likelyQueued) return (ClearCellsAvx2Full(cells) & kProtectedBits) != 0;
  const uint64_t any = OrCellsAvx2Full(cells);
  if (clear && (any & kQueuedBits) != 0) ClearCellsAvx2Full(cells);
  return (any & kProtectedBits) != 0;
}

// Whether the machine running the program has AVX2, asked once at start.
const bool kHaveAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

#if defined(QUARX_RULES_AVX2)
// The usual board's 77 cells copied as nineteen 32-byte vectors and one cell,
// with no call and no loop.
[[gnu::target("avx2")]] void CopyCellsAvx2Full(Cell* dst, const Cell* src) {
  constexpr int kWhole = kMaxCells & ~3;
#pragma GCC unroll 19
  for (int i = 0; i < kWhole; i += 4) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&dst[i]),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&src[i])));
  }
  for (int i = kWhole; i < kMaxCells; ++i) dst[i] = src[i];
}
#endif

bool ClearFlagsFindProtected(Cell* cells, int n, bool clear, bool likelyQueued) {
#if defined(QUARX_RULES_AVX2)
  if (kHaveAvx2) {
    if (n == kMaxCells) return ClearFlagsFindProtectedAvx2Full(cells, clear, likelyQueued);
    return ClearFlagsFindProtectedAvx2(cells, n, clear, likelyQueued);
  }
#endif
  uint64_t seen = 0;
  int i = 0;
  bool cleared = false;
#if defined(__SSE2__)
  __m128i any = _mm_setzero_si128(), more = _mm_setzero_si128();
  if (clear && likelyQueued) {
    const __m128i keep = _mm_set1_epi64x(static_cast<long long>(~kQueuedBits));
    for (; i + 2 <= n; i += 2) {
      auto* at = reinterpret_cast<__m128i*>(&cells[i]);
      const __m128i v = _mm_loadu_si128(at);
      any = _mm_or_si128(any, v);
      _mm_storeu_si128(at, _mm_and_si128(v, keep));
    }
    for (int k = i; k < n; ++k) {
      seen |= CellWord(cells[k]);
      cells[k].queued = 0;
    }
    i = n;
    cleared = true;
  } else {
    for (; i + 4 <= n; i += 4) {
      any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&cells[i])));
      more = _mm_or_si128(more, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&cells[i + 2])));
    }
    any = _mm_or_si128(any, more);
  }
  uint64_t lanes[2];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), any);
  seen |= lanes[0] | lanes[1];
#endif
  for (; i < n; ++i) seen |= CellWord(cells[i]);
  if (clear && !cleared && (seen & kQueuedBits) != 0) {
    i = 0;
#if defined(__SSE2__)
    const __m128i keep = _mm_set1_epi64x(static_cast<long long>(~kQueuedBits));
    for (; i + 2 <= n; i += 2) {
      auto* at = reinterpret_cast<__m128i*>(&cells[i]);
      _mm_storeu_si128(at, _mm_and_si128(_mm_loadu_si128(at), keep));
    }
#endif
    for (; i < n; ++i) cells[i].queued = 0;
  }
  return (seen & kProtectedBits) != 0;
}

inline void AddBalls(Match& m, int index, int n, EventSink* sink) {
  PlayerState& p = m.players[index];
  p.balls += n;
  Report(sink, EventKind::kBallsChanged, 0, 0, p.seat, index, n);
}

}  // namespace

void CopyCells(Cell* dst, const Cell* src, int n) {
#if defined(QUARX_RULES_AVX2)
  if (n == kMaxCells && kHaveAvx2) {
    CopyCellsAvx2Full(dst, src);
    return;
  }
#endif
  std::memcpy(static_cast<void*>(dst), src, sizeof(Cell) * static_cast<size_t>(n));
}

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

// The random weights of RepeatCut::weight: per cell, for each ball in it,
// for its owner's seat, and for each entry queued for it.
struct Weights {
  uint32_t ball[kMaxCells], owner[kMaxCells], queued[kMaxCells];
};
constexpr Weights kWeights = [] {
  Weights w{};
  uint64_t x = 0x6a09e667f3bcc908ull;
  auto next = [&x] {  // splitmix64
    uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
  };
  for (int i = 0; i < kMaxCells; ++i) {
    w.ball[i] = next();
    w.owner[i] = next();
    w.queued[i] = next();
  }
  return w;
}();
constexpr uint32_t kLengthWeight = 0x2545f491u;

// ---- neighbour lists ----------------------------------------------------------------------

// The cells an explosion queues, in offset order, for every cell of one board
// shape under one movement system, with the column and row half of their
// queue entries: worked out once per shape and kept for the life of the
// program (never written after, so threads share them).
//
// Every cell also has the system's full number of slots (`slots`: four, or
// eight under "extended"): those past its count, off the board, name the
// cell itself and are left out of `live`. The chain's loop goes through all
// of them with no count to stop at (see ServeForMover).
struct Neighbours {
  uint8_t slots = 0;  // the system's neighbours per cell, 4 or 8
  uint8_t count[kMaxCells];
  uint8_t live[kMaxCells];  // bit j: slot j holds a neighbour (the first `count` slots)
  uint8_t at[kMaxCells][kMaxNeighbours];
  uint32_t place[kMaxCells][kMaxNeighbours];  // a queue entry holding only column and row
  uint32_t self[kMaxCells];                   // the same of the cell itself
  // The cell's own weights (kWeights), beside the lists so the loop needs
  // one base. The loop keeps the sum with the queue's length in it (SumKey),
  // so an entry's weight here has kLengthWeight added: `entryWeight` for the
  // cell's own entry, `slotWeight` for each slot's cell (0 past the count).
  uint32_t ballWeight[kMaxCells], ownerWeight[kMaxCells], entryWeight[kMaxCells];
  uint32_t slotWeight[kMaxCells][kMaxNeighbours];
};

uint32_t EntryWord(const QueueEntry& e) {
  uint32_t w;
  std::memcpy(&w, &e, sizeof w);
  return w;
}

// The word of an entry holding only its owner's seat and index: or-ed with a
// `place` or `self` word it is that cell's entry for the owner.
inline uint32_t OwnerWord(int seat, int index) {
  QueueEntry owner;
  owner.ownerSeat = static_cast<int8_t>(seat);
  owner.ownerIndex = static_cast<int8_t>(index);
  return EntryWord(owner);
}

// Four offsets as one word, to tell the lists apart in two compares.
struct FourOffsets {
  Offset o[4];
};
constexpr uint64_t OffsetsWord(const Offset* list) {
  return std::bit_cast<uint64_t>(FourOffsets{{list[0], list[1], list[2], list[3]}});
}
constexpr uint64_t kOriginalWord = OffsetsWord(kOriginalOffsets);
constexpr uint64_t kDiagonalWord = OffsetsWord(kDiagonalOffsets);
constexpr uint64_t kExtendedWords[2] = {OffsetsWord(kExtendedOffsets),
                                        OffsetsWord(kExtendedOffsets + 4)};

// Which of the three offset lists the match uses, or -1 for any other.
int StandardMovement(const Match& m) {
  uint64_t w[2];
  std::memcpy(w, m.offsets, sizeof w);
  static_assert(sizeof m.offsets == sizeof w);
  if (m.offsetCount == 4) {
    if (w[0] == kOriginalWord) return kOriginal;
    if (w[0] == kDiagonalWord) return kDiagonal;
  } else if (m.offsetCount == 8 && w[0] == kExtendedWords[0] && w[1] == kExtendedWords[1]) {
    return kExtended;
  }
  return -1;
}

// The lists of every shape met so far, by system, columns and rows.
std::atomic<const Neighbours*> gNeighbourTables[3][kMaxColumns][kMaxRows];

// The lists of a shape met for the first time, worked out into its slot (kept
// out of NeighboursOf, so the usual look-up saves no registers for it).
[[gnu::noinline, gnu::cold]] const Neighbours* BuildNeighbours(
    const Match& m, std::atomic<const Neighbours*>& slot) {
  auto* built = new Neighbours();
  built->slots = static_cast<uint8_t>(m.offsetCount);
  for (int row = 0; row < m.rows; ++row) {
    for (int column = 0; column < m.columns; ++column) {
      const int at = row * m.columns + column;
      int n = 0;
      for (int i = 0; i < m.offsetCount; ++i) {
        const int nc = column + m.offsets[i].dx, nr = row + m.offsets[i].dy;
        if (!m.onBoard(nc, nr)) continue;
        built->at[at][n] = static_cast<uint8_t>(nr * m.columns + nc);
        QueueEntry e;
        e.column = static_cast<int8_t>(nc);
        e.row = static_cast<int8_t>(nr);
        built->place[at][n] = EntryWord(e);
        ++n;
      }
      built->count[at] = static_cast<uint8_t>(n);
      built->live[at] = static_cast<uint8_t>((1u << n) - 1);
      for (int j = n; j < kMaxNeighbours; ++j) built->at[at][j] = static_cast<uint8_t>(at);
      for (int j = 0; j < n; ++j) {
        built->slotWeight[at][j] = kWeights.queued[built->at[at][j]] + kLengthWeight;
      }
      built->ballWeight[at] = kWeights.ball[at];
      built->ownerWeight[at] = kWeights.owner[at];
      built->entryWeight[at] = kWeights.queued[at] + kLengthWeight;
      QueueEntry self;
      self.column = static_cast<int8_t>(column);
      self.row = static_cast<int8_t>(row);
      built->self[at] = EntryWord(self);
    }
  }
  const Neighbours* expected = nullptr;
  if (!slot.compare_exchange_strong(expected, built, std::memory_order_acq_rel)) {
    delete built;  // another thread was first; its lists are the same
    return expected;
  }
  return built;
}

// The lists of the match's shape, or nullptr when its offsets are not one of
// the three systems (the chain then works them out per explosion).
const Neighbours* NeighboursOf(const Match& m) {
  const int kind = StandardMovement(m);
  if (kind < 0 || m.columns < 1 || m.rows < 1 || m.columns > kMaxColumns || m.rows > kMaxRows ||
      m.columns * m.rows > kMaxCells) {
    return nullptr;
  }
  std::atomic<const Neighbours*>& slot = gNeighbourTables[kind][m.columns - 1][m.rows - 1];
  if (const Neighbours* known = slot.load(std::memory_order_acquire)) return known;
  return BuildNeighbours(m, slot);
}

// ---- the chain --------------------------------------------------------------------------

// What a served arrival tells the repeat cut besides the queue left.
struct Tally {
  bool flagged = false;  // a cell was queued for the first time in the move
  uint32_t weight = 0;   // the change of RepeatCut::weight
};

// The key of a state for RepeatCut::MayRepeat.
inline uint32_t SumKey(uint32_t weight, int queueLength) {
  return weight + static_cast<uint32_t>(queueLength) * kLengthWeight;
}

// The chain's work on the queue alone, keeping *cellHash in step with every
// change of a cell's owner, owner index, count or queued flag.
int QueueOn(Match& match, ArrivalQueue& queue, int column, int row, int seat, int index, int mode,
            uint64_t* cellHash, Tally* tally) {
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
    tally->weight += kWeights.queued[at];
    if (!was.queued) {
      Cell now = was;
      now.queued = 1;
      n.queued = 1;
      hash ^= RepeatCut::CellKey(at, was) ^ RepeatCut::CellKey(at, now);
      tally->flagged = true;
    }
  }
  *cellHash = hash;
  return queue.size();
}

// Whether an explosion queues its neighbour `t`: not a cell queued earlier in
// the move that still holds balls, nor a protected one. Worked out as plain
// integers: written with && and ! the compiler branches on the board, and
// those branches guess wrong about as often as right.
[[gnu::always_inline]] inline uint32_t Takes(const Cell& t) {
  const uint32_t fresh = static_cast<uint32_t>(t.queued == 0);
  const uint32_t empty = static_cast<uint32_t>(t.count == 0);
  const uint32_t open = static_cast<uint32_t>(t.protectedBy == 0);
  return (fresh | empty) & open;
}

// An explosion's neighbour `t`: whether it is taken (Takes), flagging it when
// it is taken for the first time in the move (*flagged then becomes true).
// Nothing branches on the board.
[[gnu::always_inline]] inline bool TakeAndFlag(Cell& t, bool* flagged) {
  const int8_t queued = t.queued;
  const bool take = Takes(t) != 0;
  const bool first = take & (queued == 0);
  *flagged |= first;
  t.queued = static_cast<int8_t>(queued + first);
  return take;
}

// An explosion's queueing for the mover from the shape's lists, with no hash
// kept: every neighbour's entry is written, and counted only when it is
// taken, so nothing branches on the board.
[[gnu::always_inline]] inline void QueueFromLists(Match& match, ArrivalQueue& queue,
                                                  const Neighbours& nb, int at, int seat, int index,
                                                  Tally* tally) {
  const uint32_t ownerWord = OwnerWord(seat, index);
  queue.reserve(kMaxNeighbours);
  const int n = nb.count[at];
  bool flagged = false;
  uint32_t weight = 0;
  for (int j = 0; j < n; ++j) {
    const int target = nb.at[at][j];
    const bool take = TakeAndFlag(match.cells[target], &flagged);
    queue.pushUnhashed(ownerWord | nb.place[at][j], take);
    weight += kWeights.queued[target] & (0u - static_cast<uint32_t>(take));
  }
  tally->flagged |= flagged;
  tally->weight += weight;
}

// A ball for (seat, index) into the cell at `at`. With kHash, *cellHash keeps
// in step, keyBefore being the cell's key in it (the cell may have changed
// hands since without the hash hearing), and the queue's hash too.
template <bool kHash, bool kEvents>
[[gnu::always_inline]] inline int AddBallAt(Match& match, ArrivalQueue& queue, const Neighbours* nb,
                                            int column, int row, int at, int seat, int index,
                                            EventSink* sink, uint64_t* cellHash, uint64_t keyBefore,
                                            Tally* tally) {
  EventSink* const events = kEvents ? sink : nullptr;
  Cell& c = match.cells[at];
  const Cell was = c;
  if (was.owner == 0) {
    Cell now = was;
    now.owner = static_cast<int8_t>(seat);
    now.ownerIndex = static_cast<int8_t>(index);
    now.count = 1;
    c = now;
    if constexpr (kHash) *cellHash ^= keyBefore ^ RepeatCut::CellKey(at, now);
    tally->weight += kWeights.ball[at] * static_cast<uint32_t>(1 - was.count) +
                     kWeights.owner[at] * static_cast<uint32_t>(seat);
    AddScore(match, index, kBallScore, events);
    AddBalls(match, index, 1, events);
    Report(events, EventKind::kBallAdded, column, row, seat, index, 1, true);
    return 0;
  }
  if (was.count >= was.capacity) {
    AddBalls(match, was.ownerIndex, -std::min(was.capacity, was.count), events);
    Cell now = was;  // emptied and its protection lifted, as ResetCell does
    now.owner = 0;
    now.count = 0;
    now.protectedBy = 0;
    now.protectionLeft = 0;
    c = now;
    if constexpr (kHash) *cellHash ^= keyBefore ^ RepeatCut::CellKey(at, now);
    tally->weight -= kWeights.ball[at] * static_cast<uint32_t>(was.count) +
                     kWeights.owner[at] * static_cast<uint32_t>(was.owner);
    AddScore(match, index, kExplosionScore, events);
    const int queuedBefore = queue.size();
    if (!kHash && nb != nullptr) {
      QueueFromLists(match, queue, *nb, at, seat, index, tally);
    } else {
      uint64_t ignored = 0;
      QueueOn(match, queue, column, row, seat, index, kQueueForMover, kHash ? cellHash : &ignored,
              tally);
    }
    if constexpr (kEvents) {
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
    }
    return 1;
  }
  Cell now = was;
  ++now.count;
  c = now;
  if constexpr (kHash) *cellHash ^= keyBefore ^ RepeatCut::CellKey(at, now);
  tally->weight += kWeights.ball[at];
  const int owner = now.ownerIndex;
  AddBalls(match, owner, 1, events);
  AddScore(match, owner, kBallScore, events);
  Report(events, EventKind::kBallAdded, column, row, now.owner, owner, now.count);
  return 0;
}

// Serves the front arrival (a capture, then the ball, then the entry leaves
// the queue); returns the entries left. With kHash, the cells' and the
// queue's hashes keep in step.
template <bool kHash, bool kEvents>
[[gnu::always_inline]] inline int ServeFront(Match& match, ArrivalQueue& queue,
                                             const Neighbours* nb, EventSink* sink,
                                             uint64_t* cellHash, Tally* tally) {
  EventSink* const events = kEvents ? sink : nullptr;
  const QueueEntry e = queue[0];
  const int at = e.row * match.columns + e.column;
  Cell& c = match.cells[at];
  // The cell's key as the hash holds it, before a capture changes the owner.
  uint64_t keyBefore = 0;
  if constexpr (kHash) keyBefore = RepeatCut::CellKey(at, c);
  if (c.owner != 0 && c.owner != e.ownerSeat) {
    const int d = c.count;
    AddBalls(match, c.ownerIndex, -d, events);
    tally->weight += kWeights.owner[at] * static_cast<uint32_t>(e.ownerSeat - c.owner);
    c.owner = e.ownerSeat;
    c.ownerIndex = e.ownerIndex;
    AddBalls(match, e.ownerIndex, d, events);
    Report(events, EventKind::kCaptured, e.column, e.row, e.ownerSeat, e.ownerIndex, d);
  }
  AddBallAt<kHash, kEvents>(match, queue, nb, e.column, e.row, at, e.ownerSeat, e.ownerIndex, sink,
                            cellHash, keyBefore, tally);
  tally->weight -= kWeights.queued[at];
  if constexpr (kHash) {
    queue.popFront();
  } else {
    queue.popUnhashed();
  }
  return queue.size();
}

// ServeChain's loop while nobody watches and no state is hashed: what
// ServeFront<false, false> does, with the queue's ring and the sums kept in
// registers. Returns the arrivals served; *done when the chain has ended or
// been cut, otherwise the exact check has taken over (StartHashing) and the
// chain goes on hashed.
int ServeQuietly(Match& match, Chain& chain, const Neighbours& nb, int* hadChain, bool* done) {
  RepeatCut& cut = chain.repeats;
  ArrivalQueue& queue = chain.queue;
  ArrivalQueue::Ring r = queue.ring();
  const int columns = match.columns;
  Cell* const cells = match.cells;
  PlayerState* const players = match.players;
  uint32_t weight = cut.weight;
  for (int served = 1;; ++served) {
    const QueueEntry e = r.slots[r.head];
    const int seat = e.ownerSeat, index = e.ownerIndex;
    const int at = e.row * columns + e.column;
    Cell& c = cells[at];
    bool flagged = false;
    weight -= kWeights.queued[at];
    // A cell another seat holds is captured before the ball arrives; the
    // balls move with it (nothing moves when it is not captured, so the
    // players are written either way and nothing branches on it).
    const Cell before = c;
    const bool captured = (before.owner != 0) & (before.owner != seat);
    const int moved = captured ? before.count : 0;
    players[captured ? before.ownerIndex : index].balls -= moved;
    players[index].balls += moved;
    Cell was = before;
    was.owner = captured ? static_cast<int8_t>(seat) : before.owner;
    was.ownerIndex = captured ? static_cast<int8_t>(index) : before.ownerIndex;
    if (was.owner != 0 && was.count >= was.capacity) {
      weight += kWeights.owner[at] * static_cast<uint32_t>(was.owner - before.owner);
      players[was.ownerIndex].balls -= std::min(was.capacity, was.count);
      c.owner = 0;
      c.ownerIndex = was.ownerIndex;  // the capturer's, when it was captured
      c.count = 0;
      c.protectedBy = 0;
      c.protectionLeft = 0;
      weight -= kWeights.ball[at] * static_cast<uint32_t>(was.count) +
                kWeights.owner[at] * static_cast<uint32_t>(was.owner);
      PlayerState& p = players[index];
      p.gameScore += kExplosionScore;
      p.matchScore += kExplosionScore;
      // The neighbours for the mover: every entry written, counted only when
      // taken.
      if (r.count + 1 + kMaxNeighbours > r.mask + 1) {
        queue.put(r);
        queue.reserve(kMaxNeighbours + 1);
        r = queue.ring();
      }
      const uint32_t ownerWord = OwnerWord(seat, index);
      const int n = nb.count[at];
      for (int j = 0; j < n; ++j) {
        const int target = nb.at[at][j];
        const bool take = TakeAndFlag(cells[target], &flagged);
        const uint32_t word = ownerWord | nb.place[at][j];
        std::memcpy(static_cast<void*>(&r.slots[(r.head + r.count) & r.mask]), &word, sizeof word);
        r.count += take;
        weight += kWeights.queued[target] & (0u - static_cast<uint32_t>(take));
      }
    } else {
      // The ball: an empty cell becomes the seat's with one, a held one
      // gains one; either way its owner is the seat's now, and the ball
      // counts for the cell's owner.
      const bool empty = was.owner == 0;
      const int8_t count = empty ? int8_t{1} : static_cast<int8_t>(was.count + 1);
      const int8_t ownerIndex = empty ? static_cast<int8_t>(index) : was.ownerIndex;
      c.owner = static_cast<int8_t>(seat);
      c.ownerIndex = ownerIndex;
      c.count = count;
      weight += kWeights.ball[at] * static_cast<uint32_t>(count - was.count) +
                kWeights.owner[at] * static_cast<uint32_t>(seat - before.owner);
      PlayerState& p = players[ownerIndex];
      p.balls += 1;
      p.gameScore += kBallScore;
      p.matchScore += kBallScore;
    }
    r.head = (r.head + 1) & r.mask;
    --r.count;
    if (r.count == 0) {
      queue.put(r);
      cut.weight = weight;
      cut.Close();
      *done = true;
      return served;
    }
    if (cut.MayRepeat(SumKey(weight, static_cast<int>(r.count)), flagged)) {
      queue.put(r);
      cut.weight = weight;
      *done = cut.StartHashing(match, queue);
      if (*done) {
        ++cut.repeatsCut;
        chain.Clear();
      } else {
        *hadChain = 1;
      }
      return served;
    }
    *hadChain = 1;
  }
}

// How ServeForMover stopped.
enum class QuietEnd {
  kDone,     // the chain ended or was cut
  kHashing,  // the exact check took over (StartHashing), the chain goes on hashed
  kLeft,     // something it does not serve is next: ServeQuietly goes on from there
};

// A neighbour slot of an explosion, as TakeAndFlag, where bit 0 of `allowed`
// says whether the slot may take at all (a slot off the board, or any slot
// when the cell did not explode): a slot that may not is left as it was
// (its flag written back unchanged) and takes nothing.
[[gnu::always_inline]] inline uint32_t TakeAndFlagIf(Cell& t, uint32_t allowed, uint32_t* flagged) {
  const int8_t queued = t.queued;
  const uint32_t take = Takes(t) & allowed;
  const uint32_t first = take & static_cast<uint32_t>(queued == 0);
  *flagged |= first;
  t.queued = static_cast<int8_t>(queued + static_cast<int8_t>(first));
  return take;
}

// A cell's owner and owner index written as one 16-bit store.
[[gnu::always_inline]] inline void SetOwner(Cell& c, int8_t owner, int8_t ownerIndex) {
  static_assert(offsetof(Cell, ownerIndex) == offsetof(Cell, owner) + 1);
  const uint16_t pair =
      static_cast<uint16_t>(static_cast<uint8_t>(owner) | static_cast<uint8_t>(ownerIndex) << 8);
  std::memcpy(&c.owner, &pair, sizeof pair);
}

// ServeQuietly for the usual chain, a ball's: every entry is one player's
// (each explosion queues for the player whose ball set it off), so the loop
// keeps only cell numbers, in a ring of bytes on the stack, and the player's
// balls and score in registers until it stops. It serves arrivals while the
// queue fits the ring and while every cell of the player's seat it meets is
// also of the player's index (always, unless a caller gave two players one
// seat); at anything else it hands the queue back before touching the
// arrival (kLeft). Returns the arrivals served.
//
// The loop is shaped for the machine rather than told as the rules tell it.
// Everything it changes as it goes lives in locals written back once when it
// stops (handBack): the ring, the player's balls and score (one 64-bit
// number), the sum the repeat cut keys on (kept with the queue's length in
// it, so no multiply per arrival), and the record of sums. The cells, the
// players and the weights are reached from two bases (the match and the
// shape's lists), not from pointers of their own: GCC has too few registers
// for the loop as it is and spills what it cannot keep. An explosion goes
// through all `kSlots` slots of the system, those past the cell's count
// masked off, writing every slot's cell number to the ring and moving the
// tail on only for a slot that takes: the count as a loop bound was a
// branch guessed wrong. A capture is booked with masks for the same reason.
// Whether the cell explodes does keep its branch: a loop with none (every
// arrival through the slots, masked) ran a fifth slower, its extra
// instructions costing more than the wrong guesses it saved.
//
// With `clicked` (a cell number, not -1) the chain starts there instead: the
// player (seat, index) has dropped a ball on that cell of theirs, full, and
// the queue is empty with no stretch open. The explosion queues its
// neighbours straight into the ring, as AddBall would have queued them, and
// the stretch opens after it, as ServeChain would have opened it.
// Out of line: its own function gets the registers to itself.
template <int kSlots>
[[gnu::noinline]] int ServeForMover(Match& match, Chain& chain, const Neighbours& nb, int* hadChain,
                                    QuietEnd* end, int clicked, int8_t clickSeat,
                                    int8_t clickIndex) {
  static_assert(kSlots <= kMaxNeighbours);
  // The ring: room for the queues of nearly every chain (a full 11 x 7
  // board's longest chains queue some 150 entries; a longer one goes on in
  // ServeQuietly); the queue's own ring is never smaller. A place in it is
  // the low byte of a count, which costs nothing to take.
  constexpr uint32_t kRoom = 256;
  constexpr uint32_t kMost = kRoom - kMaxNeighbours;  // longest queue an arrival may start from
  static_assert(kMaxNeighbours <= kMost && kRoom == 256);
  ArrivalQueue& queue = chain.queue;
  RepeatCut& cut = chain.repeats;
  Cell* const cells = match.cells;
  PlayerState* const players = match.players;
  *end = QuietEnd::kLeft;
  uint8_t ring[kRoom];
  uint32_t length = 0;
  int8_t seat = clickSeat, index = clickIndex;
  if (clicked >= 0) {
    // Emptied and its protection lifted; the cell keeps its owner index
    // (written back with the owner as one store, as in the loop).
    Cell& c = cells[clicked];
    players[c.ownerIndex].balls -= std::min(c.capacity, c.count);
    SetOwner(c, 0, c.ownerIndex);
    c.count = 0;
    c.protectedBy = 0;
    c.protectionLeft = 0;
    players[index].gameScore += kExplosionScore;
    players[index].matchScore += kExplosionScore;
    // Every slot gone through, and its entry written, as in the loop below.
    const uint32_t live = nb.live[clicked];
    const uint32_t ownerWord = OwnerWord(seat, index);
    uint32_t flagged = 0;  // the stretch's record starts after this
    uint32_t words[kSlots] = {};
    for (int j = 0; j < kSlots; ++j) {
      const int target = nb.at[clicked][j];
      ring[length] = static_cast<uint8_t>(target);
      words[length] = ownerWord | nb.place[clicked][j];
      length += TakeAndFlagIf(cells[target], live >> j, &flagged);
    }
    if (length == 0) {
      *end = QuietEnd::kDone;
      return 0;
    }
    // OpenFor leaves room for kMaxNeighbours entries whatever the length.
    std::memcpy(static_cast<void*>(cut.OpenFor(match, length)), words, sizeof words);
  } else {
    length = static_cast<uint32_t>(queue.size());
    if (length == 0 || length > kMost) return 0;
    const QueueEntry front = queue[0];
    seat = front.ownerSeat;
    index = front.ownerIndex;
    if (seat == 0) return 0;
    const int columns = match.columns;
    for (uint32_t i = 0; i < length; ++i) {
      const QueueEntry e = queue[static_cast<int>(i)];
      if (e.ownerSeat != seat || e.ownerIndex != index) return 0;
      ring[i] = static_cast<uint8_t>(e.row * columns + e.column);
    }
  }
  // head counts the arrivals served by the loop; the place in the ring is
  // modulo kRoom (the low byte).
  uint32_t head = 0, tail = length;
  // The sum of the state as MayRepeat takes it (SumKey: the weight and the
  // queue's length together), kept as it changes.
  uint32_t key = SumKey(cut.weight, static_cast<int>(length));
  // The player's balls and score, not yet written, as one number: the score
  // times 2^32 plus the balls (which may fall below zero on the way), so one
  // add keeps both.
  int64_t tally = 0;
  RepeatCut::Sums sums = cut.sums();
  // The ring goes back into the queue, the player's fields into the match,
  // and, once more than one arrival was served, the mark that the move had a
  // chain (work was left after every arrival but the last).
  // `noted` arrivals were recorded in the sums (those that left work).
  auto handBack = [&](uint32_t served, uint32_t noted) __attribute__((always_inline)) {
    const uint32_t ownerWord = OwnerWord(seat, index);
    ArrivalQueue::Ring r = queue.ring();
    r.head = 0;
    r.count = tail - head;
    for (uint32_t i = 0; i < r.count; ++i) {
      const uint32_t word = ownerWord | nb.self[ring[static_cast<uint8_t>(head + i)]];
      std::memcpy(static_cast<void*>(&r.slots[i]), &word, sizeof word);
    }
    queue.put(r);
    const int balls = static_cast<int32_t>(static_cast<uint32_t>(tally));
    const int score = static_cast<int>((tally - balls) >> 32);
    PlayerState& p = players[index];
    p.balls += balls;
    p.gameScore += score;
    p.matchScore += score;
    cut.weight = key - (tail - head) * kLengthWeight;
    sums.arrivals += noted;
    cut.putSums(sums);
    if (served > 1) *hadChain = 1;
  };
  constexpr int64_t kBall = (int64_t{kBallScore} << 32) + 1;  // a ball added: +1 ball, +1 point
  // The player's seat and index side by side, as the stop below compares them.
  const uint32_t seatIndex =
      static_cast<uint32_t>(static_cast<uint8_t>(seat)) << 8 | static_cast<uint8_t>(index);
  for (;;) {
    const int at = ring[static_cast<uint8_t>(head)];
    // The cells and the players through the match, not through pointers of
    // their own: one register less for the loop to keep.
    Cell& c = match.cells[at];
    const int owner = c.owner, count = c.count;
    // Stops when the cell is the player's seat's under another index (see
    // above): the seats' difference in the high byte and the indexes' in the
    // low one, so one compare says "same seat, other index".
    const uint32_t pair = static_cast<uint32_t>(static_cast<uint8_t>(owner)) << 8 |
                          static_cast<uint8_t>(c.ownerIndex);
    if (__builtin_expect((pair ^ seatIndex) - 1 < 0xff, 0)) {
      handBack(head + 1, head);
      return static_cast<int>(head);
    }
    // A capture moves the cell's balls to the player (written either way:
    // nothing moves when it is not captured, and the index is kept in
    // range). Masks, not a choice: the compiler branched on it, and captures
    // come and go with the board.
    const int moved = count & -static_cast<int>((owner != 0) & (owner != seat));
    match.players[c.ownerIndex & (kMaxPlayers - 1)].balls -= moved;
    tally += moved;
    uint32_t flagged = 0;
    if (owner != 0 && count >= c.capacity) {
      // Stops when the queue might not fit the ring after it (the arrival
      // is left untouched for ServeQuietly).
      if (__builtin_expect(tail - head > kMost, 0)) {
        handBack(head + 1, head);
        return static_cast<int>(head);
      }
      // The cell's capacity of balls leaves with the explosion.
      const int capacity = c.capacity;
      // Emptied and its protection lifted; the cell keeps the player's index.
      // The owner and its index go in as one store, as below: the stop
      // above reads them as one, and a wide read of two narrow stores not
      // yet written waits for them.
      SetOwner(c, 0, index);
      c.count = 0;
      c.protectedBy = 0;
      c.protectionLeft = 0;
      key -= nb.ballWeight[at] * static_cast<uint32_t>(count) +
             nb.ownerWeight[at] * static_cast<uint32_t>(owner);
      tally += (int64_t{kExplosionScore} << 32) - std::min(capacity, count);
      // Every slot's number written, counted only when taken: a loop bound
      // of the cell's own count would be one more branch guessed wrong.
      const uint32_t live = nb.live[at];
#pragma GCC unroll 8
      for (int j = 0; j < kSlots; ++j) {
        const int target = nb.at[at][j];
        const uint32_t take = TakeAndFlagIf(match.cells[target], live >> j, &flagged);
        ring[static_cast<uint8_t>(tail)] = static_cast<uint8_t>(target);
        tail += take;
        key += nb.slotWeight[at][j] & (0u - take);
      }
      // A newly flagged cell starts the record of sums afresh.
      const uint64_t keep = uint64_t{0} - (flagged ^ 1u);
      sums.groups &= keep;
      sums.used &= static_cast<uint32_t>(keep);
    } else {
      // An empty cell becomes the player's with one ball, a held one gains one.
      const int now = owner == 0 ? 1 : count + 1;
      SetOwner(c, seat, index);
      c.count = static_cast<int8_t>(now);
      key += nb.ballWeight[at] * static_cast<uint32_t>(now - count) +
             nb.ownerWeight[at] * static_cast<uint32_t>(seat - owner);
      tally += kBall;
    }
    ++head;
    key -= nb.entryWeight[at];
    if (head == tail) {
      handBack(head, head - 1);
      cut.Close();
      *end = QuietEnd::kDone;
      return static_cast<int>(head);
    }
    if (sums.Note(key)) {
      handBack(head, head);
      if (cut.StartHashing(match, queue)) {
        ++cut.repeatsCut;
        chain.Clear();
        *end = QuietEnd::kDone;
      } else {
        *hadChain = 1;
        *end = QuietEnd::kHashing;
      }
      return static_cast<int>(head);
    }
  }
}

// The stretch of arrivals begins when the queue was empty (or its states
// forgotten); hashing, the queue's hash is brought up to date for it.
void OpenStretch(Match& match, Chain& chain) {
  RepeatCut& cut = chain.repeats;
  if (cut.open()) return;
  cut.Open(match, chain.queue);
  if (cut.hashing) chain.queue.rehash();
}

}  // namespace

int ServeArrival(Match& match, ArrivalQueue& queue, uint64_t* cellHash, EventSink* sink) {
  Tally tally;
  const Neighbours* nb = NeighboursOf(match);
  if (sink != nullptr) return ServeFront<true, true>(match, queue, nb, sink, cellHash, &tally);
  return ServeFront<true, false>(match, queue, nb, nullptr, cellHash, &tally);
}

int AddBall(Match& match, Chain& chain, int column, int row, int seat, int index,
            EventSink* sink) {
  Tally tally;
  const int at = row * match.columns + column;
  // Only an explosion needs the neighbour lists.
  const Cell& c = match.cells[at];
  const Neighbours* nb = c.owner != 0 && c.count >= c.capacity ? NeighboursOf(match) : nullptr;
  if (sink != nullptr) {
    return AddBallAt<false, true>(match, chain.queue, nb, column, row, at, seat, index, sink,
                                  nullptr, 0, &tally);
  }
  return AddBallAt<false, false>(match, chain.queue, nb, column, row, at, seat, index, nullptr,
                                 nullptr, 0, &tally);
}

int QueueNeighbours(Match& match, Chain& chain, int column, int row, int seat, int index,
                    int mode) {
  uint64_t ignored = 0;
  Tally tally;
  return QueueOn(match, chain.queue, column, row, seat, index, mode, &ignored, &tally);
}

int StepQueue(Match& match, Chain& chain, EventSink* sink) {
  if (chain.queue.empty()) return 0;
  OpenStretch(match, chain);
  RepeatCut& cut = chain.repeats;
  const QueueEntry e = chain.queue[0];
  const Neighbours* nb = NeighboursOf(match);
  Tally tally;
  int left = 0;
  bool repeat = false;
  if (cut.hashing) {
    left = ServeFront<true, true>(match, chain.queue, nb, sink, &cut.cellHash, &tally);
    repeat = left != 0 && cut.Repeats(match, chain.queue);
  } else {
    left = ServeFront<false, true>(match, chain.queue, nb, sink, nullptr, &tally);
    cut.weight += tally.weight;
    repeat = left != 0 && cut.MayRepeat(SumKey(cut.weight, left), tally.flagged) &&
             cut.StartHashing(match, chain.queue);
  }
  if (left == 0) {
    cut.Close();
  } else if (repeat) {
    ++chain.repeats.repeatsCut;
    chain.Clear();
    Report(sink, EventKind::kChainCut, e.column, e.row, e.ownerSeat, e.ownerIndex, 0);
    left = 0;
  }
  Report(sink, EventKind::kArrivalServed, e.column, e.row, e.ownerSeat, e.ownerIndex, left);
  return left;
}

// The hashed end of a chain nobody watches: every state checked exactly
// until the chain ends or is cut. `served` counts the arrival about to be
// served; returns the count after the last.
int ServeHashed(Match& match, Chain& chain, const Neighbours* nb, int* hadChain, int served) {
  RepeatCut& cut = chain.repeats;
  ArrivalQueue& queue = chain.queue;
  for (;; ++served) {
    Tally tally;
    if (ServeFront<true, false>(match, queue, nb, nullptr, &cut.cellHash, &tally) == 0) {
      cut.Close();
      return served;
    }
    if (cut.Repeats(match, queue)) {
      ++cut.repeatsCut;
      chain.Clear();
      return served;
    }
    *hadChain = 1;
  }
}

// ServeForMover for the system's number of slots.
inline int ServeMover(Match& match, Chain& chain, const Neighbours& nb, int* hadChain,
                      QuietEnd* end, int clicked, int8_t seat, int8_t index) {
  return nb.slots == kMaxNeighbours
             ? ServeForMover<kMaxNeighbours>(match, chain, nb, hadChain, end, clicked, seat, index)
             : ServeForMover<4>(match, chain, nb, hadChain, end, clicked, seat, index);
}

// The rest of a chain ServeForMover stopped short of its end (`end` is not
// kDone), after the `served` arrivals it served.
[[gnu::noinline]] int ServeOn(Match& match, Chain& chain, const Neighbours& nb, int* hadChain,
                              QuietEnd end, int served) {
  if (end == QuietEnd::kLeft) {
    bool done = false;
    served += ServeQuietly(match, chain, nb, hadChain, &done);
    if (done) return served;
  }
  return ServeHashed(match, chain, &nb, hadChain, served + 1);
}

// ServeChain when nobody watches, with the shape's lists (or nullptr)
// already looked up: the arrivals served without the calls and the event
// checks between them, unhashed while no state can repeat, then hashed to
// the end.
int ServeUnwatched(Match& match, Chain& chain, const Neighbours* nb, int* hadChain) {
  if (chain.queue.empty()) return 0;
  OpenStretch(match, chain);
  RepeatCut& cut = chain.repeats;
  ArrivalQueue& queue = chain.queue;
  int served = 1;
  if (!cut.hashing && nb != nullptr) {
    QuietEnd end = QuietEnd::kLeft;
    served = ServeMover(match, chain, *nb, hadChain, &end, -1, 0, 0);
    if (end == QuietEnd::kDone) return served;
    return ServeOn(match, chain, *nb, hadChain, end, served);
  }
  if (!cut.hashing) {
    for (;; ++served) {
      Tally tally;
      const int left = ServeFront<false, false>(match, queue, nb, nullptr, nullptr, &tally);
      cut.weight += tally.weight;
      if (left == 0) {
        cut.Close();
        return served;
      }
      if (cut.MayRepeat(SumKey(cut.weight, left), tally.flagged)) {
        if (cut.StartHashing(match, queue)) {
          ++cut.repeatsCut;
          chain.Clear();
          return served;
        }
        *hadChain = 1;
        ++served;
        break;
      }
      *hadChain = 1;
    }
  }
  return ServeHashed(match, chain, nb, hadChain, served);
}

// The usual move's chain, from the clicked explosion on: the cell `clicked`
// explodes for (seat, index) with the queue empty, no stretch open and
// nothing hashed (ServeForMover with `clicked`). Called from PlayMove
// straight, the rare rest out of line.
inline int ServeClicked(Match& match, Chain& chain, const Neighbours& nb, int* hadChain,
                        int clicked, int8_t seat, int8_t index) {
  QuietEnd end = QuietEnd::kLeft;
  const int served = ServeMover(match, chain, nb, hadChain, &end, clicked, seat, index);
  if (__builtin_expect(end == QuietEnd::kDone, 1)) return served;
  return ServeOn(match, chain, nb, hadChain, end, served);
}

int ServeChain(Match& match, Chain& chain, int* hadChain, EventSink* sink) {
  if (sink == nullptr) {
    if (chain.queue.empty()) return 0;
    return ServeUnwatched(match, chain, NeighboursOf(match), hadChain);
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

int LeaveGame(Match& match, int index, int current, EventSink* sink) {
  if (index >= 0 && index < match.playerCount && match.players[index].alive != 0) {
    const int n = match.columns * match.rows;
    int removed = 0;
    for (int i = 0; i < n; ++i) {
      Cell& c = match.cells[i];
      if (c.owner == 0 || c.ownerIndex != index) continue;
      removed += c.count;
      c.owner = 0;
      c.count = 0;
      c.protectedBy = 0;
      c.protectionLeft = 0;
    }
    if (removed != 0) AddBalls(match, index, -removed, sink);
    match.players[index].balls = 0;
    Eliminate(match, index, sink);
  }
  if (NextPlayer(match, -1) < 0) return -1;
  if (current >= 0 && current < match.playerCount && match.players[current].alive != 0) {
    return current;
  }
  return NextPlayer(match, current);
}

int NextPlayer(const Match& match, int current) {
  const int n = match.playerCount;
  if (current >= 0 && current < n) {
    // The usual case, without a count of the living or a division: the
    // first living player after current, when current or another after it
    // lives too (two living players at least).
    for (int step = 1; step < n; ++step) {
      const int i = current + step < n ? current + step : current + step - n;
      if (match.players[i].alive == 0) continue;
      if (match.players[current].alive != 0) return i;
      for (int more = step + 1; more < n; ++more) {
        const int j = current + more < n ? current + more : current + more - n;
        if (match.players[j].alive != 0) return i;
      }
      return -1;
    }
    return -1;
  }
  int living = 0;
  for (int i = 0; i < n; ++i) living += match.players[i].alive != 0;
  if (living < 2 || n == 0) return -1;
  for (int step = 1; step <= n; ++step) {
    const int i = ((current + step) % n + n) % n;
    if (i == current) return -1;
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
  // When the game goes on the queued flags are cleared (who plays next
  // depends on the players only), and the protections count down. The flags
  // go in a pass over the cells as words, which also finds whether any
  // cell is protected (a move with a chain writes them in that same pass);
  // most moves leave none protected, and only then are cells taken apart.
  // Most moves pass to the very next player, both alive: that is decided
  // here, without the call, and without a branch on where the seats wrap
  // round (with two players it goes one way and the other, move by move).
  int next = -1;
  if (current >= 0 && current < match.playerCount) {
    const int after = (current + 1) & -static_cast<int>(current + 1 < match.playerCount);
    const bool plain = (after != current) & (match.players[current].alive != 0) &
                       (match.players[after].alive != 0);
    next = plain ? after : NextPlayer(match, current);
  } else {
    next = NextPlayer(match, current);
  }
  const int n = match.columns * match.rows;
  if (ClearFlagsFindProtected(match.cells, n, next >= 0, hadChain == 1)) {
    for (int i = 0; i < n; ++i) {
      Cell& c = match.cells[i];
      if (c.protectedBy == 0) continue;
      --c.protectionLeft;
      if (c.protectionLeft <= 0) c.protectedBy = 0;
    }
  }
  // The chain's memory goes with the move even when the game has ended: a
  // searcher plays other moves with the same chain next.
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
  if (weapon < 0 && sink == nullptr) {
    // A ball nobody watches, as PlayCell, AddBall and ServeChain would play
    // it, without their calls: a ball into an empty cell or a held one that
    // is not full sets off no chain; a full one explodes, and its chain is
    // served with the same look-up of the neighbour lists.
    if (!match.onBoard(column, row)) return o;
    p.lastColumn = column;
    p.lastRow = row;
    Cell& cell = match.at(column, row);
    if ((cell.owner != 0 && cell.owner != p.seat) || cell.protectedBy != 0) return o;
    o.result = kMoveBall;
    const Neighbours* nb = nullptr;
    bool looked = false;
    if (cell.owner == 0) {
      cell.owner = static_cast<int8_t>(p.seat);
      cell.ownerIndex = static_cast<int8_t>(p.index);
      cell.count = 1;
      PlayerState& q = match.players[p.index];
      q.gameScore += kBallScore;
      q.matchScore += kBallScore;
      q.balls += 1;
    } else if (cell.count < cell.capacity) {
      ++cell.count;
      PlayerState& q = match.players[cell.ownerIndex];
      q.balls += 1;
      q.gameScore += kBallScore;
      q.matchScore += kBallScore;
    } else {
      // The explosion and its chain share one look-up of the lists; the
      // usual move (nothing left over from before it) goes straight into
      // the chain's loop, its queue never written out.
      nb = NeighboursOf(match);
      if (nb != nullptr && p.seat != 0 && chain.queue.empty() && !chain.repeats.open() &&
          !chain.repeats.hashing) {
        o.served = ServeClicked(match, chain, *nb, &o.hadChain, row * match.columns + column,
                                static_cast<int8_t>(p.seat), static_cast<int8_t>(p.index));
        o.next = FinishMove(match, chain, current, o.hadChain, nullptr);
        return o;
      }
      looked = true;
      Tally tally;
      AddBallAt<false, false>(match, chain.queue, nb, column, row, row * match.columns + column,
                              p.seat, p.index, nullptr, nullptr, 0, &tally);
    }
    if (!chain.queue.empty()) {
      o.served = ServeUnwatched(match, chain, looked ? nb : NeighboursOf(match), &o.hadChain);
    }
    o.next = FinishMove(match, chain, current, o.hadChain, nullptr);
    return o;
  }
  if (weapon >= 0 && (!match.options.weapons || !SelectWeapon(match, current, weapon))) return o;
  o.result = PlayCell(match, chain, current, column, row, sink);
  p.selectedWeapon = -1;
  if (o.result == kMoveIgnored) return o;
  o.served = ServeChain(match, chain, &o.hadChain, sink);
  o.next = FinishMove(match, chain, current, o.hadChain, sink);
  return o;
}

}  // namespace quarx::rules
