// The play screen drawn with the real media on a real window and read back
// before the flip, at 640 x 480 and at 1440 x 900 (screen scale 1.6): the
// board centred in whole cells with nothing drawn round it, the balls in
// their seat colours, the protection marks, only the current player's panel
// highlighted, the weapon column with a used weapon faint and the selection
// mark beside the selected one, and an eliminated player's panel half
// transparent. The mid-game screen is also written as board-<w>x<h>.png into
// the build folder, for a person to look at.
//
// The position is played through the real rules: four rounds of drops, then
// a round in which seat 1 uses the Disintegrator, seat 2 explodes a cell and
// takes every cell seat 4 has (seat 4 drops out) and seat 3 uses the
// Protector; then seat 1 is to move with the Exploder selected.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "game/data/localisation.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/data/options.h"
#include "game/play/board.h"
#include "game/play/chain.h"
#include "game/play/move.h"
#include "game/play/play_feedback.h"
#include "game/play/player.h"
#include "game/play/weapons.h"
#include "game/shell/game.h"
#include "runtime/app/app.h"
#include "runtime/core/files.h"
#include "runtime/gfx/renderer.h"
#include "tests/support/window_environment.h"
#include "tests/support/window_png.h"
#include "tests/support/gfx_test_support.h"

namespace quarx {
namespace {

const auto* const g_env = quarx_test::AddWindowEnvironment(quarx_test::AutoPause::kOff);

// ---- pixels ----------------------------------------------------------------------------

struct Colour {
  int r = 0, g = 0, b = 0;
};

Colour PixelAt(int x, int y) {
  const uint32_t p = gfx_test::ReadPixel(x, y);
  return {static_cast<int>(p >> 16 & 255), static_cast<int>(p >> 8 & 255),
          static_cast<int>(p & 255)};
}

// The clear colour is black and nothing else is ever drawn pure black here.
bool IsBackground(const Colour& c) {
  return c.r == 0 && c.g == 0 && c.b == 0;
}

int Brightness(const Colour& c) {
  return c.r + c.g + c.b;
}

std::string Text(const Colour& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// The largest value of one channel (0 red, 1 green, 2 blue) over a rectangle
// of the window.
int MaxChannel(int x, int y, int width, int height, int channel) {
  const int windowHeight = vxl::Renderer()->height;
  std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, windowHeight - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  int most = 0;
  for (size_t i = channel; i < rgba.size(); i += 4) most = std::max<int>(most, rgba[i]);
  return most;
}

// A seat colour on screen: each of the seat's strong channels stands at least
// 60 above each weak one. (The generated one-ball pictures are about 60 %
// of the seat colour in the middle: yellow (180, 144, 23), green (37, 138,
// 45), red (162, 28, 31), blue (31, 78, 169).)
::testing::AssertionResult HasSeatColour(const Colour& c, int seat) {
  const int channels[3] = {c.r, c.g, c.b};
  // Strong channels per seat: 1 yellow = red + green, 2 green, 3 red, 4 blue.
  const bool strong[5][3] = {
      {}, {true, true, false}, {false, true, false}, {true, false, false}, {false, false, true}};
  for (int s = 0; s < 3; ++s) {
    for (int w = 0; w < 3; ++w) {
      if (!strong[seat][s] || strong[seat][w]) continue;
      if (channels[s] < channels[w] + 60) {
        return ::testing::AssertionFailure() << Text(c) << " is not seat " << seat << "'s colour";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// ---- what the rules give at each size, worked out by hand ---------------------------------

struct Layout {
  const char* name;
  int width, height;
  // The 11 x 7 board of 42 x 42 tiles times the board's scale, truncated, centred.
  int originX, originY, cell;
  // The 48 x 48 weapon icons times the scale: x = 4, a column centred on the
  // screen height, 4 pixels apart.
  int icon;
  int iconY[3];
  // The 20 x 32 selection mark times the scale, beside the middle (Exploder)
  // icon: x = 4 + icon + 8, y = icon's y + (icon - mark height) / 2.
  int markX, markY, markWidth, markHeight;
};

void PrintTo(const Layout& l, std::ostream* os) {
  *os << l.name;
}

// 640 x 480, scale 1: board 462 x 294; icons (480 - 152) / 2 = 164.
const Layout k640 = {"640x480", 640, 480, 89, 93, 42, 48, {164, 216, 268}, 60, 224, 20, 32};
// 1440 x 900, scale 1.6 for the layout; the board goes on growing to the
// share of the screen it has at 640 x 480: min(1440 / 640, 900 / 480) = 1.875,
// cells 42 x 1.875 = 78.75 -> 78, board 858 x 546 at ((1440 - 858) / 2,
// (900 - 546) / 2); icons 76, column (900 - 236) / 2 = 332; mark 32 x 51 at
// 412 + 25 / 2.
const Layout k1440 = {"1440x900", 1440, 900, 291, 177, 78, 76, {332, 412, 492}, 88, 424, 32, 51};

// The highlight: the seat's light tint at half strength over the black
// background.
constexpr Colour kHighlight[5] = {{}, {128, 128, 64}, {64, 128, 64}, {128, 64, 64}, {96, 96, 128}};

struct Spot {
  int column, row;
};

struct Move {
  int weapon;  // -1: a ball
  int column, row;
};

// Four rounds of drops, seats 1-4 in turn. Seat 4's cells all lie round seat
// 2's border cell (10, 4), which is full (2 balls) after round 3.
constexpr Move kOpening[] = {
    {-1, 1, 1}, {-1, 10, 4}, {-1, 1, 5}, {-1, 10, 5},  // round 1
    {-1, 1, 1}, {-1, 5, 1},  {-1, 1, 5}, {-1, 9, 4},   // round 2
    {-1, 2, 1}, {-1, 10, 4}, {-1, 2, 5}, {-1, 9, 4},   // round 3
    {-1, 5, 3}, {-1, 7, 3},  {-1, 1, 4}, {-1, 10, 3},  // round 4
};
// Seat 1 disintegrates seat 3's (2, 5). Seat 2's (10, 4) explodes into
// (10, 3), (10, 5) and (9, 4) and takes their 4 balls: seat 4 has none left
// after that chain and drops out. Seat 3 protects the four cells round its
// (1, 5): (1, 4) with its own ball, and the empty (2, 5), (1, 6), (0, 5).
constexpr Move kRoundFive[] = {{kDisintegrator, 2, 5}, {-1, 10, 4}, {kProtector, 1, 5}};

class PlayScreenTest : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    previous_ = vxl::CurrentDirectory();
    ASSERT_EQ(vxl::SetCurrentDirectory(QUARX_BINARY_DIR), 1);
    const Layout& l = GetParam();
    vxl::SetScreen(l.width, l.height, 0);
    ASSERT_EQ(vxl::Renderer()->width, l.width);
    ASSERT_EQ(vxl::Renderer()->height, l.height);

    game_ = std::make_unique<TGame>();
    TSetup& setup = game_->setup;
    SetScreenMetrics(setup, l.width, l.height);
    setup.mediaFolder = "Media/";
    setup.archive = "Media/ProgramData.sbx";
    setup.effectsVolume = 0;  // the moves' pops are not under test
    vxl::StringValue error;
    int w = 0, h = 0;
    ASSERT_EQ(LoadMedia(setup, &w, &h, &error), 1) << error.c_str();
    // As the start-up does: the tile, the weapon icons and selection marks and
    // the general pointer are drawn from their top-left corner.
    for (int sprite : {0, 21, 22, 23, 24, 25, 26, 27, 32}) SetSpriteAnchor(setup, SpritePos(sprite), -1, -1);
    // The layouts above rest on these picture sizes.
    ASSERT_EQ(setup.sprites[kSpriteTile].width, 42);
    ASSERT_EQ(setup.sprites[kSpriteDisintegrator].height, 48);
    ASSERT_EQ(setup.sprites[kSpriteFirstWeaponSelection + 1].width, 20);
    ASSERT_EQ(setup.sprites[kSpriteFirstWeaponSelection + 1].height, 32);

    ASSERT_EQ(InitBoard(game_->board, setup), 1);
    SetMovementSystem(game_->board, kOriginal);
    game_->options.allowWeaponry = 1;
    const char* const names[4] = {"Anna", "Ben", "Cleo", "Dora"};
    for (int i = 0; i < 4; ++i) {
      game_->players.Push(CreatePlayer(game_->setup, i + 1, i, names[i]));
      ResetPlayer(game_->players[i], game_->setup);
    }
    ResetBoard(game_->board);
  }

  void TearDown() override {
    if (game_) ReleaseMediaTables(game_->setup);
    vxl::SetScreen(640, 480, 0);
    vxl::SetCurrentDirectory(previous_);
  }

  // One turn as the play screen makes it: the selection cleared as the turn
  // starts, the click, the chain served to its end, the end of the move.
  // Returns the next player's index.
  int Turn(int current, const Move& m) {
    TPlayer& p = game_->players[current];
    p.selectedWeapon = -1;
    if (m.weapon >= 0) {
      EXPECT_EQ(SelectWeapon(p, m.weapon), 1);
    }
    EXPECT_EQ(PlayCell(PlayScreenOf(*game_), current, m.column, m.row), m.weapon >= 0 ? kMoveWeapon : kMoveBall)
        << "seat " << p.seat << " at (" << m.column << ", " << m.row << ")";
    int hadChain = 0;
    ServeChain(PlayScreenOf(*game_), &hadChain);
    return FinishMove(PlayScreenOf(*game_), current, hadChain);
  }

  void PlayOpening() {
    int current = 0;
    for (const Move& m : kOpening) {
      current = Turn(current, m);
      ASSERT_GE(current, 0) << "the game ended early";
    }
    ASSERT_EQ(current, 0);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(game_->players[i].balls, 4) << "seat " << i + 1;
  }

  // The opening and round five; seat 1 to move with the Exploder selected.
  void PlayToMidGame() {
    ASSERT_NO_FATAL_FAILURE(PlayOpening());
    int current = 0;
    for (const Move& m : kRoundFive) {
      current = Turn(current, m);
      ASSERT_GE(current, 0) << "the game ended early";
    }
    ASSERT_EQ(current, 0) << "seat 4 is out, so seat 1 moves after seat 3";
    const int balls[4] = {4, 9, 3, 0}, alive[4] = {1, 1, 1, 0};
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(game_->players[i].balls, balls[i]) << "seat " << i + 1;
      ASSERT_EQ(game_->players[i].alive, alive[i]) << "seat " << i + 1;
    }
    for (const Spot& c : {Spot{1, 4}, Spot{2, 5}, Spot{1, 6}, Spot{0, 5}}) {
      ASSERT_EQ(Cell(c.column, c.row).protectedBy, 3) << c.column << ", " << c.row;
    }
    TPlayer& me = game_->players[0];
    me.selectedWeapon = -1;
    ASSERT_EQ(SelectWeapon(me, kExploder), 1);
  }

  const rules::Cell& Cell(int column, int row) const { return game_->board.match.at(column, row); }

  // A fresh frame (the last one flipped, the back buffer cleared, the 2D
  // state reset), then the board and every panel as the play screen draws
  // them. Read back before the next flip.
  void DrawScreen(int currentSeat) {
    vxl::ShowScreen();
    DrawBoard(game_->board, game_->setup, 1.0);
    for (int i = 0; i < game_->players.Count(); ++i) {
      DrawPanel(game_->setup, game_->players[i], currentSeat, game_->options);
    }
  }

  // Pixel in the middle of a cell (integer halves, as the balls are placed).
  Colour CellCentre(int column, int row) const {
    const Layout& l = GetParam();
    return PixelAt(l.originX + column * l.cell + l.cell / 2, l.originY + row * l.cell + l.cell / 2);
  }

  vxl::StringValue previous_;
  std::unique_ptr<TGame> game_;
};

// ---- the board -------------------------------------------------------------------------

TEST_P(PlayScreenTest, BoardIsCentredInWholeCells) {
  const Layout& l = GetParam();
  const TBoard& b = game_->board;
  EXPECT_EQ(b.columns, 11);
  EXPECT_EQ(b.rows, 7);
  EXPECT_EQ(b.cellWidth, l.cell);
  EXPECT_EQ(b.cellHeight, l.cell);
  EXPECT_EQ(b.originX, l.originX);
  EXPECT_EQ(b.originY, l.originY);
  ASSERT_NO_FATAL_FAILURE(PlayToMidGame());
  DrawScreen(1);

  // The top-left tile starts exactly at the origin; left of it and above it
  // nothing is drawn.
  EXPECT_FALSE(IsBackground(PixelAt(l.originX + 1, l.originY + 1)));
  EXPECT_FALSE(IsBackground(PixelAt(l.originX, l.originY)));
  EXPECT_TRUE(IsBackground(PixelAt(l.originX - 1, l.originY)))
      << Text(PixelAt(l.originX - 1, l.originY));
  EXPECT_TRUE(IsBackground(PixelAt(l.originX, l.originY - 1)))
      << Text(PixelAt(l.originX, l.originY - 1));
  if (l.cell == 42) {
    // Unscaled, the last tiles end exactly at the board's edge too. (Scaled,
    // a tile is 78.75 pixels for a 78-pixel cell, so a fraction may spill.)
    EXPECT_TRUE(IsBackground(PixelAt(l.originX + 11 * l.cell, l.originY + l.cell / 2)));
    EXPECT_TRUE(IsBackground(PixelAt(l.originX + l.cell / 2, l.originY + 7 * l.cell)));
    EXPECT_FALSE(IsBackground(PixelAt(l.originX + 11 * l.cell - 1, l.originY + 7 * l.cell - 1)));
  }

  // Each tile has a light left and top edge and a dark right and bottom edge:
  // the light edges recur every `cell` pixels, each right after the dark edge
  // of the tile before. Along row 0 and down column 3, which hold no balls.
  const int midRow0 = l.originY + l.cell / 2, midColumn3 = l.originX + 3 * l.cell + l.cell / 2;
  for (int k = 0; k < 11; ++k) {
    const int x = l.originX + k * l.cell;
    const Colour edge = PixelAt(x, midRow0);
    const Colour inside = PixelAt(x + l.cell / 2, midRow0);
    EXPECT_GT(Brightness(edge), Brightness(inside) + 100) << "column " << k << " " << Text(edge);
    if (k > 0) {
      const Colour before = PixelAt(x - 1, midRow0);
      EXPECT_GT(Brightness(edge), Brightness(before) + 100)
          << "column " << k << " " << Text(before);
    }
  }
  for (int k = 0; k < 7; ++k) {
    const int y = l.originY + k * l.cell;
    const Colour edge = PixelAt(midColumn3, y);
    EXPECT_GT(Brightness(edge), Brightness(PixelAt(midColumn3, y + l.cell / 2)) + 100)
        << "row " << k;
    if (k > 0) {
      EXPECT_GT(Brightness(edge), Brightness(PixelAt(midColumn3, y - 1)) + 100) << "row " << k;
    }
  }

  // Seat 3's protection marks tint the protected empty cells red; the empty
  // cell beside them keeps the plain tile.
  const Colour plain = CellCentre(3, 5);
  for (const Spot& c : {Spot{2, 5}, Spot{1, 6}, Spot{0, 5}}) {
    const Colour marked = CellCentre(c.column, c.row);
    EXPECT_GT(marked.r, plain.r + 25) << c.column << ", " << c.row << " " << Text(marked);
    EXPECT_GT(marked.r, marked.g + 25) << c.column << ", " << c.row << " " << Text(marked);
  }
  EXPECT_LT(plain.r, plain.b) << Text(plain);  // the tile itself is blue-grey

  const std::string png = std::string(QUARX_BINARY_DIR) + "/board-" + l.name + ".png";
  EXPECT_TRUE(quarx_test::WriteWindowPng(png, l.width, l.height)) << png;
}

TEST_P(PlayScreenTest, BallsShowTheirSeatColours) {
  ASSERT_NO_FATAL_FAILURE(PlayOpening());
  // One ball of each seat after the opening (one ball sits in the middle of
  // its cell whatever its angle).
  const struct { int seat, column, row; } cases[] = {{1, 2, 1}, {2, 7, 3}, {3, 2, 5}, {4, 10, 5}};
  for (const auto& c : cases) {
    ASSERT_EQ(Cell(c.column, c.row).owner, c.seat);
    ASSERT_EQ(Cell(c.column, c.row).count, 1);
  }
  DrawScreen(1);
  for (const auto& c : cases) {
    EXPECT_TRUE(HasSeatColour(CellCentre(c.column, c.row), c.seat)) << "seat " << c.seat;
  }
}

// ---- the panels ------------------------------------------------------------------------

TEST_P(PlayScreenTest, OnlyTheCurrentPanelIsHighlighted) {
  ASSERT_NO_FATAL_FAILURE(PlayToMidGame());
  for (int current = 1; current <= 4; ++current) {
    DrawScreen(current);
    for (int i = 0; i < 4; ++i) {
      const TPlayer& p = game_->players[i];
      // Two corners of the panel rectangle, away from its centred texts.
      const Colour corners[2] = {
          PixelAt(p.panelX + 2, p.panelY + 2),
          PixelAt(p.panelX + p.panelRectWidth - 3, p.panelY + p.panelHeight - 3)};
      for (const Colour& c : corners) {
        SCOPED_TRACE("current seat " + std::to_string(current) + ", panel of seat " +
                     std::to_string(p.seat) + ": " + Text(c));
        if (p.seat != current) {
          EXPECT_TRUE(IsBackground(c));
          continue;
        }
        const Colour& want = kHighlight[p.seat];
        EXPECT_NEAR(c.r, want.r, 2);
        EXPECT_NEAR(c.g, want.g, 2);
        EXPECT_NEAR(c.b, want.b, 2);
      }
    }
  }
}

TEST_P(PlayScreenTest, EliminatedPanelIsHalfTransparent) {
  ASSERT_NO_FATAL_FAILURE(PlayToMidGame());
  const TPlayer& out = game_->players[3];
  const TPlayer& in = game_->players[1];
  // The seat colours are full in blue (seat 4) and green (seat 2) at every
  // corner, so a glyph's inside shows that channel at the text's strength.
  const auto strongest = [](const TextItem& t, int channel) {
    return MaxChannel(static_cast<int>(t.x), static_cast<int>(t.y), t.width, t.height, channel);
  };
  DrawScreen(1);
  for (const TextItem* t : {&out.nameItem, &out.scoreItem, &out.ballsItem}) {
    const int blue = strongest(*t, 2);
    EXPECT_GE(blue, 96) << t->text.c_str();
    EXPECT_LE(blue, 160) << t->text.c_str();
  }
  for (const TextItem* t : {&in.nameItem, &in.scoreItem, &in.ballsItem}) {
    EXPECT_GE(strongest(*t, 1), 230) << t->text.c_str();
  }
  // The next game of the match: opaque again.
  ResetPlayer(game_->players[3], game_->setup);
  DrawScreen(1);
  EXPECT_GE(strongest(out.nameItem, 2), 230);
  EXPECT_EQ(out.ballsItem.text, "00");
}

TEST_P(PlayScreenTest, BallCountFromHundredUpShowsEveryDigitInItsPlace) {
  const Layout& l = GetParam();
  ASSERT_NO_FATAL_FAILURE(PlayToMidGame());
  TPlayer& p = game_->players[1];  // seat 2, green, top right; 9 balls
  const double twoDigitX = p.ballsItem.x;
  const int twoDigitWidth = p.ballsItem.width;
  EXPECT_EQ(p.ballsItem.text, "09");
  AddBalls(p, game_->setup, 98);
  ASSERT_EQ(p.ballsItem.text, "107");
  EXPECT_GT(p.ballsItem.width, twoDigitWidth);
  // Centred where the panel centred the two digits, within a pixel.
  const double centre2 = twoDigitX + twoDigitWidth / 2.0;
  const double centre3 = p.ballsItem.x + p.ballsItem.width / 2.0;
  EXPECT_NEAR(centre3, centre2, 1.0);
  EXPECT_NEAR(centre3, p.panelX + p.panelWidth / 2.0, 1.0);
  // Inside its panel, clear of the menu sign at the panel's outer edge.
  const int margin = static_cast<int>(8 * game_->setup.screenScale);
  const int sign = static_cast<int>(18 * game_->setup.screenScale);
  EXPECT_LT(p.ballsItem.x + p.ballsItem.width, p.panelX + p.panelRectWidth - margin - sign);
  EXPECT_GT(p.ballsItem.x, p.panelX);
  EXPECT_GE(p.ballsItem.y, p.panelY);
  EXPECT_LE(p.ballsItem.y + p.ballsItem.height, p.panelY + p.panelHeight);

  // Every digit is drawn: green glyph pixels in each third of the text.
  DrawScreen(1);
  const int third = p.ballsItem.width / 3;
  for (int k = 0; k < 3; ++k) {
    EXPECT_GE(MaxChannel(static_cast<int>(p.ballsItem.x) + k * third, static_cast<int>(p.ballsItem.y),
                         third, p.ballsItem.height, 1),
              200)
        << "digit " << k;
  }
  EXPECT_TRUE(quarx_test::WriteWindowPng(
      std::string(QUARX_BINARY_DIR) + "/balls-107-" + l.name + ".png", l.width, l.height));
  // Back under 100: two digits where they always stood.
  AddBalls(p, game_->setup, -98);
  EXPECT_EQ(p.ballsItem.text, "09");
  EXPECT_EQ(p.ballsItem.x, twoDigitX);
}

// ---- the weapons -----------------------------------------------------------------------

TEST_P(PlayScreenTest, WeaponColumnShowsUsesAndSelection) {
  const Layout& l = GetParam();
  ASSERT_NO_FATAL_FAILURE(PlayToMidGame());
  for (int i = 0; i < 4; ++i) {
    for (int w = 0; w < 3; ++w) {
      const WeaponSlot& s = game_->players[i].weapons[w];
      EXPECT_EQ(s.x, 4);
      EXPECT_EQ(s.y, l.iconY[w]) << "slot " << w;
      EXPECT_EQ(s.width, l.icon);
      EXPECT_EQ(s.height, l.icon);
    }
  }
  const int iconMiddleX = 4 + l.icon / 2;
  const int markMiddleX = l.markX + l.markWidth / 2;
  const auto iconMiddle = [&](int w) { return PixelAt(iconMiddleX, l.iconY[w] + l.icon / 2); };
  const auto markBeside = [&](int w) { return PixelAt(markMiddleX, l.iconY[w] + l.icon / 2); };

  // Seat 2 has used nothing and selected nothing: three icons at full
  // strength, each with nothing left of it or in the gap below it, no mark.
  DrawScreen(2);
  Colour full[3];
  for (int w = 0; w < 3; ++w) {
    SCOPED_TRACE("slot " + std::to_string(w));
    full[w] = iconMiddle(w);
    EXPECT_GT(Brightness(full[w]), 120) << Text(full[w]);
    EXPECT_TRUE(IsBackground(PixelAt(3, l.iconY[w] + l.icon / 2)));
    EXPECT_TRUE(IsBackground(PixelAt(iconMiddleX, l.iconY[w] + l.icon + 1)));
    EXPECT_TRUE(IsBackground(markBeside(w)));
  }
  EXPECT_TRUE(IsBackground(PixelAt(iconMiddleX, l.iconY[0] - 2)));

  // Seat 1: the used Disintegrator at a quarter strength, the others full;
  // its yellow mark right of the selected Exploder only, with a gap between.
  DrawScreen(1);
  const Colour faint = iconMiddle(kDisintegrator);
  EXPECT_NEAR(faint.r, full[0].r / 4, 3) << Text(faint) << " vs " << Text(full[0]);
  EXPECT_NEAR(faint.g, full[0].g / 4, 3) << Text(faint) << " vs " << Text(full[0]);
  EXPECT_NEAR(faint.b, full[0].b / 4, 3) << Text(faint) << " vs " << Text(full[0]);
  for (int w : {kExploder, kProtector}) {
    const Colour c = iconMiddle(w);
    EXPECT_NEAR(Brightness(c), Brightness(full[w]), 6) << "slot " << w << " " << Text(c);
  }
  EXPECT_TRUE(HasSeatColour(markBeside(kExploder), 1));
  EXPECT_TRUE(IsBackground(PixelAt(4 + l.icon + 4, l.iconY[kExploder] + l.icon / 2)));
  EXPECT_TRUE(IsBackground(PixelAt(l.markX - 1, l.markY + l.markHeight / 2)));
  EXPECT_TRUE(IsBackground(markBeside(kDisintegrator)));
  EXPECT_TRUE(IsBackground(markBeside(kProtector)));

  // Seat 3 used the Protector: that icon faint, nothing selected.
  DrawScreen(3);
  const Colour faintProtector = iconMiddle(kProtector);
  EXPECT_NEAR(Brightness(faintProtector), Brightness(full[2]) / 4, 6) << Text(faintProtector);
  EXPECT_TRUE(IsBackground(markBeside(kExploder)));

  // Weapons not allowed: no icon at all.
  game_->options.allowWeaponry = 0;
  DrawScreen(1);
  for (int w = 0; w < 3; ++w) EXPECT_TRUE(IsBackground(iconMiddle(w))) << "slot " << w;
  EXPECT_TRUE(IsBackground(markBeside(kExploder)));
}

// ---- what the player sees of the rules ---------------------------------------------------

// The cell under the pointer after the opening, seat 1 to move: the empty
// (4, 2) takes a ball, so it is lit in yellow with a yellow frame; with the
// Exploder selected the same cell is refused (a weapon needs an occupied
// cell) and crossed out in grey; seat 3's (1, 5) is refused as well.
TEST_P(PlayScreenTest, TheCellUnderThePointerIsLitWhenAllowedAndCrossedWhenRefused) {
  const Layout& l = GetParam();
  ASSERT_NO_FATAL_FAILURE(PlayOpening());
  TPlayer& me = game_->players[0];
  const auto cellX = [&](int column) { return l.originX + column * l.cell; };
  const auto cellY = [&](int row) { return l.originY + row * l.cell; };
  const auto pointAt = [&](int column, int row) {
    game_->pointer.x = cellX(column) + l.cell / 2;
    game_->pointer.y = cellY(row) + l.cell / 2;
  };
  // Where the frame runs (left edge, half way down) and where the cross's
  // bar passes (a third of the way along the diagonal), without the pointer.
  const auto frameSpot = [&](int column, int row) {
    return PixelAt(cellX(column) + 1, cellY(row) + l.cell / 2);
  };
  const auto crossSpot = [&](int column, int row) {
    return PixelAt(cellX(column) + l.cell / 3, cellY(row) + l.cell / 3);
  };
  game_->pointer.x = game_->pointer.y = 0;
  DrawScreen(1);
  DrawCellUnderPointer(PlayScreenOf(*game_), 0);
  const Colour plainFrame = frameSpot(4, 2), plainCross = crossSpot(4, 2);
  const Colour plainOtherFrame = frameSpot(1, 5);
  EXPECT_FALSE(HasSeatColour(plainFrame, 1)) << "the tile alone";

  pointAt(4, 2);
  ASSERT_EQ(CellVerdict(PlayScreenOf(*game_), 0, 4, 2), kMoveBall);
  DrawScreen(1);
  DrawCellUnderPointer(PlayScreenOf(*game_), 0);
  EXPECT_TRUE(HasSeatColour(frameSpot(4, 2), 1));
  const Colour lit = crossSpot(4, 2);
  EXPECT_GT(lit.r + lit.g, plainCross.r + plainCross.g + 30) << Text(lit) << Text(plainCross);
  EXPECT_TRUE(quarx_test::WriteWindowPng(
      std::string(QUARX_BINARY_DIR) + "/cell-allowed-" + l.name + ".png", l.width, l.height));

  ASSERT_EQ(SelectWeapon(me, kExploder), 1);
  ASSERT_EQ(CellVerdict(PlayScreenOf(*game_), 0, 4, 2), kMoveIgnored);
  DrawScreen(1);
  DrawCellUnderPointer(PlayScreenOf(*game_), 0);
  const Colour crossed = crossSpot(4, 2);
  EXPECT_GT(Brightness(crossed), Brightness(plainCross) + 60) << Text(crossed);
  EXPECT_LT(
      std::max({crossed.r, crossed.g, crossed.b}) - std::min({crossed.r, crossed.g, crossed.b}), 50)
      << "a muted grey, not a seat colour: " << Text(crossed);
  EXPECT_EQ(Brightness(frameSpot(4, 2)), Brightness(plainFrame)) << "no frame round a refused cell";
  EXPECT_TRUE(quarx_test::WriteWindowPng(
      std::string(QUARX_BINARY_DIR) + "/cell-refused-" + l.name + ".png", l.width, l.height));

  me.selectedWeapon = -1;
  pointAt(1, 5);
  ASSERT_EQ(CellVerdict(PlayScreenOf(*game_), 0, 1, 5), kMoveIgnored);
  DrawScreen(1);
  DrawCellUnderPointer(PlayScreenOf(*game_), 0);
  EXPECT_EQ(Brightness(frameSpot(1, 5)), Brightness(plainOtherFrame));
}

// Seat 1 fills its (1, 1) to three balls and drops a fourth: the cell bursts
// into its four neighbours. Four frames later a yellow ring runs round the
// cell and a yellow ball is two thirds of the way up to (1, 0); once the
// chain is served and the burst has had its time, nothing of it is left.
TEST_P(PlayScreenTest, AnExplosionShowsARingAndTheBallsFlyingToTheNeighbours) {
  const Layout& l = GetParam();
  ASSERT_NO_FATAL_FAILURE(PlayOpening());
  ASSERT_EQ(Cell(1, 1).count, 2);
  ASSERT_EQ(PlayCell(PlayScreenOf(*game_), 0, 1, 1), kMoveBall);  // three: full
  ASSERT_EQ(Cell(1, 1).count, 3);
  ClearBursts(game_->board);
  game_->pointer.x = game_->pointer.y = 0;
  DrawScreen(1);
  const int cx = l.originX + l.cell + l.cell / 2, cy = l.originY + l.cell + l.cell / 2;
  // At age 4: the ring's middle at 0.25 + (1 - (20/24)^2) = 0.556 cells from
  // the centre; the balls at 1 - (5/9)^2 = 0.69 of their way.
  const int ringX = cx - static_cast<int>(0.556 * l.cell * 0.7071);
  const int ringY = cy - static_cast<int>(0.556 * l.cell * 0.7071);
  const int ballY = cy - static_cast<int>(0.69 * l.cell);
  const Colour ringBefore = PixelAt(ringX, ringY), ballBefore = PixelAt(cx, ballY);
  EXPECT_FALSE(HasSeatColour(ballBefore, 1)) << Text(ballBefore);

  ASSERT_EQ(PlayCell(PlayScreenOf(*game_), 0, 1, 1), kMoveBall);  // the fourth: it bursts
  ASSERT_EQ(game_->board.bursts.Count(), 1);
  const TBurst& b = game_->board.bursts[0];
  EXPECT_EQ(b.seat, 1);
  ASSERT_EQ(b.targets, 4);
  // The original system's order: up, right, down, left.
  const Spot targets[4] = {{1, 0}, {2, 1}, {1, 2}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(b.targetColumn[i], targets[i].column) << i;
    EXPECT_EQ(b.targetRow[i], targets[i].row) << i;
  }
  game_->board.bursts[0].age = 4;
  DrawScreen(1);
  const Colour ring = PixelAt(ringX, ringY);
  EXPECT_GT(Brightness(ring), Brightness(ringBefore) + 60) << Text(ring) << Text(ringBefore);
  EXPECT_GT(ring.r + ring.g, 2 * ring.b + 60) << "yellow light: " << Text(ring);
  EXPECT_TRUE(HasSeatColour(PixelAt(cx, ballY), 1)) << Text(PixelAt(cx, ballY));
  EXPECT_TRUE(quarx_test::WriteWindowPng(
      std::string(QUARX_BINARY_DIR) + "/chain-burst-" + l.name + ".png", l.width, l.height));

  int hadChain = 0;
  ServeChain(PlayScreenOf(*game_), &hadChain);
  for (int frame = 0; frame < 30 && game_->board.bursts.Count() > 0; ++frame) DrawScreen(1);
  EXPECT_EQ(game_->board.bursts.Count(), 0);
  DrawScreen(1);
  EXPECT_FALSE(HasSeatColour(PixelAt(ringX, ringY), 1));
}

// A full cell (the next ball explodes it) wears a ring of its seat's colour
// that swells and fades slowly; a cell that is not full has none.
TEST_P(PlayScreenTest, AFullCellPulses) {
  const Layout& l = GetParam();
  ASSERT_NO_FATAL_FAILURE(PlayOpening());
  ASSERT_EQ(PlayCell(PlayScreenOf(*game_), 0, 1, 1), kMoveBall);
  ASSERT_EQ(Cell(1, 1).count, Cell(1, 1).capacity);
  ASSERT_LT(Cell(2, 1).count, Cell(2, 1).capacity);
  ClearBursts(game_->board);
  // The brightest pixel across the mark's circle (0.34 - 0.50 cells from the
  // centre) towards the cell's upper-left corner, where no ball lies, at the
  // pulse's peak and at its low.
  const auto markSpot = [&](int column, int row) {
    const int cx = l.originX + column * l.cell + l.cell / 2;
    const int cy = l.originY + row * l.cell + l.cell / 2;
    Colour best;
    for (int d = static_cast<int>(0.34 * l.cell * 0.7071); d <= 0.50 * l.cell * 0.7071; ++d) {
      const Colour c = PixelAt(cx - d, cy - d);
      if (Brightness(c) > Brightness(best)) best = c;
    }
    return best;
  };
  game_->board.pulseClock = kFullCellPulse / 2;
  DrawScreen(2);
  const Colour peak = markSpot(1, 1), notFull = markSpot(2, 1);
  EXPECT_TRUE(quarx_test::WriteWindowPng(
      std::string(QUARX_BINARY_DIR) + "/full-cell-" + l.name + ".png", l.width, l.height));
  game_->board.pulseClock = 0;
  DrawScreen(2);
  const Colour low = markSpot(1, 1);
  EXPECT_GT(peak.r + peak.g, 2 * peak.b + 60) << "yellow: " << Text(peak);
  EXPECT_GT(Brightness(peak), Brightness(low) + 30) << Text(peak) << Text(low);
  EXPECT_GT(Brightness(peak), Brightness(notFull) + 60) << Text(peak) << Text(notFull);
}

// The current player's panel carries the menu sign in the seat's colour, and
// the pointer over it shows the tooltip "Menu"; over a weapon icon the
// tooltip names the weapon and says what it does; elsewhere there is none.
TEST_P(PlayScreenTest, ThePanelShowsTheMenuAndTheWeaponsExplainThemselves) {
  const Layout& l = GetParam();
  InitLocalisation(game_->localisation, 1);
  const char* const words[][2] = {{"menu", "Menu"},
                                  {"disintegrator", "Disintegrator"},
                                  {"disintegratorhelp", "Empties any occupied cell."},
                                  {"exploder", "Exploder"},
                                  {"exploderhelp", "Throws a ball into every neighbour."},
                                  {"protector", "Protector"},
                                  {"protectorhelp", "Shields the neighbours for a round."}};
  for (const auto& word : words) AddWord(game_->localisation, word[0], word[1]);
  const TPlayer& me = game_->players[0];
  const TPlayer& other = game_->players[1];

  game_->pointer.x = l.width / 2;
  game_->pointer.y = l.height / 2;  // over the board: no tooltip
  DrawScreen(1);
  EXPECT_EQ(DrawTurnTooltip(PlayScreenOf(*game_), 0), "");
  // The sign's middle bar, left in seat 1's panel; none in seat 2's.
  const int signY = me.panelY + me.panelHeight / 2;
  EXPECT_TRUE(HasSeatColour(PixelAt(me.panelX + l.width / 80 + 4, signY), 1))
      << Text(PixelAt(me.panelX + l.width / 80 + 4, signY));
  EXPECT_FALSE(
      HasSeatColour(PixelAt(other.panelX + other.panelRectWidth - l.width / 80 - 4, signY), 2));

  const auto paperNear = [&](int x, int y) {
    // The tooltip's paper (inside its frame, above its text) lies below and
    // right of the pointer's tip.
    const Colour c = PixelAt(x + 16, y + 24);
    return c.r > 240 && c.g > 235 && c.b > 190 && c.b < 235;
  };
  game_->pointer.x = me.panelX + me.panelRectWidth / 3;
  game_->pointer.y = me.panelY + 4;
  DrawScreen(1);
  EXPECT_EQ(DrawTurnTooltip(PlayScreenOf(*game_), 0), "Menu");
  EXPECT_TRUE(paperNear(game_->pointer.x, game_->pointer.y));
  // Another player's panel is no menu for seat 1.
  game_->pointer.x = other.panelX + 10;
  DrawScreen(1);
  EXPECT_EQ(DrawTurnTooltip(PlayScreenOf(*game_), 0), "");

  const WeaponSlot& exploder = me.weapons[kExploder];
  game_->pointer.x = exploder.x + exploder.width / 2;
  game_->pointer.y = exploder.y + exploder.height / 2;
  DrawScreen(1);
  EXPECT_EQ(DrawTurnTooltip(PlayScreenOf(*game_), 0), "Exploder\nThrows a ball into every neighbour.");
  EXPECT_TRUE(paperNear(game_->pointer.x, game_->pointer.y));
  EXPECT_TRUE(quarx_test::WriteWindowPng(
      std::string(QUARX_BINARY_DIR) + "/tooltip-weapon-" + l.name + ".png", l.width, l.height));
  game_->options.allowWeaponry = 0;
  DrawScreen(1);
  EXPECT_EQ(DrawTurnTooltip(PlayScreenOf(*game_), 0), "");
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlayScreenTest, ::testing::Values(k640, k1440),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                           return std::string("At") + info.param.name;
                         });

}  // namespace
}  // namespace quarx
