// quarx-hiscored: the request head parser.
#include "server/http_parse.h"

#include <algorithm>
#include <cstring>

namespace hiscored {

namespace {

// Letters are matched by OR-ing in 0x20, which folds 'A'..'Z' onto 'a'..'z'. The c != 0 test is
// needed because strchr also finds the string's terminating NUL, which would otherwise count a
// zero byte as a token character.
bool IsTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsToken(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (!IsTokenChar(c)) return false;
  }
  return true;
}

// Compares without case by OR-ing 0x20 into both sides. This is exact for letters, and the names
// it is given here are letters and hyphens.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A line without its end (LF, or CRLF).
std::string_view Line(std::string_view data, size_t from, size_t newline) {
  size_t end = newline;
  // Only a CR directly before the LF is dropped, so "Host: x\r\n" gives "Host: x" and a bare LF
  // line loses nothing.
  if (end > from && data[end - 1] == '\r') --end;
  return data.substr(from, end - from);
}

// Every comma-separated token of a Connection line.
void ReadConnection(std::string_view value, bool& close, bool& keep) {
  // Every item is checked, so "keep-alive, Close" sets both flags. The loop ends after the last
  // item, the one with no comma after it.
  while (!value.empty()) {
    const size_t comma = value.find(',');
    const std::string_view item = Trim(value.substr(0, comma));
    if (SameName(item, "close")) close = true;
    if (SameName(item, "keep-alive")) keep = true;
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
  }
}

}  // namespace

// A linear scan that returns the first matching header in sending order. The pointer is into
// `headers`, so it is valid only while that vector is unchanged.
const std::string_view* THttpRequest::Find(std::string_view name) const {
  for (const THttpHeader& h : headers) {
    if (SameName(h.name, name)) return &h.value;
  }
  return nullptr;
}

