// Fuzz target: arbitrary bytes as the service's reply to a table fetch.
//
// Whatever the service (or a proxy, or a portal page) sends, the parsed table
// has at most 25 rows, and no field can carry a control byte on to the
// printer: names are at most 5 bytes, platforms at most 48, and nothing below
// 32 is left in name, country or platform. The upload check reads the same
// bytes and confirms only "OK+".
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/data/hiscore_protocol.h"

namespace {

void CheckField(const vxl::StringValue& text, int maxLength) {
  if (text.empty()) std::abort();  // empty fields are dropped, never rows
  if (maxLength >= 0 && text.length() > maxLength) std::abort();
  for (int i = 0; i < text.length(); ++i) {
    if (text[i] < 32) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const vxl::StringValue reply(reinterpret_cast<const char*>(data), static_cast<int>(size));
  vxl::ArrayValue<quarx::HiscoreRow> rows;
  quarx::ParseHiscoreReply(reply, rows);
  if (rows.Size() > quarx::kServiceRows) std::abort();
  for (int i = 0; i < rows.Size(); ++i) {
    CheckField(rows[i].name, quarx::kServiceNameLength);
    CheckField(rows[i].country, -1);
    CheckField(rows[i].platform, quarx::kServicePlatformLength);
    if (rows[i].resultId != -1) std::abort();
  }
  const bool ok = size == 3 && std::memcmp(data, "OK+", 3) == 0;
  if (quarx::UploadConfirmed(reply) != (ok ? 1 : 0)) std::abort();
  return 0;
}
