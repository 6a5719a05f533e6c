// The replay viewer (see replay_viewer.h).
//
// Index:
//   [list]      reading the records' folder, the list's rows and its frames
//   [position]  the rules' position at a move, put on the play screen
//   [playback]  a move played on the screen as the play screen plays it,
//               the controls and the playback's frames
#include "game/play/replay_viewer.h"

#include <algorithm>
#include <cstdio>

#include "game/data/localisation.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/data/options.h"
#include "game/data/record_store.h"
#include "game/data/setup.h"
#include "game/play/board.h"
#include "game/play/chain.h"
#include "game/play/explosions.h"
#include "game/play/move.h"
#include "game/play/player.h"
#include "game/play/winner_banner.h"
#include "game/ui/frame_timer.h"
#include "game/ui/pointer.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/core/string_value.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/input/input.h"

namespace quarx {
namespace {

constexpr int kWhite = vxl::ColourValue(255, 255, 255);
constexpr int kYellow = vxl::ColourValue(255, 255, 0);
constexpr int kMagenta = vxl::ColourValue(255, 0, 255);
constexpr int kRowColour = vxl::ColourValue(48, 48, 48);
constexpr int kBrokenColour = vxl::ColourValue(255, 128, 128);
constexpr int kRowGap = 4;
// The list's font and row gap on a big screen (at least this size).
constexpr int kBigListWidth = 1024;
constexpr int kBigListHeight = 720;
constexpr int kBigRowGap = 10;
// Lines kept free under the list for a message (a broken record's reason).
constexpr int kStatusLines = 3;
// 60ths of a second between two moves at x1, and before the next game.
constexpr double kMovePause = 40;
constexpr double kGamePause = 120;

// Names come from an options file or another machine: control bytes become
// blanks on the screen.
std::string Printable(const std::string& text) {
  // Works on a copy, one byte at a time. Bytes 0x00 to 0x1f and 0x7f become a blank. Bytes from
  // 0x80 up are kept, so multi-byte characters pass through unchanged.
  std::string s = text;
  for (char& c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = ' ';
  }
  return s;
}

// Looks up the record's seat by its seat number, not by its index in `seats`, and returns that
// seat's name made printable. Returns "-" when no seat of the record carries that number.
std::string SeatName(const MatchRecord& r, int seat) {
  for (const RecordSeat& s : r.seats) {
    if (s.seat == seat) return Printable(s.name);
  }
  return "-";
}

// Without localisation the English fallback is returned as it is. With localisation the key is
// looked up and the fallback is not used at all.
vxl::StringValue Words(TLocalisation* loc, const char* key, const char* fallback) {
  if (loc == nullptr) return fallback;
  return Localise(*loc, key);
}

// Progress lines go to standard output and are flushed at once, so a process reading the stream
// sees each line as it happens.
void Say(const std::string& line) {
  std::printf("replays: %s\n", line.c_str());
  std::fflush(stdout);
}

// ---- [list] -----------------------------------------------------------------------------

void ListBar(const TSetup& setup, const vxl::StringValue& backText) {
  // The bar height is the control height rounded down to an even number, plus 8: for example 23
  // gives 22 + 8 = 30. RunReplayViewer computes the same value so its list ends above this bar.
  const int barHeight = pebbl_control_height() / 2 * 2 + 8;
  const int width = setup.screenWidth - 1;
  // The three buttons share the width, each taking a third of it less 4.
  const int buttonWidth = width / 3 - 4;
  // This dialog stays pushed while the list runs. RunReplayViewer pops it before a playback and
  // calls ListBar again afterwards.
  pebbl_push_dialog(0, setup.screenHeight - barHeight, width, barHeight, 0);
  pebbl_button("rpUp", "^", buttonWidth, pebbl_control_height());
  pebbl_button("rpDown", "v", buttonWidth, pebbl_control_height());
  pebbl_button("rpLeave", backText, buttonWidth, pebbl_control_height());
}

// The row's text cut (with "...") to the width the list has.
void FitItem(const TSetup& setup, TextItem& item, int width) {
  // Measures first, so a text that already fits is left whole.
  MeasureTextItem(setup, item);
  if (item.width <= width) return;
  std::string text = item.text.c_str();
  // Each pass cuts to four bytes fewer and adds three dots, so each pass shortens the text by one
  // byte overall: "abcdefgh" becomes "abcd..." and then "abc...". The loop stops when the text
  // fits or only four bytes remain.
  while (text.size() > 4 && item.width > width) {
    text.resize(text.size() - 4);
    text += "...";
    item.text = text.c_str();
    MeasureTextItem(setup, item);
  }
}

// Whether a file name begins with the date stamp the game names records with
// ("YYYY-MM-DD_HH-MM-SS").
bool DatedName(const std::string& name) {
  // A 'd' in the shape accepts any digit 0-9, and every other character must match exactly. Only
  // the first 19 characters are checked, so anything may follow them.
  static const char kShape[] = "dddd-dd-dd_dd-dd-dd";
  const size_t n = sizeof kShape - 1;
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    const bool digit = name[i] >= '0' && name[i] <= '9';
    if (kShape[i] == 'd' ? !digit : name[i] != kShape[i]) return false;
  }
  return true;
}

}  // namespace

// Known mode words map to localised names. With no localisation the raw word itself, such as
// "series", is returned. An unknown mode is shown as stored, made printable.
vxl::StringValue RecordModeText(TLocalisation* loc, const std::string& mode) {
  static const char* const kModes[][2] = {
      {"single", "{{singlegame}}"}, {"series", "{{upto3}}"}, {"league", "{{leaguegame}}"}};
  for (const auto& m : kModes) {
    if (mode == m[0]) return Words(loc, m[1], m[0]);
  }
  return Printable(mode).c_str();
}

// Wraps to at most kStatusLines lines at the screen width less 16 pixels; the viewer reserves
// exactly that many lines above its bar.
std::vector<std::string> ReplayStatusLines(const TSetup& setup, const std::string& text) {
  return WrapText(setup, text, 0, setup.screenWidth - 16, kStatusLines);
}

