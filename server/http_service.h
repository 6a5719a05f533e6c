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

struct TConnections;
struct TLocalRates;
struct THttpServer;
class THttpHandler;
struct TPlay;

// One table's cached fetch reply. `generation` moves on with every accepted
// upload, so a fetch that read the store before the upload cannot put its
// older reply back into the cache.
// Once the reply is only out of date (no upload of this instance moved the
// table on), one request reads the store again while the others are answered
// the reply kept: when every worker read the store at once, no worker was
// left to answer anyone until the slowest read came back.
struct TFetchCache {
  std::mutex mutex;
  std::string body;
  int64_t expiresMs = 0;
  uint64_t generation = 0;
  bool valid = false;
  bool refreshing = false;  // a request is reading the store for it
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
  TConnections* connections = nullptr;  // the open connections, for the limits
  TLocalRates* localRates = nullptr;     // which uploads the workers decrypt
  TWebState* web = nullptr;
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
