// Vexel runtime: the keep-alive HTTP/1.1 client.
#include "runtime/net/http_client.h"

#include "runtime/net/name_lookup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace vxl {
namespace {

// Milliseconds of the steady clock, which only moves forward, so every deadline below holds even
// if the wall clock is changed while a request runs.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Only ASCII letters, digits, "." and "-", so no blank, colon, slash or line end from a host name
// can reach the request line or the Host header.
bool HostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-';
}

// Used for both the server and the proxy name: empty names and names over 253 bytes are refused.
bool ValidHost(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    if (!HostChar(c)) return false;
  }
  return true;
}

// The path must begin with "/" and be at most 8192 bytes; any blank or control byte (0-32, 127) is
// refused, because a blank would split the request line and a CR or LF would start a header. Bytes
// above 127 pass.
bool ValidPath(const std::string& path) {
  if (path.empty() || path[0] != '/' || path.size() > 8192) return false;
  for (unsigned char c : path) {
    if (c <= 32 || c == 127) return false;
  }
  return true;
}

// ASCII only; it works on its own copy, so the caller's text is left as it was.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Strips only blanks and tabs at both ends: "  a b\t" gives "a b".
std::string Trim(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
  while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
  return text.substr(a, b - a);
}

// Whether a comma-separated header value names `token` (case ignored).
bool HasToken(const std::string& value, const char* token) {
  // Each piece between commas is trimmed and lower-cased before comparing, so `token` must be
  // given in lower case. For "gzip, Chunked" the second piece " Chunked" becomes "chunked" and
  // matches. `start <= size` also checks the empty piece after a trailing comma.
  size_t start = 0;
  while (start <= value.size()) {
    size_t comma = value.find(',', start);
    if (comma == std::string::npos) comma = value.size();
    if (Lower(Trim(value.substr(start, comma - start))) == token) return true;
    start = comma + 1;
  }
  return false;
}

}  // namespace

// ---- the reply parser --------------------------------------------------------------------

HttpReplyParser::HttpReplyParser(size_t maxBody, bool noBody) : maxBody_(maxBody), noBody_(noBody) {}

// Only the first failure counts: once Done or Failed, the state, error and body stay as they are.
// A failure clears the body and forbids reuse of the connection.
HttpReplyParser::State HttpReplyParser::Fail(const std::string& why) {
  if (state_ == kMore) {
    state_ = kFailed;
    error_ = why;
    keepAlive_ = false;
    body_.clear();
  }
  return state_;
}

// kFinished makes Feed stop consuming, so the caller can see through `used` which bytes came after
// the reply.
HttpReplyParser::State HttpReplyParser::Finish() {
  phase_ = kFinished;
  state_ = kDone;
  return state_;
}

// The name is everything before the first colon, lower-cased; a name with a blank or tab is
// malformed. A Content-Length takes at most 18 digits, so it fits in int64_t; repeating the same
// value is allowed. A Transfer-Encoding list naming "chunked" sets chunked framing, any other
// non-empty list must name "identity". Other headers are only checked for their form.
bool HttpReplyParser::HeaderLine(const std::string& line) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string name = Lower(line.substr(0, colon));
  if (name.find(' ') != std::string::npos || name.find('\t') != std::string::npos) return false;
  const std::string value = Trim(line.substr(colon + 1));
  if (name == "content-length") {
    if (value.empty() || value.size() > 18) return false;
    int64_t length = 0;
    for (char c : value) {
      if (c < '0' || c > '9') return false;
      length = length * 10 + (c - '0');
    }
    // Two different lengths leave no way to tell where the reply ends.
    if (contentLength_ >= 0 && contentLength_ != length) return false;
    contentLength_ = length;
  } else if (name == "transfer-encoding") {
    if (HasToken(value, "chunked")) {
      chunked_ = true;
    } else if (!value.empty() && !HasToken(value, "identity")) {
      return false;  // a coding we cannot undo (gzip ...)
    }
  } else if (name == "connection") {
    if (HasToken(value, "close")) closeHeader_ = true;
    if (HasToken(value, "keep-alive")) keepAliveHeader_ = true;
  }
  return true;
}

