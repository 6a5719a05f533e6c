// Localisation: loading one language's words from the language file and the
// template lookup every screen uses.
//
// The lookup scans a template once, left to right, copying it into the result
// and remembering where each "{{" ended; a "}}" takes the text since the last
// open "{{" as the key and puts the key's value in place of braces and key.
// Inner keys therefore go first and their values become part of outer keys,
// while an inserted value is never scanned again.
#include "game/data/localisation.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/files.h"
#include "runtime/core/ini.h"
#include "runtime/core/platform.h"
#include "runtime/core/text.h"

namespace quarx {
namespace {

constexpr const char* kErrorText = "* ERROR *";
constexpr const char* kNotFoundText = "NOT_FOUND";

// ---- the word table -------------------------------------------------------------------

// The first position whose key is not below `key` (byte-wise, unsigned).
int LowerBound(const TLocalisation& loc, std::string_view key) {
  int lo = 0, hi = loc.words.Size();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (loc.words[mid].key.view() < key) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

const TLanguageWord* FindWord(const TLocalisation& loc, std::string_view key) {
  const int at = LowerBound(loc, key);
  if (at < loc.words.Size() && loc.words[at].key.view() == key) return &loc.words[at];
  return nullptr;
}

// ---- lookup ---------------------------------------------------------------------------

// Shared by all levels of one lookup: what may still be spent.
struct LookupBudget {
  int64_t bytesLeft = kLocaliseWorkBudget;
};

// Keeps the template on the in-progress list for exactly the life of one
// level, whichever way the level returns.
class ExpandingEntry {
 public:
  ExpandingEntry(TLocalisation& loc, const vxl::StringValue& text) : loc_(loc) {
    loc_.expanding.Push(text);
  }
  ~ExpandingEntry() { loc_.expanding.Remove(-1); }
  ExpandingEntry(const ExpandingEntry&) = delete;
  ExpandingEntry& operator=(const ExpandingEntry&) = delete;

 private:
  TLocalisation& loc_;
};

vxl::StringValue Expand(TLocalisation& loc, const vxl::StringValue& text, LookupBudget& budget);

// A key's value: platform keys as they are, anything else through its word.
vxl::StringValue KeyValue(TLocalisation& loc, const vxl::StringValue& key, LookupBudget& budget) {
  const vxl::StringValue upper = vxl::Upper(key);
  const std::string_view name = upper.view();
  if (name == "DOCS") return vxl::PlatformInfo("DOCUMENTS");
  if (name == "WHAT") return vxl::PlatformInfo("");
  if (name == "ID" || name == "DEVICE" || name == "COMPILED") return vxl::PlatformInfo(upper);
  const TLanguageWord* found = FindWord(loc, key.view());
  return Expand(loc, found ? found->word : vxl::StringValue(kNotFoundText), budget);
}

// One level of a lookup (Localise with `active` odd).
vxl::StringValue Expand(TLocalisation& loc, const vxl::StringValue& text, LookupBudget& budget) {
  const std::string_view source = text.view();
  for (int x = 0; x < loc.expanding.Size(); ++x) {
    if (loc.expanding[x].view() == source) return kErrorText;
  }
  if (loc.expanding.Size() >= kMaxLocaliseDepth) return kErrorText;
  // The outermost template costs nothing: only what words add is bounded.
  if (loc.expanding.Size() > 0) {
    budget.bytesLeft -= static_cast<int64_t>(source.size());
    if (budget.bytesLeft < 0) return kErrorText;
  }
  const ExpandingEntry entry(loc, text);

  // A template longer than the cap may keep its length; words only must not
  // make it grow past it.
  const size_t limit = std::max(static_cast<size_t>(kMaxLocalisedLength), source.size());
  std::string out;
  out.reserve(source.size());
  std::vector<size_t> starts;  // result positions just after each open "{{"
  char previous = 0;           // '{', '}' or nothing
  for (size_t j = 0; j < source.size(); ++j) {
    const char c = source[j];
    if (c == '{') {
      out.push_back(c);
      if (previous == '{') {
        starts.push_back(out.size());
        previous = 0;
      } else {
        previous = '{';
      }
    } else if (c == '}' && previous == '}') {
      if (starts.empty()) {
        // A closing pair with nothing open: the whole text is replaced.
        const TLanguageWord* found = FindWord(loc, std::string_view());
        return Expand(loc, found ? found->word : vxl::StringValue(kNotFoundText), budget);
      }
      const size_t start = starts.back();
      starts.pop_back();
      // `out` ends with the first "}" of the pair; the key lies before it.
      const vxl::StringValue key(std::string_view(out).substr(start, out.size() - 1 - start));
      const vxl::StringValue value = KeyValue(loc, key, budget);
      out.resize(start - 2);
      out.append(value.view());
      previous = 0;
      budget.bytesLeft -= value.length();
      if (out.size() + (source.size() - j - 1) > limit) return kErrorText;
    } else {
      out.push_back(c);
      previous = c == '}' ? '}' : 0;
    }
  }
  return vxl::StringValue(std::string_view(out));
}

}  // namespace

// ---- set-up and loading ------------------------------------------------------------------

int InitLocalisation(TLocalisation& loc, int mode) {
  loc.active = mode;
  loc.languageCode = "";
  loc.languageVersion = "";
  loc.languageAuthor = "";
  loc.expanding = vxl::ArrayValue<vxl::StringValue>();
  loc.words = vxl::ArrayValue<TLanguageWord>();
  return 1;
}

int AddWord(TLocalisation& loc, const vxl::StringValue& key, const vxl::StringValue& word) {
  const int at = LowerBound(loc, key.view());
  if (at < loc.words.Size() && loc.words[at].key.view() == key.view()) return 0;
  loc.words.Push(TLanguageWord{key, word});
  for (int x = loc.words.Size() - 1; x > at; --x) std::swap(loc.words[x], loc.words[x - 1]);
  return 1;
}

int LoadLanguage(TLocalisation& loc, const vxl::StringValue& path, const vxl::StringValue& code) {
  if (!vxl::FileExists(path) || vxl::FileSize(path) == 0) return 0;
  const vxl::StringValue section = vxl::Lower(code);
  vxl::OpenIni(path);
  const int count = std::min(vxl::ToInt(vxl::GetIni("KEYS", "COUNT", "0")), kMaxLanguageKeys);
  if (count < 1) {
    // Nothing listed: the words already loaded stay, but nothing was loaded.
    vxl::CloseIni();
    return 0;
  }
  loc.words = vxl::ArrayValue<TLanguageWord>();
  loc.expanding = vxl::ArrayValue<vxl::StringValue>();
  loc.languageCode = section;
  loc.languageVersion = vxl::GetIni("SUPPORTED", "VERSION", "");
  loc.languageAuthor = vxl::GetIni("SUPPORTED", "AUTHOR", "");

  // Gathered first and sorted once: inserting one by one is quadratic for a
  // long list in unfavourable order.
  std::vector<TLanguageWord> found;
  for (int i = 0; i < count; ++i) {
    const vxl::StringValue key = vxl::GetIni("KEYS", vxl::StringValue(i), "");
    if (key.empty()) continue;
    const vxl::StringValue word = vxl::GetIni(section, key, "");
    if (word.empty()) continue;
    found.push_back(TLanguageWord{key, word});
  }
  vxl::CloseIni();

  // Stable, so of a key listed twice the first word stays.
  std::stable_sort(found.begin(), found.end(), [](const TLanguageWord& a, const TLanguageWord& b) {
    return a.key.view() < b.key.view();
  });
  for (TLanguageWord& entry : found) {
    const int last = loc.words.Size() - 1;
    if (last >= 0 && loc.words[last].key.view() == entry.key.view()) continue;
    loc.words.Push(std::move(entry));
  }
  return loc.words.Size() >= 1 ? 1 : 0;
}

// ---- lookup -------------------------------------------------------------------------------

vxl::StringValue Localise(TLocalisation& loc, const vxl::StringValue& templateText) {
  if ((loc.active & 1) == 0) return templateText;
  LookupBudget budget;
  return Expand(loc, templateText, budget);
}

// ---- the loaded language --------------------------------------------------------------

vxl::StringValue LanguageCode(const TLocalisation& loc) {
  return loc.languageCode;
}
vxl::StringValue LanguageVersion(const TLocalisation& loc) {
  return loc.languageVersion;
}
vxl::StringValue LanguageAuthor(const TLocalisation& loc) {
  return loc.languageAuthor;
}

}  // namespace quarx
