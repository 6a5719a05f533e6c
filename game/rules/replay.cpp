// The replay tool's engine: settings, games and moves through the rules
// library (PlayMove: the click, the chain served to its end, the end of the
// move), and the printed record of every move:
//
//   move K seat S <command> ok served N      (or "... ignored")
//   row R: owner.count.protectedBy.protectionLeft ...   (rows from the top)
//   player I seat S score G match M balls B alive A uses U0U1U2
//   next I   |   over W
#include "game/rules/replay.h"

#include "game/rules/match_record.h"

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace quarx {
namespace {

// The board the play screen lays out for the screen: 11 x 7 on a landscape
// screen, 7 x 11 on a portrait or square one.
constexpr int kLongSide = 11;
constexpr int kShortSide = 7;

void BuildMatch(TReplay& r) {
  rules::Options options;
  options.movement = r.system;
  options.weapons = r.weapons != 0;
  const bool landscape = r.screenHeight < r.screenWidth;
  options.columns = landscape ? kLongSide : kShortSide;
  options.rows = landscape ? kShortSide : kLongSide;
  rules::InitMatch(r.match, options, r.playerCount);
  for (size_t i = 0; i < r.seats.size() && static_cast<int>(i) < r.match.playerCount; ++i) {
    r.match.players[i].seat = r.seats[i];
  }
  r.chain.Clear();
  r.built = true;
}

// Hands every served arrival to the replay's afterEachArrival.
class ArrivalWatch : public rules::EventSink {
 public:
  explicit ArrivalWatch(const TReplay& r) : replay_(r) {}
  void OnEvent(const rules::Event& e) override {
    if (e.kind == rules::EventKind::kArrivalServed) replay_.afterEachArrival(replay_.match);
  }

 private:
  const TReplay& replay_;
};

ReplayMove Ignored(const TReplay& r) {
  ReplayMove m;
  m.seat = r.built ? r.match.players[r.current].seat : 0;
  return m;
}

ReplayMove Click(TReplay& r, int weapon, int column, int row) {
  ++r.moves;
  if (!r.started || r.over) return Ignored(r);
  ArrivalWatch watch(r);
  rules::EventSink* sink = r.afterEachArrival ? &watch : nullptr;
  const int seat = r.match.players[r.current].seat;
  // The state before the move goes straight into its place (taken back
  // when the move is refused): no snapshot is built for the other moves.
  const bool checkpoint = r.played.size() % kReplayCheckpoint == 0;
  if (checkpoint) r.checkpoints.push_back(ReplaySnapshot{r.match, r.current, r.hadChain, r.over});
  const rules::MoveOutcome o = rules::PlayMove(r.match, r.chain, r.current, weapon, column, row, sink);
  if (o.result == rules::kMoveIgnored) {
    if (checkpoint) r.checkpoints.pop_back();
    return Ignored(r);
  }
  r.played.push_back(ReplayPlayed{static_cast<int8_t>(weapon), static_cast<int8_t>(column),
                                  static_cast<int8_t>(row)});
  r.hadChain = o.hadChain;
  ReplayMove m;
  m.accepted = 1;
  m.seat = seat;
  m.served = o.served;
  m.next = o.next;
  if (m.next >= 0) {
    r.current = m.next;
  } else {
    r.over = true;
  }
  return m;
}

// ---- parsing -----------------------------------------------------------------------

// An optional sign and decimal digits; the error reason, empty when it was
// fine. A number outside int (for example "9999999999") is refused: read
// silently it would wrap to some other cell.
std::string ParseInt(const std::string& word, int* value) {
  size_t i = !word.empty() && (word[0] == '-' || word[0] == '+') ? 1 : 0;
  if (i == word.size()) return "\"" + word + "\" is not a number";
  long long n = 0;
  for (size_t j = i; j < word.size(); ++j) {
    if (word[j] < '0' || word[j] > '9') return "\"" + word + "\" is not a number";
    if (n <= std::numeric_limits<int>::max()) n = n * 10 + (word[j] - '0');
  }
  if (word[0] == '-') n = -n;
  if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
    return "\"" + word + "\" is out of range";
  }
  *value = static_cast<int>(n);
  return "";
}

// The reason as text (what quarx-replay prints), with its kind and the word
// at fault kept in the replay so a screen can say it in its own words.
std::string Fail(TReplay& r, int kind, const std::string& word, const std::string& text) {
  r.faultKind = kind;
  r.faultWord = word;
  return text;
}

bool ReadLine(FILE* in, std::string* line) {
  line->clear();
  int c;
  while ((c = std::fgetc(in)) != EOF) {
    if (c == '\n') return true;
    line->push_back(static_cast<char>(c));
  }
  return !line->empty();
}

// The header keys of a match record: checked, then kept (seat numbers) or
// noted; each may come once (seat lines: one per seat, in seat order).
std::string HeaderKey(TReplay& r, const std::vector<std::string>& w) {
  const std::string& cmd = w[0];
  if (cmd == "version") {
    if (r.sawVersion) return Fail(r, kFaultSecondLine, cmd, "a second version line");
    int v = 0;
    if (w.size() != 2) return Fail(r, kFaultBadLine, cmd, "version takes one number");
    if (std::string e = ParseInt(w[1], &v); !e.empty()) return Fail(r, kFaultNumber, w[1], e);
    if (v != kRecordVersion) return Fail(r, kFaultVersion, w[1], "unknown record version " + w[1]);
    r.sawVersion = true;
    return "";
  }
  if (cmd == "date") {
    if (r.sawDate) return Fail(r, kFaultSecondLine, cmd, "a second date line");
    if (w.size() != 3 || !ValidRecordDate(w[1], w[2])) {
      return Fail(r, kFaultBadLine, cmd, "date takes YYYY-MM-DD HH:MM:SS");
    }
    r.sawDate = true;
    return "";
  }
  if (cmd == "mode") {
    if (r.sawMode) return Fail(r, kFaultSecondLine, cmd, "a second mode line");
    if (w.size() != 2 || !ValidRecordMode(w[1])) {
      return Fail(r, kFaultBadLine, cmd, "mode is single, series or league");
    }
    r.sawMode = true;
    return "";
  }
  // seat N KIND "NAME"
  if (w.size() != 4) return Fail(r, kFaultBadLine, cmd, "seat takes a number, a kind and a quoted name");
  int seat = 0;
  if (std::string e = ParseInt(w[1], &seat); !e.empty()) return Fail(r, kFaultNumber, w[1], e);
  if (seat < 1 || seat > rules::kMaxPlayers) return Fail(r, kFaultBadLine, cmd, "seats are 1 to 4");
  if (!r.seats.empty() && seat <= r.seats.back()) {
    return Fail(r, kFaultOrder, cmd, "seat lines go up in seat order");
  }
  if (SeatKindOf(w[2]) < 0) return Fail(r, kFaultBadLine, cmd, "unknown seat kind \"" + w[2] + "\"");
  std::string name;
  if (!UnquoteRecordName(w[3], &name)) {
    return Fail(r, kFaultBadLine, cmd, "the seat's name is not a quoted name");
  }
  r.seats.push_back(seat);
  return "";
}

// Applies one parsed line; returns the error reason, empty when it was fine.
// A move command's text (as printed) goes to *text, its outcome to *out.
std::string ApplyWords(TReplay& r, const std::vector<std::string>& w, ReplayMove* out,
                       std::string* text_out) {
  const std::string& cmd = w[0];
  auto numbers = [&](size_t count, int* values) -> std::string {
    if (w.size() != count + 1) {
      return Fail(r, kFaultBadLine, cmd, cmd + " takes " + std::to_string(count) + " number(s)");
    }
    for (size_t i = 0; i < count; ++i) {
      if (std::string e = ParseInt(w[i + 1], &values[i]); !e.empty()) {
        return Fail(r, kFaultNumber, w[i + 1], e);
      }
    }
    return "";
  };
  const bool header = cmd == "version" || cmd == "date" || cmd == "mode" || cmd == "seat";
  const bool setting = header || cmd == "screen" || cmd == "players" || cmd == "system" ||
                       cmd == "weapons";
  if (setting && r.started) return Fail(r, kFaultOrder, cmd, "settings come before the first game");
  int v[3] = {0, 0, 0};
  if (header) return HeaderKey(r, w);
  if (cmd == "screen") {
    if (std::string e = numbers(2, v); !e.empty()) return e;
    if (v[0] < 1 || v[1] < 1) return Fail(r, kFaultBadLine, cmd, "the screen needs a size of at least 1 x 1");
    r.screenWidth = v[0];
    r.screenHeight = v[1];
    return "";
  }
  if (cmd == "players") {
    if (std::string e = numbers(1, v); !e.empty()) return e;
    if (v[0] < 2 || v[0] > 4) return Fail(r, kFaultBadLine, cmd, "a game has 2 to 4 players");
    r.playerCount = v[0];
    return "";
  }
  if (cmd == "system" || cmd == "weapons") {
    if (w.size() != 2) return Fail(r, kFaultBadLine, cmd, cmd + " takes one word");
    if (cmd == "system") {
      if (w[1] == "original") {
        r.system = rules::kOriginal;
      } else if (w[1] == "diagonal") {
        r.system = rules::kDiagonal;
      } else if (w[1] == "extended") {
        r.system = rules::kExtended;
      } else {
        return Fail(r, kFaultBadLine, cmd, "unknown movement system \"" + w[1] + "\"");
      }
    } else {
      if (w[1] != "on" && w[1] != "off") return Fail(r, kFaultBadLine, cmd, "weapons are on or off");
      r.weapons = w[1] == "on";
    }
    return "";
  }
  if (cmd == "game") {
    if (std::string e = numbers(1, v); !e.empty()) return e;
    if (v[0] < 0 || v[0] >= r.playerCount) return Fail(r, kFaultSeats, cmd, "no player at index " + w[1]);
    if (!r.built && !r.seats.empty() && static_cast<int>(r.seats.size()) != r.playerCount) {
      return Fail(r, kFaultSeats, cmd,
                  std::to_string(r.seats.size()) + " seat line(s) for " +
                      std::to_string(r.playerCount) + " players");
    }
    ReplayNewGame(r, v[0]);
    return "";
  }
  const bool move =
      cmd == "drop" || cmd == "use" || cmd == "skip" || cmd == "undo" || cmd == "leave";
  if (!move) return Fail(r, kFaultCommand, cmd, "unknown command \"" + cmd + "\"");
  if (!r.built) return Fail(r, kFaultOrder, cmd, "a move before the first game");
  ReplayMove m;
  std::string text = cmd;
  if (cmd == "drop") {
    if (std::string e = numbers(2, v); !e.empty()) return e;
    m = ReplayDrop(r, v[0], v[1]);
    text += " " + std::to_string(v[0]) + " " + std::to_string(v[1]);
  } else if (cmd == "use") {
    if (std::string e = numbers(3, v); !e.empty()) return e;
    if (v[0] < 0 || v[0] > 2) return Fail(r, kFaultBadLine, cmd, "weapons are 0, 1 and 2");
    m = ReplayUse(r, v[0], v[1], v[2]);
    text += " " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]);
  } else if (cmd == "skip") {
    if (w.size() != 1) return Fail(r, kFaultBadLine, cmd, "skip takes nothing");
    m = ReplaySkip(r);
  } else if (cmd == "leave") {
    if (std::string e = numbers(1, v); !e.empty()) return e;
    if (ReplaySeatIndex(r, v[0]) < 0) return Fail(r, kFaultSeats, cmd, "no player in seat " + w[1]);
    m = ReplayLeave(r, v[0]);
    text += " " + std::to_string(v[0]);
  } else {
    if (w.size() != 1) return Fail(r, kFaultBadLine, cmd, "undo takes nothing");
    m = ReplayUndo(r);
  }
  *out = m;
  *text_out = text;
  return "";
}

