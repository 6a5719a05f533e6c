// quarx-hiscored: online play. The service is the lobby and the referee of
// matches whose seats sit at different computers: rooms are created, joined
// by a six-letter code and started; every move is checked by the game's own
// rules before it joins the room's list; the clients follow the list by
// long-polling. Computer seats are played here by the game's engine, on a
// worker of their own. Paths under /play/v1/, JSON bodies in UTF-8; an
// error is a 4xx with {"error": "<reason>"}.
//
// Why long-polling rather than a WebSocket: a turn-based game sends a move
// every few seconds, so a request per move costs nothing worth saving; plain
// HTTP/1.1 requests pass every proxy and balancer in front of the service
// unchanged, need no second protocol in the game's small socket layer, and
// a poll that comes back on another instance (PostgreSQL) just works. A
// waiting poll is a suspended libmicrohttpd connection: it holds no thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

struct MHD_Connection;

namespace hiscored {

struct Service;
struct TPlay;
struct TPlayRequest;

// Opens the play tables on the service's store and starts the referee and
// the engine's worker. False with a message when the store cannot be opened.
bool PlayOpen(Service& service, std::string& error);
// Answers every waiting poll at once and suspends no more (the service is
// stopping).
void PlayDrain(Service& service);
void PlayClose(Service& service);

bool PlayServes(std::string_view path);

// One call of the library's request callback for a play path. `state` is the
// request's own slot (null at the first call; PlayRequestDone frees it).
int PlayHandle(Service& service, MHD_Connection* connection, TPlayRequest*& state,
               std::string_view path, std::string_view query, const char* method,
               const char* uploadData, size_t* uploadDataSize, const std::string& client,
               std::chrono::steady_clock::time_point start);
void PlayRequestDone(TPlayRequest* state);

}  // namespace hiscored
