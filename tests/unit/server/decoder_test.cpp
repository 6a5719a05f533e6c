// The service's pure parts: upload and fetch decoding, cleaning, replies,
// country rules and the configuration. Uploads are made with the game's own
// EncryptText, so these tests also pin the service's cipher to the game's.
#include "server/decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quarx/shared_values.h"
#include "runtime/core/crypt.h"
#include "server/config.h"
#include "server/country.h"

namespace {

using hiscored::Outcome;

const std::string kCheck = QUARX_SHARED_UPLOAD_CHECK;
const std::string kHostid = QUARX_SHARED_HOSTID;
const std::string kSuffix = QUARX_SHARED_UPLOAD_KEY_SUFFIX;

// Encrypts `plain` under `key` with the game's EncryptText and returns the result as a
// std::string, which Decode then sends as the value of a "send=" query.
std::string Cipher(const std::string& key, const std::string& plain) {
  const vxl::StringValue c = vxl::EncryptText(vxl::StringValue(std::string_view(key)),
                                              vxl::StringValue(std::string_view(plain)));
  return std::string(c.view());
}

// Builds the seven comma-separated fields in upload order: product, name, score, country,
// platform, table, then kCheck. The product defaults to "quarx", the product DecoderSetup expects,
// so only the product case overrides it.
std::string Plain(const std::string& name, const std::string& score, const std::string& country,
                  const std::string& platform, const std::string& table,
                  const std::string& product = "quarx") {
  return product + "," + name + "," + score + "," + country + "," + platform + "," + table + "," +
         kCheck;
}

// Accepts two HOSTIDs, "0000FFFF" and kHostid, both joined with kSuffix into keys. The cases below
// refuse 1000000 as a score and accept 999999, matching the last argument.
hiscored::TDecoderSetup DecoderSetup() {
  return hiscored::MakeDecoderSetup("quarx", {"0000FFFF", kHostid}, kSuffix, kCheck, 999999);
}

// The default key is kHostid + kSuffix, so a case passes `key` only to try another HOSTID. The
// parse uses EXPECT rather than ASSERT because ASSERT cannot return a value here; decoding still
// runs on whatever cipher text was extracted.
hiscored::TUpload Decode(const std::string& plain, const std::string& key = kHostid + kSuffix) {
  std::string cipher;
  EXPECT_EQ(hiscored::ParseUploadQuery("send=" + Cipher(key, plain), cipher), Outcome::kAccepted);
  return hiscored::DecodeUpload(DecoderSetup(), cipher);
}

TEST(UploadDecoder, TheGamesExampleUploadDecodes) {
  // The fields before the check value, "quarx,Alpha,120,DE,Linux (DESKTOP),1,", are 37 bytes, so
  // the asserted 181 also pins the check value's length.
  const std::string plain = Plain("Alpha", "120", "DE", "Linux (DESKTOP)", "1");
  ASSERT_EQ(plain.size(), 181u);
  const std::string hex = Cipher(kHostid + kSuffix, plain);
  // 181 bytes rounded up to whole 8-byte blocks are 184, and two hex digits per byte give 368.
  ASSERT_EQ(hex.size(), 368u);
  std::string cipher;
  ASSERT_EQ(hiscored::ParseUploadQuery("send=" + hex, cipher), Outcome::kAccepted);
  const hiscored::TUpload up = hiscored::DecodeUpload(DecoderSetup(), cipher);
  EXPECT_EQ(up.outcome, Outcome::kAccepted);
  EXPECT_EQ(up.hostid, kHostid);  // the second configured HOSTID fitted
  EXPECT_EQ(up.table, 1);
  EXPECT_EQ(up.score, 120);
  EXPECT_EQ(up.name, "Alpha");
  EXPECT_EQ(up.country, "DE");
  EXPECT_EQ(up.platform, "Linux (DESKTOP)");
  EXPECT_EQ(up.cipher, hex);
}

// Table-driven: each case names the outcome and, where the decoder got far enough, the cleaned
// fields. A -1 marks a value that is never compared.
TEST(UploadDecoder, RejectionsAndCleaning) {
  struct Case {
    const char* what;
    std::string plain;
    std::string key;
    Outcome outcome;
    std::string name, country, platform;
    int table, score;
  };
  const std::string key = kHostid + kSuffix;
  std::string wrongCheck = Plain("Alpha", "1", "DE", "L", "1");
  // Flips the last character between '0' and '1', so the check value is wrong whatever that
  // character was. The expected outcome is kKey, the same as for an unknown HOSTID.
  wrongCheck.back() = wrongCheck.back() == '0' ? '1' : '0';
  // The explicit length 21 keeps the embedded NUL; "quarx,Al\0ha,1,DE,L,1," is 21 bytes, and the
  // const char* constructor would stop at the NUL. A NUL in a field is refused as kProduct, like a
  // wrong field count.
  const std::string nul = std::string("quarx,Al\0ha,1,DE,L,1,", 21) + kCheck;
  // Cleaning in the accepted cases: ',' and '|' in the name and '|' or a control byte in the
  // platform become spaces, and a tab becomes a space. Names are cut to five bytes ("A lexander"
  // gives "A lex") and platforms to 48. Any country code that is not two capitals from the game's
  // table becomes "--".
  const std::vector<Case> cases = {
      {"wrong check value", wrongCheck, key, Outcome::kKey, "", "", "", -1, -1},
      {"unknown HOSTID", Plain("Alpha", "1", "DE", "L", "1"), "0BADC0DE" + kSuffix, Outcome::kKey,
       "", "", "", -1, -1},
      {"product quarz", Plain("Alpha", "1", "DE", "L", "1", "quarz"), key, Outcome::kProduct, "",
       "", "", -1, -1},
      {"NUL", nul, key, Outcome::kProduct, "", "", "", -1, -1},
      {"six fields", "quarx,Alpha,1,DE,1," + kCheck, key, Outcome::kProduct, "", "", "", -1, -1},
      {"table 3", Plain("Alpha", "1", "DE", "L", "3"), key, Outcome::kTable, "", "", "", -1, -1},
      {"table -1", Plain("Alpha", "1", "DE", "L", "-1"), key, Outcome::kTable, "", "", "", -1, -1},
      {"table 1x", Plain("Alpha", "1", "DE", "L", "1x"), key, Outcome::kTable, "", "", "", -1, -1},
      {"score -5", Plain("Alpha", "-5", "DE", "L", "0"), key, Outcome::kScore, "", "", "", 0, -1},
      {"score 1000000", Plain("Alpha", "1000000", "DE", "L", "0"), key, Outcome::kScore, "", "", "",
       0, -1},
      {"score 12abc", Plain("Alpha", "12abc", "DE", "L", "0"), key, Outcome::kScore, "", "", "", 0,
       -1},
      {"empty score", Plain("Alpha", "", "DE", "L", "0"), key, Outcome::kScore, "", "", "", 0, -1},
      {"ten digits", Plain("Alpha", "0000000001", "DE", "L", "0"), key, Outcome::kScore, "", "", "",
       0, -1},
      {"empty name", Plain("", "5", "DE", "L", "2"), key, Outcome::kName, "", "", "", 2, 5},
      {"empty platform", Plain("Bob", "5", "DE", "", "2"), key, Outcome::kPlatform, "Bob", "", "",
       2, 5},
      // Accepted, cleaned:
      {"name with separators", Plain("A,B|C", "50", "DE", "L", "0"), key, Outcome::kAccepted,
       "A B C", "DE", "L", 0, 50},
      {"long name, tab", Plain("A\tlexander", "0", "GB", "Li\x14nux|x", "2"), key,
       Outcome::kAccepted, "A lex", "GB", "Li nux x", 2, 0},
      {"Latin-1 name", Plain("J\xf6rg", "999999", "FR", "L", "1"), key, Outcome::kAccepted,
       "J\xf6rg", "FR", "L", 1, 999999},
      {"no country yet", Plain("Bob", "7", "", "L", "1"), key, Outcome::kAccepted, "Bob", "--", "L",
       1, 7},
      {"lower-case country", Plain("Bob", "7", "de", "L", "1"), key, Outcome::kAccepted, "Bob",
       "--", "L", 1, 7},
      {"three-letter country", Plain("Bob", "7", "DEU", "L", "1"), key, Outcome::kAccepted, "Bob",
       "--", "L", 1, 7},
      {"capitals outside the game's table", Plain("Bob", "7", "QQ", "L", "1"), key,
       Outcome::kAccepted, "Bob", "--", "L", 1, 7},
      {"long platform", Plain("Bob", "7", "US", std::string(60, 'P'), "1"), key, Outcome::kAccepted,
       "Bob", "US", std::string(48, 'P'), 1, 7},
  };
  // SCOPED_TRACE puts the case's name on every failure inside this iteration. Name, country and
  // platform are compared only for accepted uploads. Table and score are compared for kName and
  // kPlatform too, so those cases expect both numbers to be parsed before the name and platform
  // are checked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const hiscored::TUpload up = Decode(c.plain, c.key);
    EXPECT_EQ(up.outcome, c.outcome);
    if (c.outcome == Outcome::kAccepted) {
      EXPECT_EQ(up.name, c.name);
      EXPECT_EQ(up.country, c.country);
      EXPECT_EQ(up.platform, c.platform);
    }
    if (c.outcome == Outcome::kAccepted || c.outcome == Outcome::kName ||
        c.outcome == Outcome::kPlatform) {
      EXPECT_EQ(up.table, c.table);
      EXPECT_EQ(up.score, c.score);
    }
  }
}

