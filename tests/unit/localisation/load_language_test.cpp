// Loading a language from small language files: which keys are taken, when
// the words already loaded survive a failed load, the order of the word table
// and the INI document being closed again. Then the shipped language file:
// every language it offers gives a word for every key it lists, and it lists
// every key the game's templates use.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "game/data/localisation.h"
#include "runtime/core/files.h"
#include "runtime/core/ini.h"
#include "tests/support/game_keys.h"
#include "tests/support/temp_folder.h"

namespace quarx {
namespace {

using quarx_test::WriteBytes;

std::string Str(const vxl::StringValue& s) {
  return std::string(s.view());
}

std::vector<std::string> Keys(const TLocalisation& loc) {
  std::vector<std::string> keys;
  for (int i = 0; i < loc.words.Size(); ++i) keys.push_back(Str(loc.words[i].key));
  return keys;
}

const char kGerman[] =
    "[KEYS]\n"
    "COUNT=7\n"
    "0=yes\n"
    "1=no\n"
    "2=back\n"
    "3=empty\n"
    "4=missing\n"
    "5=yes\n"
    "6=\n"
    "[SUPPORTED]\n"
    "COUNT=1\n"
    "0=de\n"
    "VERSION=2.5\n"
    "AUTHOR=Jemand\n"
    "[de]\n"
    "yes=Ja\n"
    "no=Nein\n"
    "back=Zur\xFC"
    "ck\n"
    "empty=\n"
    "extra=Nicht gelistet\n"
    "[fr]\n"
    "yes=Oui\n";

class LoadLanguageTest : public quarx_test::TempFolderTest {
 protected:
  void SetUp() override {
    quarx_test::TempFolderTest::SetUp();
    vxl::InitFileRequests();
    InitLocalisation(loc_, 1);
  }
  void TearDown() override {
    vxl::CloseIni();
    vxl::FreeFileRequests();
    quarx_test::TempFolderTest::TearDown();
  }
  std::string Lookup(const char* text) { return Str(Localise(loc_, text)); }

