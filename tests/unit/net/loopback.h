// Small real servers on 127.0.0.1 for the network tests: a listener on a
// free port whose connections are served by a handler on a thread of the
// test. Every wait is bounded and the destructor stops and joins the thread,
// so a failing test never leaves a server behind.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace net_test {

inline int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A listening socket on 127.0.0.1 with a free port (0 asks the kernel).
inline int Listen(int backlog, int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

// A port nobody listens on: bound, never listened on, closed again.
inline int RefusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  close(fd);
  return ntohs(a.sin_port);
}

// Waits up to `ms` for `fd` to be readable.
inline bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

// Sends everything (blocking), false when the peer has gone.
inline bool SendAll(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// Reads a request up to its empty line (or the close, or 3 s).
inline std::string ReadRequest(int fd) {
  std::string request;
  char buffer[4096];
  const int64_t end = NowMs() + 3000;
  while (request.find("\r\n\r\n") == std::string::npos && NowMs() < end) {
    if (!Readable(fd, 100)) continue;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  return request;
}

// True when the peer closes (or resets) within `ms`; data read meanwhile is
// dropped.
inline bool SeesClose(int fd, int ms) {
  char buffer[4096];
  const int64_t end = NowMs() + ms;
  while (NowMs() < end) {
    if (!Readable(fd, 50)) continue;
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
  }
  return false;
}

class Server {
 public:
  // handler(connection, server) serves one accepted connection; it should
  // check stopping() in its loops. The connection is closed after it returns.
  using Handler = std::function<void(int, Server&)>;

  explicit Server(Handler handler, int backlog = 16) : handler_(std::move(handler)) {
    fd_ = Listen(backlog, &port_);
    if (fd_ >= 0) thread_ = std::thread([this] { Run(); });
  }
  ~Server() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int port() const { return port_; }
  bool ok() const { return fd_ >= 0; }
  bool stopping() const { return stop_; }
  int connections() const { return connections_; }

  void Note(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    notes_ += text;
  }
  std::string notes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return notes_;
  }
  // Waits (bounded) until the handler has finished `n` connections.
  bool WaitServed(int n, int ms) {
    const int64_t end = NowMs() + ms;
    while (served_ < n && NowMs() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return served_ >= n;
  }

 private:
  void Run() {
    while (!stop_) {
      if (!Readable(fd_, 50)) continue;
      const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ++connections_;
      handler_(c, *this);
      close(c);
      ++served_;
    }
  }

  Handler handler_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> served_{0};
  std::mutex mutex_;
  std::string notes_;
  std::thread thread_;
};

}  // namespace net_test
