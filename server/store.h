// quarx-hiscored: the store. One record, two back ends chosen at start from
// the "store" setting: SQLite (embedded, one machine) or PostgreSQL (several
// stateless instances sharing one database). Both keep the scores, the cipher
// texts already seen (duplicates) and the per-address upload counts (rate
// limit), so every instance sees the same state.
//
// Uploads do not hold the caller: they are handed to the store's writers,
// each of which takes everything waiting (up to kUploadGroup) and decides the
// whole group in one transaction with one commit, so one durable sync serves
// many uploads. Each upload's callback runs once that commit is on disk (or
// failed).
//
// Every other call is safe from any worker thread. A call that cannot reach
// the store says so (false); the caller answers 503.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/decoder.h"

namespace hiscored {

struct TSqliteStore;
struct TPostgresStore;
struct TUploadQueue;

struct Store {
  TSqliteStore* sqlite = nullptr;  // one of these two is set while open
  TPostgresStore* postgres = nullptr;
  TUploadQueue* uploads = nullptr;  // the writers' queue
};

// The most uploads one transaction decides.
// When the queue is long a group takes more, so one sync serves more uploads.
constexpr size_t kUploadGroup = 1024;

// One upload on its way through the writer. The caller fills the inputs and
// keeps the record alive until `done` has been called.
struct TUploadJob {
  // inputs
  const TDecoderSetup* decoder = nullptr;
  std::string client;
  std::string cipher;  // lower case, its shape checked by ParseUploadQuery
  int64_t now = 0;
  int64_t windowStart = 0;     // the rate window `now` falls in
  int64_t windowLength = 1;    // its length in seconds
  int64_t uploadLimit = 0;     // uploads allowed per client and window
  int64_t duplicateSince = 0;  // a record seen before this counts as new
  // Called exactly once, on a thread of the store, after the group's commit
  // reached the disk (or failed). The job may be freed by whatever `done`
  // wakes.
  void (*done)(TUploadJob& job) = nullptr;
  void* context = nullptr;
  // outputs: kAccepted (stored), kDuplicate, a rejection of the decoder,
  // kRate, or kStore when the store failed (nothing of the group committed)
  Outcome outcome = Outcome::kStore;
  TUpload upload;  // the decoded upload once the rate limit let it through
  // Set when `upload` was decoded before the job was queued (the worker's
  // own look at the client's rate let it through); the writer then only
  // counts, deduplicates and inserts.
  bool decoded = false;
};

// Opens "sqlite:PATH" or "postgresql:CONNECTION" and creates the schema when
// absent. False with a message when the store cannot be opened or holds an
// unknown schema version.
bool StoreOpen(Store& store, const std::string& location, std::string& error);
// Decides the uploads still waiting, then closes.
void StoreClose(Store& store);

// Queues an upload for the writer: the client's count for the window is
// raised and checked (forgeries use up the allowance too); then, in order
// within the group, the decoded record not seen since `duplicateSince` is
// recorded and its row inserted, a repeat is a duplicate.
// False (and `done` is never called) when the store is closing.
bool StoreSubmitUpload(Store& store, TUploadJob& job);

// The table's best 25 rows, highest score first, equal scores in the order
// accepted. False when the store is down.
bool StoreFetch(Store& store, int table, std::vector<TScoreRow>& rows);

// True while the store answers a trivial query.
bool StoreHealthy(Store& store);

// False while the last upload group the writer tried did not commit (a full
// disk, a read-only or broken store); true again after the next commit.
bool StoreWritable(Store& store);

// Drops seen records older than `seenBefore` and rate windows that
// started before `rateBefore`.
void StorePurge(Store& store, int64_t seenBefore, int64_t rateBefore);

}  // namespace hiscored
