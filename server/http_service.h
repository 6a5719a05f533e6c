// quarx-hiscored: the HTTP side, on the service's own loop (http_loop.h).
// Routes the four paths to the decoder, the store and the country lookup,
// writes one log line per request, and stops gracefully within a deadline.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "server/config.h"
#include "server/decoder.h"
#include "server/geo.h"
#include "server/store.h"

namespace hiscored {
struct TWebState;  // the public page's caches and pictures
}  // namespace hiscored

namespace hiscored {

struct TWaitingUploads;
struct TFetchReader;
struct TStoreWorker;  // reads the store for web paths and health checks (store_worker.h)
struct TLocalRates;
struct THttpServer;
class THttpHandler;
struct TPlay;

// One table's cached fetch reply. `generation` moves on with every accepted
// upload, so a read that began before the upload cannot put its older reply
// back into the cache.
// The store is read by a thread of its own, never by a loop: a loop that
// waited for the store would hold every connection it serves. Once the reply
// is only out of date, it is still served while that thread reads the table
// again; a fetch that finds no reply kept waits for the next read, which
// answers every fetch that waits for it.
struct TFetchCache {
  std::mutex mutex;
  std::string body;
  int64_t expiresMs = 0;
  uint64_t generation = 0;
  bool valid = false;
  bool refreshing = false;  // a read of the table is asked for or under way
};

struct Service {
  const TConfig* config = nullptr;
  Store* store = nullptr;
  Geo* geo = nullptr;
  TDecoderSetup decoder;
  THttpServer* http = nullptr;
  THttpHandler* handler = nullptr;
  std::atomic<int> suspended{0};  // uploads waiting for the store's writer
  TFetchCache cache[3];
  TWaitingUploads* waitingUploads = nullptr;  // answered 503 at the stop deadline
  TLocalRates* localRates = nullptr;     // which uploads the loops decrypt
  TFetchReader* reader = nullptr;        // reads the tables for the fetches
  TWebState* web = nullptr;
  TStoreWorker* storeWorker = nullptr;
  TPlay* play = nullptr;  // online play (play_service.h)
};

// Binds the configured address, starts the loop threads and fills `address`
// with "ADDR:PORT" as bound (the real port when 0 was asked for).
bool ServiceStart(Service& service, std::string& address, std::string& error);

// Closes the listening socket, lets the requests in flight finish, answers
// uploads still waiting for the store 503 once `deadline` has come, and
// stops. False when the store still holds uploads it has not decided: the
// store's writer must then not be waited for.
bool ServiceStop(Service& service, std::chrono::steady_clock::time_point deadline);

}  // namespace hiscored
