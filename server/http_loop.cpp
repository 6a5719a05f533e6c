// quarx-hiscored: the HTTP loop.
//
// Sockets are edge-triggered and registered once, for reading and writing,
// when accepted: a request costs no epoll_ctl. A read that returns less than
// was asked for has emptied the socket, so no second read is made to hear
// EAGAIN. While a request is being served or waits, its connection is not
// read: pipelined requests stay in the kernel until their turn, and a
// client that hangs up is only noted (its answer is dropped when it comes).
// Log lines of a loop thread are gathered and written once per pass.
#include "server/http_loop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "server/log.h"

namespace hiscored {

namespace {

using Clock = std::chrono::steady_clock;

// A newcomer may close a connection that has been sending its head at least
// this long when the table is full.
constexpr auto kSlowHead = std::chrono::milliseconds(500);
// A head's pace is judged only after its first second: one packet may lag.
constexpr auto kHeadPaceGrace = std::chrono::seconds(1);
constexpr auto kSweepEvery = std::chrono::milliseconds(200);
// How long a closing connection may go on sending what is left of a request
// nobody reads (its answer must not be lost to a reset).
constexpr auto kLinger = std::chrono::seconds(2);
constexpr size_t kReadSize = 65536;
// Bytes of further (pipelined) requests held before the connection is no
// longer read until the ones before are answered.
constexpr size_t kMaxAhead = 65536;

char kListenTag;
char kWakeTag;
// The sweep's mark for an idle connection at the stop.
const char kDrainIdle[] = "idle at the stop";

std::string AddressText(uint32_t hostOrder) {
  char text[INET_ADDRSTRLEN];
  const in_addr a{htonl(hostOrder)};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

int64_t Nanos(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// "Mon, 14 Dec 2026 20:53:48 GMT", formatted once a second per thread.
const std::string& DateText() {
  thread_local time_t second = -1;
  thread_local std::string text;
  const time_t now = time(nullptr);
  if (now != second) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    tm utc{};
    gmtime_r(&now, &utc);
    char buffer[40];
    snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday % 7],
             utc.tm_mday, kMonths[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
             utc.tm_sec);
    text = buffer;
    second = now;
  }
  return text;
}

}  // namespace

const char* HttpReason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 204: return "No Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Unknown";
  }
}

// One connection, owned by the loop that accepted it.
struct TConn {
  int fd = -1;
  uint64_t id = 0;
  uint32_t peer = 0;
  bool proxy = false;
  std::string in;  // bytes read; requests before `inStart` are done
  size_t inStart = 0;
  size_t scanFrom = 0;  // where to go on looking for the end of a head
  std::string out;      // the answer being sent
  size_t outSent = 0;

  bool busy = false;     // a request is with the handler
  bool waiting = false;  // ... and waits to be resumed
  bool owed = false;     // counted in the server's busy requests until its answer is out
  bool dead = false;
  bool readable = true;  // the socket may hold bytes not yet read
  bool peerEof = false;
  bool peerGone = false;
  bool closeAfter = false;
  bool lingering = false;
  bool queued = false;  // in the loop's list of answers to send
  bool sentBefore = false;  // an answer has left on this connection
  bool noDelay = false;
  Clock::time_point lingerUntil;

  THttpRequest request;
  size_t requestEnd = 0;
  void* state = nullptr;

  // The head being waited for.
  bool inHead = true;
  bool keptAlive = false;  // a second or later request
  bool headStarted = false;
  size_t headBytes = 0;
  Clock::time_point headSince;
  Clock::time_point firstByte;
  Clock::time_point lastActive;
  // headSince while in a head, else 0: read by a newcomer's loop making room.
  std::atomic<int64_t> headSinceNs{0};
  std::atomic<bool> closing{false};
};

struct THttpServer {
  THttpLimits limits;
  THttpHandler* handler = nullptr;
  int listenFd = -1;
  std::vector<std::unique_ptr<THttpLoop>> loops;
  std::atomic<bool> listening{true};
  std::atomic<bool> draining{false};
  std::atomic<bool> stopping{false};
  std::atomic<int> busy{0};
  // The connections of every loop, for the limits.
  std::mutex mutex;
  std::unordered_set<TConn*> open;
  std::unordered_map<uint32_t, int> perPeer;
};

