// The keep-alive HTTP client: the reply parser on its own, then the client
// against small loopback servers that answer well, badly, slowly or not at
// all.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/net/http_client.h"

namespace {

using vxl::HttpClient;
using vxl::HttpReplyParser;
using vxl::HttpResult;

// ---- the parser ---------------------------------------------------------------------------

struct ParseCase {
  const char* name;
  std::string reply;
  // Also needed to end a body that is delimited by the close, and to turn a reply cut short into a
  // failure.
  bool closeAfter;  // the peer closes once the bytes are sent
  HttpReplyParser::State state;
  int status;
  std::string body;
  bool keepAlive;
};

// Feeds the bytes at once or one by one, so each case also shows the parser keeping its state
// across any split. The used count is ignored here.
HttpReplyParser::State FeedAll(HttpReplyParser& p, const std::string& bytes, bool oneByOne,
                               bool closeAfter) {
  if (oneByOne) {
    for (char c : bytes) {
      size_t used = 0;
      p.Feed(&c, 1, &used);
    }
  } else {
    size_t used = 0;
    p.Feed(bytes.data(), bytes.size(), &used);
  }
  if (closeAfter) p.Close();
  return p.state();
}

// Every parser is built with 64, and the limit cases hit 65. A Content-Length of 65, chunks of
// 0x20 + 0x21 = 32 + 33 = 65 bytes, or 70 close-delimited bytes all fail. The 17000-byte header
// fails against a separate header limit. Keep-alive is off for HTTP/1.0, for Connection: close and
// for a body ended by the close.
TEST(HttpReplyParser, ReadsEveryFramingAndRefusesBrokenReplies) {
  const std::string big(70, 'x');
  const std::vector<ParseCase> cases = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false,
       HttpReplyParser::kDone, 200, "hello", true},
      {"header case and blanks", "HTTP/1.1 201 Created\r\ncontent-LENGTH:   2  \r\n\r\nok", false,
       HttpReplyParser::kDone, 201, "ok", true},
      {"chunked with extension and trailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=y\r\nWiki\r\n5\r\npedia\r\n"
       "0\r\nX-Trailer: 1\r\n\r\n",
       false, HttpReplyParser::kDone, 200, "Wikipedia", true},
      {"chunk size in capitals", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nA\r\n"
       "0123456789\r\n0\r\n\r\n", false, HttpReplyParser::kDone, 200, "0123456789", true},
      {"to the close", "HTTP/1.1 200 OK\r\n\r\nuntil the end", true, HttpReplyParser::kDone, 200,
       "until the end", false},
      {"connection close", "HTTP/1.1 409 Conflict\r\nConnection: close\r\nContent-Length: 2\r\n"
       "\r\n{}", false, HttpReplyParser::kDone, 409, "{}", false},
      {"HTTP/1.0 closes", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nab", false,
       HttpReplyParser::kDone, 200, "ab", false},
      {"interim reply skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n"
       "Content-Length: 1\r\n\r\nz", false, HttpReplyParser::kDone, 200, "z", true},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, HttpReplyParser::kDone, 204, "",
       true},
      {"cut short of its length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true,
       HttpReplyParser::kFailed, 0, "", false},
      {"cut in a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", true,
       HttpReplyParser::kFailed, 0, "", false},
      {"cut in the headers", "HTTP/1.1 200 OK\r\nContent-Le", true, HttpReplyParser::kFailed, 0,
       "", false},
      {"nothing at all", "", true, HttpReplyParser::kFailed, 0, "", false},
      {"chunk longer than it says", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n"
       "abc\r\n0\r\n\r\n", false, HttpReplyParser::kFailed, 0, "", false},
      {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
       HttpReplyParser::kFailed, 0, "", false},
      {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc",
       false, HttpReplyParser::kFailed, 0, "", false},
      {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false,
       HttpReplyParser::kFailed, 0, "", false},
      {"a coding we cannot undo", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false,
       HttpReplyParser::kFailed, 0, "", false},
      {"no status line", "SSH-2.0-OpenSSH\r\n\r\n", false, HttpReplyParser::kFailed, 0, "", false},
      {"status of two digits", "HTTP/1.1 20 OK\r\n\r\n", false, HttpReplyParser::kFailed, 0, "",
       false},
      {"header without colon", "HTTP/1.1 200 OK\r\nBroken\r\n\r\n", false,
       HttpReplyParser::kFailed, 0, "", false},
      {"length past the limit", "HTTP/1.1 200 OK\r\nContent-Length: 65\r\n\r\n", false,
       HttpReplyParser::kFailed, 0, "", false},
      {"chunks past the limit", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n20\r\n" +
       std::string(32, 'a') + "\r\n21\r\n", false, HttpReplyParser::kFailed, 0, "", false},
      {"close-delimited past the limit", "HTTP/1.1 200 OK\r\n\r\n" + big, true,
       HttpReplyParser::kFailed, 0, "", false},
      {"headers past their limit", "HTTP/1.1 200 OK\r\nX: " + std::string(17000, 'h') +
       "\r\n\r\n", false, HttpReplyParser::kFailed, 0, "", false},
  };
  for (const ParseCase& c : cases) {
    for (const bool oneByOne : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (oneByOne ? " (byte by byte)" : " (at once)"));
      HttpReplyParser p(64);
      EXPECT_EQ(FeedAll(p, c.reply, oneByOne, c.closeAfter), c.state) << p.error();
      // On success, status, body and keep-alive are compared. On failure, an error text is
      // required and no partial body may be left behind.
      if (c.state == HttpReplyParser::kDone) {
        EXPECT_EQ(p.status(), c.status);
        EXPECT_EQ(p.body(), c.body);
        EXPECT_EQ(p.keepAlive(), c.keepAlive);
      } else {
        EXPECT_FALSE(p.error().empty());
        EXPECT_EQ(p.body(), "");
      }
    }
  }
}

