// The hiscore screen on a real window with the shipped fonts and words: the
// row texts and layout, flags through the lookup, the automatic scroll, the
// bar's buttons driven by real clicks, the internet table from a small HTTP
// server on the loopback, and the screenshots of the tables.
#include "game/front/hiscore_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/data/hiscore.h"
#include "runtime/core/files.h"
#include "runtime/core/text.h"
#include "runtime/gfx/sprite.h"
#include "tests/support/temp_folder.h"
#include "tests/unit/front/front_fixture.h"
#include "tests/unit/hiscore_service/loopback_http.h"

namespace quarx_test {
namespace {

using quarx::HiscoreLine;
using quarx::HiscoreRow;
using quarx::THiscoreScreen;

// One window for the whole program, with the toolkit's control height and caret colour set as the
// game sets them. Auto-pause is off, so focus changes from the real clicks never pause a frame.
const auto* const g_env = AddFrontEnvironment();

// The text colours the rows are expected to carry, packed as ColourValue packs them and compared
// whole.
constexpr int kCyan = vxl::ColourValue(0, 255, 255);
constexpr int kYellow = vxl::ColourValue(255, 255, 0);
constexpr int kWhite = vxl::ColourValue(255, 255, 255);
constexpr int kMagenta = vxl::ColourValue(255, 0, 255);

// The colour list expected of an item drawn in one colour: four equal entries.
std::vector<int> Corners(int colour) {
  return {colour, colour, colour, colour};
}
// Copies an item's colour list into a vector, so EXPECT_EQ can compare and print it.
std::vector<int> ColoursOf(const quarx::TextItem& item) {
  std::vector<int> out;
  for (int i = 0; i < item.colours.Count(); ++i) out.push_back(item.colours[i]);
  return out;
}

// Scores show their last six digits, zero-filled. 1234567 gives 234567 and 1000000 gives 000000,
// so a score past 999999 wraps rather than widening the column. Ranks are zero-filled to two
// digits.
TEST(HiscoreTexts, ScoresKeepSixDigitsAndRanksTwo) {
  const std::pair<int, const char*> scores[] = {
      {1234567, "234567"}, {0, "000000"}, {42, "000042"}, {999999, "999999"}, {1000000, "000000"}};
  for (const auto& [score, text] : scores) {
    EXPECT_EQ(Text(quarx::HiscoreScoreText(score)), text) << score;
  }
  const std::pair<int, const char*> ranks[] = {{1, "01"}, {9, "09"}, {10, "10"}, {25, "25"}};
  for (const auto& [rank, text] : ranks) {
    EXPECT_EQ(Text(quarx::HiscoreRankText(rank)), text) << rank;
  }
}

// Open sets up the game records at a size, and frame_ runs one HiscoresFrame, so Frame, Click and
// Shoot all drive this screen.
class HiscoreScreenTest : public FrontTest {
 protected:
  void OpenAt(int width, int height) {
    ASSERT_NO_FATAL_FAILURE(Open(width, height));
    frame_ = [this] { return quarx::HiscoresFrame(quarx::HiscoreRecords(Game())); };
  }
  THiscoreScreen& Hiscore() { return Game().hiscoreScreen; }
  // Rows of a hand-written hiscore file, for table `table`.
  void WriteTable(int table, const std::vector<std::vector<std::string>>& rows) {
    // Appends one section "[table]" with NAME, SCORE, PLATFORM and COUNTRY keys numbered from 0,
    // each line ending in CRLF. Each row must hold those four strings in that order. A read answer
    // of "<missing>" is taken as no file yet, so the first table starts the file and later tables
    // follow it.
    std::string text = "[" + std::to_string(table) + "]\r\n";
    for (size_t i = 0; i < rows.size(); ++i) {
      const std::string n = std::to_string(i);
      text += "NAME" + n + "=" + rows[i][0] + "\r\nSCORE" + n + "=" + rows[i][1] + "\r\nPLATFORM" +
              n + "=" + rows[i][2] + "\r\nCOUNTRY" + n + "=" + rows[i][3] + "\r\n";
    }
    std::string all = ReadBytes(folder_ + "/HISCORE.INI");
    WriteBytes(folder_ + "/HISCORE.INI", (all == "<missing>" ? "" : all) + text);
  }
  // Replaces the whole options file with a server host on the loopback at this port.
  void WriteServer(int port) {
    WriteBytes(folder_ + "/OPTIONS.INI",
               "[server]\r\nhost=127.0.0.1:" + std::to_string(port) + "\r\n");
  }
  void TearDown() override {
    // A slot is emptied only when FlagsForGermanyOnly loaded one; otherwise flag_ stays -1.
    if (flag_ >= 0) vxl::EmptySlot(flag_);
    FrontTest::TearDown();
  }
  // A flag for "DE" only, the shipped one, as the flags' owner would hand it
  // over.
  void FlagsForGermanyOnly() {
    THiscoreScreen& h = Hiscore();
    // Loads DE.png from the flags archive into a free sprite slot. The lookup answers that slot
    // for "DE" and -1, which the rows keep as "no flag", for any other country.
    flag_ = vxl::FreeSpriteSlot();
    ASSERT_GE(flag_, 0);
    vxl::SetArchives("Media/flags.sbx", "");
    vxl::LoadSprite("DE.png", flag_);
    vxl::SetArchives("", "");
    int w = 0, height = 0;
    vxl::SpriteSize(flag_, &w, &height);
    ASSERT_GT(w, 0);
    const int flag = flag_;
    h.flagLookup = [flag](const vxl::StringValue& country) {
      return country == vxl::StringValue("DE") ? flag : -1;
    };
    h.flagWidth = 32;
    h.flagHeight = 24;
  }
  int flag_ = -1;
  // The shown rows' names, top to bottom, read from each line's name item.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int i = 0; i < Hiscore().lines.Size(); ++i) {
      out.push_back(Text(Hiscore().lines[i].nameItem.text));
    }
    return out;
  }
};

