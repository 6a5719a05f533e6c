// The game's pointer with a real window and real pointer input: buttons are
// pressed and released through the X server (xdotool), the mouse is moved with
// the runtime's warp, and every wait shows frames until SDL reports the new
// state. Drawing is read back from the back buffer; the general pointer
// picture is loaded from loose files and from an archive.
#include "game/ui/pointer.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/app/app.h"
#include "runtime/core/array_value.h"
#include "runtime/core/files.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/sprite.h"
#include "runtime/input/input.h"
#include "tests/support/sdl_input.h"
#include "tests/support/temp_folder.h"
#include "tests/support/gfx_test_support.h"

namespace quarx {
namespace {

using gfx_test::ReadPixel;
using gfx_test::Rgb;

// ---- real input ----------------------------------------------------------------------

bool MouseAt(int x, int y) {
  int px = -1, py = -1;
  SDL_GetMouseState(&px, &py);
  return px == x && py == y;
}
int ButtonMask() {
  return SDL_GetMouseState(nullptr, nullptr);
}

// Shows frames (each pumps the events) until `done` holds; false after about
// five seconds of frames.
template <class Done>
bool PumpUntil(Done done) {
  for (int i = 0; i < 300; ++i) {
    if (done()) return true;
    vxl::ShowScreen();
  }
  return done();
}

using quarx_test::Xdo;

struct Button {
  int xButton;  // X server button number
  int index;    // the pointer's button number
  int mask;     // SDL's button bit
  const char* name;
};
const Button kButtons[] = {{1, 0, SDL_BUTTON(SDL_BUTTON_LEFT), "left"},
                           {3, 1, SDL_BUTTON(SDL_BUTTON_RIGHT), "right"}};

bool Press(const Button& b) {
  return Xdo("mousedown " + std::to_string(b.xButton)) == 0 &&
         PumpUntil([&] { return (ButtonMask() & b.mask) != 0; });
}
bool Release(const Button& b) {
  return Xdo("mouseup " + std::to_string(b.xButton)) == 0 &&
         PumpUntil([&] { return (ButtonMask() & b.mask) == 0; });
}

constexpr int kHomeX = 320, kHomeY = 240;

// The mouse in the window at a known spot, no button held, a pointer that has
// seen one update there. Whatever a test leaves held is let go afterwards.
class RealMouseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleaseHeldButtons();
    vxl::WarpMouse(kHomeX, kHomeY);
    ASSERT_TRUE(PumpUntil([] { return MouseAt(kHomeX, kHomeY) && ButtonMask() == 0; }));
    UpdatePointer(pointer_);
    ASSERT_EQ(PointerX(pointer_), kHomeX);
    ASSERT_EQ(PointerY(pointer_), kHomeY);
  }
  void TearDown() override { ReleaseHeldButtons(); }
  static void ReleaseHeldButtons() {
    vxl::ShowScreen();
    for (const Button& b : kButtons) {
      if (ButtonMask() & b.mask) Release(b);
    }
  }
  void ExpectClicks(int left, int right, const char* when) {
    EXPECT_EQ(PointerClicked(pointer_, 0), left) << when;
    EXPECT_EQ(PointerClicked(pointer_, 1), right) << when;
  }

  TPointer pointer_;
};

// ---- clicks ------------------------------------------------------------------------------

// A busy machine may show a frame long after the last: a press and its release
// between two updates is still a click, one frame late, never lost.
TEST_F(RealMouseTest, PressAndReleaseBetweenTwoUpdatesIsOneClickAFrameLater) {
  for (const Button& b : kButtons) {
    SCOPED_TRACE(b.name);
    UpdatePointer(pointer_);
    ASSERT_TRUE(Press(b));
    ASSERT_TRUE(Release(b));
    ASSERT_EQ(ButtonMask() & b.mask, 0) << "SDL's own state has forgotten the press";
    UpdatePointer(pointer_);
    ExpectClicks(0, 0, "the update after the short press sees it down");
    EXPECT_EQ(pointer_.buttonDown[b.index], 1);
    vxl::ShowScreen();
    UpdatePointer(pointer_);
    ExpectClicks(b.index == 0, b.index == 1, "the next frame reports the click");
    EXPECT_EQ(pointer_.buttonDown[b.index], 0);
    vxl::ShowScreen();
    UpdatePointer(pointer_);
    ExpectClicks(0, 0, "once only");
  }
}

