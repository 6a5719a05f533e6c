// The arrival queue's ring and the repeat cut's store and hash index.
#include "game/rules/chain.h"

#include <cstring>

namespace quarx::rules {
namespace {

// Starting room; both grow by doubling when a long chain needs more, and keep
// what they grew to.
constexpr uint32_t kInitialQueueRoom = 256;
constexpr uint32_t kInitialSlots = 256;

uint64_t HashBytes(const unsigned char* bytes, size_t n) {
  uint64_t h = 0x9e3779b97f4a7c15ull ^ n;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes + i, 8);
    h = (h ^ w) * 0xff51afd7ed558ccdull;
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
  unsigned char* dst = out.data() + at;
  const uint32_t firstRun = count_ < ring_.size() - head_ ? count_ : static_cast<uint32_t>(ring_.size()) - head_;
  std::memcpy(dst, &ring_[head_], firstRun * sizeof(QueueEntry));
  if (firstRun < count_) {
    std::memcpy(dst + firstRun * sizeof(QueueEntry), &ring_[0], (count_ - firstRun) * sizeof(QueueEntry));
  }
}

RepeatCut::RepeatCut() = default;

void RepeatCut::Forget() {
  store_.clear();
  used_ = 0;
  if (++epoch_ == 0) {  // after four billion moves: start the stamps over
    for (Slot& s : slots_) s.epoch = 0;
    epoch_ = 1;
  }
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
  const size_t at = store_.size();
  const int n = match.columns * match.rows;
  store_.resize(at + static_cast<size_t>(n) * 4);
  unsigned char* dst = store_.data() + at;
  for (int i = 0; i < n; ++i) std::memcpy(dst + 4 * i, &match.cells[i], 4);  // owner .. queued
  queue.appendBytes(store_);
  const uint32_t length = static_cast<uint32_t>(store_.size() - at);
  const uint64_t hash = HashBytes(store_.data() + at, length);

  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  for (; slots_[i].epoch == epoch_; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.hash == hash && s.length == length &&
        std::memcmp(store_.data() + s.offset, store_.data() + at, length) == 0) {
      store_.resize(at);
      return true;
    }
  }
  slots_[i] = Slot{hash, static_cast<uint32_t>(at), length, epoch_};
  if (++used_ * 2 > slots_.size()) Grow();
  return false;
}

}  // namespace quarx::rules