TEST(UploadDecoder, OneRecordPerResultWhateverTheCipherText) {
  // 8 + 8 + ... : a plain text of whole blocks, so a block can be appended.
  const std::string fill((8 - Plain("Blk", "42", "DE", "L", "2").size() % 8) % 8, 'x');
  // Pads the platform with 'x' so the whole plain text fills 8-byte blocks. For example, a 61-byte
  // text gives (8 - 5) % 8 = 3 characters and becomes 64; the outer % 8 keeps `fill` empty when
  // the size already divides by 8.
  const std::string plain = Plain("Blk", "42", "DE", "L" + fill, "2");
  ASSERT_EQ(plain.size() % 8, 0u);
  const hiscored::TUpload whole = Decode(plain);
  ASSERT_EQ(whole.outcome, Outcome::kAccepted);
  // NULs up to the end of the last block are the game's padding ...
  const std::string shorter = Plain("Blk", "42", "DE", "L" + fill.substr(1), "2");
  // `shorter` ends one byte before a block boundary. It is accepted whether the last byte comes
  // from the cipher's own padding or, on the next line, from an explicit NUL.
  EXPECT_EQ(Decode(shorter).outcome, Outcome::kAccepted);
  EXPECT_EQ(Decode(shorter + std::string(1, '\0')).outcome, Outcome::kAccepted);
  // ... a whole block of them was appended by someone else.
  EXPECT_NE(Decode(plain + std::string(8, '\0')).outcome, Outcome::kAccepted);
  EXPECT_NE(Decode(plain + std::string(16, '\0')).outcome, Outcome::kAccepted);
  // The same result under the other key: another cipher text, the same record.
  const hiscored::TUpload other = Decode(plain, "0000FFFF" + kSuffix);
  ASSERT_EQ(other.outcome, Outcome::kAccepted);
  EXPECT_NE(other.cipher, whole.cipher);
  EXPECT_EQ(other.record, whole.record);
  // The record's field order differs from the upload's: product, table, score, country, name,
  // platform, one per line, with neither the check value nor the HOSTID.
  EXPECT_EQ(whole.record, "quarx\n2\n42\nDE\nBlk\nL" + fill);
  // Any field that differs makes another record; a name cut to five bytes
  // is the record it is stored as.
  EXPECT_NE(Decode(Plain("Blk", "43", "DE", "L", "2")).record,
            Decode(Plain("Blk", "42", "DE", "L", "2")).record);
  // "Nobody" is cut to "Nobod" before the record is made, so both uploads give one record.
  EXPECT_EQ(Decode(Plain("Nobody", "1", "DE", "L", "0")).record,
            Decode(Plain("Nobod", "1", "DE", "L", "0")).record);
  // The record holds the name as UTF-8: the Latin-1 byte "\xf6" becomes "\xc3\xb6", as
  // Latin1ToUtf8 does in Latin1SurvivesTheUtf8Store.
  EXPECT_EQ(Decode(Plain("J\xf6rg", "1", "DE", "L", "0")).record, "quarx\n0\n1\nDE\nJ\xc3\xb6rg\nL");
}

