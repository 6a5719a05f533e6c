// quarx-hiscored: the game's country table and address classes.
#include "server/country.h"

#include <algorithm>
#include <iterator>

namespace hiscored {
namespace {

// The codes of the game's built-in country table, sorted.
constexpr std::string_view kGameCountries[] = {
    "AC", "AD", "AE", "AF", "AG", "AI", "AL", "AM", "AN", "AO", "AP", "AQ", "AR", "AS", "AT", "AU",
    "AW", "AX", "AZ", "BA", "BB", "BD", "BE", "BF", "BG", "BH", "BI", "BJ", "BL", "BM", "BN", "BO",
    "BR", "BS", "BT", "BV", "BW", "BY", "BZ", "CA", "CB", "CC", "CD", "CF", "CG", "CH", "CI", "CK",
    "CL", "CM", "CN", "CO", "CP", "CR", "CS", "CU", "CV", "CX", "CY", "CZ", "DE", "DG", "DJ", "DK",
    "DM", "DO", "DZ", "EA", "EC", "EE", "EG", "EH", "ER", "ES", "ET", "EU", "FI", "FJ", "FK", "FM",
    "FO", "FR", "FS", "FX", "GA", "GB", "GD", "GE", "GF", "GG", "GH", "GI", "GL", "GM", "GN", "GP",
    "GQ", "GR", "GS", "GT", "GU", "GW", "GY", "HK", "HM", "HN", "HR", "HT", "HU", "HW", "IC", "ID",
    "IE", "IL", "IM", "IN", "IO", "IQ", "IR", "IS", "IT", "JE", "JI", "JM", "JO", "JP", "KE", "KG",
    "KH", "KI", "KM", "KN", "KP", "KR", "KS", "KW", "KY", "KZ", "LA", "LB", "LC", "LI", "LK", "LR",
    "LS", "LT", "LU", "LV", "LY", "MA", "MB", "MC", "MD", "MF", "MG", "MH", "MI", "MK", "ML", "MM",
    "MN", "MO", "MP", "MQ", "MR", "MS", "MT", "MU", "MV", "MW", "MX", "MY", "MZ", "NA", "NC", "NE",
    "NF", "NG", "NI", "NK", "NL", "NO", "NP", "NR", "NT", "NU", "NZ", "OM", "PA", "PE", "PF", "PG",
    "PH", "PK", "PL", "PM", "PN", "PR", "PS", "PT", "PW", "PY", "QA", "RE", "RO", "RS", "RU", "RW",
    "SA", "SB", "SC", "SD", "SE", "SG", "SH", "SI", "SJ", "SK", "SL", "SM", "SN", "SO", "SR", "ST",
    "SU", "SV", "SY", "SZ", "TA", "TC", "TD", "TF", "TG", "TH", "TJ", "TK", "TL", "TM", "TN", "TO",
    "TP", "TR", "TT", "TV", "TW", "TZ", "UA", "UG", "UK", "UM", "US", "UY", "UZ", "VA", "VC", "VE",
    "VG", "VI", "VN", "VS", "VU", "WF", "WK", "WS", "XK", "YE", "YT", "YU", "ZA", "ZM", "ZR", "ZW",
};

}  // namespace

// The table must stay sorted, or binary_search can miss codes that are present. An empty code or
// one like "A1" simply fails the search.
bool IsGameCountry(std::string_view code) {
  return std::binary_search(std::begin(kGameCountries), std::end(kGameCountries), code);
}

// Accepts exactly four dot-separated parts of one to three digits, each at most 255, with nothing
// before or after; leading zeros are allowed, so "010" reads as 10. `address` is written only on
// success.
bool ParseIpv4(std::string_view text, uint32_t& address) {
  uint32_t result = 0;
  int parts = 0;
  size_t i = 0;
  while (parts < 4) {
    // Each part must start with a digit, which refuses empty parts, signs and blanks.
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    uint32_t part = 0;
    int digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Three digits keep `part` below 1000, so it cannot overflow before the 255 check.
      if (++digits > 3) return false;
      part = part * 10 + uint32_t(text[i] - '0');
      ++i;
    }
    if (part > 255) return false;
    result = result << 8 | part;
    ++parts;
    if (parts < 4) {
      if (i >= text.size() || text[i] != '.') return false;
      ++i;
    }
  }
  if (i != text.size()) return false;
  address = result;
  return true;
}

bool IsLocalAddress(uint32_t a) {
  return (a >> 24) == 127 || (a >> 24) == 10 || (a >> 20) == (172u << 4 | 1) ||
         (a >> 16) == (192u << 8 | 168) || (a >> 16) == (169u << 8 | 254) ||
         (a >> 22) == (100u << 2 | 1);
}

}  // namespace hiscored

namespace hiscored {

std::string CountryReply(std::string_view address, std::string_view geoCode,
                         std::string_view fallback) {
  if (IsGameCountry(geoCode)) return std::string(address) + "+" + std::string(geoCode) + "+geoip+1";
  if (!fallback.empty()) return std::string(address) + "+" + std::string(fallback) + "+fallback+1";
  return "unknown";
}

}  // namespace hiscored
