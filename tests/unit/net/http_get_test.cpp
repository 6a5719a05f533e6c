// HttpGet over real loopback sockets against small servers on threads of the
// test: the exact request bytes, hosts that must never reach the wire, and
// servers that misbehave - huge, endless, silent, dripping, resetting - each
// of which must give the cut text or "" within twice the time limit. Time is
// only ever bounded from above, with generous slack.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <thread>
#include <vector>

#include "runtime/net/http.h"
#include "runtime/net/socket.h"
#include "tests/unit/net/loopback.h"

namespace {

using net_test::NowMs;
using net_test::Server;

const char kReply12[] = "HTTP/1.0 200 OK\r\nA: b\r\nC: d\r\n\r\n12";
constexpr int kSlackMs = 1500;

std::string Str(const vxl::StringValue& s) {
  return std::string(s.c_str(), static_cast<size_t>(s.length()));
}

std::string Body(size_t n) {
  std::string body(n, '\0');
  for (size_t i = 0; i < n; ++i) body[i] = static_cast<char>('a' + i % 26);
  return body;
}

// Serves a canned reply after reading the request, which it keeps.
Server::Handler Reply(const std::string& reply) {
  return [reply](int fd, Server& s) {
    s.Note(net_test::ReadRequest(fd));
    net_test::SendAll(fd, reply);
  };
}

TEST(HttpGet, SendsTheExactRequestAndReadsTheBody) {
  Server server(Reply(kReply12));
  ASSERT_TRUE(server.ok());
  const char kPath[] = "/hs/get_score.php?data=quarx%2cscore%2c1%2c1";
  EXPECT_EQ(Str(vxl::HttpGet("127.0.0.1", kPath, server.port(), 65535, 5000)), "12");
  ASSERT_TRUE(server.WaitServed(1, 3000));
  const std::string expected =
      "GET /hs/get_score.php?data=quarx%2cscore%2c1%2c1 HTTP/1.0\r\nHost:127.0.0.1\r\n"
      "Accept: */*\r\nUser-Agent: Vexel\r\n\r\n";
  EXPECT_EQ(expected.size(), 109u);
  EXPECT_EQ(server.notes(), expected);
  // One initialise and one shut-down per call.
  EXPECT_EQ(vxl::NetReferenceCount(), 0);
}

TEST(HttpGet, LongPathGoesOutWhole) {
  Server server(Reply(kReply12));
  ASSERT_TRUE(server.ok());
  const std::string path = "/" + Body(2999);
  EXPECT_EQ(Str(vxl::HttpGet("127.0.0.1", path.c_str(), server.port(), 65535, 5000)), "12");
  ASSERT_TRUE(server.WaitServed(1, 3000));
  EXPECT_EQ(server.notes(), "GET " + path +
                                " HTTP/1.0\r\nHost:127.0.0.1\r\nAccept: */*\r\n"
                                "User-Agent: Vexel\r\n\r\n");
}

// Hosts and paths that would change the request's lines are refused before
// any connection is made.
TEST(HttpGet, UnsafeHostOrPathSendsNothing) {
  Server server(Reply(kReply12));
  ASSERT_TRUE(server.ok());
  struct Bad {
    const char* host;
    const char* path;
  };
  const std::vector<Bad> cases = {
      {"a\r\nX: y", "/x"},         {"127.0.0.1 ", "/x"}, {"", "/x"},
      {"127.0.0.1:80", "/x"},      {"127.0.0.1", ""},    {"127.0.0.1", "/a b"},
      {"127.0.0.1", "/a\r\nX: y"},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(std::string(b.host) + " " + b.path);
    EXPECT_EQ(Str(vxl::HttpGet(b.host, b.path, server.port(), 65535, 1000)), "");
  }
  // A good request afterwards is the first connection the server sees.
  EXPECT_EQ(Str(vxl::HttpGet("127.0.0.1", "/x", server.port(), 65535, 1000)), "12");
  ASSERT_TRUE(server.WaitServed(1, 3000));
  EXPECT_EQ(server.connections(), 1);
  EXPECT_EQ(vxl::NetReferenceCount(), 0);
}

TEST(HttpGet, NoServerGivesEmptyTextAtOnce) {
  const int64_t start = NowMs();
  EXPECT_EQ(Str(vxl::HttpGet("127.0.0.1", "/x", net_test::RefusedPort(), 65535, 5000)), "");
  EXPECT_EQ(Str(vxl::HttpGet("name.invalid", "/x", 80, 512, 1000)), "");
  EXPECT_LT(NowMs() - start, 2 * 1000 + kSlackMs);
  EXPECT_EQ(vxl::NetReferenceCount(), 0);
}

// A 10 MB body with the limit 65535: exactly the first 65535 bytes, and the
// connection is closed without reading the rest, which the server notices.
TEST(HttpGet, HugeBodyIsCutAndTheRestNeverRead) {
  const std::string body = Body(10 * 1024 * 1024);
  Server server([&body](int fd, Server& s) {
    net_test::ReadRequest(fd);
    if (!net_test::SendAll(fd, "HTTP/1.0 200 OK\r\n\r\n" + body)) s.Note("cut off");
  });
  ASSERT_TRUE(server.ok());
  const int64_t start = NowMs();
  EXPECT_EQ(Str(vxl::HttpGet("127.0.0.1", "/big", server.port(), 65535, 5000)),
            body.substr(0, 65535));
  EXPECT_LT(NowMs() - start, 2 * 5000 + kSlackMs);
  ASSERT_TRUE(server.WaitServed(1, 5000));
  EXPECT_EQ(server.notes(), "cut off");
}

// A server that never closes: once the text is full the request closes the
// connection itself, right after the last byte it needs.
TEST(HttpGet, EndlessBodyClosedRightAfterTheLimit) {
  for (int limit : {512, 65535}) {
    SCOPED_TRACE(limit);
    Server server([limit](int fd, Server& s) {
      net_test::ReadRequest(fd);
      // Exactly the bytes wanted, then wait: the close must come now.
      net_test::SendAll(
          fd, "HTTP/1.0 200 OK\r\nServer: endless\r\n\r\n" + Body(static_cast<size_t>(limit)));
      if (net_test::SeesClose(fd, 3000)) s.Note("closed");
      // Then an endless stream would follow; nobody reads it.
      while (!s.stopping() && net_test::SendAll(fd, Body(4096))) {
      }
    });
    ASSERT_TRUE(server.ok());
    const int ms = limit == 512 ? 1000 : 5000;
    const int64_t start = NowMs();
    EXPECT_EQ(Str(vxl::HttpGet("127.0.0.1", "/x", server.port(), limit, ms)),
              Body(static_cast<size_t>(limit)));
    EXPECT_LT(NowMs() - start, 2 * ms + kSlackMs);
    ASSERT_TRUE(server.WaitServed(1, 5000));
    EXPECT_EQ(server.notes(), "closed");
  }
}

// Servers that stall or trickle: "" within twice the limit, however the
// bytes come.
TEST(HttpGet, StallingServersGiveEmptyTextWithinTwiceTheLimit) {
  struct Stall {
    const char* name;
    Server::Handler handler;
  };
  auto drip = [](const std::string& text) {
    return [text](int fd, Server& s) {
      net_test::ReadRequest(fd);
      for (size_t i = 0; !s.stopping(); ++i) {
        if (!net_test::SendAll(fd, text.substr(i % text.size(), 1))) return;
        if (net_test::SeesClose(fd, 500)) return;
      }
    };
  };
  const std::vector<Stall> stalls = {
      {"silent after the request",
       [](int fd, Server& s) {
         net_test::ReadRequest(fd);
         while (!s.stopping() && !net_test::SeesClose(fd, 100)) {
         }
       }},
      // Each byte comes well inside the silent-period limit; only the cap on
      // the whole call ends it.
      {"one byte per 500 ms", drip("HTTP/1.0 200 OK\r\nX: y\r\n\r\nbody without end ")},
      {"endless headers",
       [](int fd, Server& s) {
         net_test::ReadRequest(fd);
         if (!net_test::SendAll(fd, "HTTP/1.0 200 OK\r\n")) return;
         while (!s.stopping() && net_test::SendAll(fd, "X-More: headers\r\n")) {
         }
       }},
      {"reset in mid-body",
       [](int fd, Server&) {
         net_test::ReadRequest(fd);
         net_test::SendAll(fd, "HTTP/1.0 200 OK\r\n\r\n1,Alpha,120,DE,Li");
         std::this_thread::sleep_for(std::chrono::milliseconds(50));
         linger abort{1, 0};
         setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
       }},
  };
  const int ms = 1000;
  for (const Stall& stall : stalls) {
    SCOPED_TRACE(stall.name);
    Server server(stall.handler);
    ASSERT_TRUE(server.ok());
    const int64_t start = NowMs();
    EXPECT_EQ(Str(vxl::HttpGet("127.0.0.1", "/x", server.port(), 65535, ms)), "");
    EXPECT_LT(NowMs() - start, 2 * ms + kSlackMs);
    EXPECT_EQ(vxl::NetReferenceCount(), 0);
  }
}

}  // namespace
