// The options dialog: texts, layout, the per-frame reactions, saving and
// restoring.
#include "game/front/options_dialog.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "game/data/localisation.h"
#include "game/data/media_access.h"
#include "game/ui/dialogs.h"
#include "game/ui/pointer.h"
#include "game/ui/frame_timer.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/audio/sound.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/font.h"
#include "runtime/input/input.h"

namespace quarx {
namespace {

// Widget ids of the main dialog, with the tab whose page shows them.
const char kTab[] = "tab";                  // the tab strip
const char kMusicLabel[] = "mVol";          // general: "music volume"
const char kMusicSlider[] = "mVolVal";      // general: music volume slider, 0..1
const char kEffectsLabel[] = "sVol";        // general: "sound effects volume"
const char kEffectsSlider[] = "sVolVal";    // general: effects volume slider, 0..1
const char kUpload[] = "upl";               // general: "upload results" check box
const char kDisplay[] = "dsp";              // general: opens the display dialog
const char kLeagueLabel[] = "nlg";          // game: "number of league games"
const char kLeagueField[] = "nlgValue";     // game: the league games' number field
const char kWeaponry[] = "alw";             // game: "allow weaponry" check box
const char kLeagueUndo[] = "lgu";           // game: "undo in league games" check box
const char kMovementLabel[] = "mov";        // game: "movement systems"
const char kMovementRadio[] = "moveValue";  // game: the three movement systems
const char kNamesLabel[] = "pln";           // names: "player names"
// names: "player" + n and "player" + n + "Value", label and field of name n
// (0-based), from NameLabelId.
const char kSave[] = "sav";     // save: "save and exit"
const char kRestore[] = "rst";  // save: "restore to default"
const char kDiscard[] = "ews";  // save: "exit without saving"
// ... and of the display dialog.
const char kSizesLabel[] = "sRes";      // "screen resolutions"
const char kSizesList[] = "sResValue";  // the offered sizes
const char kFullScreen[] = "ufs";       // "use full screen" check box
const char kSystemPointer[] = "syP";    // "use system pointer" check box
const char kVerticalSync[] = "vSy";     // "use vertical sync" check box
const char kBack[] = "bck";             // back to the main dialog, keeping the choices

// The query dialog's values for the options' messages: no background, the
// background alpha -0.2, one "okay" answer.
constexpr double kMessageAlpha = -0.2;

vxl::StringValue NameLabelId(int slot) {
  return vxl::StringValue("player") + slot;
}

// The per-slot ids and labels for every name slot; the edited names grow to
// the same count (empty) and never shrink below it.
void PrepareNameSlots(TOptionsView& view, int slots) {
  const int n = std::max(slots, 0);
  view.nameLabelIds.Redimension(n);
  view.nameFieldIds.Redimension(n);
  view.nameLabelTexts.Redimension(n);
  for (int k = 0; k < n; ++k) {
    view.nameLabelIds[k] = NameLabelId(k);
    view.nameFieldIds[k] = NameLabelId(k) + "Value";
    view.nameLabelTexts[k] = vxl::StringValue("#") + (k + 1);
  }
  view.editedNames.Redimension(n);
}

void DialogSize(const TOptionsView& view, int* width, int* height) {
  *width = view.screenWidth;
  *height = view.screenHeight;
  // A dialog opened before the initialiser ran takes the window's size.
  if (*width < 1 || *height < 1) vxl::ScreenSize(width, height);
}

int WidgetInt(const char* id, const char* property) {
  return static_cast<int>(pebbl_get(id, property));
}

vxl::StringValue WidgetText(const vxl::StringValue& id) {
  return pebbl_get_text(id, "TEXT");
}

void SetInt(const vxl::StringValue& id, const char* property, int value) {
  pebbl_set(id, property, vxl::StringValue(value));
}

int NameSlotCount(const TOptionsView& view) {
  return view.nameFieldIds.Count();
}

// ---- building ----------------------------------------------------------------------------

void BuildMainDialog(const OptionsDialogRecords& r) {
  const TUserOptions& options = r.options;
  const TOptionsView& view = r.view;
  const TSetup& setup = r.setup;
  int sw = 0, sh = 0;
  DialogSize(view, &sw, &sh);
  const int w = sw - 8, h = sw / 2 - 8;

  pebbl_push_dialog(0, 0, sw, sh, 1);
  pebbl_tab(kTab, view.tabText, 0);

  pebbl_widget(kMusicLabel, view.musicVolumeText, 0, 12);
  pebbl_set(kMusicLabel, "ALIGN", "0");
  pebbl_slider(kMusicSlider, 1.0, w, 12);
  pebbl_set(kMusicSlider, "MINVAL", "0");
  pebbl_set(kMusicSlider, "MAXVAL", "1");
  pebbl_set(kMusicSlider, "TEXT", vxl::FloatText(setup.musicVolume));
  pebbl_widget(kEffectsLabel, view.effectsVolumeText, 0, 12);
  pebbl_set(kEffectsLabel, "ALIGN", "0");
  pebbl_slider(kEffectsSlider, 1.0, w, 12);
  pebbl_set(kEffectsSlider, "MINVAL", "0");
  pebbl_set(kEffectsSlider, "MAXVAL", "1");
  pebbl_set(kEffectsSlider, "TEXT", vxl::FloatText(setup.effectsVolume));
  pebbl_checkbox(kUpload, view.uploadText, w, 0);
  SetInt(kUpload, "SELECT", setup.webUpload);
  // Sending a name, a country and a platform to a public table is the
  // player's own choice; the probe's answer is only the default of a new file.
  pebbl_set(kUpload, "READONLY", "0");
  pebbl_button(kDisplay, view.displayOptionsText, 0, 12);
  pebbl_set(kDisplay, "ALIGN", "0");

  pebbl_widget(kLeagueLabel, view.leagueGamesText, 0, 0);
  pebbl_set(kLeagueLabel, "ALIGN", "0");
  pebbl_number_text(kLeagueField, vxl::StringValue(options.leagueGames), w);
  pebbl_checkbox(kWeaponry, view.weaponryText, w, 0);
  SetInt(kWeaponry, "SELECT", options.allowWeaponry);
  pebbl_checkbox(kLeagueUndo, view.leagueUndoText, w, 0);
  SetInt(kLeagueUndo, "SELECT", options.allowUndoInLeague);
  pebbl_widget(kMovementLabel, view.movementText, 0, 0);
  pebbl_set(kMovementLabel, "ALIGN", "0");
  pebbl_radio(kMovementRadio, view.radioText, h);
  SetInt(kMovementRadio, "SELECT", options.movementSystem);

  pebbl_widget(kNamesLabel, view.playerNamesText, 0, 0);
  pebbl_set(kNamesLabel, "ALIGN", "0");
  for (int k = 0; k < NameSlotCount(view); ++k) {
    pebbl_widget(view.nameLabelIds[k], view.nameLabelTexts[k], h, 0);
    pebbl_single_text(view.nameFieldIds[k], view.editedNames[k], h);
  }

  pebbl_button(kSave, view.saveText, w, 12);
  pebbl_button(kRestore, view.restoreText, w, 12);
  pebbl_button(kDiscard, view.discardText, w, 12);

  // Selecting the tab through the strip hides the other pages; a bare SELECT
  // would leave all four pages showing until a tab is clicked, and an
  // unselected strip takes the tab under the mouse in its first frame.
  pebbl_select_tab(kTab, kOptionsTabGeneral);
}

// ---- one frame ---------------------------------------------------------------------------

// Draws the dialogs and the pointer, shows the frame, then reads the mouse and
// ticks the frame timer.
void DrawFrame(const OptionsDialogRecords& r) {
  vxl::SetAlphaMode(-1);
  pebbl_show(0);
  DrawPointer(r.pointer);
  vxl::ShowScreen();
  UpdatePointer(r.pointer);
  TickFrameTimer(FrameTimer());
}

void ShowOptionsMessage(const OptionsDialogRecords& r, const vxl::StringValue& text) {
  AskQuery(r.pointer, r.query, text, -1, kMessageAlpha, 0);
  // The time spent in the message is no frame of the dialog's.
  TickFrameTimer(FrameTimer());
}

// The error of the tab being left, empty when its values are fine.
vxl::StringValue CheckTab(const OptionsDialogRecords& r, int tab) {
  const TUserOptions& options = r.options;
  const TOptionsView& view = r.view;
  vxl::StringValue error;
  if (tab == kOptionsTabGame) {
    const int games = vxl::ToInt(WidgetText(kLeagueField));
    if (WidgetInt(kMovementRadio, "SELECT") < 0) {
      error = view.movementMissingMessage;
    } else if (games < options.minLeagueGames || games > options.maxLeagueGames) {
      error = view.leagueGamesMessage;
    }
  } else if (tab == kOptionsTabNames) {
    for (int k = 0; k < NameSlotCount(view); ++k) {
      const vxl::StringValue name = WidgetText(view.nameFieldIds[k]);
      if (name.empty()) {
        error = view.nameMissingMessage;
        break;
      }
      if (name.length() > options.maxNameLength) error = view.nameLengthMessage;
    }
  }
  return error;
}

// The size the options file holds, which may differ from the size the
// window got (a stored 0 x 0 opens the desktop size).
void StoredScreenSize(const TSetup& setup, int* width, int* height) {
  TSetup stored;
  stored.optionsPath = setup.optionsPath;
  stored.defaultWidth = setup.defaultWidth;
  stored.defaultHeight = setup.defaultHeight;
  stored.nameSlots = 0;
  ReadSetupOptions(stored);
  *width = stored.screenWidth;
  *height = stored.screenHeight;
}

int SaveAndExit(const OptionsDialogRecords& r, const TOptionsRun& run) {
  TSetup& setup = r.setup;
  TUserOptions& options = r.options;
  TOptionsView& view = r.view;

  // Leaving the game tab checked these; the clamps only guard the file.
  options.leagueGames = std::clamp(vxl::ToInt(WidgetText(kLeagueField)), options.minLeagueGames,
                                   options.maxLeagueGames);
  options.movementSystem = std::clamp(WidgetInt(kMovementRadio, "SELECT"), 0, 2);
  options.allowWeaponry = WidgetInt(kWeaponry, "SELECT") != 0 ? 1 : 0;
  options.allowUndoInLeague = WidgetInt(kLeagueUndo, "SELECT") != 0 ? 1 : 0;

  const int slots = NameSlotCount(view);
  for (int k = 0; k < slots; ++k) {
    view.editedNames[k] = CleanedName(WidgetText(view.nameFieldIds[k]), options.maxNameLength);
  }

  const int upload = WidgetInt(kUpload, "SELECT") != 0 ? 1 : 0;
  const double music = vxl::Clamp(vxl::ToFloat(WidgetText(kMusicSlider)), 0, 1);
  const double effects = vxl::Clamp(vxl::ToFloat(WidgetText(kEffectsSlider)), 0, 1);

  int changed = 0;
  TakeOptionsWriteFailure();  // only this save's writes count below
  // When no offered size applies (one size only, or the current size is not
  // offered and none was picked) the file keeps the size it holds: writing
  // the window's size would replace a stored 0 x 0 (the desktop) with a size
  // the next start does not offer and turns into the default.
  int keptWidth = -1, keptHeight = -1;
  const int modes = setup.screenModes.Count();
  if (modes > 1 && run.sizeIndex >= 0 && run.sizeIndex < modes) {
    const ScreenMode mode = setup.screenModes[run.sizeIndex];
    if (mode.width != setup.screenWidth || mode.height != setup.screenHeight) changed = 1;
    SetScreenMetrics(setup, mode.width, mode.height);
  } else {
    StoredScreenSize(setup, &keptWidth, &keptHeight);
  }
  if (run.fullScreen != setup.fullScreen) changed = 1;
  setup.fullScreen = run.fullScreen;
  setup.musicVolume = music;
  setup.effectsVolume = effects;
  setup.webUpload = upload;
  setup.useSystemPointer = run.systemPointer;
  // The pace changes with the next video mode: a change re-opens the screen.
  if (run.verticalSync != options.verticalSync) changed = 1;
  options.verticalSync = run.verticalSync;
  setup.displayBackground = 0;
  setup.playerNames.Redimension(slots);
  for (int k = 0; k < slots; ++k) setup.playerNames[k] = view.editedNames[k];

  if (keptWidth >= 0) {
    const int width = setup.screenWidth, height = setup.screenHeight;
    SetScreenMetrics(setup, keptWidth, keptHeight);
    WriteSetupOptions(setup);
    SetScreenMetrics(setup, width, height);
  } else {
    WriteSetupOptions(setup);
  }
  WriteGameRules(options, setup.optionsPath);

  pebbl_pop_dialog();
  SetPointerMode(r.pointer, setup.useSystemPointer);
  std::puts("options: saved");
  if (TakeOptionsWriteFailure())
    TellNotSaved(r.setup, r.localisation, "{{settingsnotsaved}}", setup.optionsPath);
  return changed;
}

// Yes / no over the dialog; true for yes.
bool Confirm(const OptionsDialogRecords& r, const vxl::StringValue& question) {
  const int answer = AskQuery(r.pointer, r.query, question, -1, kMessageAlpha, 1);
  TickFrameTimer(FrameTimer());
  return answer == 1;
}

// Closes every dialog the options opened, the display dialog too. The
// pointer stays as the display dialog switched it, as with the exit button.
int LeaveWithoutSaving(const TOptionsRun& run) {
  while (pebbl_dialog_count() > run.baseDialogs) pebbl_pop_dialog();
  std::puts("options: left without saving");
  return 0;
}

// Escape pressed since the last frame. Held down from before the dialog
// opened it counts only once released and pressed again.
bool EscapePressed(TOptionsRun& run) {
  const int down = vxl::Key(vxl::kKeyEscape) != 0 ? 1 : 0;
  // A press seen in the key state, or one so short that only its event is left.
  const bool pressed = (down && !run.escapeDown) || vxl::KeyPressed(vxl::kKeyEscape) != 0;
  run.escapeDown = down;
  return pressed;
}

int RestoreDefaults(const OptionsDialogRecords& r) {
  TSetup& setup = r.setup;
  TUserOptions& options = r.options;
  TakeOptionsWriteFailure();  // only these writes count below
  const int changed = RestoreDefaultOptions(setup);
  options.allowWeaponry = 1;
  options.movementSystem = 0;
  options.leagueGames = options.minLeagueGames;
  options.allowUndoInLeague = 0;
  const int syncChanged = options.verticalSync != 1 ? 1 : 0;
  options.verticalSync = 1;
  WriteSetupOptions(setup);
  WriteGameRules(options, setup.optionsPath);
  pebbl_pop_dialog();
  // The restored pointer choice shows at once, as after a save; otherwise a
  // pointer switched in the display dialog would stay against the setting.
  SetPointerMode(r.pointer, setup.useSystemPointer);
  std::puts("options: defaults restored");
  if (TakeOptionsWriteFailure())
    TellNotSaved(r.setup, r.localisation, "{{settingsnotsaved}}", setup.optionsPath);
  return changed | syncChanged;
}

int DisplayDialogFrame(const OptionsDialogRecords& r, TOptionsRun& run) {
  if (pebbl_get(kSystemPointer, "CLICKED") != 0) {
    SetPointerMode(r.pointer, WidgetInt(kSystemPointer, "SELECT") != 0 ? 1 : 0);
    return kOptionsContinue;
  }
  if (pebbl_get(kBack, "CLICKED") == 0) return kOptionsContinue;
  const int selected = WidgetInt(kSizesList, "SELECT");
  // A read-only list cannot be picked from: with the current size missing
  // from it, asking for a pick would keep the dialog open for good.
  const int readOnly = WidgetInt(kSizesList, "READONLY") != 0;
  if (selected < 0 && !readOnly) {
    ShowOptionsMessage(r, r.view.resolutionMissingMessage);
    return kOptionsContinue;
  }
  if (selected >= 0) run.sizeIndex = selected;
  run.systemPointer = WidgetInt(kSystemPointer, "SELECT") != 0 ? 1 : 0;
  run.verticalSync = WidgetInt(kVerticalSync, "SELECT") != 0 ? 1 : 0;
  run.fullScreen = WidgetInt(kFullScreen, "SELECT") != 0 ? 1 : 0;
  pebbl_pop_dialog();
  run.displayOpen = 0;
  return kOptionsContinue;
}

}  // namespace

// ---- texts, initialiser, release ---------------------------------------------------------

void LoadOptionsDialogTexts(const OptionsDialogRecords& r) {
  const TUserOptions& options = r.options;
  TOptionsView& view = r.view;
  TLocalisation& loc = r.localisation;
  auto word = [&loc](const char* text) { return Localise(loc, text); };
  PrepareNameSlots(view, r.setup.nameSlots);

  // The strip's text: per tab, in the order of the kOptionsTab numbers, the
  // caption and the ids of the widgets on its page. The captions are
  // localised one by one: a word holding "," or "|" cannot reach the ids then.
  auto page = [](vxl::StringValue caption, std::initializer_list<const char*> ids) {
    for (const char* id : ids) caption += vxl::StringValue(",") + id;
    return caption;
  };
  vxl::StringValue pages[kOptionsTabCount];
  pages[kOptionsTabGeneral] = page(word("{{general}}"), {kMusicLabel, kMusicSlider, kEffectsLabel,
                                                         kEffectsSlider, kUpload, kDisplay});
  pages[kOptionsTabGame] = page(
      word("{{game}}"), {kLeagueLabel, kLeagueField, kWeaponry, kLeagueUndo, kMovementLabel,
                          kMovementRadio});
  pages[kOptionsTabNames] = page(word("{{names}}"), {kNamesLabel});
  for (int k = 0; k < NameSlotCount(view); ++k) {
    pages[kOptionsTabNames] += "," + view.nameLabelIds[k] + "," + view.nameFieldIds[k];
  }
  pages[kOptionsTabSave] = page(word("{{save}}"), {kSave, kRestore, kDiscard});
  view.tabText = pages[0];
  for (int tab = 1; tab < kOptionsTabCount; ++tab) view.tabText += "|" + pages[tab];

  view.musicVolumeText = word("{{musicvolume}}");
  view.effectsVolumeText = word("{{sfxvolume}}");
  view.uploadText = " " + word("{{uploaddata}}");
  view.displayOptionsText = word("{{displayoptions}}");
  view.leagueGamesText = word("{{numleaguegames}}");
  view.weaponryText = " " + word("{{allowweaponary}}");
  view.leagueUndoText = " " + word("{{leagueundo}}");
  view.movementText = word("{{movementsystems}}");
  view.radioText = word("{{original}}") + "|" + word("{{diagonal}}") + "|" + word("{{extended}}");
  view.playerNamesText = word("{{playernames}}");
  view.saveText = word("{{saveandexit}}");
  view.restoreText = word("{{restoretodefault}}");
  view.discardText = word("{{exitwithoutsaving}}");
  view.resolutionsText = word("{{screenresolutions}}");
  view.fullScreenText = " " + word("{{usefullscreen}}");
  view.systemPointerText = " " + word("{{usesystempointer}}");
  view.verticalSyncText = " " + word("{{verticalsync}}");
  view.backText = word("{{back}}");

  view.nameMissingMessage = word("{{oneormorenamesismissing}}");
  view.movementMissingMessage = word("{{mustselectmovementsystem}}");
  view.resolutionMissingMessage = word("{{mustselectscreenresolution}}");
  view.nameLengthMessage = word("{{lengthofnameisinvalid}}.  {{itshouldbe}} ") +
                           options.minNameLength + " - " + options.maxNameLength;
  view.restoreQuestion = word("{{reallyrestoredefaults}}");
  view.leagueGamesMessage = word("{{numleaguegamesshouldbe}}.  {{itshouldbe}} ") +
                            options.minLeagueGames + " - " + options.maxLeagueGames;
}

int InitOptionsView(const OptionsDialogRecords& r) {
  TOptionsView& view = r.view;
  view.screenWidth = r.setup.screenWidth;
  view.screenHeight = r.setup.screenHeight;
  if (view.tabText.empty()) {
    // Texts never fetched: without the tab strip's text the save tab, the
    // only way out of the dialog, would not exist.
    LoadOptionsDialogTexts(r);
  } else if (NameSlotCount(view) != std::max(r.setup.nameSlots, 0)) {
    PrepareNameSlots(view, r.setup.nameSlots);
  }
  return 1;
}

void ReleaseOptionLists(const OptionsDialogRecords& r) {
  TOptionsView& view = r.view;
  view.editedNames.Redimension(0);
  view.nameLabelIds.Redimension(0);
  view.nameFieldIds.Redimension(0);
  view.nameLabelTexts.Redimension(0);
}

// ---- pieces ------------------------------------------------------------------------------

vxl::StringValue ScreenModeItems(const TSetup& setup) {
  vxl::StringValue items;
  for (int i = 0; i < setup.screenModes.Count(); ++i) {
    const ScreenMode& mode = setup.screenModes[i];
    if (i > 0) items += "|";
    items += vxl::StringValue(mode.width) + " x " + mode.height;
  }
  return items;
}

int ScreenModeIndex(const TSetup& setup, int width, int height) {
  for (int i = 0; i < setup.screenModes.Count(); ++i) {
    const ScreenMode& mode = setup.screenModes[i];
    if (mode.width == width && mode.height == height) return i;
  }
  return -1;
}

vxl::StringValue CleanedName(const vxl::StringValue& name, int maxLength) {
  vxl::StringValue cleaned = name;
  for (int i = 0; i < cleaned.length(); ++i) {
    if (cleaned[i] < 32) cleaned.data()[i] = ' ';
  }
  cleaned.Truncate(std::max(maxLength, 0));
  return cleaned;
}

// ---- the dialog ---------------------------------------------------------------------------

void OpenOptionsDialog(const OptionsDialogRecords& r, TOptionsRun& run) {
  TSetup& setup = r.setup;
  TOptionsView& view = r.view;
  UseFixedFont(setup, 0);

  // The names as stored, one per slot.
  for (int k = 0; k < view.editedNames.Count(); ++k) {
    view.editedNames[k] = StoredPlayerName(setup, k);
  }
  run = TOptionsRun();
  run.baseDialogs = pebbl_dialog_count();
  run.sizeIndex = ScreenModeIndex(setup, setup.screenWidth, setup.screenHeight);
  run.systemPointer = setup.useSystemPointer;
  run.verticalSync = r.options.verticalSync;
  run.fullScreen = setup.fullScreen;
  run.currentTab = kOptionsTabGeneral;
  run.escapeDown = vxl::Key(vxl::kKeyEscape) != 0 ? 1 : 0;
  vxl::KeyPressed(vxl::kKeyEscape);  // a press from before the dialog is no answer to it

  BuildMainDialog(r);
  ResetPointer(r.pointer, -1, -1, 0);
  TickFrameTimer(FrameTimer());
}

void OpenDisplayDialog(const OptionsDialogRecords& r, TOptionsRun& run) {
  const TOptionsView& view = r.view;
  const TSetup& setup = r.setup;
  int sw = 0, sh = 0;
  DialogSize(view, &sw, &sh);
  const int w = sw - 20;

  pebbl_push_dialog(0, 0, sw - 16, sh - 64, 1);
  pebbl_set("", "TEXT", view.displayOptionsText);
  pebbl_widget(kSizesLabel, view.resolutionsText, w, 0);
  pebbl_list(kSizesList, ScreenModeItems(setup), w, 0);
  SetInt(kSizesList, "SELECT", run.sizeIndex);
  SetInt(kSizesList, "READONLY", setup.screenModes.Count() < 2 ? 1 : 0);
  pebbl_checkbox(kFullScreen, view.fullScreenText, w, 0);
  SetInt(kFullScreen, "SELECT", run.fullScreen);
  pebbl_set(kFullScreen, "READONLY", "0");
  pebbl_checkbox(kSystemPointer, view.systemPointerText, w, 0);
  SetInt(kSystemPointer, "SELECT", run.systemPointer);
  pebbl_set(kSystemPointer, "READONLY", "0");
  pebbl_checkbox(kVerticalSync, view.verticalSyncText, w, 0);
  SetInt(kVerticalSync, "SELECT", run.verticalSync);
  pebbl_set(kVerticalSync, "READONLY", "0");
  pebbl_button(kBack, view.backText, w, 0);

  // The list takes the height the other widgets leave. Their heights are
  // known once the dialog has been laid out: one pass without input, drawn
  // into the frame to come, where the full-screen main dialog covers it.
  pebbl_lay_out();
  int fw = 0, fh = 0;
  vxl::GlyphSize(&fw, &fh);
  const int rest = (sh - 64) - std::max(pebbl_control_height(), fh) -
                   WidgetInt(kSizesLabel, "HEIGHT") - WidgetInt(kFullScreen, "HEIGHT") -
                   WidgetInt(kSystemPointer, "HEIGHT") - WidgetInt(kVerticalSync, "HEIGHT") -
                   WidgetInt(kBack, "HEIGHT");
  SetInt(kSizesList, "HEIGHT", rest);
  run.displayOpen = 1;
}

int OptionsDialogFrame(const OptionsDialogRecords& r, TOptionsRun& run) {
  DrawFrame(r);

  // Escape always leaves without saving, whatever tab or check is showing.
  if (EscapePressed(run)) return LeaveWithoutSaving(run);

  if (run.displayOpen) return DisplayDialogFrame(r, run);

  const int strip = WidgetInt(kTab, "SELECT");
  if (strip == run.currentTab) {
    if (run.currentTab == kOptionsTabGeneral) {
      if (pebbl_get(kMusicSlider, "CLICKED") != 0) {
        // A preview: the stored volume changes only with a save.
        vxl::MusicVolume(vxl::ToFloat(WidgetText(kMusicSlider)));
      } else if (pebbl_get(kDisplay, "CLICKED") != 0) {
        OpenDisplayDialog(r, run);
      }
    } else if (run.currentTab == kOptionsTabSave) {
      if (pebbl_get(kSave, "CLICKED") != 0) {
        // The save tab is reachable with a faulty tab behind it (so that
        // leaving without saving always is): saving checks them all and
        // sends the player back to the first faulty one.
        for (const int tab : {kOptionsTabGame, kOptionsTabNames}) {
          const vxl::StringValue error = CheckTab(r, tab);
          if (error.empty()) continue;
          run.currentTab = tab;
          pebbl_select_tab(kTab, tab);
          DrawFrame(r);
          ShowOptionsMessage(r, error);
          return kOptionsContinue;
        }
        return SaveAndExit(r, run);
      }
      if (pebbl_get(kRestore, "CLICKED") != 0) {
        if (Confirm(r, r.view.restoreQuestion)) return RestoreDefaults(r);
        return kOptionsContinue;
      }
      if (pebbl_get(kDiscard, "CLICKED") != 0) return LeaveWithoutSaving(run);
    }
    return kOptionsContinue;
  }

  const vxl::StringValue error =
      strip == kOptionsTabSave ? vxl::StringValue() : CheckTab(r, run.currentTab);
  if (error.empty()) {
    run.currentTab = strip;
    return kOptionsContinue;
  }
  pebbl_select_tab(kTab, run.currentTab);
  DrawFrame(r);
  ShowOptionsMessage(r, error);
  return kOptionsContinue;
}

int RunOptionsDialog(const OptionsDialogRecords& r) {
  TOptionsRun run;
  OpenOptionsDialog(r, run);
  for (;;) {
    const int result = OptionsDialogFrame(r, run);
    if (result != kOptionsContinue) return result;
  }
}

}  // namespace quarx