TEST_F(RealMouseTest, AResetForgetsAShortPressNoUpdateHasSeen) {
  const Button& left = kButtons[0];
  UpdatePointer(pointer_);
  ASSERT_TRUE(Press(left));
  ASSERT_TRUE(Release(left));
  ResetPointer(pointer_, -1, -1, 0);
  for (int frame = 0; frame < 2; ++frame) {
    UpdatePointer(pointer_);
    ExpectClicks(0, 0, "the press came before the reset");
    EXPECT_EQ(pointer_.buttonDown[0], 0);
    vxl::ShowScreen();
  }
}

TEST_F(RealMouseTest, AButtonHeldAcrossFramesClicksOnceOnItsRelease) {
  for (const Button& b : kButtons) {
    SCOPED_TRACE(b.name);
    UpdatePointer(pointer_);
    ASSERT_TRUE(Press(b));
    for (int frame = 0; frame < 3; ++frame) {
      UpdatePointer(pointer_);
      ExpectClicks(0, 0, "held");
      EXPECT_EQ(pointer_.buttonDown[b.index], 1);
      EXPECT_EQ(pointer_.buttonDown[1 - b.index], 0);
      vxl::ShowScreen();
    }
    ASSERT_TRUE(Release(b));
    UpdatePointer(pointer_);
    ExpectClicks(b.index == 0, b.index == 1, "the release frame");
    EXPECT_EQ(pointer_.buttonDown[b.index], 0);
    vxl::ShowScreen();
    UpdatePointer(pointer_);
    ExpectClicks(0, 0, "the frame after the release");
  }
  EXPECT_EQ(PointerClicked(pointer_, 2), 0);
  EXPECT_EQ(PointerClicked(pointer_, -1), 0);
}

TEST_F(RealMouseTest, AButtonHeldAcrossAResetClicksOnRelease) {
  const Button& left = kButtons[0];
  UpdatePointer(pointer_);
  ASSERT_TRUE(Press(left));
  UpdatePointer(pointer_);
  ASSERT_EQ(pointer_.buttonDown[0], 1);
  ResetPointer(pointer_, -1, -1, 0);
  EXPECT_EQ(pointer_.buttonDown[0], 0);
  EXPECT_EQ(pointer_.buttonDown[1], 0);
  UpdatePointer(pointer_);
  EXPECT_EQ(pointer_.buttonDown[0], 1) << "the next update sees it down again";
  ExpectClicks(0, 0, "still held");
  ASSERT_TRUE(Release(left));
  UpdatePointer(pointer_);
  ExpectClicks(1, 0, "released");

  // A reset drops the click of the latest frame.
  ResetPointer(pointer_, -1, -1, 0);
  ExpectClicks(0, 0, "after a reset");

  // Released before any update after the reset saw it: the reset forgot the
  // press, so there is nothing to click.
  ASSERT_TRUE(Press(left));
  UpdatePointer(pointer_);
  ResetPointer(pointer_, -1, -1, 0);
  ASSERT_TRUE(Release(left));
  UpdatePointer(pointer_);
  ExpectClicks(0, 0, "press forgotten by the reset");
}

// ---- position --------------------------------------------------------------------------

