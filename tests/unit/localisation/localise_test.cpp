// Template lookups: the brace scan with its odd corners (single braces,
// closing pairs with nothing open, nesting, unclosed pairs, inserted values
// that are not scanned again), platform keys, recursion through words, the
// guard against templates that come back to themselves, and the limits that
// keep words which use each other many times from hanging the start-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game/data/localisation.h"
#include "runtime/core/platform.h"
#include "tests/support/scoped_env.h"

namespace quarx {
namespace {

using quarx_test::ScopedEnv;

std::string Str(const vxl::StringValue& s) {
  return std::string(s.view());
}

// Localise, checked to leave no lookup in progress behind.
std::string Lookup(TLocalisation& loc, const std::string& text) {
  const std::string result = Str(Localise(loc, vxl::StringValue(text)));
  EXPECT_EQ(loc.expanding.Size(), 0) << "lookup of \"" << text << "\" left entries behind";
  return result;
}

class LocaliseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitLocalisation(loc_, 1), 1);
    const char* words[][2] = {
        {"yes", "Ja"},
        {"no", "Nein"},
        {"Ja", "Jawohl"},  // so that "{{{{yes}}}}" finds a word
        {"back", "Go back"},
        {"Back", "Return"},
        {"b", "c"},
        {"ac", "Nested"},  // "{{a{{b}}}}" becomes "{{ac}}"
        {"both", "{{yes}}/{{no}}"},
        {"save", "Save"},
        {"saveandexit", "{{save}} and exit"},
        {"lb", "{{"},
        {"what", "not the platform"},  // platform keys come first
        {"docs", "not the documents"},
    };
    for (const auto& w : words) ASSERT_EQ(AddWord(loc_, w[0], w[1]), 1) << w[0];
  }

  TLocalisation loc_;
  // The documents folder holds braces: platform values go in as they are,
  // neither localised nor scanned again.
  ScopedEnv home_{"HOME", "/home/{{yes}}"};
};

TEST_F(LocaliseTest, Templates) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      // No keys: unchanged.
      {"", ""},
      {"No braces at all.", "No braces at all."},
      {"{x}", "{x}"},
      {"}x{", "}x{"},
      {"{ {yes} }", "{ {yes} }"},
      // Plain keys; case matters.
      {"{{yes}}", "Ja"},
      {"{{Back}}", "Return"},
      {"{{back}}", "Go back"},
      {"{{BACK}}", "NOT_FOUND"},
      {"{{yes}}/{{no}}", "Ja/Nein"},
      {"[{{yes}}]{{no}}!", "[Ja]Nein!"},
      // Words are localised in turn.
      {"{{both}}", "Ja/Nein"},
      {"{{saveandexit}}?", "Save and exit?"},
      // Missing keys.
      {"{{nothere}}", "NOT_FOUND"},
      {"<{{nothere}}>", "<NOT_FOUND>"},
      {"{{}}", "NOT_FOUND"},
      // Nesting works from the inside out.
      {"{{a{{b}}}}", "Nested"},
      {"{{{{yes}}}}", "Jawohl"},
      {"{{{yes}}}", "NOT_FOUND}"},  // the key is "{yes", the last brace is left over
      // Unclosed pairs stay.
      {"{{abc", "{{abc"},
      {"{{yes", "{{yes"},
      {"{{a{{yes}}", "{{aJa"},
      {"{{yes}}}", "Ja}"},
      // A closing pair with nothing open replaces the whole text.
      {"x}}", "NOT_FOUND"},
      {"{{yes}} and x}}", "NOT_FOUND"},
      {"{{yes}}}}", "NOT_FOUND"},
      // An inserted value is not scanned again: the "{{" that "lb" gives
      // opens nothing, so the "}}" after it closes nothing.
      {"{{lb}}yes}}", "NOT_FOUND"},
      {"{{lb}}yes", "{{yes"},
      // Platform keys, any case, before the words.
      {"{{docs}}", "/home/{{yes}}"},
      {"{{DOCS}}", "/home/{{yes}}"},
      {"[{{Docs}}]", "[/home/{{yes}}]"},
      {"{{what}}", "LINUX"},
      {"{{WHAT}}", "LINUX"},
      {"{{device}}", "DESKTOP"},
      {"{{id}}", "NO_DATA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Lookup(loc_, c.text), c.expected);
    // The same lookup again gives the same text: nothing is left behind.
    EXPECT_EQ(Lookup(loc_, c.text), c.expected);
  }
  EXPECT_EQ(Lookup(loc_, "{{Compiled}}"), Str(vxl::PlatformInfo("COMPILED")));
}

