// The player set-up screen on a real window with the real media, driven frame
// by frame with real mouse input (the pointer warped, the buttons pressed
// through the X server): the layout at three screen sizes, switching seats by
// clicks, starting and leaving, the seats kept between visits, the turning
// balls and the seat iteration the match set-up uses.
#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "game/data/localisation.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/data/options.h"
#include "game/ui/text_item.h"
#include "runtime/gfx/draw_state.h"
#include "game/ui/pointer.h"
#include "game/play/who_is_playing.h"
#include "game/ui/frame_timer.h"
#include "game/shell/game.h"
#include "game/shell/match_flow.h"
#include "runtime/app/app.h"
#include "runtime/audio/sound.h"
#include "gui/pebbl.h"
#include "runtime/core/files.h"
#include "runtime/core/text.h"
#include "runtime/gfx/renderer.h"
#include "runtime/input/input.h"
#include "tests/support/sdl_input.h"
#include "tests/support/window_environment.h"
#include "tests/support/frame_script.h"
#include "tests/support/window_png.h"

namespace quarx {
namespace {

const auto* const g_env = quarx_test::AddWindowEnvironment(quarx_test::AutoPause::kOff);

const char* const kNames[4] = {"Anna", "Ben", "Cleo", "Dora"};

// ---- real input ----------------------------------------------------------------------

using quarx_test::SdlButtons;
using quarx_test::SdlMouseAt;
using quarx_test::SdlUntil;
using quarx_test::Xdo;

constexpr int kLeft = SDL_BUTTON(SDL_BUTTON_LEFT);
constexpr int kRight = SDL_BUTTON(SDL_BUTTON_RIGHT);

// The xdotool arguments that press (down) or release the buttons of `mask`,
// all in one call, so that SDL takes them in together.
std::string ButtonArgs(int mask, const char* action) {
  std::string args;
  if (mask & kLeft) args += std::string(action) + " 1 ";
  if (mask & kRight) args += std::string(action) + " 3 ";
  return args;
}

// ---- the fixture ---------------------------------------------------------------------

struct ScreenSize {
  const char* name;
  int width, height;
};

class SetupScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(640, 480); }

  void Open(int width, int height) {
    previous_ = vxl::CurrentDirectory();
    ASSERT_EQ(vxl::SetCurrentDirectory(QUARX_BINARY_DIR), 1);
    vxl::SetScreen(width, height, 0);
    ASSERT_EQ(vxl::Renderer()->width, width);
    ASSERT_EQ(vxl::Renderer()->height, height);
    vxl::SetFrameRate(-1);

    game_ = std::make_unique<TGame>();
    TSetup& setup = game_->setup;
    SetScreenMetrics(setup, width, height);
    setup.mediaFolder = "Media/";
    setup.archive = "Media/ProgramData.sbx";
    setup.musicVolume = 0;
    setup.effectsVolume = 0;
    setup.nameSlots = 4;
    for (const char* name : kNames) setup.playerNames.Push(name);
    vxl::StringValue error;
    int w = 0, h = 0;
    ASSERT_EQ(LoadMedia(setup, &w, &h, &error), 1) << error.c_str();
    SetSpriteAnchor(setup, kSpriteGeneralPointer, -1, -1);
    // Templates come back unchanged: the screen shows "{{human}}" and so on.
    InitLocalisation(game_->localisation, 0);
    LoadWhoIsPlayingTexts(who_, game_->localisation);
    ASSERT_EQ(InitWhoIsPlaying(who_, game_->setup, game_->localisation), 1);
    ASSERT_EQ(InitPointer(pointer_, setup), 1);
    SetPointerMode(pointer_, 0);
  }

  void TearDown() override {
    quarx_test::Xdo("mouseup 1");
    quarx_test::Xdo("mouseup 3");
    while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
    if (game_) {
      ReleasePointer(pointer_);
      ReleaseMediaTables(game_->setup);
    }
    vxl::SetScreen(640, 480, 0);
    vxl::SetFrameRate(vxl::Settings().frameRate);
    vxl::SetCurrentDirectory(previous_);
  }

  void Enter() {
    OpenPlayerSetup(game_->setup, who_, pointer_);
    ASSERT_EQ(pebbl_dialog_count(), 1);
  }

  // One frame of the screen at speed factor 1; the screen's answer.
  int Frame() {
    FrameTimer().speedFactor = 1.0;
    const int result = PlayerSetupFrame(game_->setup, who_, pointer_);
    if (result != kSetupContinues) left_ = result;
    return result;
  }

