// The language selection dialog and its frame loop.
#include "game/front/language_selection.h"

#include <algorithm>
#include <cstdio>

#include "game/data/hiscore_service.h"
#include "game/data/localisation.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/data/options.h"
#include "game/ui/dialogs.h"
#include "game/ui/pointer.h"
#include "game/ui/frame_timer.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/core/ini.h"
#include "runtime/core/platform.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/font.h"
#include "runtime/net/browser.h"

namespace quarx {
namespace {

// A damaged "COUNT" must not keep the start-up busy reading billions of keys.
constexpr int kMostSupportedLanguages = 1000;

void UseSmallFont(const TSetup& setup) {
  // At the first start the media lists are still empty; fixed font 0 is then
  // the runtime's own font 0.
  if (setup.fixedFonts.Count() > 0) {
    UseFixedFont(setup, 0);
  } else {
    vxl::SetFont(0);
  }
}

int FontHeight() {
  int width = 0, height = 0;
  vxl::GlyphSize(&width, &height);
  return height;
}

// What comes with every language loaded: the set-up's record of it and its
// error texts, the query dialog's words and the encyclopedia question.
void TakeLanguage(const LanguageSelectionRecords& r, const vxl::StringValue& code) {
  TFlags& flags = r.flags;
  TSetup& setup = r.setup;
  setup.languagePath = flags.languageFile;
  setup.languageCode = vxl::Lower(code);
  setup.countryCode = flags.countryCode;
  FetchMediaErrorTexts(setup, r.localisation);
  LoadQueryTexts(r.query, r.localisation);
  flags.visitText = Localise(r.localisation, "{{wanttovisitwebsite4}}");
  flags.queryTitle = r.query.queryTitle;

  // Names that read well in the language for the slots the player never named.
  vxl::ArrayValue<vxl::StringValue> names;
  for (int n = 1; n <= setup.nameSlots; ++n) {
    const vxl::StringValue word =
        Localise(r.localisation, "{{defaultname" + vxl::StringValue(n) + "}}");
    names.Push(word == "NOT_FOUND" ? vxl::StringValue() : StoredNameFromFile(word));
  }
  SetDefaultNames(setup, names);
}

// The words of the open dialog, in the language just loaded.
void LabelDialog(const LanguageSelectionRecords& r, int backOffered) {
  const TFlags& flags = r.flags;
  pebbl_set("", "TEXT", Localise(r.localisation, "{{selectyourlanguage}}"));
  pebbl_set(flags.supportedId, "TEXT", Localise(r.localisation, "{{supportedlanguages}}"));
  pebbl_set(flags.dontShowId, "TEXT", Localise(r.localisation, " {{dontshow}}"));
  if (backOffered) pebbl_set(flags.backId, "TEXT", Localise(r.localisation, "{{back}}"));
  pebbl_set(flags.finishedId, "TEXT", Localise(r.localisation, "{{finish}}"));
}

// Loads supported language `row`; 0 (and nothing else changes) when it does
// not load.
int SwitchTo(const LanguageSelectionRecords& r, int row, int backOffered, bool dialogOpen) {
  TFlags& flags = r.flags;
  if (row < 0 || row >= flags.supported.Count()) return 0;
  const vxl::StringValue code = flags.supported[row].code;
  if (!LoadLanguage(r.localisation, flags.languageFile, code)) return 0;
  TakeLanguage(r, code);
  if (dialogOpen) LabelDialog(r, backOffered);
  return 1;
}

void BuildDialog(const LanguageSelectionRecords& r, int countryIndex,
                 const vxl::StringValue& listText, int backOffered) {
  const TFlags& flags = r.flags;
  const int sw = flags.screenWidth, sh = flags.screenHeight;
  const int fh = FontHeight();
  pebbl_push_dialog(0, 0, sw, sh, 0);
  pebbl_set("", "TEXT", Localise(r.localisation, "{{selectyourlanguage}}"));

  // A country without a flag (or an unknown one) shows a plain button:
  // "SPR_B-1" would name no picture.
  const int flagSprite = countryIndex >= 0 ? flags.countries[countryIndex].flagSprite : -1;
  const int flagHeight = std::max(flags.flagHeight, 0);
  pebbl_button(flags.flagButtonId,
               flagSprite >= 0 ? vxl::StringValue("SPR_B") + vxl::StringValue(flagSprite)
                               : vxl::StringValue(),
               0, flagHeight);
  pebbl_set(flags.flagButtonId, "ALIGN", "0");
  pebbl_spacer(1000, 0);
  pebbl_text(flags.descriptionId,
             countryIndex >= 0 ? flags.countries[countryIndex].nativeName : vxl::StringValue(),
             sw - 6, 2 * fh);
  pebbl_set(flags.descriptionId, "READONLY", "1");
  pebbl_widget(flags.supportedId, Localise(r.localisation, "{{supportedlanguages}}"), sw - 6, 32);
  pebbl_list(flags.listId, listText, sw - 6, 0);
  pebbl_checkbox(flags.dontShowId, Localise(r.localisation, " {{dontshow}}"), sw - 6, 32);
  pebbl_set(flags.dontShowId, "SELECT", "1");
  if (backOffered) {
    pebbl_button(flags.backId, Localise(r.localisation, "{{back}}"), sw / 2 - 6, 32);
    pebbl_button(flags.finishedId, Localise(r.localisation, "{{finish}}"), sw / 2 - 6, 32);
  } else {
    pebbl_button(flags.finishedId, Localise(r.localisation, "{{finish}}"), sw - 6, 32);
  }

  // The list takes whatever height the rest leaves; the others' heights are
  // known once they have been laid out.
  pebbl_show(0);
  auto height = [](const vxl::StringValue& id) {
    return static_cast<int>(pebbl_get(id, "HEIGHT"));
  };
  int buttons = height(flags.finishedId);
  if (backOffered) buttons = std::max(buttons, height(flags.backId));
  const int listHeight = sh - (buttons + height(flags.flagButtonId) +
                               std::max(pebbl_control_height(), fh) + height(flags.descriptionId) +
                               height(flags.supportedId) + height(flags.dontShowId) + 26);
  pebbl_set(flags.listId, "HEIGHT", vxl::StringValue(listHeight));
}

void OfferEncyclopedia(const LanguageSelectionRecords& r, int countryIndex, int row) {
  TFlags& flags = r.flags;
  if (countryIndex < 0 || row < 0 || row >= flags.supported.Count()) return;
  if (AskQuery(r.pointer, r.query, flags.visitText, -1, -1.0, 2) != 1) return;
  const vxl::StringValue address =
      EncyclopediaAddress(flags.supported[row].code, flags.countries[countryIndex].nativeName);
  // The browser runs beside the game; a launch that fails changes nothing.
  if (flags.browserPath.empty()) {
    vxl::OpenWebPage(address);
  } else {
    vxl::LaunchWebBrowser(flags.browserPath.c_str(), address);
  }
}

}  // namespace

vxl::StringValue ReadSupportedLanguages(TFlags& flags) {
  flags.supported.Redimension(0);
  vxl::OpenIni(flags.languageFile);
  const int count =
      std::clamp(vxl::ToInt(vxl::GetIni("SUPPORTED", "COUNT", "0")), 0, kMostSupportedLanguages);
  vxl::StringValue listText;
  for (int i = 0; i < count; ++i) {
    TFlagLanguage language;
    language.code = vxl::GetIni("SUPPORTED", vxl::StringValue(i), "");
    if (language.code.empty()) continue;
    language.nativeName = LanguageNativeName(flags, language.code);
    // A code the table lacks would make an empty, unreadable row.
    if (language.nativeName.empty()) language.nativeName = language.code;
    if (flags.supported.Count() > 0) listText = listText + "|";
    listText = listText + language.nativeName;
    flags.supported.Push(std::move(language));
  }
  vxl::CloseIni();
  return listText;
}

vxl::StringValue EncyclopediaAddress(const vxl::StringValue& languageCode,
                                     const vxl::StringValue& nativeName) {
  return vxl::StringValue("http://") + languageCode + ".wikipedia.org/wiki/" +
         vxl::UrlEncode(nativeName);
}

int OpenLanguageSelection(const LanguageSelectionRecords& r, int backOffered) {
  TFlags& flags = r.flags;
  TSetup& setup = r.setup;
  TPointer& pointer = r.pointer;

  vxl::ScreenSize(&flags.screenWidth, &flags.screenHeight);
  UseSmallFont(setup);
  vxl::StringValue stored;
  int dontShow = 0;
  ReadLanguageChoice(setup, &stored, &dontShow);

  // The service's answer counts only when it names a country the table
  // knows; otherwise the locale's code stays.
  flags.countryCode = LookUpCountry(setup, setup.internetReachable);
  if (CountryIndex(flags, flags.countryCode) < 0) {
    flags.countryCode = vxl::Upper(vxl::PlatformInfo("LOCALE"));
  }
  const int countryIndex = CountryIndex(flags, flags.countryCode);

  // A stored choice skips the dialog, but only when it still loads: a code
  // edited by hand, or a language since dropped from the file, would leave
  // every text "NOT_FOUND".
  const vxl::StringValue storedCode = vxl::Lower(stored);
  if (!storedCode.empty() && dontShow == 1 && LanguageIndex(flags, storedCode) >= 0 &&
      LoadLanguage(r.localisation, flags.languageFile, storedCode)) {
    flags.chosenLanguage = storedCode;
    flags.languageFolder = flags.mediaFolder + storedCode + "/";
    TakeLanguage(r, storedCode);
    std::printf("language selection: skipped\n");
    std::fflush(stdout);
    return kLanguageChosen;
  }

  // The dialog's clock starts once the start-up's last logo has had its
  // second.
  vxl::RunStepBeforeShow();
  // An unknown country (an offline locale the table lacks) still gets the
  // dialog, with no flag and the usual language "en".
  const vxl::StringValue listText = ReadSupportedLanguages(flags);
  if (flags.supported.Count() == 0) return kLanguageFailed;
  // The dialog shows one flag, the player's country's, at the size of the
  // first flag; the others load when a screen shows them. Flags loaded
  // before are loaded afresh, as a changed flag archive would want.
  ReleaseFlags(flags);
  EnsureFlagSize(flags);
  if (countryIndex >= 0) FlagSpriteFor(flags, flags.countries[countryIndex].code);
  const int preselected = SupportedIndexFor(flags, flags.countryCode);
  if (!SwitchTo(r, preselected, backOffered, false)) return kLanguageFailed;

  BuildDialog(r, countryIndex, listText, backOffered);
  pebbl_set(flags.listId, "SELECT", vxl::StringValue(preselected));
  pebbl_set(flags.listId, "SCROLL", vxl::StringValue(preselected));
  if (pointer.ownSprite >= 0) SetPointerSprite(pointer, SpriteSlotId(pointer.ownSprite), -1);
  ResetPointer(pointer, -1, -1, 1);
  TickFrameTimer(FrameTimer());
  std::printf("language selection: dialog\n");
  std::fflush(stdout);
  return kLanguageDialogOpen;
}

int LanguageSelectionFrame(const LanguageSelectionRecords& r, int backOffered) {
  TFlags& flags = r.flags;
  TSetup& setup = r.setup;
  TPointer& pointer = r.pointer;
  UseSmallFont(setup);
  pebbl_show(0);
  DrawPointer(pointer);
  vxl::ShowScreen();
  UpdatePointer(pointer);
  TickFrameTimer(FrameTimer());

  const int row = static_cast<int>(pebbl_get(flags.listId, "SELECT"));
  if (pebbl_get(flags.finishedId, "CLICKED") != 0) {
    if (row >= 0 && SwitchTo(r, row, backOffered, true)) return row;
  } else if (pebbl_get(flags.listId, "CLICKED") != 0) {
    if (row >= 0) SwitchTo(r, row, backOffered, true);
  } else if (backOffered && pebbl_get(flags.backId, "CLICKED") != 0) {
    pebbl_pop_dialog();
    std::printf("language selection: back\n");
    std::fflush(stdout);
    return kLanguageLeftBack;
  } else if (pebbl_get(flags.flagButtonId, "CLICKED") != 0) {
    if (row >= 0) OfferEncyclopedia(r, CountryIndex(flags, flags.countryCode), row);
  }
  return kLanguageStillOpen;
}

int RunLanguageSelection(const LanguageSelectionRecords& r, int backOffered) {
  const int opened = OpenLanguageSelection(r, backOffered);
  if (opened != kLanguageDialogOpen) return opened;
  TFlags& flags = r.flags;
  TSetup& setup = r.setup;
  int chosen = kLanguageStillOpen;
  while ((chosen = LanguageSelectionFrame(r, backOffered)) == kLanguageStillOpen) {
  }
  if (chosen == kLanguageLeftBack) return kLanguageBack;

  const vxl::StringValue code = flags.supported[chosen].code;
  flags.chosenLanguage = code;
  flags.languageFolder = flags.mediaFolder + code + "/";
  TakeOptionsWriteFailure();
  WriteLanguageChoice(setup, code, pebbl_get(flags.dontShowId, "SELECT") != 0 ? 1 : 0);
  pebbl_pop_dialog();
  if (TakeOptionsWriteFailure())
    TellNotSaved(r.setup, r.localisation, "{{settingsnotsaved}}", setup.optionsPath);
  std::printf("language selection: chosen %s\n", code.c_str());
  std::fflush(stdout);
  return kLanguageChosen;
}

}  // namespace quarx