// The accepted shape is a single "send" key whose value is hex digits in either case, in whole
// 16-digit blocks. 15, 17 and 24 digits are refused, 1024 pass and 1040 do not. A percent-encoded
// digit ("%30") is refused rather than decoded, and any further parameter fails the whole query.
TEST(UploadDecoder, QueryShape) {
  const std::string block = "0123456789abcdef";
  struct Case {
    std::string query;
    bool ok;
  };
  std::string upper = "0123456789ABCDEF";
  const std::vector<Case> cases = {
      {"send=" + block, true},
      {"send=" + upper, true},
      {"send=" + std::string(1024, 'a'), true},
      {"send=" + std::string(1040, 'a'), false},
      {"send=" + block.substr(1), false},
      {"send=" + block + "0", false},
      {"send=" + block + block.substr(0, 8), false},
      {"send=" + block.substr(0, 15) + "g", false},
      {"send=", false},
      {"", false},
      {"send=" + block + "&x=1", false},
      {"send=" + block + "&send=" + block, false},
      {"data=" + block, false},
      {"send=%30123456789abcdef", false},
  };
  for (const Case& c : cases) {
    std::string cipher;
    EXPECT_EQ(hiscored::ParseUploadQuery(c.query, cipher) == Outcome::kAccepted, c.ok) << c.query;
  }
  std::string cipher;
  // The result is not checked here because the case list already showed this query is accepted;
  // only the extracted text matters.
  hiscored::ParseUploadQuery("send=" + upper, cipher);
  EXPECT_EQ(cipher, block);  // the duplicate key is the lower-case text
}

