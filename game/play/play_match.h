// The play screen: every game of one match, as a state machine that moves at
// most one state per frame and draws the board and the players' panels each
// frame. A player opens the in-game menu (continue, undo, skip the turn,
// abandon) by clicking the own panel, on the own turn. A computer seat thinks on a worker
// thread while the frames go on (computer_turn.h); in a match of computers
// only, a click on any panel or Escape opens the menu during their turns.
//
// PlayMatch runs the whole loop. The same loop is available one frame at a
// time (BeginMatch, then PlayMatchFrame until it returns the result), so tests
// drive it with real input between frames.
#pragma once

#include <cstdint>
#include <memory>

#include "game/play/computer_turn.h"
#include "game/play/match_recorder.h"
#include "game/play/play_screen.h"
#include "game/play/winner_banner.h"
#include "game/rules/history.h"
#include "runtime/core/array_value.h"

namespace quarx {

struct TBoard;
struct TLeague;
struct TLocalisation;
struct TPlayer;
struct TPointer;
struct TQuery;
struct TSetup;
struct TUpTo3;
struct TUserOptions;
class TOnlineTurns;

enum MatchMode : int { kModeLeague = 0, kModeSingle = 1, kModeSeries = 2 };

// What PlayMatch returns.
enum MatchResult : int { kMatchPlayed = 10, kMatchAbandoned = 11 };

// Where a match stands; one step a frame moves it on. The values are the
// historical ones; nothing relies on them.
enum class MatchState : int {
  kStart = 1,
  kBetweenGames = 3,  // the standings, until a click
  kNewGame = 2,
  kFirstPlayer = 4,
  kTurnStart = 5,
  kAwaitMove = 6,
  kOpenMenu = -2,
  kMenu = -1,
  kResume = 10,
  kChain = 7,
  kEndOfMove = 9,
  kFinalBoard = 12,  // the last board and the winner's banner
  kGameOver = 255,
  kAbandon = 128,
};

// What a frame of the in-game menu reports.
enum class GameMenuChoice : int {
  kNone = 0,
  kContinue = 1,
  kAbandon = 2,
  kSkipTurn = 3,
  kUndo = 4,
};

// What the current player did in one frame of the awaited move.
// kTurnSkip: a computer with no legal move passes its turn. kTurnLeft: an
// online seat left the game (the run's leftSeat, leftNext say which and who
// moves now).
enum TurnAction : int {
  kTurnMenu = -1,
  kTurnNothing = 0,
  kTurnBall = 1,
  kTurnWeapon = 2,
  kTurnSkip = 3,
  kTurnLeft = 4
};

// What a match works on: the board and its players, the league's and the
// series' tables, the set-up, the game rules, the loaded texts, the pointer
// and the query dialog, and the play screen's record that the board's, the
// moves' and the feedback's entries take.
struct MatchRecords {
  TBoard& board;
  vxl::ArrayValue<TPlayer>& players;
  TLeague& league;
  TUpTo3& series;
  TSetup& setup;
  const TUserOptions& options;
  TLocalisation& localisation;
  TPointer& pointer;
  TQuery& query;
  PlayScreen screen;
};

// The local state of one match.
// A position count no thought reaches: the time ends it.
constexpr uint64_t kComputerNodesUnbounded = 1'000'000'000'000ULL;

struct TMatchRun {
  int mode = kModeSingle;
  int firstGame = 1;
  int lastGame = 1;
  MatchState state = MatchState::kStart;
  int gameNumber = 1;
  int current = 0;  // index into the players array, -1 once a game is over
  int hadChain = 0;
  double speedFactor = 1.0;
  int framesRun = 0;
  TWinnerBanner banner;  // shown in MatchState::kFinalBoard
  // The chain is served by time: each frame adds its speed factor (1 per
  // 60th of a second) and an arrival costs 1, so a chain shows at most 60
  // arrivals a second at any frame rate, and never more than one a frame.
  double chainCredit = 0;
  int chainArrivals = 0;
  double chainStart = 0;  // runtime clock, ms
  // The computer seats' turn: the worker and the pointer's glide. Stopped and
  // joined when the run ends, however it ends.
  std::unique_ptr<TComputerTurn> computer = std::make_unique<TComputerTurn>();
  // Caps on a computer's thought; 0 leaves the strength's own budget.
  // BeginMatch takes the time from QUARX_COMPUTER_MS when it is set, and
  // then lets the time alone end Hard's thought.
  int computerMoveMs = 0;
  uint64_t computerMaxNodes = 0;
  bool computerTimeDecides = false;
  // After a computer's move its pointer stays on the cell until the turn
  // passes on, instead of jumping back to the mouse.
  bool holdPointer = false;
  // A demo's click on a panel, whenever it came: the next computer's turn
  // (this frame's, when one awaits its move) opens the menu for it.
  bool demoMenuAsked = false;
  int holdX = 0;
  int holdY = 0;
  // This game's moves, for the menu's undo (undo_move.h), and the state the
  // current turn began from: it joins them once the turn's move (a ball, a
  // weapon or a pass) is made.
  rules::MoveHistory history;
  rules::Match turnStart;
  int turnStartChain = 0;
  // The match's record (match_recorder.h): on only in PlayMatch.
  TMatchRecorder recorder;
  // An online match (online_turns.h): the session's view, or null for a
  // match at this machine alone. The game of the match being played (0
  // first), whether this machine's move of the turn is on its way, the move
  // of the list being played (its glide), and the notice on show.
  TOnlineTurns* online = nullptr;
  int onlineGame = -1;
  bool onlineSent = false;
  bool onlineMoving = false;
  int leftSeat = 0;   // the seat whose leaving the list just played
  int leftNext = -1;  // who moves after it, -1: the game is over
  double noticeUntil = 0;  // runtime clock, ms
  vxl::StringValue notice;
};

// Everything before the first frame: the timer ticked around a pointer reset,
// the movement system of the options, MatchState::kStart.
void BeginMatch(TMatchRun& run, const MatchRecords& m, int mode, int firstGame, int lastGame);
// The drawing half of a frame: the board and panels (unless between games),
// the state's step and the pointer. Returns 0, or the match's result.
int DrawMatchFrame(TMatchRun& run, const MatchRecords& m);
// The other half: the show, the pointer update and the timer tick.
void EndMatchFrame(TMatchRun& run, const MatchRecords& m);
// One frame: the board and panels (unless between games), the state's step,
// the pointer, the show, the pointer update and the timer tick. Returns 0 while
// the match goes on, else kMatchPlayed or kMatchAbandoned (that frame is not
// shown).
int PlayMatchFrame(TMatchRun& run, const MatchRecords& m);
// The whole match: 10 when it was played to its end, 11 when it was abandoned
// or a series game ended without a winner. Fewer than two players: 11 at once.
// The match is recorded (records/ beside the options) after every game and at
// its end.
int PlayMatch(const MatchRecords& m, int mode, int firstGame, int lastGame);
// PlayMatch for an online match: every move comes through `online`; the
// menu offers no undo.
int PlayOnlineMatch(const MatchRecords& m, int mode, TOnlineTurns& online);

// One frame of the current player's move: the own panel opens the menu; a
// cell takes a ball or the selected weapon; off the board a weapon icon is
// selected or cleared (when weapons are allowed).
int HumanTurnStep(int current, const MatchRecords& m);
// One frame of a computer's move: starts its thought, waits for the answer
// while the frames go on, glides the pointer and makes the move as the click
// would. In a match of computers only, a click on any panel or Escape asks for
// the menu (kTurnMenu, the thought stopped). Returns a TurnAction.
int ComputerTurnStep(TMatchRun& run, const MatchRecords& m);
// Whether every player of the match is a computer (a demo).
bool ComputersOnly(const MatchRecords& m);

// A chosen move's pointer, shared by the computer's turn and a move from the
// online room's list. The centre of a board cell in screen pixels:
void CellCentre(const TBoard& board, int column, int row, double* x, double* y);
// Where the glide goes for `move`: a weapon's icon (the turn then goes on to
// the cell) or the cell itself; the turn's phase is set to match.
void AimAtMove(TComputerTurn& turn, const TBoard& board, const TPlayer& player,
               const ai::Move& move, double* x, double* y);
// Keeps the pointer at (x, y) while the frames go on.
void Hold(TMatchRun& run, int x, int y);

// The in-game menu. Frame returns kNone while nothing was clicked, else what
// was chosen; the menu is closed then. "Undo" is among the buttons only when
// `offerUndo` is set. An `online` match's menu leaves the room instead of
// abandoning the match, and its question says so.
void OpenGameMenu(const MatchRecords& m, bool offerUndo = false, bool online = false);
GameMenuChoice GameMenuFrame(const MatchRecords& m);

}  // namespace quarx
