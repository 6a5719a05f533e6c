// The mouse record, the key table and key polls, the typed-character buffer,
// the system pointer and the input wait, all through SDL's own state in a real
// window. The pointer is moved with SDL's warp; a held key is set in SDL's key
// state, which the runtime polls.
#include "runtime/input/input.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "runtime/app/app.h"
#include "runtime/core/clock.h"
#include "runtime/gfx/renderer.h"
#include "tests/support/sdl_input.h"

namespace vxl {
namespace {

// Moves the system pointer inside the window and pumps until SDL reports it
// there; false if it never arrives.
bool WarpPointer(int x, int y) {
  SDL_WarpMouse(static_cast<Uint16>(x), static_cast<Uint16>(y));
  for (int i = 0; i < 400; ++i) {
    SDL_PumpEvents();
    int px = -1, py = -1;
    SDL_GetMouseState(&px, &py);
    if (px == x && py == y) return true;
    Sleep(5);
  }
  return false;
}

using quarx_test::HeldKey;
using quarx_test::PushKey;

void DrainTypedChars() {
  while (!NextTypedChar().empty()) {
  }
}

// ---- mouse ------------------------------------------------------------------------

TEST(MouseTest, SetMouseCountsMovementFromTheGivenPoint) {
  ASSERT_TRUE(WarpPointer(120, 100));
  SetMouse(100, 100);
  EXPECT_EQ(MouseAxis(0), 20);
  EXPECT_EQ(MouseAxis(1), 0);
  EXPECT_EQ(MouseAxis(0), 20) << "mouse axis does not reset the record";

  // Mouse state reads the position and resets: movement counts from there.
  int x = -1, y = -1, b1 = -1, b2 = -1;
  MouseState(&x, &y, &b1, &b2);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 100);
  EXPECT_EQ(b1, 0);
  EXPECT_EQ(b2, 0);
  EXPECT_EQ(MouseAxis(0), 0);
}

TEST(MouseTest, AxesAreCountedPerFrame) {
  ASSERT_TRUE(WarpPointer(200, 150));
  ShowScreen();
  for (int n = 0; n <= 2; ++n) EXPECT_EQ(MouseAxis(n), 0) << "axis " << n;

  ASSERT_TRUE(WarpPointer(230, 140));
  EXPECT_EQ(MouseAxis(0), 30);
  EXPECT_EQ(MouseAxis(1), -10);
  ShowScreen();
  EXPECT_EQ(MouseAxis(0), 0) << "the next frame starts counting afresh";
  EXPECT_EQ(MouseAxis(1), 0);

  // Buttons (none is down) and numbers outside the table.
  for (int n : {3, 4, 5, 6, -1, 1000}) EXPECT_EQ(MouseAxis(n), 0) << "axis " << n;
}

// Pumps until SDL reports the pointer at (x, y); false if it never arrives.
bool PumpUntilPointerAt(int x, int y) {
  for (int i = 0; i < 400; ++i) {
    SDL_PumpEvents();
    int px = -1, py = -1;
    SDL_GetMouseState(&px, &py);
    if (px == x && py == y) return true;
    Sleep(5);
  }
  return false;
}

TEST(MouseTest, WarpMouseMovesThePointerAndCountsFromThere) {
  ASSERT_TRUE(WarpPointer(300, 200));
  ShowScreen();  // the reference point is (300, 200) now

  WarpMouse(150, 90);
  ASSERT_TRUE(PumpUntilPointerAt(150, 90)) << "the system pointer was not moved";
  EXPECT_EQ(MouseAxis(0), 0) << "movement counts from the warp, not from the last frame";
  EXPECT_EQ(MouseAxis(1), 0);
  int x = -1, y = -1;
  MouseState(&x, &y, nullptr, nullptr);
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 90);

  // Coordinates outside the window land on its nearest edge pixel.
  ASSERT_NE(Renderer(), nullptr);
  const int w = Renderer()->width, h = Renderer()->height;
  const struct {
    int x, y, wantX, wantY;
  } cases[] = {{-20, 40, 0, 40}, {40, -1, 40, 0}, {w + 100, 70000, w - 1, h - 1}};
  for (const auto& c : cases) {
    WarpMouse(c.x, c.y);
    EXPECT_TRUE(PumpUntilPointerAt(c.wantX, c.wantY)) << c.x << ", " << c.y;
    EXPECT_EQ(MouseAxis(0), 0) << c.x << ", " << c.y;
    EXPECT_EQ(MouseAxis(1), 0) << c.x << ", " << c.y;
  }
  ASSERT_TRUE(WarpPointer(300, 200));  // back inside, away from the edges
}

// ---- keyboard -----------------------------------------------------------------------

TEST(KeyTest, PollReadsTheMappedKeyOfTheLowByte) {
  const HeldKey a(SDLK_a);
  EXPECT_EQ(Key(30), 1);
  EXPECT_EQ(Key(30 + 256), 1) << "only the low byte of the scan code counts";
  EXPECT_EQ(Key(31), 0);
  EXPECT_EQ(Key(129), 0) << "scan code 129 maps to a key no keyboard has";
}

