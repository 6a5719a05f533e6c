// A match record: every game of one match as text, the way quarx-replay
// reads games (replay.h), with a header that says when, in which mode and by
// whom it was played. The game writes one per match (game/data/record_store.h);
// the replay viewer and quarx-replay read them. Records travel between
// machines and get edited by hand, so the reader trusts nothing: any file gives
// either a record whose every move the rules accept, or one clear message.
//
//   version 1
//   date 2026-12-13 14:05:09
//   mode single|series|league
//   seat 1 human "Hanna"           one line per taken seat, in seat order
//   seat 3 computer2 "Robo"        kind: human, computer1 (easy) .. computer3
//   screen 640 480
//   players 2                      = the number of seat lines
//   system original|diagonal|extended
//   weapons on|off
//   game 1                         the index of the player who moves first
//   drop 5 3 | use W C R | skip | undo | leave S
//   game 0 ...
//
// Seats and player indices: the play screen makes one player per taken seat,
// in seat order (seats 1-4 on the set-up screen), so player index i is the
// i-th seat line. The seat number is what the board shows as a cell's owner;
// quarx-replay takes it from the seat line, so a match of seats 1 and 3 prints
// owners 1 and 3 as the game had them.
//
// Names are the players' stored names (any bytes the options file holds). A
// name is written as one word in double quotes; '"', '\\' and every byte
// outside the printable ASCII range, the space included, are written as \xHH,
// so a name can never break a line or a word.
//
// "undo" takes back the last move of the current game that has not been taken
// back yet, whoever made it; "skip" passes the turn (the in-game menu's skip,
// or a computer with no legal move); "leave S" takes the player in seat S out
// of the game between moves (an online seat that left the room or stayed
// silent too long): its cells are emptied, as if it had lost its last ball.
#pragma once

#include <string>
#include <vector>

#include "game/rules/match.h"

namespace quarx {

constexpr int kRecordVersion = 1;
// What a reader accepts at most; a bigger or longer file is refused whole.
constexpr long kRecordMaxBytes = 4L * 1024 * 1024;
constexpr int kRecordMaxLine = 256;
constexpr int kRecordMaxGames = 1000;
constexpr int kRecordMaxMoves = 200000;  // in all games together

enum RecordMoveKind : int {
  kRecordDrop = 0,
  kRecordUse = 1,
  kRecordSkip = 2,
  kRecordUndo = 3,
  kRecordLeave = 4,
};

// Why a record cannot be read, in kinds a screen can put in the player's
// language (the English reason the reader gives says the same in detail).
enum RecordFaultKind : int {
  kFaultNone = 0,
  kFaultNumber = 1,       // word: the word that is no number of int's range
  kFaultSecondLine = 2,   // word: the command given twice
  kFaultBadLine = 3,      // word: the command whose line is not written as a record writes it
  kFaultVersion = 4,      // word: the version number
  kFaultCommand = 5,      // word: the unknown command
  kFaultOrder = 6,        // the lines are not in the order of a record
  kFaultSeats = 7,        // the seats and the players do not match
  kFaultRefused = 8,      // the rules refuse a move (after the game's end, undo of nothing ...)
  kFaultMissing = 9,      // word: the header key the record lacks
  kFaultFewSeats = 10,    // fewer than two seats
  kFaultNoGame = 11,      // no game at all
  kFaultTooLarge = 12,    // the file, a line, the games or the moves beyond the limits
  kFaultEmpty = 13,       // nothing in the file
  kFaultBinary = 14,      // a zero byte inside the text
  kFaultUnreadable = 15,  // the file cannot be opened or read
  kFaultBoard = 16,       // the record's board is not this screen's
};

// The kind, the line it was found on (0: the file as a whole) and the word
// at fault ("" when the kind needs none).
struct RecordFault {
  int kind = kFaultNone;
  int line = 0;
  std::string word;
};

struct RecordMove {
  int kind = kRecordDrop;
  int weapon = -1;  // kRecordUse: 0-2
  int column = 0;
  int row = 0;
  int seat = 0;  // kRecordLeave: the seat that left
};

struct RecordSeat {
  int seat = 0;      // 1-4
  int computer = 0;  // 0 human, 1-3 the computer easy to hard
  std::string name;  // the stored name, unescaped
};

struct RecordGame {
  int first = 0;  // index of the player who moved first
  std::vector<RecordMove> moves;
  // Filled by the reader: whether the game was played to its end and the
  // winner's seat then (0 otherwise).
  bool over = false;
  int winnerSeat = 0;
};

struct MatchRecord {
  int version = kRecordVersion;
  std::string date;  // "YYYY-MM-DD HH:MM:SS"
  std::string mode;  // "single", "series" or "league"
  std::vector<RecordSeat> seats;
  int screenWidth = 640;
  int screenHeight = 480;
  int system = rules::kOriginal;
  bool weapons = true;
  std::vector<RecordGame> games;
  // Filled by the reader: the file ends in the middle of a line the reader
  // cannot take (a torn write, a copy cut short, a tail of zero bytes), so
  // the record holds what came before line `cutLine` (0: nothing was lost
  // but the zero bytes).
  bool cut = false;
  int cutLine = 0;
};

// The record as text (the format above), ending with a line feed.
std::string FormatMatchRecord(const MatchRecord& record);

// Reads a record from its text: true with *record filled (every move played
// through the rules and accepted, each game's end and winner found), or false
// with a one-line reason in *error ("line 7: ..." where a line is at fault)
// and, when `fault` is given, its kind there.
// A text that ends in the middle of a line (no line feed after it, or a tail
// of zero bytes) is a record cut short: a fault in that last line ends the
// reading there and the record is taken as far as it read, with `cut` set;
// a fault anywhere else refuses the file whole.
// Never crashes or hangs on any bytes; sizes are capped by the limits above.
bool ParseMatchRecord(const std::string& text, MatchRecord* record, std::string* error,
                      RecordFault* fault = nullptr);

// A name as the record writes it (quoted, escaped) and back: false when the
// word is not such a name.
std::string QuoteRecordName(const std::string& name);
bool UnquoteRecordName(const std::string& word, std::string* name);

// The seat kind's word ("human", "computer1" ...) and back (-1: no kind).
std::string SeatKindWord(int computer);
int SeatKindOf(const std::string& word);
// "original", "diagonal", "extended" and back (-1: none of them).
const char* MovementWord(int system);
int MovementOf(const std::string& word);
// Whether the text is a date of the form "YYYY-MM-DD" and "HH:MM:SS" with
// plausible field values.
bool ValidRecordDate(const std::string& day, const std::string& time);
// Whether the word names a match mode a record may have.
bool ValidRecordMode(const std::string& word);

// The winner's seat of the match as the list shows it: the seat that won the
// most games played to their end, 0 when none is ahead.
int RecordMatchWinner(const MatchRecord& record);

}  // namespace quarx
