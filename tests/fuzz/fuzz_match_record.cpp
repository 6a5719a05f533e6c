// Fuzz target: arbitrary bytes as a match record file.
//
// The reader must return a record or one message, never crash or hang; what
// it accepts must write back as text it reads again to the same record (the
// quoted names and every move survive the round trip).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/rules/match_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  quarx::MatchRecord record;
  std::string error;
  if (!quarx::ParseMatchRecord(text, &record, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  const std::string written = quarx::FormatMatchRecord(record);
  quarx::MatchRecord again;
  if (!quarx::ParseMatchRecord(written, &again, &error)) std::abort();
  if (quarx::FormatMatchRecord(again) != written) std::abort();
  return 0;
}
