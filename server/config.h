// quarx-hiscored: the configuration. A file of "key = value" lines; a line
// whose first non-blank character is "#" is a comment, and a "#" anywhere
// else belongs to the value (paths and passwords may hold one). Every key is
// overridable on the command line as --key=value. Reading never exits; the
// caller prints the error line and exits 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#ifndef QUARX_HISCORED_FLAGS_DIR
#define QUARX_HISCORED_FLAGS_DIR "/usr/local/share/quarx-hiscored/flags"
#endif

namespace hiscored {

struct TConfig {
  std::string listenAddress = "0.0.0.0";
  int listenPort = 80;
  std::string store = "sqlite:/var/lib/quarx-hiscored/hiscores.db";
  std::string product = "quarx";
  std::vector<std::string> hostids;  // upper case
  std::string keySuffix;
  std::string checkValue;
  int maxScore = 999999;
  int uploadLimit = 20;
  int uploadWindowS = 600;
  int duplicateWindowS = 86400;
  int timeoutS = 5;
  int headTimeoutS = 5;  // a whole request head must arrive within this
  // Once a head has been arriving for a second, it must bring at least this
  // many bytes for every further second; 0 leaves only the deadline.
  int headMinRate = 100;
  int maxConnections = 1000;
  int maxConnectionsPerIp = 16;
  int threads = 0;  // 0: the number of cores
  std::string geoipDb = "/usr/share/GeoIP/GeoIP.dat";
  std::string fallbackCountry;                // empty: answer "unknown"
  std::vector<uint32_t> trustedProxies;       // host order
  std::vector<std::string> trustedProxyText;  // as configured, for the start line
  int fetchCacheMs = 1000;
  // The country flags of the web page, one CC.png per code.
  std::string flagsDir = QUARX_HISCORED_FLAGS_DIR;
  // Where the public reaches the service ("https://host" or with a path,
  // no trailing slash); the page's sharing card links need it. Empty: the
  // page names no absolute URL.
  std::string publicUrl;
  // Online play: the turn limit a room gets unless it asks for another, how
  // long a seat may stay silent before it is dropped, how long a room may
  // stay untouched, rooms one address may hold open, requests a second per
  // seat token, how long a poll waits, the engine's time per move (0: the
  // strength's own).
  int playTurnS = 60;
  int playDropS = 180;
  int playIdleS = 3600;
  int playRoomsPerAddress = 8;
  int playRequestsPerS = 20;
  int playPollS = 25;
  int playComputerMs = 0;
};

// Sets one key; false with a message naming the key for an unknown key or a bad value.
bool SetConfigValue(TConfig& config, std::string_view key, std::string_view value,
                    std::string& error);

// Applies every "key = value" line of a configuration file's text.
bool ReadConfigText(TConfig& config, std::string_view text, std::string& error);

// The command line: --config FILE (or --config=FILE) read first, then every
// --key=value over it, in order.
bool ReadCommandLine(TConfig& config, int argc, char** argv, std::string& error);

// The values without defaults (hostids, key_suffix, check_value) are present.
bool CheckConfig(const TConfig& config, std::string& error);

// A one-line summary for the log; never the key suffix or the check value.
std::string ConfigSummary(const TConfig& config);

}  // namespace hiscored
