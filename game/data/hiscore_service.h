// The internet hiscore service: fetching a table, sending a score and asking
// for the machine's country, over plain HTTP (vxl::HttpGet).
//
// Every call blocks the caller until the reply or the time-out: at most
// twice 5000 ms for a hiscore request and twice 1000 ms for the country
// lookup. A request that fails or times out counts as an empty reply. Where
// each request goes comes from the options file's read-only "server" keys
// (hiscore_protocol.h, RouteHiscoreRequest), read again for every call.
#pragma once

#include <functional>

#include "game/data/hiscore.h"
#include "game/data/setup.h"
#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

constexpr int kServiceSend = 0;
constexpr int kServiceFetch = 1;

// kServiceSend uploads one result (table number, score, name) with this
// machine's country code and platform text: 1 when the service answered
// exactly "OK+"; otherwise the message display (below) is given
// "{{unabletouploaddata}}" and the result is 0. There is no retry.
// kServiceFetch empties `rows` and fills them from the service's table
// `table` (cleaned, but not yet filled up or sorted; TransferTable does
// that) and returns 1, also when the request failed and the table stays
// empty. Any other direction returns 0.
int TalkToService(const TSetup& setup, int direction, int table, int score,
                  const vxl::StringValue& name, vxl::ArrayValue<HiscoreRow>& rows);

// The send of kServiceSend without the message: 1 taken, 0 failed. A match
// uploads several results and tells of a failure once (AddResults).
int SendQuietly(const TSetup& setup, int table, int score, const vxl::StringValue& name);

// 1 when the latest kServiceFetch got a reply from the service (even one
// that holds no rows), 0 when the service could not be reached.
int LastFetchAnswered();

// The machine's country code: the upper-case platform information "LOCALE",
// unless `reachable` is 1 (the start-up probe found the internet) and the
// service, asked directly (never through the proxy), names a two-letter
// code. Without `reachable` no request is made at all.
vxl::StringValue LookUpCountry(const TSetup& setup, int reachable);

// Shows a text to the user until confirmed. The data layer cannot reach the
// front end's dialogs, so the start-up sets this once (the message dialog,
// with the text's templates localised) and clears it at shut-down. Until
// then messages are dropped.
using ServiceMessageDisplay = std::function<void(const vxl::StringValue& text)>;
void SetServiceMessageDisplay(ServiceMessageDisplay display);
// Hands a text to the message display (nothing while none is set).
void ShowServiceMessage(const vxl::StringValue& text);

// Sees every send. While a hook is set, each send goes to it instead of the
// service, and its answer (1 taken, 0 failed) is the send's result; a failed
// one shows the message as a failed upload would. An empty hook restores the
// normal sends. Meant for tests, which must not reach the network.
using ServiceSendHook = std::function<int(int table, int score, const vxl::StringValue& name)>;
void SetServiceSendHook(ServiceSendHook hook);

}  // namespace quarx
