// STUB until R8 (the internet hiscore protocol replaces it). Only the hook is
// meant to stay: the real exchange sends through it first when one is set.
#include "game/data/hiscore_service.h"

#include <utility>

namespace quarx {
namespace {

ServiceSendHook g_sendHook;

}  // namespace

int TalkToService(const TSetup& /*setup*/, int direction, int table, int score,
                  const vxl::StringValue& name, vxl::ArrayValue<HiscoreRow>& rows) {
  if (direction == kServiceSend) {
    if (g_sendHook) return g_sendHook(table, score, name);
    return 1;  // nothing to send to yet
  }
  if (direction == kServiceFetch) {
    rows = vxl::ArrayValue<HiscoreRow>();
    return 1;
  }
  return 0;
}

void SetServiceSendHook(ServiceSendHook hook) {
  g_sendHook = std::move(hook);
}

}  // namespace quarx