// Feed returns the state and reports in used how many bytes belong to the reply. Here that is up
// to and including the one-byte body 'a', so the client can tell that the following bytes do not
// belong to this reply.
TEST(HttpReplyParser, TellsWhereTheReplyEnds) {
  // A second reply glued to the first is not taken into it.
  const std::string two = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\naHTTP/1.1 200 OK\r\n";
  HttpReplyParser p(64);
  size_t used = 0;
  EXPECT_EQ(p.Feed(two.data(), two.size(), &used), HttpReplyParser::kDone);
  EXPECT_EQ(used, two.find('a') + 1);
  EXPECT_EQ(p.body(), "a");
}

// ---- a loopback server with a script ------------------------------------------------------

// Reads one request (headers and a Content-Length body); "" when the
// client closed first.
std::string ReadRequest(int fd) {
  // Matches only the exact spelling "Content-Length: ", and only inside the headers, and reads it
  // with stoul. The request is returned once headers plus body have arrived. Scripts treat the ""
  // returned on close or error as the signal to stop.
  std::string text;
  char buffer[4096];
  size_t bodyAt = std::string::npos;
  size_t length = 0;
  while (true) {
    if (bodyAt == std::string::npos) {
      bodyAt = text.find("\r\n\r\n");
      if (bodyAt != std::string::npos) {
        bodyAt += 4;
        const size_t cl = text.find("Content-Length: ");
        if (cl != std::string::npos && cl < bodyAt) length = std::stoul(text.substr(cl + 16));
      }
    }
    if (bodyAt != std::string::npos && text.size() >= bodyAt + length) return text;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return "";
    text.append(buffer, static_cast<size_t>(n));
  }
}

