// The internet hiscore protocol without the network: the request paths the
// game sends, the replies it reads, and where each request goes.
//
// Every exchange with the service is one HTTP/1.0 GET whose reply body is a
// short text. The wire format is shared with every build of the game and the
// service (quarx-hiscored), so these routines keep it byte for byte; only
// what the game does with hostile replies is stricter than the wire needs.
// Nothing here touches a socket or a file: TalkToService and LookUpCountry
// (hiscore_service.h) read the options file and make the requests; tests and
// fuzz targets call these routines directly.
#pragma once

#include "game/data/hiscore.h"
#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

// ---- endpoint values ------------------------------------------------------------------
constexpr int kServicePort = 80;
constexpr int kHiscoreReplyLimit = 65535;  // bytes of a table or upload reply
constexpr int kHiscoreTimeoutMs = 5000;
constexpr int kCountryReplyLimit = 512;
constexpr int kCountryTimeoutMs = 1000;
constexpr int kServiceRows = 25;            // pieces of a table reply looked at
constexpr int kServiceNameLength = 5;       // a fetched name is cut to this
constexpr int kServicePlatformLength = 48;  // a fetched platform is cut to this
constexpr const char kCountryPath[] = "/ip2country/ip2country.php";

// ---- fetching a table -----------------------------------------------------------------
// "quarx,score,1,1" for product "quarx" and table 1.
vxl::StringValue HiscoreFetchQuery(const vxl::StringValue& product, int table);
// "/hs/get_score.php?data=" + the URL-encoded query:
// "/hs/get_score.php?data=quarx%2cscore%2c1%2c1".
vxl::StringValue HiscoreFetchPath(const vxl::StringValue& product, int table);
// Empties `rows` and fills it from a table reply: pieces separated by "|"
// (empty pieces dropped), of which only the first kServiceRows are looked
// at; a piece whose ","-separated fields (empty ones dropped) are exactly
// five gives a row, any other piece is skipped but still counts. The row:
// field 2 the name, field 3 the score (text-to-integer), field 4 the
// country, field 5 the platform; field 1 (the service's rank) is not used.
// Every byte below 32 in name, country and platform becomes a blank (the
// printer reads some of them as colour codes that would carry on into the
// texts drawn after the table); the name is cut to kServiceNameLength and
// the platform to kServicePlatformLength bytes. Any byte string is safe.
// Rows are neither filled up nor sorted here (TransferTable does that).
void ParseHiscoreReply(const vxl::StringValue& reply, vxl::ArrayValue<HiscoreRow>& rows);

// ---- sending a score ------------------------------------------------------------------
// The upload's plain text: product, name, score, country, platform and table
// joined by ",", then "," and the shared 144-digit check value. The name goes
// as it is (the service parses from both ends, so a "," in it survives).
vxl::StringValue HiscoreUploadPlainText(const vxl::StringValue& product,
                                        const vxl::StringValue& name, int score,
                                        const vxl::StringValue& country,
                                        const vxl::StringValue& platform, int table);
// The upload key: the platform information "HOSTID" followed by the shared
// 64-character key suffix.
vxl::StringValue HiscoreUploadKey();
// "/hs/new_score.php?send=" + the URL-encoded cipher text of `plainText`
// under `key` (EncryptText: lower-case hexadecimal, so encoding keeps it).
vxl::StringValue HiscoreUploadPath(const vxl::StringValue& plainText, const vxl::StringValue& key);
// 1 when an upload reply confirms the score: exactly "OK+", nothing before or
// after it. Anything else, the empty reply of a failed request included, is 0.
int UploadConfirmed(const vxl::StringValue& reply);

// ---- looking up the country -----------------------------------------------------------
// The country code in a lookup reply: split at "+" (empty pieces dropped),
// exactly four pieces, the second one upper-cased, and it must be two ASCII
// letters. Anything else gives "" (the caller keeps the locale's code).
vxl::StringValue ParseCountryReply(const vxl::StringValue& reply);

// ---- routing --------------------------------------------------------------------------
// The options file's "server" keys as read, each "NO_DATA" when missing. The
// game never writes them; the user (or a test) does.
struct ServerKeys {
  vxl::StringValue proxy = "NO_DATA";  // "proxy": an HTTP proxy's host
  vxl::StringValue port = "NO_DATA";   // "port": the proxy's port, as text
  vxl::StringValue host = "NO_DATA";   // "host": "host" or "host:port" of the service
};

// Where one request goes: connect to host:port and ask for path.
struct ServiceRoute {
  int usable = 0;  // 0: the keys name no host a request may go to; make none
  vxl::StringValue host;
  int port = kServicePort;
  vxl::StringValue path;
};

// The service's host and port: the built-in host on port 80, or the "host"
// key when it is a host name (letters, digits, "." and "-") with an optional
// ":port" of 1 ... 65535. Any other "host" value is ignored.
ServiceRoute ServiceEndpoint(const ServerKeys& keys);
// A hiscore request (fetch or upload) for `path`. Direct to the service
// unless a proxy is set: "proxy" neither "NO_DATA" nor empty and "port"
// (text-to-integer) within 1 ... 65535. Through the proxy the path becomes
// the absolute address "http://" + service host (+ ":port" when not 80) +
// path, and the connection goes to the proxy. A proxy whose name is no host
// name (a blank, a line break ...) makes the route unusable rather than let
// it into the request's header.
ServiceRoute RouteHiscoreRequest(const ServerKeys& keys, const vxl::StringValue& path);
// The country lookup never goes through the proxy.
ServiceRoute RouteCountryRequest(const ServerKeys& keys);

// 1 when `host` is a non-empty run of letters, digits, "." and "-".
int IsHostName(const vxl::StringValue& host);

}  // namespace quarx
