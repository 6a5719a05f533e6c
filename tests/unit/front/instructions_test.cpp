// The instructions viewer: the two line formats on hand-written files, and the
// viewer itself on a real window with the shipped instructions, driven by
// real clicks: chapters, the picture window, back, the missing-instructions
// message, and every chapter and picture of every language.
#include "game/front/instructions.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/core/text.h"
#include "runtime/gfx/sprite.h"
#include "tests/unit/core/temp_folder.h"
#include "tests/unit/front/front_fixture.h"

namespace quarx_test {
namespace {

using quarx::InstructionPicture;
using quarx::TInstructions;

// Tests the instructions viewer at two levels. InstructionFilesTest writes chapter lists and
// chapter pages into a temporary Media/Instructions/en folder. It reads them back through
// ReadChapterList, ReadChapter and ParsePictureLine to see which lines become chapters, page text
// or pictures. InstructionsTest opens the viewer with OpenInstructions, installs InstructionsFrame
// as the per-frame callback, then checks widget texts, sizes and dialog counts after simulated
// clicks. All viewer state lives in Game().instructions, which the frame callback and the
// assertions share: a chapter click refills its pictures, and the picture window holds
// pictureSprite until pickBack releases it.
const auto* const g_env = AddFrontEnvironment();

// ---- the formats, on files written by hand --------------------------------------------------

class InstructionFilesTest : public TempFolderTest {
 protected:
  // The language folder must exist before any WriteBytes into it. Loading the "en" texts sets the
  // folder and chapter-file paths that every helper below reads from.
  void SetUp() override {
    TempFolderTest::SetUp();
    ASSERT_EQ(RunCommand("mkdir -p Media/Instructions/en"), 0);
    quarx::TLocalisation loc;
    quarx::InitLocalisation(loc, 0);
    quarx::LoadInstructionsTexts(viewer_, loc, "en");
  }
  // Rereads the chapter file on each call, so each table case sees only its own bytes. Returns
  // each chapter as a title and full-path pair.
  std::vector<std::pair<std::string, std::string>> Chapters() {
    quarx::ReadChapterList(viewer_);
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < viewer_.chapters.Size(); ++i) {
      out.push_back({Text(viewer_.chapters[i].title), Text(viewer_.chapters[i].path)});
    }
    return out;
  }
  // Chapter 0 read from a file holding `bytes`: its page and pictures.
  std::string Page(const std::string& bytes) {
    // The reader never uses the last line, so a dummy "spare" line follows "C,c.txt" to make it
    // chapter 0.
    WriteBytes("Media/Instructions/en/c.txt", bytes);
    WriteBytes("Media/Instructions/en/chapters.txt", "C,c.txt\nspare");
    EXPECT_EQ(quarx::ReadChapterList(viewer_), 1);
    // Starting from "old" lets the checks see that ReadChapter replaces the page, even with a
    // missing file, instead of appending to it.
    vxl::StringValue page = "old";
    quarx::ReadChapter(viewer_, 0, &page);
    return Text(page);
  }
  // Flattens the pictures of the last read chapter into title, tip and path for comparison with a
  // literal table.
  std::vector<std::vector<std::string>> Pictures() const {
    std::vector<std::vector<std::string>> out;
    for (int i = 0; i < viewer_.pictures.Size(); ++i) {
      const InstructionPicture& p = viewer_.pictures[i];
      out.push_back({Text(p.title), Text(p.tip), Text(p.path)});
    }
    return out;
  }
  TInstructions viewer_;
};

// No picture window is open yet, which the viewer marks with a sprite of -1.
TEST_F(InstructionFilesTest, TheLanguageSetsFolderAndChapterFile) {
  EXPECT_EQ(Text(viewer_.instructionsFolder), "Media/Instructions/en/");
  EXPECT_EQ(Text(viewer_.chaptersFile), "Media/Instructions/en/chapters.txt");
  EXPECT_EQ(viewer_.pictureSprite, -1);
}

// Each chapter path is the language folder plus the second field, so "Rules,rules.txt" gives
// Media/Instructions/en/rules.txt.
TEST_F(InstructionFilesTest, ChapterListTakesLinesOfExactlyTwoFields) {
  using List = std::vector<std::pair<std::string, std::string>>;
  const std::string rules = "Media/Instructions/en/rules.txt";
  struct Case {
    const char* what;
    std::string bytes;
    List chapters;
  };
  // In ",,Rules,,rules.txt,," the empty pieces are dropped first, leaving exactly two fields, so
  // the line still counts.
  const std::vector<Case> cases = {
      {"one chapter", "Rules,rules.txt\nspare", {{"Rules", rules}}},
      {"three fields and one field are ignored",
       "a,b,c\nx,\n,y\nRules,rules.txt\nspare",
       {{"Rules", rules}}},
      {"empty fields are dropped before counting",
       ",,Rules,,rules.txt,,\nspare",
       {{"Rules", rules}}},
      {"file order",
       "B,b.txt\nA,a.txt\nspare",
       {{"B", "Media/Instructions/en/b.txt"}, {"A", "Media/Instructions/en/a.txt"}}},
      {"the last line is never used, with a line feed",
       "A,a.txt\nRules,rules.txt\n",
       {{"A", "Media/Instructions/en/a.txt"}}},
      {"the last line is never used, without one",
       "A,a.txt\nRules,rules.txt",
       {{"A", "Media/Instructions/en/a.txt"}}},
      {"a carriage return before the line feed is not part of the file name",
       "Rules,rules.txt\r\nspare\r\n",
       {{"Rules", rules}}},
      {"a single line is the last line", "Rules,rules.txt\n", {}},
      {"an empty file", "", {}},
  };
  for (const Case& c : cases) {
    WriteBytes("Media/Instructions/en/chapters.txt", c.bytes);
    EXPECT_EQ(Chapters(), c.chapters) << c.what;
  }
  // A missing file gives no chapters (and no read from a channel that failed).
  std::remove("Media/Instructions/en/chapters.txt");
  // After the file is removed, the list must come back empty, not keep the previous case's
  // chapters.
  EXPECT_EQ(Chapters(), List{});
}

TEST_F(InstructionFilesTest, PictureLinesNeedThreeFieldsAndAnExistingFile) {
  // The third field of a picture line is taken relative to Media/Instructions/, so "en/board.png"
  // names this file.
  const std::string board = "Media/Instructions/en/board.png";
  WriteBytes(board, "any bytes: only the file's existence counts here");
  // Tabs, \v, \f and \r are trimmed before a line is classed. So "Again" is a picture despite its
  // leading blanks, and the final "spare line" is dropped as the last line.
  const std::string text =
      "\t\tIndented with tabs\t \r\n"
      "<-Board,The board at start,en/board.png->\n"
      "<-Gone,A file that is not there,en/none.png->\n"
      "<-Two,fields only->\n"
      "<-Four,fields,en/board.png,here->\n"
      " \v<-Again,Trimmed first,en/board.png->\f\n"
      "Plain text\n"
      "\n"
      "<- not a picture\n"
      "spare line, never shown\n";
  // Gone (no file), Two (two fields) and Four (four fields) vanish entirely. "<- not a picture"
  // lacks the closing "->" and stays as text, and the empty line stays as an empty line.
  EXPECT_EQ(Page(text), "Indented with tabs\nPlain text\n\n<- not a picture\n");
  EXPECT_EQ(Pictures(),
            (std::vector<std::vector<std::string>>{{"Board", "The board at start", board},
                                                   {"Again", "Trimmed first", board}}));

  // Without the file the picture is dropped, and not shown as text either.
  std::remove(board.c_str());
  // With board.png removed, the same Board line yields neither a picture nor text, leaving only
  // "Text\n".
  EXPECT_EQ(Page("<-Board,The board at start,en/board.png->\nText\nspare"), "Text\n");
  EXPECT_TRUE(Pictures().empty());

  // A chapter file that cannot be opened: an empty page, no pictures.
  WriteBytes(board, "x");
  // With the file back, the Board line is a picture again. The next lines remove c.txt itself:
  // ReadChapter then empties both the page and the picture list left from this read.
  EXPECT_EQ(Page("<-Board,The board at start,en/board.png->\nspare"), "");
  EXPECT_EQ(Pictures().size(), 1u);
  std::remove("Media/Instructions/en/c.txt");
  vxl::StringValue page = "old";
  quarx::ReadChapter(viewer_, 0, &page);
  EXPECT_EQ(Text(page), "");
  EXPECT_TRUE(Pictures().empty());
}

// Unlike the chapter list, empty fields here still count. "<-a,,c->" and "<-,,x->" have three
// fields and pass. ParsePictureLine does not check that the file exists; that test happens in
// ReadChapter.
TEST_F(InstructionFilesTest, PictureLineParsing) {
  struct Case {
    const char* line;
    int picture;
  };
  const Case cases[] = {{"<-a,b,c->", 1},   {"<-a,,c->", 1}, {"<-a,b->", 0},
                        {"<-a,b,c,d->", 0}, {"<-a,b,c-", 0}, {"-a,b,c->", 0},
                        {"<->", 0},         {"<-->", 0},     {"<-,,x->", 1}};
  for (const Case& c : cases) {
    InstructionPicture p;
    EXPECT_EQ(quarx::ParsePictureLine(c.line, &p), c.picture) << c.line;
  }
  InstructionPicture p;
  ASSERT_EQ(quarx::ParsePictureLine("<-Board,The board at start,en/board.png->", &p), 1);
  EXPECT_EQ(Text(p.title), "Board");
  EXPECT_EQ(Text(p.tip), "The board at start");
  EXPECT_EQ(Text(p.path), "Media/Instructions/en/board.png");
  // All six blank characters are stripped from both ends, while the inner space of "x y" survives.
  EXPECT_EQ(Text(quarx::TrimInstructionLine(" \t\r\n\f\vx y\v\f\n\r\t ")), "x y");
}

// ---- the viewer on a window -------------------------------------------------------------------

class InstructionsTest : public FrontTest {
 protected:
  // Installs InstructionsFrame as the frame callback and opens the viewer as the only dialog. It
  // then runs one frame so layout and widget texts are filled. The 640x480 default is the size the
  // height arithmetic below assumes.
  void Enter(int width = 640, int height = 480) {
    ASSERT_NO_FATAL_FAILURE(Open(width, height));
    frame_ = [this] {
      return quarx::InstructionsFrame(Game().instructions, Game().setup, Game().pointer);
    };
    ASSERT_EQ(
        quarx::OpenInstructions(Game().instructions, Game().setup, Game().pointer, Game().query),
        1);
    ASSERT_EQ(pebbl_dialog_count(), 1);
    Frame();
  }
  TInstructions& Viewer() { return Game().instructions; }
  // Reads a widget property as a string, TEXT by default.
  static std::string Widget(const char* id, const char* property = "TEXT") {
    return Text(pebbl_get_text(id, property));
  }
  // The trimmed text lines of a shipped chapter file, its last line left
  // out: what the page must show.
  static std::string ExpectedPage(const std::string& path) {
    // Reads the copy of the shipped media in the build folder, the same files the viewer opens.
    std::string bytes = ReadBytes(std::string(QUARX_BINARY_DIR) + "/" + path);
    std::string page;
    size_t from = 0;
    for (;;) {
      const size_t lf = bytes.find('\n', from);
      // The final line is never shown: for "a\nb\n", the second line feed is the last byte, so
      // only "a" is kept. Text after the last line feed is skipped the same way.
      if (lf == std::string::npos || lf + 1 == bytes.size()) break;  // the last line
      std::string line = bytes.substr(from, lf - from);
      const char* blanks = " \t\r\n\f\v";
      const size_t a = line.find_first_not_of(blanks);
      line = a == std::string::npos ? "" : line.substr(a, line.find_last_not_of(blanks) - a + 1);
      // Trimmed lines starting with "<-" are left out as picture lines.
      if (line.rfind("<-", 0) != 0) page += line + "\n";
      from = lf + 1;
    }
    return page;
  }
};

TEST_F(InstructionsTest, OpensOnTheFirstChapterWithTheSharedHeights) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  // The empty id reads the topmost dialog's own text, here the viewer's title.
  EXPECT_EQ(Text(pebbl_get_text("", "TEXT")), "Instructions");
  EXPECT_EQ(Widget("chapWidget"), "Chapters");
  EXPECT_EQ(Widget("pictWidget"), "Pictures");
  EXPECT_EQ(Widget("backWidget"), "Back");
  EXPECT_EQ(Widget("chapList"),
            "The aim of the game|The board|Explosions|Movement systems|Weapons|Kinds of match|"
            "Hiscores|Options");
  EXPECT_EQ(pebbl_get("chapList", "SELECT"), 0);
  EXPECT_EQ(pebbl_get("pageWidget", "READONLY"), 1);
  // Laid out, a one-line caption is as high as a control (24), the button
  // keeps its 32: (480 - max(16, 24) - 24 - 24 - 32 - 20) / 3 = 118 for each
  // area. The chapter list takes whole rows of 24 of it (96, four rows, no
  // chapter cut in half), the page the 22 pixels left over (140).
  EXPECT_EQ(pebbl_get("chapWidget", "HEIGHT"), 24);
  EXPECT_EQ(pebbl_get("pictWidget", "HEIGHT"), 24);
  EXPECT_EQ(pebbl_get("backWidget", "HEIGHT"), 32);
  const std::pair<const char*, int> heights[] = {
      {"chapList", 96}, {"pictList", 118}, {"pageWidget", 140}};
  for (const auto& [id, height] : heights) {
    EXPECT_EQ(pebbl_get(id, "HEIGHT"), height) << id;
    EXPECT_EQ(pebbl_get(id, "WIDTH"), 632) << id;
  }
  // The first chapter is shown with its picture list and the first picture selected.
  EXPECT_EQ(Widget("pageWidget"), ExpectedPage("Media/Instructions/en/aim.txt"));
  EXPECT_EQ(Widget("pictList"), "The board");
  EXPECT_EQ(pebbl_get("pictList", "SELECT"), 0);
}

