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
// waiting poll is a request parked in the HTTP loop: it holds no thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace hiscored {

struct Service;
struct TPlay;
struct TPlayRequest;
class THttpCall;

// Opens the play tables on the service's store and starts the referee and
// the engine's worker. False with a message when the store cannot be opened.
bool PlayOpen(Service& service, std::string& error);
// Answers every waiting poll at once and suspends no more (the service is
// stopping).
void PlayDrain(Service& service);
void PlayClose(Service& service);

bool PlayServes(std::string_view path);

// Serves a request of a play path: called again for a waiting poll once it
// is resumed. `state` is the request's own slot (null at the first call;
// PlayRequestDone frees it).
void PlayHandle(Service& service, THttpCall& call, TPlayRequest*& state, std::string_view path,
                std::string_view query, const std::string& client,
                std::chrono::steady_clock::time_point start);
// The request is over, answered or not; a poll still waiting leaves the
// waiters' table.
void PlayRequestDone(Service& service, TPlayRequest* state);

}  // namespace hiscored
