// Fuzz target: arbitrary bytes as a JSON body, as the service receives them
// from anyone and the game's online session from the service. Beyond the
// absence of crashes and hangs: a refusal has a reason, and every string
// the reader accepted survives being written out and read back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "runtime/core/json.h"

namespace {

void CheckStrings(const vxl::TJson& value) {
  if (value.kind == vxl::TJson::kString) {
    vxl::TJson back;
    std::string error;
    if (!vxl::ParseJson("{\"s\": " + vxl::JsonQuote(value.text) + "}", back, error)) abort();
    const vxl::TJson* s = back.Find("s");
    if (!s || s->kind != vxl::TJson::kString || s->text != value.text) abort();
  }
  for (const vxl::TJson& item : value.items) CheckStrings(item);
  for (const auto& member : value.members) CheckStrings(member.second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  vxl::TJson json;
  std::string error;
  if (!vxl::ParseJson(body, json, error)) {
    if (error.empty()) abort();
    return 0;
  }
  if (json.kind != vxl::TJson::kObject) abort();
  CheckStrings(json);
  return 0;
}
