// The results screen that ends every finished match: the best three players
// on the podium with their names, match scores and hiscore ranks, after the
// results have been entered into the local hiscore table of the match's kind.
#pragma once

#include <type_traits>

#include "game/play/player.h"
#include "game/ui/text_item.h"
#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct THiscore;
struct TLeague;
struct TLocalisation;
struct TPointer;
struct TSetup;
struct TUpTo3;

struct PodiumEntry {
  int seat = 0;
  int flag = 1;
  TextItem nameItem;   // seat colours
  TextItem scoreItem;  // the match score as six digits, yellow
  TextItem rankItem;   // rank prefix and hiscore position, white
  TextItem placeItem;  // "1.": the place, shared by equal scores, before the name
  int place = 0;       // 1 ... entries; equal match scores share the better one
  double ballX = 0;
  double ballY = 0;
  int hiscorePosition = -1;  // 1 ... rows of the table, -1 when not entered
  // The match score itself: the six-digit text drops the millions, so the
  // order comes from this.
  int matchScore = 0;
  int computer = 0;  // the player's computer strength; 0 for a human
  // How the match ranked the player, smaller first: single game 0 for the
  // last one standing, 1 for the rest; series minus the wins; league the
  // standings' place. Equal ranks go by the match score.
  int matchRank = 0;
};

struct TPodium {
  vxl::StringValue rankPrefix;  // "Rank : ", with its trailing blank
  int podiumX = 0;              // left edge of the podium
  int podiumY = 0;              // y of its centre line
  int step = 0;                 // width of one block
  int screenWidth = 0;
  int screenHeight = 0;
  int places = 3;
  vxl::ArrayValue<PodiumEntry> entries;
  PodiumEntry entryTemplate;
  TextItem titleItem;
};

// The podium's place on the screen from its picture, the entry template and
// the title's fonts and colours; the texts already loaded stay (laid out for
// the screen). Returns 0 (the start-up then reports
// "TPodium") when the picture's frame width is not a multiple of the places.
int InitPodium(TPodium& podium, const TSetup& setup);
// The rank prefix and the title in the loaded language.
void LoadPodiumTexts(TPodium& podium, const TSetup& setup, TLocalisation& loc);

// The records the results screen works on besides the podium: the match's
// players, the hiscore tables the results enter, the set-up and the pointer.
struct ResultsRecords {
  const vxl::ArrayValue<TPlayer>& players;
  THiscore& hiscore;
  TSetup& setup;
  TPointer& pointer;
  // Moves taken back during the match: its results then stay off the
  // internet tables (they still enter the local one).
  int movesTakenBack = 0;
  // The standings of a league or a series, whose verdict decides the podium
  // (none: points alone).
  const TLeague* league = nullptr;
  const TUpTo3* series = nullptr;
  // An online match: the service, its referee, enters the results in the
  // internet tables itself, so they go to the local table only.
  bool refereed = false;
};

// Everything before the first frame: the humans' results entered into hiscore
// table `mode` best match score first (their positions set; a computer's
// result never enters a table and keeps position -1; nothing is uploaded after
// an undo, r.movesTakenBack); the entries ordered as the match ranked them (the
// winner first: in a single game the last one standing, in a series by wins,
// in a league by the standings' places), equal ranks by match score, then seat
// (equal rank and score share their place); the first three placed on the
// podium.
void PrepareResults(TPodium& podium, const ResultsRecords& r, int mode);
// Draws the results screen (no show).
void DrawResults(TPodium& podium, const ResultsRecords& r);
// One whole frame: the drawing, the pointer, the show, the timer tick and the
// pointer update. Returns 1 when that update saw a left click.
int ResultsFrame(TPodium& podium, const ResultsRecords& r);
// The results screen of a finished match: prepared, then frames with the
// podium music until a left click; the music faded out.
void ShowResults(TPodium& podium, const ResultsRecords& r, int mode);

}  // namespace quarx

template <>
struct vxl::IsRelocatable<quarx::PodiumEntry> : std::true_type {};