// Only "quarx,score,<table>,1" is answered, with tables 0 to 2 and the commas plain or
// percent-encoded in either case. Table 3 or 11, a last field of 2, another product, a stray "%2",
// a repeated key, the "send" key or an empty value all give -1.
TEST(FetchQuery, OnlyTheGamesQueryIsAnswered) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"data=quarx%2cscore%2c0%2c1", 0},
      {"data=quarx%2Cscore%2C1%2C1", 1},
      {"data=quarx,score,2,1", 2},
      {"data=quarx%2cscore%2c3%2c1", -1},
      {"data=quarx%2cscore%2c1%2c2", -1},
      {"data=quarx%2cscore%2c11%2c1", -1},
      {"data=quarz%2cscore%2c1%2c1", -1},
      {"data=quarx%2cscore%2c1%2c1%2", -1},
      {"data=quarx%2cscore%2c1%2c1&data=quarx%2cscore%2c1%2c1", -1},
      {"send=quarx%2cscore%2c1%2c1", -1},
      {"data=", -1},
      {"", -1},
  };
  for (const auto& [query, table] : cases) {
    EXPECT_EQ(hiscored::ParseFetchQuery(query, "quarx"), table) << query;
  }
}

// Each row becomes "rank,name,score,country,platform" with ranks from 1, rows are joined by '|',
// and no rows give an empty body.
TEST(Replies, TableFormattingCleansAgainAndCapsAt25) {
  std::vector<hiscored::TScoreRow> rows = {
      {"Alpha", 120, "DE", "Linux (DESKTOP)"},
      {"Beta", 90, "US", "Linux (DESKTOP)"},
  };
  EXPECT_EQ(hiscored::FormatTable(rows),
            "1,Alpha,120,DE,Linux (DESKTOP)|2,Beta,90,US,Linux (DESKTOP)");
  EXPECT_EQ(hiscored::FormatTable({}), "");
  // A hand-edited row: UTF-8 "Jörg", separators, an empty platform, a bad country.
  rows = {{"J\xc3\xb6rg,|x", 5, "xx", ""}, {"", 4, "GB", "\xe2\x82\xac"}};
  // "J\xc3\xb6rg,|x" becomes Latin-1 "J\xf6rg  x" with spaces for the separators, then is cut to
  // five bytes, "J\xf6rg ". An empty name, an empty platform and the euro sign, which has no
  // Latin-1 byte, each show as "?". "xx" becomes "--".
  EXPECT_EQ(hiscored::FormatTable(rows), "1,J\xf6rg ,5,--,?|2,?,4,GB,?");
  // 30 rows are capped at 25, which means 24 separators. The last entry "25,N,1,DE,P" is 11
  // characters, hence the substr.
  rows.assign(30, {"N", 1, "DE", "P"});
  const std::string body = hiscored::FormatTable(rows);
  EXPECT_EQ(std::count(body.begin(), body.end(), '|'), 24);
  EXPECT_EQ(body.substr(body.size() - 11), "25,N,1,DE,P");
}