TEST(KeyTest, TableCornersMapAsOnAPcKeyboard) {
  const struct {
    int scanCode;
    int key;
  } cases[] = {{11, SDLK_0},
               {41, SDLK_BACKQUOTE},
               {43, SDLK_BACKSLASH},
               {86, SDLK_BACKSLASH},
               {55, SDLK_KP_MULTIPLY},
               {83, SDLK_KP_PERIOD},
               {102, SDLK_F15},
               {141, SDLK_KP_EQUALS},
               {181, SDLK_KP_DIVIDE},
               {221, SDLK_MENU},
               {0, 255},
               {84, 255},
               {103, 255},
               {222, 255},
               {255, 255}};
  for (const auto& c : cases) EXPECT_EQ(ScanCodeToKey(c.scanCode), c.key) << c.scanCode;
}

TEST(KeyTest, EveryHundredTwentyNinthPollPumpsTheEventQueue) {
  ShowScreen();
  DrainTypedChars();
  ResetKeyCallCounter();
  PushKey(SDLK_q, 'q');
  for (int i = 0; i < 128; ++i) Key(16);
  EXPECT_TRUE(NextTypedChar().empty()) << "nothing pumped the queue yet";
  Key(16);
  EXPECT_EQ(NextTypedChar(), "q");
}

// ---- typed characters -------------------------------------------------------------------

TEST(TypedCharTest, KeysTypedThroughTheEventPumpComeOutInOrder) {
  ShowScreen();
  DrainTypedChars();
  PushKey(SDLK_a, 'a');
  PushKey(SDLK_b, 'b');
  PushKey(SDLK_RETURN, 13);
  PumpEvents();
  EXPECT_EQ(NextTypedChar(), "a");
  EXPECT_EQ(NextTypedChar(), "b");
  EXPECT_EQ(NextTypedChar(), "\n");
  EXPECT_EQ(NextTypedChar(), "");
}

TEST(TypedCharTest, ControlCharactersOtherThanLineEditingAreDropped) {
  DrainTypedChars();
  const struct {
    int byte;
    const char* stored;  // "" when dropped
  } cases[] = {{0, ""},    {7, ""},       {27, ""},       {8, "\b"},    {9, "\t"}, {10, "\n"},
               {13, "\n"}, {31, ""},      {32, " "},      {'~', "~"},   {127, ""}, {128, ""},
               {159, ""},  {160, "\xa0"}, {0xe9, "\xe9"}, {255, "\xff"}};
  for (const auto& c : cases) {
    AddTypedChar(c.byte);
    EXPECT_EQ(std::string(NextTypedChar().c_str()), c.stored) << c.byte;
    EXPECT_TRUE(NextTypedChar().empty()) << c.byte;
  }
}

TEST(TypedCharTest, TheSeventeenthUnreadCharacterIsLost) {
  DrainTypedChars();
  for (int i = 0; i < 17; ++i) AddTypedChar('a' + i);
  std::string got;
  for (StringValue c = NextTypedChar(); !c.empty(); c = NextTypedChar()) got += c.c_str();
  EXPECT_EQ(got, "abcdefghijklmnop");
  AddTypedChar('z');
  EXPECT_EQ(NextTypedChar(), "z") << "reading made room again";
}

// ---- system pointer ----------------------------------------------------------------------

TEST(PointerTest, AnyNonZeroFlagShowsTheSystemPointer) {
  EXPECT_EQ(SystemPointerVisible(), 1) << "start-up shows it when hide-mouse is off";
  SystemPointer(0);
  EXPECT_EQ(SystemPointerVisible(), 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  SystemPointer(0.5);
  EXPECT_EQ(SystemPointerVisible(), 1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  EXPECT_EQ(SDL_WM_GrabInput(SDL_GRAB_QUERY), SDL_GRAB_OFF);
  SystemPointer(0);
  SystemPointer(-1);
  EXPECT_EQ(SystemPointerVisible(), 1);
  EXPECT_EQ(SDL_WM_GrabInput(SDL_GRAB_QUERY), SDL_GRAB_OFF);
}

TEST(PointerTest, HidingTakesNoGrabWhileTheHideMouseSettingIsOff) {
  ASSERT_EQ(Settings().hideMouse, 0);
  SystemPointer(1);
  SystemPointer(0);
  EXPECT_EQ(SystemPointerVisible(), 0);
  EXPECT_EQ(SDL_WM_GrabInput(SDL_GRAB_QUERY), SDL_GRAB_OFF);
  SystemPointer(1);
  EXPECT_EQ(SystemPointerVisible(), 1);
  EXPECT_EQ(SDL_WM_GrabInput(SDL_GRAB_QUERY), SDL_GRAB_OFF);
}

TEST(PointerTest, TheHiddenPointerIsNeverGrabbedSoMotionStaysAbsolute) {
  // Hidden and grabbed, the SDL layer reports relative motion and absolute
  // devices lose the pointer; with the game's own pointer on, hiding must
  // leave the input free.
  const int saved = Settings().hideMouse;
  Settings().hideMouse = 1;
  SystemPointer(1);
  SystemPointer(0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(SDL_WM_GrabInput(SDL_GRAB_QUERY), SDL_GRAB_OFF);
  Settings().hideMouse = saved;
  SystemPointer(1);
}

// ---- waiting ----------------------------------------------------------------------------

TEST(WaitTest, WaitForAnyInputEndsWithoutInput) {
  ASSERT_TRUE(WarpPointer(300, 200));
  ShowScreen();  // nothing left in the queue, nothing moving, nothing held
  EXPECT_EQ(WaitForAnyInput(), 0) << "the rounds ran out";
}

TEST(WaitTest, WaitForAnyInputSeesAHeldKey) {
  ShowScreen();
  const HeldKey space(SDLK_SPACE);
  EXPECT_EQ(WaitForAnyInput(), 1);
}

}  // namespace
}  // namespace vxl
