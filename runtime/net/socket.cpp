// The socket table, name lookup with a time limit, connect, send, receive and
// close.
//
// Waits use poll, never select: descriptors of 1024 and above are ordinary
// here (1024 slots plus the files the game holds open), and select's fixed
// set cannot hold them. Name lookups run on a short-lived thread of their own
// because the C library's resolver has no time limit; a lookup that is still
// running when the caller's limit is up finishes in the background and its
// answer is dropped.
#include "runtime/net/socket.h"

#include "runtime/net/name_lookup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace vxl {
namespace {

struct SocketSlot {
  int fd = -1;
  sockaddr_in peer{};
  int datagram = 0;
};

struct NetState {
  SocketSlot slots[kNetSlots];
  int references = 0;
  int lastError = 0;
};

NetState g_net;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool ValidSlot(int slot) {
  return slot >= 0 && slot < kNetSlots && g_net.slots[slot].fd >= 0;
}

void ClearTable() {
  for (SocketSlot& s : g_net.slots) s = SocketSlot{};
}

void CloseAll() {
  for (int i = 0; i < kNetSlots; ++i) {
    if (g_net.slots[i].fd >= 0) NetClose(i);
  }
}

// Closes a socket whose connect failed without touching the recorded error.
void DropSlot(int slot) {
  const int saved = g_net.lastError;
  NetClose(slot);
  g_net.lastError = saved;
}

// poll on one descriptor, restarted after signals with the time that is left.
// Returns poll's result: 1 ready, 0 time-out, -1 error (errno set).
int PollOne(int fd, short events, int ms, short* revents) {
  const int64_t end = NowMs() + (ms > 0 ? ms : 0);
  for (;;) {
    pollfd p{fd, events, 0};
    const int64_t left = end - NowMs();
    const int rc = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
    if (rc < 0 && errno == EINTR) continue;
    if (revents) *revents = p.revents;
    return rc;
  }
}

uint32_t ThisMachine() {
  ifaddrs* list = nullptr;
  uint32_t address = 0;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs* i = list; i; i = i->ifa_next) {
      if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
      if (i->ifa_flags & IFF_LOOPBACK) continue;
      const uint32_t a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
      if ((ntohl(a) >> 24) == 127) continue;
      address = a;
      break;
    }
    freeifaddrs(list);
  }
  return address ? address : htonl(INADDR_LOOPBACK);
}

}  // namespace

// ---- the network state ----------------------------------------------------------------

int NetInit() {
  if (g_net.references++ == 0) {
    // Sockets left from an earlier round belong to nobody any more.
    CloseAll();
    ClearTable();
  }
  return 1;
}

void NetShutdown() {
  if (g_net.references <= 0) return;
  if (--g_net.references == 0) CloseAll();
}

int NetReferenceCount() {
  return g_net.references;
}

void NetRuntimeStart() {
  CloseAll();
  ClearTable();
  g_net.references = 0;
  g_net.lastError = 0;
}

void NetRuntimeStop() {
  CloseAll();
  g_net.references = 0;
}

int NetLastError() {
  return g_net.lastError;
}

// ---- names ---------------------------------------------------------------------------

NetAddress NetResolve(const StringValue& host, int port, int ms) {
  NetAddress result;
  if (port < 0 || port > 65535) return result;
  uint32_t address = 0;
  if (host.empty()) {
    address = ThisMachine();
  } else if (std::memchr(host.c_str(), 0, static_cast<size_t>(host.length())) == nullptr) {
    // Numbers first: they never need a name server, so they never wait.
    address = LookUpIPv4Within(std::string(host.c_str(), static_cast<size_t>(host.length())),
                               NetWaitLimit(ms));
  }
  if (!address) return result;
  result.address = address;
  result.port = htons(static_cast<uint16_t>(port));
  return result;
}

// ---- connections ---------------------------------------------------------------------

int NetWaitLimit(int ms) {
  return (ms <= 0 || ms > kNetMaxWaitMs) ? kNetMaxWaitMs : ms;
}

int NetConnect(const StringValue& host, int port, int ms) {
  const int limit = NetWaitLimit(ms);
  const int64_t start = NowMs();
  const NetAddress address = NetResolve(host, port, limit);
  if (address.address == 0 && address.port == 0) {
    g_net.lastError = EHOSTUNREACH;
    return -1;
  }
  const int64_t left = limit - (NowMs() - start);
  if (left <= 0) {
    g_net.lastError = EINPROGRESS;
    return -1;
  }
  return NetConnectAddress(address, static_cast<int>(left));
}

