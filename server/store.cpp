// quarx-hiscored: the store record, dispatching to the back end chosen at
// start, and the writer that decides uploads in groups.
#include "server/store.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

#include "server/store_backends.h"

namespace hiscored {

struct TUploadQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<TUploadJob*> waiting;
  bool stopping = false;
  std::thread writer;
  std::atomic<bool> writeFailing{false};
};

namespace {

bool Decide(Store& store, const std::vector<TUploadJob*>& group) {
  if (store.sqlite) return SqliteDecide(store.sqlite, group);
  if (store.postgres) return PostgresDecide(store.postgres, group);
  return false;
}

// Takes whatever is waiting, decides it in one transaction and answers every
// upload of the group. Uploads keep arriving while a group commits; they make
// up the next group, so the busier the service, the more one commit serves.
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
    if (!committed) {
      for (TUploadJob* job : group) job->outcome = Outcome::kStore;
    }
    q.writeFailing.store(!committed);
    for (TUploadJob* job : group) job->done(*job);
  }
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
  store.uploads->writer = std::thread(WriterLoop, std::ref(store), std::ref(*store.uploads));
  return true;
}

void StoreClose(Store& store) {
  if (store.uploads) {
    {
      std::lock_guard lock(store.uploads->mutex);
      store.uploads->stopping = true;
    }
    store.uploads->wake.notify_all();
    store.uploads->writer.join();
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
