// The HTTP reply reader without sockets: header skipping with CR LF and LF
// alone, the status line that must say 2xx, the header cap, Content-Length,
// the text cut to its limit the moment it is full, the NUL cut, and replies
// that end too early.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/net/http.h"

namespace {

using vxl::HttpReplyReader;

std::string Text(const HttpReplyReader& r) {
  const vxl::StringValue t = vxl::HttpReplyText(r);
  return std::string(t.c_str(), static_cast<size_t>(t.length()));
}

// Feeds the reply in pieces of `chunk` bytes (0: whole), then reports the
// close if asked to and the reader still wants more.
int FeedAll(HttpReplyReader& r, const std::string& reply, size_t chunk, bool close) {
  int state = vxl::kHttpReplyMore;
  if (chunk == 0) chunk = reply.size() ? reply.size() : 1;
  for (size_t at = 0; at < reply.size() && state == vxl::kHttpReplyMore; at += chunk) {
    const size_t n = std::min(chunk, reply.size() - at);
    state = vxl::HttpReplyFeed(r, reply.data() + at, static_cast<int>(n));
  }
  if (close && state == vxl::kHttpReplyMore) state = vxl::HttpReplyClose(r);
  return state;
}

struct ReplyCase {
  const char* name;
  std::string reply;
  int maxLength;
  bool close;  // the peer closes after the last byte
  int state;
  std::string text;
};

const std::string k200 = "HTTP/1.0 200 OK\r\nA: b\r\nC: d\r\n\r\n";

TEST(HttpReply, CaseTable) {
  const std::vector<ReplyCase> cases = {
      {"two headers, CR LF", k200 + "12", 65535, true, vxl::kHttpReplyDone, "12"},
      {"LF alone", "HTTP/1.0 200 OK\nA: b\nC: d\n\n12", 65535, true, vxl::kHttpReplyDone, "12"},
      {"no headers at all", "HTTP/1.1 200 OK\r\n\r\nxy", 65535, true, vxl::kHttpReplyDone, "xy"},
      {"no reason phrase", "HTTP/1.0 204\r\n\r\n", 65535, true, vxl::kHttpReplyDone, ""},
      {"CR inside the empty line is ignored", "HTTP/1.0 200 OK\nA: b\n\r\r\n12", 65535, true,
       vxl::kHttpReplyDone, "12"},
      {"NUL ends the text", k200 + std::string("ab\0cd", 5), 65535, true, vxl::kHttpReplyDone,
       "ab"},
      {"body cut to the limit", k200 + "abcdefgh", 5, false, vxl::kHttpReplyDone, "abcde"},
      {"limit 0 is done at the empty line", k200 + "abc", 0, false, vxl::kHttpReplyDone, ""},
      {"Content-Length ends the body", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n12", 65535,
       false, vxl::kHttpReplyDone, "12"},
      {"bytes past Content-Length are not text", "HTTP/1.0 200 OK\r\ncontent-length:2\r\n\r\n12345",
       65535, false, vxl::kHttpReplyDone, "12"},
      {"Content-Length 0", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", 65535, false,
       vxl::kHttpReplyDone, ""},
      {"Content-Length above the limit", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n1234", 3,
       false, vxl::kHttpReplyDone, "123"},
      {"closed before Content-Length was reached", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n12",
       65535, true, vxl::kHttpReplyFailed, ""},
      {"Content-Length that is no number", "HTTP/1.0 200 OK\r\nContent-Length: 1x\r\n\r\n12", 65535,
       true, vxl::kHttpReplyFailed, ""},
      {"two different Content-Lengths",
       "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n123", 65535, true,
       vxl::kHttpReplyFailed, ""},
      {"error page", "HTTP/1.0 404 Not Found\r\n\r\nOK+", 65535, true, vxl::kHttpReplyFailed, ""},
      {"redirect", "HTTP/1.1 302 Found\r\nLocation: x\r\n\r\nOK+", 65535, true,
       vxl::kHttpReplyFailed, ""},
      {"status 2000", "HTTP/1.0 2000 OK\r\n\r\nOK+", 65535, true, vxl::kHttpReplyFailed, ""},
      {"no status line", "\r\n\r\nOK+", 65535, true, vxl::kHttpReplyFailed, ""},
      {"not HTTP", "OK+", 65535, true, vxl::kHttpReplyFailed, ""},
      {"HTTP/2", "HTTP/2 200 OK\r\n\r\nOK+", 65535, true, vxl::kHttpReplyFailed, ""},
      {"closed inside the headers", "HTTP/1.0 200 OK\r\nA: b\r\n", 65535, true,
       vxl::kHttpReplyFailed, ""},
      {"nothing at all", "", 65535, true, vxl::kHttpReplyFailed, ""},
  };
  for (const ReplyCase& c : cases) {
    for (size_t chunk : {size_t{0}, size_t{1}, size_t{7}}) {
      SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
      HttpReplyReader r;
      vxl::HttpReplyStart(r, c.maxLength);
      EXPECT_EQ(FeedAll(r, c.reply, chunk, c.close), c.state);
      EXPECT_EQ(Text(r), c.text);
    }
  }
}

// Every split of the reply into two chunks, the empty line's bytes included.
TEST(HttpReply, EverySplitIntoTwoChunks) {
  for (const std::string& reply : {k200 + "12", std::string("HTTP/1.0 200 OK\nA: b\nC: d\n\n12")}) {
    for (size_t k = 0; k <= reply.size(); ++k) {
      SCOPED_TRACE("split at " + std::to_string(k));
      HttpReplyReader r;
      vxl::HttpReplyStart(r, 65535);
      vxl::HttpReplyFeed(r, reply.data(), static_cast<int>(k));
      vxl::HttpReplyFeed(r, reply.data() + k, static_cast<int>(reply.size() - k));
      EXPECT_EQ(vxl::HttpReplyClose(r), vxl::kHttpReplyDone);
      EXPECT_EQ(Text(r), "12");
    }
  }
}

// A 70 000-byte body with the limit 65535, in the 1023-byte chunks the
// request reads: done with the chunk that brings the 65535th byte, so the
// caller reads nothing more.
TEST(HttpReply, LongBodyStopsWithTheChunkThatFillsTheText) {
  std::string body(70000, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  const std::string reply = k200 + body;
  const size_t chunk = 1023;
  // The chunk holding reply byte header + 65535 - 1 is the last one read.
  const size_t lastChunk = (k200.size() + 65535 - 1) / chunk;
  HttpReplyReader r;
  vxl::HttpReplyStart(r, 65535);
  size_t index = 0;
  for (size_t at = 0; at < reply.size(); at += chunk, ++index) {
    const int n = static_cast<int>(std::min(chunk, reply.size() - at));
    const int state = vxl::HttpReplyFeed(r, reply.data() + at, n);
    if (index < lastChunk) {
      ASSERT_EQ(state, vxl::kHttpReplyMore) << "chunk " << index;
    } else {
      ASSERT_EQ(state, vxl::kHttpReplyDone) << "chunk " << index;
      break;
    }
  }
  EXPECT_EQ(index, lastChunk);
  EXPECT_EQ(Text(r), body.substr(0, 65535));
  // More bytes change nothing.
  EXPECT_EQ(vxl::HttpReplyFeed(r, "zz", 2), vxl::kHttpReplyDone);
  EXPECT_EQ(Text(r).size(), 65535u);
}

TEST(HttpReply, HeadersAndBodyInOneChunkFillTheText) {
  const std::string reply = k200 + std::string(600, 'x');
  HttpReplyReader r;
  vxl::HttpReplyStart(r, 512);
  EXPECT_EQ(vxl::HttpReplyFeed(r, reply.data(), static_cast<int>(reply.size())),
            vxl::kHttpReplyDone);
  EXPECT_EQ(Text(r), std::string(512, 'x'));
}

// Headers are capped at 16 KiB: 20 KiB without the empty line fail as soon
// as the cap is passed, and headers that end just inside it still count.
TEST(HttpReply, HeaderCap) {
  std::string headers = "HTTP/1.0 200 OK\r\n";
  while (headers.size() < 20 * 1024) headers += "X-Filler: 0123456789abcdef\r\n";
  HttpReplyReader r;
  vxl::HttpReplyStart(r, 65535);
  int state = vxl::kHttpReplyMore;
  size_t fed = 0;
  while (fed < headers.size() && state == vxl::kHttpReplyMore) {
    const size_t n = std::min<size_t>(1023, headers.size() - fed);
    state = vxl::HttpReplyFeed(r, headers.data() + fed, static_cast<int>(n));
    fed += n;
  }
  EXPECT_EQ(state, vxl::kHttpReplyFailed);
  EXPECT_LE(fed, static_cast<size_t>(vxl::kHttpHeaderLimit + 1023));
  EXPECT_EQ(Text(r), "");

  // Exactly 16384 header bytes, the final CR LF included, are accepted; one
  // more is not.
  for (int extra : {0, 1}) {
    std::string exact = "HTTP/1.0 200 OK\r\nX: ";
    exact += std::string(vxl::kHttpHeaderLimit - exact.size() - 4 + extra, 'y');
    exact += "\r\n\r\n";
    HttpReplyReader e;
    vxl::HttpReplyStart(e, 100);
    vxl::HttpReplyFeed(e, exact.data(), static_cast<int>(exact.size()));
    vxl::HttpReplyFeed(e, "ok", 2);
    EXPECT_EQ(vxl::HttpReplyClose(e), extra ? vxl::kHttpReplyFailed : vxl::kHttpReplyDone);
    EXPECT_EQ(Text(e), extra ? "" : "ok");
  }
}

}  // namespace