namespace {

// "%1" in a word replaced by `value` (the first one only).
std::string Fill(const std::string& word, const std::string& value, const char* mark = "%1") {
  // Only the first mark is replaced, and a word without the mark comes back unchanged, so the
  // value is dropped. The `+ 2` skips the mark's length, which is right for both "%1" and "%2".
  const size_t at = word.find(mark);
  if (at == std::string::npos) return word;
  return word.substr(0, at) + value + word.substr(at + 2);
}

}  // namespace

std::string RecordFaultText(TLocalisation* loc, const RecordFault& fault,
                            const std::string& english) {
  // The table is indexed by fault.kind. Entry 0 stands for no fault and has no key, so the
  // entries' order follows the fault kinds' numbering.
  static const char* const kKeys[] = {
      nullptr,           "{{recnumber}}",  "{{recsecondline}}", "{{recbadline}}",
      "{{recversion}}",  "{{reccommand}}", "{{recorder}}",      "{{recseats}}",
      "{{recrefused}}",  "{{recmissing}}", "{{recfewseats}}",   "{{recnogame}}",
      "{{rectoolarge}}", "{{recempty}}",   "{{recbinary}}",     "{{recunreadable}}",
      "{{recboard}}"};
  constexpr int kKinds = static_cast<int>(sizeof kKeys / sizeof kKeys[0]);
  // Returns the reader's English message, made printable, when there is no localisation or when
  // the kind is zero, negative or beyond the table's end.
  if (loc == nullptr || fault.kind <= kFaultNone || fault.kind >= kKinds) {
    return Printable(english);
  }
  // The fault's own word, made printable, fills the %1 of the localised text.
  std::string text = Fill(Localise(*loc, kKeys[fault.kind]).c_str(), Printable(fault.word));
  if (fault.line > 0) {
    const std::string line = Localise(*loc, "{{recline}}").c_str();
    text = Fill(Fill(line, std::to_string(fault.line)), text, "%2");
  }
  return text;
}

ReplayListLayout LayOutReplayList(const TSetup& setup, int top, int bottom,
                                  const std::vector<vxl::StringValue>& rows) {
  ReplayListLayout l;
  const int sw = setup.screenWidth;
  // Big screens (at least 1024 x 720) get font 1 and a row gap of 10. Anything smaller gets font 0
  // and a gap of 4.
  const bool big = sw >= kBigListWidth && setup.screenHeight >= kBigListHeight;
  l.font = big ? 1 : 0;
  TextItem probe;
  // "Ag" is measured to get a row's full height, since it has both a capital and a descender.
  PlainItem(probe, "Ag", l.font, kWhite);
  MeasureTextItem(setup, probe);
  l.rowHeight = probe.height + (big ? kBigRowGap : kRowGap);
  int widest = 0;
  for (const vxl::StringValue& row : rows) {
    PlainItem(probe, row, l.font, kWhite);
    MeasureTextItem(setup, probe);
    widest = std::max(widest, probe.width);
  }
  // The width is the widest row plus 32, kept between half the screen and the screen less 16. For
  // example, on an 800 wide screen a 300 wide row gives 332, which is raised to 400, so x = 200.
  l.width = std::clamp(widest + 32, sw / 2, sw - 16);
  l.x = (sw - l.width) / 2;
  // Counts the rows that fit between top and bottom, but never fewer than one, so paging always
  // moves.
  l.rowsShown = std::max(1, (bottom - top) / l.rowHeight);
  return l;
}

// Rebuilds the list from scratch, goes back to the first page and returns the number of entries.
int LoadReplayList(TReplayViewer& viewer, const std::string& folder, TLocalisation* loc) {
  viewer.entries.clear();
  viewer.top = 0;
  const std::string broken = Words(loc, "{{brokenrecord}}", "This record cannot be read").c_str();
  for (const std::string& file : ListRecordFiles(folder)) {
    ReplayListEntry e;
    e.file = file;
    std::string text;
    // A file is readable only when both reading and parsing succeed. After a failed read, && skips
    // the parse, so the entry keeps that read's error and fault.
    e.readable = ReadRecordFile(folder + "/" + file, &text, &e.error, &e.fault) &&
                 ParseMatchRecord(text, &e.record, &e.error, &e.fault);
    std::string line;
    if (e.readable) {
      const MatchRecord& r = e.record;
      // A readable row shows the date, the mode, the seat names in record order, "> " with the
      // match winner's name, and a mark when the record was cut short.
      line = r.date + "  " + RecordModeText(loc, r.mode).c_str() + "  ";
      for (size_t i = 0; i < r.seats.size(); ++i) {
        line += (i ? ", " : "") + Printable(r.seats[i].name);
      }
      // A winner of 0 means none and shows "-".
      const int winner = RecordMatchWinner(r);
      line += "  > " + (winner ? SeatName(r, winner) : std::string("-"));
      if (r.cut) line += "  (" + std::string(Words(loc, "{{reccutmark}}", "cut short").c_str()) + ")";
    } else {
      // A broken row shows the file name, the general words and the localised reason.
      line = Printable(file) + ": " + broken + " (" + RecordFaultText(loc, e.fault, e.error) + ")";
    }
    e.line = line.c_str();
    viewer.entries.push_back(std::move(e));
  }
  // A broken file may carry any name: it must not push the matches down.
  std::stable_sort(viewer.entries.begin(), viewer.entries.end(),
                   [](const ReplayListEntry& a, const ReplayListEntry& b) {
                     // Sort order: readable before broken, then date-stamped names before others,
                     // then names descending, so the newest stamp comes first among dated names.
                     // stable_sort keeps equal entries in their listing order.
                     if (a.readable != b.readable) return a.readable;
                     const bool da = DatedName(a.file), db = DatedName(b.file);
                     if (da != db) return da;
                     return a.file > b.file;
                   });
  return static_cast<int>(viewer.entries.size());
}

// ---- [position] -------------------------------------------------------------------------

