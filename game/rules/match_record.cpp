// Match records: writing one as text, and reading one back through the
// replay engine, so a record is accepted only when the rules accept every
// move in it (what the viewer then plays back cannot go astray).
#include "game/rules/match_record.h"

#include <cstdio>
#include <map>

#include "game/rules/replay.h"
#include "game/rules/rules.h"

namespace quarx {
namespace {

// A name longer than this many bytes, counted after unescaping, is refused by UnquoteRecordName; a
// name of exactly 64 bytes is still accepted.
constexpr size_t kMaxNameBytes = 64;

// Printable ASCII without the space, the double quote and the backslash; every other byte is
// written as a \xHH escape, so a quoted name is always one word with no line break in it.
bool PlainNameByte(unsigned char c) {
  return c > 0x20 && c < 0x7f && c != '"' && c != '\\';
}

// Accepts both cases, so a hand-edited \x4a reads the same as the \x4A that QuoteRecordName
// writes.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two to four decimal digits at `at` of `s` (exactly `count`), or -1.
int Digits(const std::string& s, size_t at, size_t count) {
  // The range check comes first, so a short string gives -1 instead of reading past its end.
  if (at + count > s.size()) return -1;
  int n = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    n = n * 10 + (s[i] - '0');
  }
  return n;
}

std::string LineError(int line, const std::string& reason) {
  return "line " + std::to_string(line) + ": " + reason;
}

}  // namespace

// Example: the name Ann Lee becomes "Ann\x20Lee", because the space is not a plain name byte.
std::string QuoteRecordName(const std::string& name) {
  std::string s = "\"";
  for (char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (PlainNameByte(c)) {
      s.push_back(ch);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    }
  }
  return s + "\"";
}

// The name is cleared first, so on false it may hold the bytes decoded before the fault.
bool UnquoteRecordName(const std::string& word, std::string* name) {
  name->clear();
  if (word.size() < 2 || word.front() != '"' || word.back() != '"') return false;
  // The loop runs over the bytes between the two quotes only.
  for (size_t i = 1; i + 1 < word.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(word[i]);
    if (c == '\\') {
      // The escape's four bytes must all come before the closing quote. Example: "\x4" has size 5,
      // and at i = 1 the check 1 + 4 > 4 refuses it.
      if (i + 4 > word.size() - 1 || word[i + 1] != 'x') return false;
      const int hi = HexValue(word[i + 2]);
      const int lo = HexValue(word[i + 3]);
      if (hi < 0 || lo < 0) return false;
      name->push_back(static_cast<char>(hi * 16 + lo));
      // Skips the x and both digits; the loop's ++i then moves past the last of them.
      i += 3;
    } else if (PlainNameByte(c)) {
      name->push_back(static_cast<char>(c));
    } else {
      return false;
    }
    // Checked after every byte, so an overlong name is refused as soon as its 65th byte is
    // decoded.
    if (name->size() > kMaxNameBytes) return false;
  }
  return true;
}

std::string SeatKindWord(int computer) {
  // Any value outside 1-3 is written as human.
  if (computer >= 1 && computer <= 3) return "computer" + std::to_string(computer);
  return "human";
}

int SeatKindOf(const std::string& word) {
  if (word == "human") return 0;
  if (word == "computer1") return 1;
  if (word == "computer2") return 2;
  if (word == "computer3") return 3;
  return -1;
}

const char* MovementWord(int system) {
  switch (system) {
    case rules::kDiagonal:
      return "diagonal";
    case rules::kExtended:
      return "extended";
    // An unknown system value is written as original, which MovementOf reads back as kOriginal.
    default:
      return "original";
  }
}

int MovementOf(const std::string& word) {
  if (word == "original") return rules::kOriginal;
  if (word == "diagonal") return rules::kDiagonal;
  if (word == "extended") return rules::kExtended;
  return -1;
}

