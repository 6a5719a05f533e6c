// quarx-hiscored: the store record, dispatching to the back end chosen at
// start, and the writer that decides uploads in groups.
#include "server/store.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "server/store_backends.h"

namespace hiscored {

struct TUploadQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<TUploadJob*> waiting;
  bool stopping = false;
  std::vector<std::thread> writers;
  std::atomic<bool> writeFailing{false};
  // Groups committed but not yet on disk (SQLite only), by commit number.
  // Several syncs are in flight at once, and whichever of them began after a
  // group's commit and ends first answers it: a sync covers every commit
  // made before it began. A sync does not hold the writer, which goes on
  // with the next group.
  std::mutex syncMutex;
  std::condition_variable syncWake;
  std::deque<std::pair<uint64_t, std::vector<TUploadJob*>>> unsynced;
  uint64_t committed = 0;  // the number of the last group handed over
  bool syncStopping = false;
  std::vector<std::thread> syncers;
};

namespace {

// Writers deciding groups side by side: SQLite has one writer anyway; a
// PostgreSQL commit waits for its log flush, and the server flushes the
// commits of several connections in one go.
constexpr int kPostgresWriters = 4;
// Syncs of the SQLite log in flight at once. While any group waits, every
// syncer syncs, one sync after the other, and the first sync to end that
// began after a group's commit answers it: a disk with a lone flush
// outstanding may answer it late, while flushes in company come back soon
// (the virtual disk this was measured on took about 4 ms for a lone flush
// and 0.1 to 0.3 ms each with four in flight), and a flush with nothing new
// to write costs the disk little. Nothing waiting, the syncers sleep.
constexpr int kSqliteSyncers = 4;

bool Decide(Store& store, const std::vector<TUploadJob*>& group) {
  if (store.sqlite) return SqliteDecide(store.sqlite, group);
  if (store.postgres) return PostgresDecide(store.postgres, group);
  return false;
}

void Answer(TUploadQueue& q, std::vector<TUploadJob*>& group, bool stored) {
  if (!stored) {
    for (TUploadJob* job : group) job->outcome = Outcome::kStore;
  }
  q.writeFailing.store(!stored);
  for (TUploadJob* job : group) job->done(*job);
}

// Takes whatever is waiting, decides it in one transaction and answers every
// upload of the group, or, when the commit still has to reach the disk,
// hands the group to the syncers. Uploads keep arriving while a group
// commits; they make up the next group, so the busier the service, the more
// one commit serves.
void WriterLoop(Store& store, TUploadQueue& q) {
  std::vector<TUploadJob*> group;
  while (true) {
    {
      std::unique_lock lock(q.mutex);
      q.wake.wait(lock, [&] { return q.stopping || !q.waiting.empty(); });
      if (q.waiting.empty()) return;  // stopping and nothing left
      const size_t n = std::min(q.waiting.size(), kUploadGroup);
      group.assign(q.waiting.begin(), q.waiting.begin() + static_cast<std::ptrdiff_t>(n));
      q.waiting.erase(q.waiting.begin(), q.waiting.begin() + static_cast<std::ptrdiff_t>(n));
    }
    const bool committed = Decide(store, group);
    if (committed && store.sqlite && SqliteSyncDeferred(store.sqlite)) {
      {
        std::lock_guard lock(q.syncMutex);
        q.unsynced.emplace_back(++q.committed, std::move(group));
      }
      group.clear();
      q.syncWake.notify_all();
      continue;
    }
    Answer(q, group, committed);
  }
}

// Makes the committed groups durable and answers them. Whatever was committed
// when a sync begins is on disk when it returns, so it answers every group
// up to the commit number it saw at its start that no other sync answered
// yet. A failed sync answers those groups with the store's error: it cannot
// say what of them reached the disk. Each syncer has the log open by itself,
// so a write error of the log is reported to every one of them.
void SyncLoop(Store& store, TUploadQueue& q) {
  TSqliteSyncer syncer;
  SqliteSyncerOpen(store.sqlite, syncer);  // failing, the first sync says so
  std::vector<TUploadJob*> answered;
  while (true) {
    uint64_t covers;
    {
      std::unique_lock lock(q.syncMutex);
      q.syncWake.wait(lock, [&] { return q.syncStopping || !q.unsynced.empty(); });
      if (q.unsynced.empty()) break;  // stopping and nothing left
      covers = q.committed;
    }
    const bool ok = SqliteSync(store.sqlite, syncer);
    {
      std::lock_guard lock(q.syncMutex);
      while (!q.unsynced.empty() && q.unsynced.front().first <= covers) {
        std::vector<TUploadJob*>& group = q.unsynced.front().second;
        answered.insert(answered.end(), group.begin(), group.end());
        q.unsynced.pop_front();
      }
    }
    if (!answered.empty()) Answer(q, answered, ok);
    answered.clear();
  }
  SqliteSyncerClose(syncer);
}

}  // namespace