namespace {

// Plays one record line on the replay's rules through the matching Replay call. Every other kind,
// the undo line among them, is played as an undo.
ReplayMove ApplyRecordMove(TReplay& r, const RecordMove& m) {
  switch (m.kind) {
    case kRecordDrop:
      return ReplayDrop(r, m.column, m.row);
    case kRecordUse:
      return ReplayUse(r, m.weapon, m.column, m.row);
    case kRecordSkip:
      return ReplaySkip(r);
    case kRecordLeave:
      return ReplayLeave(r, m.seat);
    default:
      return ReplayUndo(r);
  }
}

// Counts the record lines of a game, undo lines included. Positions run from 0 to this count.
int MovesOf(const TReplayPlayback& p, int game) {
  return static_cast<int>(p.record->games[game].moves.size());
}

// One line with the whole position, for the end-to-end tests to compare with
// quarx-replay.
void LogPosition(const TReplayPlayback& p, const rules::Match& match) {
  // The line holds the game (1-based) and the position in lines, the moves played without undos,
  // and the count of undos just shown. It then lists each cell row by row as
  // owner.count.protectedBy.protectionLeft, and each player's game/match score.
  std::string s = "position game " + std::to_string(p.game + 1) + "/" +
                  std::to_string(p.record->games.size()) + " move " + std::to_string(p.position) +
                  "/" + std::to_string(MovesOf(p, p.game)) + " played " +
                  std::to_string(p.movesPlayed) + "/" + std::to_string(p.movesInGame[p.game]) +
                  " takenback " + std::to_string(p.takenBack) + " cells";
  for (int row = 0; row < match.rows; ++row) {
    for (int column = 0; column < match.columns; ++column) {
      const rules::Cell& c = match.at(column, row);
      s += " " + std::to_string(c.owner) + "." + std::to_string(c.count) + "." +
           std::to_string(c.protectedBy) + "." + std::to_string(c.protectionLeft);
    }
  }
  s += " scores";
  for (int i = 0; i < match.playerCount; ++i) {
    s += " " + std::to_string(match.players[i].gameScore) + "/" +
         std::to_string(match.players[i].matchScore);
  }
  Say(s);
}

}  // namespace

// Replays the whole record once up front and keeps a copy of the replay state at each game's
// start. Any later position then costs only that game's moves from its start.
bool OpenPlayback(TReplayPlayback& p, const MatchRecord& record, const TBoard& board,
                  std::string* error) {
  // Starts a fresh playback. The record is held by pointer, so it must outlive the playback;
  // RunReplayViewer passes a record held in the viewer's list.
  p = TReplayPlayback();
  p.record = &record;
  TReplay r;
  r.screenWidth = record.screenWidth;
  r.screenHeight = record.screenHeight;
  r.playerCount = static_cast<int>(record.seats.size());
  r.system = record.system;
  r.weapons = record.weapons ? 1 : 0;
  for (const RecordSeat& s : record.seats) r.seats.push_back(s.seat);
  for (const RecordGame& g : record.games) {
    ReplayNewGame(r, g.first);
    p.gameStarts.push_back(r);
    for (const RecordMove& m : g.moves) ApplyRecordMove(r, m);
    // The played count takes every line except undos: drop, drop, undo, drop gives 3 of 4 lines.
    int played = 0;
    for (const RecordMove& m : g.moves) played += m.kind == kRecordUndo ? 0 : 1;
    p.movesInGame.push_back(played);
  }
  // A record without games has nothing to show and is refused.
  if (p.gameStarts.empty()) {
    *error = "the record holds no game";
    return false;
  }
  // The board the record ends on must have the play screen's columns and rows. The error text
  // names both sizes for the status line.
  if (r.match.columns != board.columns || r.match.rows != board.rows) {
    *error = "the record's board is " + std::to_string(r.match.columns) + " x " +
             std::to_string(r.match.rows) + ", this screen's " + std::to_string(board.columns) +
             " x " + std::to_string(board.rows);
    return false;
  }
  return true;
}

namespace {

// True only for an existing undo line. Indexes outside the game, such as -1 before the first move,
// give false, so callers may probe past either end.
bool IsUndo(const TReplayPlayback& p, int game, int k) {
  const std::vector<RecordMove>& moves = p.record->games[game].moves;
  return k >= 0 && k < static_cast<int>(moves.size()) && moves[k].kind == kRecordUndo;
}

// A position between two undo lines is inside one take-back: no stop there.
bool InsideTakeBack(const TReplayPlayback& p, int game, int position) {
  return IsUndo(p, game, position - 1) && IsUndo(p, game, position);
}

}  // namespace

// Finds the next stop after `position`, never past the game's end. In the example above, a step
// from 1 lands on 2, which is inside the take-back, so it goes on to 3.
int NextPlaybackStop(const TReplayPlayback& p, int game, int position) {
  const int end = MovesOf(p, game);
  int q = std::min(position + 1, end);
  while (q < end && InsideTakeBack(p, game, q)) ++q;
  return q;
}

// Finds the stop before `position`, never below 0, stepping over positions inside a take-back in
// the same way.
int PreviousPlaybackStop(const TReplayPlayback& p, int game, int position) {
  int q = std::max(position - 1, 0);
  while (q > 0 && InsideTakeBack(p, game, q)) --q;
  return q;
}

// Rebuilds the replay at a position from the game's start copy. Game and position are both clamped
// into range, and the clamped position is returned so the caller stores what was really reached.
int PlaybackPosition(const TReplayPlayback& p, int game, int position, TReplay* out) {
  game = std::clamp(game, 0, static_cast<int>(p.gameStarts.size()) - 1);
  position = std::clamp(position, 0, MovesOf(p, game));
  *out = p.gameStarts[game];
  const std::vector<RecordMove>& moves = p.record->games[game].moves;
  for (int k = 0; k < position; ++k) ApplyRecordMove(*out, moves[k]);
  return position;
}

// Replaces the players with one per record seat, in record order, so player index i matches the
// rules' player i as ShowPlaybackPosition reads them. `m` is const but its members are references,
// so the players behind it do change.
void CreateRecordPlayers(const MatchRecord& record, const MatchRecords& m) {
  m.players = vxl::ArrayValue<TPlayer>();
  for (const RecordSeat& s : record.seats) {
    const int index = m.players.Count();
    m.players.Push(CreatePlayer(m.setup, s.seat, index, vxl::StringValue(s.name.c_str())));
    m.players[index].computer = s.computer;
  }
}