THeadParse HttpParseHead(std::string_view data, size_t maxHead, size_t scanFrom,
                         THttpRequest& request, size_t& length, uint64_t& bodyLength,
                         int& status) {
  // Blank lines before a request line are tolerated (a client's stray CRLF
  // after a body).
  size_t skip = 0;
  // The skip is capped at maxHead, so a stream of blank lines cannot keep the parser scanning
  // without limit.
  while (skip < data.size() && skip < maxHead) {
    if (data[skip] == '\n') {
      ++skip;
    } else if (data[skip] == '\r' && skip + 1 < data.size() && data[skip + 1] == '\n') {
      skip += 2;
    } else {
      break;
    }
  }
  // The end of the head: a line end followed by an empty line.
  size_t end = std::string_view::npos;
  // The scan starts at scanFrom so bytes already searched are not searched again. For "GET /
  // HTTP/1.1\r\n\r\n" the LF at 15 is followed by CR and LF at 16 and 17, so end is 18.
  for (size_t i = std::max(skip, scanFrom); i < data.size(); ++i) {
    const void* found = std::memchr(data.data() + i, '\n', data.size() - i);
    if (!found) break;
    i = static_cast<size_t>(static_cast<const char*>(found) - data.data());
    if (i + 1 < data.size() && data[i + 1] == '\n') {
      end = i + 2;
      break;
    }
    if (i + 2 < data.size() && data[i + 1] == '\r' && data[i + 2] == '\n') {
      end = i + 3;
      break;
    }
  }
  // A terminator was found but lies more than maxHead bytes past the skipped blank lines: this is
  // treated the same as no terminator.
  if (end == std::string_view::npos || end - skip > maxHead) {
    if (data.size() - skip <= maxHead) {
      // Resuming 3 bytes back catches a terminator split across reads. For 100 bytes ending
      // "\r\n\r", the scan resumes at 97 and sees the LF at 98 again once the final '\n' arrives.
      length = data.size() > skip + 3 ? data.size() - 3 : skip;
      return THeadParse::kIncomplete;
    }
    // Too long: the request line alone (414) or its headers (431).
    const size_t firstLine = data.find('\n', skip);
    // 414 when the first line has no LF yet or is itself longer than maxHead; otherwise the
    // headers are blamed with 431.
    status = firstLine == std::string_view::npos || firstLine - skip > maxHead ? 414 : 431;
    return THeadParse::kBad;
  }
  length = end;
  bodyLength = 0;
  request.headers.clear();
  request.body = {};
  request.hasBody = request.bodyTooLarge = request.chunked = false;
  request.lengthLines = request.hostLines = 0;
  request.expectContinue = false;
  // Every later kBad return before the version check answers 400.
  status = 400;

  size_t at = skip;
  size_t newline = data.find('\n', at);
  // A newline is always found here, because end was found after at least one LF.
  const std::string_view first = Line(data, at, newline);
  at = newline + 1;
  // Only the first two spaces split the line, and the version keeps everything after the second.
  // So "GET / x HTTP/1.1" yields the version "x HTTP/1.1" and is refused.
  const size_t sp1 = first.find(' ');
  const size_t sp2 = sp1 == std::string_view::npos ? sp1 : first.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos) return THeadParse::kBad;
  request.method = first.substr(0, sp1);
  request.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
  request.version = first.substr(sp2 + 1);
  if (!IsToken(request.method) || request.target.empty()) return THeadParse::kBad;
  for (unsigned char c : request.target) {
    if (c <= 0x20 || c == 0x7f) return THeadParse::kBad;
  }
  const std::string_view v = request.version;
  if (v == "HTTP/1.1") {
    request.http11 = true;
  } else if (v == "HTTP/1.0") {
    request.http11 = false;
  } else if (v.size() == 8 && v.substr(0, 5) == "HTTP/" && v[5] >= '0' && v[5] <= '9' &&
             v[6] == '.' && v[7] >= '0' && v[7] <= '9') {
    status = 505;
    return THeadParse::kBad;
  } else {
    return THeadParse::kBad;
  }
  request.head = request.method == "HEAD";

  bool close = false, keep = false, badLength = false;
  uint64_t declared = 0;
  while (at < end) {
    newline = data.find('\n', at);
    const std::string_view line = Line(data, at, newline);
    at = newline + 1;
    if (line.empty()) break;
    // A folded continuation line: older parsers join it to the line before,
    // others take it for a header of its own; neither reading is safe.
    if (line.front() == ' ' || line.front() == '\t') return THeadParse::kBad;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return THeadParse::kBad;
    const std::string_view name = line.substr(0, colon);
    if (!IsToken(name)) return THeadParse::kBad;
    const std::string_view value = Trim(line.substr(colon + 1));
    for (unsigned char c : value) {
      if ((c < 0x20 && c != '\t') || c == 0x7f) return THeadParse::kBad;
    }
    request.headers.push_back(THttpHeader{name, value});
    if (SameName(name, "Content-Length")) {
      ++request.lengthLines;
      // At most 18 digits keeps n below 10^18, inside uint64_t. When there are several
      // Content-Length lines, the last one's digits end up in declared.
      if (value.empty() || value.size() > 18) badLength = true;
      uint64_t n = 0;
      for (char c : value) {
        if (c < '0' || c > '9') {
          badLength = true;
          break;
        }
        n = n * 10 + static_cast<uint64_t>(c - '0');
      }
      declared = n;
    } else if (SameName(name, "Host")) {
      ++request.hostLines;
    } else if (SameName(name, "Transfer-Encoding")) {
      request.chunked = true;
    } else if (SameName(name, "Connection")) {
      ReadConnection(value, close, keep);
    } else if (SameName(name, "Expect")) {
      request.expectContinue = SameName(value, "100-continue");
    }
  }
  // A malformed length is refused only when it is the sole length line. With two or more lines the
  // request takes the untrusted-framing path below.
  if (badLength && request.lengthLines == 1) return THeadParse::kBad;
  // HTTP/1.1 keeps the connection unless "close" was named; HTTP/1.0 keeps it only with
  // "keep-alive". Any "close" wins.
  request.keepAlive = !close && (request.http11 || keep);
  // bodyLength stays 0 here, so the caller reads no body, and the request flags tell it why.
  if (request.lengthLines > 1 || request.chunked) {
    // Which length frames the body is anyone's guess; the body is not read
    // and the connection ends with the answer.
    request.hasBody = true;
    request.bodyTooLarge = true;
    request.keepAlive = false;
    return THeadParse::kComplete;
  }
  bodyLength = declared;
  request.hasBody = declared > 0;
  return THeadParse::kComplete;
}

}  // namespace hiscored
