// The arrival queue's ring and the repeat cut's store and hash index.
#include "game/rules/chain.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace quarx::rules {
namespace {

// Starting room; both grow by doubling when a long chain needs more, and keep
// what they grew to.
constexpr uint32_t kInitialQueueRoom = 256;
constexpr uint32_t kInitialSlots = 256;

// Four independent lanes of multiply-and-mix over 8-byte words, so the
// multiplications overlap; the tail and the length go into the final mix.
uint64_t HashBytes(const unsigned char* bytes, size_t n) {
  constexpr uint64_t kMul = 0x9e3779b97f4a7c15ull;
  uint64_t lane[4] = {0x243f6a8885a308d3ull, 0x13198a2e03707344ull, 0xa4093822299f31d0ull,
                      0x082efa98ec4e6c89ull};
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    for (int k = 0; k < 4; ++k) {
      uint64_t w;
      std::memcpy(&w, bytes + i + 8 * k, 8);
      lane[k] = (lane[k] ^ w) * kMul;
      lane[k] ^= lane[k] >> 29;
    }
  }
  uint64_t h = n;
  for (int k = 0; k < 4; ++k) h = (h ^ lane[k]) * 0xff51afd7ed558ccdull;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes + i, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 32;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, bytes + i, n - i);
  h = (h ^ tail) * 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 29;
  return h;
}

}  // namespace

ArrivalQueue::ArrivalQueue() : ring_(kInitialQueueRoom), mask_(kInitialQueueRoom - 1) {}

void ArrivalQueue::Grow() {
  std::vector<QueueEntry> bigger(ring_.size() * 2);
  for (uint32_t i = 0; i < count_; ++i) bigger[i] = ring_[(head_ + i) & mask_];
  ring_.swap(bigger);
  head_ = 0;
  mask_ = static_cast<uint32_t>(ring_.size()) - 1;
}

void ArrivalQueue::appendBytes(std::vector<unsigned char>& out) const {
  const size_t at = out.size();
  out.resize(at + count_ * sizeof(QueueEntry));
  copyBytes(out.data() + at);
}

void ArrivalQueue::copyBytes(unsigned char* dst) const {
  const uint32_t firstRun = count_ < ring_.size() - head_ ? count_ : static_cast<uint32_t>(ring_.size()) - head_;
  std::memcpy(dst, &ring_[head_], firstRun * sizeof(QueueEntry));
  if (firstRun < count_) {
    std::memcpy(dst + firstRun * sizeof(QueueEntry), &ring_[0], (count_ - firstRun) * sizeof(QueueEntry));
  }
}

void ArrivalQueue::rehash() {
  uint64_t h = 0, r = 1;
  for (uint32_t i = 0; i < count_; ++i) {
    h += EntryHash(ring_[(head_ + i) & mask_]) * r;
    r *= kR;
  }
  hash_ = h;
  rHead_ = 1;
  rInvHead_ = 1;
  rTail_ = r;
}

RepeatCut::RepeatCut() = default;

void RepeatCut::Forget() {
  used_bytes_ = 0;
  used_ = 0;
  marksUsed_ = 0;
  segmentCount_ = 0;
  arrivals_ = 0;
  open_ = false;
  hashing = false;
  weight = 0;
  NewSumEpoch();
  if (++epoch_ == 0) {  // after four billion moves: start the stamps over
    for (Slot& s : slots_) s.epoch = 0;
    for (Mark& m : marks_) m.epoch = 0;
    epoch_ = 1;
  }
}

void RepeatCut::Open(const Match& match, const ArrivalQueue& queue) {
  queue.copyTo(OpenFor(match, static_cast<uint32_t>(queue.size())));
}

QueueEntry* RepeatCut::OpenFor(const Match& match, uint32_t queueLength) {
  if (segmentCount_ > 0 && !hashing) {
    // A second stretch in one move: its states are checked against the
    // earlier stretches', which went unhashed; they are recorded now.
    for (uint32_t k = 0; k < segmentCount_; ++k) {
      const uint32_t end = k + 1 < segmentCount_ ? segments_[k + 1].firstArrival : arrivals_;
      Record(k, end - segments_[k].firstArrival, true);
    }
    hashing = true;
    ++hashingStarts;
  }
  if (segmentCount_ == segments_.size()) segments_.emplace_back();
  Segment& s = segments_[segmentCount_++];
  // The board's shape and its cells; the players' fields never steer a chain.
  std::memcpy(static_cast<void*>(&s.start), &match, offsetof(Match, cells));
  CopyCells(s.start.cells, match.cells, match.columns * match.rows);
  // The entries' room is kept from move to move: only a longer queue grows
  // it. There is always room for an explosion's entries, so the caller may
  // write all of its slots whatever the length.
  s.queueLength = queueLength;
  const uint32_t room = std::max<uint32_t>(queueLength, kMaxNeighbours);
  if (s.queue.size() < room) s.queue.resize(room);
  s.firstArrival = arrivals_;
  // Hashes are only ever compared within one move, so the cells' hash is
  // kept relative to the move's first state (0 there): a later stretch
  // starts from the keys of the cells that differ from it.
  uint64_t h = 0;
  if (segmentCount_ > 1) {
    const Match& first = segments_[0].start;
    const int n = match.columns * match.rows;
    for (int i = 0; i < n; ++i) {
      if (std::memcmp(&first.cells[i], &match.cells[i], 4) != 0) {
        h ^= CellKey(i, first.cells[i]) ^ CellKey(i, match.cells[i]);
      }
    }
  }
  s.startHash = h;
  cellHash = h;
  open_ = true;
  weight = 0;
  NewSumEpoch();
  return s.queue.data();
}

