// quarx-hiscored: the internet hiscore service of Quarx.
//
//   quarx-hiscored --config FILE [--KEY=VALUE ...]
//
// Exit status: 0 after SIGTERM/SIGINT (within 5 s), 1 for a bad
// configuration, too few open files allowed or an address that cannot be
// bound, 2 when the store cannot be opened.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

#include "server/config.h"
#include "server/geo.h"
#include "server/http_service.h"
#include "server/log.h"
#include "server/play_service.h"
#include "server/store.h"
#include "quarx/version.h"

namespace {

// Old duplicate keys and rate windows go once a minute; with several
// instances each does it, which is harmless.
struct TPurger {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::thread thread;
};

void PurgeLoop(TPurger& purger, hiscored::Store& store, const hiscored::TConfig& config) {
  std::unique_lock lock(purger.mutex);
  while (!purger.wake.wait_for(lock, std::chrono::seconds(60), [&] { return purger.stop; })) {
    lock.unlock();
    const int64_t now = time(nullptr);
    // The window before the current one still counts towards the rate.
    hiscored::StorePurge(store, now - config.duplicateWindowS,
                         now - now % config.uploadWindowS - config.uploadWindowS);
    lock.lock();
  }
}

// Descriptors beside the connections: the listening socket, the library's
// epoll and wake-up descriptors per thread, the store's files or
// connections, the GeoIP file, the log.
constexpr rlim_t kSpareDescriptors = 64;

// Every connection is a descriptor; a process limit below the configured
// connections makes the store fail to open its files under load. The soft
// limit is raised as far as the hard one allows; a shortfall is an error.
bool CheckDescriptors(const hiscored::TConfig& config, std::string& error) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return true;
  const rlim_t need = static_cast<rlim_t>(config.maxConnections) + kSpareDescriptors;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < need) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= need ? need : limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &raised);
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < need) {
    error = "max_connections=" + std::to_string(config.maxConnections) + " needs " +
            std::to_string(need) + " open files, but the process may open only " +
            std::to_string(limit.rlim_cur) + " (raise LimitNOFILE or lower max_connections)";
    return false;
  }
  return true;
}

// The stop must end within the 5 s promised to the service manager, even
// when the store hangs: uploads still waiting are answered 503 after 4 s, and
// if the store's writer or a fetch still holds on past 4.7 s the process
// ends without waiting for them (nothing acknowledged is lost: "OK+" is only
// sent after a commit).
constexpr auto kAnswerBy = std::chrono::milliseconds(4000);
constexpr auto kExitBy = std::chrono::milliseconds(4700);

}  // namespace

int main(int argc, char** argv) {
  using namespace hiscored;
  // Answered before the configuration is read: packagers and users ask these
  // without one.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("quarx-hiscored %s\n", QUARX_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "Usage: quarx-hiscored --config FILE [--KEY=VALUE ...]\n"
          "       quarx-hiscored --help | --version\n"
          "\n"
          "The internet hiscore service of Quarx. Every key of the configuration\n"
          "file can be overridden as --KEY=VALUE. Exit status: 0 after SIGTERM or\n"
          "SIGINT, 1 for a bad configuration or an address that cannot be bound,\n"
          "2 when the store cannot be opened. See quarx-hiscored(8).\n");
      return 0;
    }
  }
  TConfig config;
  std::string error;
  if (!ReadCommandLine(config, argc, argv, error) || !CheckConfig(config, error)) {
    std::fprintf(stderr, "quarx-hiscored: %s\n", error.c_str());
    return 1;
  }
  if (!CheckDescriptors(config, error)) {
    std::fprintf(stderr, "quarx-hiscored: %s\n", error.c_str());
    return 1;
  }
  if (config.threads == 0) {
    config.threads = static_cast<int>(std::thread::hardware_concurrency());
    if (config.threads < 1) config.threads = 1;
  }

  // Signals are taken by sigwait below; every thread started from here on
  // inherits the mask. A peer closing early must not end the process.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Store store;
  if (!StoreOpen(store, config.store, error)) {
    LogLine("store error: cannot open the store: " + error);
    return 2;
  }
  Geo geo;
  GeoOpen(geo, config.geoipDb, config.fallbackCountry);

  Service service;
  service.config = &config;
  service.store = &store;
  service.geo = &geo;
  if (!PlayOpen(service, error)) {
    LogLine("store error: cannot open the play tables: " + error);
    GeoClose(geo);
    StoreClose(store);
    return 2;
  }
  std::string address;
  if (!ServiceStart(service, address, error)) {
    LogLine("start failed: " + error);
    PlayClose(service);
    GeoClose(geo);
    StoreClose(store);
    return 1;
  }
  TPurger purger;
  purger.thread = std::thread(PurgeLoop, std::ref(purger), std::ref(store), std::cref(config));

  LogLine("start: listening on " + address + " " + ConfigSummary(config));
  std::printf("listening on %s\n", address.c_str());
  std::fflush(stdout);

  int signalNumber = 0;
  sigwait(&stopSignals, &signalNumber);
  const auto stopStart = std::chrono::steady_clock::now();
  LogLine(std::string("stop: ") + (signalNumber == SIGINT ? "SIGINT" : "SIGTERM") +
          ", finishing the requests in flight");
  std::thread([stopStart] {
    std::this_thread::sleep_until(stopStart + kExitBy);
    LogLine("stop: the store did not finish in time; exiting without it");
    std::_Exit(0);
  }).detach();
  if (!ServiceStop(service, stopStart + kAnswerBy)) {
    LogLine("stop: uploads the store had not decided were answered 503; exiting without it");
    std::_Exit(0);
  }
  {
    std::lock_guard lock(purger.mutex);
    purger.stop = true;
  }
  purger.wake.notify_all();
  purger.thread.join();
  PlayClose(service);
  GeoClose(geo);
  StoreClose(store);
  LogLine("stop: done");
  return 0;
}