namespace {

// At a game's end its winner is shown as the play screen shows it; anywhere
// else nothing.
void ShowGameEnd(TReplayPlayback& p, const MatchRecords& m) {
  // A winner is looked for only when the game is over (current below 0); a seat of 0 means no
  // banner.
  const int seat = p.current < 0 ? rules::FindWinner(m.board.match) : 0;
  // When the seat matches the banner already on show, nothing is done, so steps within a finished
  // game neither rebuild nor log the banner again.
  if (seat == p.banner.seat) return;
  p.banner = TWinnerBanner();
  if (seat == 0) return;
  PrepareWinnerBanner(p.banner, m.players, m.setup, m.localisation, seat);
  Say("winner seat " + std::to_string(seat) + " " + std::string(p.banner.textItem.text.c_str()));
}

}  // namespace

// Shows a position at once: the replay is rebuilt from the game's start, the board and panels are
// set from it, and any animation is dropped. Every jump, whether start, end, step back or game
// change, goes through here.
void ShowPlaybackPosition(TReplayPlayback& p, const MatchRecords& m, int game, int position) {
  TReplay r;
  p.game = std::clamp(game, 0, static_cast<int>(p.gameStarts.size()) - 1);
  p.position = PlaybackPosition(p, p.game, position, &r);
  p.animating = false;
  p.chainCredit = 0;
  p.hadChain = r.hadChain;
  // A finished game has no current player, marked by -1. This stops StartNextMove from playing
  // lines and lets ShowGameEnd look for a winner.
  p.current = r.over ? -1 : r.current;
  p.wait = kMovePause;
  p.movesPlayed = 0;
  // Counts the moves played up to here without undo lines, to match movesInGame.
  for (int k = 0; k < p.position; ++k) p.movesPlayed += IsUndo(p, p.game, k) ? 0 : 1;
  // The undo lines right before the position: the take-back just shown.
  p.takenBack = 0;
  while (IsUndo(p, p.game, p.position - 1 - p.takenBack)) ++p.takenBack;
  // When the last line before the position is a leave, the seat that left is named in the status
  // line; otherwise the note is cleared.
  p.leftSeat = 0;
  if (p.position > 0) {
    const RecordMove& last = p.record->games[p.game].moves[p.position - 1];
    if (last.kind == kRecordLeave) p.leftSeat = last.seat;
  }
  // The board: the rules' cells, every view record fresh, balls shown at
  // once (no grow-in), the protections' marks.
  TBoard& board = m.board;
  // The board view is reset and the rules' match is replaced wholesale by the replay's. Only the
  // column and row options stay the screen's own.
  ResetBoard(board);
  const rules::Options options = board.match.options;
  board.match = r.match;
  board.match.options.columns = options.columns;
  board.match.options.rows = options.rows;
  for (int row = 0; row < board.rows; ++row) {
    for (int column = 0; column < board.columns; ++column) {
      const rules::Cell& c = board.match.at(column, row);
      if (c.count > 0) {
        ShowNewBall(board, column, row);
        board.cells(column, row).ballAlpha = 0;
      }
      // A protection mark is drawn only when the protector's index names an existing player, whose
      // protection sprite gives the seat's picture.
      if (c.protectedBy != 0 && c.protectorIndex >= 0 && c.protectorIndex < m.players.Count()) {
        ShowProtection(board, column, row, m.players[c.protectorIndex].protectionSprite);
      }
    }
  }
  // The panels: scores, balls, who is out, the weapons' uses.
  for (int i = 0; i < m.players.Count() && i < r.match.playerCount; ++i) {
    TPlayer& pl = m.players[i];
    const rules::PlayerState& s = r.match.players[i];
    ResetPlayer(pl, m.setup);
    // ResetPlayer leaves matchScore alone, and AddScore adds to both scores. So matchScore first
    // gets the total before this game: with match 30 and game 12 it is set to 18, then both are
    // raised by 12, to 30 and 12.
    pl.matchScore = s.matchScore - s.gameScore;
    AddScore(pl, m.setup, s.gameScore);
    AddBalls(pl, m.setup, s.balls);
    // Eliminate acts only on a player with no balls, which AddBalls has just set.
    if (!s.alive) Eliminate(pl);
    // Weapon uses are copied for as many weapons as both the rules and the panel have.
    for (int w = 0; w < rules::kWeaponCount && w < pl.weapons.Count(); ++w) {
      pl.weapons[w].usesLeft = s.usesLeft[w];
    }
  }
  ShowGameEnd(p, m);
  LogPosition(p, board.match);
}

// The speed index 0-3 stands for x1/2, x1, x2 and x4. Out-of-range indexes are clamped, so 7 reads
// as x4.
double PlaybackSpeed(int index) {
  static const double kSpeeds[] = {0.5, 1, 2, 4};
  return kSpeeds[std::clamp(index, 0, 3)];
}

const char* PlaybackSpeedLabel(int index) {
  static const char* const kLabels[] = {"x1/2", "x1", "x2", "x4"};
  return kLabels[std::clamp(index, 0, 3)];
}

// ---- [playback] -------------------------------------------------------------------------

PlaybackTexts LoadPlaybackTexts(TLocalisation& loc) {
  PlaybackTexts t;
  t.play = Localise(loc, "{{play}}");
  t.pause = Localise(loc, "{{pause}}");
  t.list = Localise(loc, "{{rplist}}");
  t.game = Localise(loc, "{{replaygame}}");
  t.move = Localise(loc, "{{replaymove}}");
  t.start = Localise(loc, "{{rpstart}}");
  t.stepBack = Localise(loc, "{{rpstepback}}");
  t.step = Localise(loc, "{{rpstep}}");
  t.end = Localise(loc, "{{rpend}}");
  t.previousGame = Localise(loc, "{{rpprevgame}}");
  t.nextGame = Localise(loc, "{{rpnextgame}}");
  t.speed = Localise(loc, "{{rpspeed}}");
  t.takenBack = Localise(loc, "{{movetakenback}}");
  t.takenBackMany = Localise(loc, "{{movestakenback}}");
  t.cut = Localise(loc, "{{reccut}}");
  t.seatLeft = Localise(loc, "{{onlineseatleft}}");
  return t;
}