  // A click with the buttons of `mask` at (x, y): the pointer moved there and
  // one frame seeing it, the buttons down and a frame seeing them held, the
  // buttons up and the frame whose update turns that into the clicks. Frames
  // that end the screen are counted in left_.
  void ClickAt(int x, int y, int mask) {
    ASSERT_EQ(left_, kSetupContinues);
    vxl::WarpMouse(x, y);
    ASSERT_TRUE(SdlUntil([&] { return SdlMouseAt(x, y) && SdlButtons() == 0; }));
    Frame();
    ASSERT_EQ(pointer_.x, x);
    ASSERT_EQ(pointer_.y, y);
    ASSERT_EQ(Xdo(ButtonArgs(mask, "mousedown")), 0);
    ASSERT_TRUE(SdlUntil([&] { return SdlButtons() == mask; }));
    Frame();
    ASSERT_EQ(pointer_.buttonDown[0], (mask & kLeft) ? 1 : 0);
    ASSERT_EQ(pointer_.buttonDown[1], (mask & kRight) ? 1 : 0);
    ASSERT_EQ(Xdo(ButtonArgs(mask, "mouseup")), 0);
    ASSERT_TRUE(SdlUntil([] { return SdlButtons() == 0; }));
    if (Frame() != kSetupContinues) return;  // a button of the bar
    // The clicks of both buttons come from the same update.
    ASSERT_EQ(PointerClicked(pointer_, 0), (mask & kLeft) ? 1 : 0);
    ASSERT_EQ(PointerClicked(pointer_, 1), (mask & kRight) ? 1 : 0);
  }

  // A click on seat `seat`'s row, left of its ball; the frame that applies it.
  void ClickSeat(int seat, int mask = kLeft) {
    const SeatRow& row = who_.seats[seat - 1];
    ASSERT_NO_FATAL_FAILURE(ClickAt(who_.screenWidth / 4, row.ballY, mask));
    Frame();
  }

  // A click on a button of the bar; the frame that answers it.
  void ClickButton(const char* id) {
    const quarx_test::Placed p = quarx_test::PlacedWidget(id);
    ASSERT_TRUE(p.found) << id;
    ASSERT_NO_FATAL_FAILURE(ClickAt(p.x + p.width / 2, p.y + p.height / 2, kLeft));
  }

  int Kind(int seat) const { return who_.seats[seat - 1].kind; }
  // The kind as the row shows it, its two lines joined where it breaks.
  std::string KindText(int seat) const {
    const SeatRow& row = who_.seats[seat - 1];
    std::string text(row.kindItem.text.view());
    if (row.kindMore.text.length() > 0) text += " " + std::string(row.kindMore.text.view());
    return text;
  }
  std::string NameText(int seat) const {
    return std::string(who_.seats[seat - 1].nameItem.text.view());
  }

  vxl::StringValue previous_;
  std::unique_ptr<TGame> game_;
  TWhoIsPlaying who_;
  TPointer pointer_;
  int left_ = kSetupContinues;  // what a frame ended the screen with
};

// ---- layout --------------------------------------------------------------------------

struct Layout {
  ScreenSize size;
  int font;        // of the row texts
  int textHeight;  // of that font
  int titleHeight;
  int top;  // title height + 6
  int rowHeight;
  int firstRow;
};

void PrintTo(const Layout& l, std::ostream* os) {
  *os << l.size.name;
}

// The large font is 32 pixels high, the medium one 24 (checked below).
// Four seats; the rows share height - 40 - 4 - top, the remainder split
// above and below.
//  640 x 480: title 32, top 38, area 480 - 44 - 38 = 398, rows 99, remainder 2 -> first 39.
//  1440 x 900: title 32, top 38, area 900 - 44 - 38 = 818, rows 204, remainder 2 -> first 39.
//  400 x 300 (medium font): title 32, top 38, area 300 - 44 - 38 = 218, rows 54,
//  remainder 2 -> first 39.
// The texts sit (row height - text height) / 2 below the row's top: 33, 86, 15.
const Layout kLayouts[] = {
    {{"640x480", 640, 480}, 2, 32, 32, 38, 99, 39},
    {{"1440x900", 1440, 900}, 2, 32, 32, 38, 204, 39},
    {{"400x300", 400, 300}, 1, 24, 32, 38, 54, 39},
};

class SetupLayoutTest : public SetupScreenTest, public ::testing::WithParamInterface<Layout> {
 protected:
  void SetUp() override { Open(GetParam().size.width, GetParam().size.height); }
};