// ---- layout ------------------------------------------------------------------------------

struct Size {
  int width, height;
  int listHeight;     // bar y - title height - 4
  int largestOffset;  // 25 rows of 96 + 4 less the list height rounded to 4, + 4
};
// gtest prints a parameter through this, so a failing instance is named by its size rather than a
// byte dump.
void PrintTo(const Size& s, std::ostream* os) {
  *os << s.width << "x" << s.height;
}
// Bar 24 + 8 = 32 high; title 40 high (font 3). 640 x 480: list 480 - 32 - 40 - 4 = 404,
// largest 2500 - 408 = 2092. 1440 x 900: list 900 - 32 - 40 - 4 = 824, largest 2500 - 828
// = 1672. 800 x 600: list 524, largest 2500 - 528 = 1972.
const Size kSizes[] = {{640, 480, 404, 2092}, {1440, 900, 824, 1672}, {800, 600, 524, 1972}};

// One instance for each entry of kSizes; each opens the screen at that width and height.
class HiscoreLayoutTest : public HiscoreScreenTest, public ::testing::WithParamInterface<Size> {};

TEST_P(HiscoreLayoutTest, TitleBarListAndRows) {
  const Size& s = GetParam();
  const int w = s.width;
  ASSERT_NO_FATAL_FAILURE(OpenAt(w, s.height));
  THiscoreScreen& h = Hiscore();
  // The bar is one control plus 8 high (24 + 8 = 32) and sits on the bottom edge. It is as wide as
  // the screen less one pixel.
  EXPECT_EQ(h.barHeight, 32);
  EXPECT_EQ(h.barX, 0);
  EXPECT_EQ(h.barY, s.height - 32);
  EXPECT_EQ(h.barWidth, w - 1);
  EXPECT_EQ(Text(h.titleItem.text), "Hiscores");
  EXPECT_EQ(h.titleItem.font, 3);
  ASSERT_EQ(h.titleItem.height, 40);
  EXPECT_GT(h.titleItem.width, 0);
  // The title is centred: a title 200 wide on a 640-wide screen would start at x 220.
  EXPECT_EQ(h.titleItem.x, (w - h.titleItem.width) / 2);
  EXPECT_EQ(h.titleItem.y, 0);
  EXPECT_EQ(ColoursOf(h.titleItem), Corners(kMagenta));
  EXPECT_EQ(h.titleItem.colourSlot, 7);
  EXPECT_EQ(h.listX, 0);
  EXPECT_EQ(h.listY, 40);
  EXPECT_EQ(h.listWidth, w - 1);
  EXPECT_EQ(h.listHeight, s.listHeight);

  // Anna's 1234567 is shown as 234567 and her DE finds the flag; Ben's ZZ finds none.
  WriteTable(0, {{"Anna", "1234567", "Linux (DESKTOP)", "DE"}, {"Ben", "42", "Amiga", "ZZ"}});
  ASSERT_NO_FATAL_FAILURE(FlagsForGermanyOnly());
  quarx::OpenHiscores(quarx::HiscoreRecords(Game()));
  // Opening always lays out 25 rows, whatever the table holds. The scroll starts at the top, going
  // down, after a 50-frame rest.
  ASSERT_EQ(h.lines.Size(), 25);
  EXPECT_EQ(h.largestOffset, s.largestOffset);
  EXPECT_EQ(h.autoScroll, 1);
  EXPECT_EQ(h.scrollOffset, 0);
  EXPECT_EQ(h.scrollDirection, 1);
  EXPECT_EQ(h.scrollPause, 50);

  for (int i = 0; i < 25; ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    const HiscoreLine& line = h.lines[i];
    // Each row stacks the name, score and platform items, 32 + 40 + 24 = 96 high, and rows are 4
    // apart. Row 3 therefore starts at y 200.
    const int top = 100 * i;  // H = 32 + 40 + 24 = 96, then 4 apart
    ASSERT_EQ(line.nameItem.height, 32);
    ASSERT_EQ(line.scoreItem.height, 40);
    ASSERT_EQ(line.platformItem.height, 24);
    EXPECT_EQ(line.backY, top);
    EXPECT_EQ(line.backHeight, 96);
    EXPECT_EQ(line.backX, 0);
    // Row backgrounds alternate, darker on even indices (rows 1, 3, 5 and so on, counting from 1).
    EXPECT_EQ(line.backColour,
              i % 2 == 0 ? vxl::ColourValue(32, 32, 32) : vxl::ColourValue(64, 64, 64));
    EXPECT_EQ(line.nameItem.font, 2);
    EXPECT_EQ(line.nameItem.y, top);
    EXPECT_EQ(line.nameItem.x, (w - line.nameItem.width) / 2);
    EXPECT_EQ(ColoursOf(line.nameItem), Corners(kCyan));
    EXPECT_EQ(line.scoreItem.font, 3);
    EXPECT_EQ(line.scoreItem.y, top + 32);
    EXPECT_EQ(line.scoreItem.x, (w - line.scoreItem.width) / 2);
    EXPECT_EQ(ColoursOf(line.scoreItem), Corners(kYellow));
    EXPECT_EQ(line.platformItem.font, 1);
    EXPECT_EQ(line.platformItem.y, top + 72);
    EXPECT_EQ(ColoursOf(line.platformItem), Corners(kYellow));
    EXPECT_EQ(line.rankItem.font, 1);
    EXPECT_EQ(line.rankItem.x, 4);         // the flags' margin
    EXPECT_EQ(line.rankItem.y, top + 36);  // (96 - 24) / 2
    EXPECT_EQ(ColoursOf(line.rankItem), Corners(kWhite));
    // The flag sits 4 pixels in from the right edge: at 640 wide, x is 640 - 32 - 4 = 604.
    EXPECT_EQ(line.flagX, w - 32 - 4);
    EXPECT_EQ(line.flagY, top + 36);  // (96 - 24) / 2
  }
  const HiscoreLine& first = h.lines[0];
  EXPECT_EQ(Text(first.rankItem.text), "01");
  EXPECT_EQ(Text(first.nameItem.text), "Anna");
  EXPECT_EQ(Text(first.scoreItem.text), "234567");
  EXPECT_EQ(Text(first.platformItem.text), "Linux (DESKTOP)");
  EXPECT_EQ(first.flagSprite, flag_);  // "DE"
  const HiscoreLine& second = h.lines[1];
  EXPECT_EQ(Text(second.scoreItem.text), "000042");
  EXPECT_EQ(second.flagSprite, -1);  // "ZZ"
  const HiscoreLine& last = h.lines[24];
  EXPECT_EQ(Text(last.rankItem.text), "25");
  // Rows past the table's two entries hold a dashed name and a zero score.
  EXPECT_EQ(Text(last.nameItem.text), "-----");
  EXPECT_EQ(Text(last.scoreItem.text), "000000");

  // Without a lookup no row has a flag.
  h.flagLookup = nullptr;
  // Reloading reads the current lookup, so clearing it removes every row's flag.
  quarx::LoadShownHiscores(quarx::HiscoreRecords(Game()));
  for (int i = 0; i < 25; ++i) EXPECT_EQ(h.lines[i].flagSprite, -1);
}