TEST_F(RealMouseTest, ResetSetsThePositionAndMovesTheMouseOnlyWhenAsked) {
  // Steps run in order from (kHomeX, kHomeY); -1 keeps a coordinate.
  const struct {
    int x, y, move;
    int wantX, wantY;    // the pointer after the reset
    int mouseX, mouseY;  // where the system mouse is afterwards
  } steps[] = {
      {200, 150, 1, 200, 150, 200, 150}, {-1, 120, 1, 200, 120, 200, 120},
      {260, -1, 1, 260, 120, 260, 120},  {-1, -1, 1, 260, 120, 260, 120},
      {50, 60, 0, 50, 60, 260, 120},     {-1, -1, 0, 50, 60, 260, 120},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << "reset(" << s.x << ", " << s.y << ", " << s.move << ")");
    ResetPointer(pointer_, s.x, s.y, s.move);
    EXPECT_EQ(PointerX(pointer_), s.wantX);
    EXPECT_EQ(PointerY(pointer_), s.wantY);
    const TPointer kept = pointer_;
    EXPECT_TRUE(PumpUntil([&] { return MouseAt(s.mouseX, s.mouseY); }));
    for (int frame = 0; frame < 5; ++frame) {
      vxl::ShowScreen();
      EXPECT_TRUE(MouseAt(s.mouseX, s.mouseY)) << "frame " << frame;
    }
    int mx = -1, my = -1;
    vxl::MouseState(&mx, &my, nullptr, nullptr);
    EXPECT_EQ(mx, s.mouseX);
    EXPECT_EQ(my, s.mouseY);
    // The next update follows the real mouse again.
    UpdatePointer(pointer_);
    EXPECT_EQ(PointerX(pointer_), s.mouseX);
    EXPECT_EQ(PointerY(pointer_), s.mouseY);
    pointer_.x = kept.x;
    pointer_.y = kept.y;
  }
}

// ---- drawing -----------------------------------------------------------------------------

constexpr int kBlue = 255 * 65536;  // red + 256 green + 65536 blue
constexpr uint32_t kBg = 0x0000ff, kRed = 0xff0000, kHalfRed = 0x80007f, kGreen = 0x00ff00,
                   kYellow = 0xffff00;

void PaintBackground() {
  int w = 0, h = 0;
  vxl::ScreenSize(&w, &h);
  vxl::SetAlphaMode(0);
  vxl::DrawRectangle(0, 0, w, h, kBlue);
}

bool Near(uint32_t got, uint32_t want) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = (got >> shift) & 255, b = (want >> shift) & 255;
    if (a - b > 2 || b - a > 2) return false;
  }
  return true;
}

// A 4 x 3 red picture with a see-through pixel at (3, 0) and a half
// transparent one at (0, 2). Pixels are red + alpha << 24.
int RedSprite() {
  vxl::ArrayValue<int> px;
  px.Dimension(12);
  for (int i = 0; i < 12; ++i) px[i] = static_cast<int>(0xff0000ffu);
  px[3] = 0x000000ff;
  px[8] = static_cast<int>(0x800000ffu);
  const int slot = vxl::FreeSpriteSlot();
  EXPECT_EQ(vxl::MemoryToSprite(px, slot, 4, 3), 1);
  return slot;
}

// An 8 x 4 strip of two 4 x 4 frames: green, then yellow.
int TwoFrameAnimation() {
  std::vector<uint32_t> rgb(32);
  for (int i = 0; i < 32; ++i) rgb[i] = i % 8 < 4 ? kGreen : kYellow;
  const std::string path = gfx_test::WriteTemp("frames.png", gfx_test::MakeRgbPng(8, 4, rgb));
  const int slot = vxl::FreeSpriteSlot();
  vxl::LoadAnimation(path.c_str(), slot, 4, 4);
  return slot;
}