TEST_P(SetupLayoutTest, RowsShareTheSpaceBetweenTitleAndButtonBar) {
  const Layout& l = GetParam();
  const int w = l.size.width;
  // The numbers above rest on these font heights.
  ASSERT_EQ(who_.titleItem.height, l.titleHeight);
  ASSERT_EQ(who_.seats[0].kindItem.height, l.textHeight);

  EXPECT_EQ(who_.screenWidth, w);
  EXPECT_EQ(who_.screenHeight, l.size.height);
  EXPECT_EQ(who_.titleItem.font, 2);
  EXPECT_EQ(std::string(who_.titleItem.text.view()), "{{whoisplaying}}");
  EXPECT_EQ(who_.titleItem.y, 2);
  EXPECT_EQ(who_.titleItem.x, (w - who_.titleItem.width) / 2);
  EXPECT_EQ(who_.buttonBarHeight, 40);

  ASSERT_EQ(who_.seats.Count(), 4);
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE("seat " + std::to_string(k));
    const SeatRow& row = who_.seats[k - 1];
    const int rowY = l.firstRow + (k - 1) * l.rowHeight;
    EXPECT_EQ(row.seat, k);
    EXPECT_EQ(row.kind, kSeatInactive);
    EXPECT_EQ(row.boxX, 0);
    EXPECT_EQ(row.boxY, rowY);
    EXPECT_EQ(row.boxWidth, w);
    EXPECT_EQ(row.boxHeight, l.rowHeight - 1);
    EXPECT_EQ(row.ballSprite.value, 3 * k);
    EXPECT_EQ(row.ballX, w / 2);
    EXPECT_EQ(row.ballY, rowY + l.rowHeight / 2);
    EXPECT_EQ(row.ballAngle, 0);
    EXPECT_EQ(row.kindItem.font, l.font);
    EXPECT_EQ(row.nameItem.font, l.font);
    EXPECT_EQ(row.kindItem.x, 6);
    EXPECT_EQ(row.kindItem.y, rowY + (l.rowHeight - l.textHeight) / 2);
    EXPECT_EQ(row.nameItem.y, row.kindItem.y);
    EXPECT_EQ(KindText(k), "{{inactive}}");
    EXPECT_EQ(NameText(k), "");
    EXPECT_EQ(row.nameItem.x, w - 6);  // an empty name is 0 wide
  }
  // The last row ends above the bar's 4-pixel gap.
  const SeatRow& last = who_.seats[3];
  EXPECT_LE(last.boxY + last.boxHeight + 1, l.size.height - 44);

  // Taken, a row shows the stored name right-aligned, 6 pixels from the edge.
  who_.seats[2].kind = kSeatHuman;
  RefreshSeatRow(who_, game_->setup, 2);
  EXPECT_EQ(NameText(3), "Cleo");
  EXPECT_GT(who_.seats[2].nameItem.width, 0);
  EXPECT_EQ(who_.seats[2].nameItem.x + who_.seats[2].nameItem.width + 6, w);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SetupLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.size.name); });

// ---- rows: kinds, texts, colours -------------------------------------------------------

