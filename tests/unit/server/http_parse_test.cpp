// The service's request head parser: what it takes, what it refuses with
// which status, how it frames bodies, and that a head fed in pieces parses
// as it does whole.
#include "server/http_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using hiscored::HttpParseHead;
using hiscored::THeadParse;
using hiscored::THttpRequest;

struct TParsed {
  THeadParse result = THeadParse::kIncomplete;
  THttpRequest request;
  size_t length = 0;
  uint64_t body = 0;
  int status = 0;
};

TParsed Parse(const std::string& data, size_t maxHead = 8192) {
  TParsed p;
  p.result = HttpParseHead(data, maxHead, 0, p.request, p.length, p.body, p.status);
  return p;
}

TEST(HttpParseHead, RefusesMalformedHeadsWithTheirStatus) {
  struct TCase {
    const char* head;
    int status;
  };
  const TCase cases[] = {
      {"GET /\r\n\r\n", 400},                                  // no version
      {"GET  / HTTP/1.1\r\nHost: x\r\n\r\n", 400},             // empty target
      {"GET / HTTP/1.1 \r\nHost: x\r\n\r\n", 400},             // a space after the version
      {"G(T / HTTP/1.1\r\nHost: x\r\n\r\n", 400},              // not a method token
      {"GET /a\x01 HTTP/1.1\r\nHost: x\r\n\r\n", 400},         // control byte in the target
      {"GET / HTTP/2.0\r\nHost: x\r\n\r\n", 505},              // a version not spoken
      {"GET / HTTQ/1.1\r\nHost: x\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nHost x\r\n\r\n", 400},               // no colon
      {"GET / HTTP/1.1\r\nHost : x\r\n\r\n", 400},             // space before the colon
      {"GET / HTTP/1.1\r\nHost: x\r\n folded\r\n\r\n", 400},   // folded line
      {"GET / HTTP/1.1\r\nX: a\rb\r\n\r\n", 400},              // bare CR in a value
      {"GET / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", 400},   // a length that is no number
      {"GET / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\nContent-Length: 1234567890123456789\r\n\r\n", 400},
  };
  for (const TCase& c : cases) {
    const TParsed p = Parse(c.head);
    EXPECT_EQ(p.result, THeadParse::kBad) << c.head;
    EXPECT_EQ(p.status, c.status) << c.head;
  }
}

TEST(HttpParseHead, ReadsTheRequestLineHeadersAndFraming) {
  const std::string head =
      "\r\nPOST /play/v1/rooms?x=%2c HTTP/1.1\r\nHost: q\r\ncontent-length:  12 \r\n"
      "X-Forwarded-For: 1.2.3.4\r\nx-forwarded-for: 5.6.7.8\r\nConnection: Keep-Alive, close\r\n"
      "Expect: 100-continue\r\n\r\nbody follows";
  const TParsed p = Parse(head);
  ASSERT_EQ(p.result, THeadParse::kComplete);
  EXPECT_EQ(p.length, head.size() - 12);
  EXPECT_EQ(p.body, 12u);
  EXPECT_EQ(p.request.method, "POST");
  EXPECT_EQ(p.request.target, "/play/v1/rooms?x=%2c");
  EXPECT_TRUE(p.request.http11);
  EXPECT_FALSE(p.request.keepAlive);  // "close" wins
  EXPECT_TRUE(p.request.expectContinue);
  EXPECT_TRUE(p.request.hasBody);
  EXPECT_EQ(p.request.hostLines, 1);
  ASSERT_NE(p.request.Find("X-FORWARDED-FOR"), nullptr);
  EXPECT_EQ(*p.request.Find("X-FORWARDED-FOR"), "1.2.3.4");  // the first of two
  EXPECT_EQ(p.request.headers.size(), 6u);

  // HTTP/1.0 closes unless asked otherwise; bare LF line ends are taken.
  const TParsed old = Parse("HEAD / HTTP/1.0\nConnection: keep-alive\n\n");
  ASSERT_EQ(old.result, THeadParse::kComplete);
  EXPECT_TRUE(old.request.head);
  EXPECT_TRUE(old.request.keepAlive);
  EXPECT_FALSE(Parse("GET / HTTP/1.0\r\n\r\n").request.keepAlive);
  EXPECT_TRUE(Parse("GET / HTTP/1.1\r\nHost: x\r\n\r\n").request.keepAlive);

  // Two lengths, or a transfer coding: the body cannot be framed safely, so
  // it is not read and the connection ends with the answer.
  for (const char* untrusted : {"GET / HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 0\r\n\r\n",
                                "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"}) {
    const TParsed u = Parse(untrusted);
    ASSERT_EQ(u.result, THeadParse::kComplete) << untrusted;
    EXPECT_TRUE(u.request.bodyTooLarge) << untrusted;
    EXPECT_FALSE(u.request.keepAlive) << untrusted;
    EXPECT_EQ(u.body, 0u) << untrusted;
  }
}

TEST(HttpParseHead, TooLongHeadsAreTold414Or431) {
  const std::string longLine = "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n";
  EXPECT_EQ(Parse(longLine).status, 414);
  EXPECT_EQ(Parse(longLine.substr(0, 8300)).status, 414);  // not even whole yet
  const std::string manyHeaders = "GET / HTTP/1.1\r\n" + std::string(9000, 'x') + ": y\r\n\r\n";
  EXPECT_EQ(Parse(manyHeaders).status, 431);
  // Exactly at the limit is still a head.
  std::string fits = "GET / HTTP/1.1\r\nX: \r\n\r\n";
  fits.insert(19, 8192 - fits.size(), 'v');
  ASSERT_EQ(fits.size(), 8192u);
  EXPECT_EQ(Parse(fits).result, THeadParse::kComplete);
  EXPECT_EQ(Parse(fits + "tail", 8192).result, THeadParse::kComplete);
  EXPECT_EQ(Parse("x" + fits, 8192).result, THeadParse::kBad);
}

TEST(HttpParseHead, AHeadFedInPiecesEndsWhereTheWholeOneDoes) {
  const std::string head =
      "GET /hs/get_score.php?data=quarx%2cscore%2c1%2c1 HTTP/1.1\r\nHost: x\r\nA: b\r\n\r\n"
      "GET /next HTTP/1.1\r\n";
  const size_t whole = head.find("GET /next");
  for (size_t cut = 0; cut < whole; ++cut) {
    THttpRequest request;
    size_t length = 0;
    uint64_t body = 0;
    int status = 0;
    size_t scan = 0;
    // Every prefix is incomplete, resumed from where the last look ended.
    for (size_t have = 1; have <= cut; ++have) {
      ASSERT_EQ(HttpParseHead(std::string_view(head).substr(0, have), 8192, scan, request, length,
                              body, status),
                THeadParse::kIncomplete)
          << have;
      scan = length;
    }
    ASSERT_EQ(HttpParseHead(head, 8192, scan, request, length, body, status),
              THeadParse::kComplete)
        << cut;
    EXPECT_EQ(length, whole) << cut;
    EXPECT_EQ(request.target, "/hs/get_score.php?data=quarx%2cscore%2c1%2c1");
  }
}

}  // namespace