class PointerDrawTest : public RealMouseTest {
 protected:
  void SetUp() override {
    RealMouseTest::SetUp();
    sprite_ = RedSprite();
    animation_ = TwoFrameAnimation();
  }
  void TearDown() override {
    vxl::EmptySlot(sprite_);
    vxl::EmptySlot(animation_);
    RealMouseTest::TearDown();
  }
  void ExpectCursor(int shown) {
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), shown ? SDL_ENABLE : SDL_DISABLE);
    EXPECT_EQ(pointer_.cursorShown, shown);
    EXPECT_EQ(SDL_WM_GrabInput(SDL_GRAB_QUERY), SDL_GRAB_OFF) << "tests never grab";
  }
  int sprite_ = -1;
  int animation_ = -1;
};

TEST_F(PointerDrawTest, SpriteModeDrawsAtThePositionSystemModeNever) {
  struct Probe {
    int dx, dy;
    uint32_t rgb;
  };
  const struct {
    const char* name;
    int sprite, frame, system;
    std::vector<Probe> probes;  // relative to the pointer position
  } cases[] = {
      {"whole sprite",
       sprite_,
       -1,
       0,
       {{0, 0, kRed},
        {2, 1, kRed},
        {3, 2, kRed},
        {3, 0, kBg},
        {0, 2, kHalfRed},
        {4, 0, kBg},
        {-1, 0, kBg},
        {0, 3, kBg},
        {0, -1, kBg}}},
      {"whole animation strip",
       animation_,
       -1,
       0,
       {{0, 0, kGreen},
        {3, 3, kGreen},
        {4, 0, kYellow},
        {7, 3, kYellow},
        {8, 0, kBg},
        {0, 4, kBg}}},
      {"frame 1",
       animation_,
       1,
       0,
       {{0, 0, kYellow}, {3, 3, kYellow}, {4, 0, kBg}, {0, 4, kBg}, {-1, 0, kBg}}},
      {"no sprite", -1, -1, 0, {{0, 0, kBg}}},
      {"system pointer", sprite_, -1, 1, {{0, 0, kBg}, {2, 1, kBg}, {0, 2, kBg}}},
      {"system pointer, a frame", animation_, 1, 1, {{0, 0, kBg}, {3, 3, kBg}}},
  };
  const int x = 101, y = 67;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetPointerMode(pointer_, c.system);
    SetPointerSprite(pointer_, SpriteSlotId(c.sprite), c.frame);
    ResetPointer(pointer_, x, y, 0);
    PaintBackground();
    DrawPointer(pointer_);
    for (const Probe& p : c.probes) {
      const uint32_t got = Rgb(ReadPixel(x + p.dx, y + p.dy));
      EXPECT_TRUE(Near(got, p.rgb))
          << std::hex << "at +" << p.dx << ", +" << p.dy << ": " << got << " instead of " << p.rgb;
    }
    ExpectCursor(c.system);
    vxl::ShowScreen();
  }
}

TEST_F(PointerDrawTest, TheSystemCursorIsShownOnceAndStaysShown) {
  SetPointerSprite(pointer_, SpriteSlotId(sprite_), -1);
  SetPointerMode(pointer_, 0);
  ResetPointer(pointer_, -1, -1, 0);
  ExpectCursor(0);

  // The mode takes effect at the next draw, and holds frame after frame.
  SetPointerMode(pointer_, 1);
  for (int frame = 0; frame < 5; ++frame) {
    SCOPED_TRACE(frame);
    PaintBackground();
    DrawPointer(pointer_);
    EXPECT_EQ(Rgb(ReadPixel(PointerX(pointer_), PointerY(pointer_))), kBg);
    ExpectCursor(1);
    vxl::ShowScreen();
    UpdatePointer(pointer_);
  }

  // Hidden behind the pointer's back (a screen-mode change does that): the
  // next draw shows it again.
  SDL_ShowCursor(SDL_DISABLE);
  DrawPointer(pointer_);
  ExpectCursor(1);

  // Back to the sprite: cursor hidden, sprite drawn, still no grab.
  SetPointerMode(pointer_, 0);
  PaintBackground();
  DrawPointer(pointer_);
  EXPECT_EQ(Rgb(ReadPixel(PointerX(pointer_), PointerY(pointer_))), kRed);
  ExpectCursor(0);
  vxl::ShowScreen();
  SetPointerMode(pointer_, 1);
  ResetPointer(pointer_, -1, -1, 0);
  ExpectCursor(1);
}