// In every language and at every offered size, the kind on the left and the
// name on the right stay clear of the turning ball picture (its half
// diagonal plus a gap), in the row font or a smaller one, centred on the row.
// The 640 x 480 and 1440 x 900 screens are written as setup-kinds-<size>-
// <language>.png for a person to look at.
TEST_F(SetupScreenTest, KindAndNameNeverReachTheBall) {
  const ScreenSize sizes[] = {{"640x480", 640, 480},   {"800x600", 800, 600},
                              {"1024x768", 1024, 768}, {"1280x768", 1280, 768},
                              {"1440x900", 1440, 900}, {"400x300", 400, 300}};
  for (const ScreenSize& size : sizes) {
    TearDown();
    ASSERT_NO_FATAL_FAILURE(Open(size.width, size.height));
    // The widest five-character names.
    game_->setup.playerNames = vxl::ArrayValue<vxl::StringValue>();
    for (const char* name : {"WWWWW", "MMMMM", "WMWMW", "MWMWM"}) game_->setup.playerNames.Push(name);
    for (const char* code : {"en", "de", "it", "fr", "es"}) {
      SCOPED_TRACE(std::string(size.name) + " " + code);
      InitLocalisation(game_->localisation, 1);
      ASSERT_EQ(LoadLanguage(game_->localisation, "Media/Language.INI", code), 1);
      LoadWhoIsPlayingTexts(who_, game_->localisation);
      ASSERT_EQ(InitWhoIsPlaying(who_, game_->setup, game_->localisation), 1);
      const int rowFont = size.width < 480 ? 1 : 2;
      // Seat 1 human, 2-4 the computer easy to hard; then seat 1 not playing.
      for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < 4; ++k) {
          who_.seats[k].kind = pass == 0 ? kSeatHuman + k : (k == 0 ? kSeatInactive : who_.seats[k].kind);
          RefreshSeatRow(who_, game_->setup, k);
          const SeatRow& row = who_.seats[k];
          SCOPED_TRACE(KindText(k + 1));
          const int reach = static_cast<int>(std::ceil(std::hypot(row.ballWidth, row.ballHeight) / 2.0));
          const TextItem& kind = row.kindItem;
          const TextItem& more = row.kindMore;
          const TextItem& name = row.nameItem;
          const bool broken = more.text.length() > 0;
          const double middle = row.boxY + (row.boxHeight + 1) / 2.0;
          EXPECT_GT(kind.width, 0);
          EXPECT_EQ(kind.x, 6);
          EXPECT_LE(kind.x + kind.width + 6, row.ballX - reach);
          if (broken) {
            // Two lines only where one does not fit: the whole text, both in
            // the row, stacked and centred on it.
            EXPECT_EQ(std::string(kind.text.view()) + " " + std::string(more.text.view()),
                      std::string(who_.computerTexts[ComputerStrengthOf(row.kind) - 1].view()));
            EXPECT_EQ(more.x, 6);
            EXPECT_LE(more.x + more.width + 6, row.ballX - reach);
            EXPECT_EQ(more.y, kind.y + kind.height);
            EXPECT_GE(kind.y, row.boxY);
            EXPECT_LE(more.y + more.height, row.boxY + row.boxHeight + 1);
            EXPECT_NEAR(kind.y + (kind.height + more.height) / 2.0, middle, 1.0);
            EXPECT_EQ(size.width, 400) << "broken where a smaller font would do";
          } else {
            EXPECT_NEAR(kind.y + kind.height / 2.0, middle, 1.0);
          }
          if (row.kind != kSeatInactive) {
            EXPECT_GT(name.width, 0);
            EXPECT_GE(name.x - 6, row.ballX + reach);
            EXPECT_EQ(name.x + name.width, size.width - 6);
            EXPECT_NEAR(name.y + name.height / 2.0, middle, 1.0);
          }
          for (const TextItem* t : {&kind, &name}) {
            EXPECT_LE(t->font, rowFont);
            EXPECT_GE(t->font, 0);
          }
        }
      }
      // What the screen draws, read back before any flip.
      if (size.width == 640 || size.width == 1440) {
        for (int k = 0; k < 4; ++k) who_.seats[k].kind = kSeatComputer + 1;  // medium
        for (int k = 0; k < 4; ++k) RefreshSeatRow(who_, game_->setup, k);
        vxl::ShowScreen();
        vxl::SetSmoothing(0);
        vxl::SetAlphaMode(0);
        for (int k = 0; k < 4; ++k) {
          const SeatRow& row = who_.seats[k];
          DrawSpriteAt(game_->setup, row.ballSprite, -1, row.ballX, row.ballY, 45, 1.0, 0);
          DrawTextItem(game_->setup, row.nameItem, 0, 0);
          DrawTextItem(game_->setup, row.kindItem, 0, 0);
          DrawTextItem(game_->setup, row.kindMore, 0, 0);
        }
        EXPECT_TRUE(quarx_test::WriteWindowPng(std::string(QUARX_BINARY_DIR) + "/setup-kinds-" +
                                                   size.name + "-" + code + ".png",
                                               size.width, size.height));
      }
    }
  }
}

