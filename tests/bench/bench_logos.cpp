// Wall time of the start-up logos when the internet cannot be reached, the
// player's wait before the game appears: probe hosts refused (a loopback port
// nobody listens on), names this machine's resolver cannot resolve
// (".invalid"), and hosts that never answer (loopback listeners whose accept
// queue is full, so each connect runs into its 5000 ms limit).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/front/logos.h"
#include "runtime/app/app.h"
#include "runtime/core/files.h"

namespace {

std::string g_options;

int ListenOn(int backlog, int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(fd, backlog);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  *port = ntohs(a.sin_port);
  return fd;
}

// A listener with a full accept queue, and the connections filling it.
std::vector<int> FullListener(int* port) {
  std::vector<int> fds{ListenOn(0, port)};
  for (int i = 0; i < 16; ++i) {
    const int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(*port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fds.push_back(c);
    pollfd p{c, POLLOUT, 0};
    if (poll(&p, 1, 200) == 0) break;
  }
  return fds;
}

void WriteProbes(const std::vector<std::string>& hosts) {
  FILE* f = std::fopen(g_options.c_str(), "wb");
  std::fputs("[server]\r\n", f);
  for (size_t n = 0; n < hosts.size(); ++n) {
    std::fprintf(f, "probe%zu=%s\r\n", n + 1, hosts[n].c_str());
  }
  std::fclose(f);
}

void RunLogos(benchmark::State& state) {
  quarx::TSetup setup;
  setup.mediaFolder = "Media/";
  setup.optionsPath = g_options.c_str();
  for (auto _ : state) {
    setup.logosShown = 0;
    quarx::ShowLogos(setup);
    // The last logo's second, when the probe had answered before it, is held
    // out by the start-up after its loading: here there is nothing to load.
    vxl::RunStepBeforeShow();
    if (setup.internetReachable) state.SkipWithError("a probe reached something");
  }
}

void BM_LogosProbesRefused(benchmark::State& state) {
  int port = 0;
  const int fd = ListenOn(1, &port);
  close(fd);  // nobody listens there now
  const std::string host = "127.0.0.1:" + std::to_string(port);
  WriteProbes({host, host, host});
  RunLogos(state);
}

void BM_LogosProbesUnresolvable(benchmark::State& state) {
  WriteProbes({"quarx-probe-1.invalid", "quarx-probe-2.invalid", "quarx-probe-3.invalid"});
  RunLogos(state);
}

void BM_LogosProbesNeverAnswering(benchmark::State& state) {
  std::vector<int> all;
  std::vector<std::string> hosts;
  for (int i = 0; i < 3; ++i) {
    int port = 0;
    for (int fd : FullListener(&port)) all.push_back(fd);
    hosts.push_back("127.0.0.1:" + std::to_string(port));
  }
  WriteProbes(hosts);
  RunLogos(state);
  for (int fd : all) close(fd);
}

BENCHMARK(BM_LogosProbesRefused)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_LogosProbesUnresolvable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_LogosProbesNeverAnswering)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  char folder[] = "/tmp/quarx-bench-logos-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  g_options = std::string(folder) + "/OPTIONS.INI";
  vxl::Settings().hideMouse = 0;
  // The start-up log is not the figure (each run's probe line stays).
  std::fflush(stdout);
  const int saved = dup(1);
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  vxl::Startup("Quarx logos bench");
  vxl::SetAutoPauseFlag(0);
  vxl::SetCurrentDirectory(QUARX_BINARY_DIR);
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(g_options.c_str());
  rmdir(folder);
  vxl::End();
}
