// Speed of the rules library without a window: one served arrival with the
// repeat check, the longest chains a full 11 x 7 board gives under each
// movement system (the drop on every cell tried), whole random games through
// the replay tool's move routine, and what a searcher does: one move (a click
// and its whole chain) on a mid-game position, a random 2-player playout from
// the empty board, and a copy of the match state.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUARX_BENCH_AVX2 1
#endif

#include "game/rules/replay.h"
#include "game/rules/rules.h"

namespace {

using quarx::TReplay;
namespace rules = quarx::rules;

// Seat 2 takes the bottom-right corner; seat 1 fills every other cell to the
// brim while seat 2 skips.
void FillBoard(TReplay& replay, int system) {
  replay.system = system;
  quarx::ReplayNewGame(replay, 1);
  quarx::ReplayDrop(replay, 10, 6);
  const rules::Match& b = replay.match;
  for (int r = 0; r < b.rows; ++r) {
    for (int c = 0; c < b.columns; ++c) {
      if (c == 10 && r == 6) continue;
      for (int k = 0; k < b.at(c, r).capacity; ++k) {
        quarx::ReplayDrop(replay, c, r);
        quarx::ReplaySkip(replay);
      }
    }
  }
}

// The drop on a full board that gives the longest chain, and its length.
struct LongestChain {
  int column = 0, row = 0, arrivals = 0;
};
LongestChain FindLongest(int system) {
  LongestChain best;
  for (int r = 0; r < 7; ++r) {
    for (int c = 0; c < 10; ++c) {
      TReplay replay;
      FillBoard(replay, system);
      const int served = quarx::ReplayDrop(replay, c, r).served;
      if (served > best.arrivals) best = {c, r, served};
    }
  }
  return best;
}

// One move on the full board: the drop that gives the longest chain, served
// to its end (or to the repeat cut under "original").
void BM_FullBoardChain(benchmark::State& state) {
  const int system = static_cast<int>(state.range(0));
  const LongestChain longest = FindLongest(system);
  TReplay filled;
  FillBoard(filled, system);
  rules::Chain chain;
  size_t storeBytes = 0;
  for (auto _ : state) {
    rules::Match match = filled.match;
    chain.Clear();
    rules::PlayCell(match, chain, filled.current, longest.column, longest.row);
    int hadChain = 0;
    benchmark::DoNotOptimize(rules::ServeChain(match, chain, &hadChain));
    storeBytes = chain.repeats.StoreCapacity();
  }
  state.counters["arrivals"] = longest.arrivals;
  state.counters["column"] = longest.column;
  state.counters["row"] = longest.row;
  state.counters["store_KiB"] = static_cast<double>(storeBytes) / 1024.0;
  state.counters["per_arrival_us"] =
      benchmark::Counter(static_cast<double>(longest.arrivals) * state.iterations() / 1e6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FullBoardChain)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One served arrival on a long chain, the repeat check included.
void BM_StepQueue(benchmark::State& state) {
  TReplay replay;
  FillBoard(replay, rules::kOriginal);
  rules::Match& match = replay.match;
  rules::PlayCell(match, replay.chain, replay.current, 5, 3);
  const rules::Match snapshot = match;
  const rules::Chain chainSnapshot = replay.chain;
  int steps = 0;
  for (auto _ : state) {
    if (rules::StepQueue(match, replay.chain) == 0) {
      state.PauseTiming();
      match = snapshot;
      replay.chain = chainSnapshot;
      state.ResumeTiming();
    }
    ++steps;
  }
  benchmark::DoNotOptimize(steps);
}
BENCHMARK(BM_StepQueue)->Unit(benchmark::kMicrosecond);

// Random legal games, as the rules' property test plays them, through the
// replay tool's routines (what quarx-replay does per line, without the text).
// One game: 11 x 7 (the replay's default screen), weapons on but never used,
// the movement system going round original, diagonal, extended from game to
// game and 2, 3, 4 players every three games, a random first player; at most
// 5000 moves. Every move a roll of 0-99: below 5 the player skips; after move
// 300 a player other than the leader (the first of those holding the most
// balls) also skips below 60 (the games end); otherwise a uniformly drawn
// cell the player may drop on: after move 300 one next to an enemy cell when
// there is any, else below 50 one of the player's full cells when there is
// any, else any. A player with no cell to drop on skips.
//
// The picking must cost little beside the rules. Before move 301, when any
// cell will do (a roll of 50 or more), a cell is first drawn the cheap way:
// a cell of the board at random, taken when the player may drop on it, up to
// eight draws; that is a uniform draw among those cells (most of the board
// early on). Otherwise (those draws all missed, a full cell is wanted, or
// after move 300) the draw is made among bits: the cells the player may drop
// on, its full ones and the enemy's are bits of a 128-bit word, worked out
// from the picker's own record of the board (BoardBits: the cells of each
// seat, the full ones, the protected ones); "next to an enemy" is the enemy
// bits shifted by each neighbour offset; the draw among the bits is again
// uniform. That record is kept from the moves: a drop that served no
// arrival changed its own cell alone, which is read again; after a chain the
// board is scanned, sixteen cells at a time, but only when a draw among the
// bits is next wanted. So every choice is uniform among the cells its rule
// allows, as the scanning picker below makes it; only the draws that lead
// there differ. The leader is looked for only when it matters (after move
// 300, a roll from 5 to 59). A small xorshift draws. The games are the same
// ones, draw for draw, as when the board was scanned for every such draw.
__extension__ typedef unsigned __int128 Bits;

struct Draw {
  uint64_t s;
  uint32_t Next() {  // xorshift64*
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return static_cast<uint32_t>((s * 0x2545f4914f6cdd1dull) >> 32);
  }
  // Uniform below n (n > 0), by multiply and shift.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>((static_cast<uint64_t>(Next()) * n) >> 32); }
};

// Bits set in a word, without the library call a build for any x86-64 makes
// of __builtin_popcountll.
inline int PopCount64(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

int PopCount(Bits b) {
  return PopCount64(static_cast<uint64_t>(b)) + PopCount64(static_cast<uint64_t>(b >> 64));
}

// The position of the k-th set bit of every byte value (k from 0).
struct SelectTable {
  uint8_t at[256][8];
};
constexpr SelectTable kSelect = [] {
  SelectTable t{};
  for (int v = 0; v < 256; ++v) {
    int k = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (v & (1 << bit)) t.at[v][k++] = static_cast<uint8_t>(bit);
    }
  }
  return t;
}();

// The position of the n-th set bit (from 0), n < PopCount(b), without a
// loop: the set bits of each byte and of the bytes below it summed in one
// word, the byte that holds the bit found by comparing all eight sums at
// once, and the bit within it looked up.
int NthBit(Bits b, int n) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  uint64_t w = static_cast<uint64_t>(b);
  int base = 0;
  const int low = PopCount64(w);
  if (n >= low) {
    n -= low;
    w = static_cast<uint64_t>(b >> 64);
    base = 64;
  }
  uint64_t sums = w - ((w >> 1) & 0x5555555555555555ull);
  sums = (sums & 0x3333333333333333ull) + ((sums >> 2) & 0x3333333333333333ull);
  sums = ((sums + (sums >> 4)) & 0x0f0f0f0f0f0f0f0full) * kOnes;  // byte k: bits in bytes 0..k
  // A byte's high bit stays set when its sum exceeds n (sums are at most 64,
  // so no byte borrows from the next); the bytes below the bit's byte are
  // those whose bit went.
  const uint64_t above = ((sums | kHigh) - static_cast<uint64_t>(n + 1) * kOnes) & kHigh;
  const int byte = 8 - static_cast<int>((((above >> 7) * kOnes) >> 56));
  const int before = byte == 0 ? 0 : static_cast<int>((sums >> (8 * byte - 8)) & 0xff);
  return base + 8 * byte + kSelect.at[(w >> (8 * byte)) & 0xff][n - before];
}

// A cell that `wanted` takes, drawn uniformly: a cell of the board at
// random, up to `tries` times; -1 when every draw missed.
template <class Wanted>
int DrawCell(Draw& draw, const rules::Match& g, int tries, Wanted wanted) {
  const uint32_t n = static_cast<uint32_t>(g.columns * g.rows);
  for (int t = 0; t < tries; ++t) {
    const int at = static_cast<int>(draw.Below(n));
    if (wanted(g.cells[at])) return at;
  }
  return -1;
}

struct CellBits {
  Bits drops = 0;  // empty, or the player's own, and not protected
  Bits full = 0;   // of those, the player's own holding all they can
  Bits enemy = 0;  // another player's
};

// The board as the picker needs it, as bits: the cells of each seat, the
// cells holding all they can, the protected ones. Built by a scan of the
// board, then kept from the moves: a drop that served no arrival changed
// only its own cell (a ball added to an empty or an own cell: no explosion,
// as an explosion always queues a neighbour on this board with nothing
// protected and no flag left from the move before), so that cell is read
// again; a move with a chain may have changed any cell, so the board is
// scanned. A skip changes no cell here: protections are all that a move's
// end changes on the board, and no weapon is ever used.
struct BoardBits {
  Bits seat[rules::kMaxPlayers + 1] = {};  // by owner's seat; [0] unused
  Bits full = 0;
  Bits guarded = 0;
  Bits occupied = 0;  // held by any seat
  Bits board = 0;     // every cell of the board