// Applies one parsed line and prints what a move did; returns the error
// reason, empty when it was fine.
std::string Apply(TReplay& r, const std::vector<std::string>& w, FILE* out) {
  ReplayMove m;
  std::string text;
  const std::string reason = ApplyWords(r, w, &m, &text);
  if (!reason.empty() || text.empty()) return reason;
  std::fprintf(out, "move %d seat %d %s %s", r.moves, m.seat, text.c_str(),
               m.accepted ? "ok" : "ignored");
  if (m.accepted) {
    std::fprintf(out, " served %d\n%s", m.served, ReplayState(r, m).c_str());
  } else {
    std::fputc('\n', out);
  }
  return "";
}

}  // namespace

std::vector<std::string> ReplayWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

void ReplayNewGame(TReplay& r, int first) {
  if (!r.built) BuildMatch(r);
  r.played.clear();
  r.checkpoints.clear();
  rules::NewGame(r.match, r.chain);
  r.started = true;
  r.over = false;
  r.hadChain = 0;
  r.current = first;
}

ReplayMove ReplayDrop(TReplay& r, int column, int row) {
  return Click(r, -1, column, row);
}

ReplayMove ReplayUse(TReplay& r, int weapon, int column, int row) {
  return Click(r, weapon, column, row);
}

ReplayMove ReplaySkip(TReplay& r) {
  ++r.moves;
  if (!r.started || r.over) return Ignored(r);
  if (r.played.size() % kReplayCheckpoint == 0) {
    r.checkpoints.push_back(ReplaySnapshot{r.match, r.current, r.hadChain, r.over});
  }
  r.played.push_back(ReplayPlayed{-2, 0, 0});
  ReplayMove m;
  m.accepted = 1;
  m.seat = r.match.players[r.current].seat;
  m.next = rules::FinishMove(r.match, r.chain, r.current, r.hadChain);
  if (m.next >= 0) {
    r.current = m.next;
  } else {
    r.over = true;
  }
  return m;
}

