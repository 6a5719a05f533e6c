// Fuzz target: arbitrary bytes as the words of a language and as templates.
//
// The input is split into lines: pairs of lines become (key, word) entries of
// the loaded words, and every line is also looked up as a template. Words may
// name each other in any pattern, so lookups that recurse, loop or multiply
// are all reachable. Besides the absence of crashes, every lookup must end
// (the fuzzer's time-out catches one that does not) and must leave the
// in-progress list empty, so the next lookup starts clean.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/data/localisation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size && lines.size() < 64; ++i) {
    if (data[i] == '\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(static_cast<char>(data[i]));
    }
  }
  quarx::TLocalisation loc;
  quarx::InitLocalisation(loc, 1);
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    quarx::AddWord(loc, vxl::StringValue(std::string_view(lines[i])),
                   vxl::StringValue(std::string_view(lines[i + 1])));
  }
  for (const std::string& line : lines) {
    const vxl::StringValue shown = quarx::Localise(loc, vxl::StringValue(std::string_view(line)));
    (void)shown;
    if (loc.expanding.Count() != 0) std::abort();
  }
  return 0;
}
