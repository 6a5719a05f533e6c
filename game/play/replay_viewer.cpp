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
// Lines kept free under the list for a message (a broken record's reason).
constexpr int kStatusLines = 3;
// 60ths of a second between two moves at x1, and before the next game.
constexpr double kMovePause = 40;
constexpr double kGamePause = 120;

// Names come from an options file or another machine: control bytes become
// blanks on the screen.
std::string Printable(const std::string& text) {
  std::string s = text;
  for (char& c : s) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = ' ';
  }
  return s;
}

std::string SeatName(const MatchRecord& r, int seat) {
  for (const RecordSeat& s : r.seats) {
    if (s.seat == seat) return Printable(s.name);
  }
  return "-";
}

vxl::StringValue Words(TLocalisation* loc, const char* key, const char* fallback) {
  if (loc == nullptr) return fallback;
  return Localise(*loc, key);
}

void Say(const std::string& line) {
  std::printf("replays: %s\n", line.c_str());
  std::fflush(stdout);
}

// ---- [list] -----------------------------------------------------------------------------

void ListBar(const TSetup& setup, const vxl::StringValue& backText) {
  const int barHeight = pebbl_control_height() / 2 * 2 + 8;
  const int width = setup.screenWidth - 1;
  const int buttonWidth = width / 3 - 4;
  pebbl_push_dialog(0, setup.screenHeight - barHeight, width, barHeight, 0);
  pebbl_button("rpUp", "^", buttonWidth, pebbl_control_height());
  pebbl_button("rpDown", "v", buttonWidth, pebbl_control_height());
  pebbl_button("rpLeave", backText, buttonWidth, pebbl_control_height());
}

// The row's text cut (with "...") to the width the list has.
void FitItem(const TSetup& setup, TextItem& item, int width) {
  MeasureTextItem(setup, item);
  if (item.width <= width) return;
  std::string text = item.text.c_str();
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

vxl::StringValue RecordModeText(TLocalisation* loc, const std::string& mode) {
  static const char* const kModes[][2] = {
      {"single", "{{singlegame}}"}, {"series", "{{upto3}}"}, {"league", "{{leaguegame}}"}};
  for (const auto& m : kModes) {
    if (mode == m[0]) return Words(loc, m[1], m[0]);
  }
  return Printable(mode).c_str();
}

std::vector<std::string> ReplayStatusLines(const TSetup& setup, const std::string& text) {
  return WrapText(setup, text, 0, setup.screenWidth - 16, kStatusLines);
}

int LoadReplayList(TReplayViewer& viewer, const std::string& folder, TLocalisation* loc) {
  viewer.entries.clear();
  viewer.top = 0;
  const std::string broken = Words(loc, "{{brokenrecord}}", "This record cannot be read").c_str();
  for (const std::string& file : ListRecordFiles(folder)) {
    ReplayListEntry e;
    e.file = file;
    std::string text;
    e.readable = ReadRecordFile(folder + "/" + file, &text, &e.error) &&
                 ParseMatchRecord(text, &e.record, &e.error);
    std::string line;
    if (e.readable) {
      const MatchRecord& r = e.record;
      line = r.date + "  " + RecordModeText(loc, r.mode).c_str() + "  ";
      for (size_t i = 0; i < r.seats.size(); ++i) {
        line += (i ? ", " : "") + Printable(r.seats[i].name);
      }
      const int winner = RecordMatchWinner(r);
      line += "  > " + (winner ? SeatName(r, winner) : std::string("-"));
    } else {
      line = Printable(file) + ": " + broken + " (" + Printable(e.error) + ")";
    }
    e.line = line.c_str();
    viewer.entries.push_back(std::move(e));
  }
  // A broken file may carry any name: it must not push the matches down.
  std::stable_sort(viewer.entries.begin(), viewer.entries.end(),
                   [](const ReplayListEntry& a, const ReplayListEntry& b) {
                     if (a.readable != b.readable) return a.readable;
                     const bool da = DatedName(a.file), db = DatedName(b.file);
                     if (da != db) return da;
                     return a.file > b.file;
                   });
  return static_cast<int>(viewer.entries.size());
}

// ---- [position] -------------------------------------------------------------------------

namespace {

ReplayMove ApplyRecordMove(TReplay& r, const RecordMove& m) {
  switch (m.kind) {
    case kRecordDrop:
      return ReplayDrop(r, m.column, m.row);
    case kRecordUse:
      return ReplayUse(r, m.weapon, m.column, m.row);
    case kRecordSkip:
      return ReplaySkip(r);
    default:
      return ReplayUndo(r);
  }
}

int MovesOf(const TReplayPlayback& p, int game) {
  return static_cast<int>(p.record->games[game].moves.size());
}

// One line with the whole position, for the end-to-end tests to compare with
// quarx-replay.
void LogPosition(const TReplayPlayback& p, const rules::Match& match) {
  std::string s = "position game " + std::to_string(p.game + 1) + "/" +
                  std::to_string(p.record->games.size()) + " move " + std::to_string(p.position) +
                  "/" + std::to_string(MovesOf(p, p.game)) + " cells";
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

bool OpenPlayback(TReplayPlayback& p, const MatchRecord& record, const TBoard& board,
                  std::string* error) {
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
  }
  if (p.gameStarts.empty()) {
    *error = "the record holds no game";
    return false;
  }
  if (r.match.columns != board.columns || r.match.rows != board.rows) {
    *error = "the record's board is " + std::to_string(r.match.columns) + " x " +
             std::to_string(r.match.rows) + ", this screen's " + std::to_string(board.columns) +
             " x " + std::to_string(board.rows);
    return false;
  }
  return true;
}

int PlaybackPosition(const TReplayPlayback& p, int game, int position, TReplay* out) {
  game = std::clamp(game, 0, static_cast<int>(p.gameStarts.size()) - 1);
  position = std::clamp(position, 0, MovesOf(p, game));
  *out = p.gameStarts[game];
  const std::vector<RecordMove>& moves = p.record->games[game].moves;
  for (int k = 0; k < position; ++k) ApplyRecordMove(*out, moves[k]);
  return position;
}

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
  const int seat = p.current < 0 ? rules::FindWinner(m.board.match) : 0;
  if (seat == p.banner.seat) return;
  p.banner = TWinnerBanner();
  if (seat == 0) return;
  PrepareWinnerBanner(p.banner, m.players, m.setup, m.localisation, seat);
  Say("winner seat " + std::to_string(seat) + " " + std::string(p.banner.textItem.text.c_str()));
}

}  // namespace

