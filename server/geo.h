// quarx-hiscored: the IP-to-country lookup on libGeoIP. The database is
// opened once, held in memory; without it every lookup takes the fallback.
#pragma once

#include <mutex>
#include <string>

typedef struct GeoIPTag GeoIP;

namespace hiscored {

struct Geo {
  GeoIP* db = nullptr;
  std::mutex mutex;  // the library's record is not documented as thread-safe
  std::string fallback;
};

// Opens the database (a missing one is logged, not fatal).
void GeoOpen(Geo& geo, const std::string& path, const std::string& fallback);
void GeoClose(Geo& geo);

// The reply body for a client address (dotted IPv4 text).
std::string GeoReply(Geo& geo, const std::string& address);

}  // namespace hiscored