class THttpLoop {
 public:
  explicit THttpLoop(THttpServer& server) : server_(server), scratch_(kReadSize) {}

  bool Start(std::string& error);
  void Post(uint64_t connection);
  void Wake();
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  void Forget(int fd) { epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr); }
  ~THttpLoop() {
    if (epoll_ >= 0) close(epoll_);
    if (wake_ >= 0) close(wake_);
  }

  void Answer(THttpCall& call, THttpReply&& reply);
  THttpWaiter Wait(THttpCall& call);
  bool Draining() const { return server_.draining.load(std::memory_order_relaxed); }

 private:
  void Run();
  void Accept();
  const char* Admit(TConn* c);
  void OnConn(TConn* c, uint32_t events);
  void OnMail();
  void Pump(TConn* c);
  bool Read(TConn* c);
  bool Next(TConn* c);
  void Call(TConn* c, bool resumed);
  void BadRequest(TConn* c, int status);
  void Flush(TConn* c);
  void Replied(TConn* c);
  void EndConnection(TConn* c);
  void CloseSlow(TConn* c, const char* why);
  void Close(TConn* c);
  void Sweep();
  void Finish(TConn* c);
  void Consume(TConn* c);
  void SendAnswers();

  THttpServer& server_;
  int epoll_ = -1;
  int wake_ = -1;
  std::thread thread_;
  std::mutex mailMutex_;
  std::vector<uint64_t> mail_;
  std::vector<uint64_t> taken_;
  std::unordered_map<uint64_t, TConn*> conns_;
  uint64_t nextId_ = 1;
  std::vector<TConn*> graveyard_;
  std::vector<TConn*> answered_;  // answers to send once their log lines are written
  std::vector<char> scratch_;
  Clock::time_point now_;
  Clock::time_point lastSweep_;
  bool drainSeen_ = false;
};

bool THttpCall::Draining() const { return loop_->Draining(); }

void THttpCall::Answer(THttpReply&& reply) { loop_->Answer(*this, std::move(reply)); }

THttpWaiter THttpCall::Wait() { return loop_->Wait(*this); }

bool THttpLoop::Start(std::string& error) {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epoll_ < 0 || wake_ < 0) {
    error = std::string("epoll: ") + std::strerror(errno);
    return false;
  }
  epoll_event wake{};
  wake.events = EPOLLIN;
  wake.data.ptr = &kWakeTag;
  // Every loop waits on the listening socket; EPOLLEXCLUSIVE wakes one of
  // them per connection rather than all.
  epoll_event listen{};
  listen.events = EPOLLIN | EPOLLEXCLUSIVE;
  listen.data.ptr = &kListenTag;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &wake) != 0 ||
      epoll_ctl(epoll_, EPOLL_CTL_ADD, server_.listenFd, &listen) != 0) {
    error = std::string("epoll_ctl: ") + std::strerror(errno);
    return false;
  }
  now_ = lastSweep_ = Clock::now();
  thread_ = std::thread([this] { Run(); });
  return true;
}

