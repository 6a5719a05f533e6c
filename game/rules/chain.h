// The work of one move in progress, kept beside the match state rather than
// in it: the queue of arrivals a chain reaction serves one at a time, and the
// memory that cuts a chain coming back to a state it was in before.
//
// Both keep their storage from move to move, so once warmed up a move
// allocates nothing. A searcher owns one Chain and reuses it for every
// position it tries; copying a Match does not copy it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/rules/match.h"

namespace quarx::rules {

struct QueueEntry {
  int8_t ownerSeat = 0;
  int8_t ownerIndex = 0;
  int8_t column = 0;
  int8_t row = 0;
};

// The inverse of an odd number modulo 2^64: each Newton step doubles the
// correct low bits (an odd r is its own inverse to 3 bits).
constexpr uint64_t InverseModTwo64(uint64_t r) {
  uint64_t x = r;
  for (int i = 0; i < 5; ++i) x *= 2 - r * x;
  return x;
}
constexpr uint64_t kQueueHashR = 0x9fb21c651e98df25ull;
static_assert(kQueueHashR * InverseModTwo64(kQueueHashR) == 1);
static_assert(sizeof(QueueEntry) == sizeof(uint32_t));

// A first-in first-out ring of queue entries. Its room is a power of two,
// taken when the queue is made; it doubles only if a chain ever outgrows it.
class ArrivalQueue {
 public:
  ArrivalQueue();
  int size() const { return static_cast<int>(count_); }
  bool empty() const { return count_ == 0; }
  // The i-th entry from the front.
  const QueueEntry& operator[](int i) const { return ring_[(head_ + static_cast<uint32_t>(i)) & mask_]; }
  void push(const QueueEntry& e) {
    if (count_ == ring_.size()) Grow();
    ring_[(head_ + count_) & mask_] = e;
    ++count_;
    hash_ += EntryHash(e) * rTail_;
    rTail_ *= kR;
  }
  void popFront() {
    hash_ -= EntryHash(ring_[head_]) * rHead_;
    rHead_ *= kR;
    rInvHead_ *= kRInverse;
    head_ = (head_ + 1) & mask_;
    --count_;
  }
  void clear() {
    head_ = 0;
    count_ = 0;
    hash_ = 0;
    rHead_ = 1;
    rInvHead_ = 1;
    rTail_ = 1;
  }
  // A hash of the entries front to back, whatever their place in the ring:
  // each entry's hash times R^k at its absolute position k, kept as entries
  // come and go, and brought back to the front's position by R^-head (R is
  // odd, so it has an inverse modulo 2^64).
  uint64_t hash() const { return hash_ * rInvHead_; }
  // The entries front to back written to `dst`, which has room for size() of them.
  void copyTo(QueueEntry* dst) const {
    for (uint32_t i = 0; i < count_; ++i) dst[i] = ring_[(head_ + i) & mask_];
  }
  // The entries front to back as bytes, appended to `out` (for the repeat cut).
  void appendBytes(std::vector<unsigned char>& out) const;
  // The same bytes written to `dst`, which has room for size() entries.
  void copyBytes(unsigned char* dst) const;

  // ---- used by the chain (rules.cpp) when no state is hashed ----
  // Room for n more entries (n at most the starting room) without a check per push.
  void reserve(uint32_t n) {
    if (count_ + n > ring_.size()) Grow();
  }
  // The entry goes in only when `take`; reserve() made room. The hash is
  // left behind until rehash().
  void pushUnhashed(uint32_t entry, bool take) {
    std::memcpy(static_cast<void*>(&ring_[(head_ + count_) & mask_]), &entry, sizeof entry);
    count_ += take;
  }
  void popUnhashed() {
    head_ = (head_ + 1) & mask_;
    --count_;
  }
  // The hash worked out afresh from the entries (after unhashed pushes and pops).
  void rehash();
  // The ring as plain values, for a loop that keeps them in registers (the
  // cells it writes byte by byte might be the queue's own fields, as far as
  // the compiler knows); put() hands head and count back. Unhashed, as
  // pushUnhashed; there must be room for a push (reserve() after a put()).
  struct Ring {
    QueueEntry* slots;
    uint32_t head, count, mask;
  };
  Ring ring() { return Ring{ring_.data(), head_, count_, mask_}; }
  void put(const Ring& r) {
    head_ = r.head;
    count_ = r.count;
  }