uint64_t RepeatCut::Record(uint32_t k, uint32_t count, bool recordLast) {
  const Segment& s = segments_[k];
  Match replayed = s.start;
  ArrivalQueue& q = scratch_;
  q.clear();
  for (uint32_t i = 0; i < s.queueLength; ++i) q.push(s.queue[i]);
  uint64_t h = s.startHash;
  if (marks_.empty()) GrowMarks();
  for (uint32_t a = 1; a <= count && !q.empty(); ++a) {
    ServeArrival(replayed, q, &h, nullptr);
    if (a == count && !recordLast) break;
    // Every one of these was found no repeat when it was served, so it is
    // recorded as Check would have recorded it.
    const uint64_t key = StateKey(h, q);
    const size_t mask = marks_.size() - 1;
    size_t i = key & mask;
    while (marks_[i].epoch == epoch_) i = (i + 1) & mask;
    marks_[i] = Mark{key, s.firstArrival + a, epoch_};
    if (++marksUsed_ * 2 > marks_.size()) GrowMarks();
  }
  return h;
}

bool RepeatCut::StartHashing(const Match& match, ArrivalQueue& queue) {
  const uint32_t last = segmentCount_ - 1;
  for (uint32_t k = 0; k < last; ++k) {
    Record(k, segments_[k + 1].firstArrival - segments_[k].firstArrival, true);
  }
  cellHash = Record(last, arrivals_ - segments_[last].firstArrival, false);
  queue.rehash();
  hashing = true;
  ++hashingStarts;
  return Check(match, queue);
}

void RepeatCut::GrowMarks() {
  std::vector<Mark> old;
  old.swap(marks_);
  marks_.assign(old.empty() ? kInitialSlots : old.size() * 2, Mark());
  const size_t mask = marks_.size() - 1;
  for (const Mark& m : old) {
    if (m.epoch != epoch_) continue;
    size_t i = m.hash & mask;
    while (marks_[i].epoch == epoch_) i = (i + 1) & mask;
    marks_[i] = m;
  }
}

// Serves the chain again from the start of the stretch that holds `arrival`
// and compares the state there with the present one.
bool RepeatCut::SameAsAfter(uint32_t arrival, const Match& match, const ArrivalQueue& queue) {
  uint32_t k = segmentCount_;
  while (k > 1 && segments_[k - 1].firstArrival >= arrival) --k;
  const Segment& s = segments_[k - 1];
  Match replayed = s.start;
  ArrivalQueue& q = scratch_;  // kept, so the check allocates nothing once warmed up
  q.clear();
  for (uint32_t i = 0; i < s.queueLength; ++i) q.push(s.queue[i]);
  uint64_t ignored = 0;
  for (uint32_t a = s.firstArrival; a < arrival && !q.empty(); ++a) {
    ServeArrival(replayed, q, &ignored, nullptr);
  }
  if (q.size() != queue.size()) return false;
  for (int i = 0; i < q.size(); ++i) {
    if (std::memcmp(&q[i], &queue[i], sizeof(QueueEntry)) != 0) return false;
  }
  const int n = match.columns * match.rows;
  for (int i = 0; i < n; ++i) {
    if (std::memcmp(&replayed.cells[i], &match.cells[i], 4) != 0) return false;
  }
  return true;
}

uint64_t RepeatCut::StateKey(uint64_t cells, const ArrivalQueue& queue) const {
  uint64_t h = (cells ^ queue.hash()) + static_cast<uint64_t>(queue.size()) * 0xc2b2ae3d27d4eb4full;
  h = (h ^ (h >> 33)) * 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h & hashMask_;
}

bool RepeatCut::Repeats(const Match& match, const ArrivalQueue& queue) {
  ++arrivals_;
  return Check(match, queue);
}

bool RepeatCut::Check(const Match& match, const ArrivalQueue& queue) {
  if (marks_.empty()) GrowMarks();
  const uint64_t h = StateKey(cellHash, queue);
  const size_t mask = marks_.size() - 1;
  size_t i = h & mask;
  for (; marks_[i].epoch == epoch_; i = (i + 1) & mask) {
    if (marks_[i].hash == h && SameAsAfter(marks_[i].arrival, match, queue)) return true;
  }
  marks_[i] = Mark{h, arrivals_, epoch_};
  if (++marksUsed_ * 2 > marks_.size()) GrowMarks();
  return false;
}

void RepeatCut::Grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? kInitialSlots : old.size() * 2, Slot());
  const size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.epoch != epoch_) continue;
    size_t i = s.hash & mask;
    while (slots_[i].epoch == epoch_) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

bool RepeatCut::SeenBefore(const Match& match, const ArrivalQueue& queue) {
  if (slots_.empty()) Grow();
  // The state's bytes go to the end of the store; they stay there when new.
  const int n = match.columns * match.rows;
  const size_t length = static_cast<size_t>(n) * 4 + static_cast<size_t>(queue.size()) * sizeof(QueueEntry);
  const size_t at = used_bytes_;
  if (store_.size() < at + length) store_.resize(std::max(store_.size() * 2, at + length));
  unsigned char* dst = store_.data() + at;
  for (int i = 0; i < n; ++i) std::memcpy(dst + 4 * i, &match.cells[i], 4);  // owner .. queued
  queue.copyBytes(dst + static_cast<size_t>(n) * 4);
  const uint64_t hash = HashBytes(dst, length);

  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  for (; slots_[i].epoch == epoch_; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.hash == hash && s.length == length &&
        std::memcmp(store_.data() + s.offset, dst, length) == 0) {
      return true;
    }
  }
  slots_[i] = Slot{hash, static_cast<uint32_t>(at), static_cast<uint32_t>(length), epoch_};
  used_bytes_ = at + length;
  if (++used_ * 2 > slots_.size()) Grow();
  return false;
}

}  // namespace quarx::rules