TEST_F(SetupScreenTest, RefreshShowsKindNameAndColoursOfTheSeat) {
  SeatRow& row = who_.seats[1];
  row.kind = kSeatHuman;
  RefreshSeatRow(who_, game_->setup, 1);
  EXPECT_EQ(KindText(2), "{{human}}");
  EXPECT_EQ(NameText(2), "Ben");
  const int yellow = 255 + 256 * 255;
  for (int c = 0; c < 4; ++c) EXPECT_EQ(row.kindItem.colours[c], yellow);
  // Seat 2: light green at the top, green at the bottom.
  const int light = 128 + 256 * 255 + 65536 * 128, green = 256 * 255;
  EXPECT_EQ(row.nameItem.colours[0], light);
  EXPECT_EQ(row.nameItem.colours[1], light);
  EXPECT_EQ(row.nameItem.colours[2], green);
  EXPECT_EQ(row.nameItem.colours[3], green);

  // The stored name changed in the options: the next refresh shows it.
  game_->setup.playerNames[1] = "Bert";
  EXPECT_EQ(NameText(2), "Ben");
  RefreshSeatRow(who_, game_->setup, 1);
  EXPECT_EQ(NameText(2), "Bert");

  row.kind = kSeatInactive;
  RefreshSeatRow(who_, game_->setup, 1);
  EXPECT_EQ(KindText(2), "{{inactive}}");
  EXPECT_EQ(NameText(2), "");
  const int grey = 128 + 256 * 128 + 65536 * 128;
  for (int c = 0; c < 4; ++c) EXPECT_EQ(row.kindItem.colours[c], grey);
}

TEST_F(SetupScreenTest, ReinitialisingMakesEverySeatInactive) {
  for (int i = 0; i < 4; ++i) {
    who_.seats[i].kind = kSeatHuman;
    who_.seats[i].ballAngle = 90;
    RefreshSeatRow(who_, game_->setup, i);
  }
  ASSERT_EQ(InitWhoIsPlaying(who_, game_->setup, game_->localisation), 1);
  ASSERT_EQ(who_.seats.Count(), 4);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(Kind(k), kSeatInactive) << k;
    EXPECT_EQ(KindText(k), "{{inactive}}") << k;
    EXPECT_EQ(NameText(k), "") << k;
  }
  EXPECT_EQ(FirstTakenSeat(who_, nullptr, nullptr), -1);
}

TEST_F(SetupScreenTest, SeatCountFollowsNameSlotsUpToFour) {
  // Name slots beyond four have no seat colours or pictures; none at all
  // leaves an empty screen rather than a division by zero.
  struct Case {
    int slots, seats;
  };
  for (const Case c : {Case{2, 2}, Case{4, 4}, Case{6, 4}, Case{0, 0}}) {
    game_->setup.nameSlots = c.slots;
    ASSERT_EQ(InitWhoIsPlaying(who_, game_->setup, game_->localisation), 1);
    EXPECT_EQ(who_.seats.Count(), c.seats) << c.slots << " slots";
  }
  // Two seats: area 480 - 44 - 38 = 398, rows 199, remainder 0 -> first 38.
  game_->setup.nameSlots = 2;
  ASSERT_EQ(InitWhoIsPlaying(who_, game_->setup, game_->localisation), 1);
  EXPECT_EQ(who_.seats[0].boxY, 38);
  EXPECT_EQ(who_.seats[1].boxY, 38 + 199);
  EXPECT_EQ(who_.seats[1].boxHeight, 198);
}

// ---- the seat iteration ----------------------------------------------------------------

TEST_F(SetupScreenTest, IterationVisitsTakenSeatsInOrder) {
  EXPECT_EQ(FirstTakenSeat(who_, nullptr, nullptr), -1);
  for (int seat : {2, 4}) {
    who_.seats[seat - 1].kind = kSeatHuman;
    RefreshSeatRow(who_, game_->setup, seat - 1);
  }
  int kind = -5;
  vxl::StringValue name;
  int seat = FirstTakenSeat(who_, &kind, &name);
  EXPECT_EQ(seat, 2);
  EXPECT_EQ(kind, kSeatHuman);
  EXPECT_EQ(std::string(name.view()), "Ben");
  seat = NextTakenSeat(who_, seat, &kind, &name);
  EXPECT_EQ(seat, 4);
  EXPECT_EQ(kind, kSeatHuman);
  EXPECT_EQ(std::string(name.view()), "Dora");
  EXPECT_EQ(NextTakenSeat(who_, seat, &kind, &name), -1);
  EXPECT_EQ(NextTakenSeat(who_, 3, nullptr, nullptr), 4);
  EXPECT_EQ(TakenSeatCount(who_), 2);
}