 private:
  static constexpr uint64_t kR = kQueueHashR;
  static constexpr uint64_t kRInverse = InverseModTwo64(kQueueHashR);
  static uint64_t EntryHash(const QueueEntry& e) {
    uint64_t x = (static_cast<uint64_t>(static_cast<uint8_t>(e.ownerSeat)) |
                  static_cast<uint64_t>(static_cast<uint8_t>(e.ownerIndex)) << 8 |
                  static_cast<uint64_t>(static_cast<uint8_t>(e.column)) << 16 |
                  static_cast<uint64_t>(static_cast<uint8_t>(e.row)) << 24) +
                 0x51afd7ed558ccd00ull;
    x = (x ^ (x >> 31)) * 0xbf58476d1ce4e5b9ull;
    return x ^ (x >> 29);
  }
  void Grow();
  uint64_t hash_ = 0;      // sum of EntryHash(entry at k) * R^k over the entries
  uint64_t rHead_ = 1;     // R^head, R^-head, R^tail (head and tail counted
  uint64_t rInvHead_ = 1;  // since the last clear, not wrapped)
  uint64_t rTail_ = 1;
  std::vector<QueueEntry> ring_;
  uint32_t head_ = 0;
  uint32_t count_ = 0;
  uint32_t mask_ = 0;
};

// The states a chain reaction has been in during the current move. A state
// is what decides the rest of the reaction: every cell's owner, owner index,
// count and queued flag, and the queue in order.
//
// Once a repeat has become possible (see `hashing` below; most chains never
// get there) the chain keeps a 64-bit hash of the cells up to date as it
// changes them, and the queue keeps its own; only (state hash -> arrival
// number) is recorded, in a reused open-addressing table. A hash found again
// is checked exactly: the chain is served again from a copy of the state
// taken where it began, up to the recorded arrival, and that state compared
// byte for byte with the present one. Only a true repeat counts; a hash
// collision just goes on. Repeats are rare, so the check costs nothing on
// average, and no state bytes are stored per arrival.
//
// SeenBefore is the plain method (every state's bytes stored and compared),
// kept as the reference the tests hold the chain's cut against.
// Forgetting the states (at the end of a move) keeps the storage.
class RepeatCut {
 public:
  RepeatCut();
  // Reference: records the given state's bytes; true when they were seen
  // before since the last Forget.
  bool SeenBefore(const Match& match, const ArrivalQueue& queue);
  void Forget();
  int repeatsCut = 0;  // chains cut so far (kept across moves, for the record)
  // Bytes held now, for the benchmarks' figures.
  std::size_t StoreCapacity() const {
    return store_.capacity() + slots_.capacity() * sizeof(Slot) + marks_.capacity() * sizeof(Mark) +
           segments_.capacity() * sizeof(Segment);
  }
  // Tests only: keeps just these bits of every state hash, so different
  // states collide (0 makes every state collide with every other).
  void WeakenHashForTests(uint64_t mask) { hashMask_ = mask; }

