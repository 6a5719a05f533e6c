#include "runtime/net/name_lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace vxl {
namespace {

// Shared by the caller and the lookup thread; whichever lets go last frees it.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  uint32_t address = 0;
  std::string name;
};

}  // namespace

uint32_t FirstIPv4(const char* name, bool numericOnly) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
  addrinfo* list = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) return 0;
  uint32_t address = 0;
  for (addrinfo* a = list; a; a = a->ai_next) {
    if (a->ai_family == AF_INET && a->ai_addr) {
      address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
      break;
    }
  }
  freeaddrinfo(list);
  return address;
}

uint32_t LookUpIPv4Within(const std::string& name, int64_t ms, const std::atomic<bool>* abort) {
  if (const uint32_t numeric = FirstIPv4(name.c_str(), true)) return numeric;
  auto job = std::make_shared<Lookup>();
  job->name = name;
  try {
    std::thread([job] {
      const uint32_t address = FirstIPv4(job->name.c_str(), false);
      {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->address = address;
        job->finished = true;
      }
      job->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: better a lookup without a limit than none at all.
    return abort && abort->load() ? 0 : FirstIPv4(name.c_str(), false);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock<std::mutex> lock(job->mutex);
  while (!job->finished && !(abort && abort->load())) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    // Short slices while an abort may come: nothing can signal this
    // condition variable from the aborting side.
    auto slice = deadline - now;
    if (abort && slice > std::chrono::milliseconds(50)) slice = std::chrono::milliseconds(50);
    job->done.wait_for(lock, slice);
  }
  return job->finished ? job->address : 0;
}

}  // namespace vxl