// Names each instance by its size, such as 640x480.
INSTANTIATE_TEST_SUITE_P(Sizes, HiscoreLayoutTest, ::testing::ValuesIn(kSizes),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

TEST_F(HiscoreScreenTest, ControlCodesBecomeBlanksAndLongPlatformsAreCut) {
  ASSERT_NO_FATAL_FAILURE(OpenAt(640, 480));
  vxl::ArrayValue<HiscoreRow> rows;
  const std::string platform = "\x1b" + std::string(60, 'p');
  // The literal is split so that the escape \x01 does not take the hex digits of "bcdef" with it.
  rows.Push(HiscoreRow{vxl::StringValue(std::string_view("A\x14\x01"
                                                         "bcdef")),
                       10, vxl::StringValue(std::string_view(platform)), "DE"});
  rows.Push(HiscoreRow{"Z\x1d", 5, "Li\tnux", "DE"});
  quarx::LayOutHiscoreRows(Hiscore(), Game().hiscore, Game().setup, rows);
  ASSERT_EQ(Hiscore().lines.Size(), 2);
  // Each control code becomes a blank, and the name is then cut to five characters:
  // "A\x14\x01bcdef" becomes "A  bc". The platform's escape becomes a blank, leaving 48 characters
  // of the 61, and a tab becomes a blank too.
  EXPECT_EQ(Text(Hiscore().lines[0].nameItem.text), "A  bc");
  EXPECT_EQ(Text(Hiscore().lines[0].platformItem.text), " " + std::string(47, 'p'));
  EXPECT_EQ(Text(Hiscore().lines[1].nameItem.text), "Z ");
  EXPECT_EQ(Text(Hiscore().lines[1].platformItem.text), "Li nux");
  // Two rows fit in the list: 200 - 408 < 0, nothing to scroll.
  EXPECT_EQ(Hiscore().largestOffset, 200 - 408);
  // With a negative largest offset, automatic scrolling stays off.
  EXPECT_EQ(Hiscore().autoScroll, 0);
}

// ---- scrolling -------------------------------------------------------------------------------

TEST_F(HiscoreScreenTest, ScrollPausesFiftyFramesAndMovesAQuarterPixel) {
  ASSERT_NO_FATAL_FAILURE(OpenAt(640, 480));
  THiscoreScreen& h = Hiscore();
  quarx::OpenHiscores(quarx::HiscoreRecords(Game()));
  ASSERT_EQ(h.largestOffset, 2092);

  struct Case {
    double speed;
    int frames;
    double offset;
    double pause;
  };
  // At speed factor 1: 50 frames of rest, then 0.25 pixel a frame (15 pixels a
  // second at 60 frames a second). At 0.5 (120 frames a second) the same
  // times take twice the frames.
  const Case cases[] = {{1.0, 49, 0, 1},     {1.0, 50, 0, 0},   {1.0, 51, 0.25, 0},
                        {1.0, 110, 15, 0},   {0.5, 99, 0, 0.5}, {0.5, 100, 0, 0},
                        {0.5, 102, 0.25, 0}, {0.5, 220, 15, 0}};
  for (const Case& c : cases) {
    // Each case starts again from the top, going down, with the full 50-frame rest; the 49-frame
    // case leaves 1 of it.
    quarx::ResetHiscoreScroll(h);
    // At speed 0.5 the rest drops by 0.5 a frame and the offset grows by 0.125. So 100 frames end
    // the rest, 102 frames move it 2 x 0.125 = 0.25, and 220 frames move it 120 x 0.125 = 15.
    for (int i = 0; i < c.frames; ++i) quarx::StepHiscoreScroll(h, c.speed);
    EXPECT_DOUBLE_EQ(h.scrollOffset, c.offset) << c.speed << " x " << c.frames;
    EXPECT_DOUBLE_EQ(h.scrollPause, c.pause) << c.speed << " x " << c.frames;
    EXPECT_EQ(h.scrollDirection, 1);
  }

  // At the far end: past the largest offset the rows turn and rest again.
  h.scrollOffset = 2091.75;
  h.scrollPause = 0;
  // From 2091.75, one step lands exactly on 2092 and is still going down. The next step, at the
  // limit, turns the rows without moving them and starts a new 50-frame rest.
  quarx::StepHiscoreScroll(h, 1.0);
  EXPECT_DOUBLE_EQ(h.scrollOffset, 2092);
  EXPECT_EQ(h.scrollDirection, 1);
  quarx::StepHiscoreScroll(h, 1.0);
  EXPECT_EQ(h.scrollDirection, -1);
  EXPECT_DOUBLE_EQ(h.scrollPause, 50);
  const double turned = h.scrollOffset;
  // The rest holds the offset for 50 frames; the 51st moves it back up by 0.25.
  for (int i = 0; i < 50; ++i) quarx::StepHiscoreScroll(h, 1.0);
  EXPECT_DOUBLE_EQ(h.scrollOffset, turned);
  quarx::StepHiscoreScroll(h, 1.0);
  EXPECT_DOUBLE_EQ(h.scrollOffset, turned - 0.25);

  // And at the top.
  h.scrollOffset = 0.25;
  h.scrollPause = 0;
  // Symmetric to the far end: a step reaches 0, and the next one turns the rows downward with a
  // new rest.
  quarx::StepHiscoreScroll(h, 1.0);
  EXPECT_DOUBLE_EQ(h.scrollOffset, 0);
  EXPECT_EQ(h.scrollDirection, -1);
  quarx::StepHiscoreScroll(h, 1.0);
  EXPECT_EQ(h.scrollDirection, 1);
  EXPECT_DOUBLE_EQ(h.scrollPause, 50);
}

// Whole frames, as the screen runs them, until the rows leave the top. At speed factor 1 the rest
// lasts 50 frames, and the 2000-frame bound ends the loop if the rows never move.
TEST_F(HiscoreScreenTest, TheRowsScrollWhileTheScreenRuns) {
  ASSERT_NO_FATAL_FAILURE(OpenAt(640, 480));
  quarx::OpenHiscores(quarx::HiscoreRecords(Game()));
  // Bounded: at any frame rate the pause ends and the rows move.
  for (int i = 0; i < 2000 && Hiscore().scrollOffset <= 0; ++i) {
    quarx::FrameTimer().speedFactor = 1.0;
    quarx::HiscoresFrame(quarx::HiscoreRecords(Game()));
  }
  EXPECT_GT(Hiscore().scrollOffset, 0);
  EXPECT_EQ(Hiscore().scrollDirection, 1);
}

// ---- the bar ---------------------------------------------------------------------------------

TEST_F(HiscoreScreenTest, ModeGoesRoundTheThreeTablesAndLocWebTheSources) {
  ASSERT_NO_FATAL_FAILURE(OpenAt(640, 480));
  WriteTable(0, {{"Lea", "30", "Linux (DESKTOP)", "DE"}});
  WriteTable(1, {{"Sin", "20", "Linux (DESKTOP)", "DE"}});
  WriteTable(2, {{"Thr", "10", "Linux (DESKTOP)", "DE"}});
  // Every request to the loopback service gets these two rows, separated by '|'.
  LoopbackHttp service(LoopbackHttp::Ok("1,Alpha,120,FR,Amiga (A500)|2,Beta,90,US,Atari"));
  ASSERT_TRUE(service.Listening());
  WriteServer(service.Port());

  quarx::OpenHiscores(quarx::HiscoreRecords(Game()));
  ASSERT_EQ(pebbl_dialog_count(), 1);
  THiscoreScreen& h = Hiscore();
  EXPECT_EQ(Text(pebbl_get_text("locWeb", "TEXT")), "Local");
  EXPECT_EQ(Text(pebbl_get_text("mode", "TEXT")), "League");
  EXPECT_EQ(Text(pebbl_get_text("replays", "TEXT")), "Replays");
  EXPECT_EQ(Text(pebbl_get_text("back", "TEXT")), "Back");
  for (const char* id : {"locWeb", "mode", "replays", "back"}) {
    // The four buttons share the bar equally: 639 / 4 - 4 = 155 pixels each at 640 wide.
    EXPECT_EQ(pebbl_get(id, "WIDTH"), 639 / 4 - 4) << id;
    EXPECT_EQ(pebbl_get(id, "HEIGHT"), 24) << id;
  }
  // The first frame places the dialog and shows the local league table, with Lea on top.
  Frame();
  EXPECT_EQ(Names()[0], "Lea");

  struct Step {
    const char* button;
    int source, kind;
    const char* label;
    const char* first;
  };
  // mode steps the kind through 0, 1, 2 and back to 0. locWeb toggles the source between local (0)
  // and internet (1) and keeps the kind, so the last step shows the local single-game table again.
  const Step steps[] = {
      {"mode", 0, 1, "Single game", "Sin"},   {"mode", 0, 2, "First to three", "Thr"},
      {"mode", 0, 0, "League", "Lea"},        {"locWeb", 1, 0, "Internet", "Alpha"},
      {"mode", 1, 1, "Single game", "Alpha"}, {"locWeb", 0, 1, "Local", "Sin"}};
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.button) + " to " + s.label);
    // Scrolled a little, so that the reload is seen to reset it.
    h.scrollOffset = 12;
    h.scrollPause = 0;
    ASSERT_NO_FATAL_FAILURE(Click(s.button));
    EXPECT_EQ(h.source, s.source);
    EXPECT_EQ(h.kind, s.kind);
    EXPECT_EQ(Text(pebbl_get_text(s.button, "TEXT")), s.label);
    ASSERT_EQ(h.lines.Size(), 25);
    EXPECT_EQ(Names()[0], s.first);
    // Every switch reloads the rows and restarts the scroll at the top with a full rest.
    EXPECT_EQ(h.scrollOffset, 0);
    EXPECT_EQ(h.scrollPause, 50);
  }
  // The internet tables were asked for anew each time: league, then single.
  EXPECT_EQ(
      service.RequestLines(),
      (std::vector<std::string>{"GET /hs/get_score.php?data=quarx%2cscore%2c0%2c1 HTTP/1.0",
                                "GET /hs/get_score.php?data=quarx%2cscore%2c1%2c1 HTTP/1.0"}));
  // The last step left the local single-game table on screen: Sin's 20.
  EXPECT_EQ(Text(h.lines[0].scoreItem.text), "000020");

  // While the bar is up the frame answers continue. Back ends the screen with kHiscoresLeft, pops
  // its dialog, and no service message was shown on the way.
  EXPECT_EQ(last_, quarx::kHiscoresContinue);
  ASSERT_NO_FATAL_FAILURE(Click("back"));
  EXPECT_EQ(last_, quarx::kHiscoresLeft);
  EXPECT_EQ(pebbl_dialog_count(), 0);
  EXPECT_TRUE(messages_.empty());
}

