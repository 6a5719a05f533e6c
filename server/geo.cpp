// quarx-hiscored: the country lookup.
#include "server/geo.h"

#include <GeoIP.h>
#include <unistd.h>

#include "server/country.h"
#include "server/log.h"

namespace hiscored {

void GeoOpen(Geo& geo, const std::string& path, const std::string& fallback) {
  geo.fallback = fallback;
  // GeoIP_open prints its own complaint for a missing file; look first.
  if (access(path.c_str(), R_OK) == 0) geo.db = GeoIP_open(path.c_str(), GEOIP_MEMORY_CACHE);
  if (!geo.db) {
    LogLine("geoip: cannot open " + path + "; every country lookup answers the fallback");
  }
}

void GeoClose(Geo& geo) {
  if (geo.db) GeoIP_delete(geo.db);
  // Setting db to null makes a second close do nothing and sends later lookups to the fallback.
  geo.db = nullptr;
}

std::string GeoReply(Geo& geo, const std::string& address) {
  uint32_t number = 0;
  std::string code;
  // Only a parsed, non-local address reaches the database, and the mutex is held just for the
  // library call. Any miss leaves code empty for CountryReply to settle.
  if (ParseIpv4(address, number) && !IsLocalAddress(number) && geo.db) {
    std::lock_guard lock(geo.mutex);
    const char* found = GeoIP_country_code_by_ipnum(geo.db, number);
    if (found) code = found;
  }
  return CountryReply(address, code, geo.fallback);
}

}  // namespace hiscored
