// Vexel runtime: an HTTP/1.1 client that keeps its connection open.
//
// Online play talks to its service all match long: a long-poll that waits up
// to 25 s for the next move, and short requests (a move, a join) in between.
// Opening a connection per request would cost a handshake per move; this
// client keeps one connection alive and reuses it for the next request.
//
// Unlike the socket layer's slot table (socket.h), which belongs to the
// frame loop's thread, a client owns its descriptor outright, so it can run
// on a worker thread beside the game's own hiscore requests. One client
// serves one request at a time; Abort() is the one call another thread may
// make while a request runs, and it makes that request (and every later one
// until ResetAbort) fail at once, even in the middle of a long wait.
//
// Every request is bounded: a time limit from the start of the name lookup
// to the last byte of the reply, and a limit on the reply's size. A reply
// that is cut, longer or shorter than it says, malformed, or too large is a
// failure with a reason in `error`, never a crash or a wait without end.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace vxl {

constexpr int kHttpClientHeaderLimit = 16384;  // the status line and headers, in bytes

// What a request came to.
struct HttpResult {
  int status = 0;      // the reply's status code; 0 when no complete reply came
  std::string body;    // the reply's body (chunked bodies joined)
  std::string error;   // empty when a complete reply came, else the reason
  bool timedOut = false;  // the time limit ran out
  bool aborted = false;   // Abort() ended it
  bool Ok() const { return error.empty() && status >= 200 && status < 300; }
};

// Reads one reply, fed chunk by chunk (so tests and fuzz targets drive it
// without sockets). Knows Content-Length, chunked bodies and bodies that end
// with the connection; skips interim 1xx replies.
class HttpReplyParser {
 public:
  enum State { kMore, kDone, kFailed };

  // `maxBody`: the largest body taken; `noBody`: the reply to a HEAD request.
  explicit HttpReplyParser(size_t maxBody, bool noBody = false);

  // Takes up to `n` bytes; `*used` tells how many belong to this reply (the
  // rest would be the start of something that was not asked for). Once Done
  // or Failed the state stays.
  State Feed(const char* bytes, size_t n, size_t* used);
  // The peer closed the connection: a body that runs to the close is
  // complete; anything else unfinished fails.
  State Close();

  State state() const { return state_; }
  int status() const { return status_; }
  const std::string& body() const { return body_; }
  const std::string& error() const { return error_; }
  // The connection may carry another request after this reply.
  bool keepAlive() const { return keepAlive_; }
  // Bytes of the reply seen so far (0: the peer said nothing at all).
  size_t seen() const { return seen_; }

 private:
  enum Phase { kStatusLine, kHeaders, kLengthBody, kCloseBody, kChunkSize, kChunkData,
               kChunkEnd, kTrailers, kFinished };
  State Fail(const std::string& why);
  State Finish();
  bool HeaderLine(const std::string& line);
  bool StartBody();

  size_t maxBody_;
  bool noBody_;
  State state_ = kMore;
  Phase phase_ = kStatusLine;
  std::string line_;
  size_t headerBytes_ = 0;
  int status_ = 0;
  int minor_ = 1;
  bool keepAlive_ = true;
  bool closeHeader_ = false;
  bool keepAliveHeader_ = false;
  bool chunked_ = false;
  int64_t contentLength_ = -1;
  uint64_t left_ = 0;  // bytes of the body or the chunk still to come
  size_t seen_ = 0;
  std::string body_;
  std::string error_;
};

class HttpClient {
 public:
  // Requests go to host:port (a host name of letters, digits, "." and "-",
  // or an IPv4 address). With a proxy they go to proxyHost:proxyPort and
  // name the absolute address "http://host[:port]/path" instead.
  HttpClient(const std::string& host, int port, const std::string& proxyHost = "",
             int proxyPort = 0);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GET `path` (starting with "/", no blanks or control bytes). A GET may be
  // repeated: when a kept-alive connection turns out closed or broken before
  // any of the reply came, it is reopened and the request sent once more.
  HttpResult Get(const std::string& path, int timeoutMs, size_t maxBody);
  // POST `body` as application/json. Sent once only, unless `repeatable`
  // says that a second delivery does no harm (then as a GET).
  HttpResult Post(const std::string& path, const std::string& body, int timeoutMs,
                  size_t maxBody, bool repeatable = false);

  // From any thread: the running request ends at once as aborted, and so
  // does every later one until ResetAbort(). The connection is closed.
  void Abort();
  void ResetAbort();
  bool Aborted() const { return aborted_.load(); }

  // Closes the kept-alive connection (the next request opens a new one).
  void Disconnect();
  // Connections opened so far (each reuse is not counted).
  int ConnectionsOpened() const { return opened_; }

 private:
  HttpResult Exchange(const char* method, const std::string& path, const std::string* body,
                      int timeoutMs, size_t maxBody, bool repeatable);
  bool Connect(int64_t deadline, HttpResult& result);
  bool Stale();
  int WaitFor(short events, int64_t deadline);
  void CloseSocket();

  std::string host_;
  int port_;
  std::string proxyHost_;
  int proxyPort_;
  bool hostValid_;
  int fd_ = -1;
  int wake_[2] = {-1, -1};  // a pipe: Abort writes, every wait watches it
  std::atomic<bool> aborted_{false};
  std::mutex closeMutex_;  // Abort's shutdown against the worker's close
  int opened_ = 0;
  uint32_t address_ = 0;  // the resolved address of the peer (network order)
};

}  // namespace vxl
