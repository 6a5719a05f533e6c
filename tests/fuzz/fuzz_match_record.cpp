// Fuzz target: arbitrary bytes as a match record file.
//
// The reader must return a record or one message with its kind, never crash
// or hang; what it accepts must write back as text it reads again to the same
// record (the quoted names and every move survive the round trip), and that
// text is never cut. A record it calls cut must have ended in the middle of a
// line. Every accepted record's text cut anywhere reads again or gives its
// message: a torn copy of a good record is never a crash either.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/rules/match_record.h"

namespace {

void Check(const std::string& text) {
  quarx::MatchRecord record;
  std::string error;
  quarx::RecordFault fault;
  if (!quarx::ParseMatchRecord(text, &record, &error, &fault)) {
    if (error.empty()) std::abort();
    if (fault.kind <= quarx::kFaultNone || fault.kind > quarx::kFaultBoard) std::abort();
    return;
  }
  if (record.cut) {
    const bool openEnd = text.empty() || text.back() != '\n';
    if (!openEnd) std::abort();
  }
  const std::string written = quarx::FormatMatchRecord(record);
  quarx::MatchRecord again;
  if (!quarx::ParseMatchRecord(written, &again, &error)) std::abort();
  if (again.cut) std::abort();
  if (quarx::FormatMatchRecord(again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Check(text);
  // The same bytes cut where the first byte says: a torn file.
  if (size > 1) Check(text.substr(0, 1 + data[0] * (size - 1) / 255));
  return 0;
}
