// The cheaper ways of drawing look as the old ones did, on every screen of
// the game at 640 x 480 and 1440 x 900: each screen's third frame drawn
// directly the old way and the new way, one change at a time, compared
// pixel for pixel.
//
//   turned sprites inside their outlines (the balls): the same texels on the
//     same pixels; a pixel whose sample lies within rounding of a texel's edge
//     may take the neighbour, as the fan's triangles interpolate from other
//     corners than the square's two
//   rings as one square of their picture instead of polygon strips: the
//     picture holds what the strips shade, but filtered (bilinear between
//     texels a little coarser than the pixels) and in 8 bits; the light may
//     differ a little all along the rings (so the more full cells, the more
//     pixels), never by much
//   the hiscore rows copied from a canvas: the same operations drawn on the
//     same start, no difference at all
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/front/hiscore_screen.h"
#include "game/play/explosions.h"
#include "runtime/gfx/draw.h"
#include "tests/unit/screens/screen_frames.h"

namespace {

using screens_test::ScreenCase;

struct Change {
  const char* name;
  std::function<void(bool)> use;
  // What may differ, per screen: pixels, and how far one channel.
  std::function<std::pair<size_t, int>(const std::string& screen, const quarx::TGame& game)>
      tolerance;
};

// The full cells on the board: each shows a ring.
size_t FullCells(const quarx::TGame& game) {
  size_t full = 0;
  for (int row = 0; row < game.board.rows; ++row) {
    for (int column = 0; column < game.board.columns; ++column) {
      const quarx::rules::Cell& c = game.board.match.at(column, row);
      full += c.owner != 0 && c.count >= c.capacity;
    }
  }
  return full;
}

bool PlayScreen(const std::string& name) {
  return name.rfind("play", 0) == 0 || name == "in-game menu";
}

// Measured: outlines 0 pixels at 640 x 480, 4 or 5 at 1440 x 900 (10 in the
// long chain); rings some 250 pixels a ring at 640 x 480 (a seventh of a
// cell) and 1 000 at 1440 x 900 (a sixth), by at most 14 and 15.
const Change kChanges[] = {
    {"outlines", [](bool on) { vxl::SetSpriteOutlines(on); },
     [](const std::string& screen, const quarx::TGame&) -> std::pair<size_t, int> {
       // A few pixels of some 100 000 turned-ball pixels, by any amount (a
       // texel's neighbour may be another colour altogether).
       return PlayScreen(screen) ? std::make_pair<size_t, int>(12, 255)
                                 : std::make_pair<size_t, int>(0, 0);
     }},
    {"ring pictures", [](bool on) { quarx::SetRingPictures(on); },
     [](const std::string& screen, const quarx::TGame& game) -> std::pair<size_t, int> {
       // Along the rings, at most a quarter of each full cell's pixels, by
       // at most a sixteenth of a channel's range.
       const size_t cell = static_cast<size_t>(game.board.cellWidth) * game.board.cellHeight;
       const size_t pixels = FullCells(game) * cell / 4;
       return PlayScreen(screen) ? std::make_pair(pixels, 16) : std::make_pair<size_t, int>(0, 0);
     }},
    {"hiscore rows canvas", [](bool on) { quarx::SetHiscoreRowsCanvas(on); },
     [](const std::string&, const quarx::TGame&) -> std::pair<size_t, int> {
       return {0, 0};
     }},
};

class CheaperDrawingTest : public screens_test::ScreenFramesTest {
 protected:
  void TearDown() override {
    for (const Change& c : kChanges) c.use(true);
    ScreenFramesTest::TearDown();
  }
};

TEST_P(CheaperDrawingTest, LooksAsTheOldWayWithinItsTolerance) {
  const std::vector<ScreenCase> screens = quarx_test::ScreenCases(*game_);
  for (const Change& change : kChanges) {
    for (const ScreenCase& s : screens) {
      SCOPED_TRACE(std::string(change.name) + ", " + s.name);
      int cached = 0;
      change.use(false);
      const std::vector<unsigned char> old = ThirdFrame(s, 0, &cached);
      change.use(true);
      const std::vector<unsigned char> now = ThirdFrame(s, 0, &cached);
      // The new way was taken (a canvas that could not be had draws the old).
      if (s.name.rfind("hiscores", 0) == 0) {
        EXPECT_EQ(game_->hiscoreScreen.rowsInCanvas, 1);
      }
      ASSERT_EQ(old.size(), now.size());
      const screens_test::FrameDifference d = screens_test::Differences(old, now);
      std::printf("figure: %dx%d %-20s %-30s %7zu pixels differ, by at most %3d\n",
                  GetParam().first, GetParam().second, change.name, s.name.c_str(), d.differing,
                  d.largest);
      const auto [pixels, largest] = change.tolerance(s.name, *game_);
      EXPECT_LE(d.differing, pixels) << "the first at " << Where(d.first);
      EXPECT_LE(d.largest, largest) << "the first at " << Where(d.first);
      EXPECT_GT(d.lit, old.size() / 4 / 200) << d.lit << " pixels lit";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CheaperDrawingTest,
                         ::testing::Values(std::make_pair(640, 480), std::make_pair(1440, 900)),
                         screens_test::SizeName);

}  // namespace
