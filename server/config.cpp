// quarx-hiscored: reading and checking the configuration.
#include "server/config.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "server/country.h"
#include "server/decoder.h"

namespace hiscored {
namespace {

// Strips spaces, tabs and carriage returns from both ends, so a file with CRLF line ends reads
// like one with LF; newlines are not touched because callers split on them first.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Splits on commas, trims each item and drops empty ones; e.g. " a, ,b," gives {"a", "b"} and an
// empty or all-blank string gives nothing. The views point into `s`, so `s` must outlive the
// result.
std::vector<std::string_view> SplitList(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= s.size()) {
    const size_t comma = s.find(',', start);
    const std::string_view item =
        Trim(s.substr(start, comma == std::string_view::npos ? s.npos : comma - start));
    if (!item.empty()) out.push_back(item);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// Digits only, with no sign or blanks. At most ten digits keeps the value inside long long, and
// the range is checked before narrowing to int; e.g. "4294967296" is ten digits but above any
// high, so it fails. `out` is written only on success.
bool ParseNumber(std::string_view text, int low, int high, int& out) {
  if (text.empty() || text.size() > 10) return false;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return false;
  out = static_cast<int>(value);
  return true;
}

// An empty string passes. `lowerOnly` rejects 'A'..'F' and keeps '0'..'9' and 'a'..'f'.
bool IsHex(std::string_view s, bool lowerOnly) {
  for (char c : s) {
    const bool digit = c >= '0' && c <= '9';
    const bool lower = c >= 'a' && c <= 'f';
    const bool upper = c >= 'A' && c <= 'F';
    if (!digit && !lower && !(upper && !lowerOnly)) return false;
  }
  return true;
}

// Always false, so a caller can `return Fail(...)`; the message names the key, e.g.
// "configuration: timeout_s: expected a whole number in range".
bool Fail(std::string& error, std::string_view key, const char* why) {
  error = "configuration: " + std::string(key) + ": " + why;
  return false;
}

// One numeric key: its name, the TConfig int it sets, and the inclusive range it must fall in.
struct TNumberKey {
  const char* name;
  int TConfig::*field;
  int low, high;
};
constexpr TNumberKey kNumberKeys[] = {
    {"max_score", &TConfig::maxScore, 0, 999999999},
    {"upload_limit", &TConfig::uploadLimit, 1, 1000000000},
    {"upload_window_s", &TConfig::uploadWindowS, 1, 86400 * 7},
    {"duplicate_window_s", &TConfig::duplicateWindowS, 1, 86400 * 365},
    {"timeout_s", &TConfig::timeoutS, 1, 3600},
    {"head_timeout_s", &TConfig::headTimeoutS, 1, 3600},
    {"head_min_rate", &TConfig::headMinRate, 0, 100000000},
    {"max_connections", &TConfig::maxConnections, 1, 1000000},
    {"max_connections_per_ip", &TConfig::maxConnectionsPerIp, 1, 1000000},
    {"threads", &TConfig::threads, 0, 256},
    {"fetch_cache_ms", &TConfig::fetchCacheMs, 0, 3600000},
    {"play_turn_s", &TConfig::playTurnS, 1, 3600},
    {"play_drop_s", &TConfig::playDropS, 1, 86400},
    {"play_idle_s", &TConfig::playIdleS, 1, 86400 * 7},
    {"play_rooms_per_address", &TConfig::playRoomsPerAddress, 1, 1000000},
    {"play_requests_per_s", &TConfig::playRequestsPerS, 1, 1000000},
    {"play_poll_s", &TConfig::playPollS, 1, 300},
    {"play_computer_ms", &TConfig::playComputerMs, 0, 60000},
};

}  // namespace

bool SetConfigValue(TConfig& config, std::string_view key, std::string_view value,
                    std::string& error) {
  // Only the value is trimmed here; ReadConfigText trims the key, while command-line keys arrive
  // as typed.
  value = Trim(value);
  for (const TNumberKey& k : kNumberKeys) {
    if (key == k.name) {
      // A number out of range or not a number leaves the field as it was.
      if (!ParseNumber(value, k.low, k.high, config.*k.field)) {
        return Fail(error, key, "expected a whole number in range");
      }
      return true;
    }
  }
  if (key == "listen") {
    const size_t colon = value.rfind(':');
    uint32_t address = 0;
    if (colon == std::string_view::npos || !ParseIpv4(value.substr(0, colon), address) ||
        !ParseNumber(value.substr(colon + 1), 0, 65535, config.listenPort)) {
      return Fail(error, key, "expected IPv4-address:port, e.g. 0.0.0.0:80");
    }
    config.listenAddress = std::string(value.substr(0, colon));
  } else if (key == "store") {
    // "sqlite:" needs a path after it; "postgresql:" is taken with whatever follows, even nothing.
    if (value.substr(0, 7) == "sqlite:" && value.size() > 7) {
    } else if (value.substr(0, 11) == "postgresql:") {
    } else {
      return Fail(error, key, "expected sqlite:PATH or postgresql:CONNECTION-STRING");
    }
    config.store = std::string(value);
  } else if (key == "product") {
    if (value.empty() || value.find_first_of(",|") != std::string_view::npos) {
      return Fail(error, key, "expected a word without ',' or '|'");
    }
    config.product = std::string(value);
  } else if (key == "hostids") {
    // The list is emptied first, so a later setting replaces the earlier one instead of adding to
    // it.
    config.hostids.clear();
    for (std::string_view id : SplitList(value)) {
      if (id.size() != 8 || !IsHex(id, false)) {
        return Fail(error, key, "every HOSTID must be eight hexadecimal digits");
      }
      std::string upper(id);
      // Lower-case hex is raised by 32 to its upper-case letter; e.g. "0a1b2c3d" is stored as
      // "0A1B2C3D".
      for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 32 : c);
      config.hostids.push_back(upper);
    }
    // An empty or all-blank list fails here.
    if (config.hostids.empty()) return Fail(error, key, "at least one HOSTID is needed");
  } else if (key == "key_suffix") {
    if (value.size() != 64) return Fail(error, key, "expected 64 letters and digits");
    for (char c : value) {
      const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (!ok) return Fail(error, key, "expected 64 letters and digits");
    }
    config.keySuffix = std::string(value);
  } else if (key == "check_value") {
    // The length must equal kCheckDigits, and the digits must be lower-case hex only.
    if (value.size() != size_t(kCheckDigits) || !IsHex(value, true)) {
      return Fail(error, key, "expected 144 lower-case hexadecimal digits");
    }
    config.checkValue = std::string(value);
  } else if (key == "flags_dir") {
    if (value.empty()) return Fail(error, key, "expected a folder");
    config.flagsDir = std::string(value);
  } else if (key == "public_url") {
    // It goes into the page's attributes as it is: an absolute http(s) URL
    // of plain characters only, so nothing in it needs escaping.
    std::string url(value);
    while (!url.empty() && url.back() == '/') url.pop_back();
    // rfind with position 0 is a prefix test. When no scheme matches, `host` is never used,
    // because `scheme &&` short-circuits.
    const bool scheme = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    const size_t host = url.find("://") + 3;
    bool plain = scheme && url.size() > host && url[host] != '/';
    for (const char c : url) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::strchr("-._~:/[]@%", c) != nullptr;
      if (!ok) plain = false;
    }
    // An empty value is allowed and clears the URL. A value of only slashes trims to empty, but it
    // is still rejected, because the check is on the untrimmed value.
    if (!value.empty() && !plain) {
      return Fail(error, key,
                  "expected empty or an http:// or https:// URL without query, spaces or quotes");
    }
    config.publicUrl = url;
  } else if (key == "geoip_db") {
    config.geoipDb = std::string(value);
  } else if (key == "fallback_country") {
    if (!value.empty() && !IsGameCountry(value)) {
      return Fail(error, key, "expected empty or a two-letter upper-case code of the game's table");
    }
    config.fallbackCountry = std::string(value);
  } else if (key == "trusted_proxies") {
    // Both lists are emptied and then filled in step: the numeric addresses, and the text that
    // ConfigSummary logs. An empty list is accepted.
    config.trustedProxies.clear();
    config.trustedProxyText.clear();
    for (std::string_view item : SplitList(value)) {
      uint32_t address = 0;
      if (!ParseIpv4(item, address)) return Fail(error, key, "expected IPv4 addresses");
      config.trustedProxies.push_back(address);
      config.trustedProxyText.emplace_back(item);
    }
  } else {
    return Fail(error, key, "unknown key");
  }
  return true;
}