bool ValidRecordDate(const std::string& day, const std::string& time) {
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return false;
  if (time.size() != 8 || time[2] != ':' || time[5] != ':') return false;
  // Digits gives -1 for a non-digit, and every lower bound below refuses -1, so a letter in any
  // field fails the check.
  const int year = Digits(day, 0, 4), month = Digits(day, 5, 2), date = Digits(day, 8, 2);
  const int hour = Digits(time, 0, 2), minute = Digits(time, 3, 2), second = Digits(time, 6, 2);
  // Each field is checked against its own range only; a second of 60 is allowed.
  return year >= 1970 && month >= 1 && month <= 12 && date >= 1 && date <= 31 && hour >= 0 &&
         hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 60;
}

bool ValidRecordMode(const std::string& word) {
  return word == "single" || word == "series" || word == "league";
}

// The header lines come out in the order the reader needs: version, date and mode, the seats, then
// the four settings, all before the first game.
std::string FormatMatchRecord(const MatchRecord& r) {
  std::string s;
  s += "version " + std::to_string(r.version) + "\n";
  s += "date " + r.date + "\n";
  s += "mode " + r.mode + "\n";
  for (const RecordSeat& seat : r.seats) {
    s += "seat " + std::to_string(seat.seat) + " " + SeatKindWord(seat.computer) + " " +
         QuoteRecordName(seat.name) + "\n";
  }
  s += "screen " + std::to_string(r.screenWidth) + " " + std::to_string(r.screenHeight) + "\n";
  // The players count is taken from the seat lines, so the reader's check that seats and players
  // match always holds for written records.
  s += "players " + std::to_string(r.seats.size()) + "\n";
  s += std::string("system ") + MovementWord(r.system) + "\n";
  s += std::string("weapons ") + (r.weapons ? "on" : "off") + "\n";
  for (const RecordGame& game : r.games) {
    s += "game " + std::to_string(game.first) + "\n";
    for (const RecordMove& m : game.moves) {
      switch (m.kind) {
        case kRecordDrop:
          s += "drop " + std::to_string(m.column) + " " + std::to_string(m.row) + "\n";
          break;
        case kRecordUse:
          s += "use " + std::to_string(m.weapon) + " " + std::to_string(m.column) + " " +
               std::to_string(m.row) + "\n";
          break;
        case kRecordSkip:
          s += "skip\n";
          break;
        case kRecordLeave:
          s += "leave " + std::to_string(m.seat) + "\n";
          break;
        // kRecordUndo and any other kind are written as undo.
        default:
          s += "undo\n";
          break;
      }
    }
  }
  return s;
}

namespace {

// The reader's reason at hand: the English text and the kind it is of.
struct Refusal {
  std::string* error;
  RecordFault* fault;
  // The English text gets a "line N: " prefix only when a line is at fault. Say always returns
  // false, so a caller can return its result directly.
  bool Say(int kind, int line, const std::string& word, const std::string& reason) {
    *error = line > 0 ? LineError(line, reason) : reason;
    if (fault != nullptr) *fault = RecordFault{kind, line, word};
    return false;
  }
};

}  // namespace

