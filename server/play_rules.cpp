// quarx-hiscored: the referee of an online match.
#include "server/play_rules.h"

#include <cstdlib>

#include "game/rules/rules.h"

namespace hiscored {

namespace rules = quarx::rules;

namespace {

// The play screen lays the board out for a 640 x 480 window: 11 x 7.
constexpr int kColumns = 11;
constexpr int kRows = 7;
// A series ends once one seat has this many game wins; Apply checks it after each game that ends
// with a winner.
constexpr int kWinsToTake = 3;

// Scrambles a 64-bit value: a constant is added, then it is xor-shifted and multiplied three
// times, so inputs differing in one bit give unrelated outputs. The same input always gives the
// same output, which NewGame relies on so that every instance draws the same first player.
uint64_t Mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// Splits on the space character only: runs of spaces collapse and leading or trailing spaces
// vanish, so "  drop 3  4 " gives drop, 3, 4. A tab is part of a word, so such a word never
// matches a form.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

// One or two ASCII digits, so 0 to 99 with no sign; "07" reads as 7. On failure `out` is left
// unwritten. Any range tighter than 0-99 is left to the caller or to the rules in Apply.
bool SmallNumber(const std::string& word, int& out) {
  if (word.empty() || word.size() > 2) return false;
  int v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

}  // namespace

// The word is reset first, so a drop keeps weapon -1. Each form is matched by its word count and
// first word: "use 1 5 3" gives weapon 1, column 5, row 3; "leave 2" gives weapon -3 with the seat
// in `column`, 1 to 4 only. Whether a cell is on the board is not checked here; Apply decides.
bool ParseMoveWord(std::string_view text, TMoveWord& move, std::string& error) {
  const std::vector<std::string> w = Words(text);
  move = TMoveWord();
  if (w.size() == 1 && w[0] == "skip") {
    move.weapon = -2;
    return true;
  }
  if (w.size() == 2 && w[0] == "leave" && SmallNumber(w[1], move.column) && move.column >= 1 &&
      move.column <= 4) {
    move.weapon = -3;
    return true;
  }
  if (w.size() == 3 && w[0] == "drop" && SmallNumber(w[1], move.column) &&
      SmallNumber(w[2], move.row)) {
    return true;
  }
  if (w.size() == 4 && w[0] == "use" && SmallNumber(w[1], move.weapon) && move.weapon <= 2 &&
      SmallNumber(w[2], move.column) && SmallNumber(w[3], move.row)) {
    return true;
  }
  error = "move must be \"drop C R\", \"use W C R\" (W 0-2) or \"skip\"";
  return false;
}

// Writes a word back in the form ParseMoveWord reads, with single spaces, so "drop  03 4" is
// stored as "drop 3 4". Any weapon other than -1, -2 or -3 is written as a use.
std::string MoveWordText(const TMoveWord& move) {
  if (move.weapon == -2) return "skip";
  if (move.weapon == -3) return "leave " + std::to_string(move.column);
  if (move.weapon == -1) {
    return "drop " + std::to_string(move.column) + " " + std::to_string(move.row);
  }
  return "use " + std::to_string(move.weapon) + " " + std::to_string(move.column) + " " +
         std::to_string(move.row);
}

// The board is always 11 x 7, and the rules get one player per taken seat. Player index i carries
// setup.players[i].seat, a mapping IndexOf, Score and FirstSeats depend on. Wins and games are
// cleared before game 0 begins.
void TPlayMatch::Begin(const TMatchSetup& setup) {
  setup_ = setup;
  rules::Options options;
  options.movement = setup.system;
  options.weapons = setup.weapons;
  options.columns = kColumns;
  options.rows = kRows;
  rules::InitMatch(match_, options, static_cast<int>(setup.players.size()));
  for (size_t i = 0; i < setup.players.size(); ++i) match_.players[i].seat = setup.players[i].seat;
  over_ = false;
  winner_ = 0;
  for (int& w : wins_) w = 0;
  games_.clear();
  NewGame();
}

// The first player is Mix(seed ^ Mix(game)) modulo the player count. With three players a value of
// 5 gives index 2. An entry of firstSeats for this game overrides the draw, but only when that
// seat is in the match. The chosen index is kept in the game's record.
void TPlayMatch::NewGame() {
  chain_.Clear();
  rules::NewGame(match_, chain_);
  hadChain_ = 0;
  const uint64_t game = games_.size();
  current_ =
      static_cast<int>(Mix(setup_.seed ^ Mix(game)) % static_cast<uint64_t>(match_.playerCount));
  if (game < setup_.firstSeats.size() && IndexOf(setup_.firstSeats[game]) >= 0) {
    current_ = IndexOf(setup_.firstSeats[game]);
  }
  quarx::RecordGame g;
  g.first = current_;
  games_.push_back(g);
}

int TPlayMatch::SeatToMove() const {
  return over_ ? 0 : match_.players[current_].seat;
}

// A linear scan of the players; -1 for a seat without a player, such as an empty one.
int TPlayMatch::IndexOf(int seat) const {
  for (int i = 0; i < match_.playerCount; ++i) {
    if (match_.players[i].seat == seat) return i;
  }
  return -1;
}

int TPlayMatch::Score(int seat) const {
  const int i = IndexOf(seat);
  return i < 0 ? 0 : match_.players[i].matchScore;
}

bool TPlayMatch::InGame(int seat) const {
  const int i = IndexOf(seat);
  return !over_ && i >= 0 && match_.players[i].alive != 0;
}

bool TPlayMatch::Apply(const TMoveWord& move, int* gameWinner) {
  *gameWinner = 0;
  // After the match is over nothing is played; *gameWinner is already 0.
  if (over_) return false;
  int next;
  if (move.weapon == -3) {
    // A seat gone for good: out between moves, its balls off the board; the
    // turn stays where it was unless the leaver was to move.
    if (!InGame(move.column)) return false;
    next = rules::LeaveGame(match_, IndexOf(move.column), current_);
  } else if (move.weapon == -2) {
    // A pass ends the turn as the last move left it (the replay tool's skip).
    next = rules::FinishMove(match_, chain_, current_, hadChain_);
  } else {
    // A refused click still marks the player's last cell: keep the state as
    // it was.
    const rules::Match before = match_;
    const rules::MoveOutcome o =
        rules::PlayMove(match_, chain_, current_, move.weapon, move.column, move.row);
    // The chain is cleared rather than restored, and nothing is recorded for the refused move.
    if (o.result == rules::kMoveIgnored) {
      match_ = before;
      chain_.Clear();
      return false;
    }
    hadChain_ = o.hadChain;
    next = o.next;
  }
  // Each accepted move goes into the current game's record: a leave keeps the seat, the others
  // keep the cell, and only a use keeps a weapon number.
  quarx::RecordMove rm;
  rm.kind = move.weapon == -3   ? quarx::kRecordLeave
            : move.weapon == -2 ? quarx::kRecordSkip
            : move.weapon == -1 ? quarx::kRecordDrop
                                : quarx::kRecordUse;
  rm.weapon = move.weapon >= 0 ? move.weapon : -1;
  if (move.weapon == -3) {
    rm.seat = move.column;
  } else {
    rm.column = move.column;
    rm.row = move.row;
  }
  games_.back().moves.push_back(rm);
  // A next player of 0 or more means the game goes on; a negative one means this move ended it.
  if (next >= 0) {
    current_ = next;
    return true;
  }
  // wins_ is indexed by seat 1 to 4, and slot 0 stays unused. A game without a winner (seat 0)
  // ends even a series.
  const int seat = rules::FindWinner(match_);
  games_.back().over = true;
  games_.back().winnerSeat = seat;
  *gameWinner = seat;
  if (seat >= 1 && seat <= 4) ++wins_[seat];
  // With two wins, a third makes 3, which is not below kWinsToTake, so the match ends with that
  // seat as winner; below it, a new game starts inside this same call.
  if (setup_.series && seat != 0 && wins_[seat] < kWinsToTake) {
    NewGame();
    return true;
  }
  over_ = true;
  winner_ = seat;
  return true;
}

// Seats come from the setup, computers with their strength; the games are copied with every move
// played so far.
quarx::MatchRecord TPlayMatch::Record(const std::string& date) const {
  quarx::MatchRecord r;
  r.date = date;
  r.mode = setup_.series ? "series" : "single";
  for (const TPlayerSeat& p : setup_.players) {
    quarx::RecordSeat s;
    s.seat = p.seat;
    s.computer = p.computer;
    s.name = p.name;
    r.seats.push_back(s);
  }
  r.system = setup_.system;
  r.weapons = setup_.weapons;
  r.games = games_;
  return r;
}

// Each game keeps the index of its first player, turned back into a seat through the players set
// up by Begin.
std::vector<int> TPlayMatch::FirstSeats() const {
  std::vector<int> seats;
  for (const quarx::RecordGame& g : games_) seats.push_back(match_.players[g.first].seat);
  return seats;
}

// The strength is clamped to 1-3, so 0 plays as 1 and 7 as 3. The engine works on this match
// without changing it; a move of any kind but drop or use becomes a skip.
TMoveWord TPlayMatch::ComputerMove(int strength, int moveTimeMs, uint64_t seed) const {
  quarx::ai::Limits limits;
  limits.moveTimeMs = moveTimeMs;
  const quarx::ai::Report report =
      quarx::ai::ChooseMove(match_, current_,
                            static_cast<quarx::ai::Strength>(strength < 1   ? 1
                                                             : strength > 3 ? 3
                                                                            : strength),
                            limits, seed);
  TMoveWord m;
  switch (report.move.kind) {
    case quarx::ai::Move::kDrop:
      m.weapon = -1;
      break;
    case quarx::ai::Move::kUse:
      m.weapon = report.move.weapon;
      break;
    default:
      m.weapon = -2;
      break;
  }
  m.column = report.move.column;
  m.row = report.move.row;
  return m;
}

}  // namespace hiscored
