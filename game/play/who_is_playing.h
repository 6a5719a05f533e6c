// The player set-up screen: one row per seat, each seat inactive, taken by a
// human or played by the computer at one of three strengths. A left click on
// a row moves its seat on to the next kind, a right click back; "startgame" starts the match once
// two seats or more are taken, "back" returns to the title screen. The kinds
// stay in the record from one visit to the next until the rows are laid out
// again.
#pragma once

#include "game/ui/pointer.h"
#include "game/ui/text_item.h"
#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct TLocalisation;
struct TSetup;

constexpr int kSeatInactive = 0;
constexpr int kSeatHuman = 1;
// The computer at strength 1 (easy), 2 (medium) and 3 (hard) is seat kind
// kSeatComputer + strength - 1; the kinds cycle 0 ... kSeatKinds - 1.
constexpr int kSeatComputer = 2;
constexpr int kSeatKinds = 5;
// The computer's strength (1-3) of a seat kind, 0 for an inactive or human seat.
constexpr int ComputerStrengthOf(int kind) {
  return kind >= kSeatComputer && kind < kSeatKinds ? kind - kSeatComputer + 1 : 0;
}
// Seat colours and seat sprites exist for four seats only.
constexpr int kMostSeats = 4;
constexpr int kButtonBarHeight = 40;
constexpr int kSetupStarts = 129;
constexpr int kSetupBack = 128;
// "online": play with seats at other computers (the online lobby).
constexpr int kSetupOnline = 130;
// What a frame returns while the screen goes on.
constexpr int kSetupContinues = -1;

struct SeatRow {
  int seat = 0;  // 1 ... number of seats
  int kind = kSeatInactive;  // 0 inactive, 1 human, 2-4 the computer easy to hard
  TextItem kindItem;
  TextItem kindMore;  // the kind's second line, when it has to break; else empty
  TextItem nameItem;
  SpritePos ballSprite;  // the seat's three-ball picture
  int ballWidth = 0;   // its scaled size
  int ballHeight = 0;
  int ballX = 0;
  int ballY = 0;
  int boxX = 0;  // the row's box: what the pointer must be over
  int boxY = 0;
  int boxWidth = 0;
  int boxHeight = 0;
  double ballAngle = 0;  // degrees
};

struct TWhoIsPlaying {
  int screenWidth = 0;
  int screenHeight = 0;
  vxl::ArrayValue<SeatRow> seats;
  TextItem titleItem;
  int buttonBarHeight = kButtonBarHeight;
  vxl::StringValue backId = "back";        // button: back to the menu
  vxl::StringValue startId = "startgame";  // button: play with the taken seats
  vxl::StringValue onlineId = "online";    // button: the online lobby
  vxl::StringValue backText;
  vxl::StringValue onlineText;
  vxl::StringValue startText;
  vxl::StringValue tooFewText;
  vxl::StringValue inactiveText;
  vxl::StringValue humanText;
  vxl::StringValue computerTexts[3];  // "Computer (easy)" ... "(hard)"
  SpriteSlotId pointerSprite;  // the general pointer
};

// Lays out the title and one inactive row per seat (nameSlots, at most four).
// Returns 1.
int InitWhoIsPlaying(TWhoIsPlaying& who, const TSetup& setup, TLocalisation& loc);
// The localised button, message and kind texts.
void LoadWhoIsPlayingTexts(TWhoIsPlaying& who, TLocalisation& loc);
// After a change of the row's kind (index 0-based): its kind text and colours,
// the seat's stored name (empty while inactive; a computer plays under the
// seat's name too), both measured, the name right-aligned.
void RefreshSeatRow(TWhoIsPlaying& who, const TSetup& setup, int row);

// The taken seats in seat order: the first one's seat number (1-based) with
// its kind and name, or -1 when none is taken; then the next taken seat after
// seat number `after`, likewise.
int FirstTakenSeat(const TWhoIsPlaying& who, int* kind, vxl::StringValue* name);
int NextTakenSeat(const TWhoIsPlaying& who, int after, int* kind, vxl::StringValue* name);
int TakenSeatCount(const TWhoIsPlaying& who);

// The row whose box holds (x, y), -1 for none.
int RowAt(const TWhoIsPlaying& who, int x, int y);
// The kind after `forward` left and `backward` right clicks on a seat of kind
// `kind`, wrapped into 0 ... kSeatKinds - 1.
int CycleSeatKind(int kind, int forward, int backward);

// The screen in pieces, so that it can be driven frame by frame: the opening
// (button bar, music, rows refreshed, pointer), then one frame at a time until
// a frame returns 129 (start the match), 128 (back) or 130 (online); the bar
// is closed then.
void OpenPlayerSetup(TSetup& setup, TWhoIsPlaying& who, TPointer& pointer);
int PlayerSetupFrame(TSetup& setup, TWhoIsPlaying& who, TPointer& pointer);
// The whole screen: 129 or 128.
int RunPlayerSetup(TSetup& setup, TWhoIsPlaying& who, TPointer& pointer);

}  // namespace quarx