void ShowPlaybackPosition(TReplayPlayback& p, const MatchRecords& m, int game, int position) {
  TReplay r;
  p.game = std::clamp(game, 0, static_cast<int>(p.gameStarts.size()) - 1);
  p.position = PlaybackPosition(p, p.game, position, &r);
  p.animating = false;
  p.chainCredit = 0;
  p.hadChain = r.hadChain;
  p.current = r.over ? -1 : r.current;
  p.wait = kMovePause;
  // The board: the rules' cells, every view record fresh, balls shown at
  // once (no grow-in), the protections' marks.
  TBoard& board = m.board;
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
    pl.matchScore = s.matchScore - s.gameScore;
    AddScore(pl, m.setup, s.gameScore);
    AddBalls(pl, m.setup, s.balls);
    if (!s.alive) Eliminate(pl);
    for (int w = 0; w < rules::kWeaponCount && w < pl.weapons.Count(); ++w) {
      pl.weapons[w].usesLeft = s.usesLeft[w];
    }
  }
  ShowGameEnd(p, m);
  LogPosition(p, board.match);
}

double PlaybackSpeed(int index) {
  static const double kSpeeds[] = {0.5, 1, 2, 4};
  return kSpeeds[std::clamp(index, 0, 3)];
}

const char* PlaybackSpeedLabel(int index) {
  static const char* const kLabels[] = {"x1/2", "x1", "x2", "x4"};
  return kLabels[std::clamp(index, 0, 3)];
}

// ---- [playback] -------------------------------------------------------------------------

