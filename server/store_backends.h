// quarx-hiscored: the back ends behind store.h, one set of functions each,
// and the decision of an upload group that both share. Only store.cpp and the
// back ends include this.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "server/store.h"

namespace hiscored {

// One client's rate window within a group: how many of the group's uploads
// it holds, its count after all of them were added, and the count of the
// window before (the part of it still inside the sliding window weighs in).
struct TRateKey {
  std::string client;
  int64_t windowStart = 0;
  int64_t uploads = 0;
  int64_t total = -1;
  int64_t previousStart = 0;  // the window before's start
  int64_t previous = 0;
  int64_t taken = 0;  // uploads of the group given their count so far
};

// The rate window slides: the uploads of the window before count in the
// share of it that still lies within one window length of now, rounded up,
// so a client cannot spend two windows' allowance across their boundary.
inline int64_t SlidingCount(const TUploadJob& job, int64_t current, int64_t previous) {
  const int64_t length = job.windowLength > 0 ? job.windowLength : 1;
  int64_t left = job.windowStart + length - job.now;  // 1 .. length
  if (left > length) left = length;
  if (left < 0) left = 0;
  return current + (previous * left + length - 1) / length;
}

// One distinct decoded record of a group that passed the decoder. `fresh`
// when it was not seen since `since` and is now recorded as seen at `now`.
struct TSeenKey {
  std::string cipher;  // the record; the column keeps its old name
  int64_t now = 0;
  int64_t since = 0;
  bool fresh = false;
  bool taken = false;  // its row is already part of the group
};

// Decides a group inside the back end's open transaction; false on a store
// error (the caller rolls back and every upload of the group gets kStore).
// The steps:
//   countRates(std::vector<TRateKey>&): raises each key's count by `uploads`
//     and sets `total` and `previous` (the count of the window that started
//     one window length earlier); keys come sorted, so concurrent writers lock
//     the rows in one order;
//   markSeen(std::vector<TSeenKey>&): sets `fresh`; sorted likewise;
//   insertRows(const std::vector<const TUploadJob*>&): the new rows, in the
//     order the uploads arrived (equal scores rank in that order).
// Counting a whole window's uploads at once gives each upload the count it
// would have had alone, in arrival order, so the limit falls on the same one.
template <typename CountRates, typename MarkSeen, typename InsertRows>
bool DecideGroup(const std::vector<TUploadJob*>& jobs, CountRates countRates, MarkSeen markSeen,
                 InsertRows insertRows) {
  std::map<std::pair<std::string, int64_t>, size_t> rateIndex;
  std::vector<TRateKey> rates;
  for (const TUploadJob* job : jobs) rateIndex.emplace(std::pair(job->client, job->windowStart), 0);
  for (auto& [key, index] : rateIndex) {
    index = rates.size();
    rates.push_back(TRateKey{key.first, key.second});
    rates.back().previousStart = key.second - jobs.front()->windowLength;
  }
  for (const TUploadJob* job : jobs) ++rates[rateIndex[{job->client, job->windowStart}]].uploads;
  if (!countRates(rates)) return false;

  std::map<std::string, size_t> seenIndex;
  for (TUploadJob* job : jobs) {
    TRateKey& rate = rates[rateIndex[{job->client, job->windowStart}]];
    const int64_t count = SlidingCount(*job, rate.total - rate.uploads + ++rate.taken, rate.previous);
    if (count > job->uploadLimit) {
      job->outcome = Outcome::kRate;
      continue;
    }
    if (!job->decoded) job->upload = DecodeUpload(*job->decoder, job->cipher);
    job->outcome = job->upload.outcome;
    if (job->outcome == Outcome::kAccepted) seenIndex.emplace(job->upload.record, 0);
  }
  if (seenIndex.empty()) return true;

  std::vector<TSeenKey> seen;
  for (auto& [cipher, index] : seenIndex) {
    index = seen.size();
    seen.push_back(TSeenKey{cipher});
  }
  for (const TUploadJob* job : jobs) {
    if (job->outcome != Outcome::kAccepted) continue;
    TSeenKey& key = seen[seenIndex[job->upload.record]];
    if (key.now != 0) continue;
    key.now = job->now;
    key.since = job->duplicateSince;
  }
  if (!markSeen(seen)) return false;

  std::vector<const TUploadJob*> rows;
  for (TUploadJob* job : jobs) {
    if (job->outcome != Outcome::kAccepted) continue;
    TSeenKey& key = seen[seenIndex[job->upload.record]];
    if (key.fresh && !key.taken) {
      key.taken = true;
      rows.push_back(job);
    } else {
      job->outcome = Outcome::kDuplicate;
    }
  }
  return rows.empty() || insertRows(rows);
}

TSqliteStore* SqliteOpen(const std::string& path, std::string& error);
void SqliteClose(TSqliteStore* s);
// Decides a group in one transaction; false when it did not commit. When
// SqliteSyncDeferred, the commit is not on disk yet: SqliteSync puts every
// commit made before it there, and only then may the group be answered.
bool SqliteDecide(TSqliteStore* s, const std::vector<TUploadJob*>& jobs);
bool SqliteSyncDeferred(TSqliteStore* s);
// One syncer's own descriptor of the log: each has the file open by itself,
// so a write error of the log reaches every syncer, not only the first to ask.
struct TSqliteSyncer {
  int fd = -1;
};
// Safe from several threads at once (each with its own syncer), beside the
// writer; false when the log could not be written to disk.
// Opened when the syncer starts, before it is handed any commit: a
// descriptor opened later would not hear of a write error that came before.
bool SqliteSyncerOpen(TSqliteStore* s, TSqliteSyncer& syncer);
bool SqliteSync(TSqliteStore* s, TSqliteSyncer& syncer);
void SqliteSyncerClose(TSqliteSyncer& syncer);
bool SqliteFetch(TSqliteStore* s, int table, std::vector<TScoreRow>& rows);
bool SqliteHealthy(TSqliteStore* s);
void SqlitePurge(TSqliteStore* s, int64_t seenBefore, int64_t rateBefore);

TPostgresStore* PostgresOpen(const std::string& connection, std::string& error);
void PostgresClose(TPostgresStore* s);
bool PostgresDecide(TPostgresStore* s, const std::vector<TUploadJob*>& jobs);
bool PostgresFetch(TPostgresStore* s, int table, std::vector<TScoreRow>& rows);
bool PostgresHealthy(TPostgresStore* s);
void PostgresPurge(TPostgresStore* s, int64_t seenBefore, int64_t rateBefore);

}  // namespace hiscored
