// The socket layer on real loopback sockets: refused and unanswered connects
// with their recorded errors, the wait limit, name lookup (unresolvable,
// numeric, this machine), the 1024-slot table with lowest-first reuse, the
// counted initialise / shut-down, receive results, and sends to peers that
// never read or that reset in the middle - which must fail, not kill the
// process with SIGPIPE.
#include "runtime/net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <signal.h>

#include <cerrno>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/net/loopback.h"

namespace {

using net_test::NowMs;
using net_test::Server;

constexpr int kSlackMs = 1500;

class NetSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default action: a send that raised SIGPIPE would end this test.
    signal(SIGPIPE, SIG_DFL);
    ASSERT_EQ(vxl::NetReferenceCount(), 0);
    vxl::NetInit();
  }
  void TearDown() override {
    while (vxl::NetReferenceCount() > 0) vxl::NetShutdown();
  }
};

// Holds accepted connections open until the client closes them.
Server::Handler HoldOpen() {
  return [](int fd, Server& s) {
    while (!s.stopping() && !net_test::SeesClose(fd, 100)) {
    }
  };
}

// Holds accepted connections open and never reads a byte.
Server::Handler NeverRead() {
  return [](int, Server& s) {
    while (!s.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
}

TEST_F(NetSocket, RefusedConnectFailsAtOnceWith111) {
  const int64_t start = NowMs();
  EXPECT_EQ(vxl::NetConnect("127.0.0.1", net_test::RefusedPort(), 5000), -1);
  EXPECT_EQ(vxl::NetLastError(), ECONNREFUSED);
  EXPECT_EQ(ECONNREFUSED, 111);
  EXPECT_LT(NowMs() - start, 1000);
  EXPECT_EQ(vxl::NetDescriptor(0), -1);  // the slot was given back
}

// backlog 0 lets one finished connection wait; once the queue is full the
// kernel drops further handshakes, so a connect there can only time out.
TEST_F(NetSocket, FullAcceptQueueTimesOutWith115) {
  int port = 0;
  const int listener = net_test::Listen(0, &port);
  ASSERT_GE(listener, 0);
  std::vector<int> fillers;
  bool full = false;
  for (int i = 0; i < 16 && !full; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    pollfd p{fd, POLLOUT, 0};
    full = poll(&p, 1, 200) == 0;
    fillers.push_back(fd);
  }
  ASSERT_TRUE(full);
  const int64_t start = NowMs();
  EXPECT_EQ(vxl::NetConnect("127.0.0.1", port, 300), -1);
  EXPECT_EQ(vxl::NetLastError(), 115);
  EXPECT_LT(NowMs() - start, 300 + kSlackMs);
  for (int fd : fillers) close(fd);
  close(listener);
}

TEST_F(NetSocket, WaitLimit) {
  const std::vector<std::pair<int, int>> cases = {
      {0, 30000}, {-5, 30000}, {45000, 30000}, {30001, 30000}, {30000, 30000}, {1, 1}, {300, 300},
  };
  for (const auto& [asked, effective] : cases) EXPECT_EQ(vxl::NetWaitLimit(asked), effective);
}

TEST_F(NetSocket, Resolve) {
  const int64_t start = NowMs();
  const vxl::NetAddress invalid = vxl::NetResolve("name.invalid", 80, 1000);
  EXPECT_EQ(invalid.address, 0u);
  EXPECT_EQ(invalid.port, 0u);
  EXPECT_LT(NowMs() - start, 1000 + kSlackMs);

  const vxl::NetAddress numeric = vxl::NetResolve("127.0.0.1", 8080, 1000);
  EXPECT_EQ(numeric.address, htonl(0x7f000001));
  EXPECT_EQ(numeric.port, htons(8080));

  // The empty name: a non-loopback interface address of this machine, or
  // 127.0.0.1 when it has none.
  std::set<uint32_t> own;
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && !(i->ifa_flags & IFF_LOOPBACK)) {
      own.insert(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    }
  }
  freeifaddrs(list);
  const vxl::NetAddress self = vxl::NetResolve("", 80);
  if (own.empty()) {
    EXPECT_EQ(self.address, htonl(0x7f000001));
  } else {
    EXPECT_EQ(own.count(self.address), 1u) << std::hex << self.address;
  }
  EXPECT_EQ(self.port, htons(80));
}

// 1024 slots: the 1025th connect fails, and freed slots are taken again
// lowest first. (Descriptors far above 1023 are normal here, which select
// could not wait on.)
TEST_F(NetSocket, TableOf1024SlotsReusedLowestFirst) {
  int port = 0;
  const int listener = net_test::Listen(2048, &port);
  ASSERT_GE(listener, 0);
  for (int i = 0; i < vxl::kNetSlots; ++i) {
    ASSERT_EQ(vxl::NetConnect("127.0.0.1", port, 2000), i) << vxl::NetLastError();
  }
  EXPECT_EQ(vxl::NetConnect("127.0.0.1", port, 2000), -1);
  EXPECT_EQ(vxl::NetClose(700), 1);
  EXPECT_EQ(vxl::NetClose(5), 1);
  EXPECT_EQ(vxl::NetClose(5), 0);  // already free
  EXPECT_EQ(vxl::NetConnect("127.0.0.1", port, 2000), 5);
  EXPECT_EQ(vxl::NetConnect("127.0.0.1", port, 2000), 700);
  EXPECT_EQ(vxl::NetConnect("127.0.0.1", port, 2000), -1);
  // Every socket is close-on-exec.
  for (int i = 0; i < vxl::kNetSlots; ++i) {
    ASSERT_TRUE(fcntl(vxl::NetDescriptor(i), F_GETFD) & FD_CLOEXEC) << i;
  }
  vxl::NetShutdown();
  for (int i = 0; i < vxl::kNetSlots; ++i) ASSERT_EQ(vxl::NetDescriptor(i), -1) << i;
  close(listener);
}

TEST_F(NetSocket, NestedInitialiseAndShutDown) {
  Server server(HoldOpen());
  ASSERT_TRUE(server.ok());
  vxl::NetInit();
  EXPECT_EQ(vxl::NetReferenceCount(), 2);
  const int slot = vxl::NetConnect("127.0.0.1", server.port(), 2000);
  ASSERT_GE(slot, 0);
  vxl::NetShutdown();  // the inner pair ends: the socket stays
  EXPECT_EQ(vxl::NetReferenceCount(), 1);
  EXPECT_GE(vxl::NetDescriptor(slot), 0);
  EXPECT_EQ(vxl::NetSend(slot, "x", 1), 1);
  vxl::NetShutdown();  // the last one closes it, and the peer sees that
  EXPECT_EQ(vxl::NetReferenceCount(), 0);
  EXPECT_EQ(vxl::NetDescriptor(slot), -1);
  EXPECT_TRUE(server.WaitServed(1, 3000));
  vxl::NetShutdown();  // unmatched: nothing happens
  EXPECT_EQ(vxl::NetReferenceCount(), 0);
}

// The runtime's own shut-down closes what the game left open, whatever the
// count says; its start-up begins with an empty table.
TEST_F(NetSocket, RuntimeStopClosesEverySocket) {
  Server server(HoldOpen());
  ASSERT_TRUE(server.ok());
  vxl::NetInit();
  const int slot = vxl::NetConnect("127.0.0.1", server.port(), 2000);
  ASSERT_GE(slot, 0);
  vxl::NetRuntimeStop();
  EXPECT_EQ(vxl::NetReferenceCount(), 0);
  EXPECT_EQ(vxl::NetDescriptor(slot), -1);
  EXPECT_TRUE(server.WaitServed(1, 3000));  // the peer saw the close
  vxl::NetRuntimeStart();
  EXPECT_EQ(vxl::NetReferenceCount(), 0);
  EXPECT_EQ(vxl::NetLastError(), 0);
}

TEST_F(NetSocket, ReceiveResults) {
  Server server([](int fd, Server& s) {
    net_test::SendAll(fd, "hello");
    // Wait for the client's "go", then end as the client asked.
    char order = 0;
    if (!net_test::Readable(fd, 3000) || recv(fd, &order, 1, 0) != 1) return;
    if (order == 'r') {
      linger abort{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    (void)s;
  });
  ASSERT_TRUE(server.ok());
  for (char order : {'c', 'r'}) {
    SCOPED_TRACE(order);
    const int slot = vxl::NetConnect("127.0.0.1", server.port(), 2000);
    ASSERT_GE(slot, 0);
    char buffer[16];
    ASSERT_EQ(vxl::NetWaitReadable(slot, 3000), 1);
    EXPECT_EQ(vxl::NetReceive(slot, buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(vxl::NetReceive(slot, buffer, sizeof buffer), -2);
    EXPECT_EQ(vxl::NetSend(slot, &order, 1), 1);
    ASSERT_EQ(vxl::NetWaitReadable(slot, 3000), 1);
    EXPECT_EQ(vxl::NetReceive(slot, buffer, sizeof buffer), 0);
    EXPECT_EQ(vxl::NetLastError(), order == 'c' ? 0 : ECONNRESET);
    EXPECT_EQ(vxl::NetClose(slot), 1);
  }
  EXPECT_EQ(vxl::NetReceive(3, nullptr, 0), -1);  // a free slot
}

// A peer that never reads: once its buffers are full the send waits 5000 ms
// for progress and then gives up.
TEST_F(NetSocket, SendToPeerThatNeverReadsGivesUp) {
  Server server(NeverRead());
  ASSERT_TRUE(server.ok());
  const int slot = vxl::NetConnect("127.0.0.1", server.port(), 2000);
  ASSERT_GE(slot, 0);
  const std::string block(64 * 1024 * 1024, 'q');
  const int64_t start = NowMs();
  EXPECT_EQ(vxl::NetSend(slot, block.data(), static_cast<int>(block.size())), -1);
  EXPECT_LT(NowMs() - start, vxl::kNetSendStallMs + 3000);
}

// The peer ends while the send is still running (its FIN first, then a reset
// for the bytes it never read): -1, and this process goes on.
TEST_F(NetSocket, SendWhilePeerResetsFailsWithoutSigpipe) {
  Server server([](int fd, Server&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    shutdown(fd, SHUT_WR);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Closing with unread bytes sends the reset.
  });
  ASSERT_TRUE(server.ok());
  const int slot = vxl::NetConnect("127.0.0.1", server.port(), 2000);
  ASSERT_GE(slot, 0);
  const std::string block(64 * 1024 * 1024, 'q');
  EXPECT_EQ(vxl::NetSend(slot, block.data(), static_cast<int>(block.size())), -1);
  EXPECT_TRUE(vxl::NetLastError() == EPIPE || vxl::NetLastError() == ECONNRESET)
      << vxl::NetLastError();
  // Another send on the dead connection fails the same way.
  EXPECT_EQ(vxl::NetSend(slot, "x", 1), -1);
}

}  // namespace