namespace {

struct PlaybackTexts {
  vxl::StringValue play, pause, back, game, move;
};

// The end of the move on show: the rules' end of a move on the screen.
void EndShownMove(TReplayPlayback& p, const MatchRecords& m) {
  p.animating = false;
  p.current = FinishMove(m.screen, p.moveCurrent, p.hadChain);
  ++p.position;
  p.wait = kMovePause;
  ShowGameEnd(p, m);
  LogPosition(p, m.board.match);
}

// Starts the next move of the game on the screen (a chain then unfolds frame
// by frame); an undo line jumps back at once.
void StartNextMove(TReplayPlayback& p, const MatchRecords& m) {
  if (p.current < 0 || p.position >= MovesOf(p, p.game)) return;
  const RecordMove& move = p.record->games[p.game].moves[p.position];
  if (move.kind == kRecordUndo) {
    ShowPlaybackPosition(p, m, p.game, p.position + 1);
    return;
  }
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
  p.hadChain = 0;
  p.chainCredit = 0;
  p.animating = true;
}

// Serves the chain on show by time, as the play screen does, times the speed.
void StepShownChain(TReplayPlayback& p, const MatchRecords& m, double speedFactor) {
  if (m.board.chain.queue.empty()) {
    EndShownMove(p, m);
    return;
  }
  p.chainCredit += speedFactor * PlaybackSpeed(p.speed);
  while (p.animating && p.chainCredit >= 1.0) {
    p.chainCredit -= 1.0;
    if (StepQueue(m.screen) != 0) {
      p.hadChain = 1;
    } else {
      EndShownMove(p, m);
    }
  }
  p.chainCredit = std::min(p.chainCredit, 0.5);
}

void PlaybackBar(const MatchRecords& m, const PlaybackTexts& t, const TReplayPlayback& p) {
  const TBoard& board = m.board;
  const int x = board.originX + board.boardWidth + 4;
  const int width = m.setup.screenWidth - x - 4;
  const int h = pebbl_control_height();
  pebbl_push_dialog(x, board.originY, width, board.boardHeight, 0);
  const int bw = width - 8;
  pebbl_button("rpPlay", p.playing ? t.pause : t.play, bw, h);
  pebbl_button("rpStart", "|<", bw, h);
  pebbl_button("rpBack", "<", bw, h);
  pebbl_button("rpStep", ">", bw, h);
  pebbl_button("rpEnd", ">|", bw, h);
  pebbl_button("rpPrevGame", t.game + " -", bw, h);
  pebbl_button("rpNextGame", t.game + " +", bw, h);
  pebbl_button("rpSpeed", PlaybackSpeedLabel(p.speed), bw, h);
  pebbl_button("rpList", t.back, bw, h);
}

bool Clicked(const char* id) {
  return pebbl_get(id, "CLICKED") != 0;
}

void SetPlaying(TReplayPlayback& p, const PlaybackTexts& t, bool playing) {
  p.playing = playing;
  pebbl_set("rpPlay", "TEXT", playing ? t.pause : t.play);
  Say(playing ? "playing" : "paused");
}

// Plays one record back until "back" (or Escape).
void RunPlayback(TReplayPlayback& p, const MatchRecords& m, const PlaybackTexts& t) {
  TSetup& setup = m.setup;
  ResetPointer(m.pointer, -1, -1, 0);
  PlaybackBar(m, t, p);
  ShowPlaybackPosition(p, m, 0, 0);
  TextItem status;
  double speedFactor = TickFrameTimer(FrameTimer());
  for (;;) {
    vxl::SetSmoothing(0);
    DrawBoard(m.board, setup, speedFactor);
    const int seat =
        p.current >= 0 && p.current < m.players.Count() ? m.players[p.current].seat : 0;
    for (int k = 0; k < m.players.Count(); ++k) DrawPanel(setup, m.players[k], seat, m.options);
    if (!p.animating) DrawWinnerBanner(p.banner, setup);
    const std::string line = std::string(t.game.c_str()) + " " + std::to_string(p.game + 1) + "/" +
                             std::to_string(p.gameStarts.size()) + "  " + t.move.c_str() + " " +
                             std::to_string(p.position) + "/" + std::to_string(MovesOf(p, p.game)) +
                             "  " + PlaybackSpeedLabel(p.speed);
    PlainItem(status, line.c_str(), 0, kYellow);
    MeasureTextItem(setup, status);
    status.x = (setup.screenWidth - status.width) / 2;
    status.y = m.board.originY + m.board.boardHeight + 2;
    DrawTextItem(setup, status, 0, 0);
    UseFixedFont(setup, 0);
    pebbl_show(0);
    DrawPointer(m.pointer);
    vxl::ShowScreen();
    UpdatePointer(m.pointer);
    speedFactor = TickFrameTimer(FrameTimer());

    const int games = static_cast<int>(p.gameStarts.size());
    if (Clicked("rpList") || vxl::KeyPressed(vxl::kKeyEscape)) break;
    if (Clicked("rpPlay")) {
      SetPlaying(p, t, !p.playing);
    } else if (Clicked("rpStart")) {
      ShowPlaybackPosition(p, m, p.game, 0);
    } else if (Clicked("rpBack")) {
      // A move on show is not counted yet: back is the position before it.
      if (p.playing) SetPlaying(p, t, false);
      ShowPlaybackPosition(p, m, p.game, p.animating ? p.position : p.position - 1);
    } else if (Clicked("rpStep")) {
      if (p.playing) SetPlaying(p, t, false);
      if (p.animating) {
        ShowPlaybackPosition(p, m, p.game, p.position + 1);
      } else {
        StartNextMove(p, m);
      }
    } else if (Clicked("rpEnd")) {
      ShowPlaybackPosition(p, m, p.game, MovesOf(p, p.game));
    } else if (Clicked("rpPrevGame")) {
      ShowPlaybackPosition(p, m, p.game - 1, 0);
    } else if (Clicked("rpNextGame")) {
      ShowPlaybackPosition(p, m, p.game + 1, 0);
    } else if (Clicked("rpSpeed")) {
      p.speed = (p.speed + 1) % 4;
      pebbl_set("rpSpeed", "TEXT", PlaybackSpeedLabel(p.speed));
      Say(std::string("speed ") + PlaybackSpeedLabel(p.speed));
    }

    if (p.animating) {
      StepShownChain(p, m, speedFactor);
    } else if (p.playing) {
      p.wait -= speedFactor * PlaybackSpeed(p.speed);
      if (p.wait <= 0) {
        if (p.current >= 0 && p.position < MovesOf(p, p.game)) {
          StartNextMove(p, m);
        } else if (p.game + 1 < games) {
          if (p.wait <= kMovePause - kGamePause) ShowPlaybackPosition(p, m, p.game + 1, 0);
        } else {
          SetPlaying(p, t, false);
        }
      }
    }
  }
  pebbl_pop_dialog();
  ClearBursts(m.board);
  for (int effect = kEffectFirstBall; effect <= kEffectBurst; ++effect) StopEffect(setup, effect);
}

}  // namespace