  // ---- used by the chain (rules.cpp) ----
  // A stretch of arrivals begins (the queue was empty or the states were
  // forgotten): the state is copied and the cells' hash set up (relative to the move's first state).
  bool open() const { return open_; }
  void Open(const Match& match, const ArrivalQueue& queue);
  // The same for a queue the caller writes (queueLength entries, front
  // first) where this returns, before anything else changes. There is room
  // for kMaxNeighbours entries even when queueLength is less.
  QueueEntry* OpenFor(const Match& match, uint32_t queueLength);
  void Close() { open_ = false; }
  // The cells' hash, which the chain updates as it changes cells.
  uint64_t cellHash = 0;
  static uint64_t CellKey(int i, const Cell& c) {
    // Built from the fields rather than read as one word: the chain has just
    // written them byte by byte, and a wide read of narrow stores stalls.
    const uint64_t packed = static_cast<uint64_t>(static_cast<uint8_t>(c.owner)) |
                            static_cast<uint64_t>(static_cast<uint8_t>(c.ownerIndex)) << 8 |
                            static_cast<uint64_t>(static_cast<uint8_t>(c.count)) << 16 |
                            static_cast<uint64_t>(static_cast<uint8_t>(c.queued)) << 24;
    uint64_t x = (static_cast<uint64_t>(i) << 32 | packed) * 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 32)) * 0xd6e8feb86659fd93ull;
    return x ^ (x >> 32);
  }
  // One arrival has been served and work is left: records the present state
  // and says whether it was seen before in this move (checked exactly).
  bool Repeats(const Match& match, const ArrivalQueue& queue);

  // Most chains never come near a repeat, and hashing every state of them
  // would cost more than serving it. A queued flag is only ever set during a
  // move, so once a new cell has been flagged no earlier state can come
  // back; and two equal states have equal sums of a few numbers the chain
  // keeps as it goes (`weight`: a random weight per cell for every ball in
  // it, another per owner's seat, another for each entry queued for it, and
  // the queue's length). So while `hashing` is off, only those sums of the
  // states since a cell was last flagged are kept, in a short list, and
  // nothing else. When a sum comes round again (or the list is long), the
  // states of the move are hashed after all (StartHashing) and the exact
  // check takes over until the move ends. A second stretch of arrivals in
  // one move also starts it.
  bool hashing = false;
  uint32_t weight = 0;         // the sums, counted from the stretch's start
  uint32_t hashingStarts = 0;  // times the exact check took over (for the benchmarks)
  // Counts the arrival just served (work is left) in the cheap record; true
  // when its sum was seen since the last flag, so it may be a repeat.
  bool MayRepeat(uint32_t key, bool flagged) {
    Sums s = sums();
    const bool may = s.MayRepeat(key, flagged);
    putSums(s);
    return may;
  }
  // The arrival just counted by MayRepeat may repeat: every state of the
  // move so far is hashed and recorded (by serving its stretches again), the
  // cells' and the queue's hashes brought up to the present, and the present
  // state checked as Repeats would have. From here on the chain hashes.
  bool StartHashing(const Match& match, ArrivalQueue& queue);
  // MayRepeat's bookkeeping as plain values, for a loop that keeps them in
  // registers (the cells it writes byte by byte might be these fields, as far
  // as the compiler knows); putSums() hands them back.
  //
  // The sums since the last flag are kept in order in a short list, and a
  // word of 64 bits says which of 64 groups (the sum's top six bits) they
  // fall in: a new sum whose group is empty was not seen, which settles
  // nearly every arrival with a shift and a test. Only when its group is
  // taken is the list searched. After kMost sums with no flag between them
  // the exact check takes over anyway (a long stretch with no new flag is
  // the kind of chain that comes round).
  struct Sums {
    static constexpr uint32_t kMost = 64;
    static constexpr uint32_t kRoom = 128;  // the list's room: a power of two above kMost
    uint32_t* list;
    uint64_t groups;
    uint32_t used, arrivals;
    // MayRepeat on the values.
    bool MayRepeat(uint32_t key, bool flagged) {
      ++arrivals;
      // A flag starts the record afresh, chosen without a branch: whether a
      // neighbour was flagged for the first time follows the board.
      groups = flagged ? 0 : groups;
      used = flagged ? 0 : used;
      return Note(key);
    }
    // MayRepeat's record of the key alone, for a loop that starts the
    // record afresh itself where a flag was set and counts its arrivals
    // itself (adding them to `arrivals` when it stops).
    bool Note(uint32_t key) {
      const uint32_t group = key >> 26;
      if (__builtin_expect(((groups >> group) & 1) != 0, 0) && Listed(list, used, key)) {
        return true;
      }
      groups |= uint64_t{1} << group;
      list[used & (kRoom - 1)] = key;
      return ++used > kMost;
    }
  };
  Sums sums() { return Sums{sumList_, sumGroups_, sumsUsed_, arrivals_}; }
  void putSums(const Sums& s) {
    sumGroups_ = s.groups;
    sumsUsed_ = s.used;
    arrivals_ = s.arrivals;
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t epoch = 0;  // the slot is in use when it equals epoch_
  };
  struct Mark {
    uint64_t hash = 0;
    uint32_t arrival = 0;  // arrivals served since Forget when it was recorded
    uint32_t epoch = 0;    // in use when it equals epoch_
  };
  struct Segment {  // where a stretch of arrivals began
    Match start;
    std::vector<QueueEntry> queue;  // the first queueLength entries are the stretch's
    uint32_t queueLength = 0;
    uint32_t firstArrival = 0;
    uint64_t startHash = 0;  // the cells' hash there
  };
  void Grow();
  void GrowMarks();
  bool Check(const Match& match, const ArrivalQueue& queue);
  uint64_t StateKey(uint64_t cells, const ArrivalQueue& queue) const;
  // Serves segment k again from its start for `count` arrivals, recording
  // the states after each but the last (and the last too when `recordLast`);
  // returns the cells' hash after the last.
  uint64_t Record(uint32_t k, uint32_t count, bool recordLast);
  bool SameAsAfter(uint32_t arrival, const Match& match, const ArrivalQueue& queue);
  std::vector<unsigned char> store_;  // grown, never shrunk; used_bytes_ of it hold states
  std::size_t used_bytes_ = 0;
  std::vector<Slot> slots_;
  uint32_t used_ = 0;
  uint32_t epoch_ = 1;
  std::vector<Mark> marks_;
  uint32_t marksUsed_ = 0;
  std::vector<Segment> segments_;  // the first segmentCount_ are this move's
  uint32_t segmentCount_ = 0;
  uint32_t arrivals_ = 0;
  ArrivalQueue scratch_;  // the queue of the chain served again for a check
  // Whether `key` is among the first `used` sums of the list.
  [[gnu::noinline]] static bool Listed(const uint32_t* list, uint32_t used, uint32_t key) {
    for (uint32_t i = 0; i < used && i < Sums::kRoom; ++i) {
      if (list[i] == key) return true;
    }
    return false;
  }
  void NewSumEpoch() {
    sumsUsed_ = 0;
    sumGroups_ = 0;
  }
  // The sums since the last flag, in order, and their groups (Sums).
  uint32_t sumList_[Sums::kRoom] = {};
  uint64_t sumGroups_ = 0;
  uint32_t sumsUsed_ = 0;
  bool open_ = false;
  uint64_t hashMask_ = ~0ull;
};

// The first n cells copied (where a stretch of arrivals began); the usual
// board's 77 without a call where the machine has AVX2 (rules.cpp).
void CopyCells(Cell* dst, const Cell* src, int n);

// Serves the front arrival (a capture, then the ball, then the entry leaves
// the queue), keeping *cellHash in step with the cells it changes.
int ServeArrival(Match& match, ArrivalQueue& queue, uint64_t* cellHash, EventSink* sink);

struct Chain {
  ArrivalQueue queue;
  RepeatCut repeats;
  // Empties the queue and forgets the chain's states: a move has ended.
  void Clear() {
    queue.clear();
    repeats.Forget();
  }
};

}  // namespace quarx::rules