TEST_F(InstructionsTest, ChaptersPicturesAndBack) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  // "Movement systems": three pictures.
  ASSERT_NO_FATAL_FAILURE(ClickRow("chapList", 3));
  EXPECT_EQ(pebbl_get("chapList", "SELECT"), 3);
  EXPECT_EQ(Widget("pageWidget"), ExpectedPage("Media/Instructions/en/movement.txt"));
  EXPECT_EQ(Widget("pictList"), "Original|Diagonal|Extended");
  EXPECT_EQ(pebbl_get("pictList", "SELECT"), 0);

  // Clicking a picture opens the picture window as a second dialog and loads its sprite.
  ASSERT_NO_FATAL_FAILURE(ClickRow("pictList", 1));
  ASSERT_EQ(pebbl_dialog_count(), 2);
  const int sprite = Viewer().pictureSprite;
  ASSERT_GE(sprite, 0);
  int w = 0, h = 0;
  vxl::SpriteSize(sprite, &w, &h);
  EXPECT_GT(w, 0);
  EXPECT_GT(h, 0);
  EXPECT_EQ(Text(pebbl_get_text("", "TEXT")), "Picture");
  // The image widget names the loaded sprite by its handle after the SPR_B prefix, and its tip
  // joins the title and tip with a line feed.
  EXPECT_EQ(Widget("h"), "SPR_B" + std::to_string(sprite));
  EXPECT_EQ(Widget("h", "TIPTEXT"), "Diagonal\nThe four diagonal neighbours");
  EXPECT_EQ(pebbl_get("h", "WIDTH"), 142);
  EXPECT_EQ(pebbl_get("h", "HEIGHT"), 102);
  EXPECT_EQ(Widget("pickBack"), "Back");

  ASSERT_NO_FATAL_FAILURE(Click("pickBack"));
  EXPECT_EQ(pebbl_dialog_count(), 1);
  EXPECT_EQ(Viewer().pictureSprite, -1);
  vxl::SpriteSize(sprite, &w, &h);
  // A released handle reports a width of 0.
  EXPECT_EQ(w, 0);  // freed

  // A chapter without pictures empties the picture list. "Hiscores" is row 6,
  // below the four rows the list shows: scrolled by four, it is the third.
  pebbl_set("chapList", "SCROLL", "4");
  Frame();
  ASSERT_NO_FATAL_FAILURE(ClickRow("chapList", 2));
  EXPECT_EQ(pebbl_get("chapList", "SELECT"), 6);
  EXPECT_EQ(Widget("pictList"), "");
  EXPECT_EQ(Viewer().pictures.Size(), 0);
  EXPECT_EQ(Widget("pageWidget"), ExpectedPage("Media/Instructions/en/hiscores.txt"));

  // last_ holds the frame callback's result. It stays at continue until Back returns 1 and closes
  // the viewer.
  EXPECT_EQ(last_, quarx::kInstructionsContinue);
  ASSERT_NO_FATAL_FAILURE(Click("backWidget"));
  EXPECT_EQ(last_, 1);
  EXPECT_EQ(pebbl_dialog_count(), 0);
  // The list is kept for the next visit.
  EXPECT_EQ(Viewer().chapters.Size(), 8);
}