  void Clear(const rules::Match& g) {
    *this = BoardBits();
    const int n = g.columns * g.rows;
    board = n >= 128 ? ~static_cast<Bits>(0) : (static_cast<Bits>(1) << n) - 1;
  }
  // A ball of `mySeat` went into the cell at `at`, which was empty or its own
  // and not protected, and set off nothing: the cell is the seat's now, and
  // may have become full.
  void Dropped(const rules::Match& g, int at, int mySeat) {
    const Bits bit = static_cast<Bits>(1) << at;
    const rules::Cell& c = g.cells[at];
    seat[mySeat] |= bit;
    occupied |= bit;
    full |= c.count == c.capacity ? bit : 0;
  }
  // What the player of `mySeat` may do.
  CellBits For(int mySeat) const {
    CellBits b;
    b.enemy = occupied & ~seat[mySeat];
    b.drops = board & ~b.enemy & ~guarded;
    b.full = seat[mySeat] & full & ~guarded;
    return b;
  }
  void Scan(const rules::Match& g);
};

// The cells from `first` to n, one at a time.
[[maybe_unused]] void ScanTail(const rules::Cell* cells, int first, int n, BoardBits* b) {
  for (int i = first; i < n; ++i) {
    const rules::Cell& c = cells[i];
    const Bits bit = static_cast<Bits>(1) << i;
    if (c.owner > 0 && c.owner <= rules::kMaxPlayers) b->seat[c.owner] |= bit;
    if (c.owner != 0 && c.count == c.capacity) b->full |= bit;
    if (c.protectedBy != 0) b->guarded |= bit;
  }
}

#if defined(__SSE2__)
namespace {
// The scan's bits of the first 16 * blocks cells (cells past the board
// included: the caller drops their bits). Always inlined, so the usual board
// gets a copy with its block count known, its loop laid out in full and
// every shift a constant.
[[gnu::always_inline]] inline void ScanBlocks(const char* base, int blocks, uint64_t (*seats)[2],
                                              uint64_t* fulls, uint64_t* guards) {
  const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 5
  for (int block = 0; block < blocks; ++block) {
    __m128i v[8], w[8];
    // Unrolled, so the vectors stay in registers rather than going through
    // the stack between the rounds.
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 128 * block + 16 * k));
    }
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
      w[2 * i] = _mm_unpacklo_epi8(v[i], v[i + 4]);
      w[2 * i + 1] = _mm_unpackhi_epi8(v[i], v[i + 4]);
    }
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
      v[2 * i] = _mm_unpacklo_epi8(w[i], w[i + 4]);
      v[2 * i + 1] = _mm_unpackhi_epi8(w[i], w[i + 4]);
    }
    // Byte k of the even cells and byte k + 1 of them, and the same of the odd ones.
    const __m128i even01 = _mm_unpacklo_epi8(v[0], v[4]), even23 = _mm_unpackhi_epi8(v[0], v[4]);
    const __m128i even45 = _mm_unpacklo_epi8(v[1], v[5]);
    const __m128i odd01 = _mm_unpacklo_epi8(v[2], v[6]), odd23 = _mm_unpackhi_epi8(v[2], v[6]);
    const __m128i odd45 = _mm_unpacklo_epi8(v[3], v[7]);
    const __m128i owner = _mm_unpacklo_epi8(even01, odd01);
    const __m128i count = _mm_unpacklo_epi8(even23, odd23);
    const __m128i capacity = _mm_unpacklo_epi8(even45, odd45);
    const __m128i guard = _mm_unpackhi_epi8(even45, odd45);
    const __m128i full = _mm_andnot_si128(_mm_cmpeq_epi8(owner, zero), _mm_cmpeq_epi8(count, capacity));
    const int half = block >> 2, shift = 16 * (block & 3);
    auto put = [&](uint64_t* to, uint32_t bits) { to[half] |= static_cast<uint64_t>(bits) << shift; };