// Loops because send may take only part of the text. MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE, and on any error the rest is dropped silently.
void SendText(int fd, const std::string& text) {
  size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// A complete 200 reply whose Content-Length matches the body exactly.
std::string Reply(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Accepts connections one after the other and hands each to the script
// (connection index, descriptor); the script's return closes it.
class ScriptServer {
 public:
  using Script = std::function<void(int connection, int fd)>;
  explicit ScriptServer(Script script) : script_(std::move(script)) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listen_, 8);
    socklen_t length = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      for (int index = 0;; ++index) {
        const int fd = accept(listen_, nullptr, nullptr);
        if (fd < 0) return;
        if (stopping_) {
          close(fd);
          return;
        }
        script_(index, fd);
        close(fd);
        accepted_ = index + 1;
      }
    });
  }
  // shutdown on the listener makes the blocked accept return an error, which ends the thread; a
  // connection accepted after stopping_ is set is closed unhandled. join waits for a running
  // script, so each test lets its scripts finish before the server leaves scope.
  ~ScriptServer() {
    stopping_ = true;
    shutdown(listen_, SHUT_RDWR);
    thread_.join();
    close(listen_);
  }
  int port() const { return port_; }
  int accepted() const { return accepted_; }

 private:
  Script script_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The chunked reply joins 3 and 5 bytes into the 8-byte body. Three requests over one opened