TEST(Replies, Latin1SurvivesTheUtf8Store) {
  std::string all;
  // Every byte from 1 to 255 must come back unchanged after the round trip through UTF-8.
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  EXPECT_EQ(hiscored::Utf8ToLatin1(hiscored::Latin1ToUtf8(all)), all);
  EXPECT_EQ(hiscored::Latin1ToUtf8("J\xf6rg"), "J\xc3\xb6rg");
  // Not Latin-1, or broken: one "?" each.
  EXPECT_EQ(hiscored::Utf8ToLatin1("a\xe2\x82\xac"
                                   "b"),
            "a?b");
  // A UTF-8 lead byte cut off at the end of the text, and on the next line a continuation byte
  // with no lead, each give a single "?".
  EXPECT_EQ(hiscored::Utf8ToLatin1("a\xc3"), "a?");
  EXPECT_EQ(hiscored::Utf8ToLatin1("\xb6z"), "?z");
}

// The boundary cases pin the local ranges: 172.16 to 172.31 are local and 172.32 is not, and
// 100.64 to 100.127 are local and 100.128 is not. The parser refuses an octet over 255, three or
// five parts, a trailing space, an empty text and a four-digit part.
TEST(Country, AddressesCodesAndReplies) {
  struct Case {
    const char* address;
    bool valid, local;
  };
  const Case cases[] = {
      {"127.0.0.1", true, true},      {"10.9.8.7", true, true},     {"172.16.0.1", true, true},
      {"172.31.255.255", true, true}, {"172.32.0.1", true, false},  {"192.168.1.1", true, true},
      {"169.254.3.4", true, true},    {"100.64.0.1", true, true},   {"100.127.255.1", true, true},
      {"100.128.0.1", true, false},   {"203.0.113.7", true, false}, {"8.8.8.8", true, false},
      {"256.1.1.1", false, false},    {"1.2.3", false, false},      {"1.2.3.4.5", false, false},
      {"1.2.3.4 ", false, false},     {"", false, false},           {"0001.2.3.4", false, false},
  };
  for (const Case& c : cases) {
    uint32_t a = 0;
    // ASSERT stops the test on a parse mismatch, so IsLocalAddress never sees an address that was
    // not parsed.
    ASSERT_EQ(hiscored::ParseIpv4(c.address, a), c.valid) << c.address;
    if (c.valid) {
      EXPECT_EQ(hiscored::IsLocalAddress(a), c.local) << c.address;
    }
  }
  // "UK" counts as a game country beside "GB". The special codes A1, A2, O1 and "--", lower case,
  // empty and three-letter codes are refused.
  EXPECT_TRUE(hiscored::IsGameCountry("GB"));
  EXPECT_TRUE(hiscored::IsGameCountry("UK"));
  for (const char* code : {"A1", "A2", "O1", "--", "gb", "", "GBR"}) {
    EXPECT_FALSE(hiscored::IsGameCountry(code)) << code;
  }
  // The reply has the form "address+code+source+1". A game country from the lookup is used as it
  // is. A1 with no fallback gives "unknown", while an empty or O1 lookup falls back to the
  // configured "DE".
  EXPECT_EQ(hiscored::CountryReply("203.0.113.7", "GB", ""), "203.0.113.7+GB+geoip+1");
  EXPECT_EQ(hiscored::CountryReply("203.0.113.7", "A1", ""), "unknown");
  EXPECT_EQ(hiscored::CountryReply("127.0.0.1", "", "DE"), "127.0.0.1+DE+fallback+1");
  EXPECT_EQ(hiscored::CountryReply("127.0.0.1", "O1", "DE"), "127.0.0.1+DE+fallback+1");
}

