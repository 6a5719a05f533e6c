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

int LoadFlags(TFlags& flags) {
  ReleaseFlags(flags);
  vxl::SetArchives(flags.flagArchive, "");
  int loaded = 0;
  for (int i = 0; i < flags.countries.Count(); ++i) {
    TFlagCountry& country = flags.countries[i];
    country.flagSprite = -1;
    const int slot = vxl::FreeSpriteSlot();
    if (slot < 0) break;
    vxl::LoadSprite(flags.mediaFolder + country.code + ".png", slot);
    int width = 0, height = 0;
    vxl::SpriteSize(slot, &width, &height);
    // A flag that did not load leaves its slot empty, and the next free-slot
    // search hands the same slot to the next country (or later to the media
    // loader): keeping its number would show somebody else's picture.
    if (width <= 0) continue;
    country.flagSprite = slot;
    ++loaded;
    if (flags.flagWidth < 0) {
      flags.flagWidth = width;
      flags.flagHeight = height;
    }
  }
  vxl::SetArchives("", "");
  return loaded;
}

int ReloadFlagsIfReleased(TFlags& flags) {
  bool loadedBefore = false, whole = true;
  for (int i = 0; i < flags.countries.Count(); ++i) {
    const int slot = flags.countries[i].flagSprite;
    if (slot < 0) continue;
    loadedBefore = true;
    if (!SlotHoldsPicture(slot)) whole = false;
  }
  if (!loadedBefore || whole) return 0;
  LoadFlags(flags);
  return 1;
}

void ReleaseFlags(TFlags& flags) {
  for (int i = 0; i < flags.countries.Count(); ++i) {
    TFlagCountry& country = flags.countries[i];
    if (country.flagSprite >= 0 && vxl::IsValidSlot(country.flagSprite)) {
      vxl::EmptySlot(country.flagSprite);
    }
    country.flagSprite = -1;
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
