// The internet hiscore protocol's texts: request paths, reply parsing and
// routing. Pure routines; see hiscore_protocol.h for what callers rely on.
#include "game/data/hiscore_protocol.h"

#include <string_view>
#include <utility>

#include "quarx/shared_values.h"
#include "runtime/core/crypt.h"
#include "runtime/core/platform.h"
#include "runtime/core/text.h"

namespace quarx {
namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsHostChar(char c) {
  return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// A port written as 1 to 5 decimal digits within 1 ... 65535; else 0.
int StrictPort(const vxl::StringValue& text) {
  if (text.empty() || text.length() > 5) return 0;
  int value = 0;
  for (int i = 0; i < text.length(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535 ? value : 0;
}

// "NO_DATA" is what a missing key reads as; an empty value means the same.
bool KeySet(const vxl::StringValue& value) {
  return !value.empty() && value.view() != std::string_view("NO_DATA");
}

}  // namespace

// ---- fetching a table -----------------------------------------------------------------

vxl::StringValue HiscoreFetchQuery(const vxl::StringValue& product, int table) {
  return product + ",score," + table + ",1";
}

vxl::StringValue HiscoreFetchPath(const vxl::StringValue& product, int table) {
  return vxl::StringValue("/hs/get_score.php?data=") +
         vxl::UrlEncode(HiscoreFetchQuery(product, table));
}

void ParseHiscoreReply(const vxl::StringValue& reply, vxl::ArrayValue<HiscoreRow>& rows) {
  rows = vxl::ArrayValue<HiscoreRow>();
  vxl::ArrayValue<vxl::StringValue> pieces;
  vxl::ArrayValue<vxl::StringValue> fields;
  const int count = vxl::SplitText(reply, pieces, "|", true);
  for (int i = 0; i < count && i < kServiceRows; ++i) {
    if (vxl::SplitText(pieces[i], fields, ",", true) != 5) continue;
    HiscoreRow row;
    row.name = CleanHiscoreText(fields[1], kServiceNameLength);
    row.score = vxl::ToInt(fields[2]);
    row.country = CleanHiscoreText(fields[3], -1);
    row.platform = CleanHiscoreText(fields[4], kServicePlatformLength);
    rows.Push(std::move(row));
  }
}

// ---- sending a score ------------------------------------------------------------------

vxl::StringValue HiscoreUploadPlainText(const vxl::StringValue& product,
                                        const vxl::StringValue& name, int score,
                                        const vxl::StringValue& country,
                                        const vxl::StringValue& platform, int table) {
  return product + "," + name + "," + score + "," + country + "," + platform + "," + table + "," +
         QUARX_SHARED_UPLOAD_CHECK;
}

vxl::StringValue HiscoreUploadKey() {
  return vxl::PlatformInfo("HOSTID") + QUARX_SHARED_UPLOAD_KEY_SUFFIX;
}

vxl::StringValue HiscoreUploadPath(const vxl::StringValue& plainText, const vxl::StringValue& key) {
  return vxl::StringValue("/hs/new_score.php?send=") +
         vxl::UrlEncode(vxl::EncryptText(key, plainText));
}

int UploadConfirmed(const vxl::StringValue& reply) {
  // Byte for byte over the whole length: a C comparison would stop at a NUL.
  return reply.view() == std::string_view("OK+") ? 1 : 0;
}

// ---- looking up the country -----------------------------------------------------------

vxl::StringValue ParseCountryReply(const vxl::StringValue& reply) {
  vxl::ArrayValue<vxl::StringValue> pieces;
  if (vxl::SplitText(reply, pieces, "+", true) != 4) return vxl::StringValue();
  const vxl::StringValue& code = pieces[1];
  // Only a code can become the country: a portal page that happens to hold
  // three "+" or a code like "A1" must leave the locale's code in place.
  if (code.length() != 2 || !IsAsciiLetter(code[0]) || !IsAsciiLetter(code[1])) {
    return vxl::StringValue();
  }
  return vxl::Upper(code);
}

// ---- routing --------------------------------------------------------------------------

int IsHostName(const vxl::StringValue& host) {
  if (host.empty()) return 0;
  for (int i = 0; i < host.length(); ++i) {
    if (!IsHostChar(host[i])) return 0;
  }
  return 1;
}

ServiceRoute ServiceEndpoint(const ServerKeys& keys) {
  ServiceRoute route;
  route.usable = 1;
  route.host = QUARX_SHARED_SERVICE_HOST;
  route.port = kServicePort;
  if (!KeySet(keys.host)) return route;
  vxl::StringValue name = keys.host;
  int port = kServicePort;
  const int colon = vxl::FindText(keys.host, ":");
  if (colon >= 0) {
    name = vxl::Mid(keys.host, 0, colon);
    port = StrictPort(vxl::Mid(keys.host, colon + 1, -1));
  }
  if (!IsHostName(name) || port == 0) return route;  // not a host: keep the built-in one
  route.host = name;
  route.port = port;
  return route;
}

ServiceRoute RouteHiscoreRequest(const ServerKeys& keys, const vxl::StringValue& path) {
  ServiceRoute route = ServiceEndpoint(keys);
  const int proxyPort = vxl::ToInt(keys.port);
  // An empty proxy would resolve as this machine and a port beyond 65535
  // would wrap: neither names a proxy anyone set up, so both go direct.
  if (!KeySet(keys.proxy) || proxyPort < 1 || proxyPort > 65535) {
    route.path = path;
    return route;
  }
  vxl::StringValue authority = route.host;
  if (route.port != kServicePort) authority = authority + ":" + route.port;
  route.path = vxl::StringValue("http://") + authority + path;
  route.host = keys.proxy;
  route.port = proxyPort;
  route.usable = IsHostName(keys.proxy);
  return route;
}

ServiceRoute RouteCountryRequest(const ServerKeys& keys) {
  ServiceRoute route = ServiceEndpoint(keys);
  route.path = kCountryPath;
  return route;
}

}  // namespace quarx