// Splits on '\n' and counts lines from 1. Blank lines and lines starting with '#' are skipped.
// Only the first '=' splits, so a value may itself contain '='. A key given twice keeps its last
// value.
bool ReadConfigText(TConfig& config, std::string_view text, std::string& error) {
  int lineNumber = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      error = "configuration: line " + std::to_string(lineNumber) + ": expected key = value";
      return false;
    }
    if (!SetConfigValue(config, Trim(line.substr(0, eq)), line.substr(eq + 1), error)) {
      error += " (line " + std::to_string(lineNumber) + ")";
      return false;
    }
  }
  return true;
}

// The file is read before any override is applied, so a --KEY=VALUE wins wherever it stands on the
// line. With several --config options, the last one is read.
bool ReadCommandLine(TConfig& config, int argc, char** argv, std::string& error) {
  std::string file;
  std::vector<std::pair<std::string, std::string>> overrides;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--config") {
      if (i + 1 >= argc) {
        error = "usage: --config FILE";
        return false;
      }
      file = argv[++i];
    } else if (arg.substr(0, 9) == "--config=") {
      file = std::string(arg.substr(9));
    } else if (arg.substr(0, 2) == "--" && arg.find('=') != std::string_view::npos) {
      const size_t eq = arg.find('=');
      // The key is the text between "--" and the first '='; e.g. "--timeout_s=30" gives key
      // "timeout_s" and value "30", and "--=x" gives an empty key, which fails as unknown.
      overrides.emplace_back(std::string(arg.substr(2, eq - 2)), std::string(arg.substr(eq + 1)));
    } else {
      error = "usage: quarx-hiscored --config FILE [--KEY=VALUE ...]; unexpected '" +
              std::string(arg) + "'";
      return false;
    }
  }
  if (!file.empty()) {
    // A folder opens like a file and then reads as nothing: ask first.
    struct stat info {};
    // When stat itself fails, the open below reports the reason through errno.
    if (stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      error = "configuration: cannot read " + file + ": not a regular file";
      return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      error = "configuration: cannot read " + file + ": " + std::strerror(errno);
      return false;
    }
    std::stringstream all;
    all << in.rdbuf();
    // bad() after the read catches a read error that the open could not show.
    if (in.bad()) {
      error = "configuration: cannot read " + file + ": " + std::strerror(errno);
      return false;
    }
    if (!ReadConfigText(config, all.str(), error)) {
      error += " in " + file;
      return false;
    }
  }
  for (const auto& [key, value] : overrides) {
    // Override errors carry no line number, since they come from no file.
    if (!SetConfigValue(config, key, value, error)) return false;
  }
  return true;
}