  TLocalisation loc_;
};

TEST_F(LoadLanguageTest, LoadsTheListedKeysThatHaveWords) {
  WriteBytes("lang.ini", kGerman);
  EXPECT_EQ(LoadLanguage(loc_, "lang.ini", "DE"), 1);
  EXPECT_EQ(Str(LanguageCode(loc_)), "de");
  EXPECT_EQ(Str(LanguageVersion(loc_)), "2.5");
  EXPECT_EQ(Str(LanguageAuthor(loc_)), "Jemand");
  // "yes" listed twice is one entry; "empty" has no word, "missing" none in
  // the section, "extra" is not listed.
  EXPECT_EQ(Keys(loc_), (std::vector<std::string>{"back", "no", "yes"}));
  EXPECT_EQ(Lookup("{{yes}}/{{no}}/{{back}}"),
            "Ja/Nein/Zur\xFC"
            "ck");
  EXPECT_EQ(Lookup("{{extra}}|{{empty}}|{{missing}}"), "NOT_FOUND|NOT_FOUND|NOT_FOUND");
  // Each user of the INI document closes it again.
  EXPECT_EQ(Str(vxl::IniFileName()), "");
}

TEST_F(LoadLanguageTest, FailedLoadsKeepTheWordsAlreadyLoaded) {
  struct Case {
    const char* name;
    const char* content;  // nullptr: no file at all
  };
  const Case cases[] = {
      {"missing file", nullptr},
      {"empty file", ""},
      {"count zero", "[KEYS]\nCOUNT=0\n0=yes\n[fr]\nyes=Oui\n"},
      {"negative count", "[KEYS]\nCOUNT=-3\n0=yes\n[fr]\nyes=Oui\n"},
      {"no keys section", "[SUPPORTED]\nVERSION=9\n[fr]\nyes=Oui\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitLocalisation(loc_, 1);
    WriteBytes("lang.ini", kGerman);
    ASSERT_EQ(LoadLanguage(loc_, "lang.ini", "de"), 1);
    std::remove("other.ini");
    if (c.content) WriteBytes("other.ini", c.content);

    EXPECT_EQ(LoadLanguage(loc_, "other.ini", "fr"), 0);
    EXPECT_EQ(Lookup("{{yes}}"), "Ja");
    EXPECT_EQ(loc_.words.Size(), 3);
    EXPECT_EQ(Str(LanguageCode(loc_)), "de");
    EXPECT_EQ(Str(LanguageVersion(loc_)), "2.5");
    EXPECT_EQ(Str(vxl::IniFileName()), "");
  }
}

TEST_F(LoadLanguageTest, ListedKeysWithoutWordsDropTheOldWords) {
  WriteBytes("lang.ini", kGerman);
  ASSERT_EQ(LoadLanguage(loc_, "lang.ini", "de"), 1);
  // The file lists keys, but has no section for "it".
  EXPECT_EQ(LoadLanguage(loc_, "lang.ini", "it"), 0);
  EXPECT_EQ(loc_.words.Size(), 0);
  EXPECT_EQ(Lookup("{{yes}}"), "NOT_FOUND");
  EXPECT_EQ(Str(LanguageCode(loc_)), "it");
  // Another language of the same file loads in its place.
  EXPECT_EQ(LoadLanguage(loc_, "lang.ini", "fr"), 1);
  EXPECT_EQ(Lookup("{{yes}}|{{no}}"), "Oui|NOT_FOUND");
}

TEST_F(LoadLanguageTest, FirstWordForAKeyStays) {
  // Two entries for one key in the section: the first one counts.
  WriteBytes("lang.ini",
             "[KEYS]\nCOUNT=3\n0=yes\n1=no\n2=yes\n"
             "[de]\nyes=Erstens\nno=Nein\nyes=Zweitens\n");
  ASSERT_EQ(LoadLanguage(loc_, "lang.ini", "de"), 1);
  EXPECT_EQ(Keys(loc_), (std::vector<std::string>{"no", "yes"}));
  EXPECT_EQ(Lookup("{{yes}}"), "Erstens");
  // Adding a key that is present changes nothing.
  EXPECT_EQ(AddWord(loc_, "yes", "Drittens"), 0);
  EXPECT_EQ(AddWord(loc_, "maybe", "Vielleicht"), 1);
  EXPECT_EQ(Lookup("{{yes}} {{maybe}}"), "Erstens Vielleicht");
  EXPECT_EQ(Keys(loc_), (std::vector<std::string>{"maybe", "no", "yes"}));
}

TEST_F(LoadLanguageTest, WordsAreSortedByteWise) {
  // By byte value: "B2" (66) "Zebra" (90) "_under" (95) "apple" (97) "b1" (98)
  // "\xE9t\xE9" (233, above every ASCII byte).
  const std::vector<std::string> sorted = {"B2", "Zebra", "_under", "apple", "b1", "\xE9t\xE9"};
  WriteBytes("lang.ini",
             "[KEYS]\nCOUNT=6\n0=apple\n1=Zebra\n2=\xE9t\xE9\n3=_under\n4=b1\n5=B2\n"
             "[xx]\napple=1\nZebra=2\n\xE9t\xE9=3\n_under=4\nb1=5\nB2=6\n");
  ASSERT_EQ(LoadLanguage(loc_, "lang.ini", "xx"), 1);
  EXPECT_EQ(Keys(loc_), sorted);
  EXPECT_EQ(Lookup("{{apple}}{{Zebra}}{{\xE9t\xE9}}{{_under}}{{b1}}{{B2}}"), "123456");

  // Words added one at a time end up in the same order.
  TLocalisation added;
  InitLocalisation(added, 1);
  for (const char* key : {"b1", "\xE9t\xE9", "apple", "B2", "_under", "Zebra"}) {
    ASSERT_EQ(AddWord(added, key, key), 1);
  }
  EXPECT_EQ(Keys(added), sorted);
  for (const std::string& key : sorted) {
    EXPECT_EQ(Str(Localise(added, vxl::StringValue("{{" + key + "}}"))), key);
  }
}

TEST_F(LoadLanguageTest, DamagedCountDoesNotHangTheLoader) {
  WriteBytes("lang.ini", "[KEYS]\nCOUNT=2000000000\n0=yes\n1=no\n[de]\nyes=Ja\nno=Nein\n");
  EXPECT_EQ(LoadLanguage(loc_, "lang.ini", "de"), 1);
  EXPECT_EQ(Lookup("{{yes}}/{{no}}"), "Ja/Nein");
}

// ---- the shipped language file ---------------------------------------------------------

constexpr const char* kLanguageFile = QUARX_SOURCE_DIR "/media/Language.INI";

std::vector<std::string> ListedValues(const char* section) {
  std::vector<std::string> values;
  const int count = vxl::ToInt(vxl::GetIni(section, "COUNT", "0"));
  for (int i = 0; i < count; ++i)
    values.push_back(Str(vxl::GetIni(section, vxl::StringValue(i), "")));
  return values;
}

TEST(ShippedLanguageFile, EveryLanguageHasEveryListedWord) {
  vxl::InitFileRequests();
  vxl::OpenIni(kLanguageFile);
  const std::vector<std::string> languages = ListedValues("SUPPORTED");
  const std::vector<std::string> keys = ListedValues("KEYS");
  vxl::CloseIni();
  ASSERT_FALSE(languages.empty());
  ASSERT_FALSE(keys.empty());

  TLocalisation loc;
  InitLocalisation(loc, 1);
  for (const std::string& code : languages) {
    SCOPED_TRACE(code);
    ASSERT_EQ(LoadLanguage(loc, kLanguageFile, vxl::StringValue(code)), 1);
    EXPECT_EQ(Str(LanguageCode(loc)), code);
    for (const std::string& key : keys) {
      const std::string shown = Str(Localise(loc, vxl::StringValue("{{" + key + "}}")));
      EXPECT_FALSE(shown.empty()) << key;
      EXPECT_EQ(shown.find("NOT_FOUND"), std::string::npos) << key << ": " << shown;
      EXPECT_EQ(shown.find("* ERROR *"), std::string::npos) << key << ": " << shown;
    }
    // The encyclopedia opens in a browser beside the game, so the question
    // must not say that the game closes: it is the question alone.
    const std::string visit = Str(Localise(loc, "{{wanttovisitwebsite4}}"));
    EXPECT_EQ(visit.find("Quarx"), std::string::npos) << visit;
    ASSERT_FALSE(visit.empty());
    EXPECT_EQ(visit.back(), '?') << visit;
  }
  vxl::FreeFileRequests();
}

// Default names go into the options file and the hiscore tables, which keep
// five characters; each language has four of its own, told apart.
TEST(ShippedLanguageFile, EveryLanguageHasFourShortDistinctDefaultNames) {
  vxl::InitFileRequests();
  vxl::OpenIni(kLanguageFile);
  const std::vector<std::string> languages = ListedValues("SUPPORTED");
  vxl::CloseIni();
  TLocalisation loc;
  InitLocalisation(loc, 1);
  std::set<std::string> firstNames;
  for (const std::string& code : languages) {
    SCOPED_TRACE(code);
    ASSERT_EQ(LoadLanguage(loc, kLanguageFile, vxl::StringValue(code)), 1);
    std::set<std::string> names;
    for (int n = 1; n <= 4; ++n) {
      const std::string name =
          Str(Localise(loc, vxl::StringValue("{{defaultname" + std::to_string(n) + "}}")));
      EXPECT_GE(name.size(), 1u);
      EXPECT_LE(name.size(), 5u) << name;
      EXPECT_EQ(name.find(' '), std::string::npos) << name;
      names.insert(name);
    }
    EXPECT_EQ(names.size(), 4u);
    firstNames.insert(*names.begin());
  }
  EXPECT_EQ(firstNames.size(), languages.size()) << "each language its own";
  vxl::FreeFileRequests();
}

TEST(ShippedLanguageFile, ListsEveryKeyTheGameUses) {
  const auto& used = quarx_test::kGameTemplateKeys;
  ASSERT_EQ(sizeof used / sizeof used[0], 90u);
  vxl::InitFileRequests();
  vxl::OpenIni(kLanguageFile);
  const std::vector<std::string> listed = ListedValues("KEYS");
  vxl::CloseIni();
  vxl::FreeFileRequests();
  const std::set<std::string> keys(listed.begin(), listed.end());
  for (const char* key : used) EXPECT_EQ(keys.count(key), 1u) << key;
}

}  // namespace
}  // namespace quarx
