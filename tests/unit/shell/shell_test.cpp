// The command-line text and the frame timer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/shell/command_line.h"
#include "game/ui/frame_timer.h"
#include "quarx/version.h"

namespace quarx {
namespace {

TEST(CommandLineTest, QuotesTheExecutableAndArgumentsWithBlanks) {
  const struct {
    std::vector<const char*> argv;
    const char* text;
  } cases[] = {
      {{"/usr/lib/quarx/quarx"}, "\"/usr/lib/quarx/quarx\""},
      {{"/q", "a", "b", "c d"}, "\"/q\" a b \"c d\""},
      {{"/my games/q", "VM"}, "\"/my games/q\" VM"},
      {{"q", ""}, "\"q\" "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildCommandLine(static_cast<int>(c.argv.size()), c.argv.data()), c.text);
  }
}

// Runs the switch check with both streams caught in memory.
struct SwitchAnswer {
  int status;
  std::string out;
  std::string err;
};
SwitchAnswer AnswerFor(const std::vector<const char*>& argv) {
  char* outText = nullptr;
  char* errText = nullptr;
  size_t outSize = 0, errSize = 0;
  std::FILE* out = open_memstream(&outText, &outSize);
  std::FILE* err = open_memstream(&errText, &errSize);
  SwitchAnswer a;
  a.status = AnswerInfoSwitches(static_cast<int>(argv.size()), argv.data(), out, err);
  std::fclose(out);
  std::fclose(err);
  a.out = outText;
  a.err = errText;
  std::free(outText);
  std::free(errText);
  return a;
}

TEST(CommandLineTest, HelpAndVersionAnswerAndUnknownDashArgumentsAreRefused) {
  const struct {
    std::vector<const char*> argv;
    int status;
    const char* outHas;  // nullptr: nothing printed
    const char* errHas;
  } cases[] = {
      {{"quarx"}, -1, nullptr, nullptr},
      // The game's own words, in any case, start the game.
      {{"quarx", "DELETEOPTIONS", "deletehiscores", "Vm"}, -1, nullptr, nullptr},
      {{"quarx", "--version"}, 0, "quarx " QUARX_VERSION "\n", nullptr},
      {{"quarx", "--help"}, 0, "DELETEHISCORES", nullptr},
      {{"quarx", "VM", "-h"}, 0, "Usage: quarx", nullptr},
      // Help wins over a bad switch beside it, as a user asking for help expects.
      {{"quarx", "--bogus", "--help"}, 0, "Usage: quarx", nullptr},
      {{"quarx", "--fullscreen"}, 2, nullptr, "unknown option '--fullscreen'"},
      {{"quarx", "VM", "-"}, 2, nullptr, "unknown option '-'"},
  };
  for (const auto& c : cases) {
    const SwitchAnswer a = AnswerFor(c.argv);
    const std::string label = c.argv.size() > 1 ? c.argv.back() : "(none)";
    EXPECT_EQ(a.status, c.status) << label;
    if (c.outHas) {
      EXPECT_NE(a.out.find(c.outHas), std::string::npos) << label << ": " << a.out;
    } else {
      EXPECT_EQ(a.out, "") << label;
    }
    if (c.errHas) {
      EXPECT_NE(a.err.find(c.errHas), std::string::npos) << label << ": " << a.err;
    } else {
      EXPECT_EQ(a.err, "") << label;
    }
  }
}

TEST(FrameTimerTest, ResetValuesAndTickRules) {
  TFrameTimer t;
  t.speedFactor = 3;
  t.lastTick = 99;
  ResetFrameTimer(t);
  EXPECT_EQ(t.speedFactor, 1.0);
  EXPECT_DOUBLE_EQ(t.frameTime, 1000.0 / 60.0);
  EXPECT_EQ(t.lastTick, 0.0);

  EXPECT_EQ(TickFrameTimerAt(t, 500), 1.0);  // first tick after a reset
  EXPECT_EQ(t.lastTick, 500);
  EXPECT_NEAR(TickFrameTimerAt(t, 500 + 1000.0 / 30.0), 2.0, 1e-9);  // a 30 fps frame
  // Same millisecond: counted as one, never a factor of 0.
  const double now = t.lastTick;
  EXPECT_DOUBLE_EQ(TickFrameTimerAt(t, now), 1.0 / t.frameTime);
  EXPECT_EQ(t.lastTick, now + 1);
}

}  // namespace
}  // namespace quarx