void THttpLoop::Wake() {
  const uint64_t one = 1;
  while (write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// Any thread. Only the first request posted since the loop last looked
// wakes it: the others ride along.
void THttpLoop::Post(uint64_t connection) {
  bool first;
  {
    std::lock_guard lock(mailMutex_);
    first = mail_.empty();
    mail_.push_back(connection);
  }
  if (first) Wake();
}

void THttpLoop::Run() {
  LogBatch(true);
  epoll_event events[128];
  while (!server_.stopping.load()) {
    const int n = epoll_wait(epoll_, events, 128, static_cast<int>(kSweepEvery.count()));
    now_ = Clock::now();
    for (int i = 0; i < n; ++i) {
      void* tag = events[i].data.ptr;
      if (tag == &kListenTag) {
        Accept();
      } else if (tag == &kWakeTag) {
        OnMail();
      } else {
        OnConn(static_cast<TConn*>(tag), events[i].events);
      }
    }
    SendAnswers();
    if (server_.draining.load() && !drainSeen_) {
      drainSeen_ = true;
      Sweep();
    } else if (now_ - lastSweep_ >= kSweepEvery) {
      Sweep();
    }
    LogFlush();
    for (TConn* c : graveyard_) delete c;
    graveyard_.clear();
  }
  std::vector<TConn*> all;
  for (auto& [id, c] : conns_) all.push_back(c);
  for (TConn* c : all) Close(c);
  for (TConn* c : graveyard_) delete c;
  graveyard_.clear();
  LogFlush();
  LogBatch(false);
}

// One connection per wake-up: the listening socket stays ready while more
// wait, and the next one goes to whichever loop looks first, so the
// connections of a burst spread over the loops instead of all landing on
// the one woken first.
void THttpLoop::Accept() {
  for (int k = 0; k < 1 && server_.listening.load(); ++k) {
    sockaddr_in sin{};
    socklen_t length = sizeof sin;
    const int fd = accept4(server_.listenFd, reinterpret_cast<sockaddr*>(&sin), &length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) LogLine("http: accept: out of descriptors");
      return;
    }
    auto* c = new TConn;
    c->fd = fd;
    c->peer = sin.sin_family == AF_INET ? ntohl(sin.sin_addr.s_addr) : 0;
    c->headSince = c->lastActive = now_;
    c->headSinceNs.store(Nanos(now_), std::memory_order_relaxed);
    if (const char* refusal = Admit(c)) {
      LogLine("http: refused " + AddressText(c->peer) + ": " + refusal);
      close(fd);
      delete c;
      continue;
    }
    c->id = nextId_++;
    conns_[c->id] = c;
    // The request usually came with the handshake: read and answer it
    // before registering, so that the registration finds nothing left to
    // report and no read is spent on an empty socket.
    Pump(c);
    if (c->dead) continue;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    ev.data.ptr = c;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) Close(c);
  }
}

// Counts the connection in, or says why not. A full table makes room by
// closing the connection, in any loop, that has been sending its head
// longest, if it has been at it a while.
const char* THttpLoop::Admit(TConn* c) {
  const THttpLimits& limits = server_.limits;
  c->proxy = std::find(limits.trustedProxies.begin(), limits.trustedProxies.end(), c->peer) !=
             limits.trustedProxies.end();
  std::lock_guard lock(server_.mutex);
  if (server_.draining.load()) return "stopping";
  const auto same = server_.perPeer.find(c->peer);
  const int fromPeer = same == server_.perPeer.end() ? 0 : same->second;
  if (!c->proxy && fromPeer >= limits.maxConnectionsPerIp) {
    return "too many connections from this address";
  }
  if (static_cast<int>(server_.open.size()) >= limits.maxConnections) {
    const int64_t latest = Nanos(now_ - kSlowHead);
    TConn* oldest = nullptr;
    int64_t oldestSince = 0;
    for (TConn* other : server_.open) {
      const int64_t since = other->headSinceNs.load(std::memory_order_relaxed);
      if (since == 0 || since > latest || other->closing.load()) continue;
      if (!oldest || since < oldestSince) {
        oldest = other;
        oldestSince = since;
      }
    }
    if (!oldest) return "connection table full";
    // Its own loop sees the socket end and closes it; the descriptor stays
    // open until then, since closing takes this lock first.
    oldest->closing.store(true);
    shutdown(oldest->fd, SHUT_RDWR);
    LogLine("http: closed " + AddressText(oldest->peer) +
            ": connection table full, the oldest unfinished request head makes room");
  }
  server_.open.insert(c);
  ++server_.perPeer[c->peer];
  return nullptr;
}

void THttpLoop::OnConn(TConn* c, uint32_t events) {
  if (c->dead) return;
  if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) c->readable = true;
  if (c->busy) {
    // Not read while its request is served; a reset or a full hang-up is
    // noted, and the answer dropped when it comes.
    if (events & (EPOLLHUP | EPOLLERR)) c->peerGone = true;
    return;
  }
  if ((events & EPOLLOUT) && c->outSent < c->out.size()) {
    Flush(c);
    if (c->dead) return;
  }
  Pump(c);
}