TEST_F(SetupScreenTest, TakenSeatsBecomeThePlayersInSeatOrder) {
  for (int seat : {2, 4}) {
    who_.seats[seat - 1].kind = kSeatHuman;
    RefreshSeatRow(who_, game_->setup, seat - 1);
  }
  game_->whoIsPlaying = who_;
  CreateSeatPlayers(*game_);
  ASSERT_EQ(game_->players.Count(), 2);
  const TPlayer& first = game_->players[0];
  const TPlayer& second = game_->players[1];
  EXPECT_EQ(first.seat, 2);
  EXPECT_EQ(first.index, 0);
  EXPECT_EQ(std::string(first.nameItem.text.view()), "Ben");
  EXPECT_EQ(second.seat, 4);
  EXPECT_EQ(second.index, 1);
  EXPECT_EQ(std::string(second.nameItem.text.view()), "Dora");
  EXPECT_EQ(first.computer, 0) << "a human seat";
  EXPECT_EQ(second.computer, 0);
  // Seat 2's panel is in the top right corner, seat 4's in the bottom right.
  EXPECT_EQ(first.panelX, 320);
  EXPECT_EQ(first.panelY, 0);
  EXPECT_EQ(second.panelX, 320);
  EXPECT_GT(second.panelY, 240);
  // A second visit starts from an empty players array.
  CreateSeatPlayers(*game_);
  EXPECT_EQ(game_->players.Count(), 2);
}

TEST_F(SetupScreenTest, TheSetUpMusicPlays) {
  game_->setup.musicVolume = 0.5;
  ASSERT_NO_FATAL_FAILURE(Enter());
  Frame();
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  vxl::StopMusic();
}

// ---- the screen, frame by frame ---------------------------------------------------------

TEST_F(SetupScreenTest, OpeningShowsTheBarAndTheGeneralPointer) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  Frame();
  // 640 wide: three buttons 640 / 3 - 6 = 207 by 32 in a bar 40 high at the
  // bottom, back on the left, online in the middle, the start on the right.
  const char* const ids[] = {"back", "online", "startgame"};
  const char* const texts[] = {"{{back}}", "{{online}}", "{{startgame}}"};
  int lastRight = 0;
  for (int i = 0; i < 3; ++i) {
    const char* id = ids[i];
    const quarx_test::Placed p = quarx_test::PlacedWidget(id);
    ASSERT_TRUE(p.found) << id;
    EXPECT_EQ(p.width, 207) << id;
    EXPECT_EQ(p.height, 32) << id;
    EXPECT_GE(p.y, 440) << id;
    EXPECT_GE(p.x, lastRight) << id;
    lastRight = p.x + p.width;
    EXPECT_EQ(std::string(pebbl_get_text(id, "TEXT").view()), texts[i]);
  }
  // Where the clicks of the older scripts land: back at x 160, start at 480.
  EXPECT_LT(quarx_test::PlacedWidget("back").x, 160);
  EXPECT_GT(quarx_test::PlacedWidget("startgame").x, 320);
  EXPECT_LE(quarx_test::PlacedWidget("startgame").x, 480);
  EXPECT_EQ(pointer_.sprite.value, game_->setup.sprites[kSpriteGeneralPointer].id);
  EXPECT_EQ(pointer_.frame, -1);
}

// The five kinds in their order, with the texts the rows show (the
// templates come back unlocalised) and the kind colour.
struct KindCase {
  int kind;
  const char* text;
  bool named;  // the seat's stored name shows
};
const KindCase kKindCycle[kSeatKinds] = {
    {kSeatInactive, "{{inactive}}", false},
    {kSeatHuman, "{{human}}", true},
    {2, "{{computer}} ({{strengtheasy}})", true},
    {3, "{{computer}} ({{strengthmedium}})", true},
    {4, "{{computer}} ({{strengthhard}})", true},
};

