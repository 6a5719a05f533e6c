// The built-in country and language tables, their lookups, the preselected
// language, the supported list read from a language file and the
// encyclopedia addresses. No window: nothing here draws or loads a picture.
#include "game/front/flags.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/front/language_selection.h"
#include "tests/support/country_codes.h"

namespace quarx {
namespace {

using quarx_test::kCountryCodes;
// Codes in the order the language table is written, not sorted. The test sorts a copy before
// comparing, because the table ends up ordered by code. "kw" appears twice, so the sorted copy has
// two neighbouring "kw" entries, which the lookup test relies on. The 185 words match the table's
// count.
const char* const kLanguageCodesInTableOrder =
    "ab aa af ak sq am ar an hy as av ae ay az bm ba eu be bn bh bi bs br bg my ca ch ce ny zh "
    "cv kw co cr hr cs da dv nl dz en eo et ee fo fj fi fr ff gl ka de el gn gu ht ha he hz hi "
    "ho hu ia id ie ga ig ik io is it iu ja jv kl kn kr ks kk km ki kw rw ky kv kg ko ku kj la "
    "lb lg li ln lo lt lu lv gv mk mg ms ml mt mi mr mh mn na nv nb nd ne ng nn no ii nr oc oj "
    "cu om or os pa pi fa pl ps pt qu rm rn ro ru sa sc sd se sm sg sr gd sn si sk sl so st es "
    "su sw ss sv ta te tg th ti bo tk tl tn to tr ts tt tw ty ug uk ur uz ve vi vo wa cy wo fy "
    "xh yi yo za zu";

// Splits on any run of whitespace; empty text gives an empty vector.
std::vector<std::string> Words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Copies the value's view into a std::string so EXPECT_EQ can compare it with literals and print
// it on failure.
std::string Text(const vxl::StringValue& s) {
  return std::string(s.view());
}

// A folder of its own for files the tests write, removed afterwards.
class TempFolder {
 public:
  // mkdtemp fills in the X's of the pattern in place, so path_ takes the created folder's name.
  TempFolder() {
    char pattern[] = "/tmp/quarx-flags-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  // The path is single-quoted for the shell; the folder and everything the tests wrote into it go
  // together.
  ~TempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  // Binary mode writes the bytes unchanged, so the "\r\n" line endings of the INI texts reach the
  // file as given; returns the full path.
  std::string File(const std::string& name, const std::string& bytes) const {
    const std::string path = path_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class FlagTablesTest : public ::testing::Test {
 protected:
  // Each test starts from a language file whose SUPPORTED section has COUNT=0, which is enough for
  // InitFlags to report success (1).
  void SetUp() override {
    flags_.languageFile = folder_.File("Language.INI", "[SUPPORTED]\r\nCOUNT=0\r\n").c_str();
    ASSERT_EQ(InitFlags(flags_), 1);
  }
  // Declared before flags_, so the folder exists before flags_ is built and is removed only after
  // flags_ is destroyed.
  TempFolder folder_;
  TFlags flags_;
};

// Countries are compared in list order directly, since kCountryCodes is already in code order; 272
// and 185 are the exact table sizes.
TEST_F(FlagTablesTest, TablesHoldExactlyTheListedCodesSortedByCode) {
  const std::vector<std::string> countries = Words(kCountryCodes);
  ASSERT_EQ(countries.size(), 272u);
  ASSERT_EQ(flags_.countries.Count(), 272);
  for (int i = 0; i < 272; ++i) EXPECT_EQ(Text(flags_.countries[i].code), countries[i]) << i;

  std::vector<std::string> languages = Words(kLanguageCodesInTableOrder);
  ASSERT_EQ(languages.size(), 185u);
  ASSERT_EQ(flags_.languages.Count(), 185);
  std::sort(languages.begin(), languages.end());
  for (int i = 0; i < 185; ++i) EXPECT_EQ(Text(flags_.languages[i].code), languages[i]) << i;

  // With no flag picture loaded, both sizes and every country's sprite stay at -1.
  EXPECT_EQ(flags_.flagWidth, -1);
  EXPECT_EQ(flags_.flagHeight, -1);
  for (int i = 0; i < flags_.countries.Count(); ++i) {
    EXPECT_EQ(flags_.countries[i].flagSprite, -1);
  }
}

TEST_F(FlagTablesTest, EveryNameIsPrintableAndEverySpokenLanguageIsKnown) {
  auto printable = [](const vxl::StringValue& s) {
    for (unsigned char c : s.view()) {
      // Control codes would switch the font's colour slots; "|" would split
      // the list row.
      if (c < 32 || c == 127 || c == '|') return false;
    }
    // An empty name counts as not printable.
    return !s.empty();
  };
  for (int i = 0; i < flags_.countries.Count(); ++i) {
    const TFlagCountry& c = flags_.countries[i];
    EXPECT_TRUE(printable(c.nativeName)) << Text(c.code);
    // Every language a country lists must resolve through LanguageIndex, so a typo in a country's
    // list fails here.
    for (int k = 0; k < c.languageCodes.Count(); ++k) {
      EXPECT_GE(LanguageIndex(flags_, c.languageCodes[k]), 0)
          << Text(c.code) << " speaks " << Text(c.languageCodes[k]);
    }
  }
  for (int i = 0; i < flags_.languages.Count(); ++i) {
    EXPECT_TRUE(printable(flags_.languages[i].nativeName)) << Text(flags_.languages[i].code);
    // The two spare fields are never filled by the built-in table.
    EXPECT_TRUE(flags_.languages[i].spare1.empty());
    EXPECT_TRUE(flags_.languages[i].spare2.empty());
  }
}

TEST_F(FlagTablesTest, Lookups) {
  EXPECT_EQ(CountryIndex(flags_, "ZZ"), -1);
  EXPECT_EQ(CountryIndex(flags_, ""), -1);
  // Lookups are exact and case-sensitive: country codes are capitals, language codes lower case.
  EXPECT_EQ(CountryIndex(flags_, "de"), -1);  // codes are capitals
  EXPECT_EQ(CountryIndex(flags_, "AC"), 0);
  EXPECT_EQ(CountryIndex(flags_, "ZW"), 271);
  EXPECT_EQ(LanguageIndex(flags_, "zz"), -1);
  EXPECT_EQ(LanguageIndex(flags_, "aa"), 0);
  EXPECT_EQ(LanguageIndex(flags_, "zu"), 184);
  // Cornish is listed twice: the lookup finds the first of the two rows.
  const int kw = LanguageIndex(flags_, "kw");
  ASSERT_GE(kw, 0);
  // The row after the found "kw" is the second "kw"; the check below makes sure the found one is
  // the first.
  EXPECT_EQ(Text(flags_.languages[kw + 1].code), "kw");
  EXPECT_TRUE(kw == 0 || Text(flags_.languages[kw - 1].code) != "kw");

  const struct {
    const char* code;
    const char* name;
  } names[] = {{"de", "Deutsch"},
               {"en", "English"},
               {"fr",
                "fran\xE7"
                "ais"},
               {"it", "Italiano"},
               {"es", "espa\xF1ol"},
               {"zz", ""},
               {"", ""},
               {"DE", ""}};
  // LanguageNativeName gives an empty value for an unknown code, an empty code, and a capitalised
  // code.
  for (const auto& c : names) {
    EXPECT_EQ(Text(LanguageNativeName(flags_, c.code)), c.name) << c.code;
  }
}

TEST_F(FlagTablesTest, CountryRecords) {
  const struct {
    const char* code;
    const char* name;
    std::vector<std::string> languages;
  } cases[] = {
      {"GB", "United Kingdom", {"cy", "en", "gd", "gv", "kw"}},
      {"UK", "United Kingdom", {"cy", "en", "gd", "gv", "kw"}},
      {"DE", "Bundesrepublik Deutschland", {"de"}},
      {"HM", "Heard Island and McDonald Islands", {}},
  };
  // GB and UK resolve to rows with the same name and languages; a country with no listed language
  // has an empty list.
  for (const auto& c : cases) {
    const int index = CountryIndex(flags_, c.code);
    ASSERT_GE(index, 0) << c.code;
    const TFlagCountry& country = flags_.countries[index];
    EXPECT_EQ(Text(country.nativeName), c.name);
    std::vector<std::string> spoken;
    for (int k = 0; k < country.languageCodes.Count(); ++k) {
      spoken.push_back(Text(country.languageCodes[k]));
    }
    EXPECT_EQ(spoken, c.languages) << c.code;
  }
}

TEST_F(FlagTablesTest, PreselectedRowFollowsTheCountrysUsualLanguage) {
  // Replaces the supported list with rows that carry only a code, which is all SupportedIndexFor
  // looks at.
  auto support = [&](std::vector<std::string> codes) {
    flags_.supported.Redimension(0);
    for (const std::string& code : codes) {
      TFlagLanguage language;
      language.code = code.c_str();
      flags_.supported.Push(language);
    }
  };
  const std::vector<std::string> shipped = {"en", "de", "it", "fr", "es"};
  const struct {
    std::vector<std::string> supported;
    const char* country;
    int row;
  } cases[] = {
      {shipped, "DE", 1},       // Deutsch
      {shipped, "IT", 2},       // Italiano
      {shipped, "FR", 3},       // Français
      {shipped, "ES", 4},       // Español
      {{"en", "de"}, "FR", 0},  // French not supported: the first row
      {shipped, "US", 0},       // English
      {shipped, "AT", 0},       //
      {shipped, "DA", 0},       // a code the table lacks: English
      {{"en", "de"}, "IT", 0},  // Italian not supported: the first row
      {{"de", "en"}, "US", 1},  // English where the file lists it
      {{"fr", "es"}, "GB", 0},  // English not supported either
  };
  // The result is the row of the country's usual language within the supported list, else row 0.
  // {"de","en"} with US gives 1, so English is searched for, not assumed to be row 0.
  for (const auto& c : cases) {
    support(c.supported);
    EXPECT_EQ(SupportedIndexFor(flags_, c.country), c.row) << c.country;
  }
  // CH yields "en" here, not one of its several languages.
  EXPECT_EQ(Text(UsualLanguage("DE")), "de");
  EXPECT_EQ(Text(UsualLanguage("IT")), "it");
  EXPECT_EQ(Text(UsualLanguage("FR")), "fr");
  EXPECT_EQ(Text(UsualLanguage("ES")), "es");
  EXPECT_EQ(Text(UsualLanguage("CH")), "en");
}

// Keys 0..COUNT-1 are read in order; an empty value or a missing key adds no row.
TEST_F(FlagTablesTest, SupportedListComesFromTheLanguageFileInFileOrder) {
  flags_.languageFile =
      folder_
          .File("Supported.INI",
                "[SUPPORTED]\r\nCOUNT=5\r\n0=it\r\n1=\r\n2=de\r\n4=qq\r\n5=fr\r\nVERSION=1\r\n")
          .c_str();
  // Row 1 is empty and row 3 missing: both skipped; "5" lies beyond COUNT; a
  // code the table lacks shows itself rather than an empty row.
  EXPECT_EQ(Text(ReadSupportedLanguages(flags_)), "Italiano|Deutsch|qq");
  ASSERT_EQ(flags_.supported.Count(), 3);
  EXPECT_EQ(Text(flags_.supported[0].code), "it");
  EXPECT_EQ(Text(flags_.supported[1].code), "de");
  EXPECT_EQ(Text(flags_.supported[2].code), "qq");

  // A damaged count reads a bounded number of keys.
  flags_.languageFile =
      folder_.File("Damaged.INI", "[SUPPORTED]\r\nCOUNT=2000000000\r\n0=en\r\n").c_str();
  EXPECT_EQ(Text(ReadSupportedLanguages(flags_)), "English");
  // No file at all: nothing supported.
  flags_.languageFile = (folder_.path() + "/missing.INI").c_str();
  EXPECT_EQ(Text(ReadSupportedLanguages(flags_)), "");
  EXPECT_EQ(flags_.supported.Count(), 0);
}

TEST(FlagsInitTest, FailsWithoutTheLanguageFile) {
  TFlags flags;
  flags.languageFile = "/nonexistent/quarx/Language.INI";
  // InitFlags returns 0 when the language file cannot be read.
  EXPECT_EQ(InitFlags(flags), 0);
}

TEST(EncyclopediaAddressTest, LanguageSubdomainAndEncodedName) {
  const struct {
    const char* language;
    const char* name;
    const char* address;
  } cases[] = {
      {"de", "Bundesrepublik Deutschland",
       "http://de.wikipedia.org/wiki/Bundesrepublik%20Deutschland"},
      // Latin-1 n with tilde (0xF1) goes out as its UTF-8 bytes C3 B1.
      {"es",
       "Espa\xF1"
       "a",
       "http://es.wikipedia.org/wiki/Espa%c3%b1a"},
      {"fr", "C\xF4te d'Ivoire", "http://fr.wikipedia.org/wiki/C%c3%b4te%20d%27Ivoire"},
      {"en", "", "http://en.wikipedia.org/wiki/"},
  };
  // Spaces become %20 and the apostrophe %27. Latin-1 letters are first turned into UTF-8 and then
  // encoded in lower-case hex: 0xF4 becomes C3 B4, giving %c3%b4. An empty name leaves the bare
  // /wiki/ address.
  for (const auto& c : cases) {
    EXPECT_EQ(Text(EncyclopediaAddress(c.language, c.name)), c.address) << c.name;
  }
}

}  // namespace
}  // namespace quarx