// The placeholder rows of an internet table would pass for results with this
// machine's flag and platform: they stay empty but for their rank, and one
// line says the service could not be reached.
TEST_F(HiscoreScreenTest, AFailedFetchShowsTwentyFiveEmptyRowsAndOneLineNoMessage) {
  ASSERT_NO_FATAL_FAILURE(OpenAt(640, 480));
  // No one listens on this port, so the internet fetch fails.
  WriteServer(ClosedLoopbackPort());
  quarx::OpenHiscores(quarx::HiscoreRecords(Game()));
  EXPECT_EQ(Hiscore().serviceUnreachable, 0) << "the local table";
  ASSERT_NO_FATAL_FAILURE(Click("locWeb"));
  EXPECT_EQ(Hiscore().source, 1);
  ASSERT_EQ(Hiscore().lines.Size(), 25);
  for (int i = 0; i < 25; ++i) {
    SCOPED_TRACE(i);
    const quarx::HiscoreLine& line = Hiscore().lines[i];
    // Ranks keep their two-digit form: 01 to 09, then 10 to 25.
    EXPECT_EQ(Text(line.rankItem.text), (i < 9 ? "0" : "") + std::to_string(i + 1));
    EXPECT_EQ(Text(line.nameItem.text), "");
    EXPECT_EQ(Text(line.scoreItem.text), "");
    EXPECT_EQ(Text(line.platformItem.text), "");
    EXPECT_EQ(line.flagSprite, -1);
  }
  EXPECT_EQ(Hiscore().serviceUnreachable, 1);
  const quarx::TextItem& note = Hiscore().unreachableItem;
  EXPECT_FALSE(Text(note.text).empty());
  // The note's words have been localised: no {{...}} placeholder is left in them.
  EXPECT_EQ(Text(note.text).find("{{"), std::string::npos);
  // The note lies inside the list's area.
  EXPECT_GE(note.y, Hiscore().listY);
  EXPECT_LE(note.y + note.height, Hiscore().listY + Hiscore().listHeight);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(pebbl_dialog_count(), 1);  // no message dialog either
}

