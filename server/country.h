// quarx-hiscored: which addresses and country codes the country lookup may
// answer with. Pure functions, shared by the service and its tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hiscored {

// True for a code the game's country table knows (the game shows no flag and
// its language selection fails for any other code, so such codes are never
// sent: GeoIP's "A1", "A2", "O1" and "--" among them).
bool IsGameCountry(std::string_view code);

// Dotted IPv4 text to a host-order number; false for anything else.
bool ParseIpv4(std::string_view text, uint32_t& address);

// Loopback, private, link-local and shared (carrier-grade NAT) addresses:
// GeoIP knows nothing useful about them.
bool IsLocalAddress(uint32_t address);

}  // namespace hiscored

namespace hiscored {

// The country reply body for a client: "address+CC+geoip+1" when `geoCode`
// (what the database said; empty when it knew nothing or was not asked) is a
// code of the game's table, else "address+CC+fallback+1" with the configured
// fallback, else "unknown", so that the game keeps its locale's code.
std::string CountryReply(std::string_view address, std::string_view geoCode,
                         std::string_view fallback);

}  // namespace hiscored
