// quarx-hiscored: requests whose answer waits on the store, answered off the
// loops.
//
// A loop thread serves every connection it holds, so one read of a slow store
// (PostgreSQL across a network, SQLite behind a long write) on it would hold
// them all. A request that needs such a read hands a job to the store worker
// and waits on its loop; the worker runs the job on a thread of its own and
// resumes the request, which then answers with what the job made.
#pragma once

#include <atomic>
#include <memory>

#include "server/http_loop.h"

namespace hiscored {

struct TStoreJob {
  virtual ~TStoreJob() = default;
  // On the worker's thread.
  virtual void Run() = 0;
  // The request to resume once the job has run; none for a job nobody waits
  // for (a kept page read anew in the background).
  THttpWaiter waiter;
  // Set (release) after Run, before the resume.
  std::atomic<bool> done{false};
};

struct TStoreWorker;

TStoreWorker* StoreWorkerStart();
// Queues the job. The worker holds its own share of it: the request may be
// over (its connection closed) before the job has run.
void StoreWorkerQueue(TStoreWorker& worker, std::shared_ptr<TStoreJob> job);
// Lets the job in hand finish and stops; jobs still queued are dropped
// without running (the loops close their connections afterwards).
void StoreWorkerStop(TStoreWorker* worker);

}  // namespace hiscored