void THttpLoop::OnMail() {
  uint64_t count;
  while (read(wake_, &count, sizeof count) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(mailMutex_);
    taken_.swap(mail_);
  }
  for (uint64_t id : taken_) {
    const auto it = conns_.find(id);
    if (it == conns_.end()) continue;  // gone meanwhile
    TConn* c = it->second;
    if (c->dead || !c->waiting) continue;
    c->waiting = false;
    Call(c, true);
    if (!c->dead && !c->busy) Pump(c);
  }
  taken_.clear();
}

// Reads, parses and serves until the connection must wait: for bytes, for
// its answer to drain, or for its request.
void THttpLoop::Pump(TConn* c) {
  while (!c->dead) {
    if (c->lingering) {
      // Whatever still comes is dropped until the client closes.
      for (;;) {
        const ssize_t n = recv(c->fd, scratch_.data(), scratch_.size(), 0);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        Close(c);
        return;
      }
    }
    if (c->busy || c->outSent < c->out.size()) return;
    if (Next(c)) continue;
    if (c->peerEof || c->peerGone) {
      Close(c);
      return;
    }
    if (!c->readable) return;
    if (c->in.size() - c->inStart >= server_.limits.maxHead + server_.limits.maxBody + kMaxAhead) {
      return;  // cannot happen for a head or a body within the limits
    }
    Read(c);
  }
}

bool THttpLoop::Read(TConn* c) {
  for (;;) {
    const ssize_t n = recv(c->fd, scratch_.data(), scratch_.size(), 0);
    if (n > 0) {
      c->in.append(scratch_.data(), static_cast<size_t>(n));
      c->lastActive = now_;
      if (c->inHead) {
        if (!c->headStarted) {
          c->headStarted = true;
          c->firstByte = now_;
        }
        c->headBytes += static_cast<size_t>(n);
      }
      // Less than asked for: the socket is empty, and the next bytes
      // bring a new edge.
      if (static_cast<size_t>(n) < scratch_.size()) c->readable = false;
      return true;
    }
    if (n == 0) {
      c->peerEof = true;
      c->readable = false;
      return true;
    }
    if (errno == EINTR) continue;
    c->readable = false;
    if (errno != EAGAIN && errno != EWOULDBLOCK) c->peerGone = true;
    return true;
  }
}