// ---- initialisation and release ------------------------------------------------------------

constexpr int kPictureW = 5, kPictureH = 7;

class PointerInitTest : public quarx_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    for (const char* d : {"Media", "Media/2DGraphics", "pack"}) ASSERT_EQ(mkdir(d, 0755), 0) << d;
    setup_.mediaFolder = "Media/";
    setup_.screenWidth = 640;
    setup_.screenHeight = 480;
    vxl::WarpMouse(kHomeX, kHomeY);
    ASSERT_TRUE(PumpUntil([] { return MouseAt(kHomeX, kHomeY); }));
  }
  void TearDown() override {
    ReleasePointer(pointer_);
    TempFolderTest::TearDown();
  }
  static void WritePicture(const std::string& path) {
    const gfx_test::Bytes png = gfx_test::MakeRgbPng(
        kPictureW, kPictureH, std::vector<uint32_t>(kPictureW * kPictureH, 0xffffff));
    quarx_test::WriteBytes(path, std::string(png.begin(), png.end()));
  }
  static void ExpectSize(int slot, int w, int h) {
    int gw = -1, gh = -1;
    vxl::SpriteSize(slot, &gw, &gh);
    EXPECT_EQ(gw, w) << "slot " << slot;
    EXPECT_EQ(gh, h) << "slot " << slot;
  }

  TSetup setup_;
  TPointer pointer_;
};

TEST_F(PointerInitTest, LoadsTheGeneralPointerFromLooseFilesOrTheArchive) {
  WritePicture("pack/GeneralPointer.png");
  ASSERT_EQ(quarx_test::RunCommand(std::string(QUARX_SBXPACK) + " Media/ProgramData.sbx pack"), 0);
  WritePicture("Media/2DGraphics/GeneralPointer.png");
  const char* const sources[] = {"", "Media/ProgramData.sbx"};
  for (const char* archive : sources) {
    SCOPED_TRACE(archive);
    // Inside the archive only: the loose copy goes.
    if (*archive) {
      ASSERT_EQ(std::remove("Media/2DGraphics/GeneralPointer.png"), 0);
    }
    setup_.archive = archive;
    pointer_.frame = 3;
    pointer_.buttonDown.Dimension(0);
    const int free = vxl::FreeSpriteSlot();
    ASSERT_EQ(InitPointer(pointer_, setup_), 1);
    EXPECT_EQ(pointer_.sprite.value, free) << "the highest free slot";
    ExpectSize(free, kPictureW, kPictureH);
    EXPECT_EQ(pointer_.frame, -1);
    ASSERT_EQ(pointer_.buttonDown.Count(), 2);
    EXPECT_EQ(pointer_.buttonDown[0], 0);
    EXPECT_EQ(pointer_.buttonDown[1], 0);
    EXPECT_EQ(pointer_.screenWidth, 640);
    EXPECT_EQ(pointer_.screenHeight, 480);
    if (*archive) {
      EXPECT_EQ(vxl::RequestFile(vxl::kMediaRequest, "Media/2DGraphics/GeneralPointer.png", true),
                "")
          << "the archive is closed again";
    }
    ReleasePointer(pointer_);
    EXPECT_EQ(vxl::FreeSpriteSlot(), free);
  }
}

