// The play loop: one state step per frame, so the screen never stops drawing
// while players think; a chain reaction unfolds at most one arrival per frame
// and 60 a second, so the eye can follow it on any display.
#include "game/play/play_match.h"

#include <algorithm>
#include <cstdio>

#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/ui/dialogs.h"
#include "game/ui/pointer.h"
#include "game/play/board.h"
#include "game/play/chain.h"
#include "game/play/match_modes.h"
#include "game/play/move.h"
#include "game/play/play_feedback.h"
#include "game/play/player.h"
#include "game/play/weapons.h"
#include "game/ui/frame_timer.h"
#include "game/shell/game.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/audio/sound.h"
#include "runtime/core/clock.h"
#include "runtime/core/math.h"
#include "runtime/gfx/draw_state.h"

namespace quarx {

namespace {

constexpr int kMenuHeight = 120;
constexpr int kMenuButtonHeight = 32;
const char* const kNoWinner = "For some reason a winner can't be found.  Game will now end";

void ResetGamePointer(TGame& game) {
  ResetPointer(game.pointer, -1, -1, 1);
}

void UseCurrentPointer(TMatchRun& run, TGame& game) {
  SetPointerSprite(game.pointer, PointerSpriteId(game.setup, game.players[run.current]), -1);
}

int CurrentSeat(const TMatchRun& run, const TGame& game) {
  if (run.current < 0 || run.current >= game.players.Count()) return 0;
  return game.players[run.current].seat;
}

// The standings between games (a single game has none). Returns 1 when play
// goes on.
int BetweenGamesStep(TMatchRun& run, TGame& game) {
  if (run.mode == kModeSingle) return 1;
  if (!vxl::MusicPlaying()) {
    PlayMusic(game.setup, run.mode == kModeLeague ? kMusicLeague : kMusicSeries, 0);
  }
  return run.mode == kModeLeague ? LeagueStep(game.league, game) : UpTo3Step(game.upTo3, game);
}

// Returns 0, or the match's result when the step ended it.
int GameOverStep(TMatchRun& run, TGame& game) {
  if (run.mode == kModeSingle) return kMatchPlayed;
  if (run.mode == kModeLeague) {
    for (int k = 0; k < game.players.Count(); ++k) {
      RecordLeagueResult(game.league, game, game.players[k].seat, game.players[k].gameScore);
    }
    RankLeague(game.league);
    CountDownLeague(game.league, game);
    ResetGamePointer(game);
    ++run.gameNumber;
    run.state = MatchState::kBetweenGames;
    return 0;
  }
  const int winner = FindWinner(PlayScreenOf(game));
  if (winner != 0) {
    RecordWin(game.upTo3, game, winner);
    run.state = MatchState::kBetweenGames;
  } else {
    ShowMessage(game.setup, kNoWinner);
    run.state = MatchState::kAbandon;
  }
  return 0;
}

// Runs the step of the current state. Returns 0, or the match's result.
int StateStep(TMatchRun& run, TGame& game) {
  switch (run.state) {
    case MatchState::kStart:
      run.state = MatchState::kBetweenGames;
      return 0;
    case MatchState::kBetweenGames:
      if (!BetweenGamesStep(run, game)) return 0;
      FadeOutMusic(game.setup, FrameTimer());
      run.state = MatchState::kNewGame;
      if (run.mode == kModeLeague && run.gameNumber > run.lastGame) return kMatchPlayed;
      if (run.mode == kModeSeries && SeriesDecided(game.upTo3)) return kMatchPlayed;
      return 0;
    case MatchState::kNewGame:
      ResetBoard(game.board);
      for (int k = 0; k < game.players.Count(); ++k) ResetPlayer(game.players[k], game.setup);
      // A new game starts without the last move's chain: a skip as its first
      // action must not count the previous game's chain against everyone.
      run.hadChain = 0;
      run.state = MatchState::kFirstPlayer;
      return 0;
    case MatchState::kFirstPlayer:
      run.current = vxl::Random(game.players.Count() - 1);
      run.state = MatchState::kTurnStart;
      return 0;
    case MatchState::kTurnStart:
      game.players[run.current].selectedWeapon = -1;
      ResetGamePointer(game);
      UseCurrentPointer(run, game);
      run.state = MatchState::kAwaitMove;
      // The turn's clicks count from here on: the reset forgot the earlier ones.
      std::printf("turn: seat %d\n", CurrentSeat(run, game));
      std::fflush(stdout);
      return 0;
    case MatchState::kAwaitMove: {
      const int action = HumanTurnStep(run.current, game);
      if (action == kTurnMenu) {
        run.state = MatchState::kOpenMenu;
      } else if (action == kTurnBall || action == kTurnWeapon) {
        run.hadChain = 0;
        run.chainCredit = 0;
        run.chainArrivals = 0;
        run.chainStart = vxl::Timer();
        run.state = MatchState::kChain;
      }
      return 0;
    }
    case MatchState::kOpenMenu:
      OpenGameMenu(game);
      run.state = MatchState::kMenu;
      return 0;
    case MatchState::kMenu:
      switch (GameMenuFrame(game)) {
        case GameMenuChoice::kContinue:
          UseCurrentPointer(run, game);
          run.state = MatchState::kResume;
          break;
        case GameMenuChoice::kAbandon:
          run.state = MatchState::kAbandon;
          break;
        case GameMenuChoice::kSkipTurn:
          run.state = MatchState::kEndOfMove;
          break;
        case GameMenuChoice::kNone:
          break;
      }
      return 0;
    case MatchState::kChain: {
      // Nothing queued: the move is over at once, as before any waiting.
      if (game.board.chain.queue.empty()) {
        run.state = MatchState::kEndOfMove;
        return 0;
      }
      run.chainCredit += run.speedFactor;
      if (run.chainCredit < 1.0) return 0;
      // What is left over carries on, but not so much that fast frames after
      // a slow one could serve arrivals back to back.
      run.chainCredit = std::min(run.chainCredit - 1.0, 0.5);
      ++run.chainArrivals;
      if (StepQueue(PlayScreenOf(game)) != 0) {
        run.hadChain = 1;
      } else {
        std::printf("chain: %d arrivals in %.0f ms\n", run.chainArrivals,
                    vxl::Timer() - run.chainStart);
        run.state = MatchState::kEndOfMove;
      }
      return 0;
    }
    case MatchState::kEndOfMove:
      run.current = FinishMove(PlayScreenOf(game), run.current, run.hadChain);
      run.state = run.current >= 0 ? MatchState::kTurnStart : MatchState::kFinalBoard;
      if (run.current < 0) {
        // The final board stays with the winner's banner; the click that made
        // the last move must not end it at once.
        PrepareWinnerBanner(run.banner, game.players, game.setup, game.localisation,
                            FindWinner(PlayScreenOf(game)));
        ResetGamePointer(game);
      }
      return 0;
    case MatchState::kFinalBoard:
      DrawWinnerBanner(run.banner, game.setup);
      if (WinnerBannerOver(run.banner, run.speedFactor * FrameTimer().frameTime,
                           PointerClicked(game.pointer, 0))) {
        run.state = MatchState::kGameOver;
      }
      return 0;
    case MatchState::kGameOver:
      return GameOverStep(run, game);
    case MatchState::kAbandon:
      return kMatchAbandoned;
    default:
      // Resume is handled after the step; anything else cannot happen.
      return 0;
  }
}

}  // namespace

void BeginMatch(TMatchRun& run, TGame& game, int mode, int firstGame, int lastGame) {
  TFrameTimer& timer = FrameTimer();
  TickFrameTimer(timer);
  ResetGamePointer(game);
  run = TMatchRun{};
  run.speedFactor = TickFrameTimer(timer);
  run.mode = mode;
  run.firstGame = firstGame;
  run.lastGame = lastGame;
  SetMovementSystem(game.board, game.options.movementSystem);
  run.state = MatchState::kStart;
  run.gameNumber = firstGame;
  run.current = 0;
  run.hadChain = 0;
}

int DrawMatchFrame(TMatchRun& run, TGame& game) {
  ++run.framesRun;
  vxl::SetSmoothing(0);
  const MatchState began = run.state;
  if (began != MatchState::kStart && began != MatchState::kNewGame &&
      began != MatchState::kBetweenGames) {
    DrawBoard(game.board, game.setup, run.speedFactor);
    const int seat = CurrentSeat(run, game);
    for (int k = 0; k < game.players.Count(); ++k) {
      DrawPanel(game.setup, game.players[k], seat, game.options);
    }
    if (began == MatchState::kAwaitMove) {
      DrawCellUnderPointer(PlayScreenOf(game), run.current);
      DrawTurnTooltip(PlayScreenOf(game), run.current);
    }
  }
  const int result = StateStep(run, game);
  if (result != 0) return result;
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
    DrawPointer(game.pointer);
  }
  if (run.state == MatchState::kResume) {
    ResetGamePointer(game);
    run.state = MatchState::kAwaitMove;
  }
  return 0;
}

