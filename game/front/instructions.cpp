// The instructions viewer: its files, its dialog and the picture window.
#include "game/front/instructions.h"

#include <algorithm>

#include "game/data/localisation.h"
#include "game/data/media_access.h"
#include "game/ui/dialogs.h"
#include "game/ui/pointer.h"
#include "game/ui/frame_timer.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/core/files.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/font.h"
#include "runtime/gfx/sprite.h"

namespace quarx {
namespace {

// Height of the two captions and of the back button; the three areas are sized from what these
// leave.
constexpr int kCaptionHeight = 32;
// The picture window is a square of this size at the top-left corner, holding the picture button
// and its back button below it.
constexpr int kPictureWindow = 150;
constexpr int kPictureWidth = 142;
constexpr int kPictureHeight = 102;
constexpr int kPictureBackWidth = 146;
constexpr int kPictureBackHeight = 32;

// Empties the slot only when one is held and then marks none, so a second call, or one with no
// picture open, does nothing more.
void FreePicture(TInstructions& viewer) {
  if (viewer.pictureSprite >= 0) vxl::EmptySlot(viewer.pictureSprite);
  viewer.pictureSprite = -1;
}

// The lists take their rows as one text with "|" between them: ["Basics", "Moves"] gives
// "Basics|Moves", an empty array gives "".
vxl::StringValue JoinTitles(const vxl::ArrayValue<vxl::StringValue>& titles) {
  vxl::StringValue text;
  for (int i = 0; i < titles.Size(); ++i) {
    if (i > 0) text += "|";
    text += titles[i];
  }
  return text;
}

// Only meaningful once pebbl_show has laid the dialog out.
int WidgetHeight(const vxl::StringValue& id) {
  return static_cast<int>(pebbl_get(id, "HEIGHT"));
}

}  // namespace

// ---- life cycle ----------------------------------------------------------------------------

void LoadInstructionsTexts(TInstructions& viewer, TLocalisation& loc,
                           const vxl::StringValue& languageCode) {
  // The language's own folder, ending in "/", so that file names from chapters.txt can be appended
  // directly.
  const vxl::StringValue folder = vxl::StringValue(kInstructionsRoot) + languageCode + "/";
  // The chapter list is kept between visits, but it belongs to one language.
  if (folder != viewer.instructionsFolder) viewer.chapters = vxl::ArrayValue<InstructionChapter>();
  viewer.instructionsFolder = folder;
  viewer.chaptersFile = folder + "chapters.txt";
  viewer.instructionsText = Localise(loc, "{{instructions}}");
  viewer.chaptersText = Localise(loc, "{{chapters}}");
  viewer.picturesText = Localise(loc, "{{pictures}}");
  viewer.backText = Localise(loc, "{{back}}");
  viewer.noInstructionsText = Localise(loc, "{{noinstructionsfoundforyourlanguage}}");
  viewer.pictureTitle = Localise(loc, "{{picture}}");
  viewer.pictureBackText = Localise(loc, "{{back}}");
}

// With the chapter list emptied, the next OpenInstructions reads chapters.txt again;
// LoadInstructionsTexts must run again before the texts are shown.
void ReleaseInstructions(TInstructions& viewer) {
  FreePicture(viewer);
  viewer.instructionsText.Clear();
  viewer.chaptersText.Clear();
  viewer.picturesText.Clear();
  viewer.backText.Clear();
  viewer.noInstructionsText.Clear();
  viewer.chapters = vxl::ArrayValue<InstructionChapter>();
  viewer.pictures = vxl::ArrayValue<InstructionPicture>();
}

// ---- the files -----------------------------------------------------------------------------

vxl::ArrayValue<vxl::StringValue> ReadInstructionLines(const vxl::StringValue& path) {
  // Empty when no channel is free or the file does not open.
  vxl::ArrayValue<vxl::StringValue> lines;
  const int channel = vxl::FreeFileChannel();
  // A read from a channel that did not open ends the program, so a missing
  // file must stop here.
  if (channel < 0 || !vxl::OpenFile(channel, path, 1)) return lines;
  // The end is tested before each read too: an empty file has no line to
  // read at all.
  while (!vxl::EndOfFile(channel)) {
    vxl::StringValue line = vxl::ReadLine(channel);
    // The line of the read that reaches the end is not pushed.
    if (vxl::EndOfFile(channel)) break;  // the spare last line
    lines.Push(line);
  }
  vxl::CloseFile(channel);
  return lines;
}

// Each line must split into exactly two fields on ","; any other line is skipped.
// "Basics,basics.txt" gives the title "Basics" and the folder plus "basics.txt" as its path.
// Returns how many chapters were read.
int ReadChapterList(TInstructions& viewer) {
  viewer.chapters = vxl::ArrayValue<InstructionChapter>();
  const vxl::ArrayValue<vxl::StringValue> lines = ReadInstructionLines(viewer.chaptersFile);
  vxl::ArrayValue<vxl::StringValue> fields;
  for (int i = 0; i < lines.Size(); ++i) {
    if (vxl::SplitText(lines[i], fields, ",", true) != 2) continue;
    viewer.chapters.Push(InstructionChapter{fields[0], viewer.instructionsFolder + fields[1]});
  }
  return viewer.chapters.Size();
}

// Blanks, tabs and line endings go from both ends, so a marker line indented or ending in "\r" is
// still recognised.
vxl::StringValue TrimInstructionLine(const vxl::StringValue& line) {
  static const vxl::StringValue kBlanks(" \t\r\n\f\v");
  return vxl::TrimRight(vxl::TrimLeft(line, kBlanks), kBlanks);
}

// "<-Title,Tip,pics/a.png->" gives title "Title", tip "Tip" and the path kInstructionsRoot plus
// "pics/a.png"; the text between the markers must have exactly three fields. Returns 1 or 0; with
// a null picture it only tests the line.
int ParsePictureLine(const vxl::StringValue& line, InstructionPicture* picture) {
  const int n = line.length();
  // "<->" would start and end with the markers while sharing the "-".
  if (n < 4 || vxl::Mid(line, 0, 2) != "<-" || vxl::Mid(line, n - 2, 2) != "->") return 0;
  vxl::ArrayValue<vxl::StringValue> fields;
  if (vxl::SplitText(vxl::Mid(line, 2, n - 4), fields, ",", false) != 3) return 0;
  if (picture) {
    picture->title = fields[0];
    picture->tip = fields[1];
    picture->path = vxl::StringValue(kInstructionsRoot) + fields[2];
  }
  return 1;
}

// Pictures and page are emptied first, so an index out of range leaves both empty. Every other
// line goes to the page trimmed and followed by "\n".
void ReadChapter(TInstructions& viewer, int index, vxl::StringValue* page) {
  viewer.pictures = vxl::ArrayValue<InstructionPicture>();
  page->Clear();
  if (index < 0 || index >= viewer.chapters.Size()) return;
  const vxl::ArrayValue<vxl::StringValue> lines = ReadInstructionLines(viewer.chapters[index].path);
  for (int i = 0; i < lines.Size(); ++i) {
    const vxl::StringValue line = TrimInstructionLine(lines[i]);
    InstructionPicture picture;
    // The same marker test as ParsePictureLine, made here so that a marked line failing the parse
    // is skipped instead of becoming text.
    const bool marked = vxl::Mid(line, 0, 2) == "<-" && line.length() >= 4 &&
                        vxl::Mid(line, line.length() - 2, 2) == "->";
    if (marked) {
      // A picture line that does not qualify is dropped, not shown as text.
      if (ParsePictureLine(line, &picture) && vxl::FileExists(picture.path)) {
        viewer.pictures.Push(picture);
      }
      continue;
    }
    *page += line;
    *page += "\n";
  }
}

// ---- the screen ----------------------------------------------------------------------------

void ShowChapter(TInstructions& viewer, int index) {
  // The page scrolls back to its top, and the picture list is emptied with nothing selected; only
  // when the chapter has pictures are their titles set and the first one selected.
  vxl::StringValue page;
  ReadChapter(viewer, index, &page);
  pebbl_set(viewer.pageWidget, "TEXT", page);
  pebbl_set(viewer.pageWidget, "SCROLL", "0");
  pebbl_set(viewer.pictList, "TEXT", "");
  pebbl_set(viewer.pictList, "SELECT", "-1");
  pebbl_set(viewer.pictList, "SCROLL", "0");
  if (viewer.pictures.Size() == 0) return;
  vxl::ArrayValue<vxl::StringValue> titles;
  for (int i = 0; i < viewer.pictures.Size(); ++i) titles.Push(viewer.pictures[i].title);
  pebbl_set(viewer.pictList, "TEXT", JoinTitles(titles));
  pebbl_set(viewer.pictList, "SELECT", "0");
}

// Nothing opens when no sprite slot is free. The picture goes into the slot and is shown as the
// button "h", whose text names the slot; the window is a second dialog over the viewer until its
// back button is clicked.
void OpenPicture(TInstructions& viewer, int index) {
  if (index < 0 || index >= viewer.pictures.Size()) return;
  const int slot = vxl::FreeSpriteSlot();
  if (slot < 0) return;
  const InstructionPicture& picture = viewer.pictures[index];
  viewer.pictureSprite = slot;
  vxl::LoadSprite(picture.path, slot);
  pebbl_push_dialog(0, 0, kPictureWindow, kPictureWindow, 1);
  pebbl_set("", "TEXT", viewer.pictureTitle);
  pebbl_button("h", vxl::StringValue("SPR_B") + slot, kPictureWidth, kPictureHeight);
  pebbl_set("h", "TIPTEXT", picture.title + "\n" + picture.tip);
  pebbl_button(viewer.pickBack, viewer.pictureBackText, kPictureBackWidth, kPictureBackHeight);
}

// Returns 0 after the query when no chapters were found, and 1 when the dialog is open with
// chapter 0 shown.
int OpenInstructions(TInstructions& viewer, TSetup& setup, TPointer& pointer, const TQuery& query) {
  UseFixedFont(setup, 0);
  if (viewer.chapters.Size() == 0) ReadChapterList(viewer);
  if (viewer.chapters.Size() == 0) {
    AskQuery(pointer, query, viewer.noInstructionsText, -1, -0.2, 0);
    return 0;
  }
  const int sw = viewer.screenWidth, sh = viewer.screenHeight;
  vxl::ArrayValue<vxl::StringValue> titles;
  for (int i = 0; i < viewer.chapters.Size(); ++i) titles.Push(viewer.chapters[i].title);

  pebbl_push_dialog(0, 0, sw, sh, 0);
  pebbl_set("", "TEXT", viewer.instructionsText);
  pebbl_widget(viewer.chapWidget, viewer.chaptersText, 0, kCaptionHeight);
  pebbl_set(viewer.chapWidget, "ALIGN", "0");
  pebbl_list(viewer.chapList, JoinTitles(titles), sw - 8, 0);
  pebbl_widget(viewer.pictWidget, viewer.picturesText, 0, kCaptionHeight);
  pebbl_set(viewer.pictWidget, "ALIGN", "0");
  pebbl_list(viewer.pictList, "", sw - 8, 0);
  pebbl_text(viewer.pageWidget, "", sw - 8, 0);
  pebbl_set(viewer.pageWidget, "READONLY", "1");
  pebbl_button(viewer.backWidget, viewer.backText, sw - 8, kCaptionHeight);

  // The three areas share what the captions, the button and the title bar
  // leave; their heights are known once the dialog has been laid out.
  pebbl_show(0);
  int fw = 0, fh = 0;
  vxl::GlyphSize(&fw, &fh);
  // The taller of a glyph and a control, used both as the title bar and as one row of the chapter
  // list.
  const int bar = std::max(fh, pebbl_control_height());
  // With sh 480, bar 16 and three 32-pixel widgets: (480 - 16 - 96 - 20) / 3 = 116 per area.
  const int area = (sh - bar - WidgetHeight(viewer.chapWidget) - WidgetHeight(viewer.pictWidget) -
                    WidgetHeight(viewer.backWidget) - 20) /
                   3;
  // The chapter list shows whole rows only: a last row cut in half reads as
  // a chapter that is not there. The page text takes the pixels left over.
  const int row = std::max(1, bar);
  // With row 16, area 116 gives 112 for the chapters and 116 + 4 = 120 for the page; an area under
  // one row is kept as it is.
  const int chapters = area >= row ? area - area % row : area;
  pebbl_set(viewer.chapList, "HEIGHT", vxl::StringValue(chapters));
  pebbl_set(viewer.pictList, "HEIGHT", vxl::StringValue(area));
  pebbl_set(viewer.pageWidget, "HEIGHT", vxl::StringValue(area + area - chapters));
  // Shown again so that the new heights take effect.
  pebbl_show(0);

  pebbl_set(viewer.chapList, "SELECT", "0");
  ShowChapter(viewer, 0);
  // The reading and layout above are not part of the first frame's time.
  TickFrameTimer(FrameTimer());
  return 1;
}

// Draws the dialogs and the pointer, then answers at most one click per frame, tested in this
// order. Only the viewer's back button ends the screen, returning 1; closing the picture window
// returns kInstructionsContinue.
int InstructionsFrame(TInstructions& viewer, TSetup& setup, TPointer& pointer) {
  UseFixedFont(setup, 0);
  vxl::SetAlphaMode(-1);
  pebbl_show(0);
  DrawPointer(pointer);
  vxl::ShowScreen();
  UpdatePointer(pointer);
  TickFrameTimer(FrameTimer());

  if (pebbl_get(viewer.chapList, "CLICKED") != 0) {
    // A negative row means nothing is selected.
    const int row = static_cast<int>(pebbl_get(viewer.chapList, "SELECT"));
    if (row >= 0) ShowChapter(viewer, row);
  } else if (pebbl_get(viewer.pictList, "CLICKED") != 0) {
    const int row = static_cast<int>(pebbl_get(viewer.pictList, "SELECT"));
    if (row >= 0) OpenPicture(viewer, row);
  } else if (pebbl_get(viewer.pickBack, "CLICKED") != 0) {
    // The picture window is popped before its sprite is freed, leaving the viewer's dialog on top.
    pebbl_pop_dialog();
    FreePicture(viewer);
  } else if (pebbl_get(viewer.backWidget, "CLICKED") != 0) {
    pebbl_pop_dialog();
    return 1;
  }
  return kInstructionsContinue;
}

// 0 when there were no instructions to show, otherwise what the last frame returned.
int RunInstructions(TInstructions& viewer, TSetup& setup, TPointer& pointer, const TQuery& query) {
  if (!OpenInstructions(viewer, setup, pointer, query)) return 0;
  for (;;) {
    const int result = InstructionsFrame(viewer, setup, pointer);
    if (result != kInstructionsContinue) return result;
  }
}

}  // namespace quarx