namespace {

// The buttons in bar order: id and caption. The transport buttons keep their
// signs beside the word, so they read as they do on any player.
struct BarButton {
  const char* id;
  vxl::StringValue text;
};

// For example, the speed word, a space and "x2".
vxl::StringValue SpeedCaption(const PlaybackTexts& t, int speed) {
  return t.speed + " " + PlaybackSpeedLabel(speed);
}

std::vector<BarButton> BarButtons(const PlaybackTexts& t, const TReplayPlayback& p) {
  return {{"rpStart", "|< " + t.start},
          {"rpBack", "< " + t.stepBack},
          {"rpPlay", p.playing ? t.pause : t.play},
          {"rpStep", t.step + " >"},
          {"rpEnd", t.end + " >|"},
          {"rpPrevGame", t.previousGame},
          {"rpNextGame", t.nextGame},
          {"rpSpeed", SpeedCaption(t, p.speed)},
          {"rpList", t.list}};
}

constexpr int kBarSpacing = 2;  // the toolkit's gap between two widgets
// The room a caption needs around its text inside a button.
constexpr int kCaptionMargin = 8;

}  // namespace

PlaybackBarLayout LayOutPlaybackBar(const TSetup& setup, const TBoard& board,
                                    const PlaybackTexts& t) {
  PlaybackBarLayout b;
  TReplayPlayback probe;
  int widest = 0;
  for (const BarButton& button : BarButtons(t, probe)) {
    widest = std::max(widest, pebbl_text_width(button.text));
  }
  // Pause and the x1/2 speed caption are measured too, so the width fits whichever caption a
  // button shows later.
  widest = std::max({widest, pebbl_text_width(t.pause), pebbl_text_width(SpeedCaption(t, 0))});
  b.width = setup.screenWidth - 8;
  b.x = 4;
  // Nine buttons, as BarButtons lists them.
  const int count = 9;
  // One row when every caption fits, else the fewest rows that fit them.
  for (int columns : {9, 5, 3, 2, 1}) {
    b.columns = columns;
    // The bar less 8 and the gaps between columns, shared out: 792 wide with 5 columns gives (792
    // - 8 - 8) / 5 = 155.
    b.buttonWidth = (b.width - 8 - (columns - 1) * kBarSpacing) / columns;
    if (widest + kCaptionMargin <= b.buttonWidth) break;
  }
  // Rows are rounded up: 9 buttons at 5 per row need 2 rows, and at 2 per row they need 5.
  const int rows = (count + b.columns - 1) / b.columns;
  b.height = rows * (pebbl_control_height() + kBarSpacing) + 4;
  // The bar sits at the screen's bottom, one pixel above the edge.
  b.y = setup.screenHeight - b.height - 1;
  (void)board;
  return b;
}

// Pushes the playback bar's dialog; RunPlayback pops it when it ends.
void OpenPlaybackBar(const MatchRecords& m, const PlaybackTexts& t, const TReplayPlayback& p) {
  const PlaybackBarLayout b = LayOutPlaybackBar(m.setup, m.board, t);
  pebbl_push_dialog(b.x, b.y, b.width, b.height, 0);
  // No tool texts: the words are on the buttons, and a tip would cover the
  // line under the board (the move counter, a take-back's caption).
  for (const BarButton& button : BarButtons(t, p)) {
    pebbl_button(button.id, button.text, b.buttonWidth, pebbl_control_height());
  }
  UpdatePlaybackButtons(p);
}

// The previous-game button works only after the first game, and next-game only before the last.
// RunPlayback sets both every frame.
void UpdatePlaybackButtons(const TReplayPlayback& p) {
  const int games = static_cast<int>(p.gameStarts.size());
  const bool open[2] = {p.game > 0, p.game + 1 < games};
  const char* const ids[2] = {"rpPrevGame", "rpNextGame"};
  for (int k = 0; k < 2; ++k) {
    pebbl_set(ids[k], "READONLY", open[k] ? "0" : "1");
    // A read-only button is not handled any more, so the click that took
    // the playback to the first or last game would stay set: clear it.
    if (!open[k]) pebbl_set(ids[k], "CLICKED", "0");
  }
}

// The line shows the game as a 1-based number of the total, the played moves of the game's total,
// and the speed label. At most one note follows: a take-back (one, or a count filled into %1),
// otherwise a seat that left.
std::string PlaybackStatus(const TReplayPlayback& p, const PlaybackTexts& t) {
  std::string line = std::string(t.game.c_str()) + " " + std::to_string(p.game + 1) + "/" +
                     std::to_string(p.gameStarts.size()) + "  " + t.move.c_str() + " " +
                     std::to_string(p.movesPlayed) + "/" +
                     std::to_string(p.movesInGame.empty() ? 0 : p.movesInGame[p.game]) + "  " +
                     PlaybackSpeedLabel(p.speed);
  if (p.takenBack == 1) {
    line += std::string("  - ") + t.takenBack.c_str();
  } else if (p.takenBack > 1) {
    line += "  - " + Fill(t.takenBackMany.c_str(), std::to_string(p.takenBack));
  } else if (p.leftSeat != 0) {
    std::string name = "?";
    for (const RecordSeat& s : p.record->seats) {
      // The last seat entry with that number wins; "?" stays when none matches.
      if (s.seat == p.leftSeat) name = s.name;
    }
    line += "  - " + Fill(t.seatLeft.c_str(), name);
  }
  return line;
}