TEST_F(InstructionsTest, TheWholeViewerLeavesWithOneAfterBack) {
  ASSERT_NO_FATAL_FAILURE(Open(640, 480));
  FrameScript script;
  // A click at y 12 lands inside the first 24-pixel row.
  script.Until("the viewer is open", [] { return pebbl_dialog_count() == 1; })
      .Click("pictList", 20, 12)  // its first row
      .Until("the picture window", [] { return pebbl_dialog_count() == 2; })
      .Click("pickBack")
      .Until("the picture window closed", [] { return pebbl_dialog_count() == 1; })
      .Click("backWidget");
  script.Attach();
  // The whole loop returns 1 after Back and leaves no picture sprite held.
  EXPECT_EQ(quarx::RunInstructions(Game()), 1);
  script.Detach();
  EXPECT_TRUE(script.Finished()) << script.Pending();
  EXPECT_EQ(pebbl_dialog_count(), 0);
  EXPECT_EQ(Game().instructions.pictureSprite, -1);
}

TEST_F(InstructionsTest, NoInstructionsForTheLanguageShowsTheMessage) {
  ASSERT_NO_FATAL_FAILURE(Open(640, 480));
  // No instructions exist for "xx", so RunInstructions shows the message and returns 0 once okayB
  // is clicked.
  quarx::LoadInstructionsTexts(Viewer(), Game().localisation, "xx");
  std::string shown;
  FrameScript script;
  script
      .Until("the message",
             [&] {
               // The text is captured while the message is up, since the dialog is gone by the
               // time the checks run.
               shown = Text(pebbl_get_text("tW", "TEXT"));
               return pebbl_dialog_count() == 1 && !shown.empty();
             })
      .Click("okayB");
  script.Attach();
  EXPECT_EQ(quarx::RunInstructions(Game()), 0);
  script.Detach();
  EXPECT_TRUE(script.Finished()) << script.Pending();
  EXPECT_EQ(shown, "No instructions were found for your language");
  EXPECT_EQ(pebbl_dialog_count(), 0);
}

