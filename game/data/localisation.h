// The game's words: every text on screen is a template that names its words
// by key in double braces ("{{startgame}}"), and TLocalisation turns it into
// the shown text with the words of the language loaded from Language.INI.
//
// Screens fetch their texts once, when the language is loaded, and keep the
// results; nothing here is called while a frame is drawn.
#pragma once

#include <type_traits>

#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

// One loaded word.
struct TLanguageWord {
  vxl::StringValue key;
  vxl::StringValue word;
};

struct TLocalisation {
  int active = 0;                    // keys are replaced only while this is odd
  vxl::StringValue languageCode;     // lower case, "en"
  vxl::StringValue languageVersion;  // "VERSION" of the "SUPPORTED" section
  vxl::StringValue languageAuthor;   // "AUTHOR" of the "SUPPORTED" section
  // The templates whose lookup is in progress, outermost first; empty between
  // lookups.
  vxl::ArrayValue<vxl::StringValue> expanding;
  // Sorted by key, byte-wise (unsigned, so "Z" < "a" < "\xE9"); keys unique.
  vxl::ArrayValue<TLanguageWord> words;
};

// What one lookup may cost. Words may use further keys, so a few words that
// each use the next one twice would otherwise double the work per level and
// hang the start-up; beyond any of these the lookup gives "* ERROR *".
constexpr int kMaxLocaliseDepth = 16;         // templates in progress at once
constexpr int kMaxLocalisedLength = 65536;    // bytes of a result (or the template's own length)
constexpr int kLocaliseWorkBudget = 1 << 20;  // bytes words add to scan and insert, all levels
// A language file never lists more keys than this (a damaged COUNT must not
// keep the loader busy for billions of look-ups).
constexpr int kMaxLanguageKeys = 65536;

// ---- set-up and loading ----------------------------------------------------------------
// Empties the words and the lookups in progress, sets `active` to the mode and
// the code, version and author to empty texts. The start-up passes 1. Returns 1.
int InitLocalisation(TLocalisation& loc, int mode);

// Loads the words of language `code` (lower-cased first) from the language
// file at `path`: the keys listed under "KEYS" ("COUNT", then "0", "1", ...),
// each with its non-empty word from the language's section; keys the section
// holds but "KEYS" does not list are ignored. Also stores the code and the
// "VERSION" and "AUTHOR" of "SUPPORTED".
//  - a missing or empty file, or one that lists no keys: nothing changes, 0;
//  - keys listed: the previous words are replaced, and 1 comes back when at
//    least one word was found (else 0, and no words are left).
// Opens and closes the INI document itself.
int LoadLanguage(TLocalisation& loc, const vxl::StringValue& path, const vxl::StringValue& code);

// Adds one word, keeping the order. A key already present keeps its first
// word: returns 0 then, 1 when added.
int AddWord(TLocalisation& loc, const vxl::StringValue& key, const vxl::StringValue& word);

// ---- lookup -------------------------------------------------------------------------------
// The shown text for a template. With `active` even the template comes back
// unchanged. Otherwise every "{{key}}" is replaced, innermost first:
//  - "docs", "what", "id", "device", "compiled" (any case) by the platform
//    information "DOCUMENTS", "" (the platform code), "ID", "DEVICE" and
//    "COMPILED", as they are;
//  - any other key (case matters) by its word, itself localised, or by
//    "NOT_FOUND" when the language lacks it.
// An inserted value is not scanned again and an unclosed "{{" stays. A "}}"
// with no open "{{" makes the whole result the localised word under the empty
// key, or "NOT_FOUND". A template that comes back to itself through its words,
// or that goes beyond the limits above, gives "* ERROR *" at that point; the
// outer text keeps the rest. Every lookup leaves `expanding` as it found it.
vxl::StringValue Localise(TLocalisation& loc, const vxl::StringValue& templateText);

// ---- the loaded language --------------------------------------------------------------
vxl::StringValue LanguageCode(const TLocalisation& loc);
vxl::StringValue LanguageVersion(const TLocalisation& loc);
vxl::StringValue LanguageAuthor(const TLocalisation& loc);

}  // namespace quarx

// Two strings and nothing that points into the record: the word table may
// grow by moving its block.
template <>
struct vxl::IsRelocatable<quarx::TLanguageWord> : std::true_type {};
