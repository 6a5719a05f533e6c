// HTTP/1.0 GET: the request, the exchange with its deadlines, and the reply
// reader.
//
// The reader takes the reply in whatever pieces the network delivers. Header
// lines are only looked at for two things: the status line, because an error
// page from a proxy or a captive portal must never pass for a hiscore table,
// and Content-Length, so a body is known to be complete without waiting for
// the close. The end of the headers is found the simple way the game has
// always used: carriage returns are ignored and two line feeds in a row end
// them, so servers that end lines with LF alone work too.
#include "runtime/net/http.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "runtime/net/socket.h"

namespace vxl {
namespace {

constexpr int kKeptLineBytes = 256;  // enough for any status or Content-Length line
constexpr int kChunkBytes = 1023;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// "HTTP/1.x 2xx", then the end of the line or a blank and the reason.
bool SuccessStatus(const std::string& line) {
  if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0 || !IsDigit(line[7])) return false;
  size_t i = 8;
  if (line[i] != ' ' && line[i] != '\t') return false;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (i + 3 > line.size() || line[i] != '2' || !IsDigit(line[i + 1]) || !IsDigit(line[i + 2])) {
    return false;
  }
  i += 3;
  return i == line.size() || line[i] == ' ' || line[i] == '\t';
}

bool StartsWithName(const std::string& line, const char* name) {
  const size_t n = std::strlen(name);
  if (line.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (Lower(line[i]) != name[i]) return false;
  }
  return true;
}

// A Content-Length line: false when it is one but its value is no plain
// number (then no end of the body can be trusted).
bool ReadContentLength(HttpReplyReader& r) {
  if (!StartsWithName(r.line, "content-length:")) return true;
  if (r.lineCut) return false;
  size_t i = std::strlen("content-length:");
  while (i < r.line.size() && (r.line[i] == ' ' || r.line[i] == '\t')) ++i;
  int64_t value = 0;
  size_t digits = 0;
  while (i < r.line.size() && IsDigit(r.line[i])) {
    if (++digits > 15) return false;
    value = value * 10 + (r.line[i] - '0');
    ++i;
  }
  while (i < r.line.size() && (r.line[i] == ' ' || r.line[i] == '\t')) ++i;
  if (digits == 0 || i != r.line.size()) return false;
  if (r.contentLength >= 0 && r.contentLength != value) return false;
  r.contentLength = value;
  return true;
}

int Finish(HttpReplyReader& r, int state) {
  r.state = state;
  if (state == kHttpReplyFailed) r.body.clear();
  return state;
}

// The body is complete once it holds all the text wanted or all that was
// announced.
bool BodyComplete(const HttpReplyReader& r) {
  if (static_cast<int64_t>(r.body.size()) >= r.maxLength) return true;
  return r.contentLength >= 0 && r.bodyBytes >= r.contentLength;
}

int FeedBody(HttpReplyReader& r, const char* bytes, int n) {
  int64_t take = n;
  if (r.contentLength >= 0 && take > r.contentLength - r.bodyBytes) {
    take = r.contentLength - r.bodyBytes;
  }
  const int64_t room = static_cast<int64_t>(r.maxLength) - static_cast<int64_t>(r.body.size());
  const int64_t keep = take < room ? take : room;
  if (keep > 0) r.body.append(bytes, static_cast<size_t>(keep));
  r.bodyBytes += take;
  return BodyComplete(r) ? Finish(r, kHttpReplyDone) : kHttpReplyMore;
}

bool HostAcceptable(const StringValue& host) {
  if (host.empty() || host.length() > 255) return false;
  for (int i = 0; i < host.length(); ++i) {
    const unsigned char c = host[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// A blank or a control byte would end the request line early or start a
// header of its own.
bool PathAcceptable(const StringValue& path) {
  if (path.empty()) return false;
  for (int i = 0; i < path.length(); ++i) {
    const unsigned char c = path[i];
    if (c <= ' ' || c == 127) return false;
  }
  return true;
}

StringValue Exchange(const StringValue& host, const StringValue& request, int port, int maxLength,
                     int limit) {
  const int64_t end = NowMs() + 2 * static_cast<int64_t>(limit);
  auto wait = [&]() -> int {
    const int64_t left = end - NowMs();
    if (left <= 0) return 0;
    return left < limit ? static_cast<int>(left) : limit;
  };

  int ms = wait();
  const NetAddress address = NetResolve(host, port, ms);
  if (address.address == 0 && address.port == 0) return "";
  ms = wait();
  if (ms <= 0) return "";
  const int slot = NetConnectAddress(address, ms);
  if (slot < 0) return "";

  HttpReplyReader reader;
  HttpReplyStart(reader, maxLength);
  ms = wait();
  if (ms > 0 &&
      NetSendWithin(slot, request.c_str(), request.length(), limit, ms) == request.length()) {
    char chunk[kChunkBytes];
    while (reader.state == kHttpReplyMore) {
      ms = wait();
      if (ms <= 0 || NetWaitReadable(slot, ms) != 1) break;  // silent for too long
      const int n = NetReceive(slot, chunk, kChunkBytes);
      if (n > 0) {
        HttpReplyFeed(reader, chunk, n);
      } else if (n == 0) {
        // Only an orderly close ends a body; a reset leaves it incomplete.
        if (NetLastError() == 0) HttpReplyClose(reader);
        break;
      } else if (n == -1) {
        break;
      }
    }
  }
  NetClose(slot);
  return HttpReplyText(reader);
}

}  // namespace

// ---- the reply reader -------------------------------------------------------------------

void HttpReplyStart(HttpReplyReader& reader, int maxLength) {
  reader = HttpReplyReader{};
  reader.maxLength = maxLength > 0 ? maxLength : 0;
}

int HttpReplyFeed(HttpReplyReader& r, const char* bytes, int n) {
  if (r.state != kHttpReplyMore || n <= 0 || !bytes) return r.state;
  if (r.inBody) return FeedBody(r, bytes, n);
  for (int i = 0; i < n; ++i) {
    const char c = bytes[i];
    if (++r.headerBytes > kHttpHeaderLimit) return Finish(r, kHttpReplyFailed);
    if (c == '\r') continue;
    if (c != '\n') {
      r.lineFeeds = 0;
      if (static_cast<int>(r.line.size()) < kKeptLineBytes) {
        r.line.push_back(c);
      } else {
        r.lineCut = 1;
      }
      continue;
    }
    // A line is complete.
    ++r.lineFeeds;
    if (r.lineCount++ == 0) {
      if (!SuccessStatus(r.line)) return Finish(r, kHttpReplyFailed);
    } else if (!ReadContentLength(r)) {
      return Finish(r, kHttpReplyFailed);
    }
    r.line.clear();
    r.lineCut = 0;
    if (r.lineFeeds == 2) {
      r.inBody = 1;
      if (BodyComplete(r)) return Finish(r, kHttpReplyDone);
      return i + 1 < n ? FeedBody(r, bytes + i + 1, n - i - 1) : kHttpReplyMore;
    }
  }
  return kHttpReplyMore;
}

int HttpReplyClose(HttpReplyReader& r) {
  if (r.state != kHttpReplyMore) return r.state;
  if (!r.inBody) return Finish(r, kHttpReplyFailed);
  if (r.contentLength >= 0 && r.bodyBytes < r.contentLength) return Finish(r, kHttpReplyFailed);
  return Finish(r, kHttpReplyDone);
}

StringValue HttpReplyText(const HttpReplyReader& r) {
  if (r.state != kHttpReplyDone) return StringValue();
  const size_t nul = r.body.find('\0');
  const size_t length = nul == std::string::npos ? r.body.size() : nul;
  return StringValue(r.body.data(), static_cast<int>(length));
}

// ---- the request ------------------------------------------------------------------------

StringValue HttpGet(const StringValue& host, const StringValue& path, int port, int maxLength,
                    int ms) {
  if (port == 0) port = 80;
  if (port < 1 || port > 65535 || !HostAcceptable(host) || !PathAcceptable(path)) return "";
  StringValue request =
      "GET " + path + " HTTP/1.0\r\nHost:" + host + "\r\nAccept: */*\r\nUser-Agent: Vexel\r\n\r\n";
  NetInit();
  StringValue text = Exchange(host, request, port, maxLength, NetWaitLimit(ms));
  NetShutdown();
  return text;
}

}  // namespace vxl
