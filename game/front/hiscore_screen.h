// The hiscore screen: one table of results at a time, the local one of this
// machine or the internet one, for one kind of match. A title at the top, a
// bar with three buttons at the bottom ("locWeb" switches the source, "mode"
// the kind of match, "back" leaves), and between them the rows, which scroll
// slowly down and up by themselves with a pause at either end.
#pragma once

#include "game/data/hiscore.h"
#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct TGame;
struct TSetup;

// Frames the rows rest at either end of the scroll, and pixels they move per
// frame (both at 60 frames per second).
constexpr double kHiscorePause = 50;
constexpr double kHiscoreScrollStep = 0.25;
// A platform text longer than this is cut.
constexpr int kHiscorePlatformLength = 48;
// What a hiscore frame returns while the screen goes on, and when it is left.
constexpr int kHiscoresContinue = -1;
constexpr int kHiscoresLeft = 0;

// The screen's layout for the current screen size: the bar, the title, the
// list's rectangle and the pointer. Returns 1.
int InitHiscoreScreen(THiscore& hiscore, TGame& game);

// "234567" for 1234567, "000000" for 0: the last six of "000000" + score.
vxl::StringValue HiscoreScoreText(int score);
// "01" ... "25": the last two of "00" + rank.
vxl::StringValue HiscoreRankText(int rank);

// Lays the rows out below each other from the list's top: per row the name,
// the score and the platform centred, the rank at the left, the flag at the
// right, a background of alternating grey; then the largest scroll offset
// and whether the rows scroll at all. Control codes in names and platforms
// become blanks; platforms are cut to kHiscorePlatformLength.
void LayOutHiscoreRows(THiscore& hiscore, const TSetup& setup,
                       const vxl::ArrayValue<HiscoreRow>& rows);
// Offset 0, moving down, resting for kHiscorePause frames.
void ResetHiscoreScroll(THiscore& hiscore);
// One frame of the automatic scroll at the given speed factor.
void StepHiscoreScroll(THiscore& hiscore, double speedFactor);
// Reads the table of the current source and kind (one busy frame first when
// it comes from the internet), lays it out and resets the scroll.
void LoadShownHiscores(TGame& game);

// The screen in pieces, so that it can be driven frame by frame: the opening
// (pointer, bar, the local league table), then one frame at a time until a
// frame returns kHiscoresLeft; the bar is closed then.
void OpenHiscores(TGame& game);
int HiscoresFrame(TGame& game);
// Draws the title, the lines and the rows (no dialog, no pointer).
void DrawHiscores(TGame& game);
// The whole screen.
void RunHiscores(TGame& game);

}  // namespace quarx