#pragma GCC unroll 4
    for (int s = 0; s < rules::kMaxPlayers; ++s) {
      put(seats[s], static_cast<uint32_t>(
                        _mm_movemask_epi8(_mm_cmpeq_epi8(owner, _mm_set1_epi8(static_cast<char>(s + 1))))));
    }
    put(fulls, static_cast<uint32_t>(_mm_movemask_epi8(full)));
    put(guards, ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(guard, zero))) & 0xffffu);
  }
}

#if defined(QUARX_BENCH_AVX2)
// ScanBlocks with 32-byte vectors, for machines that have them: each vector
// holds two cells of the first sixteen in its low half and the same two of
// the next sixteen in its high half, so the same rounds of interleaving
// (which stay within each half) turn 32 cells round at once and a mask move
// gives 32 bits in cell order. The usual board: two such blocks and one of
// sixteen.
//
// The board's bits are put together straight from the masks (the first 64
// cells whole, the last thirteen cut from the third block's sixteen), not
// gathered word by word on the stack and cut to the board after.
[[gnu::target("avx2")]] void ScanUsualAvx2(const char* base, BoardBits* b) {
  static_assert(rules::kMaxCells > 64 && rules::kMaxCells <= 80);
  uint32_t seats[2][rules::kMaxPlayers], fulls[2], guards[2];
  const __m256i zero = _mm256_setzero_si256();
#pragma GCC unroll 2
  for (int block = 0; block < 2; ++block) {
    const char* const at = base + 256 * block;
    __m256i v[8], w[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      v[k] = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 128 + 16 * k)), 1);
    }
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
      w[2 * i] = _mm256_unpacklo_epi8(v[i], v[i + 4]);
      w[2 * i + 1] = _mm256_unpackhi_epi8(v[i], v[i + 4]);
    }
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
      v[2 * i] = _mm256_unpacklo_epi8(w[i], w[i + 4]);
      v[2 * i + 1] = _mm256_unpackhi_epi8(w[i], w[i + 4]);
    }
    const __m256i even01 = _mm256_unpacklo_epi8(v[0], v[4]), even23 = _mm256_unpackhi_epi8(v[0], v[4]);
    const __m256i even45 = _mm256_unpacklo_epi8(v[1], v[5]);
    const __m256i odd01 = _mm256_unpacklo_epi8(v[2], v[6]), odd23 = _mm256_unpackhi_epi8(v[2], v[6]);
    const __m256i odd45 = _mm256_unpacklo_epi8(v[3], v[7]);
    const __m256i owner = _mm256_unpacklo_epi8(even01, odd01);
    const __m256i count = _mm256_unpacklo_epi8(even23, odd23);
    const __m256i capacity = _mm256_unpacklo_epi8(even45, odd45);
    const __m256i guard = _mm256_unpackhi_epi8(even45, odd45);
    const __m256i full =
        _mm256_andnot_si256(_mm256_cmpeq_epi8(owner, zero), _mm256_cmpeq_epi8(count, capacity));