// connection show keep-alive working. The GET has no Content-Length, while the POST carries a JSON
// type and Content-Length 12, the size of its body.
TEST(HttpClient, KeepsOneConnectionForGetsAndPosts) {
  std::mutex mutex;
  std::vector<std::string> requests;
  ScriptServer server([&](int, int fd) {
    while (true) {
      const std::string request = ReadRequest(fd);
      if (request.empty()) return;
      {
        std::lock_guard lock(mutex);
        requests.push_back(request);
      }
      // The body in chunks, to be joined by the client.
      SendText(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n{\"n\r\n5\r\n\": 1}\r\n"
                   "0\r\n\r\n");
    }
  });
  HttpClient client("127.0.0.1", server.port());
  const HttpResult a = client.Get("/play/v1/rooms?open=1", 5000, 1024);
  const HttpResult b = client.Post("/play/v1/rooms", "{\"seats\": 2}", 5000, 1024);
  const HttpResult c = client.Get("/x", 5000, 1024);
  for (const HttpResult* r : {&a, &b, &c}) {
    EXPECT_TRUE(r->Ok()) << r->error;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "{\"n\": 1}");
  }
  EXPECT_EQ(client.ConnectionsOpened(), 1);
  std::lock_guard lock(mutex);
  ASSERT_EQ(requests.size(), 3u);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  EXPECT_EQ(requests[0].rfind("GET /play/v1/rooms?open=1 HTTP/1.1\r\n", 0), 0u) << requests[0];
  EXPECT_NE(requests[0].find(host), std::string::npos);
  EXPECT_EQ(requests[0].find("Content-Length"), std::string::npos);
  EXPECT_EQ(requests[1].rfind("POST /play/v1/rooms HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(requests[1].find("Content-Type: application/json\r\n"), std::string::npos);
  EXPECT_NE(requests[1].find("Content-Length: 12\r\n"), std::string::npos);
  EXPECT_EQ(requests[1].substr(requests[1].size() - 12), "{\"seats\": 2}");
}

// Trace: /a goes on connection 1 (1 received); /b is dropped there (2) and resent on connection 2
// (3). POST /c is dropped on connection 2 (4) and not resent. /d opens connection 3 (5). The
// repeatable POST /e is dropped there (6) and resent on connection 4 (7).
TEST(HttpClient, ReopensAClosedConnectionOnlyForWhatMayBeRepeated) {
  // Every connection answers its first request and drops the second one
  // unanswered, as a server whose keep-alive ran out at that moment would.
  std::atomic<int> received{0};
  ScriptServer server([&](int, int fd) {
    if (ReadRequest(fd).empty()) return;
    ++received;
    SendText(fd, Reply("{\"first\": true}"));
    if (!ReadRequest(fd).empty()) ++received;
  });
  HttpClient client("127.0.0.1", server.port());
  ASSERT_TRUE(client.Get("/a", 5000, 1024).Ok());
  // A GET is sent again on a fresh connection.
  const HttpResult get = client.Get("/b", 5000, 1024);
  EXPECT_TRUE(get.Ok()) << get.error;
  EXPECT_EQ(client.ConnectionsOpened(), 2);
  EXPECT_EQ(received.load(), 3);
  // A POST that is not to be repeated fails, sent once.
  const HttpResult post = client.Post("/c", "{}", 5000, 1024);
  EXPECT_FALSE(post.Ok());
  EXPECT_EQ(post.status, 0);
  EXPECT_FALSE(post.error.empty());
  EXPECT_EQ(received.load(), 4);
  // One that may be repeated goes again.
  ASSERT_TRUE(client.Get("/d", 5000, 1024).Ok());
  const HttpResult again = client.Post("/e", "{}", 5000, 1024, true);
  EXPECT_TRUE(again.Ok()) << again.error;
  EXPECT_EQ(received.load(), 7);
}

// The server closes after each reply. Waiting for accepted() to reach 1 (up to 5 s) ensures
// connection 1 is closed before the POST. A POST that may not be repeated still succeeds, reaching
// the server once, because the client opens a new connection before sending.
TEST(HttpClient, NoticesAnIdleConnectionClosedBeforeSending) {
  std::atomic<int> received{0};
  ScriptServer server([&](int, int fd) {
    if (ReadRequest(fd).empty()) return;
    ++received;
    SendText(fd, Reply("{}"));
  });
  HttpClient client("127.0.0.1", server.port());
  ASSERT_TRUE(client.Get("/a", 5000, 1024).Ok());
  // The server has closed the kept-alive connection before the next request.
  for (int i = 0; i < 500 && server.accepted() < 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(server.accepted(), 1);
  const HttpResult post = client.Post("/b", "{}", 5000, 1024);
  EXPECT_TRUE(post.Ok()) << post.error;
  EXPECT_EQ(received.load(), 2);
  EXPECT_EQ(client.ConnectionsOpened(), 2);
}

TEST(HttpClient, BadRepliesOnTheWireGiveAClearError) {
  struct WireCase {
    const char* name;
    std::string reply;
    const char* error;  // a part of the expected reason
  };
  // Each error text must contain the listed part. The 5000-byte length exceeds the 1024 limit
  // given to Get, so it is refused without waiting for the body.
  const std::vector<WireCase> cases = {
      {"cut reply", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"a\": ", "cut short"},
      {"closed without a word", "", "without a reply"},
      {"not HTTP", "hello there\r\n\r\n", "status line"},
      {"too large", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n", "too large"},
  };
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptServer server([&](int, int fd) {
      if (!ReadRequest(fd).empty()) SendText(fd, c.reply);
    });
    HttpClient client("127.0.0.1", server.port());
    const HttpResult r = client.Get("/", 5000, 1024);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
  }
  // A longer reply than it says: the reply ends at its length, and the
  // connection, out of step, is not used again.
  ScriptServer longer([&](int, int fd) {
    while (!ReadRequest(fd).empty()) SendText(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}{}");
  });
  HttpClient client("127.0.0.1", longer.port());
  // The reply ends after its two stated bytes. Because the extra "{}" would be read as the start
  // of the next reply, the second Get opens a second connection.
  EXPECT_EQ(client.Get("/", 5000, 1024).body, "{}");
  EXPECT_EQ(client.Get("/", 5000, 1024).body, "{}");
  EXPECT_EQ(client.ConnectionsOpened(), 2);
}

// The scripts wait on release for up to ten seconds, and release is set before each server leaves
// scope, so the destructor's join does not hang.
TEST(HttpClient, TimeLimitsHoldForSilentAndTricklingServers) {
  std::atomic<bool> release{false};
  const auto waitRelease = [&] {
    for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  // Silent after the request.
  {
    ScriptServer server([&](int, int fd) {
      ReadRequest(fd);
      waitRelease();
    });
    HttpClient client("127.0.0.1", server.port());
    const auto begun = std::chrono::steady_clock::now();
    const HttpResult r = client.Get("/", 300, 1024);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    // No hang: far below the server's own wait of ten seconds.
    EXPECT_LT(Seconds(begun), 5.0);
    release = true;
  }
  release = false;
  // One byte every 50 ms: each silent period is short, the whole is not.
  {
    // About 440 bytes at 50 ms each would take some 22 s. Each 50 ms gap is well inside the 500
    // limit, so the timeout must cover the whole exchange, not only silence.
    ScriptServer server([&](int, int fd) {
      ReadRequest(fd);
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n" + std::string(400, 'x');
      for (char c : reply) {
        if (release) return;
        SendText(fd, std::string(1, c));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    HttpClient client("127.0.0.1", server.port());
    const HttpResult r = client.Get("/", 500, 1024);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.status, 0);
    release = true;
  }
}

// The worker's 30000 limit is far above the 5 s the test allows, so only Abort can end the request
// in time. The test waits for holding, so the abort hits a request the server already holds.
TEST(HttpClient, AbortEndsAWaitingRequestAtOnce) {
  std::atomic<bool> release{false};
  std::atomic<bool> holding{false};
  ScriptServer server([&](int, int fd) {
    ReadRequest(fd);
    holding = true;
    for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  HttpClient client("127.0.0.1", server.port());
  HttpResult r;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    r = client.Get("/long-poll", 30000, 1024);
    done = true;
  });
  // Once the server holds the request, abort it.
  for (int i = 0; i < 1000 && !holding && !done; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(holding.load());
  EXPECT_FALSE(done.load());
  const auto begun = std::chrono::steady_clock::now();
  client.Abort();
  worker.join();
  EXPECT_LT(Seconds(begun), 5.0);
  EXPECT_TRUE(r.aborted);
  EXPECT_EQ(r.status, 0);
  // Aborted stays aborted until reset.
  EXPECT_TRUE(client.Get("/", 1000, 1024).aborted);
  release = true;
  client.ResetAbort();
}

TEST(HttpClient, RefusedUnusableAndProxied) {
  // Nobody listens: a port just closed.
  int port = 0;
  {
    // Destroying the server closes its listener, so connecting to this port is refused.
    ScriptServer gone([](int, int) {});
    port = gone.port();
  }
  HttpClient refused("127.0.0.1", port);
  const HttpResult r = refused.Get("/", 2000, 1024);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.error.find("connect"), std::string::npos) << r.error;
  // Nothing is sent for a host or path that would break the request line.
  EXPECT_EQ(HttpClient("bad host", 80).Get("/", 100, 10).error, "no usable host");
  EXPECT_EQ(HttpClient("127.0.0.1", 80).Get("/a b", 100, 10).error, "no usable path");
  EXPECT_EQ(HttpClient("127.0.0.1", 80).Get("/a\r\nX: y", 100, 10).error, "no usable path");
  // Through a proxy the request names the absolute address.
  std::string seen;
  ScriptServer proxy([&](int, int fd) {
    seen = ReadRequest(fd);
    SendText(fd, Reply("{}"));
  });
  // Target host and port come first, proxy host and port second. The request line carries the
  // absolute URL and the Host header names the target with its port, unlike the hiscore path,
  // where Host names the proxy.
  HttpClient client("quarx.example.org", 8080, "127.0.0.1", proxy.port());
  EXPECT_TRUE(client.Get("/play/v1/rooms?open=1", 5000, 1024).Ok());
  EXPECT_EQ(seen.rfind("GET http://quarx.example.org:8080/play/v1/rooms?open=1 HTTP/1.1\r\n"
                       "Host: quarx.example.org:8080\r\n", 0), 0u) << seen;
}

}  // namespace
