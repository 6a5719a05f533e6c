// The play loop: one state step per frame, so the screen never stops drawing
// while players think; a chain reaction unfolds at most one arrival per frame
// and 60 a second, so the eye can follow it on any display.
#include "game/play/play_match.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/data/options.h"
#include "game/play/board.h"
#include "game/play/chain.h"
#include "game/play/explosions.h"
#include "game/play/match_modes.h"
#include "game/play/move.h"
#include "game/play/online_turns.h"
#include "game/play/play_feedback.h"
#include "game/play/player.h"
#include "game/play/undo_move.h"
#include "game/play/weapons.h"
#include "game/rules/replay.h"
#include "game/ui/dialogs.h"
#include "game/ui/frame_timer.h"
#include "game/ui/pointer.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/audio/sound.h"
#include "runtime/core/clock.h"
#include "runtime/core/math.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/input/input.h"

namespace quarx {

namespace {

bool OnAnyPanel(const MatchRecords& m, int x, int y);

constexpr int kMenuHeight = 120;
constexpr int kMenuButtonHeight = 32;
constexpr int kMenuButtonGap = 2;  // the toolkit's spacing between two rows
const char* const kNoWinner = "For some reason a winner can't be found.  Game will now end";

// The standings' view of the match's records.
StandingsRecords Standings(const MatchRecords& m) {
  return {m.setup, m.localisation, m.pointer, m.players};
}

void ResetGamePointer(const MatchRecords& m) {
  ResetPointer(m.pointer, -1, -1, 1);
}

void UseCurrentPointer(TMatchRun& run, const MatchRecords& m) {
  SetPointerSprite(m.pointer, PointerSpriteId(m.setup, m.players[run.current]), -1);
}

// The final board and players of a game, one "final: " line each, as
// quarx-replay prints a game's last move (the end-to-end tests compare them).
void LogGameEnd(const MatchRecords& m) {
  TReplay shown;
  shown.match = m.board.match;
  LoadPlayers(shown.match, m.players);
  ReplayMove end;
  end.next = -1;
  const std::string state = ReplayState(shown, end);
  size_t at = 0;
  while (at < state.size()) {
    size_t eol = state.find('\n', at);
    if (eol == std::string::npos) eol = state.size();
    std::printf("final: %s\n", state.substr(at, eol - at).c_str());
    at = eol + 1;
  }
  std::fflush(stdout);
}

int CurrentSeat(const TMatchRun& run, const MatchRecords& m) {
  if (run.current < 0 || run.current >= m.players.Count()) return 0;
  return m.players[run.current].seat;
}

// The standings between games (a single game has none). Returns 1 when play
// goes on.
int BetweenGamesStep(TMatchRun& run, const MatchRecords& m) {
  if (run.mode == kModeSingle) return 1;
  if (!vxl::MusicPlaying()) {
    PlayMusic(m.setup, run.mode == kModeLeague ? kMusicLeague : kMusicSeries, 0);
  }
  return run.mode == kModeLeague ? LeagueStep(m.league, Standings(m))
                                 : UpTo3Step(m.series, Standings(m));
}

// Returns 0, or the match's result when the step ended it.
int GameOverStep(TMatchRun& run, const MatchRecords& m) {
  if (run.mode == kModeSingle) return kMatchPlayed;
  if (run.mode == kModeLeague) {
    for (int k = 0; k < m.players.Count(); ++k) {
      RecordLeagueResult(m.league, Standings(m), m.players[k].seat, m.players[k].gameScore);
    }
    RankLeague(m.league);
    CountDownLeague(m.league, Standings(m));
    ResetGamePointer(m);
    ++run.gameNumber;
    run.state = MatchState::kBetweenGames;
    return 0;
  }
  const int winner = FindWinner(m.screen);
  if (winner != 0) {
    RecordWin(m.series, Standings(m), winner);
    run.state = MatchState::kBetweenGames;
  } else {
    ShowMessage(m.setup, kNoWinner);
    run.state = MatchState::kAbandon;
  }
  return 0;
}

// Runs the step of the current state. Returns 0, or the match's result.
int StateStep(TMatchRun& run, const MatchRecords& m) {
  switch (run.state) {
    case MatchState::kStart:
      run.state = MatchState::kBetweenGames;
      return 0;
    case MatchState::kBetweenGames:
      if (!BetweenGamesStep(run, m)) return 0;
      FadeOutMusic(m.setup, FrameTimer());
      run.state = MatchState::kNewGame;
      if (run.mode == kModeLeague && run.gameNumber > run.lastGame) return kMatchPlayed;
      if (run.mode == kModeSeries && SeriesDecided(m.series)) return kMatchPlayed;
      return 0;
    case MatchState::kNewGame:
      if (run.online) ++run.onlineGame;
      ResetBoard(m.board);
      for (int k = 0; k < m.players.Count(); ++k) ResetPlayer(m.players[k], m.setup);
      // A new game starts without the last move's chain: a skip as its first
      // action must not count the previous game's chain against everyone.
      run.hadChain = 0;
      ForgetGameMoves(run);
      run.state = MatchState::kFirstPlayer;
      return 0;
    case MatchState::kFirstPlayer:
      if (run.online) {
        // The service draws who begins; until it has said, the game waits.
        if (run.onlineGame < 0) run.onlineGame = 0;
        const int first = OnlineFirstPlayer(run, m);
        if (first < 0) return 0;
        run.current = first;
        RecordGameStart(run.recorder, run.current);
        run.state = MatchState::kTurnStart;
        return 0;
      }
      run.current = vxl::Random(m.players.Count() - 1);
      RecordGameStart(run.recorder, run.current);
      run.state = MatchState::kTurnStart;
      return 0;
    case MatchState::kTurnStart:
      run.holdPointer = false;
      run.onlineSent = false;
      run.onlineMoving = false;
      m.players[run.current].selectedWeapon = -1;
      NoteTurnStart(run, m);
      ResetGamePointer(m);
      UseCurrentPointer(run, m);
      // As the clicks: an Escape pressed in the computer's turn or during the
      // last chain is no request for the menu in this one. (A match of
      // computers only opens its menu at any time, so it keeps the press.)
      if (!ComputersOnly(m)) vxl::KeyPressed(vxl::kKeyEscape);
      run.state = MatchState::kAwaitMove;
      // The turn's clicks count from here on: the reset forgot the earlier ones.
      std::printf("turn: seat %d\n", CurrentSeat(run, m));
      std::fflush(stdout);
      return 0;
    case MatchState::kAwaitMove: {
      // The weapon a click uses was selected in an earlier frame.
      const int weapon = m.players[run.current].selectedWeapon;
      const int action = run.online                             ? OnlineTurnStep(run, m)
                         : m.players[run.current].computer > 0 ? ComputerTurnStep(run, m)
                                                               : HumanTurnStep(run.current, m);
      if (action == kTurnMenu) {
        run.state = MatchState::kOpenMenu;
      } else if (action == kTurnSkip) {
        // As the menu's skip: the end of the move, nothing placed.
        RecordTurnMove(run, m);
        RecordSkip(run.recorder);
        run.state = MatchState::kEndOfMove;
      } else if (action == kTurnLeft) {
        // A seat gone between moves: no move of the current player, so the
        // turn goes on unless the leaver was to move or the game is over.
        RecordLeave(run.recorder, run.leftSeat);
        if (run.leftNext < 0) {
          run.hadChain = 0;
          run.state = MatchState::kEndOfMove;
        } else {
          SaveRecording(run.recorder);
          if (run.leftNext != run.current) {
            run.current = run.leftNext;
            run.state = MatchState::kTurnStart;
          }
        }
      } else if (action == kTurnBall || action == kTurnWeapon) {
        RecordTurnMove(run, m);
        const TPlayer& mover = m.players[run.current];
        RecordPlayedMove(run.recorder, action == kTurnWeapon ? weapon : -1, mover.lastColumn,
                         mover.lastRow);
        run.hadChain = 0;
        run.chainCredit = 0;
        run.chainArrivals = 0;
        run.chainStart = vxl::Timer();
        run.state = MatchState::kChain;
      }
      return 0;
    }
    case MatchState::kOpenMenu:
      OpenGameMenu(m, !run.online && UndoOffered(run, m), run.online != nullptr);
      run.state = MatchState::kMenu;
      return 0;
    case MatchState::kMenu:
      switch (GameMenuFrame(m)) {
        case GameMenuChoice::kContinue:
          UseCurrentPointer(run, m);
          run.state = MatchState::kResume;
          break;
        case GameMenuChoice::kAbandon:
          if (run.online) run.online->Leave();
          run.state = MatchState::kAbandon;
          break;
        case GameMenuChoice::kSkipTurn:
          if (run.online) {
            // Online the pass is a move of the list like any: sent, and
            // played when it comes back.
            const bool mine = run.current >= 0 && run.online->LocalSeat(CurrentSeat(run, m));
            if (mine && !run.onlineSent && run.online->Send("skip")) run.onlineSent = true;
            UseCurrentPointer(run, m);
            run.state = MatchState::kResume;
            break;
          }
          RecordTurnMove(run, m);
          RecordSkip(run.recorder);
          run.state = MatchState::kEndOfMove;
          break;
        case GameMenuChoice::kUndo: {
          // The one place a take-back happens: `taken` moves (the human's
          // and the computers' replies after it) are gone from the game.
          const int taken = UndoLastHumanMove(run, m);
          for (int i = 0; i < taken; ++i) {
            RecordUndo(run.recorder);
          }
          if (taken > 0) SaveRecordingInBackground(run.recorder);
          if (taken > 0) {
            run.state = MatchState::kTurnStart;
          } else {
            UseCurrentPointer(run, m);
            run.state = MatchState::kResume;
          }
          break;
        }
        case GameMenuChoice::kNone:
          break;
      }
      return 0;
    case MatchState::kChain: {
      // Nothing queued: the move is over at once, as before any waiting.
      if (m.board.chain.queue.empty()) {
        run.state = MatchState::kEndOfMove;
        return 0;
      }
      run.chainCredit += run.speedFactor;
      if (run.chainCredit < 1.0) return 0;
      // What is left over carries on, but not so much that fast frames after
      // a slow one could serve arrivals back to back.
      run.chainCredit = std::min(run.chainCredit - 1.0, 0.5);
      ++run.chainArrivals;
      if (StepQueue(m.screen) != 0) {
        run.hadChain = 1;
      } else {
        std::printf("chain: %d arrivals in %.0f ms\n", run.chainArrivals,
                    vxl::Timer() - run.chainStart);
        run.state = MatchState::kEndOfMove;
      }
      return 0;
    }
    case MatchState::kEndOfMove:
      run.holdPointer = false;
      run.current = FinishMove(m.screen, run.current, run.hadChain);
      run.state = run.current >= 0 ? MatchState::kTurnStart : MatchState::kFinalBoard;
      if (run.current >= 0) {
        // Every finished move goes to the record at once (the chain is
        // over): a crash loses at most the move on show. The disk's flush
        // happens behind the frame loop.
        SaveRecordingInBackground(run.recorder);
      } else {
        // The game's end is logged and its record saved before the banner
        // tells "game over", so whoever watches for that line finds both.
        LogGameEnd(m);
        SaveRecording(run.recorder);
        // The final board stays with the winner's banner; the click that made
        // the last move must not end it at once.
        PrepareWinnerBanner(run.banner, m.players, m.setup, m.localisation, FindWinner(m.screen));
        ResetGamePointer(m);
      }
      return 0;
    case MatchState::kFinalBoard:
      DrawWinnerBanner(run.banner, m.setup);
      if (WinnerBannerOver(run.banner, run.speedFactor * FrameTimer().frameTime,
                           PointerClicked(m.pointer, 0))) {
        run.state = MatchState::kGameOver;
      }
      return 0;
    case MatchState::kGameOver:
      return GameOverStep(run, m);
    case MatchState::kAbandon:
      return kMatchAbandoned;
    default:
      // Resume is handled after the step; anything else cannot happen.
      return 0;
  }
}

}  // namespace

void BeginMatch(TMatchRun& run, const MatchRecords& m, int mode, int firstGame, int lastGame) {
  TFrameTimer& timer = FrameTimer();
  TickFrameTimer(timer);
  ResetGamePointer(m);
  run = TMatchRun{};
  run.speedFactor = TickFrameTimer(timer);
  run.mode = mode;
  run.firstGame = firstGame;
  run.lastGame = lastGame;
  SetMovementSystem(m.board, m.options.movementSystem);
  run.state = MatchState::kStart;
  run.gameNumber = firstGame;
  run.current = 0;
  run.hadChain = 0;
  m.board.movesTakenBack = 0;
  if (const char* ms = std::getenv("QUARX_COMPUTER_MS")) {
    run.computerMoveMs = std::clamp(std::atoi(ms), 0, 600000);
    run.computerTimeDecides = true;
  }
  // An Escape pressed on an earlier screen is no request for the menu here.
  vxl::KeyPressed(vxl::kKeyEscape);
}

int DrawMatchFrame(TMatchRun& run, const MatchRecords& m) {
  ++run.framesRun;
  vxl::SetSmoothing(0);
  const MatchState began = run.state;
  if (began != MatchState::kStart && began != MatchState::kNewGame &&
      began != MatchState::kBetweenGames) {
    DrawBoard(m.board, m.setup, run.speedFactor);
    const int seat = CurrentSeat(run, m);
    for (int k = 0; k < m.players.Count(); ++k) {
      DrawPanel(m.setup, m.players[k], seat, m.options);
    }
    if (began == MatchState::kAwaitMove && m.players[run.current].computer == 0 &&
        (!run.online || run.online->LocalSeat(seat))) {
      DrawCellUnderPointer(m.screen, run.current);
      DrawTurnTooltip(m.screen, run.current);
    }
  }
  if (run.online) {
    run.online->Poll();
    if (began != MatchState::kStart && began != MatchState::kNewGame &&
        began != MatchState::kBetweenGames) {
      DrawOnlineOverlay(run, m);
    }
  }
  // A match of computers only opens its menu at any time: a click on a panel
  // is kept for the next computer's turn (this frame's, when one awaits its
  // move), not lost with the frame of a chain or of the turn passing on.
  if (!run.online &&
      (began == MatchState::kAwaitMove || began == MatchState::kChain ||
       began == MatchState::kEndOfMove || began == MatchState::kTurnStart ||
       began == MatchState::kFirstPlayer) &&
      PointerClicked(m.pointer, 0) && ComputersOnly(m) &&
      OnAnyPanel(m, PointerX(m.pointer), PointerY(m.pointer))) {
    run.demoMenuAsked = true;
  }
  const int result = StateStep(run, m);
  if (result != 0) {
    // However the match ends, no search runs on past it, and the rings'
    // pictures made for it go.
    StopThinking(*run.computer);
    ReleaseRingPictures();
    return result;
  }
  if (run.holdPointer) {
    // The computer's pointer; the mouse's place comes back with the next update.
    m.pointer.x = run.holdX;
    m.pointer.y = run.holdY;
  }
  if (run.mode != kModeSingle && began != MatchState::kBetweenGames &&
      run.state == MatchState::kBetweenGames) {
    // The standings take clicks from here on (the pointer was reset before).
    std::printf("standings: open\n");
    std::fflush(stdout);
  }
  // The standings draw their own screen, and the pointer keeps the seat's
  // picture there; they read only the click.
  const bool intoStandings =
      began == MatchState::kGameOver && run.state == MatchState::kBetweenGames;
  if (began != MatchState::kStart && began != MatchState::kBetweenGames && !intoStandings) {
    DrawPointer(m.pointer);
  }
  if (run.state == MatchState::kResume) {
    ResetGamePointer(m);
    run.state = MatchState::kAwaitMove;
  }
  return 0;
}

void EndMatchFrame(TMatchRun& run, const MatchRecords& m) {
  vxl::ShowScreen();
  UpdatePointer(m.pointer);
  run.speedFactor = TickFrameTimer(FrameTimer());
}

int PlayMatchFrame(TMatchRun& run, const MatchRecords& m) {
  const int result = DrawMatchFrame(run, m);
  if (result != 0) return result;
  EndMatchFrame(run, m);
  return 0;
}

int PlayMatch(const MatchRecords& m, int mode, int firstGame, int lastGame) {
  if (m.players.Count() < 2) return kMatchAbandoned;
  TMatchRun run;
  BeginMatch(run, m, mode, firstGame, lastGame);
  BeginRecording(run.recorder, m, mode);
  for (;;) {
    const int result = PlayMatchFrame(run, m);
    if (result != 0) {
      SaveRecording(run.recorder);
      return result;
    }
  }
}

int PlayOnlineMatch(const MatchRecords& m, int mode, TOnlineTurns& online) {
  if (m.players.Count() < 2) return kMatchAbandoned;
  TMatchRun run;
  BeginMatch(run, m, mode, 1, mode == kModeSingle ? 2 : -1);
  run.online = &online;
  BeginRecording(run.recorder, m, mode);
  for (;;) {
    const int result = PlayMatchFrame(run, m);
    if (result != 0) {
      SaveRecording(run.recorder);
      return result;
    }
  }
}

bool ComputersOnly(const MatchRecords& m) {
  for (int k = 0; k < m.players.Count(); ++k) {
    if (m.players[k].computer == 0) return false;
  }
  return m.players.Count() > 0;
}

namespace {

bool OnAnyPanel(const MatchRecords& m, int x, int y) {
  for (int k = 0; k < m.players.Count(); ++k) {
    const TPlayer& p = m.players[k];
    if (vxl::BoxesOverlap(x, y, 1, 1, p.panelX, p.panelY, p.panelRectWidth, p.panelHeight)) {
      return true;
    }
  }
  return false;
}

// The log line a test waits for: "computer: seat <seat> <what>".
void Say(int seat, const char* what) {
  std::printf("computer: seat %d %s\n", seat, what);
  std::fflush(stdout);
}

}  // namespace

void CellCentre(const TBoard& board, int column, int row, double* x, double* y) {
  *x = board.originX + column * board.cellWidth + board.cellWidth / 2;
  *y = board.originY + row * board.cellHeight + board.cellHeight / 2;
}

void AimAtMove(TComputerTurn& turn, const TBoard& board, const TPlayer& player,
               const ai::Move& move, double* x, double* y) {
  if (move.kind == ai::Move::kUse && move.weapon >= 0 && move.weapon < player.weapons.Count()) {
    const WeaponSlot& slot = player.weapons[move.weapon];
    *x = slot.x + slot.width / 2;
    *y = slot.y + slot.height / 2;
    turn.phase = TComputerTurn::kToWeapon;
  } else {
    CellCentre(board, move.column, move.row, x, y);
    turn.phase = TComputerTurn::kToCell;
  }
}

void Hold(TMatchRun& run, int x, int y) {
  run.holdPointer = true;
  run.holdX = x;
  run.holdY = y;
}

int ComputerTurnStep(TMatchRun& run, const MatchRecords& m) {
  TComputerTurn& turn = *run.computer;
  TPlayer& player = m.players[run.current];
  if (ComputersOnly(m)) {
    // Nobody's own turn ever comes in a demo, so any panel (or Escape) opens
    // the menu; the thought is dropped and starts afresh on "continue".
    const bool escape = vxl::KeyPressed(vxl::kKeyEscape) != 0;
    if (std::exchange(run.demoMenuAsked, false) || escape) {
      StopThinking(turn);
      run.holdPointer = false;
      return kTurnMenu;
    }
  }
  const ai::Move& move = turn.report.move;
  switch (turn.phase) {
    case TComputerTurn::kIdle: {
      // The worker gets its own copy with the players as the panels have
      // them, and weapons only when the options allow them.
      rules::Match match = m.board.match;
      LoadPlayers(match, m.players);
      match.options.weapons = m.options.allowWeaponry != 0;
      const uint64_t seed = static_cast<uint64_t>(vxl::Random(0x3fffffff)) + 1;
      // The positions this game has been through, each with its mover to play.
      std::vector<uint64_t> seen;
      seen.reserve(run.history.moves.size());
      for (const rules::MoveSnapshot& s : run.history.moves)
        seen.push_back(ai::GameKey(s.before, s.mover));
      // With the time set from outside, Hard's thought ends on the time
      // alone (its own position count would end a thought a test wants to
      // last); Easy and Medium keep the counts that make them what they are.
      const uint64_t nodes =
          run.computerTimeDecides && player.computer == static_cast<int>(ai::Strength::kHard)
              ? kComputerNodesUnbounded
              : run.computerMaxNodes;
      StartThinking(turn, match, run.current, player.computer, run.computerMoveMs, nodes, seed,
                    std::move(seen));
      // The pointer waits where it was while the computer thinks.
      Hold(run, PointerX(m.pointer), PointerY(m.pointer));
      Say(player.seat, "thinks");
      return kTurnNothing;
    }
    case TComputerTurn::kThinking: {
      if (!ThoughtAnswered(turn)) return kTurnNothing;
      if (move.kind == ai::Move::kSkip) {
        turn.phase = TComputerTurn::kIdle;
        Say(player.seat, "skip");
        return kTurnSkip;
      }
      double toX = 0, toY = 0;
      AimAtMove(turn, m.board, player, move, &toX, &toY);
      StartGlide(turn, run.holdX, run.holdY, toX, toY);
      return kTurnNothing;
    }
    case TComputerTurn::kToWeapon: {
      int x = 0, y = 0;
      const bool there = GlideStep(turn, run.speedFactor, &x, &y);
      Hold(run, x, y);
      if (!there) return kTurnNothing;
      // The icon is clicked as a player clicks it: the same toggle.
      if (player.selectedWeapon != move.weapon && !ToggleWeaponAt(player, x, y)) {
        SelectWeapon(player, move.weapon);
      }
      double toX = 0, toY = 0;
      CellCentre(m.board, move.column, move.row, &toX, &toY);
      StartGlide(turn, x, y, toX, toY);
      turn.phase = TComputerTurn::kToCell;
      return kTurnNothing;
    }
    case TComputerTurn::kToCell: {
      int x = 0, y = 0;
      const bool there = GlideStep(turn, run.speedFactor, &x, &y);
      Hold(run, x, y);
      if (!there) return kTurnNothing;
      turn.phase = TComputerTurn::kIdle;
      const int result = PlayCell(m.screen, run.current, move.column, move.row);
      char what[48];
      if (result == kMoveBall) {
        std::snprintf(what, sizeof what, "drop %d %d", move.column, move.row);
        Say(player.seat, what);
      } else if (result == kMoveWeapon) {
        std::snprintf(what, sizeof what, "use %d %d %d", move.weapon, move.column, move.row);
        Say(player.seat, what);
      } else {
        // The search only gives legal moves; should the board disagree, the
        // turn passes rather than waiting for ever.
        player.selectedWeapon = -1;
        Say(player.seat, "refused, skip");
        return kTurnSkip;
      }
      return result;
    }
  }
  return kTurnNothing;
}

int HumanTurnStep(int current, const MatchRecords& m) {
  TPointer& pointer = m.pointer;
  // Escape opens the menu just as the sign on the player's panel does.
  if (vxl::KeyPressed(vxl::kKeyEscape) != 0) return kTurnMenu;
  if (!PointerClicked(pointer, 0)) return kTurnNothing;
  TPlayer& player = m.players[current];
  const int x = PointerX(pointer);
  const int y = PointerY(pointer);
  // The panel comes first: one may lie over the board.
  if (vxl::BoxesOverlap(x, y, 1, 1, player.panelX, player.panelY, player.panelRectWidth,
                        player.panelHeight)) {
    return kTurnMenu;
  }
  int column = 0;
  int row = 0;
  if (CellAt(m.board, x, y, &column, &row)) {
    const int result = PlayCell(m.screen, current, column, row);
    // Another seat's cell, a protected one, a weapon on an empty cell: say no.
    if (result == kMoveIgnored) PlayEffect(m.setup, kEffectRefused);
    return result;
  }
  if (m.options.allowWeaponry) ToggleWeaponAt(player, x, y);
  return kTurnNothing;
}

void OpenGameMenu(const MatchRecords& m, bool offerUndo, bool online) {
  const TBoard& board = m.board;
  const int width = m.setup.screenWidth;
  m.board.abandonAsked = 0;
  m.board.menuOnline = online ? 1 : 0;
  const int height = kMenuHeight + (offerUndo ? kMenuButtonHeight + kMenuButtonGap : 0);
  pebbl_push_dialog(0, 0, width, height, 1);
  pebbl_set("", "TEXT", board.menuTitle);
  pebbl_button(board.continueId, board.continueText, width - 8, kMenuButtonHeight);
  // No move to take back (or a league that does not allow it): no button,
  // rather than one that does nothing.
  if (offerUndo) pebbl_button(board.undoId, board.undoText, width - 8, kMenuButtonHeight);
  pebbl_button(board.skipId, board.skipText, width - 8, kMenuButtonHeight);
  pebbl_button(board.abandonId, online ? board.leaveText : board.abandonText, width - 8,
               kMenuButtonHeight);
}

GameMenuChoice GameMenuFrame(const MatchRecords& m) {
  TBoard& board = m.board;
  UseFixedFont(m.setup, 0);
  pebbl_show(0);
  GameMenuChoice choice = GameMenuChoice::kNone;
  // Escape leaves the menu as "continue" does; over the abandon question it
  // is no answer, and is dropped so it cannot close the menu behind a "no".
  const bool escape = vxl::KeyPressed(vxl::kKeyEscape) != 0;
  if (board.abandonAsked) {
    // The question over the menu: "no" goes back to the menu, "yes" ends the
    // game as the button did before it asked.
    const int answer = QueryAnswer(m.query);
    if (answer == 0) return GameMenuChoice::kNone;
    board.abandonAsked = 0;
    if (answer < 0) return GameMenuChoice::kNone;
    choice = GameMenuChoice::kAbandon;
  } else if (escape || pebbl_get(board.continueId, "CLICKED") != 0) {
    choice = GameMenuChoice::kContinue;
  } else if (pebbl_get(board.undoId, "CLICKED") != 0) {
    choice = GameMenuChoice::kUndo;
  } else if (pebbl_get(board.skipId, "CLICKED") != 0) {
    choice = GameMenuChoice::kSkipTurn;
  } else if (pebbl_get(board.abandonId, "CLICKED") != 0) {
    // A whole match is lost with one click: ask first.
    OpenQuery(m.pointer, m.query, board.menuOnline ? board.leaveQuestion : board.abandonQuestion,
              2);
    board.abandonAsked = 1;
    return GameMenuChoice::kNone;
  }
  if (choice != GameMenuChoice::kNone) {
    pebbl_pop_dialog();
    ResetGamePointer(m);
  }
  return choice;
}

}  // namespace quarx