#pragma GCC unroll 4
    for (int s = 0; s < rules::kMaxPlayers; ++s) {
      seats[block][s] = static_cast<uint32_t>(_mm256_movemask_epi8(
          _mm256_cmpeq_epi8(owner, _mm256_set1_epi8(static_cast<char>(s + 1)))));
    }
    fulls[block] = static_cast<uint32_t>(_mm256_movemask_epi8(full));
    guards[block] = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(guard, zero)));
  }
  // Cells 64 to 79, of which the board's are the first kMaxCells - 64.
  uint64_t high[rules::kMaxPlayers][2] = {}, highFull[2] = {}, highGuard[2] = {};
  ScanBlocks(base + 512, 1, high, highFull, highGuard);
  constexpr uint64_t kOnBoard = (uint64_t{1} << (rules::kMaxCells - 64)) - 1;
  auto bits = [](uint32_t first, uint32_t second, uint64_t third) {
    return static_cast<Bits>(third & kOnBoard) << 64 |
           (static_cast<uint64_t>(second) << 32 | first);
  };
  Bits occupied = 0;
  for (int s = 0; s < rules::kMaxPlayers; ++s) {
    b->seat[s + 1] = bits(seats[0][s], seats[1][s], high[s][0]);
    occupied |= b->seat[s + 1];
  }
  b->occupied = occupied;
  b->full = bits(fulls[0], fulls[1], highFull[0]);
  b->guarded = bits(guards[0], guards[1], highGuard[0]);
}

