// quarx-hiscored: a small HTTP/1.1 server of the service's own. A few loop
// threads, each with its own epoll set, share the listening socket; every
// connection stays with the loop that accepted it. A request is read with
// as few system calls as the kernel allows (one recv for what is there, one
// send for the whole answer), and one that must wait (an upload for the
// store's commit, a long poll for news of its room) holds no thread: it is
// resumed later from any thread through the loop's mailbox, which takes one
// wake-up for however many requests are resumed together.
//
// The loop keeps the connection limits itself (so a refusal is logged with
// the client's address): a whole deadline and a minimum pace for a request
// head, a silence limit, a per-address limit that trusted proxies are exempt
// from, and a table size at which a newcomer makes room by closing the
// connection that has been sending its head longest.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/http_parse.h"

namespace hiscored {

struct THttpLimits {
  size_t maxHead = 8192;  // request line and headers
  size_t maxBody = 4096;  // larger declared bodies are not read
  int headTimeoutS = 5;
  int headMinRate = 100;  // bytes a second once a head has run a second; 0: none
  int timeoutS = 5;       // silence allowed on a connection not waiting for an answer
  int maxConnections = 1000;
  int maxConnectionsPerIp = 16;
  std::vector<uint32_t> trustedProxies;  // host order; exempt from the per-address limit
  int threads = 1;
};

struct THttpReply {
  int status = 200;
  std::string headers;  // further "Name: value\r\n" lines
  std::string body;     // not sent for HEAD and 304, its length still told
  bool close = false;   // close the connection after this answer
  std::string log;      // the request's log line, written as it is answered
};

class THttpLoop;

// Names a waiting request; HttpResume brings it back to its loop.
struct THttpWaiter {
  THttpLoop* loop = nullptr;
  uint64_t connection = 0;
};

// One request on its way through the handler.
class THttpCall {
 public:
  const THttpRequest& Request() const { return *request_; }
  // The handler's own record of the request, kept across resumes and handed
  // to Finished at the end.
  void*& State() { return *state_; }
  bool Resumed() const { return resumed_; }
  // True while the service is stopping: answers close their connections.
  bool Draining() const;
  void Answer(THttpReply&& reply);
  // The request waits; the handler is called again once HttpResume is given
  // the waiter.
  THttpWaiter Wait();

 private:
  friend class THttpLoop;
  THttpLoop* loop_ = nullptr;
  void* connection_ = nullptr;
  const THttpRequest* request_ = nullptr;
  void** state_ = nullptr;
  bool resumed_ = false;
  bool answered_ = false;
  bool waiting_ = false;
};

class THttpHandler {
 public:
  virtual ~THttpHandler() = default;
  // Called on the connection's loop thread, for a new request and again
  // after every resume, until it answers. It must answer or wait.
  virtual void Serve(THttpCall& call) = 0;
  // The request is over: answered, or its connection closed meanwhile (then
  // without an answer). Frees what State() holds.
  virtual void Finished(THttpCall& call) = 0;
};

struct THttpServer;

// Takes a bound, listening socket and starts the loop threads.
THttpServer* HttpStart(int listenFd, const THttpLimits& limits, THttpHandler& handler,
                       std::string& error);
// Safe from any thread; a waiter whose connection has gone is ignored.
void HttpResume(const THttpWaiter& waiter);
// Closes the listening socket; from now on connections are refused by the
// kernel, answers close their connections and idle connections are closed.
void HttpStopListening(THttpServer* server);
// Requests dispatched and not yet answered in full, waiting ones included.
int HttpBusy(const THttpServer* server);
// Stops the loops and closes every connection (Finished is called for
// requests still open), then frees the server.
void HttpStop(THttpServer* server);

// "HTTP/1.1 404 Not Found": the reason phrase of a status.
const char* HttpReason(int status);

}  // namespace hiscored
