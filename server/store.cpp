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
  // Groups committed but not yet on disk (SQLite only). Several syncers run
  // at once: one sync covers every group committed before it began, and a
  // sync does not hold the writer, which goes on with the next group.
  std::mutex syncMutex;
  std::condition_variable syncWake;
  std::vector<TUploadJob*> unsynced;
  bool syncStopping = false;
  std::vector<std::thread> syncers;
};

namespace {

// Writers deciding groups side by side: SQLite has one writer anyway. For
// PostgreSQL two: while one group's commit waits for its log flush, the
// other writer builds and sends the next. Every group costs the server the
// same fixed work (two statements started and ended, two transactions), so
// more writers, each taking a smaller share of the waiting uploads, cost it
// more per upload: going from four writers to two cut the server's processor
// time per upload by about a quarter and the service's by a tenth, at 64
// connections.
constexpr int kPostgresWriters = 2;
// Syncs of the SQLite log in flight at once, each for a group of its own:
// while one group's sync is under way the writer commits the next, and a
// syncer takes that. A syncer without a group waits. (Idle syncers used to
// sync as well while a group's sync was under way, to keep the disk company:
// a virtual disk measured once answered a lone flush in 2 to 4 ms and four
// at once in about 0.3 ms each. On a disk that answers a lone flush in about
// 0.1 ms those extra flushes made up about two thirds of all syncs, about 5
// uploads per sync against 15 without them, and bought no measurable speed.)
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
        q.unsynced.insert(q.unsynced.end(), group.begin(), group.end());
      }
      q.syncWake.notify_one();
      continue;
    }
    Answer(q, group, committed);
  }
}

// Makes the committed groups durable and answers them. Whatever was committed
// when a sync begins is on disk when it returns; a group is answered by the
// sync that took it, never by one that began before its commit. Each syncer
// has the log open by itself: a write error of the log is reported once per
// open file, so every syncer whose group it concerns hears of it.
void SyncLoop(Store& store, TUploadQueue& q) {
  TSqliteSyncer syncer;
  SqliteSyncerOpen(store.sqlite, syncer);  // failing, the first sync says so
  std::vector<TUploadJob*> group;
  while (true) {
    {
      std::unique_lock lock(q.syncMutex);
      q.syncWake.wait(lock, [&] { return q.syncStopping || !q.unsynced.empty(); });
      if (q.unsynced.empty()) break;  // stopping and nothing left
      group.swap(q.unsynced);
      q.unsynced.clear();
    }
    Answer(q, group, SqliteSync(store.sqlite, syncer));
    group.clear();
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