void EndMatchFrame(TMatchRun& run, TGame& game) {
  vxl::ShowScreen();
  UpdatePointer(game.pointer);
  run.speedFactor = TickFrameTimer(FrameTimer());
}

int PlayMatchFrame(TMatchRun& run, TGame& game) {
  const int result = DrawMatchFrame(run, game);
  if (result != 0) return result;
  EndMatchFrame(run, game);
  return 0;
}

int PlayMatch(TGame& game, int mode, int firstGame, int lastGame) {
  if (game.players.Count() < 2) return kMatchAbandoned;
  TMatchRun run;
  BeginMatch(run, game, mode, firstGame, lastGame);
  for (;;) {
    const int result = PlayMatchFrame(run, game);
    if (result != 0) return result;
  }
}

int HumanTurnStep(int current, TGame& game) {
  TPointer& pointer = game.pointer;
  if (!PointerClicked(pointer, 0)) return kTurnNothing;
  TPlayer& player = game.players[current];
  const int x = PointerX(pointer);
  const int y = PointerY(pointer);
  // The panel comes first: one may lie over the board.
  if (vxl::BoxesOverlap(x, y, 1, 1, player.panelX, player.panelY, player.panelRectWidth,
                        player.panelHeight)) {
    return kTurnMenu;
  }
  int column = 0;
  int row = 0;
  if (CellAt(game.board, x, y, &column, &row)) {
    const int result = PlayCell(PlayScreenOf(game), current, column, row);
    // Another seat's cell, a protected one, a weapon on an empty cell: say no.
    if (result == kMoveIgnored) PlayEffect(game.setup, kEffectRefused);
    return result;
  }
  if (game.options.allowWeaponry) ToggleWeaponAt(player, x, y);
  return kTurnNothing;
}

