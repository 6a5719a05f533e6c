// Vexel runtime: the IPv4 socket layer.
//
// A small TCP client layer for the game's few network needs: the start-up
// connectivity probe and the HTTP requests of the internet hiscores. Sockets
// live in one process-wide table of 1024 slots and are named by slot number;
// a connect takes the lowest free slot. Every call runs on the caller's
// thread and blocks it, each within a time limit, so a dead network freezes
// the game for a bounded time only.
//
// Every descriptor this layer opens is close-on-exec, so a program the game
// starts (the web browser) never inherits a connection. Sends never raise
// SIGPIPE: a peer that has gone away is an error result, not the end of the
// game.
#pragma once

#include <cstdint>

#include "runtime/core/string_value.h"

namespace vxl {

constexpr int kNetSlots = 1024;
// The limit every wait is held to: a limit of 0 or less, or above this, is this.
constexpr int kNetMaxWaitMs = 30000;
// How long a bare NetSend waits for the peer to take more bytes.
constexpr int kNetSendStallMs = 5000;

// An IPv4 address and a port, both in network byte order; (0, 0) when a name
// could not be resolved.
struct NetAddress {
  uint32_t address = 0;
  uint16_t port = 0;
};

// ---- the network state ----------------------------------------------------------------
// Counted: the first NetInit empties the table, the last NetShutdown closes
// every socket still open, so nested pairs are safe. NetInit always gives 1;
// a NetShutdown without a NetInit does nothing.
int NetInit();
void NetShutdown();
// How many NetInit calls are not yet matched by a NetShutdown.
int NetReferenceCount();

// The runtime's own start-up and shut-down: the first creates an empty table
// (and resets the count), the second closes every socket still open whatever
// the count says.
void NetRuntimeStart();
void NetRuntimeStop();

// The errno value of the last failed socket call, 0 after a success. A
// connect that runs out of time records 115 (EINPROGRESS).
int NetLastError();

// ---- names ---------------------------------------------------------------------------
// The first IPv4 address of `host` with `port` (host byte order in, network
// order out). A numeric address ("127.0.0.1") never asks a name server; a
// name is looked up within `ms` (held to 1..30000) and a late answer is
// dropped. The empty name is this machine: its first non-loopback IPv4
// interface address, else 127.0.0.1. Failure or time-out gives (0, 0).
NetAddress NetResolve(const StringValue& host, int port, int ms = 5000);

// ---- connections ---------------------------------------------------------------------
// The wait a connect really allows for a requested limit: 0 or less, or above
// 30000 ms, is 30000 ms.
int NetWaitLimit(int ms);

// Opens a TCP connection to host:port within `ms` (see NetWaitLimit; the
// name lookup shares it). Returns the slot, or -1 when the name does not
// resolve, no slot is free, or the peer refuses (last error 111) or does not
// answer in time (last error 115). The socket is left non-blocking.
int NetConnect(const StringValue& host, int port, int ms);

// Sends all `length` bytes: their count, or -1 when the peer has gone, on an
// error, or when the peer took nothing for kNetSendStallMs.
int NetSend(int slot, const char* bytes, int length);

// One receive: the byte count; 0 when the peer closed or reset the
// connection (NetLastError() then tells them apart: 0 after an orderly close,
// 104 after a reset); -2 when a non-blocking socket has nothing waiting; -1
// on other errors (a bad slot included).
int NetReceive(int slot, char* buffer, int size);

// flag 0 makes the socket non-blocking, 1 blocking.
void NetSetBlocking(int slot, int flag);

// An orderly close (no linger, no reset): shutdown both ways, close, the slot
// freed. 1 when the descriptor closed cleanly, 0 otherwise or for a free slot.
int NetClose(int slot);

// The slot's descriptor, or -1 for a free or invalid slot (for tests).
int NetDescriptor(int slot);

// ---- building blocks with caller-chosen limits ------------------------------------------
// NetConnect to an address already resolved; (0, 0) fails at once.
int NetConnectAddress(NetAddress address, int ms);
// NetSend, giving up when the peer takes nothing for `stallMs` or when `totalMs`
// have passed since the call began (0 or less: no overall limit).
int NetSendWithin(int slot, const char* bytes, int length, int stallMs, int totalMs);
// Waits up to `ms` (0: just looks) until a receive would not block: 1 when
// bytes, a close or an error are waiting, 0 on time-out, -1 for a bad slot.
int NetWaitReadable(int slot, int ms);

}  // namespace vxl