TEST(LocaliseRecursion, TemplateThatComesBackToItselfShowsError) {
  TLocalisation loc;
  InitLocalisation(loc, 1);
  AddWord(loc, "back", "{{back}}");
  AddWord(loc, "ping", "P{{pong}}");
  AddWord(loc, "pong", "Q{{ping}}");
  EXPECT_EQ(Lookup(loc, "Go {{back}} now"), "Go * ERROR * now");
  EXPECT_EQ(Lookup(loc, "{{back}}"), "* ERROR *");
  EXPECT_EQ(Lookup(loc, "{{back}}"), "* ERROR *");
  // ping -> "P{{pong}}" -> "Q{{ping}}" -> "P{{pong}}" again.
  EXPECT_EQ(Lookup(loc, "<{{ping}}>"), "<PQ* ERROR *>");
}

TEST(LocaliseEmptyKey, ClosingPairWithNothingOpenTakesTheEmptyKeysWord) {
  TLocalisation loc;
  InitLocalisation(loc, 1);
  AddWord(loc, "yes", "Ja");
  AddWord(loc, "", "{{yes}}!");
  EXPECT_EQ(Lookup(loc, "x}}"), "Ja!");
  EXPECT_EQ(Lookup(loc, "x}}"), "Ja!");
  EXPECT_EQ(Lookup(loc, "before {{yes}} }}"), "Ja!");
  EXPECT_EQ(Lookup(loc, "{{}}"), "Ja!");

  // A word under the empty key that closes a pair itself comes back to itself.
  TLocalisation loop;
  InitLocalisation(loop, 1);
  AddWord(loop, "", "oops}}");
  EXPECT_EQ(Lookup(loop, "x}}"), "* ERROR *");
}

TEST(LocaliseActive, EvenActiveReturnsTemplatesUnchanged) {
  for (int mode : {0, 2, -2}) {
    SCOPED_TRACE(mode);
    TLocalisation loc;
    InitLocalisation(loc, mode);
    AddWord(loc, "yes", "Ja");
    EXPECT_EQ(Lookup(loc, "{{yes}} x}} {{docs}}"), "{{yes}} x}} {{docs}}");
  }
  TLocalisation odd;
  InitLocalisation(odd, 3);
  AddWord(odd, "yes", "Ja");
  EXPECT_EQ(Lookup(odd, "{{yes}}"), "Ja");
}

TEST(LocaliseNoLanguage, EveryKeyIsNotFound) {
  TLocalisation loc;
  InitLocalisation(loc, 1);
  EXPECT_EQ(Lookup(loc, "{{startgame}}"), "NOT_FOUND");
  EXPECT_EQ(Lookup(loc, "{{yes}}/{{no}}"), "NOT_FOUND/NOT_FOUND");
  EXPECT_EQ(Lookup(loc, "{{what}}"), "LINUX");
}

// ---- limits ----------------------------------------------------------------------------

// a0 = "x", aN = "{{aN-1}}{{aN-1}}": each level doubles the work.
void AddDoublingChain(TLocalisation& loc, int depth) {
  AddWord(loc, "a0", "x");
  for (int k = 1; k <= depth; ++k) {
    const std::string inner = "{{a" + std::to_string(k - 1) + "}}";
    AddWord(loc, vxl::StringValue("a" + std::to_string(k)), vxl::StringValue(inner + inner));
  }
}

