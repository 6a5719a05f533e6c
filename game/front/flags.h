// TFlags: the built-in tables of countries and languages, the country flags
// (one picture per country, from "Media/flags.sbx") and what the language
// selection needs beside them. The hiscore screens show the flags too.
//
// The tables are built once at start-up. A flag's picture is loaded when a
// screen first shows it (the language selection its country's flag, a
// hiscore table the flags of its rows), loaded again when a screen-mode
// change released it, and freed at shut-down: a start that shows no flag
// holds none.
#pragma once

#include <type_traits>

#include "runtime/core/array_value.h"
#include "runtime/core/datalist.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct TFlagCountry {
  vxl::StringValue code;                            // two capital letters
  vxl::StringValue nativeName;                      // "Bundesrepublik Deutschland", ISO 8859-1
  vxl::ArrayValue<vxl::StringValue> languageCodes;  // "cy", "en", ... (may be empty)
  int flagSprite = -1;                              // runtime sprite slot, -1 = no flag
  int flagTried = 0;  // 1 once a load was tried, so a missing flag is not retried every frame
};

struct TFlagLanguage {
  vxl::StringValue code;        // two lower-case letters
  vxl::StringValue nativeName;  // "Deutsch", "français", ...
  vxl::StringValue spare1;      // kept empty
  vxl::StringValue spare2;
};

struct TFlags {
  int screenWidth = 0;  // taken when the selection starts
  int screenHeight = 0;
  vxl::ArrayValue<TFlagCountry> countries;   // sorted by code
  vxl::ArrayValue<TFlagLanguage> languages;  // every known language, sorted by code
  vxl::ArrayValue<TFlagLanguage> supported;  // what the language file offers, file order
  int flagWidth = -1;                        // size of the first flag loaded; -1 until then
  int flagHeight = -1;
  vxl::StringValue chosenLanguage;  // a code taken without the dialog
  vxl::StringValue languageFolder;  // "Media/" + that code + "/"
  vxl::StringValue countryCode;
  vxl::StringValue mediaFolder = "Media/";
  vxl::StringValue languageFile = "Media/Language.INI";
  vxl::StringValue flagArchive = "Media/flags.sbx";
  // Widget ids of the selection dialog.
  vxl::StringValue supportedId = "suppLang";     // "supported languages" caption
  vxl::StringValue listId = "langlist";          // the list of languages
  vxl::StringValue dontShowId = "dontShow";      // "don't show again" check box
  vxl::StringValue finishedId = "finished";      // takes the chosen language
  vxl::StringValue backId = "back";              // leaves without a change
  vxl::StringValue flagButtonId = "flagButton";  // the player's country's flag
  vxl::StringValue descriptionId = "cDesc";      // that country's own name
  // Where the choice is kept in the options file.
  vxl::StringValue optionsSection = "LANGUAGECOUNTRY";
  vxl::StringValue languageKey = "CONTLANG";
  vxl::StringValue dontShowKey = "DONTSHOW";
  // The encyclopedia question, localised with every language loaded.
  vxl::StringValue visitText = "{{wanttovisitwebsite4}}";
  vxl::StringValue queryTitle = "{{query}}";
  // The program that opens a web page; empty for the desktop's own browser
  // (tests put a recording script here).
  vxl::StringValue browserPath;
};

// ---- the built-in tables (country_table.cpp, language_table.cpp) -------------------
// Countries: code, name, language codes, "" after the codes; "" code ends it.
vxl::DataList CountryTableData();
// Languages: code, name; "" code ends it.
vxl::DataList LanguageTableData();

// ---- life cycle ---------------------------------------------------------------------
// Start-up: 0 when the language file does not exist. Otherwise reads both
// tables in order, sorts them by code, sets the flag size to -1 and every
// flag to none; 1.
int InitFlags(TFlags& flags);
// Opens the flag archive and loads code + ".png" for every country into a
// free sprite slot of its own; a flag that does not load leaves the country
// without one (-1), so no slot is ever shared. The first flag loaded sets
// the flag size. Flags loaded before are freed first. Returns the number of
// flags loaded.
int LoadFlags(TFlags& flags);
// The flag size: the size of the first flag, in code order, that loads (what
// LoadFlags would set), loading that one flag when no flag was loaded yet.
// Leaves -1 when none loads. Returns 1 when the size is known.
int EnsureFlagSize(TFlags& flags);
// The sprite slot of a country's flag, loading the picture when it is not
// loaded yet (or a screen-mode change released it); -1 for an unknown
// country or one whose flag does not load (tried once only).
int FlagSpriteFor(TFlags& flags, const vxl::StringValue& countryCode);
// Loads the flags again whose slot lost its picture (a screen-mode change
// that released the sprites); nothing when the loaded flags are whole or
// none was loaded. Returns 1 when it reloaded.
int ReloadFlagsIfReleased(TFlags& flags);
// Frees every flag sprite.
void ReleaseFlags(TFlags& flags);

// ---- lookups ------------------------------------------------------------------------
// Index in `countries` / `languages`, -1 when absent.
int CountryIndex(const TFlags& flags, const vxl::StringValue& code);
int LanguageIndex(const TFlags& flags, const vxl::StringValue& code);
// The language's own name, "" when the code is unknown.
vxl::StringValue LanguageNativeName(const TFlags& flags, const vxl::StringValue& code);
// The language of a shipped language's home country ("de" for "DE", "it", "fr",
// "es" likewise), "en" for every other country.
vxl::StringValue UsualLanguage(const vxl::StringValue& countryCode);
// The row in `supported` of the country's usual language, 0 when it is not
// supported.
int SupportedIndexFor(const TFlags& flags, const vxl::StringValue& countryCode);
// The runtime sprite slot of a country's flag, -1 for an unknown country or
// one without a flag loaded (no load is tried: see FlagSpriteFor).
int FlagSpriteOf(const TFlags& flags, const vxl::StringValue& countryCode);

}  // namespace quarx

template <>
struct vxl::IsRelocatable<quarx::TFlagCountry> : std::true_type {};
template <>
struct vxl::IsRelocatable<quarx::TFlagLanguage> : std::true_type {};