bool StoreOpen(Store& store, const std::string& location, std::string& error) {
  if (location.rfind("sqlite:", 0) == 0) {
    store.sqlite = SqliteOpen(location.substr(7), error);
  } else if (location.rfind("postgresql:", 0) == 0) {
    store.postgres = PostgresOpen(location.substr(11), error);
  } else {
    error = "unknown store '" + location + "'";
    return false;
  }
  if (!store.sqlite && !store.postgres) return false;
  store.uploads = new TUploadQueue;
  TUploadQueue& q = *store.uploads;
  if (store.sqlite && SqliteSyncDeferred(store.sqlite)) {
    for (int i = 0; i < kSqliteSyncers; ++i)
      q.syncers.emplace_back(SyncLoop, std::ref(store), std::ref(q));
  }
  const int writers = store.postgres ? kPostgresWriters : 1;
  for (int i = 0; i < writers; ++i)
    q.writers.emplace_back(WriterLoop, std::ref(store), std::ref(q));
  return true;
}

void StoreClose(Store& store) {
  if (store.uploads) {
    {
      std::lock_guard lock(store.uploads->mutex);
      store.uploads->stopping = true;
    }
    store.uploads->wake.notify_all();
    for (std::thread& writer : store.uploads->writers) writer.join();
    {
      std::lock_guard lock(store.uploads->syncMutex);
      store.uploads->syncStopping = true;
    }
    store.uploads->syncWake.notify_all();
    for (std::thread& syncer : store.uploads->syncers) syncer.join();
    delete store.uploads;
    store.uploads = nullptr;
  }
  if (store.sqlite) SqliteClose(store.sqlite);
  if (store.postgres) PostgresClose(store.postgres);
  store.sqlite = nullptr;
  store.postgres = nullptr;
}

bool StoreSubmitUpload(Store& store, TUploadJob& job) {
  if (!store.uploads) return false;
  {
    std::lock_guard lock(store.uploads->mutex);
    if (store.uploads->stopping) return false;
    store.uploads->waiting.push_back(&job);
  }
  store.uploads->wake.notify_one();
  return true;
}

bool StoreFetch(Store& store, int table, std::vector<TScoreRow>& rows) {
  if (store.sqlite) return SqliteFetch(store.sqlite, table, rows);
  if (store.postgres) return PostgresFetch(store.postgres, table, rows);
  return false;
}

bool StoreHealthy(Store& store) {
  if (store.sqlite) return SqliteHealthy(store.sqlite);
  if (store.postgres) return PostgresHealthy(store.postgres);
  return false;
}

bool StoreWritable(Store& store) {
  return store.uploads && !store.uploads->writeFailing.load();
}

void StorePurge(Store& store, int64_t seenBefore, int64_t rateBefore) {
  if (store.sqlite) SqlitePurge(store.sqlite, seenBefore, rateBefore);
  if (store.postgres) PostgresPurge(store.postgres, seenBefore, rateBefore);
}

}  // namespace hiscored
