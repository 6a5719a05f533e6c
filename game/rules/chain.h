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
#include <vector>

#include "game/rules/match.h"

namespace quarx::rules {

struct QueueEntry {
  int8_t ownerSeat = 0;
  int8_t ownerIndex = 0;
  int8_t column = 0;
  int8_t row = 0;
};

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
  }
  void popFront() {
    head_ = (head_ + 1) & mask_;
    --count_;
  }
  void clear() {
    head_ = 0;
    count_ = 0;
  }
  // The entries front to back as bytes, appended to `out` (for the repeat cut).
  void appendBytes(std::vector<unsigned char>& out) const;
  // The same bytes written to `dst`, which has room for size() entries.
  void copyBytes(unsigned char* dst) const;

 private:
  void Grow();
  std::vector<QueueEntry> ring_;
  uint32_t head_ = 0;
  uint32_t count_ = 0;
  uint32_t mask_ = 0;
};

// The states a chain reaction has been in during the current move. A state
// is what decides the rest of the reaction: every cell's owner, owner index,
// count and queued flag, and the queue in order. They are stored one after
// another in one byte store and found through an open-addressing hash index;
// the bytes are compared on a hash match, so only a true repeat counts.
// Forgetting them (at the end of a move) keeps the storage.
class RepeatCut {
 public:
  RepeatCut();
  // Records the present state; true when it was seen before in this move.
  bool SeenBefore(const Match& match, const ArrivalQueue& queue);
  void Forget();
  int repeatsCut = 0;  // chains cut so far (kept across moves, for the record)
  // Bytes held now, for the benchmarks' figures.
  std::size_t StoreCapacity() const { return store_.capacity() + slots_.capacity() * sizeof(Slot); }

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t epoch = 0;  // the slot is in use when it equals epoch_
  };
  void Grow();
  std::vector<unsigned char> store_;  // grown, never shrunk; used_bytes_ of it hold states
  std::size_t used_bytes_ = 0;
  std::vector<Slot> slots_;
  uint32_t used_ = 0;
  uint32_t epoch_ = 1;
};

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
