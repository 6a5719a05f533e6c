// An online match's turns on the play screen: the room's move list played in
// order, this machine's clicks sent, and the clock and connection shown.
#include "game/play/online_turns.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "game/data/media.h"
#include "game/data/localisation.h"
#include "game/data/media_access.h"
#include "game/data/options.h"
#include "game/play/board.h"
#include "game/play/chain.h"
#include "game/play/move.h"
#include "game/play/play_match.h"
#include "game/play/player.h"
#include "game/play/weapons.h"
#include "game/ui/pointer.h"
#include "game/ui/text_item.h"
#include "runtime/core/clock.h"
#include "runtime/core/math.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/input/input.h"

namespace quarx {

namespace {

constexpr double kNoticeMs = 4000;

void Say(const char* what) {
  std::printf("online: %s\n", what);
  std::fflush(stdout);
}

// "drop C R", "use W C R" or "skip" as a move; false for anything else (a
// word this version does not know: the turn passes).
bool ParseWords(const std::string& words, ai::Move* move) {
  std::istringstream in(words);
  std::string verb;
  in >> verb;
  *move = ai::Move{};
  if (verb == "skip") return true;
  if (verb == "drop") {
    move->kind = ai::Move::kDrop;
    return static_cast<bool>(in >> move->column >> move->row);
  }
  if (verb == "use") {
    move->kind = ai::Move::kUse;
    return static_cast<bool>(in >> move->weapon >> move->column >> move->row);
  }
  return false;
}

bool OnPanel(const TPlayer& p, int x, int y) {
  return vxl::BoxesOverlap(x, y, 1, 1, p.panelX, p.panelY, p.panelRectWidth, p.panelHeight);
}

// "leave S": the seat that left the game; 0 for anything else.
int LeavingSeat(const std::string& words) {
  std::istringstream in(words);
  std::string verb;
  int seat = 0;
  std::string more;
  if (!(in >> verb) || verb != "leave" || !(in >> seat) || (in >> more)) return 0;
  return seat;
}

// A seat gone for good (it left the room, or the referee dropped it after
// its silence): out of the game, its balls off the board, said in the
// banner. Returns kTurnLeft, or kTurnNothing for a seat not in the game.
int PlayLeave(TMatchRun& run, const MatchRecords& m, int seat) {
  int index = -1;
  for (int k = 0; k < m.players.Count(); ++k) {
    if (m.players[k].seat == seat) index = k;
  }
  if (index < 0 || m.players[index].alive == 0) {
    Say("leave of a seat not in the game, ignored");
    return kTurnNothing;
  }
  run.leftSeat = seat;
  run.leftNext = LeaveGame(m.screen, index, run.current);
  vxl::StringValue text = Localise(m.localisation, "{{onlineseatleft}}");
  const int at = vxl::FindText(text, "%1");
  if (at >= 0) text = vxl::Mid(text, 0, at) + m.players[index].nameItem.text + vxl::Mid(text, at + 2, -1);
  run.notice = text;
  run.noticeUntil = vxl::Timer() + kNoticeMs;
  char line[80];
  std::snprintf(line, sizeof line, "seat %d left, next %d", seat, run.leftNext);
  Say(line);
  Say((std::string("notice ") + text.c_str()).c_str());
  return kTurnLeft;
}

// Takes the next move of the list and begins to play it: a pass at once, a
// seat leaving at once, a ball or a weapon through the glide. Returns
// kTurnSkip for a pass, kTurnLeft for a seat gone, else kTurnNothing.
int BeginListedMove(TMatchRun& run, const MatchRecords& m, const OnlineMove& listed) {
  TComputerTurn& turn = *run.computer;
  TPlayer& player = m.players[run.current];
  char line[160];
  std::snprintf(line, sizeof line, "move %d seat %d game %d %s", listed.number, listed.seat,
                listed.game, listed.words.c_str());
  Say(line);
  if (const int gone = LeavingSeat(listed.words); gone != 0) return PlayLeave(run, m, gone);
  ai::Move move;
  if (listed.seat != player.seat || !ParseWords(listed.words, &move)) {
    // Not the player whose turn the rules say it is, or words this version
    // cannot read: the turn passes, as the service's skip would.
    std::snprintf(line, sizeof line, "move %d not understood, skip", listed.number);
    Say(line);
    return kTurnSkip;
  }
  if (move.kind == ai::Move::kSkip) return kTurnSkip;
  turn.report.move = move;
  run.onlineMoving = true;
  const bool mine = run.online->LocalSeat(player.seat);
  double toX = 0, toY = 0;
  AimAtMove(turn, m.board, player, move, &toX, &toY);
  if (mine) {
    // This machine's own click: it was made where the move goes, so it is
    // played at once, without a glide.
    CellCentre(m.board, move.column, move.row, &toX, &toY);
    StartGlide(turn, toX, toY, toX, toY);
    turn.progress = 1.0;
  } else {
    StartGlide(turn, PointerX(m.pointer), PointerY(m.pointer), toX, toY);
  }
  return kTurnNothing;
}

// The move on its way: the glide, then the click's routine.
int GlideListedMove(TMatchRun& run, const MatchRecords& m) {
  TComputerTurn& turn = *run.computer;
  TPlayer& player = m.players[run.current];
  const ai::Move& move = turn.report.move;
  int x = 0, y = 0;
  const bool there = GlideStep(turn, run.speedFactor, &x, &y);
  Hold(run, x, y);
  if (!there) return kTurnNothing;
  if (turn.phase == TComputerTurn::kToWeapon) {
    if (player.selectedWeapon != move.weapon) SelectWeapon(player, move.weapon);
    double toX = 0, toY = 0;
    CellCentre(m.board, move.column, move.row, &toX, &toY);
    StartGlide(turn, x, y, toX, toY);
    if (run.online->LocalSeat(player.seat)) turn.progress = 1.0;
    turn.phase = TComputerTurn::kToCell;
    return kTurnNothing;
  }
  turn.phase = TComputerTurn::kIdle;
  run.onlineMoving = false;
  if (move.kind == ai::Move::kDrop) player.selectedWeapon = -1;
  const int result = PlayCell(m.screen, run.current, move.column, move.row);
  if (result == kMoveIgnored) {
    // The referee took it, so the rules here should too; should they not,
    // the turn passes rather than waiting for ever.
    player.selectedWeapon = -1;
    Say("move refused by this board, skip");
    return kTurnSkip;
  }
  return result;
}

// This machine's turn while nothing of the list waits: the menu, the weapon
// icons, and a click on a cell checked and sent.
int LocalClickStep(TMatchRun& run, const MatchRecords& m) {
  TPlayer& player = m.players[run.current];
  if (!PointerClicked(m.pointer, 0)) return kTurnNothing;
  const int x = PointerX(m.pointer), y = PointerY(m.pointer);
  if (OnPanel(player, x, y)) return kTurnMenu;
  if (run.onlineSent) return kTurnNothing;  // the move is on its way
  int column = 0, row = 0;
  if (CellAt(m.board, x, y, &column, &row)) {
    const int verdict = CellVerdict(m.screen, run.current, column, row);
    if (verdict == kMoveIgnored) {
      PlayEffect(m.setup, kEffectRefused);
      return kTurnNothing;
    }
    char words[48];
    if (verdict == kMoveWeapon) {
      std::snprintf(words, sizeof words, "use %d %d %d", player.selectedWeapon, column, row);
    } else {
      std::snprintf(words, sizeof words, "drop %d %d", column, row);
    }
    if (run.online->Send(words)) {
      run.onlineSent = true;
      char line[80];
      std::snprintf(line, sizeof line, "sent %s", words);
      Say(line);
    }
    return kTurnNothing;
  }
  if (m.options.allowWeaponry) ToggleWeaponAt(player, x, y);
  return kTurnNothing;
}

}  // namespace

int OnlineFirstPlayer(const TMatchRun& run, const MatchRecords& m) {
  if (!run.online) return -1;
  const int seat = run.online->FirstSeat(std::max(run.onlineGame, 0));
  for (int k = 0; k < m.players.Count(); ++k) {
    if (m.players[k].seat == seat) return k;
  }
  return -1;
}

int OnlineTurnStep(TMatchRun& run, const MatchRecords& m) {
  // Escape opens the menu (to leave the room) on any seat's turn: the match
  // goes on at the other machines whatever this one does.
  if (vxl::KeyPressed(vxl::kKeyEscape) != 0) return kTurnMenu;
  if (run.onlineMoving) return GlideListedMove(run, m);
  OnlineMove listed;
  if (run.online->NextMove(&listed)) return BeginListedMove(run, m, listed);
  if (run.online->LocalSeat(m.players[run.current].seat)) {
    if (run.onlineSent && run.online->SendRefused()) run.onlineSent = false;
    return LocalClickStep(run, m);
  }
  return kTurnNothing;
}

void DrawOnlineOverlay(TMatchRun& run, const MatchRecords& m) {
  TOnlineTurns& online = *run.online;
  TSetup& setup = m.setup;
  const int sw = setup.screenWidth, sh = setup.screenHeight;
  const double now = vxl::Timer();
  if (vxl::StringValue notice = online.TakeNotice(); notice.length() > 0) {
    run.notice = notice;
    run.noticeUntil = now + kNoticeMs;
    std::printf("online: notice %s\n", notice.c_str());
    std::fflush(stdout);
  }
  vxl::SetAlphaMode(0);
  // The turn's clock, top middle: white, red in its last ten seconds.
  const int left = online.TurnLeftMs();
  if (left >= 0 && run.state == MatchState::kAwaitMove) {
    const int seconds = (left + 999) / 1000;
    char clock[16];
    std::snprintf(clock, sizeof clock, "%d:%02d", seconds / 60, seconds % 60);
    TextItem item;
    PlainItem(item, clock, 1, seconds <= 10 ? vxl::ColourValue(255, 64, 64)
                                            : vxl::ColourValue(255, 255, 255));
    MeasureTextItem(setup, item);
    item.x = (sw - item.width) / 2;
    item.y = 2;
    vxl::SetAlphaMode(-0.5);
    vxl::DrawRectangle(static_cast<int>(item.x) - 4, 0, item.width + 8, item.height + 4, 0);
    vxl::SetAlphaMode(0);
    DrawTextItem(setup, item, 0, 0);
  }
  // A dropped connection, or a notice, in the middle on a dark band.
  vxl::StringValue banner;
  int colour = vxl::ColourValue(255, 255, 255);
  if (online.Reconnecting()) {
    banner = Localise(m.localisation, "{{onlinereconnecting}}");
    colour = vxl::ColourValue(255, 255, 0);
  } else if (now < run.noticeUntil) {
    banner = run.notice;
  }
  if (banner.length() > 0) {
    TextItem item;
    PlainItem(item, banner, sw < 480 ? 1 : 2, colour);
    MeasureTextItem(setup, item);
    while (item.width > sw - 8 && item.font > 0) {
      --item.font;
      MeasureTextItem(setup, item);
    }
    item.x = (sw - item.width) / 2;
    item.y = (sh - item.height) / 2;
    vxl::SetAlphaMode(-0.7);
    vxl::DrawRectangle(0, static_cast<int>(item.y) - 6, sw, item.height + 12, 0);
    vxl::SetAlphaMode(0);
    DrawTextItem(setup, item, 0, 0);
  }
}

}  // namespace quarx