namespace {

// The end of the move on show: the rules' end of a move on the screen.
void EndShownMove(TReplayPlayback& p, const MatchRecords& m) {
  p.animating = false;
  // FinishMove takes the seat that moved and whether a chain ran, and returns the next current
  // player. The position then moves past this line.
  p.current = FinishMove(m.screen, p.moveCurrent, p.hadChain);
  ++p.position;
  ++p.movesPlayed;
  p.takenBack = 0;
  p.leftSeat = 0;
  // A new pause starts before the next move. ShowGameEnd puts up the banner when this move ended
  // the game.
  p.wait = kMovePause;
  ShowGameEnd(p, m);
  LogPosition(p, m.board.match);
}

// Starts the next step of the game on the screen: a move (its chain then
// unfolds frame by frame), or a take-back, shown at once as the game showed it.
void StartNextMove(TReplayPlayback& p, const MatchRecords& m) {
  // Does nothing at the game's end.
  if (p.position >= MovesOf(p, p.game)) return;
  const RecordMove& move = p.record->games[p.game].moves[p.position];
  if (move.kind == kRecordUndo) {
    // An undo jumps to the next stop, so a run of undo lines is shown as one take-back. The count
    // logged is the one ShowPlaybackPosition worked out.
    ShowPlaybackPosition(p, m, p.game, NextPlaybackStop(p, p.game, p.position));
    Say("taken back " + std::to_string(p.takenBack));
    return;
  }
  if (move.kind == kRecordLeave) {
    ShowPlaybackPosition(p, m, p.game, p.position + 1);
    Say("left seat " + std::to_string(move.seat));
    return;
  }
  // With no current player (game over), play and skip lines are not shown.
  if (p.current < 0) return;
  // Kept for EndShownMove, since the current player changes when the move ends.
  p.moveCurrent = p.current;
  if (move.kind == kRecordSkip) {
    EndShownMove(p, m);
    return;
  }
  TPlayer& player = m.players[p.current];
  // As the clicks would: the weapon's icon, then the cell.
  player.selectedWeapon = move.kind == kRecordUse ? move.weapon : -1;
  const int result = PlayCell(m.screen, p.current, move.column, move.row);
  player.selectedWeapon = -1;
  if (result == kMoveIgnored) {
    // The reader has played every move already; should the screen disagree,
    // the rules' own position is shown.
    ShowPlaybackPosition(p, m, p.game, p.position + 1);
    return;
  }
  // From here the move animates: RunPlayback calls StepShownChain each frame until the chain's
  // queue is empty.
  p.hadChain = 0;
  p.chainCredit = 0;
  p.animating = true;
}

// Serves the chain on show by time, as the play screen does, times the speed.
void StepShownChain(TReplayPlayback& p, const MatchRecords& m, double speedFactor) {
  // An empty queue means there is no chain to show, so the move ends at once.
  if (m.board.chain.queue.empty()) {
    EndShownMove(p, m);
    return;
  }
  // The credit counts chain steps as the frame factor times the speed. With a factor of 1, x4 adds
  // 4 steps a frame, and x1/2 adds 0.5, so a step falls every second frame.
  p.chainCredit += speedFactor * PlaybackSpeed(p.speed);
  while (p.animating && p.chainCredit >= 1.0) {
    p.chainCredit -= 1.0;
    // A nonzero result marks that a chain ran. Zero ends the move, which also clears animating and
    // stops the loop.
    if (StepQueue(m.screen) != 0) {
      p.hadChain = 1;
    } else {
      EndShownMove(p, m);
    }
  }
  // Leftover credit is capped at 0.5, so a slow frame or a move's end does not carry a burst of
  // steps into the next move.
  p.chainCredit = std::min(p.chainCredit, 0.5);
}

// Reads the toolkit's CLICKED flag for a widget id; nonzero means clicked.
bool Clicked(const char* id) {
  return pebbl_get(id, "CLICKED") != 0;
}

}  // namespace

// While a move animates, forward finishes it at once by showing the position after it. Otherwise
// the next line starts as it would in play.
void StepPlaybackForward(TReplayPlayback& p, const MatchRecords& m) {
  if (p.animating) {
    ShowPlaybackPosition(p, m, p.game, p.position + 1);
  } else {
    StartNextMove(p, m);
  }
}

void StepPlaybackBack(TReplayPlayback& p, const MatchRecords& m) {
  // A move on show is not counted yet: back is the position before it.
  ShowPlaybackPosition(p, m, p.game,
                       p.animating ? p.position : PreviousPlaybackStop(p, p.game, p.position));
}

