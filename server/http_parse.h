// quarx-hiscored: the request head parser of the HTTP loop, apart from any
// socket so that the tests and the fuzz target reach it directly. Strict
// where leniency would let two readers of one request disagree (two lengths,
// folded lines, spaces before a colon), lenient where it costs nothing (bare
// LF line ends, blank lines before the request line).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace hiscored {

struct THttpHeader {
  std::string_view name;
  std::string_view value;
};

// A request as read. The views stay valid until the request is answered.
struct THttpRequest {
  std::string_view method;
  std::string_view target;  // exactly as sent
  std::string_view version;
  std::vector<THttpHeader> headers;  // in the order sent
  std::string_view body;
  uint32_t peer = 0;  // the connection's IPv4 address, host order
  bool http11 = false;
  bool head = false;
  // A Content-Length other than 0, or a Transfer-Encoding: the request
  // meant to send a body.
  bool hasBody = false;
  // The declared body is over the limit, or its framing cannot be trusted
  // (two lengths, a transfer coding): it was not read, and the connection
  // closes after the answer.
  bool bodyTooLarge = false;
  bool chunked = false;  // a Transfer-Encoding was named
  int lengthLines = 0;   // Content-Length lines
  int hostLines = 0;     // Host lines
  bool keepAlive = false;       // the client keeps the connection (HTTP/1.1 unless "close")
  bool expectContinue = false;  // "Expect: 100-continue"
  std::chrono::steady_clock::time_point start;  // when the head was whole

  // The first value of a header (names compare without case), or null.
  const std::string_view* Find(std::string_view name) const;
};

enum class THeadParse { kIncomplete, kComplete, kBad };

// Parses the request head at the start of `data` (blank lines before it are
// skipped). kComplete: `request` is filled with views into `data`, `length`
// is the head's size with its blank line and `bodyLength` the declared body
// (0 when none or when its framing cannot be trusted; `request` tells).
// kIncomplete: more bytes are needed (`length` is where to resume looking
// for the end of the head: pass it back as `scanFrom`). kBad: `status` is
// the answer (400, 414, 431, 501, 505).
THeadParse HttpParseHead(std::string_view data, size_t maxHead, size_t scanFrom,
                         THttpRequest& request, size_t& length, uint64_t& bodyLength, int& status);

}  // namespace hiscored
