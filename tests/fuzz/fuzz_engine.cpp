// Fuzz target: arbitrary bytes as lines sent to quarx-engine's protocol.
//
// Every line gets one answer: a single line of printable text that starts
// with "ok", "illegal", "error " or "move ". A computer move sent straight
// back must be taken by the rules ("ok ..."), and an "error" or "illegal"
// answer must leave the game as it was: its board, its players, whose move
// it is and whether it is over.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/engine/protocol.h"

namespace {

std::string Picture(const quarx::TReplay& r) {
  if (!r.built) return "none";
  quarx::ReplayMove m;
  m.next = 0;
  return quarx::ReplayState(r, m) + " current " + std::to_string(r.current) +
         (r.started ? " started" : "") + (r.over ? " over" : "");
}

bool Starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

void CheckAnswer(const std::string& a) {
  if (a.empty() || a.size() > 300) std::abort();
  for (unsigned char c : a) {
    if (c < 0x20 || c >= 0x7f) std::abort();
  }
  if (!(Starts(a, "ok") || a == "illegal" || Starts(a, "error ") || Starts(a, "move "))) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quarx::engine::Session session;
  session.moveTimeCapMs = 1;
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  int lines = 0;
  while (start < input.size() && ++lines <= 200) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    const std::string line = input.substr(start, end - start);
    start = end + 1;
    bool quit = false;
    const std::string before = Picture(session.game());
    const std::string answer = session.Answer(line, &quit);
    CheckAnswer(answer);
    if ((answer == "illegal" || Starts(answer, "error ")) && Picture(session.game()) != before) {
      std::abort();
    }
    if (quit) break;
    if (Starts(answer, "move ")) {
      const std::string back = session.Answer(answer.substr(5), &quit);
      if (!Starts(back, "ok ")) std::abort();
    }
  }
  return 0;
}
