// The instructions viewer: a full-screen dialog with the list of chapters, the
// current chapter's pictures, its text and a back button. Picking a picture
// opens a small window showing it with a tool tip.
//
// The content is data below "Media/Instructions/": per language a folder with
// "chapters.txt" (one "title,file" per line, the file relative to that folder)
// and the chapter files. A chapter line of the form "<-title,tip,file->" is a
// picture, its file relative to "Media/Instructions/"; every other line is
// text, shown trimmed. The last line of every file is never used: reading it
// reaches the end of the file, and the shipped files end with a spare line
// for that reason.
#pragma once

#include <type_traits>

#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct TLocalisation;
struct TPointer;
struct TQuery;
struct TSetup;

struct InstructionChapter {
  vxl::StringValue title;
  vxl::StringValue path;  // instructions folder + file
};

struct InstructionPicture {
  vxl::StringValue title;
  vxl::StringValue tip;
  vxl::StringValue path;  // "Media/Instructions/" + file
};

constexpr const char* kInstructionsRoot = "Media/Instructions/";

struct TInstructions {
  int screenWidth = 0;
  int screenHeight = 0;
  // Read the first time the viewer opens, kept for the rest of the run.
  vxl::ArrayValue<InstructionChapter> chapters;
  // Those of the chapter on show.
  vxl::ArrayValue<InstructionPicture> pictures;
  vxl::StringValue chaptersFile;        // instructionsFolder + "chapters.txt"
  vxl::StringValue instructionsFolder;  // "Media/Instructions/" + language code + "/"
  // Widget ids ("h" is the picture window's one button, the picture itself).
  vxl::StringValue chapWidget = "chapWidget";  // "chapters" caption
  vxl::StringValue chapList = "chapList";      // the chapters
  vxl::StringValue pictWidget = "pictWidget";  // "pictures" caption
  vxl::StringValue pictList = "pictList";      // the pictures of the chapter
  vxl::StringValue pageWidget = "pageWidget";  // the chapter's text
  vxl::StringValue backWidget = "backWidget";  // back to the menu
  vxl::StringValue pickBack = "pickBack";      // closes the picture window
  vxl::StringValue instructionsText;
  vxl::StringValue chaptersText;
  vxl::StringValue picturesText;
  vxl::StringValue backText;
  vxl::StringValue noInstructionsText;
  // The picture window's title and its button, in the loaded language.
  vxl::StringValue pictureTitle = "Picture";
  vxl::StringValue pictureBackText = "BACK";
  int pictureSprite = -1;  // runtime sprite of the picture window, -1 when none
};

// What an instructions frame returns while the viewer goes on.
constexpr int kInstructionsContinue = -1;

// ---- life cycle ----------------------------------------------------------------------------
// With the language: the folder and chapter file of `languageCode` and the
// localised words. A chapter list read for another language is dropped.
void LoadInstructionsTexts(TInstructions& viewer, TLocalisation& loc,
                           const vxl::StringValue& languageCode);
// Shut-down: frees a picture still shown, empties the widgets' texts and both
// arrays.
void ReleaseInstructions(TInstructions& viewer);

// ---- the files -----------------------------------------------------------------------------
// The lines of a text file up to, not including, the one whose read reached
// the end of the file. A file that cannot be opened (or no free channel)
// gives none.
vxl::ArrayValue<vxl::StringValue> ReadInstructionLines(const vxl::StringValue& path);
// Fills `chapters` from "chapters.txt": each line split at "," with empty
// pieces dropped; exactly two pieces make a chapter, anything else is
// skipped. Returns the number of chapters.
int ReadChapterList(TInstructions& viewer);
// A chapter line trimmed of blanks, tabs, CR, LF, FF and VT.
vxl::StringValue TrimInstructionLine(const vxl::StringValue& line);
// For a trimmed line "<-title,tip,file->" with exactly three pieces: 1 and the
// picture (its path under "Media/Instructions/"); else 0. The file is not
// looked at here.
int ParsePictureLine(const vxl::StringValue& line, InstructionPicture* picture);
// Reads chapter `index`: `pictures` gets the picture lines whose file exists,
// `page` every text line followed by a line feed. Other picture lines are
// dropped. A chapter that cannot be read gives an empty page.
void ReadChapter(TInstructions& viewer, int index, vxl::StringValue* page);

// ---- the screen ----------------------------------------------------------------------------
// The viewer in pieces, so that it can be driven frame by frame. Opening reads
// the chapter list (the first time), builds the dialog and shows chapter 0;
// without chapters it shows the "no instructions" message and returns 0.
int OpenInstructions(TInstructions& viewer, TSetup& setup, TPointer& pointer, const TQuery& query);
// One frame: 1 when back was clicked (the dialog is closed then), else
// kInstructionsContinue.
int InstructionsFrame(TInstructions& viewer, TSetup& setup, TPointer& pointer);
// Shows chapter `index` in the open dialog.
void ShowChapter(TInstructions& viewer, int index);
// Opens the picture window for picture `index` (nothing when no sprite slot
// is free).
void OpenPicture(TInstructions& viewer, int index);
// 1 after back, 0 when there were no instructions to show.
int RunInstructions(TInstructions& viewer, TSetup& setup, TPointer& pointer, const TQuery& query);

}  // namespace quarx

// Strings only: the arrays may grow by moving their blocks.
template <>
struct vxl::IsRelocatable<quarx::InstructionChapter> : std::true_type {};
template <>
struct vxl::IsRelocatable<quarx::InstructionPicture> : std::true_type {};