namespace {

// The play button's caption follows the state, reading pause while playing.
void SetPlaying(TReplayPlayback& p, const PlaybackTexts& t, bool playing) {
  p.playing = playing;
  pebbl_set("rpPlay", "TEXT", playing ? t.pause : t.play);
  Say(playing ? "playing" : "paused");
}

// A text centred on the screen at `y`.
void DrawCentred(TSetup& setup, TextItem& item, const std::string& text, int colour, int y) {
  // Always font 0. The item is reused from frame to frame and measured again for each new text.
  PlainItem(item, text.c_str(), 0, colour);
  MeasureTextItem(setup, item);
  item.x = (setup.screenWidth - item.width) / 2;
  item.y = y;
  DrawTextItem(setup, item, 0, 0);
}

// Plays one record back until "back" (or Escape).
void RunPlayback(TReplayPlayback& p, const MatchRecords& m, const PlaybackTexts& t) {
  TSetup& setup = m.setup;
  // The pointer is reset, the bar opened and game 1 shown from its start, all before the first
  // frame.
  ResetPointer(m.pointer, -1, -1, 0);
  OpenPlaybackBar(m, t, p);
  ShowPlaybackPosition(p, m, 0, 0);
  if (p.record->cut) Say("cut " + std::to_string(p.record->cutLine));
  TextItem status, cutNote;
  // The frame timer's factor for the time since the last tick. Both the board's drawing and the
  // playback's timing use it.
  double speedFactor = TickFrameTimer(FrameTimer());
  for (;;) {
    vxl::SetSmoothing(0);
    DrawBoard(m.board, setup, speedFactor);
    // The highlight goes to the current player's seat, or to 0, which matches no panel, when the
    // game is over.
    const int seat =
        p.current >= 0 && p.current < m.players.Count() ? m.players[p.current].seat : 0;
    // The panels' menu sign opens nothing here: the panels go without it.
    for (int k = 0; k < m.players.Count(); ++k) {
      DrawPanel(setup, m.players[k], seat, m.options, false);
    }
    // The winner banner stays hidden while a move animates.
    if (!p.animating) DrawWinnerBanner(p.banner, setup);
    // The status line sits just under the board, magenta when it carries a take-back or left-seat
    // note and yellow otherwise. The cut note goes one line lower.
    const int statusY = m.board.originY + m.board.boardHeight + 2;
    DrawCentred(setup, status, PlaybackStatus(p, t), p.takenBack > 0 || p.leftSeat != 0 ? kMagenta : kYellow,
                statusY);
    if (p.record->cut) {
      DrawCentred(setup, cutNote, t.cut.c_str(), kBrokenColour, statusY + status.height);
    }
    // Button states are refreshed every frame, since several controls change the game.
    UpdatePlaybackButtons(p);
    UseFixedFont(setup, 0);
    pebbl_show(0);
    DrawPointer(m.pointer);
    vxl::ShowScreen();
    UpdatePointer(m.pointer);
    speedFactor = TickFrameTimer(FrameTimer());

    // Input is read after the frame is shown. Only one button is handled per frame, in this order.
    const int games = static_cast<int>(p.gameStarts.size());
    // The list button or Escape ends the playback.
    if (Clicked("rpList") || vxl::KeyPressed(vxl::kKeyEscape)) break;
    if (Clicked("rpPlay")) {
      SetPlaying(p, t, !p.playing);
    } else if (Clicked("rpStart")) {
      ShowPlaybackPosition(p, m, p.game, 0);
    } else if (Clicked("rpBack")) {
      // Stepping by hand first stops automatic play.
      if (p.playing) SetPlaying(p, t, false);
      StepPlaybackBack(p, m);
    } else if (Clicked("rpStep")) {
      if (p.playing) SetPlaying(p, t, false);
      StepPlaybackForward(p, m);
    } else if (Clicked("rpEnd")) {
      ShowPlaybackPosition(p, m, p.game, MovesOf(p, p.game));
    } else if (Clicked("rpPrevGame")) {
      // ShowPlaybackPosition clamps the game, so previous on the first game, or next on the last,
      // stays on the same game.
      ShowPlaybackPosition(p, m, p.game - 1, 0);
    } else if (Clicked("rpNextGame")) {
      ShowPlaybackPosition(p, m, p.game + 1, 0);
    } else if (Clicked("rpSpeed")) {
      // The speed cycles x1/2, x1, x2, x4 and then back to x1/2.
      p.speed = (p.speed + 1) % 4;
      pebbl_set("rpSpeed", "TEXT", SpeedCaption(t, p.speed));
      Say(std::string("speed ") + PlaybackSpeedLabel(p.speed));
    }

    // An animating move runs its chain. Otherwise, while playing, the pause counts down at the
    // chosen speed.
    if (p.animating) {
      StepShownChain(p, m, speedFactor);
    } else if (p.playing) {
      p.wait -= speedFactor * PlaybackSpeed(p.speed);
      if (p.wait <= 0) {
        // A next line starts when there is one and a player is to move, or when that line is an
        // undo, which may follow a game that is already over.
        if (p.position < MovesOf(p, p.game) && (p.current >= 0 || IsUndo(p, p.game, p.position))) {
          StartNextMove(p, m);
        } else if (p.game + 1 < games) {
          // The game is over and more games follow, so the pause runs on down to kMovePause -
          // kGamePause = 40 - 120 = -80. The next game therefore starts 120 sixtieths after the
          // last position instead of 40.
          if (p.wait <= kMovePause - kGamePause) ShowPlaybackPosition(p, m, p.game + 1, 0);
        } else {
          // When the last game is done, playing stops.
          SetPlaying(p, t, false);
        }
      }
    }
  }
  // On leaving, the bar is popped, the bursts and ring pictures are cleared, and every effect from
  // the first ball to the burst is stopped, so nothing carries over into the list.
  pebbl_pop_dialog();
  ClearBursts(m.board);
  ReleaseRingPictures();
  for (int effect = kEffectFirstBall; effect <= kEffectBurst; ++effect) StopEffect(setup, effect);
}

}  // namespace

namespace {

// The status message, wrapped to the screen and centred line by line.
void SetStatus(TReplayViewer& viewer, const TSetup& setup, const std::string& text, int colour) {
  // Replaces any earlier message. Each line is centred on its own, and its y is set when it is
  // drawn.
  viewer.statusLines.clear();
  for (const std::string& line : ReplayStatusLines(setup, text)) {
    TextItem item;
    PlainItem(item, line.c_str(), 0, colour);
    MeasureTextItem(setup, item);
    item.x = (setup.screenWidth - item.width) / 2;
    viewer.statusLines.push_back(item);
    Say("status " + line);
  }
}

}  // namespace

