// TFlags: the two built-in tables, the flag pictures and the lookups.
#include "game/front/flags.h"

#include <cstring>

#include "runtime/core/datalist.h"
#include "runtime/core/files.h"
#include "runtime/gfx/sprite.h"

namespace quarx {
namespace {

int CompareCodes(const vxl::StringValue& a, const vxl::StringValue& b) {
  return std::strcmp(a.c_str(), b.c_str());
}

void ReadCountries(TFlags& flags) {
  flags.countries.Redimension(0);
  vxl::Restore(CountryTableData());
  for (;;) {
    TFlagCountry country;
    country.code = vxl::ReadString();
    if (country.code.empty()) break;
    country.nativeName = vxl::ReadString();
    for (vxl::StringValue language = vxl::ReadString(); !language.empty();
         language = vxl::ReadString()) {
      country.languageCodes.Push(language);
    }
    country.flagSprite = -1;
    flags.countries.Push(std::move(country));
  }
  flags.countries.SortWith(
      [](const TFlagCountry& a, const TFlagCountry& b) { return CompareCodes(a.code, b.code); });
}

void ReadLanguages(TFlags& flags) {
  flags.languages.Redimension(0);
  vxl::Restore(LanguageTableData());
  for (;;) {
    TFlagLanguage language;
    language.code = vxl::ReadString();
    if (language.code.empty()) break;
    language.nativeName = vxl::ReadString();
    flags.languages.Push(std::move(language));
  }
  flags.languages.SortWith(
      [](const TFlagLanguage& a, const TFlagLanguage& b) { return CompareCodes(a.code, b.code); });
}

// Binary search over a table sorted by code; the first of equal codes.
template <class Row>
int FindCode(const vxl::ArrayValue<Row>& rows, const vxl::StringValue& code) {
  int lo = 0, hi = rows.Count();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (CompareCodes(rows[mid].code, code) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < rows.Count() && CompareCodes(rows[lo].code, code) == 0 ? lo : -1;
}

bool SlotHoldsPicture(int slot) {
  if (!vxl::IsValidSlot(slot)) return false;
  int width = 0, height = 0;
  vxl::SpriteSize(slot, &width, &height);
  return width > 0;
}

}  // namespace

int InitFlags(TFlags& flags) {
  if (!vxl::FileExists(flags.languageFile)) return 0;
  ReadCountries(flags);
  ReadLanguages(flags);
  flags.supported.Redimension(0);
  flags.flagWidth = -1;
  flags.flagHeight = -1;
  return 1;
}

namespace {

// Loads one country's flag into a free slot of its own, from the flag
// archive. A flag that does not load leaves the country without one (-1):
// its empty slot goes to the next free-slot search, so keeping its number
// would show somebody else's picture. The archive must be set.
int LoadOneFlag(TFlags& flags, TFlagCountry& country) {
  country.flagSprite = -1;
  country.flagTried = 1;
  const int slot = vxl::FreeSpriteSlot();
  if (slot < 0) return -1;
  vxl::LoadSprite(flags.mediaFolder + country.code + ".png", slot);
  int width = 0, height = 0;
  vxl::SpriteSize(slot, &width, &height);
  if (width <= 0) return 0;
  country.flagSprite = slot;
  if (flags.flagWidth < 0) {
    flags.flagWidth = width;
    flags.flagHeight = height;
  }
  return 1;
}

}  // namespace

int LoadFlags(TFlags& flags) {
  ReleaseFlags(flags);
  vxl::SetArchives(flags.flagArchive, "");
  int loaded = 0;
  for (int i = 0; i < flags.countries.Count(); ++i) {
    const int result = LoadOneFlag(flags, flags.countries[i]);
    if (result < 0) break;
    loaded += result;
  }
  vxl::SetArchives("", "");
  return loaded;
}

int EnsureFlagSize(TFlags& flags) {
  if (flags.flagWidth >= 0) return 1;
  // A flag loaded already set the size; so the first that loads, in code
  // order, is the one to look at. Countries tried before (and failed) stay
  // failed.
  vxl::SetArchives(flags.flagArchive, "");
  for (int i = 0; i < flags.countries.Count() && flags.flagWidth < 0; ++i) {
    TFlagCountry& country = flags.countries[i];
    if (country.flagTried) continue;
    if (LoadOneFlag(flags, country) < 0) break;
  }
  vxl::SetArchives("", "");
  return flags.flagWidth >= 0 ? 1 : 0;
}

int FlagSpriteFor(TFlags& flags, const vxl::StringValue& countryCode) {
  const int index = CountryIndex(flags, countryCode);
  if (index < 0) return -1;
  TFlagCountry& country = flags.countries[index];
  if (country.flagSprite >= 0 && SlotHoldsPicture(country.flagSprite)) return country.flagSprite;
  // Released by a screen-mode change: load it again, into a slot of its own.
  if (country.flagSprite < 0 && country.flagTried) return -1;
  vxl::SetArchives(flags.flagArchive, "");
  LoadOneFlag(flags, country);
  vxl::SetArchives("", "");
  return country.flagSprite;
}

int ReloadFlagsIfReleased(TFlags& flags) {
  // Every released flag forgets its slot before any is loaded again: a
  // reload may be handed a slot another released flag still names.
  vxl::ArrayValue<int> released;
  for (int i = 0; i < flags.countries.Count(); ++i) {
    TFlagCountry& country = flags.countries[i];
    if (country.flagSprite < 0 || SlotHoldsPicture(country.flagSprite)) continue;
    country.flagSprite = -1;
    released.Push(i);
  }
  if (released.Count() == 0) return 0;
  vxl::SetArchives(flags.flagArchive, "");
  for (int i = 0; i < released.Count(); ++i) {
    if (LoadOneFlag(flags, flags.countries[released[i]]) < 0) break;
  }
  vxl::SetArchives("", "");
  return 1;
}

void ReleaseFlags(TFlags& flags) {
  for (int i = 0; i < flags.countries.Count(); ++i) {
    TFlagCountry& country = flags.countries[i];
    if (country.flagSprite >= 0 && vxl::IsValidSlot(country.flagSprite)) {
      vxl::EmptySlot(country.flagSprite);
    }
    country.flagSprite = -1;
    country.flagTried = 0;
  }
}

int CountryIndex(const TFlags& flags, const vxl::StringValue& code) {
  return FindCode(flags.countries, code);
}

int LanguageIndex(const TFlags& flags, const vxl::StringValue& code) {
  return FindCode(flags.languages, code);
}

vxl::StringValue LanguageNativeName(const TFlags& flags, const vxl::StringValue& code) {
  const int index = LanguageIndex(flags, code);
  return index < 0 ? vxl::StringValue() : flags.languages[index].nativeName;
}

vxl::StringValue UsualLanguage(const vxl::StringValue& countryCode) {
  // The home country of every language the game ships; the locale's
  // language part names these (fr_CA reads as FR, es_MX as ES).
  static const char* const kHomes[][2] = {{"DE", "de"}, {"IT", "it"}, {"FR", "fr"}, {"ES", "es"}};
  for (const auto& home : kHomes) {
    if (countryCode == home[0]) return home[1];
  }
  return "en";
}

int SupportedIndexFor(const TFlags& flags, const vxl::StringValue& countryCode) {
  const vxl::StringValue usual = UsualLanguage(countryCode);
  for (int i = 0; i < flags.supported.Count(); ++i) {
    if (flags.supported[i].code == usual) return i;
  }
  return 0;
}

int FlagSpriteOf(const TFlags& flags, const vxl::StringValue& countryCode) {
  const int index = CountryIndex(flags, countryCode);
  return index < 0 ? -1 : flags.countries[index].flagSprite;
}

}  // namespace quarx