// Parses the next request of what has been read and serves it; false when
// nothing whole is there yet.
bool THttpLoop::Next(TConn* c) {
  const std::string_view data(c->in.data() + c->inStart, c->in.size() - c->inStart);
  if (data.empty()) return false;
  const THttpLimits& limits = server_.limits;
  size_t length = 0;
  uint64_t bodyLength = 0;
  int status = 0;
  const THeadParse parsed =
      HttpParseHead(data, limits.maxHead, c->scanFrom, c->request, length, bodyLength, status);
  if (parsed == THeadParse::kIncomplete) {
    c->scanFrom = length;
    return false;
  }
  if (parsed == THeadParse::kBad) {
    BadRequest(c, status);
    return true;
  }
  if (c->inHead) {
    c->inHead = false;
    c->headSinceNs.store(0, std::memory_order_relaxed);
  }
  if (bodyLength > limits.maxBody) {
    // Refused before it is read.
    c->request.bodyTooLarge = true;
    c->request.keepAlive = false;
    bodyLength = 0;
  }
  if (data.size() - length < bodyLength) {
    if (c->request.expectContinue && c->request.http11 && c->outSent == 0 && c->out.empty() &&
        data.size() == length) {
      static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      send(c->fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
      c->sentBefore = true;
    }
    c->scanFrom = 0;
    return false;
  }
  c->scanFrom = 0;
  c->request.body = data.substr(length, static_cast<size_t>(bodyLength));
  c->request.peer = c->peer;
  c->request.start = now_;
  c->requestEnd = c->inStart + length + static_cast<size_t>(bodyLength);
  c->closeAfter = !c->request.keepAlive;
  c->busy = true;
  c->owed = true;
  server_.busy.fetch_add(1, std::memory_order_relaxed);
  Call(c, false);
  return true;
}

void THttpLoop::Call(TConn* c, bool resumed) {
  THttpCall call;
  call.loop_ = this;
  call.connection_ = c;
  call.request_ = &c->request;
  call.state_ = &c->state;
  call.resumed_ = resumed;
  server_.handler->Serve(call);
  if (call.waiting_ && !call.answered_) {
    c->waiting = true;
    return;
  }
  if (!call.answered_) {
    // A handler that neither answers nor waits would hold the connection
    // for ever.
    THttpReply reply;
    reply.status = 500;
    reply.close = true;
    reply.log = "http: " + AddressText(c->peer) + ": request left unanswered";
    Answer(call, std::move(reply));
  }
  Finish(c);
}

THttpWaiter THttpLoop::Wait(THttpCall& call) {
  call.waiting_ = true;
  return THttpWaiter{this, static_cast<TConn*>(call.connection_)->id};
}

void THttpLoop::Answer(THttpCall& call, THttpReply&& reply) {
  if (call.answered_) return;
  call.answered_ = true;
  TConn* c = static_cast<TConn*>(call.connection_);
  if (c->peerGone) {
    // Nobody to answer: the request's effect stands, the reply is dropped.
    if (!reply.log.empty()) LogLine(reply.log + " (client gone)");
    c->closeAfter = true;
    return;
  }
  if (!reply.log.empty()) LogLine(reply.log);
  if (reply.close || Draining()) c->closeAfter = true;
  const THttpRequest& request = c->request;
  const bool bodyless = reply.status == 304 || reply.status == 204 || reply.status < 200;
  std::string& out = c->out;
  out.reserve(out.size() + 160 + reply.headers.size() + reply.body.size());
  out += "HTTP/1.1 ";
  out += std::to_string(reply.status);
  out += ' ';
  out += HttpReason(reply.status);
  out += "\r\nDate: ";
  out += DateText();
  out += "\r\n";
  if (!bodyless) {
    out += "Content-Length: ";
    out += std::to_string(reply.body.size());
    out += "\r\n";
  }
  if (c->closeAfter) {
    out += "Connection: close\r\n";
  } else if (!request.http11) {
    out += "Connection: keep-alive\r\n";
  }
  out += reply.headers;
  out += "\r\n";
  if (!request.head && !bodyless) out += reply.body;
}

// The request is over: the handler's record goes, its bytes are dropped and
// its answer leaves.
void THttpLoop::Finish(TConn* c) {
  THttpCall call;
  call.loop_ = this;
  call.connection_ = c;
  call.request_ = &c->request;
  call.state_ = &c->state;
  c->busy = false;
  server_.handler->Finished(call);
  c->state = nullptr;
  Consume(c);
  if (c->out.empty()) {
    Replied(c);
  } else if (!c->queued) {
    c->queued = true;
    answered_.push_back(c);
  }
}

// The answers of this pass leave together, after one write of their log
// lines: a request's line is in the log before its client has the answer.
// Sending may let a connection go on to requests it has already sent.
void THttpLoop::SendAnswers() {
  while (!answered_.empty()) {
    LogFlush();
    std::vector<TConn*> batch;
    batch.swap(answered_);
    for (TConn* c : batch) {
      c->queued = false;
      if (c->dead) continue;
      Flush(c);
      if (!c->dead && !c->busy && c->outSent == c->out.size()) Pump(c);
    }
  }
}

void THttpLoop::Consume(TConn* c) {
  c->inStart = std::min(c->requestEnd, c->in.size());
  if (c->inStart == c->in.size()) {
    c->in.clear();
    c->inStart = 0;
  } else if (c->inStart > 16384) {
    c->in.erase(0, c->inStart);
    c->inStart = 0;
  }
  c->requestEnd = c->inStart;
}

void THttpLoop::BadRequest(TConn* c, int status) {
  // After a malformed head the rest of the stream cannot be trusted.
  c->request = THttpRequest{};
  c->request.peer = c->peer;
  c->requestEnd = c->in.size();
  c->busy = true;
  c->owed = true;
  server_.busy.fetch_add(1, std::memory_order_relaxed);
  THttpCall call;
  call.loop_ = this;
  call.connection_ = c;
  call.request_ = &c->request;
  call.state_ = &c->state;
  THttpReply reply;
  reply.status = status;
  reply.close = true;
  reply.log = "http: " + AddressText(c->peer) + ": malformed request, answered " +
              std::to_string(status);
  Answer(call, std::move(reply));
  c->busy = false;
  Consume(c);
  if (!c->queued) {
    c->queued = true;
    answered_.push_back(c);
  }
}

void THttpLoop::Flush(TConn* c) {
  if (c->outSent == 0) {
    // A second answer may follow one not yet acknowledged, and would be
    // held back for the acknowledgement: answers go out whole, so nothing
    // is gained by waiting. Set once per kept-alive connection, not on
    // connections that carry one request.
    if (c->sentBefore && !c->noDelay) {
      c->noDelay = true;
      const int one = 1;
      setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    c->sentBefore = true;
  }
  while (c->outSent < c->out.size()) {
    const ssize_t n =
        send(c->fd, c->out.data() + c->outSent, c->out.size() - c->outSent, MSG_NOSIGNAL);
    if (n > 0) {
      c->outSent += static_cast<size_t>(n);
      c->lastActive = now_;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // EPOLLOUT goes on
    Close(c);
    return;
  }
  c->out.clear();
  c->outSent = 0;
  Replied(c);
}

// The answer is out: the connection ends, or waits for its next head.
void THttpLoop::Replied(TConn* c) {
  if (c->owed) {
    c->owed = false;
    server_.busy.fetch_sub(1, std::memory_order_relaxed);
  }
  if (c->closeAfter) {
    EndConnection(c);
    return;
  }
  c->inHead = true;
  c->keptAlive = true;
  c->headSince = now_;
  c->headBytes = c->in.size() - c->inStart;
  c->headStarted = c->headBytes > 0;
  c->firstByte = now_;
  c->headSinceNs.store(Nanos(now_), std::memory_order_relaxed);
}

// Closes after an answer. Bytes the client sent that were never read would
// make the close a reset, which may destroy the answer before the client
// reads it: such a connection is shut for sending and drained a while first.
void THttpLoop::EndConnection(TConn* c) {
  const bool unread = c->in.size() > c->inStart || c->request.bodyTooLarge || c->readable;
  if (!unread || c->peerEof || c->peerGone) {
    Close(c);
    return;
  }
  shutdown(c->fd, SHUT_WR);
  c->lingering = true;
  c->lingerUntil = now_ + kLinger;
  c->in.clear();
  c->inStart = 0;
  c->inHead = false;
  c->headSinceNs.store(0, std::memory_order_relaxed);
  Pump(c);
}

void THttpLoop::CloseSlow(TConn* c, const char* why) {
  if (!c->closing.exchange(true)) LogLine("http: closed " + AddressText(c->peer) + ": " + why);
  Close(c);
}

void THttpLoop::Close(TConn* c) {
  if (c->dead) return;
  c->dead = true;
  if (c->busy) {
    // Over without an answer.
    c->busy = false;
    c->waiting = false;
    THttpCall call;
    call.loop_ = this;
    call.connection_ = c;
    call.request_ = &c->request;
    call.state_ = &c->state;
    server_.handler->Finished(call);
    c->state = nullptr;
  }
  if (c->owed) {
    c->owed = false;
    server_.busy.fetch_sub(1, std::memory_order_relaxed);
  }
  {
    std::lock_guard lock(server_.mutex);
    server_.open.erase(c);
    const auto peer = server_.perPeer.find(c->peer);
    if (peer != server_.perPeer.end() && --peer->second <= 0) server_.perPeer.erase(peer);
  }
  close(c->fd);
  conns_.erase(c->id);
  graveyard_.push_back(c);
}

// The deadlines. A whole head gets head_timeout_s from the connection's
// start; the next head on a kept-alive connection gets the idle allowance
// (timeout_s) on top. A head that has been arriving for more than a second
// must have brought head_min_rate bytes for every second past the first,
// else it goes at once: a client trickling a byte a second holds its slot
// for about two seconds, not the deadline. A connection silent for
// timeout_s goes too, unless its request is being served.
void THttpLoop::Sweep() {
  lastSweep_ = now_;
  const THttpLimits& limits = server_.limits;
  const auto head = std::chrono::seconds(limits.headTimeoutS);
  const auto keptAlive = std::chrono::seconds(std::max(limits.headTimeoutS, limits.timeoutS));
  const auto silence = std::chrono::seconds(limits.timeoutS);
  const bool draining = server_.draining.load();
  std::vector<std::pair<TConn*, const char*>> closing;
  for (auto& [id, c] : conns_) {
    if (c->dead || c->busy) continue;
    if (c->lingering) {
      if (now_ >= c->lingerUntil) closing.emplace_back(c, nullptr);
      continue;
    }
    if (c->outSent < c->out.size()) {
      if (now_ - c->lastActive > silence) closing.emplace_back(c, nullptr);
      continue;
    }
    if (!c->inHead) {
      // A body on its way.
      if (now_ - c->lastActive > silence) closing.emplace_back(c, "request body not complete in time");
      continue;
    }
    if (draining && c->in.size() == c->inStart) {
      closing.emplace_back(c, kDrainIdle);  // idle: nothing more will be served
      continue;
    }
    if (c->keptAlive && !c->headStarted) {
      if (now_ - c->lastActive > silence) closing.emplace_back(c, nullptr);  // idle, as allowed
      continue;
    }
    if (now_ - c->headSince > (c->keptAlive ? keptAlive : head)) {
      closing.emplace_back(c, "request head not complete in time");
      continue;
    }
    if (c->headStarted && now_ - c->lastActive > silence) {
      closing.emplace_back(c, "request head not complete in time");
      continue;
    }
    if (limits.headMinRate > 0 && c->headStarted) {
      const auto paced = now_ - c->firstByte - kHeadPaceGrace;
      if (paced <= Clock::duration::zero()) continue;
      const int64_t owedMs = std::chrono::duration_cast<std::chrono::milliseconds>(paced).count();
      if (static_cast<int64_t>(c->headBytes) * 1000 < limits.headMinRate * owedMs) {
        closing.emplace_back(c, "request head arriving too slowly");
      }
    }
  }
  // The lines first, then the closes: a client that sees its connection
  // closed finds the reason in the log already, as with an answer.
  bool logged = false;
  for (auto& [c, why] : closing) {
    if (c->dead || !why || why == kDrainIdle) continue;
    if (!c->closing.exchange(true)) {
      LogLine("http: closed " + AddressText(c->peer) + ": " + why);
      logged = true;
    }
  }
  if (logged) LogFlush();
  for (auto& [c, why] : closing) {
    if (c->dead) continue;
    if (why == kDrainIdle) {
      // A request that came just now is still served (and its answer
      // closes the connection).
      c->readable = true;
      Read(c);
      if (c->in.size() > c->inStart && !c->peerGone) {
        Pump(c);
      } else {
        Close(c);
      }
    } else if (why) {
      CloseSlow(c, why);
    } else {
      Close(c);
    }
  }
}

THttpServer* HttpStart(int listenFd, const THttpLimits& limits, THttpHandler& handler,
                       std::string& error) {
  auto server = std::make_unique<THttpServer>();
  server->limits = limits;
  server->handler = &handler;
  server->listenFd = listenFd;
  const int threads = std::max(1, limits.threads);
  for (int i = 0; i < threads; ++i) server->loops.push_back(std::make_unique<THttpLoop>(*server));
  for (auto& loop : server->loops) {
    if (!loop->Start(error)) {
      server->stopping.store(true);
      for (auto& started : server->loops) {
        started->Wake();
        started->Join();
      }
      return nullptr;
    }
  }
  return server.release();
}

void HttpResume(const THttpWaiter& waiter) {
  if (waiter.loop) waiter.loop->Post(waiter.connection);
}

void HttpStopListening(THttpServer* server) {
  if (!server || !server->listening.exchange(false)) return;
  {
    // Admit reads it under this lock: no connection is counted in after.
    std::lock_guard lock(server->mutex);
    server->draining.store(true);
  }
  for (auto& loop : server->loops) loop->Forget(server->listenFd);
  close(server->listenFd);
  server->listenFd = -1;
  for (auto& loop : server->loops) loop->Wake();
}

int HttpBusy(const THttpServer* server) { return server ? server->busy.load() : 0; }

void HttpStop(THttpServer* server) {
  if (!server) return;
  HttpStopListening(server);
  server->stopping.store(true);
  for (auto& loop : server->loops) loop->Wake();
  for (auto& loop : server->loops) loop->Join();
  delete server;
}

}  // namespace hiscored
