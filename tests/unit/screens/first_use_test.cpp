// Pictures left for their first use change nothing a player sees: every
// screen's first frame, with the media loaded as the game loads them (only
// the title's pictures and label font as textures, the rest encoded until a
// screen draws them) is the same, pixel for pixel, as with every picture
// loaded at once, at 640 x 480 and 1440 x 900. The screens run in the order
// of the screen set, each first frame read just before its swap, with the
// frame cache on as in the game: a picture is made in the middle of a frame,
// also while the cache draws its recorded operations.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "game/data/media.h"
#include "game/data/media_access.h"
#include "runtime/core/files.h"
#include "runtime/gfx/frame_cache.h"
#include "runtime/gfx/renderer.h"
#include "runtime/gfx/sprite.h"
#include "tests/support/back_buffer.h"
#include "tests/support/screen_set.h"

namespace {

using quarx_test::ReadBeforeSwap;
using quarx_test::ReadNextFrame;
using quarx_test::ShownFrame;

struct Shown {
  std::string name;
  std::vector<unsigned char> pixels;
};

class FirstUseTest : public ::testing::TestWithParam<std::pair<int, int>> {
 protected:
  void SetUp() override {
    previous_ = vxl::CurrentDirectory();
    ASSERT_EQ(vxl::SetCurrentDirectory(QUARX_BINARY_DIR), 1);
    vxl::SetFrameRate(-1);
    vxl::SetBeforeSwapHook(ReadBeforeSwap);
  }

  void TearDown() override {
    vxl::SetBeforeSwapHook(nullptr);
    vxl::SetLoadingAtFirstUse(false);
    vxl::SetFrameCache(0);
    vxl::SetScreen(640, 480, 0);
    if (!previous_.empty()) vxl::SetCurrentDirectory(previous_);
  }

  // Each screen's first frame, the media loaded one way or the other; `check`
  // looks at the freshly loaded set before the first screen.
  std::vector<Shown> FirstFrames(bool atFirstUse, const std::function<void(quarx::TGame&)>& check) {
    char folder[] = "/tmp/quarx-first-use-XXXXXX";
    EXPECT_NE(mkdtemp(folder), nullptr);
    vxl::SetLoadingAtFirstUse(atFirstUse);
    const auto [width, height] = GetParam();
    auto game = quarx_test::OpenScreenSet(width, height, folder);
    vxl::SetLoadingAtFirstUse(false);
    std::vector<Shown> shown;
    if (game) {
      check(*game);
      vxl::SetFrameCache(1);
      for (const quarx_test::ScreenCase& s : quarx_test::ScreenCases(*game)) {
        s.prepare();
        ReadNextFrame() = true;
        s.frame();
        EXPECT_FALSE(ReadNextFrame()) << s.name << ": the frame was never shown";
        shown.push_back({s.name, ShownFrame()});
      }
      vxl::SetFrameCache(0);
    }
    EXPECT_TRUE(game) << "the media did not load";
    quarx_test::CloseScreenSet(game);
    std::system((std::string("rm -rf '") + folder + "'").c_str());
    return shown;
  }

  vxl::StringValue previous_;
};

bool Waits(const quarx::TGame& g, quarx::SpritePos sprite) {
  return vxl::SlotWaitsForUse(quarx::SlotOf(g.setup, sprite).value);
}

TEST_P(FirstUseTest, EveryScreensFirstFrameLooksTheSame) {
  const std::vector<Shown> atOnce = FirstFrames(false, [](quarx::TGame& g) {
    EXPECT_FALSE(Waits(g, quarx::kSpriteTile));
  });
  int waiting = 0;
  const std::vector<Shown> later = FirstFrames(true, [&waiting](quarx::TGame& g) {
    // The title's pictures are there; the board's and the podium's wait, and
    // so does the hiscore font (measured, its texture made again when printed).
    EXPECT_FALSE(Waits(g, quarx::kSpriteTitle));
    EXPECT_FALSE(Waits(g, quarx::kSpriteGameOptions));
    EXPECT_FALSE(Waits(g, quarx::kSpriteGeneralPointer));
    EXPECT_TRUE(Waits(g, quarx::kSpriteTile));
    EXPECT_TRUE(Waits(g, quarx::kSpritePodium));
    const quarx::TextPrinter& printer = g.setup.printer;
    ASSERT_EQ(printer.fonts.Count(), 4);
    EXPECT_TRUE(vxl::SlotWaitsForUse(printer.fonts[3].spriteSlot));
    EXPECT_FALSE(vxl::SlotWaitsForUse(printer.fonts[quarx::TitleLabelFont(g.setup)].spriteSlot));
    for (int slot = 0; slot <= vxl::kLastSpriteSlot; ++slot) waiting += vxl::SlotWaitsForUse(slot);
  });
  EXPECT_GE(waiting, 30);
  ASSERT_EQ(later.size(), atOnce.size());
  const int w = GetParam().first;
  for (size_t k = 0; k < atOnce.size(); ++k) {
    SCOPED_TRACE(atOnce[k].name);
    ASSERT_EQ(later[k].pixels.size(), atOnce[k].pixels.size());
    size_t differing = 0, first = 0, lit = 0;
    const std::vector<unsigned char>& a = atOnce[k].pixels;
    const std::vector<unsigned char>& b = later[k].pixels;
    for (size_t i = 0; i < a.size(); i += 4) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) {
        if (differing++ == 0) first = i / 4;
      }
      if (a[i] | a[i + 1] | a[i + 2]) ++lit;
    }
    EXPECT_EQ(differing, 0u) << "the first at x " << first % w << ", row from the bottom "
                             << first / w;
    EXPECT_GT(lit, a.size() / 4 / 200) << lit << " pixels lit";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FirstUseTest,
                         ::testing::Values(std::make_pair(640, 480), std::make_pair(1440, 900)),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" +
                                  std::to_string(info.param.second);
                         });

}  // namespace