// Whether the machine running the benchmark has AVX2, asked once.
const bool kBenchHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif
}  // namespace

// Sixteen cells (128 bytes, read as eight vectors of two cells) at a time:
// four rounds of byte interleaving turn them round into one vector per
// field, the cells in order (owner at byte 0, count 2, capacity 4,
// protectedBy 5); a compare per field and one mask move per kind give
// sixteen bits. The last block reads past the board into the rest of the
// match (the players), and those bits are dropped at the end (the board's
// mask), not block by block.
void BoardBits::Scan(const rules::Match& g) {
  static_assert(sizeof(rules::Cell) == 8 && offsetof(rules::Cell, owner) == 0 &&
                offsetof(rules::Cell, count) == 2 && offsetof(rules::Cell, capacity) == 4 &&
                offsetof(rules::Cell, protectedBy) == 5);
  static_assert(offsetof(rules::Match, cells) + 80 * sizeof(rules::Cell) <= sizeof(rules::Match));
  const int n = g.columns * g.rows;
  const char* const base = reinterpret_cast<const char*>(&g) + offsetof(rules::Match, cells);
  // Sixteen bits a block, shifted into the masks' 64-bit halves (put
  // together in registers: a wide read of narrow stores would stall).
#if defined(QUARX_BENCH_AVX2)
  if (n == rules::kMaxCells && kBenchHasAvx2) {
    ScanUsualAvx2(base, this);
    return;
  }
#endif
  uint64_t seats[rules::kMaxPlayers][2] = {}, fulls[2] = {}, guards[2] = {};
  constexpr int kUsualBlocks = (rules::kMaxCells + 15) / 16;
  if (n == rules::kMaxCells) {
    ScanBlocks(base, kUsualBlocks, seats, fulls, guards);
  } else {
    ScanBlocks(base, (n + 15) / 16, seats, fulls, guards);
  }
  auto bits = [this](const uint64_t* w) { return (static_cast<Bits>(w[1]) << 64 | w[0]) & board; };
  occupied = 0;
  for (int s = 0; s < rules::kMaxPlayers; ++s) {
    seat[s + 1] = bits(seats[s]);
    occupied |= seat[s + 1];
  }
  full = bits(fulls);
  guarded = bits(guards);
}
#else
void BoardBits::Scan(const rules::Match& g) {
  const Bits all = board;
  *this = BoardBits();
  board = all;
  ScanTail(g.cells, 0, g.columns * g.rows, this);
  occupied = seat[1] | seat[2] | seat[3] | seat[4];
}
#endif