// RunHiscores runs its own frame loop, and the attached script acts between its frames. It waits
// for the bar, lets three frames pass, clicks mode, waits for the single-game table, then clicks
// back. RunHiscores returns only after that, with the bar gone and the pointer showing the
// screen's own sprite.
TEST_F(HiscoreScreenTest, RunHiscoresReturnsAfterBack) {
  ASSERT_NO_FATAL_FAILURE(OpenAt(640, 480));
  FrameScript script;
  script.Until("the bar", [] { return pebbl_dialog_count() == 1; })
      .Frames(3)
      .Click("mode")
      .Until("the single-game table", [this] { return Hiscore().kind == 1; })
      .Click("back");
  script.Attach();
  quarx::RunHiscores(Game());
  script.Detach();
  EXPECT_TRUE(script.Finished()) << script.Pending();
  EXPECT_EQ(pebbl_dialog_count(), 0);
  EXPECT_EQ(Game().pointer.sprite, Hiscore().pointerSprite);
}

// InitHiscore and InitHiscoreScreen run again, now at 800 x 600, without LoadWords. The words
// fetched at the start are still there, and the bar moves to the new bottom edge.
TEST_F(HiscoreScreenTest, ReinitialisingKeepsTheFetchedWords) {
  ASSERT_NO_FATAL_FAILURE(OpenAt(640, 480));
  THiscoreScreen& h = Hiscore();
  quarx::InitHiscore(Game().hiscore, Game().setup, Game().options);
  quarx::SetScreenMetrics(Game().setup, 800, 600);
  ASSERT_EQ(quarx::InitHiscoreScreen(h, Game().setup), 1);
  EXPECT_EQ(Text(Game().hiscore.matchNames[2]), "First to three");
  EXPECT_EQ(Text(Game().hiscore.sourceNames[1]), "Internet");
  EXPECT_EQ(Text(h.titleItem.text), "Hiscores");
  EXPECT_EQ(Text(h.backText), "Back");
  EXPECT_EQ(h.barY, 600 - 32);
}