int ReplaySeatIndex(const TReplay& r, int seat) {
  if (r.seats.empty()) return seat >= 1 && seat <= r.playerCount ? seat - 1 : -1;
  for (size_t i = 0; i < r.seats.size(); ++i) {
    if (r.seats[i] == seat) return static_cast<int>(i);
  }
  return -1;
}

ReplayMove ReplayLeave(TReplay& r, int seat) {
  ++r.moves;
  const int index = ReplaySeatIndex(r, seat);
  if (!r.started || r.over || index < 0 || r.match.players[index].alive == 0) {
    ReplayMove m = Ignored(r);
    m.seat = seat;
    return m;
  }
  if (r.played.size() % kReplayCheckpoint == 0) {
    r.checkpoints.push_back(ReplaySnapshot{r.match, r.current, r.hadChain, r.over});
  }
  r.played.push_back(ReplayPlayed{-3, static_cast<int8_t>(index), 0});
  ReplayMove m;
  m.accepted = 1;
  m.seat = seat;
  m.next = rules::LeaveGame(r.match, index, r.current);
  if (m.next >= 0) {
    r.current = m.next;
  } else {
    r.over = true;
  }
  return m;
}

ReplayMove ReplayUndo(TReplay& r) {
  ++r.moves;
  if (!r.started || r.played.empty()) return Ignored(r);
  // Back to the checkpoint at or before the move taken back, then the moves
  // between played again (at most kReplayCheckpoint - 1 of them).
  const size_t target = r.played.size() - 1;
  const size_t from = target / kReplayCheckpoint;
  const std::vector<ReplayPlayed> again(r.played.begin() + from * kReplayCheckpoint,
                                        r.played.begin() + target);
  const ReplaySnapshot back = r.checkpoints[from];
  r.checkpoints.resize(from);
  r.played.resize(from * kReplayCheckpoint);
  r.match = back.match;
  r.current = back.current;
  r.hadChain = back.hadChain;
  r.over = back.over;
  r.chain.Clear();
  const int counted = r.moves;
  for (const ReplayPlayed& p : again) {
    if (p.weapon == -2) {
      ReplaySkip(r);
    } else if (p.weapon == -3) {
      ReplayLeave(r, r.match.players[p.column].seat);
    } else {
      Click(r, p.weapon, p.column, p.row);
    }
  }
  r.moves = counted;
  ReplayMove m;
  m.accepted = 1;
  m.seat = r.match.players[r.current].seat;
  m.next = r.current;
  return m;
}