bool ParseMatchRecord(const std::string& given, MatchRecord* record, std::string* error,
                      RecordFault* fault) {
  *record = MatchRecord();
  error->clear();
  if (fault != nullptr) *fault = RecordFault();
  Refusal refuse{error, fault};
  if (given.size() > static_cast<size_t>(kRecordMaxBytes)) {
    return refuse.Say(kFaultTooLarge, 0, "",
                      "the file is larger than " + std::to_string(kRecordMaxBytes) + " bytes");
  }
  // A file system that lost the end of a write leaves zero bytes where the
  // text was: the record ends before them.
  size_t length = given.size();
  while (length > 0 && given[length - 1] == '\0') --length;
  const bool zeroTail = length < given.size();
  const std::string text = given.substr(0, length);
  if (text.empty()) {
    return zeroTail ? refuse.Say(kFaultBinary, 1, "", "holds a zero byte")
                    : refuse.Say(kFaultEmpty, 0, "", "the file is empty");
  }
  // The writer ends every line; a last line without its line feed is where a
  // cut record ends.
  const bool openEnd = zeroTail || text.back() != '\n';
  TReplay replay;
  std::map<std::string, int> seen;  // settings and header keys: the line they came on
  int moves = 0;
  int number = 0;
  size_t at = 0;
  while (at < text.size()) {
    ++number;
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // Only the last line of an open text can cut the record; every earlier line ended with a line
    // feed.
    const bool lastOpen = openEnd && end >= text.size();
    // A fault in the open last line cuts the record there; anywhere else it
    // refuses the file.
    const auto fail = [&](int kind, const std::string& word, const std::string& reason) {
      // Returning true tells the caller to break and keep what was read; false comes from Say, and
      // the caller passes it on.
      if (lastOpen) {
        record->cut = true;
        record->cutLine = number;
        return true;
      }
      return refuse.Say(kind, number, word, reason);
    };
    bool stop = false;
    // The length is checked before the line is copied, so an oversized line is never copied.
    if (end - at > static_cast<size_t>(kRecordMaxLine)) {
      if (!fail(kFaultTooLarge, "",
                "longer than " + std::to_string(kRecordMaxLine) + " bytes")) {
        return false;
      }
      break;
    }
    const std::string line = text.substr(at, end - at);
    // After the last line, at goes past the end of the text and the loop stops.
    at = end + 1;
    if (line.find('\0') != std::string::npos) {
      if (!fail(kFaultBinary, "", "holds a zero byte")) return false;
      break;
    }
    const std::vector<std::string> w = ReplayWords(line);
    // Blank and # lines are skipped but still counted in number, so the line numbers in messages
    // match the file.
    if (w.empty() || w[0][0] == '#') continue;
    const std::string& cmd = w[0];
    const bool once = cmd == "screen" || cmd == "players" || cmd == "system" || cmd == "weapons" ||
                      cmd == "version" || cmd == "date" || cmd == "mode";
    // A key is entered in seen only after its line is accepted (below), so a refused first line
    // does not make a later one count as a second.
    if (once && seen.count(cmd) != 0) {
      if (!fail(kFaultSecondLine, cmd, "a second " + cmd + " line")) return false;
      break;
    }
    if (cmd == "game") {
      if (record->games.size() >= static_cast<size_t>(kRecordMaxGames)) {
        if (!fail(kFaultTooLarge, "",
                  "more than " + std::to_string(kRecordMaxGames) + " games")) {
          return false;
        }
        break;
      }
      // All seven keys must come before the first game. Every later game line finds them already
      // seen.
      for (const char* key :
           {"version", "date", "mode", "screen", "players", "system", "weapons"}) {
        if (seen.count(key) == 0) {
          if (!fail(kFaultOrder, key,
                    std::string("the game begins before the ") + key + " line")) {
            return false;
          }
          stop = true;
          break;
        }
      }
      if (stop) break;
      // Only the last game of a record may be left unfinished.
      if (!record->games.empty() && !record->games.back().over) {
        if (!fail(kFaultOrder, "", "a game begins before the one before it ended")) return false;
        break;
      }
    }
    const bool move =
        cmd == "drop" || cmd == "use" || cmd == "skip" || cmd == "undo" || cmd == "leave";
    // Moves are counted before they are applied, over all games together, so move 200001 is
    // refused even if the rules would accept it.
    if (move && ++moves > kRecordMaxMoves) {
      if (!fail(kFaultTooLarge, "",
                "more than " + std::to_string(kRecordMaxMoves) + " moves")) {
        return false;
      }
      break;
    }
    ReplayMove outcome;
    const std::string reason = ReplayApply(replay, w, &outcome);
    if (!reason.empty()) {
      // ReplayApply clears the replay's fault kind, so a reason without a kind set by the replay
      // falls back to kFaultBadLine.
      if (!fail(replay.faultKind != kFaultNone ? replay.faultKind : kFaultBadLine,
                replay.faultWord, reason)) {
        return false;
      }
      break;
    }
    if (move && !outcome.accepted) {
      // The reasons are tried in this order, so an undo refused after the game's end is still
      // reported as an undo with nothing to take back.
      const std::string why = cmd == "undo" ? "undo with no move of this game left to take back"
                              : replay.over ? "a move after the end of the game"
                              : cmd == "leave" ? "a seat that is out already leaves"
                                            : "the rules refuse this move";
      if (!fail(kFaultRefused, cmd, why)) return false;
      break;
    }
    if (once) seen[cmd] = number;
    if (cmd == "version") {
      // The replay refuses any other version number, so storing the constant gives the same value
      // as the line.
      record->version = kRecordVersion;
    } else if (cmd == "date") {
      record->date = w[1] + " " + w[2];
    } else if (cmd == "mode") {
      record->mode = w[1];
    } else if (cmd == "seat") {
      RecordSeat seat;
      // HeaderKey has just pushed this line's seat number, so the last entry is this seat.
      seat.seat = replay.seats.back();
      seat.computer = SeatKindOf(w[2]);
      UnquoteRecordName(w[3], &seat.name);
      record->seats.push_back(seat);
    } else if (cmd == "game") {
      RecordGame game;
      // ReplayNewGame has just set current to the game's first player index.
      game.first = replay.current;
      record->games.push_back(game);
    } else if (move) {
      RecordMove m;
      m.kind = cmd == "drop"   ? kRecordDrop
               : cmd == "use"  ? kRecordUse
               : cmd == "skip" ? kRecordSkip
               : cmd == "leave" ? kRecordLeave
                               : kRecordUndo;
      if (m.kind == kRecordDrop) {
        // ApplyWords already read these words as ints in range through ParseInt, so std::stoi gets
        // the same values.
        m.column = std::stoi(w[1]);
        m.row = std::stoi(w[2]);
      } else if (m.kind == kRecordUse) {
        m.weapon = std::stoi(w[1]);
        m.column = std::stoi(w[2]);
        m.row = std::stoi(w[3]);
      } else if (m.kind == kRecordLeave) {
        m.seat = std::stoi(w[1]);
      }
      // A move before the first game is refused by the replay, so a game is always here to take
      // the move.
      RecordGame& game = record->games.back();
      game.moves.push_back(m);
      // Updated after every move, including undo: an undo after the last move restores the earlier
      // state, so over becomes false again and the winner goes back to 0.
      game.over = replay.over;
      game.winnerSeat = replay.over ? rules::FindWinner(replay.match) : 0;
    }
  }
  if (zeroTail) record->cut = true;
  // A record that passes the no-game check below had a game line, and that line required the other
  // four keys as well.
  for (const char* key : {"version", "date", "mode"}) {
    if (seen.count(key) == 0) {
      return refuse.Say(kFaultMissing, 0, key, std::string("the record has no ") + key + " line");
    }
  }
  if (record->seats.size() < 2) {
    return refuse.Say(kFaultFewSeats, 0, "", "the record names fewer than two seats");
  }
  if (record->games.empty()) {
    return refuse.Say(kFaultNoGame, 0, "", "the record holds no game");
  }
  // The settings are taken from the replay, the values the moves were actually checked against.
  record->screenWidth = replay.screenWidth;
  record->screenHeight = replay.screenHeight;
  record->system = replay.system;
  record->weapons = replay.weapons != 0;
  return true;
}

int RecordMatchWinner(const MatchRecord& record) {
  // Indexed by seat 1-4; entry 0 stays unused.
  int wins[rules::kMaxPlayers + 1] = {0, 0, 0, 0, 0};
  for (const RecordGame& game : record.games) {
    if (game.over && game.winnerSeat >= 1 && game.winnerSeat <= rules::kMaxPlayers) {
      ++wins[game.winnerSeat];
    }
  }
  int best = 0;
  bool tie = false;
  for (int seat = 1; seat <= rules::kMaxPlayers; ++seat) {
    if (wins[seat] == 0) continue;
    // A new leader clears the tie flag. Example: seats 1 and 2 with one win each tie, but seat 3
    // with two wins then becomes best and the result is 3.
    if (best == 0 || wins[seat] > wins[best]) {
      best = seat;
      tie = false;
    } else if (wins[seat] == wins[best]) {
      tie = true;
    }
  }
  return tie ? 0 : best;
}

}  // namespace quarx
