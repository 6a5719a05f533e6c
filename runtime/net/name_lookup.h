// Name lookup with a time limit, shared by the slot sockets and the HTTP
// client: getaddrinfo has no time-out of its own, and a name server that
// never answers must not hold a frame loop or a worker past its limit.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace vxl {

// The first IPv4 address of `name` in network byte order, or 0. With
// `numericOnly` only a dotted address is accepted, so no name server is
// asked and the answer comes at once.
uint32_t FirstIPv4(const char* name, bool numericOnly);

// The first IPv4 address of `name`, or 0 when there is none, the limit of
// `ms` passes, or `abort` (when given) becomes true. A dotted address is
// answered at once; a name is looked up on a detached thread that nobody
// waits for, so a lookup that hangs costs that thread, not the caller.
uint32_t LookUpIPv4Within(const std::string& name, int64_t ms,
                          const std::atomic<bool>* abort = nullptr);

}  // namespace vxl
