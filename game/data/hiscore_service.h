// The hand-off between the hiscore tables and the internet hiscore service.
//
// STUB until R8, which replaces it by the internet hiscore protocol. Until
// then a send does nothing and succeeds, and a fetch gives an empty table
// (which the table read fills up with empty rows). The send hook stays when
// the real exchange arrives.
#pragma once

#include <functional>

#include "game/data/hiscore.h"
#include "game/data/setup.h"
#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

constexpr int kServiceSend = 0;
constexpr int kServiceFetch = 1;

// kServiceSend hands one result (table number, score, name) to the service:
// 1 when the service took it, 0 otherwise. kServiceFetch empties `rows` and
// fills them with the service's table `table` (not yet cleaned, filled or
// sorted): 1 when the service answered. Any other direction returns 0.
int TalkToService(const TSetup& setup, int direction, int table, int score,
                  const vxl::StringValue& name, vxl::ArrayValue<HiscoreRow>& rows);

// Sees every send. While a hook is set, each send goes to it instead of the
// service, and its answer (1 taken, 0 failed) is the send's result. An empty
// hook restores the normal sends. Meant for tests, which must not reach the
// network.
using ServiceSendHook = std::function<int(int table, int score, const vxl::StringValue& name)>;
void SetServiceSendHook(ServiceSendHook hook);

}  // namespace quarx