// A connection may be reused when no "close" was sent and the reply is HTTP/1.1 or later or says
// "keep-alive": "HTTP/1.0" with "Connection: keep-alive" is kept. A "close" wins over
// "keep-alive". Bodiless replies finish here. A Content-Length above maxBody_ fails before any
// body byte is read.
bool HttpReplyParser::StartBody() {
  keepAlive_ = !closeHeader_ && (minor_ >= 1 || keepAliveHeader_);
  if (noBody_ || status_ == 204 || status_ == 304) {
    Finish();
    return true;
  }
  if (chunked_) {
    // A length beside chunking is a smuggling pattern: believe the chunks,
    // but never reuse the connection.
    if (contentLength_ >= 0) keepAlive_ = false;
    phase_ = kChunkSize;
    return true;
  }
  if (contentLength_ >= 0) {
    if (static_cast<uint64_t>(contentLength_) > maxBody_) return false;
    left_ = static_cast<uint64_t>(contentLength_);
    phase_ = kLengthBody;
    if (left_ == 0) Finish();
    return true;
  }
  // Neither: the body runs to the close, and the connection ends with it.
  keepAlive_ = false;
  phase_ = kCloseBody;
  return true;
}

// Framing phases collect bytes into line_ until a line feed; body phases copy spans. The loop
// stops as soon as the reply is Done or Failed, so `used` can be smaller than `n`.
HttpReplyParser::State HttpReplyParser::Feed(const char* bytes, size_t n, size_t* used) {
  size_t i = 0;
  while (i < n && state_ == kMore) {
    const char c = bytes[i];
    switch (phase_) {
      case kStatusLine:
      case kHeaders:
      case kChunkSize:
      case kChunkEnd:
      case kTrailers: {
        // The byte is counted as used before the checks, including the one that makes the reply
        // fail.
        ++i;
        ++seen_;
        if (phase_ == kStatusLine || phase_ == kHeaders) {
          // headerBytes_ is not reset for an interim reply, so the limit covers all status lines
          // and headers together.
          if (++headerBytes_ > static_cast<size_t>(kHttpClientHeaderLimit)) {
            Fail("the reply's headers are too long");
            break;
          }
        } else if (line_.size() > 1024) {
          Fail("a chunk's framing line is too long");
          break;
        }
        if (c != '\n') {
          line_ += c;
          break;
        }
        // Only a CR right before the LF is dropped, so lines ended by LF alone are read as well.
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        // Cleared after the move because a moved-from string is left in an unspecified state.
        const std::string line = std::move(line_);
        line_.clear();
        if (phase_ == kStatusLine) {
          // "HTTP/1.x NNN reason"
          if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0 || line[7] < '0' ||
              line[7] > '9' || line[8] != ' ' || line[9] < '1' || line[9] > '5' ||
              line[10] < '0' || line[10] > '9' || line[11] < '0' || line[11] > '9' ||
              (line.size() > 12 && line[12] != ' ')) {
            Fail("no HTTP status line");
            break;
          }
          minor_ = line[7] - '0';
          status_ = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
          phase_ = kHeaders;
        } else if (phase_ == kHeaders) {
          if (!line.empty()) {
            if (!HeaderLine(line)) Fail("a malformed header: " + line.substr(0, 64));
            break;
          }
          // A 1xx reply such as "100 Continue" resets the framing headers and waits for the next
          // status line, which sets status_ again.
          if (status_ >= 100 && status_ < 200) {
            // An interim reply: the real one follows.
            phase_ = kStatusLine;
            contentLength_ = -1;
            chunked_ = closeHeader_ = keepAliveHeader_ = false;
            break;
          }
          if (!StartBody()) Fail("the reply is too large");
        } else if (phase_ == kChunkSize) {
          // A chunk extension after ";" is dropped. At most 15 hex digits (60 bits) so the size
          // cannot overflow: "1A;x=y" gives 26.
          std::string size = line.substr(0, line.find(';'));
          size = Trim(size);
          if (size.empty() || size.size() > 15) {
            Fail("a malformed chunk size");
            break;
          }
          if (size.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            Fail("a malformed chunk size");
            break;
          }
          uint64_t length = 0;
          for (char h : size) {
            // OR-ing 0x20 lower-cases a hex letter: 'B' (0x42) becomes 'b' (0x62), giving 11.
            const int digit = h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10;
            length = length * 16 + static_cast<uint64_t>(digit);
          }
          if (length == 0) {
            phase_ = kTrailers;
          } else if (length > maxBody_ - body_.size()) {
            Fail("the reply is too large");
          } else {
            left_ = length;
            phase_ = kChunkData;
          }
        } else if (phase_ == kChunkEnd) {
          // The line after chunk data must be empty; any byte there means the data ran past its
          // announced size.
          if (!line.empty()) {
            Fail("a chunk is longer than it says");
            break;
          }
          phase_ = kChunkSize;
        } else {  // trailers: skipped up to the blank line
          // Trailer fields are not parsed; the blank line that ends them ends the reply.
          if (line.empty()) Finish();
        }
        break;
      }
      case kLengthBody:
      case kChunkData: {
        // Copies as much as both the input and the framing allow: with 10 bytes left and 4 in
        // hand, 4 are taken and 6 remain.
        const size_t take = static_cast<size_t>(std::min<uint64_t>(left_, n - i));
        body_.append(bytes + i, take);
        i += take;
        seen_ += take;
        left_ -= take;
        if (left_ == 0) {
          if (phase_ == kLengthBody) {
            Finish();
          } else {
            phase_ = kChunkEnd;
          }
        }
        break;
      }
      case kCloseBody: {
        const size_t take = n - i;
        // A piece that would exceed maxBody_ makes the reply fail as a whole; it is never cut
        // short.
        if (take > maxBody_ - body_.size()) {
          Fail("the reply is too large");
          break;
        }
        body_.append(bytes + i, take);
        i += take;
        seen_ += take;
        break;
      }
      case kFinished:
        break;
    }
  }
  if (used) *used = i;
  return state_;
}