// Every chapter of every shipped language is paged, and every picture line
// gives a picture whose window opens and closes.
TEST_F(InstructionsTest, EveryChapterAndPictureOfEveryLanguage) {
  ASSERT_NO_FATAL_FAILURE(Open(640, 480));
  frame_ = [this] {
    return quarx::InstructionsFrame(Game().instructions, Game().setup, Game().pointer);
  };
  // The supported codes are COUNT, then keys 0 to COUNT-1 in the SUPPORTED section. The assertion
  // below also fixes their order.
  vxl::OpenIni("Media/Language.INI");
  const int count = vxl::ToInt(vxl::GetIni("SUPPORTED", "COUNT", "0"));
  std::vector<std::string> codes;
  for (int i = 0; i < count; ++i) {
    codes.push_back(Text(vxl::GetIni("SUPPORTED", vxl::StringValue(i), "")));
  }
  vxl::CloseIni();
  ASSERT_EQ(codes, (std::vector<std::string>{"en", "de", "it", "fr", "es"}));

  for (const std::string& code : codes) {
    SCOPED_TRACE(code);
    // Each language is loaded before the viewer reopens for it. Back at the end of the loop closes
    // the viewer, so the next OpenInstructions starts with no dialog.
    ASSERT_EQ(LoadWords(code.c_str()), 1);
    ASSERT_EQ(
        quarx::OpenInstructions(Game().instructions, Game().setup, Game().pointer, Game().query),
        1);
    const int chapters = Viewer().chapters.Size();
    EXPECT_GE(chapters, 7);
    for (int k = 0; k < chapters; ++k) {
      SCOPED_TRACE(Text(Viewer().chapters[k].title));
      // The list shows four rows; later ones are scrolled into view first.
      const int scroll = k > 3 ? k - 3 : 0;
      pebbl_set("chapList", "SCROLL", vxl::StringValue(scroll));
      Frame();
      ASSERT_NO_FATAL_FAILURE(ClickRow("chapList", k - scroll));
      ASSERT_EQ(pebbl_get("chapList", "SELECT"), k);
      const std::string path = Text(Viewer().chapters[k].path);
      EXPECT_EQ(Widget("pageWidget"), ExpectedPage(path));
      // Every picture line of the file is in the list.
      const std::string bytes = ReadBytes(std::string(QUARX_BINARY_DIR) + "/" + path);
      int lines = 0;
      // Every "<-" in the raw file is counted, so each one must be a well-formed picture line
      // whose file exists.
      for (size_t at = bytes.find("<-"); at != std::string::npos; at = bytes.find("<-", at + 2)) {
        ++lines;
      }
      ASSERT_EQ(Viewer().pictures.Size(), lines);
      for (int p = 0; p < lines; ++p) {
        ASSERT_NO_FATAL_FAILURE(ClickRow("pictList", p));
        ASSERT_EQ(pebbl_dialog_count(), 2) << "picture " << p;
        int w = 0, h = 0;
        vxl::SpriteSize(Viewer().pictureSprite, &w, &h);
        // A nonzero area shows the sprite really loaded, and the path names the failing picture.
        EXPECT_GT(w * h, 0) << Text(Viewer().pictures[p].path);
        ASSERT_NO_FATAL_FAILURE(Click("pickBack"));
        ASSERT_EQ(pebbl_dialog_count(), 1);
      }
    }
    ASSERT_NO_FATAL_FAILURE(Click("backWidget"));
    ASSERT_EQ(last_, 1);
    ASSERT_EQ(pebbl_dialog_count(), 0);
  }
}

