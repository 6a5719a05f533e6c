// The language selection: at the first start (and whenever the user asked to
// be asked again) a full-screen dialog with the user's country flag and name,
// the languages the language file supports with the country's usual language
// preselected, and a "do not ask again" box. Choosing a row loads that
// language at once and the dialog redraws in it; the choice is stored in the
// options file so later starts skip the dialog.
#pragma once

#include "game/front/flags.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct TLocalisation;
struct TPointer;
struct TQuery;
struct TSetup;

// The records the selection works on: the flags and the language table, the
// set-up (file, code, country, error texts), the loaded texts, the pointer and
// the query dialog's texts, which it fetches in the chosen language.
struct LanguageSelectionRecords {
  TFlags& flags;
  TSetup& setup;
  TLocalisation& localisation;
  TPointer& pointer;
  TQuery& query;
};

constexpr int kLanguageChosen = 1;
constexpr int kLanguageFailed = 0;
constexpr int kLanguageBack = -1;

// Runs the selection (with a "back" button when backOffered is non-zero).
//  1: a language is chosen and loaded; the set-up keeps its file, code and the
//     country, the set-up's error texts and the query dialog's texts are
//     fetched; with the dialog shown, "CONTLANG" and "DONTSHOW" are written.
//  0: no supported language could be loaded (nothing to show the game in).
// -1: left with "back"; nothing is written.
// The dialog is skipped when the options file holds a "CONTLANG" that the
// language table knows and that loads, with "DONTSHOW" 1. An unknown
// country still gets the dialog, without a flag and description.
int RunLanguageSelection(const LanguageSelectionRecords& r, int backOffered);

// The same in steps, for a caller that runs the frames itself:
// OpenLanguageSelection returns kLanguageDialogOpen when the dialog is open
// (otherwise what RunLanguageSelection would: the stored choice taken, or no
// language); then each LanguageSelectionFrame draws and shows one frame and
// returns kLanguageStillOpen, kLanguageLeftBack (the dialog is closed), or the
// row chosen with "finish" (loaded; the dialog stays open and nothing is
// written: RunLanguageSelection writes the choice and closes it).
constexpr int kLanguageDialogOpen = 2;
constexpr int kLanguageStillOpen = -2;
constexpr int kLanguageLeftBack = -3;
int OpenLanguageSelection(const LanguageSelectionRecords& r, int backOffered);
int LanguageSelectionFrame(const LanguageSelectionRecords& r, int backOffered);

// Reads the language file's "SUPPORTED" list into flags.supported (file
// order, empty codes skipped, each with its own name) and returns the names
// joined by "|".
vxl::StringValue ReadSupportedLanguages(TFlags& flags);

// The encyclopedia article on a country, in a language:
// "http://" + code + ".wikipedia.org/wiki/" + the URL-encoded name.
vxl::StringValue EncyclopediaAddress(const vxl::StringValue& languageCode,
                                     const vxl::StringValue& nativeName);

}  // namespace quarx
