// The engine's line protocol (protocol.h): parsing, the game through the
// replay tool's TReplay, and the computer's move through the opponent library.
#include "tools/engine/protocol.h"

#include <vector>

#include "game/ai/arena.h"
#include "game/ai/engine.h"
#include "game/rules/rules.h"

namespace quarx::engine {
namespace {

// A word as it may be shown back in an error: printable ASCII only (anything
// else becomes "?"), cut to 24 characters, so an answer stays one clean line
// whatever bytes came in.
std::string Shown(const std::string& word) {
  std::string s = "\"";
  for (size_t i = 0; i < word.size() && i < 24; ++i) {
    const unsigned char c = static_cast<unsigned char>(word[i]);
    s += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  }
  if (word.size() > 24) s += "...";
  return s + "\"";
}

// A decimal whole number with an optional sign within [low, high]; the error
// reason, empty when it was fine. Nine digits at most are read: anything
// longer is out of every range here and must not wrap to a small number.
std::string Number(const std::string& word, const char* what, int low, int high, int* value) {
  size_t i = !word.empty() && (word[0] == '-' || word[0] == '+') ? 1 : 0;
  if (i == word.size()) return Shown(word) + " is not a number";
  long long n = 0;
  for (size_t j = i; j < word.size(); ++j) {
    if (word[j] < '0' || word[j] > '9') return Shown(word) + " is not a number";
    if (n < 1000000000LL) n = n * 10 + (word[j] - '0');
  }
  if (word[0] == '-') n = -n;
  if (n < low || n > high) {
    return std::string(what) + " " + Shown(word) + " is out of range (" + std::to_string(low) +
           " to " + std::to_string(high) + ")";
  }
  *value = static_cast<int>(n);
  return "";
}

std::string MoveText(const ai::Move& m) {
  if (m.kind == ai::Move::kDrop) {
    return "move drop " + std::to_string(m.column) + " " + std::to_string(m.row);
  }
  if (m.kind == ai::Move::kUse) {
    return "move use " + std::to_string(m.weapon) + " " + std::to_string(m.column) + " " +
           std::to_string(m.row);
  }
  return "move skip";
}

// Whether the rules take the move from player `current` (tried on a copy).
bool Takes(const rules::Match& match, int current, const ai::Move& m) {
  if (m.kind == ai::Move::kSkip) return true;
  if (m.kind != ai::Move::kDrop && m.kind != ai::Move::kUse) return false;
  rules::Match copy = match;
  rules::Chain chain;
  const rules::MoveOutcome o = rules::PlayMove(copy, chain, current,
                                               m.kind == ai::Move::kUse ? m.weapon : -1,
                                               m.column, m.row);
  return o.result != rules::kMoveIgnored;
}

}  // namespace

std::string Session::Answer(const std::string& line, bool* quit) {
  if (line.size() > kMaxLine) {
    return "error the line is longer than " + std::to_string(kMaxLine) + " bytes";
  }
  const std::vector<std::string> w = ReplayWords(line);
  if (w.empty()) return "error an empty line";
  const std::string& cmd = w[0];
  const std::string* args = w.data() + 1;
  const size_t count = w.size() - 1;
  if (cmd == "screen" || cmd == "players" || cmd == "system" || cmd == "weapons") {
    return Setting(cmd, args, count);
  }
  if (cmd == "game") return NewGame(args, count);
  if (cmd == "drop" || cmd == "use" || cmd == "skip" || cmd == "leave") {
    return Move(cmd, args, count);
  }
  if (cmd == "go") return Go(args, count);
  if (cmd == "quit") {
    if (count != 0) return "error quit takes nothing";
    *quit = true;
    return "ok";
  }
  return "error unknown command " + Shown(cmd);
}

std::string Session::Setting(const std::string& cmd, const std::string* args, size_t count) {
  int v[2] = {0, 0};
  if (cmd == "screen") {
    if (count != 2) return "error screen takes a width and a height";
    for (int i = 0; i < 2; ++i) {
      if (std::string e = Number(args[i], i == 0 ? "the width" : "the height", 1, 100000, &v[i]);
          !e.empty()) {
        return "error " + e;
      }
    }
    screenWidth_ = v[0];
    screenHeight_ = v[1];
  } else if (cmd == "players") {
    if (count != 1) return "error players takes one number";
    if (std::string e = Number(args[0], "the player count", 2, rules::kMaxPlayers, &v[0]);
        !e.empty()) {
      return "error " + e;
    }
    players_ = v[0];
  } else if (cmd == "system") {
    if (count != 1) return "error system takes one word";
    if (args[0] == "original") {
      system_ = rules::kOriginal;
    } else if (args[0] == "diagonal") {
      system_ = rules::kDiagonal;
    } else if (args[0] == "extended") {
      system_ = rules::kExtended;
    } else {
      return "error unknown movement system " + Shown(args[0]) +
             " (original, diagonal or extended)";
    }
  } else {
    if (count != 1 || (args[0] != "on" && args[0] != "off")) return "error weapons are on or off";
    weapons_ = args[0] == "on";
  }
  // The game in progress was set up otherwise: it ends here, and the next
  // "game" builds the board afresh.
  stale_ = true;
  replay_.started = false;
  return "ok";
}

std::string Session::NewGame(const std::string* args, size_t count) {
  if (count != 1) return "error game takes the index of the player who moves first";
  int first = 0;
  if (std::string e = Number(args[0], "the first player", 0, players_ - 1, &first); !e.empty()) {
    return "error " + e;
  }
  if (stale_) {
    replay_ = TReplay();
    replay_.screenWidth = screenWidth_;
    replay_.screenHeight = screenHeight_;
    replay_.playerCount = players_;
    replay_.system = system_;
    replay_.weapons = weapons_;
    stale_ = false;
  }
  ReplayNewGame(replay_, first);
  seen_.assign(1, ai::GameKey(replay_.match, replay_.current));
  return "ok";
}

std::string Session::Move(const std::string& cmd, const std::string* args, size_t count) {
  if (!replay_.started) return "error no game: send game F first";
  const rules::Match& m = replay_.match;
  int v[3] = {0, 0, 0};
  ReplayMove played;
  if (cmd == "skip") {
    if (count != 0) return "error skip takes nothing";
    if (replay_.over) return "illegal";
    played = ReplaySkip(replay_);
  } else if (cmd == "leave") {
    // A seat gone for good (an online room's referee says so): out of the
    // game between moves, whoever is to move.
    if (count != 1) return "error leave takes a seat";
    if (std::string e = Number(args[0], "the seat", 1, replay_.playerCount, &v[0]); !e.empty()) {
      return "error " + e;
    }
    if (replay_.over) return "illegal";
    played = ReplayLeave(replay_, v[0]);
    if (!played.accepted) return "illegal";  // that player is out already
  } else {
    const bool use = cmd == "use";
    const size_t want = use ? 3 : 2;
    if (count != want) {
      return use ? "error use takes a weapon, a column and a row"
                 : "error drop takes a column and a row";
    }
    const char* what[3] = {"the column", "the row", ""};
    const int high[3] = {m.columns - 1, m.rows - 1, 0};
    size_t at = 0;
    if (use) {
      if (std::string e = Number(args[0], "the weapon", 0, rules::kWeaponCount - 1, &v[0]);
          !e.empty()) {
        return "error " + e;
      }
      at = 1;
    }
    for (int i = 0; i < 2; ++i) {
      if (std::string e = Number(args[at + i], what[i], 0, high[i], &v[at + i]); !e.empty()) {
        return "error " + e;
      }
    }
    if (replay_.over) return "illegal";
    // A refused click still leaves the rules' memory of the player's last
    // click; the engine's game must not change at all.
    const rules::Match before = replay_.match;
    played = use ? ReplayUse(replay_, v[0], v[1], v[2]) : ReplayDrop(replay_, v[0], v[1]);
    if (!played.accepted) {
      replay_.match = before;
      return "illegal";
    }
  }
  if (played.next >= 0) {
    seen_.push_back(ai::GameKey(replay_.match, played.next));
    return "ok next " + std::to_string(played.next);
  }
  return "ok over " + std::to_string(rules::FindWinner(replay_.match));
}

std::string Session::Go(const std::string* args, size_t count) {
  int level = 3;
  int movetime = 0;
  bool sawLevel = false, sawTime = false;
  for (size_t i = 0; i < count; i += 2) {
    const bool isLevel = args[i] == "level";
    if (!isLevel && args[i] != "movetime") {
      return "error go takes level 1|2|3 and movetime MS, not " + Shown(args[i]);
    }
    if (i + 1 >= count) return "error " + args[i] + " needs a number";
    if ((isLevel && sawLevel) || (!isLevel && sawTime)) return "error " + args[i] + " given twice";
    std::string e = isLevel ? Number(args[i + 1], "the level", 1, 3, &level)
                            : Number(args[i + 1], "the move time", 1, 3600000, &movetime);
    if (!e.empty()) return "error " + e;
    (isLevel ? sawLevel : sawTime) = true;
  }
  if (!InGame()) return "error no game in progress";
  ai::Limits limits;
  limits.moveTimeMs = movetime;
  if (moveTimeCapMs > 0 && (movetime == 0 || movetime > moveTimeCapMs)) {
    limits.moveTimeMs = moveTimeCapMs;
  }
  const rules::Match& m = replay_.match;
  const ai::Report report =
      ai::ChooseMove(m, replay_.current, static_cast<ai::Strength>(level), limits, 1, seen_);
  if (Takes(m, replay_.current, report.move)) return MoveText(report.move);
  // The opponent must always answer a legal move; should it ever not, the
  // caller still gets one it can play.
  return MoveText(ai::LegalMoves(m, replay_.current).front());
}

int RunEngine(FILE* in, FILE* out, FILE* err) {
  Session session;
  std::string line;
  bool quit = false;
  int c = 0;
  while (!quit && c != EOF) {
    line.clear();
    size_t length = 0;  // bytes of the line, kept beyond what is stored
    while ((c = std::fgetc(in)) != EOF && c != '\n') {
      if (++length <= kMaxLine + 1) line.push_back(static_cast<char>(c));
    }
    if (c == EOF && length == 0) break;
    const std::string answer = session.Answer(line, &quit);
    std::fputs(answer.c_str(), out);
    std::fputc('\n', out);
    if (std::fflush(out) != 0 || std::ferror(out)) {
      std::fprintf(err, "quarx-engine: cannot write the output\n");
      return 1;
    }
  }
  if (!quit && std::ferror(in)) {
    std::fprintf(err, "quarx-engine: cannot read the input\n");
    return 1;
  }
  return 0;
}

}  // namespace quarx::engine