TEST_F(PointerInitTest, ReadsTheMouseBeforeResettingSoTheMouseStaysPut) {
  WritePicture("Media/2DGraphics/GeneralPointer.png");
  vxl::WarpMouse(123, 77);
  ASSERT_TRUE(PumpUntil([] { return MouseAt(123, 77); }));
  ASSERT_EQ(pointer_.x, 0);  // a fresh record: a reset from here would pull the mouse to 0, 0
  ASSERT_EQ(InitPointer(pointer_, setup_), 1);
  EXPECT_EQ(PointerX(pointer_), 123);
  EXPECT_EQ(PointerY(pointer_), 77);
  for (int frame = 0; frame < 10; ++frame) {
    vxl::ShowScreen();
    EXPECT_TRUE(MouseAt(123, 77)) << "frame " << frame;
  }
  UpdatePointer(pointer_);
  EXPECT_EQ(PointerX(pointer_), 123);
  EXPECT_EQ(PointerY(pointer_), 77);
}

TEST_F(PointerInitTest, InitialisingAgainReusesItsSlotAndLeavesLentSpritesAlone) {
  WritePicture("Media/2DGraphics/GeneralPointer.png");
  const int own = vxl::FreeSpriteSlot();
  ASSERT_EQ(InitPointer(pointer_, setup_), 1);
  ASSERT_EQ(pointer_.sprite.value, own);
  EXPECT_EQ(pointer_.useSystemPointer, 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(pointer_.cursorShown, 0);

  // A screen lends the pointer a sprite of its own (a player's pointer).
  const int lent = vxl::FreeSpriteSlot();
  vxl::ArrayValue<int> px{-1, -1, -1, -1};
  ASSERT_EQ(vxl::MemoryToSprite(px, lent, 2, 2), 1);
  const int freeBefore = vxl::FreeSpriteSlot();
  SetPointerSprite(pointer_, SpriteSlotId(lent), -1);

  // The screen mode changed: everything is initialised again.
  setup_.screenWidth = 800;
  setup_.screenHeight = 600;
  setup_.useSystemPointer = 1;
  ASSERT_EQ(InitPointer(pointer_, setup_), 1);
  EXPECT_EQ(pointer_.sprite.value, own);
  EXPECT_EQ(vxl::FreeSpriteSlot(), freeBefore) << "no slot leaked";
  ExpectSize(own, kPictureW, kPictureH);
  ExpectSize(lent, 2, 2);
  EXPECT_EQ(pointer_.screenWidth, 800);
  EXPECT_EQ(pointer_.screenHeight, 600);
  EXPECT_EQ(pointer_.useSystemPointer, 1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  EXPECT_EQ(pointer_.cursorShown, 1);

  // Shut-down while the lent sprite is shown frees only the pointer's own.
  SetPointerSprite(pointer_, SpriteSlotId(lent), -1);
  ReleasePointer(pointer_);
  EXPECT_EQ(pointer_.sprite.value, -1);
  EXPECT_EQ(pointer_.buttonDown.Count(), 0);
  ExpectSize(own, 0, 0);
  ExpectSize(lent, 2, 2);
  EXPECT_EQ(vxl::FreeSpriteSlot(), own);
  vxl::EmptySlot(lent);

  // A released record survives a stray reset and update.
  ResetPointer(pointer_, -1, -1, 0);
  UpdatePointer(pointer_);
  EXPECT_EQ(pointer_.buttonDown.Count(), 2);
}

TEST_F(PointerInitTest, AMissingPictureDrawsNothingAndHoldsNoSlot) {
  const int free = vxl::FreeSpriteSlot();
  ASSERT_EQ(InitPointer(pointer_, setup_), 1) << "a missing picture is not a failure";
  EXPECT_EQ(pointer_.sprite.value, -1);
  EXPECT_EQ(vxl::FreeSpriteSlot(), free);
  PaintBackground();
  DrawPointer(pointer_);
  EXPECT_EQ(Rgb(ReadPixel(PointerX(pointer_), PointerY(pointer_))), kBg);
  vxl::ShowScreen();
}

}  // namespace
}  // namespace quarx