std::string ReplayApply(TReplay& r, const std::vector<std::string>& words, ReplayMove* move) {
  *move = ReplayMove();
  r.faultKind = 0;
  r.faultWord.clear();
  std::string text;
  return ApplyWords(r, words, move, &text);
}

std::string ReplayState(const TReplay& r, const ReplayMove& m) {
  std::string s;
  const rules::Match& g = r.match;
  for (int row = 0; row < g.rows; ++row) {
    s += "row " + std::to_string(row) + ":";
    for (int column = 0; column < g.columns; ++column) {
      const rules::Cell& c = g.at(column, row);
      s += " " + std::to_string(c.owner) + "." + std::to_string(c.count) + "." +
           std::to_string(c.protectedBy) + "." + std::to_string(c.protectionLeft);
    }
    s += "\n";
  }
  for (int i = 0; i < g.playerCount; ++i) {
    const rules::PlayerState& p = g.players[i];
    s += "player " + std::to_string(i) + " seat " + std::to_string(p.seat) + " score " +
         std::to_string(p.gameScore) + " match " + std::to_string(p.matchScore) + " balls " +
         std::to_string(p.balls) + " alive " + std::to_string(p.alive) + " uses ";
    for (int w = 0; w < rules::kWeaponCount; ++w) s += std::to_string(p.usesLeft[w]);
    s += "\n";
  }
  s += m.next >= 0 ? "next " + std::to_string(m.next) : "over " + std::to_string(FindWinner(g));
  s += "\n";
  return s;
}

int RunReplay(FILE* in, FILE* out, FILE* err) {
  TReplay replay;
  std::string line;
  for (int number = 1; ReadLine(in, &line); ++number) {
    const std::vector<std::string> words = ReplayWords(line);
    if (words.empty() || words[0][0] == '#') continue;
    const std::string reason = Apply(replay, words, out);
    if (!reason.empty()) {
      std::fflush(out);
      std::fprintf(err, "error line %d: %s\n", number, reason.c_str());
      return 2;
    }
  }
  // A read error ends the loop like the end of the input, and a full disk or
  // a closed pipe loses the record: neither may pass for a complete replay.
  if (std::ferror(in)) {
    std::fprintf(err, "error: cannot read the input\n");
    return 1;
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "error: cannot write the output\n");
    return 1;
  }
  return 0;
}

}  // namespace quarx
