// The standings between the games of a match: the league table (TLeague) and
// the first-to-three-wins table (TUpTo3), and the "press a button" prompt both
// show at the bottom of the screen.
//
// The records keep their tables from one prepare to the next. Each
// between-games step draws one frame's worth of its screen and reports the
// left click of the pointer's latest update; the loop around it (showing the
// frame, updating the pointer, the music) belongs to the play loop.
#pragma once

#include <type_traits>

#include "game/ui/text_item.h"
#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct TLocalisation;
struct TPlayer;
struct TPointer;
struct TSetup;

// What the standings read besides their own table: the screen's set-up (sizes,
// fonts, sprites), the loaded texts, the pointer's clicks and the players of
// the match, whose seats and names the tables are built from.
struct StandingsRecords {
  TSetup& setup;
  TLocalisation& localisation;
  TPointer& pointer;
  const vxl::ArrayValue<TPlayer>& players;
};

// The localised "{{pressbutton}}" centred on the bottom edge, in the font of
// the screen class, yellow at the top over white.
TextItem PressButtonPrompt(const StandingsRecords& r);
// The same layout for a prompt whose text is already there.
void PlacePressButtonPrompt(TextItem& prompt, const TSetup& setup);

// ---- league ---------------------------------------------------------------------------------

struct LeagueRow {
  int points = 0;
  int seat = 0;
  int ballX = 0;  // centre of the seat's three-ball picture
  int ballY = 0;
  int ballHeight = 0;  // scaled
  TextItem nameItem;
  TextItem pointsItem;  // the points as six digits
  TextItem placeItem;   // "1.": equal points share the better place
  int place = 0;
  int placeRight = 0;  // right edge of the place column
};

struct TLeague {
  int screenWidth = 0;
  TextItem titleItem;
  TextItem roundsItem;
  TextItem countItem;
  TextItem prompt;
  vxl::ArrayValue<LeagueRow> rows;
  vxl::ArrayValue<double> rowY;  // text y of each place, top to bottom
  int tableTop = 0;              // count item's bottom + 8
  int tableBottom = 0;           // screen height - 16
  int gamesLeft = 0;
  vxl::StringValue leagueTitle;
  vxl::StringValue roundsLabel;
  vxl::StringValue finalResults;
  int screenHeight = 0;
};

// Fonts, colours and places of the fixed texts; empty table. The texts
// already loaded stay (laid out for the screen). Returns 1.
int InitLeague(TLeague& league, const StandingsRecords& r);
// The title, rounds label, final-results text and prompt in the loaded
// language, laid out again.
void LoadLeagueTexts(TLeague& league, const StandingsRecords& r);
// A new table: one row per player in players-array order, `games` games to go
// (the count shows it), ranked.
void PrepareLeague(TLeague& league, const StandingsRecords& r, int games);
// Works out the text y of every place from the table's band.
void PlaceLeagueRows(TLeague& league);
// Adds `score` to the points of the row of `seat`; nothing for an unknown seat.
void RecordLeagueResult(TLeague& league, const StandingsRecords& r, int seat, int score);
// Highest points first, equal points in seat order and sharing the better
// place ("1.", "1.", "3."); each row moved to the y of its place.
void RankLeague(TLeague& league);
// One game fewer to go: the count shows the games left as two digits, or the
// final-results text once none are left.
void CountDownLeague(TLeague& league, const StandingsRecords& r);
// Draws the standings; returns 1 when the pointer's latest update saw a left
// click.
int LeagueStep(TLeague& league, const StandingsRecords& r);

// ---- first to three wins ----------------------------------------------------------------------

struct SeriesRow {
  int seat = 0;
  int ballX = 0;
  int ballY = 0;
  TextItem nameItem;
  TextItem winsItem;  // the wins as two digits
  int wins = 0;
};

// The first-to-three-wins match goes by three names: TUpTo3 and the *UpTo3
// routines (older code), "upto3" (the Language.INI key and the stored texts,
// which stay as they are) and "series". New code calls it a series: kModeSeries,
// SeriesRow, SeriesDecided, kMenuSeries, kMusicSeries.
struct TUpTo3 {
  TextItem titleItem;
  TextItem prompt;
  vxl::ArrayValue<SeriesRow> rows;
  int nameFont = 0;
  SeriesRow rowTemplate;
  int ballHeight = 0;  // seat 1's three-ball picture, unscaled
};

// Fonts, colours and the row template; empty table. The texts already
// loaded stay (laid out for the screen). Returns 1.
int InitUpTo3(TUpTo3& series, const StandingsRecords& r);
void LoadUpTo3Texts(TUpTo3& series, const StandingsRecords& r);
// A new table: one column per player in players-array order.
void PrepareUpTo3(TUpTo3& series, const StandingsRecords& r);
// One more win for the row of `seat`; nothing for an unknown seat.
void RecordWin(TUpTo3& series, const StandingsRecords& r, int seat);
// 1 when some row has three wins or more.
int SeriesDecided(const TUpTo3& series);
// Draws the standings; returns 1 when the pointer's latest update saw a left
// click.
int UpTo3Step(TUpTo3& series, const StandingsRecords& r);

}  // namespace quarx

// Numbers, strings and arrays only: the tables may grow by moving their block.
template <>
struct vxl::IsRelocatable<quarx::LeagueRow> : std::true_type {};
template <>
struct vxl::IsRelocatable<quarx::SeriesRow> : std::true_type {};
