// The match's record as it is played: every game's first player and moves,
// written to the records' folder (record_store.h) after every finished move
// (never during a chain), every take-back and when the match ends, so an
// abandoned or crashed match keeps every move played to its end.
// Only PlayMatch records; a screen driven frame by frame records nothing.
#pragma once

#include <memory>
#include <string>

#include "game/rules/match_record.h"

namespace quarx {

struct MatchRecords;
struct TRecordSaver;

struct TMatchRecorder {
  bool on = false;
  MatchRecord record;
  std::string stamp;      // the start time for the file name: 2026-12-13_14-05-09
  std::string folder;     // where the record goes
  std::string name;       // its file name, chosen at the first write
  bool reported = false;  // a failed write has been reported (once a match)
  bool written = false;   // the file has been written once (named, folder pruned)
  // The thread that writes the record behind the frame loop (made at the
  // first background save; its last write is finished before it goes).
  std::shared_ptr<TRecordSaver> saver;
};

// Starts the record of a match of `mode` (kModeLeague ...) with the players,
// screen size, movement system and weapons of `m`, dated now.
void BeginRecording(TMatchRecorder& recorder, const MatchRecords& m, int mode);
// A new game with player index `first` to move.
void RecordGameStart(TMatchRecorder& recorder, int first);
// The moves as the rules accepted them. `weapon` -1 is a ball.
void RecordPlayedMove(TMatchRecorder& recorder, int weapon, int column, int row);
void RecordSkip(TMatchRecorder& recorder);
// The player in `seat` left the game between moves (an online seat gone).
void RecordLeave(TMatchRecorder& recorder, int seat);
// One move of the current game taken back (whoever made it): one "undo" line
// each call. The undo in the in-game menu calls it for every move it takes back.
void RecordUndo(TMatchRecorder& recorder);
// Writes the record as it stands (when anything was played), through the
// safe write-back. The first write of a match names the file on standard
// output and prunes the folder to kRecordsKept. A failure is reported once
// on standard output and never stops the game. True when the file was written.
// Any background write still under way is finished first, so this one is
// the last to land.
bool SaveRecording(TMatchRecorder& recorder);
// The same write handed to a thread of its own, so the frame that ends a
// move does not wait for the disk (the safe write's flush). The text is taken
// now; a later save replaces one that has not started yet (each is the whole
// record). The first write of a match is made at once, as SaveRecording makes
// it (it names the file and prunes the folder). A failure is reported once,
// at the next save or FinishRecordingSaves.
void SaveRecordingInBackground(TMatchRecorder& recorder);
// Waits until every background write has landed. False when one failed.
bool FinishRecordingSaves(TMatchRecorder& recorder);

// "2026-12-13 14:05:09" and "2026-12-13_14-05-09" of the local time now.
void RecordTimeNow(std::string* date, std::string* stamp);

}  // namespace quarx