// The window size for each screenshot. PrintTo makes gtest show it as, for example, 640x480.
struct ShotSize {
  int width, height;
};
void PrintTo(const ShotSize& s, std::ostream* os) {
  *os << s.width << "x" << s.height;
}
class InstructionsShotTest : public InstructionsTest,
                             public ::testing::WithParamInterface<ShotSize> {};

TEST_P(InstructionsShotTest, WithAPictureWindowOpen) {
  ASSERT_NO_FATAL_FAILURE(Enter(GetParam().width, GetParam().height));
  ASSERT_NO_FATAL_FAILURE(ClickRow("chapList", 2));  // "Explosions": two pictures
  // Opens the second picture of the chapter.
  ASSERT_NO_FATAL_FAILURE(ClickRow("pictList", 1));
  ASSERT_EQ(pebbl_dialog_count(), 2);
  Frame();  // places the picture window
  // The pointer over the picture, for its tool tip.
  const Placed p = PlacedWidget("h");
  ASSERT_TRUE(p.found);
  // Moves the pointer to the centre of the picture. SdlUntil waits until SDL reports it there, so
  // the tip is triggered by this exact position.
  vxl::WarpMouse(p.x + p.width / 2, p.y + p.height / 2);
  ASSERT_TRUE(SdlUntil([&] { return SdlMouseAt(p.x + p.width / 2, p.y + p.height / 2); }));
  // Sixty frames give the tool tip time to appear before the shot.
  for (int i = 0; i < 60; ++i) Frame();
  Shoot("instructions");
}

// The same shot is taken at a small and a large window size.
INSTANTIATE_TEST_SUITE_P(Sizes, InstructionsShotTest,
                         ::testing::Values(ShotSize{640, 480}, ShotSize{1440, 900}));

}  // namespace
}  // namespace quarx_test