// Only a close-delimited body completes on close, and then the connection ends with it. seen_
// stays 0 when not one byte arrived, which Exchange uses to tell a dropped idle connection from a
// broken reply.
HttpReplyParser::State HttpReplyParser::Close() {
  if (state_ != kMore) return state_;
  if (phase_ == kCloseBody) {
    keepAlive_ = false;
    return Finish();
  }
  if (seen_ == 0) return Fail("the connection closed without a reply");
  if (phase_ == kLengthBody) return Fail("the reply was cut short of its length");
  return Fail("the reply was cut short");
}

// ---- the client ----------------------------------------------------------------------------

HttpClient::HttpClient(const std::string& host, int port, const std::string& proxyHost,
                       int proxyPort)
    : host_(host), port_(port), proxyHost_(proxyHost), proxyPort_(proxyPort) {
  // Checked once; the proxy port only matters when a proxy host is given.
  hostValid_ = ValidHost(host_) && port_ >= 1 && port_ <= 65535 &&
               (proxyHost_.empty() || (ValidHost(proxyHost_) && proxyPort_ >= 1 &&
                                       proxyPort_ <= 65535));
  // Non-blocking so Abort's write never blocks and ResetAbort's drain stops once empty. Without
  // the pipe, descriptors are -1 and WaitFor relies on its one-second slices.
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_[0] = wake_[1] = -1;
  }
}

HttpClient::~HttpClient() {
  CloseSocket();
  if (wake_[0] >= 0) close(wake_[0]);
  if (wake_[1] >= 0) close(wake_[1]);
}