TEST_F(SetupScreenTest, ClicksSwitchTheRowUnderThePointer) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  ASSERT_NO_FATAL_FAILURE(ClickSeat(3));
  EXPECT_EQ(Kind(3), kSeatHuman);
  EXPECT_EQ(KindText(3), "{{human}}");
  EXPECT_EQ(NameText(3), "Cleo");
  for (int k : {1, 2, 4}) EXPECT_EQ(Kind(k), kSeatInactive) << k;

  // Left clicks go forward through the five kinds: human, the computer easy,
  // medium, hard, and back to inactive.
  for (int step = 2; step <= kSeatKinds; ++step) {
    const KindCase& want = kKindCycle[step % kSeatKinds];
    ASSERT_NO_FATAL_FAILURE(ClickSeat(3));
    EXPECT_EQ(Kind(3), want.kind) << step;
    EXPECT_EQ(KindText(3), want.text) << step;
    EXPECT_EQ(NameText(3), want.named ? "Cleo" : "") << step;
  }
  EXPECT_EQ(Kind(3), kSeatInactive);

  // Right clicks go backward: 0 - 1 wraps to the computer hard, then medium,
  // easy, human, inactive.
  for (int step = 1; step <= kSeatKinds; ++step) {
    const KindCase& want = kKindCycle[(kSeatKinds - step) % kSeatKinds];
    ASSERT_NO_FATAL_FAILURE(ClickSeat(1, kRight));
    EXPECT_EQ(Kind(1), want.kind) << step;
    EXPECT_EQ(KindText(1), want.text) << step;
    EXPECT_EQ(NameText(1), want.named ? "Anna" : "") << step;
  }
  ASSERT_NO_FATAL_FAILURE(ClickSeat(1, kRight));
  EXPECT_EQ(Kind(1), 4) << "the computer hard again";

  // A computer's row: the seat's name, the kind text in its own colour.
  const SeatRow& row = who_.seats[0];
  const int blue = vxl::ColourValue(128, 200, 255);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(row.kindItem.colours[c], blue) << c;

  // A left and a right click in the same frame cancel out.
  ASSERT_NO_FATAL_FAILURE(ClickSeat(1, kLeft | kRight));
  EXPECT_EQ(Kind(1), 4);
  ASSERT_NO_FATAL_FAILURE(ClickSeat(2, kLeft | kRight));
  EXPECT_EQ(Kind(2), kSeatInactive);
  EXPECT_EQ(left_, kSetupContinues);
}

// The kind after a number of left and right clicks, and the strength a
// player gets from it, worked out on the cycle 0 1 2 3 4.
TEST(SeatKinds, CycleWrapsBothWaysAndGivesTheStrength) {
  struct Case {
    int kind, left, right, want;
  };
  const Case cases[] = {
      {0, 1, 0, 1}, {1, 1, 0, 2}, {4, 1, 0, 0}, {0, 0, 1, 4}, {2, 0, 1, 1},
      {3, 1, 1, 3}, {0, 7, 0, 2}, {1, 0, 8, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CycleSeatKind(c.kind, c.left, c.right), c.want)
        << c.kind << " +" << c.left << " -" << c.right;
  }
  const int strengths[kSeatKinds] = {0, 0, 1, 2, 3};
  for (int kind = 0; kind < kSeatKinds; ++kind) EXPECT_EQ(ComputerStrengthOf(kind), strengths[kind]);
}

// Computers count towards the two seats a match needs, and each player is
// created with its seat's strength (a human with none).
TEST_F(SetupScreenTest, ComputerSeatsStartTheMatchAndBecomeComputerPlayers) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  ASSERT_NO_FATAL_FAILURE(ClickSeat(2, kRight));  // computer hard
  ASSERT_NO_FATAL_FAILURE(ClickSeat(4));          // human
  ASSERT_NO_FATAL_FAILURE(ClickSeat(4));          // computer easy
  ASSERT_EQ(Kind(2), 4);
  ASSERT_EQ(Kind(4), 2);
  ASSERT_NO_FATAL_FAILURE(ClickButton("startgame"));
  EXPECT_EQ(left_, kSetupStarts);

  game_->whoIsPlaying = who_;
  CreateSeatPlayers(*game_);
  ASSERT_EQ(game_->players.Count(), 2);
  EXPECT_EQ(game_->players[0].seat, 2);
  EXPECT_EQ(game_->players[0].computer, 3);
  EXPECT_EQ(std::string(game_->players[0].nameItem.text.view()), "Ben");
  EXPECT_EQ(game_->players[1].seat, 4);
  EXPECT_EQ(game_->players[1].computer, 1);
}

TEST_F(SetupScreenTest, OnlyTakenBallsTurn) {
  who_.seats[0].kind = kSeatHuman;
  ASSERT_NO_FATAL_FAILURE(Enter());
  // Off every row, so no click can switch a seat.
  vxl::WarpMouse(5, 5);
  ASSERT_TRUE(SdlUntil([] { return SdlMouseAt(5, 5); }));
  // 60 frames at factor 1: 60 x 0.2 = 12 degrees.
  for (int i = 0; i < 60; ++i) ASSERT_EQ(Frame(), kSetupContinues);
  EXPECT_NEAR(who_.seats[0].ballAngle, 12.0, 1e-9);
  for (int k = 2; k <= 4; ++k) EXPECT_EQ(who_.seats[k - 1].ballAngle, 0.0) << k;

  // Past a full turn the angle wraps: 359.9 + 0.2 = 0.1; a long frame
  // (factor 3600, 720 degrees) still leaves it below 360.
  who_.seats[0].ballAngle = 359.9;
  Frame();
  EXPECT_NEAR(who_.seats[0].ballAngle, 0.1, 1e-9);
  FrameTimer().speedFactor = 3600.0 + 1.0;  // 720.2 degrees
  ASSERT_EQ(PlayerSetupFrame(game_->setup, who_, pointer_), kSetupContinues);
  EXPECT_NEAR(who_.seats[0].ballAngle, 0.3, 1e-9);
}