// ---- screenshots -----------------------------------------------------------------------------

class HiscoreShotTest : public HiscoreScreenTest, public ::testing::WithParamInterface<Size> {};

// Seven rows per table, with the names rotated by table and scores falling by 1100 a row and 300 a
// table. For example, table 1's first row is Ben with 8700. Every row with i % 3 == 0 has ZZ and
// so shows no flag.
TEST_P(HiscoreShotTest, LocalInternetAndTheOtherKinds) {
  ASSERT_NO_FATAL_FAILURE(OpenAt(GetParam().width, GetParam().height));
  const char* const names[] = {"Anna", "Ben", "Cleo", "Dora", "Emil", "Fritz", "Gina"};
  for (int table = 0; table < 3; ++table) {
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 7; ++i) {
      rows.push_back({names[(i + table) % 7], std::to_string(9000 - 1100 * i - 300 * table),
                      i % 2 ? "Linux (DESKTOP)" : "Linux (LAPTOP)", i % 3 ? "DE" : "ZZ"});
    }
    WriteTable(table, rows);
  }
  LoopbackHttp service(LoopbackHttp::Ok(
      "1,Alpha,120000,DE,Linux (DESKTOP)|2,Beta,90500,US,Amiga (A500)|3,Gamma,70250,DE,Atari ST"));
  ASSERT_TRUE(service.Listening());
  WriteServer(service.Port());
  ASSERT_NO_FATAL_FAILURE(FlagsForGermanyOnly());
  quarx::OpenHiscores(quarx::HiscoreRecords(Game()));
  // Shoot writes the next frame as a PNG whose name carries the view and the screen size.
  Shoot("hiscores-local");
  // The bar's clicks are tested above; here the screen is switched as they
  // switch it (at 1440 x 900 the bar may lie below the test screen's edge).
  THiscoreScreen& h = Hiscore();
  // Sets the source, the kind and both buttons' labels directly, reloads the rows, then runs three
  // frames before the picture is taken.
  const auto show = [&](int source, int kind) {
    h.source = static_cast<quarx::HiscoreSource>(source);
    h.kind = kind;
    pebbl_set("locWeb", "TEXT", Game().hiscore.sourceNames[source]);
    pebbl_set("mode", "TEXT", Game().hiscore.matchNames[kind]);
    quarx::LoadShownHiscores(quarx::HiscoreRecords(Game()));
    for (int i = 0; i < 3; ++i) Frame();
  };
  show(0, 1);
  Shoot("hiscores-single");
  show(0, 2);
  Shoot("hiscores-upto3");
  show(1, 0);
  // The internet table's top row is the loopback service's first entry.
  ASSERT_EQ(Names()[0], "Alpha");
  Shoot("hiscores-internet");
}

// Pictures are taken at two sizes only; the list and offset fields are not read here, so they are
// zero.
INSTANTIATE_TEST_SUITE_P(Sizes, HiscoreShotTest,
                         ::testing::Values(Size{640, 480, 0, 0}, Size{1440, 900, 0, 0}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace quarx_test
