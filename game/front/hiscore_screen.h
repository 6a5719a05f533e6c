// The hiscore screen: one table of results at a time, the local one of this
// machine or the internet one, for one kind of match. A title at the top, a
// bar with four buttons at the bottom ("locWeb" switches the source, "mode"
// the kind of match, "replays" asks for the replay viewer, "back" leaves), and
// between them the rows, which scroll slowly down and up by themselves with a
// pause at either end.
#pragma once

#include <functional>

#include "game/data/hiscore.h"
#include "game/data/sprite_ids.h"
#include "game/ui/text_item.h"
#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct TLocalisation;
struct TPointer;
struct TSetup;

// One row of the table on show, laid out: positions relative to the list's
// top-left corner.
struct HiscoreLine {
  int backX = 0;
  int backY = 0;
  int backWidth = 0;
  int backHeight = 0;
  int backColour = 0;
  int flagSprite = -1;  // runtime sprite, -1 for none
  int flagX = 0;
  int flagY = 0;
  TextItem rankItem;
  TextItem nameItem;
  TextItem scoreItem;
  TextItem platformItem;
};

// The screen's own record: its texts, its layout for the current screen size
// (set by InitHiscoreScreen), the table on show and its scroll.
struct THiscoreScreen {
  vxl::StringValue titleText = "{{hiscores}}";
  vxl::StringValue backText = "{{back}}";
  vxl::StringValue replaysText = "{{replays}}";
  vxl::StringValue unreachableText = "{{serviceunreachable}}";
  int screenWidth = 0;
  int screenHeight = 0;
  int barHeight = 0;  // the control height rounded down to even, + 8
  int barX = 0;
  int barY = 0;
  int barWidth = 0;
  TextItem titleItem;
  int listX = 0;
  int listY = 0;
  int listWidth = 0;
  int listHeight = 0;
  SpriteSlotId pointerSprite;  // the general pointer
  vxl::StringValue locWebId = "locWeb";
  vxl::StringValue modeId = "mode";
  vxl::StringValue backId = "back";
  vxl::StringValue replaysId = "replays";
  // A country's flag: the runtime sprite of a country code, -1 for none, and
  // the size every flag is drawn at. Set by whoever owns the flags; without
  // a lookup no flags are drawn.
  std::function<int(const vxl::StringValue& country)> flagLookup;
  int flagWidth = 0;
  int flagHeight = 0;
  // The table on show, laid out; rows are placed from the list's top.
  vxl::ArrayValue<HiscoreLine> lines;
  int largestOffset = 0;
  int autoScroll = 0;
  // Where the rows end (the last row's bottom and its gap), and whether the
  // rows canvas holds them as laid out now.
  int contentHeight = 0;
  int rowsInCanvas = 0;
  double scrollOffset = 0;
  int scrollDirection = 1;
  double scrollPause = 0;
  HiscoreSource source = kHiscoreLocal;
  int kind = 0;
  // The internet table could not be fetched: its rows are empty, and this one
  // line in the list says why.
  int serviceUnreachable = 0;
  TextItem unreachableItem;
};

// The records the screen works on: its own, the tables, the set-up (media
// lists, fonts) and the pointer.
struct HiscoreScreenRecords {
  THiscoreScreen& screen;
  THiscore& hiscore;
  TSetup& setup;
  TPointer& pointer;
};

// Frames the rows rest at either end of the scroll, and pixels they move per
// frame (both at 60 frames per second).
constexpr double kHiscorePause = 50;
constexpr double kHiscoreScrollStep = 0.25;
// A platform text longer than this is cut.
constexpr int kHiscorePlatformLength = 48;
// What a hiscore frame returns while the screen goes on, and when it is left.
constexpr int kHiscoresContinue = -1;
constexpr int kHiscoresLeft = 0;
// "Replays" was clicked: the bar is closed; whoever runs the screen opens the
// replay viewer and then the screen again.
constexpr int kHiscoresReplays = 1;

// The screen's layout for the current screen size: the bar, the title, the
// list's rectangle and the pointer. The texts and the flag lookup stay.
// Returns 1.
int InitHiscoreScreen(THiscoreScreen& screen, const TSetup& setup);
// Fetches the title, "back" and the unreachable-service line in the loaded
// language.
void LoadHiscoreScreenTexts(THiscoreScreen& screen, TLocalisation& loc);

// "234567" for 1234567, "000000" for 0: the last six of "000000" + score.
vxl::StringValue HiscoreScoreText(int score);
// "01" ... "25": the last two of "00" + rank.
vxl::StringValue HiscoreRankText(int rank);

// Lays the rows out below each other from the list's top: per row the name,
// the score and the platform centred, the rank at the left, the flag at the
// right, a background of alternating grey; then the largest scroll offset
// and whether the rows scroll at all. Control codes in names and platforms
// become blanks; platforms are cut to kHiscorePlatformLength.
void LayOutHiscoreRows(THiscoreScreen& screen, const THiscore& hiscore, const TSetup& setup,
                       const vxl::ArrayValue<HiscoreRow>& rows);
// Offset 0, moving down, resting for kHiscorePause frames.
void ResetHiscoreScroll(THiscoreScreen& screen);
// One frame of the automatic scroll at the given speed factor.
void StepHiscoreScroll(THiscoreScreen& screen, double speedFactor);
// Reads the table of the current source and kind (one busy frame first when
// it comes from the internet), lays it out and resets the scroll.
void LoadShownHiscores(const HiscoreScreenRecords& r);

// The screen in pieces, so that it can be driven frame by frame: the opening
// (pointer, bar, the local league table), then one frame at a time until a
// frame returns kHiscoresLeft or kHiscoresReplays; the bar is closed then.
void OpenHiscores(const HiscoreScreenRecords& r);
int HiscoresFrame(const HiscoreScreenRecords& r);
// The rows are drawn once into a canvas as laid out, and each frame copies
// the part in view: scrolling moves every row every frame, and drawing their
// rectangles and texts anew each frame cost the screen three empty frames.
// Off (for comparisons, and where GL has no canvases) draws the rows each
// frame. The canvas goes when the screen is left.
void SetHiscoreRowsCanvas(bool on);
void ReleaseHiscoreRowsCanvas(THiscoreScreen& screen);
// Draws the title, the lines and the rows (no dialog, no pointer).
void DrawHiscores(const HiscoreScreenRecords& r);
// The whole screen: kHiscoresLeft, or kHiscoresReplays.
int RunHiscores(const HiscoreScreenRecords& r);

}  // namespace quarx