// Meant for another thread: the flag stops the next step, the pipe byte wakes a poll at once, and
// the shutdown under closeMutex_ ends a blocked exchange without racing CloseSocket. A full pipe
// still wakes, so the write's result is ignored.
void HttpClient::Abort() {
  aborted_.store(true);
  if (wake_[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(wake_[1], &byte, 1);
  }
  // The shutdown wakes a wait even if the pipe could not be made; the
  // descriptor itself is closed by the request's own thread.
  std::lock_guard<std::mutex> lock(closeMutex_);
  if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
}

// Draining is needed: a byte left in the pipe would wake every later poll and make WaitFor spin
// until its deadline. While the flag is set, every Exchange returns "aborted" at once.
void HttpClient::ResetAbort() {
  aborted_.store(false);
  if (wake_[0] >= 0) {
    char buffer[64];
    while (read(wake_[0], buffer, sizeof buffer) > 0) {
    }
  }
}

void HttpClient::Disconnect() {
  CloseSocket();
}

// Locked so Abort never shuts down a descriptor that is being closed or reused for something else.
void HttpClient::CloseSocket() {
  std::lock_guard<std::mutex> lock(closeMutex_);
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

// 1 ready, 0 time-out, -1 aborted or failed.
int HttpClient::WaitFor(short events, int64_t deadline) {
  // The wake pipe alone only loops back to the abort check. Any event on the socket, including an
  // error or hang-up, returns 1 so the caller's own call reports it. With 2500 ms left the waits
  // are 1000, 1000 and 500 ms.
  while (true) {
    if (aborted_.load()) return -1;
    const int64_t left = deadline - NowMs();
    if (left <= 0) return 0;
    pollfd p[2] = {{fd_, events, 0}, {wake_[0], POLLIN, 0}};
    const int count = wake_[0] >= 0 ? 2 : 1;
    // Slices of a second at most, in case the wake-up pipe is missing.
    const int rc = poll(p, count, static_cast<int>(left < 1000 ? left : 1000));
    if (rc < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (aborted_.load()) return -1;
    if (rc > 0 && p[0].revents) return 1;
  }
}

// A kept-alive connection the peer has closed (or written to unasked)
// since the last reply is of no use.
bool HttpClient::Stale() {
  // A non-blocking peek: 0 means the peer closed, a byte means data nobody asked for, EAGAIN means
  // idle and usable, any other error means stale.
  char byte;
  const ssize_t n = recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n == 0) return true;
  if (n > 0) return true;
  return errno != EAGAIN && errno != EWOULDBLOCK;
}

// With a proxy, the proxy is resolved and connected instead of the host. An address of 0 counts as
// a failed lookup. fd_ is published under the lock before connecting so Abort can shut it down
// during the wait.
bool HttpClient::Connect(int64_t deadline, HttpResult& result) {
  const std::string& name = proxyHost_.empty() ? host_ : proxyHost_;
  const int port = proxyHost_.empty() ? port_ : proxyPort_;
  const uint32_t address = LookUpIPv4Within(name, deadline - NowMs(), &aborted_);
  if (aborted_.load()) {
    result.aborted = true;
    result.error = "aborted";
    return false;
  }
  if (!address) {
    result.timedOut = NowMs() >= deadline;
    result.error = "cannot resolve " + name;
    return false;
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    result.error = std::string("no socket: ") + std::strerror(errno);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(closeMutex_);
    fd_ = fd;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = address;
  peer.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0 && errno != EINPROGRESS) {
    result.error = std::string("cannot connect: ") + std::strerror(errno);
    CloseSocket();
    return false;
  }
  const int ready = WaitFor(POLLOUT, deadline);
  int pending = 0;
  socklen_t length = sizeof pending;
  // A non-blocking connect reports its outcome through SO_ERROR once writable; a non-zero value is
  // the connect's error.
  if (ready <= 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0 || pending != 0) {
    if (aborted_.load()) {
      result.aborted = true;
      result.error = "aborted";
    } else if (ready == 0) {
      result.timedOut = true;
      result.error = "connect timed out";
    } else {
      result.error = std::string("cannot connect: ") + std::strerror(pending ? pending : errno);
    }
    CloseSocket();
    return false;
  }
  ++opened_;
  address_ = address;
  return true;
}

// A GET is always marked repeatable and has no body, so its request ends with the blank line.
HttpResult HttpClient::Get(const std::string& path, int timeoutMs, size_t maxBody) {
  return Exchange("GET", path, nullptr, timeoutMs, maxBody, true);
}

// `repeatable` decides whether this POST may be sent a second time after a reused connection
// fails.
HttpResult HttpClient::Post(const std::string& path, const std::string& body, int timeoutMs,
                            size_t maxBody, bool repeatable) {
  return Exchange("POST", path, &body, timeoutMs, maxBody, repeatable);
}

HttpResult HttpClient::Exchange(const char* method, const std::string& path,
                                const std::string* body, int timeoutMs, size_t maxBody,
                                bool repeatable) {
  HttpResult result;
  if (!hostValid_) {
    result.error = "no usable host";
    return result;
  }
  if (!ValidPath(path)) {
    result.error = "no usable path";
    return result;
  }
  // A zero or negative limit becomes 1 ms; one deadline covers lookup, connect, send and reply for
  // both attempts.
  if (timeoutMs <= 0) timeoutMs = 1;
  const int64_t deadline = NowMs() + timeoutMs;

  std::string authority = host_;
  if (port_ != 80) authority += ":" + std::to_string(port_);
  std::string request = std::string(method) + " " +
                        (proxyHost_.empty() ? path : "http://" + authority + path) +
                        " HTTP/1.1\r\nHost: " + authority +
                        "\r\nUser-Agent: Vexel\r\nAccept: application/json\r\n"
                        "Connection: keep-alive\r\n";
  if (body) {
    // Content-Length counts bytes: the body "{}" gives "Content-Length: 2".
    request += "Content-Type: application/json\r\nContent-Length: " +
               std::to_string(body->size()) + "\r\n\r\n" + *body;
  } else {
    request += "\r\n";
  }

  // A second attempt happens only after a reused connection failed before any reply and the
  // request is repeatable; every other path returns.
  for (int attempt = 0; attempt < 2; ++attempt) {
    result = HttpResult();
    if (aborted_.load()) {
      result.aborted = true;
      result.error = "aborted";
      return result;
    }
    bool reused = fd_ >= 0;
    if (reused && Stale()) {
      CloseSocket();
      reused = false;
    }
    if (!reused && !Connect(deadline, result)) return result;

    // Send it all.
    size_t sent = 0;
    bool sendFailed = false;
    while (sent < request.size()) {
      // MSG_NOSIGNAL turns a send to a closed peer into EPIPE instead of SIGPIPE.
      const ssize_t n = send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        const int ready = WaitFor(POLLOUT, deadline);
        if (ready > 0) continue;
        if (ready == 0) {
          result.timedOut = true;
          result.error = "timed out sending";
        }
      } else {
        result.error = std::string("send failed: ") + std::strerror(errno);
      }
      sendFailed = true;
      break;
    }
    // An abort overrides any partial result from the send loop.
    if (aborted_.load()) {
      CloseSocket();
      result = HttpResult();
      result.aborted = true;
      result.error = "aborted";
      return result;
    }
    if (sendFailed) {
      CloseSocket();
      // A timeout is never retried, since the deadline is already spent.
      if (reused && !result.timedOut && repeatable && attempt == 0) continue;
      return result;
    }

    // Read the reply.
    HttpReplyParser parser(maxBody, std::strcmp(method, "HEAD") == 0);
    char buffer[16384];
    bool cutOff = false;  // the connection ended before the reply did
    while (parser.state() == HttpReplyParser::kMore) {
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n > 0) {
        size_t used = 0;
        parser.Feed(buffer, static_cast<size_t>(n), &used);
        // Bytes beyond the reply were never asked for: the connection is
        // out of step and must not carry the next request.
        if (parser.state() == HttpReplyParser::kDone && used < static_cast<size_t>(n)) {
          CloseSocket();
        }
        continue;
      }
      // Abort's shutdown also makes recv return 0, so the abort is checked before treating this as
      // a cut-off connection.
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        if (aborted_.load()) break;
        cutOff = true;
        parser.Close();
        break;
      }
      if (n < 0 && errno == EINTR) continue;
      const int ready = WaitFor(POLLIN, deadline);
      if (ready > 0) continue;
      if (ready == 0) {
        result.timedOut = true;
        result.error = "timed out waiting for the reply";
      }
      break;
    }
    if (aborted_.load()) {
      CloseSocket();
      result = HttpResult();
      result.aborted = true;
      result.error = "aborted";
      return result;
    }
    if (parser.state() == HttpReplyParser::kDone) {
      result.status = parser.status();
      result.body = parser.body();
      // Non-2xx statuses come back here too, with their body; only the connection's reuse depends
      // on keepAlive.
      if (!parser.keepAlive()) CloseSocket();
      return result;
    }
    CloseSocket();
    if (result.timedOut) return result;
    // A kept-alive connection the peer dropped just as we reused it: the
    // request never reached anyone, so one more try on a fresh connection.
    if (cutOff && reused && parser.seen() == 0 && repeatable && attempt == 0) continue;
    // The parser's own reason is preferred; a wait that failed without timing out leaves it empty.
    result.error = parser.error().empty() ? "the reply was cut short" : parser.error();
    return result;
  }
  return result;
}

}  // namespace vxl
