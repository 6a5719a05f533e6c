// quarx-hiscored: the store worker's thread and queue.
#include "server/store_worker.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace hiscored {

struct TStoreWorker {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::shared_ptr<TStoreJob>> jobs;
  bool stop = false;
  std::thread thread;
};

namespace {

void Work(TStoreWorker& w) {
  std::unique_lock lock(w.mutex);
  for (;;) {
    // Sleeps until a job is queued or stop is set; stop is checked first, so jobs still queued at
    // that moment are dropped unrun.
    w.wake.wait(lock, [&] { return w.stop || !w.jobs.empty(); });
    if (w.stop) return;
    std::shared_ptr<TStoreJob> job = std::move(w.jobs.front());
    w.jobs.pop_front();
    lock.unlock();
    job->Run();
    // The release store comes after Run, so a reader that loads done with acquire also sees
    // everything Run wrote.
    job->done.store(true, std::memory_order_release);
    if (job->waiter.loop) HttpResume(job->waiter);
    // Drops the worker's reference before relocking, so the job is destroyed outside the mutex if
    // this was the last reference.
    job.reset();
    lock.lock();
  }
}

}  // namespace

TStoreWorker* StoreWorkerStart() {
  auto* w = new TStoreWorker;
  w->thread = std::thread(Work, std::ref(*w));
  return w;
}

void StoreWorkerQueue(TStoreWorker& w, std::shared_ptr<TStoreJob> job) {
  {
    std::lock_guard lock(w.mutex);
    w.jobs.push_back(std::move(job));
  }
  w.wake.notify_one();
}

void StoreWorkerStop(TStoreWorker* w) {
  if (!w) return;
  {
    std::lock_guard lock(w->mutex);
    w->stop = true;
  }
  w->wake.notify_all();
  w->thread.join();
  delete w;
}

}  // namespace hiscored
