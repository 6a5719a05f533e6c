// The options dialog: a full-screen dialog with four tabs (general, game,
// names, save) over the user's settings, and a second dialog for the display
// settings opened from the first tab. A tab's values are checked when the
// user leaves it for another page of settings, and all of them again before a
// save; the save tab itself is always reachable, so that leaving without
// saving (its button, or Escape anywhere) is never blocked. Restoring the
// defaults asks first.
//
// What the dialog keeps between two runs (its size, the per-slot ids, the
// localised texts) is its own record, TOptionsView; the options themselves
// stay in TUserOptions (game/data/options.h).
#pragma once

#include "game/data/options.h"
#include "game/data/setup.h"
#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct TLocalisation;
struct TPointer;
struct TQuery;

// What the dialog keeps between two runs of it: its size, the per-slot ids
// and labels, the edited names and its localised texts.
struct TOptionsView {
  int screenWidth = 0;  // the dialog's size: the screen's at the last initialisation
  int screenHeight = 0;
  // The names as the dialog shows them, one per name slot.
  vxl::ArrayValue<vxl::StringValue> editedNames;
  // Per name slot k (from 0): the label id "player" + k, the name field's id
  // (label id + "Value") and the label text "#" + (k + 1).
  vxl::ArrayValue<vxl::StringValue> nameLabelIds;
  vxl::ArrayValue<vxl::StringValue> nameFieldIds;
  vxl::ArrayValue<vxl::StringValue> nameLabelTexts;
  // Localised texts: the tab strip, the widgets' captions, the radio items
  // joined by "|", and the messages of the checks.
  vxl::StringValue tabText;
  vxl::StringValue musicVolumeText;
  vxl::StringValue effectsVolumeText;
  vxl::StringValue uploadText;
  vxl::StringValue displayOptionsText;
  vxl::StringValue leagueGamesText;
  vxl::StringValue weaponryText;
  vxl::StringValue leagueUndoText;
  vxl::StringValue movementText;
  vxl::StringValue radioText;
  vxl::StringValue playerNamesText;
  vxl::StringValue saveText;
  vxl::StringValue restoreText;
  vxl::StringValue discardText;
  vxl::StringValue resolutionsText;
  vxl::StringValue fullScreenText;
  vxl::StringValue systemPointerText;
  vxl::StringValue verticalSyncText;
  vxl::StringValue backText;
  vxl::StringValue nameMissingMessage;
  vxl::StringValue movementMissingMessage;
  vxl::StringValue resolutionMissingMessage;
  vxl::StringValue nameLengthMessage;
  vxl::StringValue leagueGamesMessage;
  vxl::StringValue restoreQuestion;  // asked before the defaults replace everything
};

// The records the dialog works on: the game rules, the dialog's own view
// record, the set-up it edits, the loaded texts, the pointer and the query
// dialog's texts.
struct OptionsDialogRecords {
  TUserOptions& options;
  TOptionsView& view;
  TSetup& setup;
  TLocalisation& localisation;
  TPointer& pointer;
  TQuery& query;
};

constexpr int kOptionsTabGeneral = 0;
constexpr int kOptionsTabGame = 1;
constexpr int kOptionsTabNames = 2;
constexpr int kOptionsTabSave = 3;
constexpr int kOptionsTabCount = 4;
// What a frame returns while the dialog goes on.
constexpr int kOptionsContinue = -1;

// The state of one run of the dialog.
struct TOptionsRun {
  // Working values, taken over from the display dialog by its "back" button.
  // sizeIndex is the position in the offered sizes, -1 while the current size
  // is not one of them (a save then keeps the size).
  int sizeIndex = -1;
  int systemPointer = 0;
  int verticalSync = 1;
  int fullScreen = 0;
  int currentTab = kOptionsTabGeneral;
  int displayOpen = 0;  // the display dialog is on top
  int baseDialogs = 0;  // dialogs open below the main dialog
  int escapeDown = 0;   // Escape was down at the last frame
};

// ---- texts, initialiser, release ---------------------------------------------------------
// Fetches every text of both dialogs in the loaded language, builds the tab
// strip's text and the messages, and sizes the per-slot ids, labels and
// edited names to the set-up's name slots.
void LoadOptionsDialogTexts(const OptionsDialogRecords& r);
// Takes the screen size as the dialog size. The fetched texts stay (texts
// never fetched are fetched here); per-slot ids follow the name slots.
// Returns 1.
int InitOptionsView(const OptionsDialogRecords& r);
// Shut-down: empties the per-slot lists.
void ReleaseOptionLists(const OptionsDialogRecords& r);

// ---- pieces the dialog is made of ---------------------------------------------------------
// The offered sizes as the display dialog lists them: "640 x 480|800 x 600|...".
vxl::StringValue ScreenModeItems(const TSetup& setup);
// The position of width x height among the offered sizes, -1 when not there.
int ScreenModeIndex(const TSetup& setup, int width, int height);
// A name as it is stored: every code below 32 becomes a blank, then it is
// cut to maxLength characters.
vxl::StringValue CleanedName(const vxl::StringValue& name, int maxLength);

// ---- the dialog ---------------------------------------------------------------------------
// The dialog in pieces, so that it can be driven one frame at a time: the
// opening builds the main dialog and takes the working values; each frame
// draws, shows and answers the clicks, and returns kOptionsContinue until a
// button of the save tab ends the dialog (its dialogs are closed then).
void OpenOptionsDialog(const OptionsDialogRecords& r, TOptionsRun& run);
int OptionsDialogFrame(const OptionsDialogRecords& r, TOptionsRun& run);
// Pushes the display dialog over the main dialog with the working values
// ("dsp" does this on the general tab).
void OpenDisplayDialog(const OptionsDialogRecords& r, TOptionsRun& run);
// The whole dialog: 1 when a save or a restore changed the screen size or the
// full-screen flag (the caller initialises the screen again), else 0.
int RunOptionsDialog(const OptionsDialogRecords& r);

}  // namespace quarx