namespace {

// The status message, wrapped to the screen and centred line by line.
void SetStatus(TReplayViewer& viewer, const TSetup& setup, const std::string& text, int colour) {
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

void RunReplayViewer(const MatchRecords& m) {
  TSetup& setup = m.setup;
  TReplayViewer viewer;
  TLocalisation* loc = &m.localisation;
  PlaybackTexts texts{Localise(*loc, "{{play}}"), Localise(*loc, "{{pause}}"),
                      Localise(*loc, "{{back}}"), Localise(*loc, "{{replaygame}}"),
                      Localise(*loc, "{{replaymove}}")};
  const int count = LoadReplayList(viewer, RecordsFolder(setup), loc);
  Say("list " + std::to_string(count));
  for (int i = 0; i < count; ++i)
    Say("entry " + std::to_string(i) + " " + viewer.entries[i].line.c_str());

  const int sw = setup.screenWidth, sh = setup.screenHeight;
  PlainItem(viewer.titleItem, Localise(*loc, "{{recordedmatches}}"), 3, kMagenta);
  MeasureTextItem(setup, viewer.titleItem);
  viewer.titleItem.x = (sw - viewer.titleItem.width) / 2;
  viewer.titleItem.y = 4;
  const int barHeight = pebbl_control_height() / 2 * 2 + 8;
  viewer.listY = static_cast<int>(viewer.titleItem.y) + viewer.titleItem.height + 8;
  // The status line (a broken record's message) sits above the bar.
  std::vector<TextItem> rows(viewer.entries.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    PlainItem(rows[i], viewer.entries[i].line, 0,
              viewer.entries[i].readable ? kWhite : kBrokenColour);
    FitItem(setup, rows[i], sw - 16);
  }
  TextItem probe;
  PlainItem(probe, "Ag", 0, kWhite);
  MeasureTextItem(setup, probe);
  viewer.rowHeight = probe.height + kRowGap;
  const int listBottom = sh - barHeight - kStatusLines * viewer.rowHeight - kRowGap;
  viewer.rowsShown = std::max(1, (listBottom - viewer.listY) / viewer.rowHeight);
  Say("rows " + std::to_string(viewer.listY) + " " + std::to_string(viewer.rowHeight) + " " +
      std::to_string(viewer.rowsShown));
  const int statusY = listBottom + kRowGap / 2;
  if (count == 0) SetStatus(viewer, setup, Localise(*loc, "{{norecords}}").c_str(), kYellow);

  SpriteSlotId pointerSprite = SlotOf(setup, kSpriteGeneralPointer);
  SetPointerSprite(m.pointer, pointerSprite, -1);
  ResetPointer(m.pointer, -1, -1, 0);
  ListBar(setup, texts.back);
  TickFrameTimer(FrameTimer());
  for (;;) {
    vxl::SetViewport(0, 0, 0, 0);
    DrawTextItem(setup, viewer.titleItem, 0, 0);
    vxl::SetAlphaMode(0);
    vxl::DrawLine(0, viewer.listY - 2, sw - 1, viewer.listY - 2, kYellow);
    const int px = PointerX(m.pointer), py = PointerY(m.pointer);
    int hovered = -1;
    for (int k = 0; k < viewer.rowsShown; ++k) {
      const int i = viewer.top + k;
      if (i >= count) break;
      const int y = viewer.listY + k * viewer.rowHeight;
      if (py >= y && py < y + viewer.rowHeight && px >= 0 && px < sw) {
        hovered = i;
        vxl::SetAlphaMode(-0.5);
        vxl::DrawRectangle(4, y, sw - 8, viewer.rowHeight, kRowColour);
        vxl::SetAlphaMode(0);
      }
      DrawTextItem(setup, rows[i], 8, y + kRowGap / 2);
    }
    for (size_t k = 0; k < viewer.statusLines.size(); ++k) {
      DrawTextItem(setup, viewer.statusLines[k], 0,
                   statusY + static_cast<int>(k) * viewer.rowHeight);
    }
    vxl::SetAlphaMode(-1);
    UseFixedFont(setup, 0);
    pebbl_show(0);
    DrawPointer(m.pointer);
    vxl::ShowScreen();
    UpdatePointer(m.pointer);
    TickFrameTimer(FrameTimer());

    if (Clicked("rpLeave") || vxl::KeyPressed(vxl::kKeyEscape)) break;
    if (Clicked("rpUp")) {
      viewer.top = std::max(0, viewer.top - viewer.rowsShown);
      Say("top " + std::to_string(viewer.top));
    } else if (Clicked("rpDown")) {
      if (viewer.top + viewer.rowsShown < count) viewer.top += viewer.rowsShown;
      Say("top " + std::to_string(viewer.top));
    } else if (hovered >= 0 && PointerClicked(m.pointer, 0)) {
      ReplayListEntry& e = viewer.entries[hovered];
      std::string error = e.error;
      TReplayPlayback playback;
      if (e.readable && OpenPlayback(playback, e.record, m.board, &error)) {
        Say("open " + std::to_string(hovered) + " " + e.file);
        viewer.statusLines.clear();
        pebbl_pop_dialog();
        // The panels show the record's options: weapons when it had them.
        TUserOptions shown = m.options;
        shown.allowWeaponry = e.record.weapons ? 1 : 0;
        const PlayScreen screen{m.board, m.players, m.setup, shown, m.localisation, m.pointer};
        const MatchRecords recordRecords{m.board, m.players,      m.league,  m.series, m.setup,
                                         shown,   m.localisation, m.pointer, m.query,  screen};
        CreateRecordPlayers(e.record, recordRecords);
        SetMovementSystem(m.board, e.record.system);
        RunPlayback(playback, recordRecords, texts);
        m.players = vxl::ArrayValue<TPlayer>();
        SetMovementSystem(m.board, m.options.movementSystem);
        SetPointerSprite(m.pointer, pointerSprite, -1);
        ResetPointer(m.pointer, -1, -1, 0);
        ListBar(setup, texts.back);
        Say("list " + std::to_string(count));
      } else {
        SetStatus(viewer, setup,
                  Printable(e.file) + ": " + Words(loc, "{{brokenrecord}}", "").c_str() + " (" +
                      Printable(error) + ")",
                  kYellow);
        Say("broken " + std::to_string(hovered) + " " + error);
      }
    }
  }
  pebbl_pop_dialog();
}

}  // namespace quarx
