// The replay viewer, opened from the hiscore screen: the list of recorded
// matches (date, mode, names, winner; newest first, scrolled a page at a
// time), and a chosen match played back on the play screen itself (its board,
// panels, weapons, chain reaction pacing and sounds), the recorded moves
// standing in for the clicks. Playing back: play / pause, one move forward or
// back, the start or end of the game, the next or previous game, speed x1/2,
// x1, x2, x4, back to the list.
//
// Going back (or jumping) never undoes animations: the position is rebuilt
// from the rules, from a copy of the replay kept at the start of every game
// and the game's moves up to there, then put on the screen as it stands.
//
// A move taken back in the game (its "undo" lines) is shown as what the
// player saw then: one step that puts the position before the undone moves
// back at once, captioned "Move taken back" (the undo lines that one take-back
// wrote are one step). The move counter counts the moves played and leaves
// the undo lines out: a take-back is a step that counts nothing. A watcher
// thus sees the slip, the take-back and the move played instead, in the
// order they happened, and the counter never runs past the game's moves.
//
// A seat leaving an online match (a "leave" line) is one step too, shown at
// once: its balls go, its panel shows it out, and the line under the board
// says who has left.
#pragma once

#include <string>
#include <vector>

#include "game/play/play_match.h"
#include "game/play/winner_banner.h"
#include "game/rules/match_record.h"
#include "game/rules/replay.h"
#include "game/ui/text_item.h"

