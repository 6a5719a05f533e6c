// The internet hiscore service over HTTP. The texts of every request and
// reply are in hiscore_protocol.cpp; this file only reads the "server" keys,
// makes the requests and reports a failed upload.
#include "game/data/hiscore_service.h"

#include <utility>

#include "game/data/hiscore_protocol.h"
#include "runtime/core/ini.h"
#include "runtime/core/platform.h"
#include "runtime/core/text.h"
#include "runtime/net/http.h"

namespace quarx {
namespace {

ServiceSendHook g_sendHook;
ServiceMessageDisplay g_messageDisplay;
int g_lastFetchAnswered = 0;  // the latest fetch got a reply at all

// Read afresh for each request: the user may edit the file while the game
// runs, and the INI document is not to be held open between calls.
ServerKeys ReadServerKeys(const TSetup& setup) {
  ServerKeys keys;
  if (setup.optionsPath.empty()) return keys;
  vxl::OpenIni(setup.optionsPath);
  keys.proxy = vxl::GetIni("server", "proxy", "NO_DATA");
  keys.port = vxl::GetIni("server", "port", "NO_DATA");
  keys.host = vxl::GetIni("server", "host", "NO_DATA");
  vxl::CloseIni();
  return keys;
}

vxl::StringValue Request(const ServiceRoute& route, int maxLength, int ms) {
  if (!route.usable) return vxl::StringValue();
  return vxl::HttpGet(route.host, route.path, route.port, maxLength, ms);
}

int SendScore(const TSetup& setup, int table, int score, const vxl::StringValue& name) {
  if (g_sendHook) return g_sendHook(table, score, name) == 1 ? 1 : 0;
  const vxl::StringValue plain = HiscoreUploadPlainText(
      setup.productWord, name, score, setup.countryCode, setup.platformName, table);
  const ServiceRoute route =
      RouteHiscoreRequest(ReadServerKeys(setup), HiscoreUploadPath(plain, HiscoreUploadKey()));
  return UploadConfirmed(Request(route, kHiscoreReplyLimit, kHiscoreTimeoutMs));
}

}  // namespace

int SendQuietly(const TSetup& setup, int table, int score, const vxl::StringValue& name) {
  return SendScore(setup, table, score, name);
}

void ShowServiceMessage(const vxl::StringValue& text) {
  if (g_messageDisplay) g_messageDisplay(text);
}

int TalkToService(const TSetup& setup, int direction, int table, int score,
                  const vxl::StringValue& name, vxl::ArrayValue<HiscoreRow>& rows) {
  if (direction == kServiceSend) {
    if (SendScore(setup, table, score, name)) return 1;
    ShowServiceMessage("{{unabletouploaddata}}");
    return 0;
  }
  if (direction == kServiceFetch) {
    const ServiceRoute route =
        RouteHiscoreRequest(ReadServerKeys(setup), HiscoreFetchPath(setup.productWord, table));
    const vxl::StringValue reply = Request(route, kHiscoreReplyLimit, kHiscoreTimeoutMs);
    g_lastFetchAnswered = reply.empty() ? 0 : 1;
    ParseHiscoreReply(reply, rows);
    return 1;
  }
  return 0;
}

vxl::StringValue LookUpCountry(const TSetup& setup, int reachable) {
  const vxl::StringValue locale = vxl::Upper(vxl::PlatformInfo("LOCALE"));
  if (reachable != 1) return locale;
  const ServiceRoute route = RouteCountryRequest(ReadServerKeys(setup));
  const vxl::StringValue code =
      ParseCountryReply(Request(route, kCountryReplyLimit, kCountryTimeoutMs));
  return code.empty() ? locale : code;
}

int LastFetchAnswered() {
  return g_lastFetchAnswered;
}

void SetServiceMessageDisplay(ServiceMessageDisplay display) {
  g_messageDisplay = std::move(display);
}

void SetServiceSendHook(ServiceSendHook hook) {
  g_sendHook = std::move(hook);
}

}  // namespace quarx
