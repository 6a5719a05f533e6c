// The title screen and main menu: the banner, the version line, a row of
// picture buttons that grow while the pointer is over them, and the name of
// the button under the pointer at the bottom. The menu runs the options
// dialog, the instructions and the hiscore screens itself, asks before
// quitting, and hands the match kinds back to the flow. Since a choice here
// leads to every other screen, the menu lives with the flow in shell/.
#pragma once

#include <type_traits>

#include "game/data/media.h"
#include "game/ui/text_item.h"
#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct TGame;

// Action codes of the buttons (also the frame of the button strip), and
// what the menu reports. The three match kinds equal the match modes of
// play_match.h, so a chosen kind is the mode the match is played in.
enum MenuAction : int {
  kMenuLeague = 0,
  kMenuSingle = 1,
  kMenuSeries = 2,
  kMenuOptions = 4,
  kMenuInstructions = 5,
  kMenuHiscores = 6,
  kMenuQuit = 7,
  kMenuNothing = -1,            // nothing chosen in this frame
  kMenuScreenModeChanged = -3,  // the options changed the screen: lay out again
};

struct MenuItem {
  SpritePos sprite = kSpriteGameOptions;  // frame `action` is the button's picture
  MenuAction action = kMenuLeague;
  double width = 0;
  double height = 0;
  TextItem label;
  double centreX = 0;
  double centreY = 0;
  double growth = 0;  // +1 growing, -1 shrinking, 0 at rest
  double zoom = 1.0;  // 1.0 ... 1.9
};

// The screens the menu opens itself; empty entries are the game's own (tests
// put scripted ones in).
struct MenuScreens {
  int (*options)(TGame&) = nullptr;       // 1 when the screen mode changed
  int (*instructions)(TGame&) = nullptr;  // 1 after back, 0 without instructions
  void (*hiscores)(TGame&) = nullptr;
  int (*askQuit)(TGame&) = nullptr;  // 1 yes, -1 no
};

struct TTitle {
  int labelBottom = 0;
  double menuHeight = 0;
  SpritePos bannerSprite = kSpriteTitle;
  int bannerWidth = 0;
  int bannerHeight = 0;
  vxl::ArrayValue<MenuItem> items;
  int screenWidth = 0;
  int screenHeight = 0;
  int lastAction = 0;
  vxl::StringValue versionText;
  int versionX = 0;
  int textY = 0;
  int versionFont = 0;
  SpriteSlotId pointerSprite;  // the general pointer
  double menuTop = 0;
  double menuSpan = 0;
  vxl::StringValue quitText;
  vxl::StringValue quitTitle;
  int labelFont = 0;
  int smallFontHeight = 0;
  vxl::StringValue creditText;  // cut to fit before the version line
  int visits = 0;               // menu visits this run
  MenuScreens screens;
};

// The buttons in the loaded language, and the quit question's texts. The
// layout comes with the initialiser (it needs the media's fonts).
void LoadTitleTexts(TTitle& title, TGame& game);
// Lays the screen out for the current screen size and places the buttons
// that the texts built. Returns 1.
int InitTitle(TTitle& title, TGame& game);
int InitTTitle(TGame& game);
void ReleaseTitleLists(TGame& game);
// Frees the fade's grabbed picture, if any.
void ReleaseFadeSprite(TGame& game);

// The banner, the version line and the credit line.
void DrawTitle(TTitle& title, TGame& game);
// One frame of the buttons: growth, hover, labels, drawing. The action
// clicked in this frame, or kMenuNothing.
MenuAction MenuStep(TTitle& title, TGame& game, double speedFactor);
// The centre of the button last chosen (the screen centre without one); the
// mouse is moved there.
void PointerHome(TTitle& title, TGame& game, int* x, int* y);

// The whole menu: a match kind (kMenuLeague, kMenuSingle, kMenuSeries),
// kMenuQuit once quitting was confirmed, or kMenuScreenModeChanged when the
// options changed the screen.
MenuAction RunMainMenu(TGame& game);

// The menu one frame at a time, for tests: open, then frames until one
// returns something other than kMenuNothing.
void OpenMainMenu(TGame& game, int homePointer);
MenuAction MainMenuFrame(TGame& game);

// The screen fade of the quit question: the current back buffer grabbed and
// faded out to `target`; fading in draws it back and frees the picture.
void FadeScreenOut(TGame& game, double target);
void FadeScreenIn(TGame& game);

}  // namespace quarx

template <>
struct vxl::IsRelocatable<quarx::MenuItem> : std::true_type {};
