// Fuzz target: arbitrary bytes as the reply to the country lookup.
//
// The result is either empty (the caller keeps the locale's code) or two
// upper-case ASCII letters, never anything a language selection could fail on.
#include <cstdint>
#include <cstdlib>

#include "game/data/hiscore_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const vxl::StringValue reply(reinterpret_cast<const char*>(data), static_cast<int>(size));
  const vxl::StringValue code = quarx::ParseCountryReply(reply);
  if (code.empty()) return 0;
  if (code.length() != 2) std::abort();
  for (int i = 0; i < 2; ++i) {
    if (code[i] < 'A' || code[i] > 'Z') std::abort();
  }
  return 0;
}