// The cells with an enemy cell among their neighbours.
struct Neighbourhood {
  int count = 0;
  int shift[rules::kMaxNeighbours];  // cell index of the neighbour minus the cell's
  Bits keep[rules::kMaxNeighbours];  // the cells whose neighbour this way is on the board
  uint8_t column[rules::kMaxCells], row[rules::kMaxCells];  // of each cell (no division per move)
  explicit Neighbourhood(const rules::Match& g) {
    for (int i = 0; i < g.columns * g.rows; ++i) {
      column[i] = static_cast<uint8_t>(i % g.columns);
      row[i] = static_cast<uint8_t>(i / g.columns);
    }
    count = g.offsetCount;
    for (int k = 0; k < count; ++k) {
      shift[k] = g.offsets[k].dy * g.columns + g.offsets[k].dx;
      keep[k] = 0;
      for (int r = 0; r < g.rows; ++r) {
        for (int c = 0; c < g.columns; ++c) {
          if (g.onBoard(c + g.offsets[k].dx, r + g.offsets[k].dy)) {
            keep[k] |= static_cast<Bits>(1) << (r * g.columns + c);
          }
        }
      }
    }
  }
  Bits NextTo(Bits cells) const {
    Bits near = 0;
    for (int k = 0; k < count; ++k) {
      const Bits moved = shift[k] >= 0 ? cells >> shift[k] : cells << -shift[k];
      near |= moved & keep[k];
    }
    return near;
  }
};

void BM_RandomGames(benchmark::State& state) {
  Draw draw{0x9e3779b97f4a7c15ull};
  long long games = 0, moves = 0, skips = 0, arrivals = 0, hashed = 0, scans = 0;
  // One replay for all games, as quarx-replay keeps one for a script of
  // many: each game builds its match afresh (the settings change), and the
  // replay's storage is reused.
  TReplay replay;
  const rules::Match& g = replay.match;
  std::unique_ptr<Neighbourhood> around[3];
  BoardBits bits;
  for (auto _ : state) {
    replay.built = false;
    replay.system = static_cast<int>(games % 3);
    replay.playerCount = 2 + static_cast<int>((games / 3) % 3);
    quarx::ReplayNewGame(replay,
                         static_cast<int>(draw.Below(static_cast<uint32_t>(replay.playerCount))));
    if (!around[replay.system]) around[replay.system] = std::make_unique<Neighbourhood>(g);
    const Neighbourhood& near = *around[replay.system];
    bits.Clear(g);
    bool stale = false;  // a chain has been served since the last scan
    for (int move = 1; move <= 5000 && !replay.over; ++move) {
      const rules::PlayerState& p = g.players[replay.current];
      const int roll = static_cast<int>(draw.Below(100));
      ++moves;
      const bool late = move > 300;
      bool plays = roll >= 5;
      if (plays && late && roll < 60) {  // only the leader plays on
        int leader = 0;
        for (int i = 1; i < g.playerCount; ++i) {
          if (g.players[i].balls > g.players[leader].balls) leader = i;
        }
        plays = replay.current == leader;
      }
      int at = -1;
      if (plays) {
        if (!late && roll >= 50) {
          const int8_t seat = static_cast<int8_t>(p.seat);
          at = DrawCell(draw, g, 8, [seat](const rules::Cell& c) {
            return (c.owner == 0 || c.owner == seat) && c.protectedBy == 0;
          });
        }
        if (at < 0) {
          if (stale) {
            bits.Scan(g);
            stale = false;
            ++scans;
          }
          const CellBits b = bits.For(p.seat);
          Bits from = 0;
          if (late) from = b.drops & near.NextTo(b.enemy);
          if (from == 0) from = roll < 50 && b.full != 0 ? b.full : b.drops;
          if (from != 0) {
            at = NthBit(from, static_cast<int>(draw.Below(static_cast<uint32_t>(PopCount(from)))));
          }
        }
      }
      if (at < 0) {
        ++skips;
        quarx::ReplaySkip(replay);
        continue;
      }
      const int served = quarx::ReplayDrop(replay, near.column[at], near.row[at]).served;
      arrivals += served;
      if (served != 0) {
        stale = true;
      } else if (!stale) {
        bits.Dropped(g, at, p.seat);
      }
    }
    ++games;
  }
  hashed = replay.chain.repeats.hashingStarts;
  state.counters["hashed_moves_per_game"] =
      static_cast<double>(hashed) / static_cast<double>(games);
  state.counters["games_per_s"] =
      benchmark::Counter(static_cast<double>(games), benchmark::Counter::kIsRate);
  state.counters["moves_per_game"] = static_cast<double>(moves) / static_cast<double>(games);
  state.counters["skips_per_game"] = static_cast<double>(skips) / static_cast<double>(games);
  state.counters["arrivals_per_game"] = static_cast<double>(arrivals) / static_cast<double>(games);
  state.counters["scans_per_game"] = static_cast<double>(scans) / static_cast<double>(games);
}
BENCHMARK(BM_RandomGames)->Iterations(10000)->Unit(benchmark::kMillisecond);