// Runs the records list until back or Escape. A click on a row opens its playback; a broken
// record, or a board of another size, shows its reason under the list.
void RunReplayViewer(const MatchRecords& m) {
  TSetup& setup = m.setup;
  TReplayViewer viewer;
  TLocalisation* loc = &m.localisation;
  const PlaybackTexts texts = LoadPlaybackTexts(*loc);
  const vxl::StringValue back = Localise(*loc, "{{back}}");
  // The folder is read once here and not read again while the viewer runs.
  const int count = LoadReplayList(viewer, RecordsFolder(setup), loc);
  Say("list " + std::to_string(count));
  for (int i = 0; i < count; ++i)
    Say("entry " + std::to_string(i) + " " + viewer.entries[i].line.c_str());

  const int sw = setup.screenWidth, sh = setup.screenHeight;
  PlainItem(viewer.titleItem, Localise(*loc, "{{recordedmatches}}"), 3, kMagenta);
  MeasureTextItem(setup, viewer.titleItem);
  viewer.titleItem.x = (sw - viewer.titleItem.width) / 2;
  viewer.titleItem.y = 4;
  // The same bar height ListBar uses.
  const int barHeight = pebbl_control_height() / 2 * 2 + 8;
  viewer.listY = static_cast<int>(viewer.titleItem.y) + viewer.titleItem.height + 8;
  // The status lines (a broken record's message) sit above the bar, in the
  // small font whatever the list's.
  TextItem probe;
  PlainItem(probe, "Ag", 0, kWhite);
  MeasureTextItem(setup, probe);
  const int statusHeight = probe.height + kRowGap;
  // The list ends at the screen height less the bar, room for kStatusLines status lines, and one
  // more gap.
  const int listBottom = sh - barHeight - kStatusLines * statusHeight - kRowGap;
  // The column is as wide as the matches need; a broken file's long message
  // is cut to it rather than stretching it over the screen.
  std::vector<vxl::StringValue> lines;
  for (const ReplayListEntry& e : viewer.entries) {
    if (e.readable) lines.push_back(e.line);
  }
  // Only when no record is readable do the broken lines decide the width.
  if (lines.empty()) {
    for (const ReplayListEntry& e : viewer.entries) lines.push_back(e.line);
  }
  viewer.layout = LayOutReplayList(setup, viewer.listY, listBottom, lines);
  const ReplayListLayout& layout = viewer.layout;
  viewer.rowHeight = layout.rowHeight;
  viewer.rowsShown = layout.rowsShown;
  // The spare height of a row, that is, the row height less the font's height. Rows are drawn
  // gap/2 lower so the text sits centred.
  const int gap = layout.rowHeight - [&] {
    TextItem font;
    PlainItem(font, "Ag", layout.font, kWhite);
    MeasureTextItem(setup, font);
    return font.height;
  }();
  std::vector<TextItem> rows(viewer.entries.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    PlainItem(rows[i], viewer.entries[i].line, layout.font,
              viewer.entries[i].readable ? kWhite : kBrokenColour);
    // Rows are cut to the column width less 16, leaving room for the 8 pixel indent they are drawn
    // with.
    FitItem(setup, rows[i], layout.width - 16);
  }
  Say("rows " + std::to_string(viewer.listY) + " " + std::to_string(viewer.rowHeight) + " " +
      std::to_string(viewer.rowsShown) + " " + std::to_string(layout.x) + " " +
      std::to_string(layout.width) + " " + std::to_string(layout.font));
  // The status lines start half a gap under the list.
  const int statusY = listBottom + kRowGap / 2;
  // An empty folder shows its message at once.
  if (count == 0) SetStatus(viewer, setup, Localise(*loc, "{{norecords}}").c_str(), kYellow);

  // The general pointer picture, set again after each playback.
  SpriteSlotId pointerSprite = SlotOf(setup, kSpriteGeneralPointer);
  SetPointerSprite(m.pointer, pointerSprite, -1);
  ResetPointer(m.pointer, -1, -1, 0);
  ListBar(setup, back);
  TickFrameTimer(FrameTimer());
  for (;;) {
    vxl::SetViewport(0, 0, 0, 0);
    DrawTextItem(setup, viewer.titleItem, 0, 0);
    vxl::SetAlphaMode(0);
    vxl::DrawLine(0, viewer.listY - 2, sw - 1, viewer.listY - 2, kYellow);
    const int px = PointerX(m.pointer), py = PointerY(m.pointer);
    int hovered = -1;
    // Draws the page from `top`. The row under the pointer becomes the hovered one and gets a half
    // transparent backing.
    for (int k = 0; k < viewer.rowsShown; ++k) {
      const int i = viewer.top + k;
      if (i >= count) break;
      const int y = viewer.listY + k * viewer.rowHeight;
      if (py >= y && py < y + viewer.rowHeight && px >= layout.x &&
          px < layout.x + layout.width) {
        hovered = i;
        vxl::SetAlphaMode(-0.5);
        vxl::DrawRectangle(layout.x, y, layout.width, viewer.rowHeight, kRowColour);
        vxl::SetAlphaMode(0);
      }
      DrawTextItem(setup, rows[i], layout.x + 8, y + gap / 2);
    }
    for (size_t k = 0; k < viewer.statusLines.size(); ++k) {
      DrawTextItem(setup, viewer.statusLines[k], 0,
                   statusY + static_cast<int>(k) * statusHeight);
    }
    vxl::SetAlphaMode(-1);
    UseFixedFont(setup, 0);
    pebbl_show(0);
    DrawPointer(m.pointer);
    vxl::ShowScreen();
    UpdatePointer(m.pointer);
    TickFrameTimer(FrameTimer());

    // Handling order: leave first, then paging, then a click on a hovered row.
    if (Clicked("rpLeave") || vxl::KeyPressed(vxl::kKeyEscape)) break;
    if (Clicked("rpUp")) {
      // Moves up one page, never above the first row.
      viewer.top = std::max(0, viewer.top - viewer.rowsShown);
      Say("top " + std::to_string(viewer.top));
    } else if (Clicked("rpDown")) {
      // Moves down only while entries lie beyond this page, so the last page is never empty.
      if (viewer.top + viewer.rowsShown < count) viewer.top += viewer.rowsShown;
      Say("top " + std::to_string(viewer.top));
    } else if (hovered >= 0 && PointerClicked(m.pointer, 0)) {
      // The error and fault are copied, so a refusal by OpenPlayback can be reported without
      // changing the entry.
      ReplayListEntry& e = viewer.entries[hovered];
      std::string error = e.error;
      RecordFault fault = e.fault;
      TReplayPlayback playback;
      if (e.readable && OpenPlayback(playback, e.record, m.board, &error)) {
        Say("open " + std::to_string(hovered) + " " + e.file);
        viewer.statusLines.clear();
        // The list bar is popped so the playback bar is the only dialog open; it is pushed again
        // afterwards.
        pebbl_pop_dialog();
        // The panels show the record's options: weapons when it had them.
        TUserOptions shown = m.options;
        shown.allowWeaponry = e.record.weapons ? 1 : 0;
        // Both bundles carry the same references as `m`, except that the options are a copy with
        // the record's weapons setting.
        const PlayScreen screen{m.board, m.players, m.setup, shown, m.localisation, m.pointer};
        const MatchRecords recordRecords{m.board, m.players,      m.league,  m.series, m.setup,
                                         shown,   m.localisation, m.pointer, m.query,  screen};
        // The record's seats become the players for the playback. Afterwards the players are
        // cleared and the movement system goes back to the user's option.
        CreateRecordPlayers(e.record, recordRecords);
        SetMovementSystem(m.board, e.record.system);
        RunPlayback(playback, recordRecords, texts);
        m.players = vxl::ArrayValue<TPlayer>();
        SetMovementSystem(m.board, m.options.movementSystem);
        SetPointerSprite(m.pointer, pointerSprite, -1);
        ResetPointer(m.pointer, -1, -1, 0);
        ListBar(setup, back);
        Say("list " + std::to_string(count));
      } else {
        // A readable record the play screen cannot take has a board of
        // another shape.
        if (e.readable) fault = RecordFault{kFaultBoard, 0, ""};
        SetStatus(viewer, setup,
                  Printable(e.file) + ": " + Words(loc, "{{brokenrecord}}", "").c_str() + " (" +
                      RecordFaultText(loc, fault, error) + ")",
                  kYellow);
        Say("broken " + std::to_string(hovered) + " " + error);
      }
    }
  }
  pebbl_pop_dialog();
}

}  // namespace quarx