namespace quarx {

// One file of the list: its record, or why it cannot be shown.
struct ReplayListEntry {
  std::string file;
  bool readable = false;
  std::string error;   // why it cannot be shown, in English (the log's words)
  RecordFault fault;   // the same, for the player's language
  MatchRecord record;
  vxl::StringValue line;  // the text shown for it
};

// The playback of one record.
struct TReplayPlayback {
  const MatchRecord* record = nullptr;
  std::vector<TReplay> gameStarts;  // the replay as each game begins
  int game = 0;
  int position = 0;  // moves of the game applied (undo lines count as moves)
  int current = 0;   // the player to move, -1 when the game is over
  bool playing = false;
  int speed = 1;           // index into the speeds: 0 x1/2, 1 x1, 2 x2, 3 x4
  double wait = 0;         // 60ths of a second until the next move while playing
  bool animating = false;  // a move's chain is on show
  int hadChain = 0;
  double chainCredit = 0;
  int moveCurrent = 0;   // who made the move on show
  TWinnerBanner banner;  // the game's winner while its end is on show
  std::vector<int> movesInGame;  // per game: its moves played (undo lines not counted)
  int movesPlayed = 0;           // moves played up to the position (undo lines not counted)
  int takenBack = 0;  // moves the take-back just shown took back; 0 elsewhere
  int leftSeat = 0;   // the seat whose leaving was just shown; 0 elsewhere
};

// Where the list goes on a screen: a centred column as wide as its widest row
// needs, in a bigger font on a big screen, with as many rows as fit.
struct ReplayListLayout {
  int font = 0;
  int x = 8;
  int width = 0;
  int rowHeight = 0;
  int rowsShown = 1;
};

// Where the playback's buttons go: a bar under the board's status lines,
// `columns` buttons of `buttonWidth` a row.
struct PlaybackBarLayout {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int columns = 0;
  int buttonWidth = 0;
};

// The words the playback shows, in the player's language.
struct PlaybackTexts {
  vxl::StringValue play, pause, list, game, move, start, stepBack, step, end, previousGame,
      nextGame, speed, takenBack, takenBackMany, cut, seatLeft;
};

struct TReplayViewer {
  std::vector<ReplayListEntry> entries;
  int top = 0;  // the first entry on show
  int rowsShown = 1;
  int rowHeight = 0;
  int listY = 0;
  ReplayListLayout layout;
  TextItem titleItem;
  // The message of a broken record chosen, or of the empty list, on as many
  // lines as it takes to fit the screen.
  std::vector<TextItem> statusLines;
  vxl::StringValue brokenText;
};

// Reads every record of `folder` into the list: a broken file becomes an
// entry with its reason. The readable records come first, newest first by the
// date their file names begin with, then the broken ones in the same order
// (names without a date after those with one). Returns the number of entries.
int LoadReplayList(TReplayViewer& viewer, const std::string& folder, TLocalisation* loc);
// The localised name of a record's mode word ("single", "series", "league"),
// as the title and the hiscore tables call the match kinds; the word itself
// without words to look it up in or for a word of no known mode.
vxl::StringValue RecordModeText(TLocalisation* loc, const std::string& mode);
// The lines the list's status message is shown on, each fitting the screen's
// width in the list's font.
std::vector<std::string> ReplayStatusLines(const TSetup& setup, const std::string& text);
// Why a record cannot be read, in the player's language: the fault's own
// words with the word at fault and "line N: " where a line is at fault; the
// English reason without words to look them up in.
std::string RecordFaultText(TLocalisation* loc, const RecordFault& fault,
                            const std::string& english);
// The list's place for `rows` between `top` and `bottom` (exclusive): font 1
// on a screen of at least 1024 x 720, font 0 below; the column as wide as
// the widest row needs (at least half the screen, at most all of it but a
// margin) and centred.
ReplayListLayout LayOutReplayList(const TSetup& setup, int top, int bottom,
                                  const std::vector<vxl::StringValue>& rows);

// The playback's words, looked up once.
PlaybackTexts LoadPlaybackTexts(TLocalisation& loc);
// The bar's place and shape: as many buttons a row as fit every caption.
PlaybackBarLayout LayOutPlaybackBar(const TSetup& setup, const TBoard& board,
                                    const PlaybackTexts& t);
// Opens the bar's dialog with its buttons (ids rpPlay, rpStart, rpBack,
// rpStep, rpEnd, rpPrevGame, rpNextGame, rpSpeed, rpList), each captioned
// with its word in the player's language (the transport signs beside it).
void OpenPlaybackBar(const MatchRecords& m, const PlaybackTexts& t, const TReplayPlayback& p);
// The previous and next game buttons: read-only (greyed, no click) where
// there is no such game.
void UpdatePlaybackButtons(const TReplayPlayback& p);
// The line under the board: game, move (moves played so far of the game's),
// speed, and a take-back just shown.
std::string PlaybackStatus(const TReplayPlayback& p, const PlaybackTexts& t);
// One step as the buttons make it: forward starts the next move on the
// screen (its chain then unfolds frame by frame; a move on show jumps to its
// end) or shows the next take-back at once; back jumps to the previous stop.
void StepPlaybackForward(TReplayPlayback& p, const MatchRecords& m);
void StepPlaybackBack(TReplayPlayback& p, const MatchRecords& m);
// The position one step forward or back from `position` in game `game`: the
// undo lines of one take-back are one step.
int NextPlaybackStop(const TReplayPlayback& p, int game, int position);
int PreviousPlaybackStop(const TReplayPlayback& p, int game, int position);

// Prepares playing `record` back: every game's start replayed through the
// rules. False with a reason when the record does not fit this screen (a board
// of another shape).
bool OpenPlayback(TReplayPlayback& playback, const MatchRecord& record, const TBoard& board,
                  std::string* error);
// The rules' position after `position` moves of game `game` (both clamped).
// Returns the clamped position.
int PlaybackPosition(const TReplayPlayback& playback, int game, int position, TReplay* out);
// Jumps to a position at once and puts it on the screen (board cells,
// panels, weapons), with no animation.
void ShowPlaybackPosition(TReplayPlayback& playback, const MatchRecords& m, int game, int position);
// The players of a record on the play screen, as the match had them.
void CreateRecordPlayers(const MatchRecord& record, const MatchRecords& m);

// The speed multiplier of a speed index, and its label ("x1/2" ...).
double PlaybackSpeed(int index);
const char* PlaybackSpeedLabel(int index);

// The whole viewer: the list, playbacks, back to the caller (the hiscores).
void RunReplayViewer(const MatchRecords& m);

}  // namespace quarx