// The same random games picked the first way: a scan of the board into
// vectors and mt19937 every move. Kept beside BM_RandomGames to show what
// the picking costs against the rules themselves.
void BM_RandomGamesScanPicker(benchmark::State& state) {
  std::mt19937 rng(7);
  long long games = 0, moves = 0, skips = 0;
  std::vector<std::pair<int, int>> drops, full, attack;
  for (auto _ : state) {
    TReplay replay;
    replay.system = static_cast<int>(games % 3);
    replay.playerCount = 2 + static_cast<int>((games / 3) % 3);
    quarx::ReplayNewGame(replay, static_cast<int>(rng() % replay.playerCount));
    const rules::Match& g = replay.match;
    for (int move = 1; move <= 5000 && !replay.over; ++move) {
      const rules::PlayerState& p = g.players[replay.current];
      drops.clear();
      full.clear();
      attack.clear();
      for (int r = 0; r < g.rows; ++r) {
        for (int c = 0; c < g.columns; ++c) {
          const rules::Cell& cell = g.at(c, r);
          if ((cell.owner != 0 && cell.owner != p.seat) || cell.protectedBy != 0) continue;
          drops.push_back({c, r});
          if (cell.owner != 0 && cell.count == cell.capacity) full.push_back({c, r});
          if (move <= 300) continue;
          for (int i = 0; i < g.offsetCount; ++i) {
            const int nc = c + g.offsets[i].dx, nr = r + g.offsets[i].dy;
            if (g.onBoard(nc, nr) && g.at(nc, nr).owner != 0 && g.at(nc, nr).owner != p.seat) {
              attack.push_back({c, r});
              break;
            }
          }
        }
      }
      int leader = 0;
      for (int i = 1; i < g.playerCount; ++i) {
        if (g.players[i].balls > g.players[leader].balls) leader = i;
      }
      const int roll = static_cast<int>(rng() % 100);
      ++moves;
      if (drops.empty() || roll < 5 || (move > 300 && replay.current != leader && roll < 60)) {
        ++skips;
        quarx::ReplaySkip(replay);
        continue;
      }
      const auto& from = !attack.empty() ? attack : (roll < 50 && !full.empty() ? full : drops);
      const auto t = from[rng() % from.size()];
      quarx::ReplayDrop(replay, t.first, t.second);
    }
    ++games;
  }
  state.counters["games_per_s"] =
      benchmark::Counter(static_cast<double>(games), benchmark::Counter::kIsRate);
  state.counters["moves_per_game"] = static_cast<double>(moves) / static_cast<double>(games);
  state.counters["skips_per_game"] = static_cast<double>(skips) / static_cast<double>(games);
}
BENCHMARK(BM_RandomGamesScanPicker)->Iterations(10000)->Unit(benchmark::kMillisecond);

// A small fast generator for the playouts (a searcher's kind, not mt19937).
struct XorShift {
  uint64_t s;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<uint32_t>(s >> 32);
  }
};