TEST(LocaliseLimits, DoublingChainThirtyDeepStopsWithError) {
  TLocalisation loc;
  InitLocalisation(loc, 1);
  AddDoublingChain(loc, 30);
  // Without limits this is 2^30 lookups; it must come back with the marker.
  const std::string first = Lookup(loc, "<{{a30}}>");
  EXPECT_NE(first.find("* ERROR *"), std::string::npos);
  EXPECT_EQ(first.front(), '<');
  EXPECT_EQ(first.back(), '>');
  EXPECT_LE(first.size(), static_cast<size_t>(kMaxLocalisedLength));
  EXPECT_EQ(Lookup(loc, "<{{a30}}>"), first);
}

TEST(LocaliseLimits, OrdinaryNestingIsUntouched) {
  TLocalisation loc;
  InitLocalisation(loc, 1);
  AddDoublingChain(loc, 10);
  EXPECT_EQ(Lookup(loc, "{{a10}}"), std::string(1024, 'x'));

  // c0 = "end", cN = "{{cN-1}}": the word of c0 is looked up at level N + 2
  // (the template itself is level 1).
  AddWord(loc, "c0", "end");
  for (int k = 1; k <= 40; ++k) {
    AddWord(loc, vxl::StringValue("c" + std::to_string(k)),
            vxl::StringValue("{{c" + std::to_string(k - 1) + "}}"));
  }
  EXPECT_EQ(Lookup(loc, "{{c5}}"), "end");
  const std::string deepest = "{{c" + std::to_string(kMaxLocaliseDepth - 2) + "}}";
  const std::string tooDeep = "{{c" + std::to_string(kMaxLocaliseDepth - 1) + "}}";
  EXPECT_EQ(Lookup(loc, "<" + deepest + ">"), "<end>");
  EXPECT_EQ(Lookup(loc, "<" + tooDeep + ">"), "<* ERROR *>");
  EXPECT_EQ(Lookup(loc, "{{c40}}"), "* ERROR *");
}

TEST(LocaliseLimits, WideFanOutStopsWithError) {
  // f0 = "x", fN = forty times "{{fN-1}}": short results at every level, but
  // 40^12 lookups without a bound on the work.
  TLocalisation loc;
  InitLocalisation(loc, 1);
  AddWord(loc, "f0", "x");
  for (int k = 1; k <= 12; ++k) {
    std::string word;
    for (int n = 0; n < 40; ++n) word += "{{f" + std::to_string(k - 1) + "}}";
    AddWord(loc, vxl::StringValue("f" + std::to_string(k)), vxl::StringValue(word));
  }
  EXPECT_EQ(Lookup(loc, "{{f2}}"), std::string(1600, 'x'));
  const std::string result = Lookup(loc, "{{f12}}");
  EXPECT_NE(result.find("* ERROR *"), std::string::npos);
  EXPECT_LE(result.size(), static_cast<size_t>(kMaxLocalisedLength));
}

TEST(LocaliseLimits, ResultLengthIsCapped) {
  TLocalisation loc;
  InitLocalisation(loc, 1);
  const std::string big(40000, 'x');
  AddWord(loc, "big", vxl::StringValue(big));
  AddWord(loc, "twice", "{{big}}{{big}}");
  AddWord(loc, "yes", "Ja");
  EXPECT_EQ(Lookup(loc, "{{big}}"), big);
  EXPECT_EQ(Lookup(loc, "{{big}}{{big}}"), "* ERROR *");
  EXPECT_EQ(Lookup(loc, "<{{twice}}>"), "<* ERROR *>");
  // A template longer than the cap is not an error in itself.
  const std::string longText(100000, 'y');
  EXPECT_EQ(Lookup(loc, longText), longText);
  EXPECT_EQ(Lookup(loc, longText + "{{yes}}"), longText + "Ja");
}

}  // namespace
}  // namespace quarx
