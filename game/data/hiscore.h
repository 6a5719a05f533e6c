// THiscore: the best results of each kind of match, kept in HISCORE.INI in
// the per-user data folder, and the same row format for the tables the
// internet service sends.
//
// File layout: one section per table, named by the table number ("0" league,
// "1" single game, "2" first to three wins); row i (0 ... 24) has the keys
// "NAME<i>", "SCORE<i>", "PLATFORM<i>" and "COUNTRY<i>". Other sections and
// keys in the file are left as they are.
//
// What callers may rely on:
//  - after any read, from either source, a table holds exactly rowCount rows,
//    sorted by score, highest first; rows with equal scores keep their order;
//  - names, platforms and countries are data: they are never localised and
//    never used as paths; control codes in them become blanks and names are
//    cut to the game's name length whenever they are read or enter a table;
//  - the file is only ever replaced whole (the INI write-back writes a
//    temporary file and renames it), and an existing file that cannot be read
//    is shown as empty tables but never written over;
//  - nothing is cached between uses: every read goes to the file (or the
//    service) again.
#pragma once

#include <type_traits>

#include "game/data/localisation.h"
#include "game/data/options.h"
#include "game/data/setup.h"
#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

// One row of a table.
struct HiscoreRow {
  vxl::StringValue name;
  int score = 0;
  vxl::StringValue platform;  // the platform text of the machine that made the score
  vxl::StringValue country;   // that machine's country code ("" when unknown)
  int resultId = -1;          // the result that placed the row in AddResults; -1 for read rows
  int spare = -1;
};

// One result of a finished match, handed to AddResults in the match's order.
struct HiscoreResult {
  // Set by AddResults: the result's position in the list, so the ids of one
  // call are unique and never the -1 of the rows read from the file.
  int id = -1;
  int seatKind = 0;  // 1 = a human player; only those are uploaded
  vxl::StringValue name;
  int score = 0;
  int rank = -1;  // set by AddResults: 1 ... rowCount, or -1 when it did not enter
};

constexpr int kHiscoreTables = 3;  // league, single game, first to three wins
constexpr int kHiscoreSources = 2;

// Where a table comes from; also the index of its shown name.
enum HiscoreSource : int { kHiscoreLocal = 0, kHiscoreInternet = 1 };
// Which way TransferTable moves a table.
enum class TableTransfer : int { kWrite = 0, kRead = 1 };

struct THiscore {
  int rowCount = 25;
  int maxNameLength = 5;
  vxl::StringValue emptyName = "-----";  // maxNameLength copies of "-"
  // Shown names of the tables and the sources; the templates until the
  // language's texts are fetched.
  vxl::StringValue matchNames[kHiscoreTables] = {"{{leaguegame}}", "{{singlegame}}", "{{upto3}}"};
  vxl::StringValue sourceNames[kHiscoreSources] = {"{{local}}", "{{internet}}"};
  // The tables as last read, written or updated; empty until then.
  vxl::ArrayValue<HiscoreRow> tables[kHiscoreTables];
};

// ---- life cycle ---------------------------------------------------------------------------
// Sets the row count, the name length and the empty name from the options
// (at least one character) and empties the tables. The names fetched with the
// language stay: this runs again after a change of screen mode, when the
// texts are not fetched again.
// Returns 1.
int InitHiscore(THiscore& hiscore, const TSetup& setup, const TUserOptions& options);
// Fetches the shown table and source names in the loaded language.
void LoadHiscoreTexts(THiscore& hiscore, TLocalisation& loc);
// Frees the three tables.
void ReleaseHiscoreTables(THiscore& hiscore);

// ---- tables -------------------------------------------------------------------------------
// Reads (TableTransfer::kRead) or writes (kWrite) table `table` (0 ... 2).
//  - local read: the file's rows 0 ... 24 with the defaults emptyName, 0, this
//    machine's platform name and country code; a missing or unreadable file
//    (or no data folder) gives empty rows;
//  - internet read: the service's table (TalkToService);
//  - after either read the table is cleaned, filled up with empty rows, sorted
//    (stable, highest first) and cut to rowCount rows;
//  - local write: rows 0 ... 24 (a short table is written out with empty
//    rows); refused, with one line on standard output, when the file exists
//    but cannot be read, since writing it would lose the other tables;
//  - internet write: nothing (results go to the service through AddResults).
// Returns 1 when done, 0 for a bad table number, direction or source, a
// refused or impossible write, or an internet write. A read that returns 0
// still leaves rowCount empty rows.
int TransferTable(THiscore& hiscore, const TSetup& setup, TableTransfer direction,
                  HiscoreSource source, int table, vxl::ArrayValue<HiscoreRow>& rows);

// Enters a finished match's results into local table `table`, in list order:
// a result enters when its score is greater than the last row's (so never at
// a tie with it, and a score of 0 never enters an empty table); it takes the
// last row's place and the table is sorted again, the newcomer below older
// rows of the same score. Every result gets its id (its position) and its rank.
// The table is written (see TransferTable) before anything is uploaded; then,
// when setup.webUpload is 1 and `upload` is set, every result of seat kind 1
// is handed to the service in list order, entered or not. A failed upload
// changes nothing here. (A match in which moves were taken back is entered
// with `upload` off: it counts here, but the internet tables are for games
// played straight.)
// A table number outside 0 ... 2 gives every result rank -1 and does nothing
// else. The updated table is left in hiscore.tables[table].
void AddResults(THiscore& hiscore, const TSetup& setup, int table,
                vxl::ArrayValue<HiscoreResult>& results, bool upload = true);

// ---- names --------------------------------------------------------------------------------
// Every byte below 32 becomes a blank, then the text is cut to `maxLength`
// bytes (no cut when maxLength < 0).
vxl::StringValue CleanHiscoreText(const vxl::StringValue& text, int maxLength);

}  // namespace quarx

// Strings and numbers only: a table may grow by moving its block.
template <>
struct vxl::IsRelocatable<quarx::HiscoreRow> : std::true_type {};
template <>
struct vxl::IsRelocatable<quarx::HiscoreResult> : std::true_type {};
