// quarx-hiscored: the web side beside the game's endpoints. The public tables
// page (/ and /tables/WORD), its stylesheet and icon, the country flags
// (/flags/CC.png) and the JSON API (/api/v1/...). Read-only: nothing here
// ever writes to the store, whatever the method.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace hiscored {

struct Service;
struct TStoreJob;
class THttpCall;

// Loads the flags from the configured folder (a missing folder or picture
// falls back to the neutral flag) and sets up the page caches.
void WebStart(Service& service);
void WebStop(Service& service);

// True for the paths answered by WebRespond.
bool WebServes(std::string_view path);

// Answers a GET or HEAD of a path WebServes said yes to, and writes the log
// line. The request has no body and a URI of acceptable size. An answer that
// needs a read of the store is made on the store worker: the request then
// waits, `job` holds the worker's job, and the call after the resume answers.
void WebRespond(Service& service, THttpCall& call, std::string_view path,
                const std::string& client, std::chrono::steady_clock::time_point start,
                std::shared_ptr<TStoreJob>& job);

}  // namespace hiscored