int NetConnectAddress(NetAddress address, int ms) {
  if (address.address == 0 && address.port == 0) {
    g_net.lastError = EHOSTUNREACH;
    return -1;
  }
  int slot = 0;
  while (slot < kNetSlots && g_net.slots[slot].fd >= 0) ++slot;
  if (slot == kNetSlots) {
    g_net.lastError = EMFILE;
    return -1;
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) {
    g_net.lastError = errno;
    return -1;
  }
  SocketSlot& s = g_net.slots[slot];
  s.fd = fd;
  s.datagram = 0;
  s.peer = sockaddr_in{};
  s.peer.sin_family = AF_INET;
  s.peer.sin_port = address.port;
  s.peer.sin_addr.s_addr = address.address;

  if (connect(fd, reinterpret_cast<const sockaddr*>(&s.peer), sizeof s.peer) == 0) {
    g_net.lastError = 0;
    return slot;
  }
  if (errno != EAGAIN && errno != EINPROGRESS) {
    g_net.lastError = errno;
    DropSlot(slot);
    return -1;
  }
  short revents = 0;
  const int rc = PollOne(fd, POLLOUT, NetWaitLimit(ms), &revents);
  if (rc == 0) {
    g_net.lastError = EINPROGRESS;
    DropSlot(slot);
    return -1;
  }
  if (rc < 0) {
    g_net.lastError = errno;
    DropSlot(slot);
    return -1;
  }
  // Writable only says the attempt is over; whether it worked is the pending
  // error (a refusal on loopback is reported exactly this way).
  int pending = 0;
  socklen_t size = sizeof pending;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) pending = errno;
  if (pending != 0) {
    g_net.lastError = pending;
    DropSlot(slot);
    return -1;
  }
  g_net.lastError = 0;
  return slot;
}

int NetSend(int slot, const char* bytes, int length) {
  return NetSendWithin(slot, bytes, length, kNetSendStallMs, 0);
}

int NetSendWithin(int slot, const char* bytes, int length, int stallMs, int totalMs) {
  if (!ValidSlot(slot) || length < 0 || (length > 0 && !bytes)) {
    g_net.lastError = EBADF;
    return -1;
  }
  const int fd = g_net.slots[slot].fd;
  const int64_t start = NowMs();
  int sent = 0;
  while (sent < length) {
    const ssize_t n = send(fd, bytes + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      g_net.lastError = errno;
      return -1;
    }
    // The peer's buffers are full: wait for room, but not for ever.
    int wait = NetWaitLimit(stallMs);
    if (totalMs > 0) {
      const int64_t left = totalMs - (NowMs() - start);
      if (left <= 0) {
        g_net.lastError = ETIMEDOUT;
        return -1;
      }
      if (left < wait) wait = static_cast<int>(left);
    }
    short revents = 0;
    const int rc = PollOne(fd, POLLOUT, wait, &revents);
    if (rc == 0) {
      g_net.lastError = ETIMEDOUT;
      return -1;
    }
    if (rc < 0) {
      g_net.lastError = errno;
      return -1;
    }
    // POLLERR / POLLHUP fall through to the next send, which reports them.
  }
  g_net.lastError = 0;
  return sent;
}

int NetReceive(int slot, char* buffer, int size) {
  if (!ValidSlot(slot) || size < 0 || (size > 0 && !buffer)) {
    g_net.lastError = EBADF;
    return -1;
  }
  for (;;) {
    const ssize_t n = recv(g_net.slots[slot].fd, buffer, static_cast<size_t>(size), 0);
    if (n >= 0) {
      g_net.lastError = 0;
      return static_cast<int>(n);
    }
    if (errno == EINTR) continue;
    g_net.lastError = errno;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return -2;
    if (errno == ECONNRESET) return 0;
    return -1;
  }
}

int NetWaitReadable(int slot, int ms) {
  if (!ValidSlot(slot)) return -1;
  short revents = 0;
  const int rc = PollOne(g_net.slots[slot].fd, POLLIN, ms, &revents);
  if (rc < 0) {
    g_net.lastError = errno;
    return -1;
  }
  return rc > 0 ? 1 : 0;
}

void NetSetBlocking(int slot, int flag) {
  if (!ValidSlot(slot)) return;
  int nonBlocking = flag == 0 ? 1 : 0;
  if (ioctl(g_net.slots[slot].fd, FIONBIO, &nonBlocking) != 0) g_net.lastError = errno;
}

int NetClose(int slot) {
  if (!ValidSlot(slot)) return 0;
  SocketSlot& s = g_net.slots[slot];
  const int fd = s.fd;
  // Free the slot first: whatever close reports, the descriptor is gone and
  // must never be closed a second time.
  s = SocketSlot{};
  linger off{};
  off.l_onoff = 0;
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
  shutdown(fd, SHUT_RDWR);
  if (close(fd) != 0) {
    g_net.lastError = errno;
    return 0;
  }
  return 1;
}

int NetDescriptor(int slot) {
  return ValidSlot(slot) ? g_net.slots[slot].fd : -1;
}

}  // namespace vxl