// One random 2-player playout under "original" from the empty board: every
// move a uniformly drawn legal drop of the player to move, to the game's end.
// Returns the moves made.
int Playout(rules::Match& match, rules::Chain& chain, XorShift& rng) {
  rules::NewGame(match, chain);
  int current = static_cast<int>(rng.Next() & 1);
  int legal[rules::kMaxCells];
  for (int move = 1; move <= 5000; ++move) {
    const int seat = match.players[current].seat;
    int n = 0;
    const int cells = match.columns * match.rows;
    for (int i = 0; i < cells; ++i) {
      const rules::Cell& c = match.cells[i];
      if ((c.owner == 0 || c.owner == seat) && c.protectedBy == 0) legal[n++] = i;
    }
    const int at = legal[rng.Next() % static_cast<uint32_t>(n)];
    const rules::MoveOutcome o =
        rules::PlayMove(match, chain, current, -1, at % match.columns, at / match.columns);
    if (o.next < 0) return move;
    current = o.next;
  }
  return 5000;
}

rules::Match EmptyMatch(int players) {
  rules::Options options;
  rules::Match match;
  rules::InitMatch(match, options, players);
  return match;
}

void BM_Playout(benchmark::State& state) {
  const rules::Match empty = EmptyMatch(2);
  rules::Chain chain;
  XorShift rng{0x9e3779b97f4a7c15ull};
  long long moves = 0;
  for (auto _ : state) {
    rules::Match match = empty;
    moves += Playout(match, chain, rng);
    benchmark::DoNotOptimize(match.players[0].balls);
  }
  state.counters["moves_per_playout"] =
      static_cast<double>(moves) / static_cast<double>(state.iterations());
  state.counters["playouts_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Playout)->Unit(benchmark::kMicrosecond);

// A mid-game position: 30 random moves into a 2-player game under
// "original", with the player to move holding a full cell beside the enemy.
struct Position {
  rules::Match match;
  int current = 0;
  int column = 0, row = 0;  // the move to make: a drop on a full cell
};
Position MidGame() {
  for (uint64_t seed = 1;; ++seed) {
    Position p;
    p.match = EmptyMatch(2);
    rules::Chain chain;
    rules::NewGame(p.match, chain);
    XorShift rng{seed * 0x2545f4914f6cdd1dull};
    int current = 0;
    bool over = false;
    for (int move = 0; move < 30 && !over; ++move) {
      const int seat = p.match.players[current].seat;
      int legal[rules::kMaxCells], n = 0;
      for (int i = 0; i < p.match.columns * p.match.rows; ++i) {
        const rules::Cell& c = p.match.cells[i];
        if (c.owner == 0 || c.owner == seat) legal[n++] = i;
      }
      const int at = legal[rng.Next() % static_cast<uint32_t>(n)];
      const rules::MoveOutcome o = rules::PlayMove(p.match, chain, current, -1,
                                                   at % p.match.columns, at / p.match.columns);
      over = o.next < 0;
      current = o.next;
    }
    if (over) continue;
    p.current = current;
    const int seat = p.match.players[current].seat;
    for (int i = 0; i < p.match.columns * p.match.rows; ++i) {
      const rules::Cell& c = p.match.cells[i];
      if (c.owner == seat && c.count == c.capacity) {
        p.column = i % p.match.columns;
        p.row = i / p.match.columns;
        rules::Match trial = p.match;
        if (rules::PlayMove(trial, chain, current, -1, p.column, p.row).served >= 4) return p;
      }
    }
  }
}

void BM_Move(benchmark::State& state) {
  const Position start = MidGame();
  rules::Chain chain;
  int served = 0;
  for (auto _ : state) {
    rules::Match match = start.match;
    const rules::MoveOutcome o =
        rules::PlayMove(match, chain, start.current, -1, start.column, start.row);
    served = o.served;
    benchmark::DoNotOptimize(match.cells[0]);
  }
  state.counters["arrivals"] = served;
}
BENCHMARK(BM_Move)->Unit(benchmark::kNanosecond);

void BM_StateCopy(benchmark::State& state) {
  const Position start = MidGame();
  rules::Match copy;
  for (auto _ : state) {
    copy = start.match;
    benchmark::DoNotOptimize(&copy);
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = sizeof(rules::Match);
}
BENCHMARK(BM_StateCopy)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