TEST_F(SetupScreenTest, OneSeatShowsTheMessageAndTheScreenStays) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  ASSERT_NO_FATAL_FAILURE(ClickSeat(2));
  ASSERT_EQ(Kind(2), kSeatHuman);

  // The message box runs frames of its own; the script answers it from there.
  std::string shown;
  quarx_test::FrameScript script;
  script.Until("the message opens", [] { return pebbl_dialog_count() == 2; })
      .Do("read the message", [&] { shown = std::string(pebbl_get_text("text", "TEXT").view()); })
      .Click("button");
  script.Attach();
  ASSERT_NO_FATAL_FAILURE(ClickButton("startgame"));
  script.Detach();
  EXPECT_TRUE(script.Finished()) << script.Pending();
  EXPECT_EQ(shown, "{{needatleast2players}}");

  // Still the set-up screen: its bar open, the seat as it was, frames going on.
  EXPECT_EQ(left_, kSetupContinues);
  EXPECT_EQ(pebbl_dialog_count(), 1);
  EXPECT_EQ(Kind(2), kSeatHuman);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Frame(), kSetupContinues);
}

struct StartCase {
  const char* name;
  int seatA, seatB;
};

class SetupStartTest : public SetupScreenTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(SetupStartTest, TwoSeatsStartTheMatch) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  ASSERT_NO_FATAL_FAILURE(ClickSeat(GetParam().seatA));
  ASSERT_NO_FATAL_FAILURE(ClickSeat(GetParam().seatB));
  ASSERT_NO_FATAL_FAILURE(ClickButton("startgame"));
  EXPECT_EQ(left_, kSetupStarts);
  EXPECT_EQ(pebbl_dialog_count(), 0) << "the bar is closed";
  EXPECT_EQ(FirstTakenSeat(who_, nullptr, nullptr), GetParam().seatA);
  EXPECT_EQ(NextTakenSeat(who_, GetParam().seatA, nullptr, nullptr), GetParam().seatB);
}

INSTANTIATE_TEST_SUITE_P(Seats, SetupStartTest,
                         ::testing::Values(StartCase{"OneAndFour", 1, 4},
                                           StartCase{"TwoAndThree", 2, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// "Online" leaves for the lobby whatever the seats: the rows are this
// machine's alone, the room's seats come from the service.
TEST_F(SetupScreenTest, OnlineLeavesForTheLobbyWithTheBarClosed) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  ASSERT_NO_FATAL_FAILURE(ClickSeat(2));
  ASSERT_NO_FATAL_FAILURE(ClickButton("online"));
  EXPECT_EQ(left_, kSetupOnline);
  EXPECT_EQ(pebbl_dialog_count(), 0);
  EXPECT_EQ(Kind(2), kSeatHuman);
}

TEST_F(SetupScreenTest, BackKeepsTheSeatsForTheNextVisit) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  ASSERT_NO_FATAL_FAILURE(ClickSeat(1));
  ASSERT_NO_FATAL_FAILURE(ClickSeat(4));
  ASSERT_NO_FATAL_FAILURE(ClickButton("back"));
  EXPECT_EQ(left_, kSetupBack);
  EXPECT_EQ(pebbl_dialog_count(), 0);

  // A name changed in the options meanwhile shows on the next visit.
  game_->setup.playerNames[3] = "Dana";
  left_ = kSetupContinues;
  ASSERT_NO_FATAL_FAILURE(Enter());
  const int kinds[4] = {kSeatHuman, kSeatInactive, kSeatInactive, kSeatHuman};
  const char* names[4] = {"Anna", "", "", "Dana"};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(Kind(k), kinds[k - 1]) << k;
    EXPECT_EQ(NameText(k), names[k - 1]) << k;
    EXPECT_EQ(KindText(k), kinds[k - 1] == kSeatHuman ? "{{human}}" : "{{inactive}}") << k;
  }
  // And they start the match from there (once a frame has laid the bar out).
  Frame();
  ASSERT_NO_FATAL_FAILURE(ClickButton("startgame"));
  EXPECT_EQ(left_, kSetupStarts);
}

}  // namespace
}  // namespace quarx