// Only these three keys have no usable default; every other field keeps whatever TConfig starts
// with.
bool CheckConfig(const TConfig& config, std::string& error) {
  if (config.hostids.empty()) return Fail(error, "hostids", "missing");
  if (config.keySuffix.empty()) return Fail(error, "key_suffix", "missing");
  if (config.checkValue.empty()) return Fail(error, "check_value", "missing");
  return true;
}

// Builds one line for the log, with lists joined by commas and empty text settings shown as
// "(none)".
std::string ConfigSummary(const TConfig& c) {
  std::string hostids, proxies;
  for (const std::string& h : c.hostids) hostids += (hostids.empty() ? "" : ",") + h;
  for (const std::string& p : c.trustedProxyText) proxies += (proxies.empty() ? "" : ",") + p;
  // The connection string may carry a password: only its kind is logged.
  const std::string store =
      c.store.substr(0, 7) == "sqlite:" ? c.store : std::string("postgresql:(connection string)");
  char numbers[512];
  // snprintf stops at the buffer's 512 bytes, so a longer line would be cut rather than overrun.
  std::snprintf(numbers, sizeof numbers,
                " max_score=%d upload_limit=%d upload_window_s=%d duplicate_window_s=%d "
                "timeout_s=%d head_timeout_s=%d head_min_rate=%d max_connections=%d max_connections_per_ip=%d threads=%d "
                "fetch_cache_ms=%d",
                c.maxScore, c.uploadLimit, c.uploadWindowS, c.duplicateWindowS, c.timeoutS,
                c.headTimeoutS, c.headMinRate,
                c.maxConnections, c.maxConnectionsPerIp, c.threads, c.fetchCacheMs);
  return "store=" + store + " product=" + c.product + " hostids=" + hostids + numbers +
         " geoip_db=" + c.geoipDb + " flags_dir=" + c.flagsDir +
         " public_url=" + (c.publicUrl.empty() ? "(none)" : c.publicUrl) +
         " fallback_country=" + (c.fallbackCountry.empty() ? "(none)" : c.fallbackCountry) +
         " trusted_proxies=" + (proxies.empty() ? "(none)" : proxies);
}

}  // namespace hiscored