void OpenGameMenu(TGame& game) {
  const TBoard& board = game.board;
  const int width = game.setup.screenWidth;
  game.board.abandonAsked = 0;
  pebbl_push_dialog(0, 0, width, kMenuHeight, 1);
  pebbl_set("", "TEXT", board.menuTitle);
  pebbl_button(board.continueId, board.continueText, width - 8, kMenuButtonHeight);
  pebbl_button(board.skipId, board.skipText, width - 8, kMenuButtonHeight);
  pebbl_button(board.abandonId, board.abandonText, width - 8, kMenuButtonHeight);
}

GameMenuChoice GameMenuFrame(TGame& game) {
  TBoard& board = game.board;
  UseFixedFont(game.setup, 0);
  pebbl_show(0);
  GameMenuChoice choice = GameMenuChoice::kNone;
  if (board.abandonAsked) {
    // The question over the menu: "no" goes back to the menu, "yes" ends the
    // game as the button did before it asked.
    const int answer = QueryAnswer(game.query);
    if (answer == 0) return GameMenuChoice::kNone;
    board.abandonAsked = 0;
    if (answer < 0) return GameMenuChoice::kNone;
    choice = GameMenuChoice::kAbandon;
  } else if (pebbl_get(board.continueId, "CLICKED") != 0) {
    choice = GameMenuChoice::kContinue;
  } else if (pebbl_get(board.skipId, "CLICKED") != 0) {
    choice = GameMenuChoice::kSkipTurn;
  } else if (pebbl_get(board.abandonId, "CLICKED") != 0) {
    // A whole match is lost with one click: ask first.
    OpenQuery(game.pointer, game.query, board.abandonQuestion, 2);
    board.abandonAsked = 1;
    return GameMenuChoice::kNone;
  }
  if (choice != GameMenuChoice::kNone) {
    pebbl_pop_dialog();
    ResetGamePointer(game);
  }
  return choice;
}

}  // namespace quarx
