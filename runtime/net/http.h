// Vexel runtime: HTTP/1.0 GET returning the reply's body as text.
//
// The game's internet hiscores and its country lookup are plain GET requests
// whose replies are short texts. A failure of any kind - a name that does not
// resolve, a refused or silent server, a reset, an error status, a reply cut
// short - gives the empty text, which callers read as "no answer". The call
// blocks its thread, but never for longer than twice its time limit in all.
//
// The reply side is a reader fed chunk by chunk, so that it can be driven
// without sockets (tests and the fuzz target do so).
#pragma once

#include <cstdint>
#include <string>

#include "runtime/core/string_value.h"

namespace vxl {

// ---- the request ------------------------------------------------------------------------
// Sends "GET <path> HTTP/1.0" with the headers "Host:<host>" (no blank, no
// port), "Accept: */*" and "User-Agent: Vexel" to host:port (0 means 80) and
// returns at most `maxLength` bytes of the reply's body, cut at the first NUL.
//
// The empty text unless all of these hold: the host is letters, digits, "."
// and "-" only and the path is non-empty without blanks or control bytes
// (otherwise nothing is sent at all); the reply starts with a status line
// "HTTP/1.x 2xx"; its headers end within 16 KiB; and the body ends in an
// orderly way - the peer closes it, or it reaches its Content-Length, or it
// fills `maxLength` (then the connection is closed at once, whatever follows).
//
// `ms` (0 or less, or above 30000, is 30000) limits the name lookup, the
// connect and every silent period of the exchange; the whole call, from the
// lookup to the last byte, ends after 2 * ms at the latest. Each call
// initialises the network layer once and shuts it down once, and closes its
// socket exactly once, on every path.
StringValue HttpGet(const StringValue& host, const StringValue& path, int port, int maxLength,
                    int ms);

// ---- the reply reader -------------------------------------------------------------------
constexpr int kHttpHeaderLimit = 16384;  // status line and headers, with their line ends

enum HttpReplyState {
  kHttpReplyFailed = -1,  // nothing usable will come: the text is ""
  kHttpReplyMore = 0,     // feed more bytes (or report the close)
  kHttpReplyDone = 1,     // the text is complete: stop reading
};

// The reader's state; start it with HttpReplyStart.
struct HttpReplyReader {
  int maxLength = 0;
  int state = kHttpReplyMore;
  int inBody = 0;
  int headerBytes = 0;
  int lineFeeds = 0;  // CR ignored, LF counts, anything else resets; 2 ends the headers
  int lineCount = 0;
  std::string line;  // the header line being read (its first bytes)
  int lineCut = 0;   // the line was longer than what is kept of it
  int64_t contentLength = -1;
  int64_t bodyBytes = 0;
  std::string body;
};

void HttpReplyStart(HttpReplyReader& reader, int maxLength);
// Takes the next `n` bytes of the reply and returns the new state. Once Done
// or Failed, further bytes change nothing.
int HttpReplyFeed(HttpReplyReader& reader, const char* bytes, int n);
// The peer closed the connection in an orderly way: a body without
// Content-Length is complete, a shorter one than announced fails.
int HttpReplyClose(HttpReplyReader& reader);
// The body once Done, cut at its first NUL; "" in every other state.
StringValue HttpReplyText(const HttpReplyReader& reader);

}  // namespace vxl