TEST(Configuration, FileCommandLineAndSummary) {
  hiscored::TConfig config;
  std::string error;
  const std::string text =
      "# comment\n listen = 127.0.0.1:8080 \nhostids = 51a7c0de, 0000ffff\n"
      "key_suffix = " +
      kSuffix + "\ncheck_value = " + kCheck + "\n  # indented comment\n\nfallback_country =\n" +
      "store = postgresql:host=db password=pa#ss#\n";
  // The text mixes whole-line comments, an indented comment, a blank line, padding around keys and
  // values, and an empty value for fallback_country. All of it must be accepted.
  ASSERT_TRUE(hiscored::ReadConfigText(config, text, error)) << error;
  // Only whole lines are comments: a "#" inside a value is kept.
  EXPECT_EQ(config.store, "postgresql:host=db password=pa#ss#");
  {
    hiscored::TConfig cut;
    // The trailing " # note" stays part of the check value, which then fails. The error has to
    // name the key.
    EXPECT_FALSE(hiscored::ReadConfigText(cut, "check_value = " + kCheck + " # note\n", error));
    EXPECT_NE(error.find("check_value"), std::string::npos) << error;
  }
  EXPECT_EQ(config.listenAddress, "127.0.0.1");
  EXPECT_EQ(config.listenPort, 8080);
  // HOSTIDs are a comma list with the spaces trimmed, stored in upper case.
  EXPECT_EQ(config.hostids, (std::vector<std::string>{"51A7C0DE", "0000FFFF"}));
  EXPECT_TRUE(hiscored::CheckConfig(config, error));
  const std::string summary = hiscored::ConfigSummary(config);
  // The summary must carry neither the key suffix nor the check value.
  EXPECT_EQ(summary.find(kSuffix), std::string::npos);
  EXPECT_EQ(summary.find(kCheck), std::string::npos);

  const std::vector<std::pair<std::string, std::string>> bad = {
      {"listen", "localhost:80"}, {"listen", "1.2.3.4:70000"},
      {"hostids", "12345"},       {"key_suffix", "short"},
      {"check_value", "ABC"},     {"store", "mysql:x"},
      {"upload_limit", "-1"},     {"threads", "x"},
      {"fallback_country", "A1"}, {"trusted_proxies", "proxy.lan"},
      {"product", "qu,arx"},      {"no_such_key", "1"},
      {"head_min_rate", "-1"},    {"public_url", "ftp://host"},
      {"public_url", "https://a b"}, {"public_url", "https://host/?q=1"},
      {"public_url", "https://x\"y"}, {"public_url", "https:///path"},
  };
  // A fresh TConfig for each bad value, so a value that partly applied cannot affect the next
  // case. Every error names its key.
  for (const auto& [key, value] : bad) {
    hiscored::TConfig c;
    EXPECT_FALSE(hiscored::SetConfigValue(c, key, value, error)) << key << "=" << value;
    EXPECT_NE(error.find(key), std::string::npos) << error;
  }
  // The public address loses its trailing slashes; empty switches the links off.
  ASSERT_TRUE(hiscored::SetConfigValue(config, "public_url", "https://hs.example.net/q/", error));
  EXPECT_EQ(config.publicUrl, "https://hs.example.net/q");
  ASSERT_TRUE(hiscored::SetConfigValue(config, "public_url", "", error));
  EXPECT_EQ(config.publicUrl, "");
  // 100 is the value head_min_rate has when the text never set it, and 0 is still accepted.
  EXPECT_EQ(config.headMinRate, 100);
  ASSERT_TRUE(hiscored::SetConfigValue(config, "head_min_rate", "0", error));
  EXPECT_EQ(config.headMinRate, 0);
  hiscored::TConfig c;
  // A line without "=" fails to read, so the config stays without HOSTIDs, suffix and check value,
  // and CheckConfig refuses it.
  EXPECT_FALSE(hiscored::ReadConfigText(c, "listen 127.0.0.1:1\n", error));
  EXPECT_FALSE(hiscored::CheckConfig(c, error));  // no hostids, suffix, check value
}

}  // namespace
