// The hiscore protocol's texts without sockets: fetch and upload paths, the
// table, upload and country replies, and where each request is routed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/data/hiscore_protocol.h"
#include "quarx/shared_values.h"
#include "runtime/core/crypt.h"
#include "runtime/core/platform.h"

namespace {

using quarx::ServerKeys;
using quarx::ServiceRoute;

// One parsed hiscore row reduced to plain strings. The defaulted == lets EXPECT_EQ compare whole
// vectors of rows field by field.
struct Row {
  std::string name;
  int score;
  std::string country;
  std::string platform;
  bool operator==(const Row&) const = default;
};

// gtest finds this overload through argument-dependent lookup, since it sits in the same namespace
// as Row. It prints a failing row as a readable tuple instead of raw bytes.
void PrintTo(const Row& r, std::ostream* os) {
  *os << "(\"" << r.name << "\", " << r.score << ", \"" << r.country << "\", \"" << r.platform
      << "\")";
}

// Runs ParseHiscoreReply on the reply and copies each resulting row into a Row. The array is
// seeded with one stale row first, so a parser that appended instead of replacing would show an
// extra leading row in every expected vector.
std::vector<Row> Parse(const std::string& reply) {
  vxl::ArrayValue<quarx::HiscoreRow> rows;
  rows.Push(quarx::HiscoreRow{"stale", 1, "P", "C"});  // a parse starts from an empty table
  quarx::ParseHiscoreReply(vxl::StringValue(std::string_view(reply)), rows);
  std::vector<Row> out;
  // ArrayValue is indexed with an int Size(), so the loop uses int rather than size_t.
  for (int i = 0; i < rows.Size(); ++i) {
    // Each row read from the service reply is expected to carry resultId -1.
    EXPECT_EQ(rows[i].resultId, -1);
    out.push_back({std::string(rows[i].name.view()), rows[i].score,
                   std::string(rows[i].country.view()), std::string(rows[i].platform.view())});
  }
  return out;
}

// Builds one well-formed five-field piece with a fixed country and platform; Piece(3, "g3", 3)
// gives "3,g3,3,DE,Linux".
std::string Piece(int rank, const std::string& name, int score) {
  return std::to_string(rank) + "," + name + "," + std::to_string(score) + ",DE,Linux";
}

// ---- fetching ----------------------------------------------------------------------------

TEST(HiscoreFetch, PathsOfTheThreeTables) {
  // The query joins game, "score", table and a trailing 1 with commas. The path below carries the
  // same text with each comma percent-encoded as lowercase %2c. Only the third field changes with
  // the table index.
  EXPECT_EQ(quarx::HiscoreFetchQuery("quarx", 1), "quarx,score,1,1");
  const char* const expected[] = {"/hs/get_score.php?data=quarx%2cscore%2c0%2c1",
                                  "/hs/get_score.php?data=quarx%2cscore%2c1%2c1",
                                  "/hs/get_score.php?data=quarx%2cscore%2c2%2c1"};
  for (int table = 0; table < 3; ++table) {
    EXPECT_EQ(std::string(quarx::HiscoreFetchPath("quarx", table).view()), expected[table]);
  }
}

// The reply is split into pieces on '|' and fields on ','. Only the name, score, country and
// platform reach the row, since the leading rank field is not kept.
TEST(HiscoreFetch, ReplyRowsAndTheirCleaning) {
  // 60000 bytes, far past the 48-byte cut the case below expects for the platform.
  const std::string longPlatform(60000, 'p');
  struct Case {
    const char* what;
    std::string reply;
    std::vector<Row> rows;
  };
  // Empty fields are dropped before counting, so "1,,A,,5,DE,,L," shrinks to the five fields
  // 1,A,5,DE,L and is accepted, while "2,,90,US,Linux" shrinks to four and is skipped. Names are
  // cut to five bytes after control bytes (tab, 0x01, 0x14, NUL) become blanks, so "A\tBcdef"
  // gives "A Bcd".
  const std::vector<Case> cases = {
      {"two rows",
       "1,Alpha,120,DE,Linux|2,Beta,90,US,Linux",
       {{"Alpha", 120, "DE", "Linux"}, {"Beta", 90, "US", "Linux"}}},
      {"four fields and an empty name (dropped, so four) are skipped",
       "1,Alpha,120,DE|2,,90,US,Linux|3,Gamma,80,FR,Linux",
       {{"Gamma", 80, "FR", "Linux"}}},
      {"six fields are skipped", "1,A,B,5,DE,Linux|2,C,6,US,Linux", {{"C", 6, "US", "Linux"}}},
      {"a long name is cut", "1,Alexander,5,DE,Linux", {{"Alexa", 5, "DE", "Linux"}}},
      {"a tab becomes a blank before the cut",
       "1,A\tBcdef,5,DE,Linux",
       {{"A Bcd", 5, "DE", "Linux"}}},
      {"Latin-1 bytes stay", "1,J\xf6rg,5,DE,Linux", {{"J\xf6rg", 5, "DE", "Linux"}}},
      {"colour codes in platform and country become blanks",
       "1,A\x01,5,\x14"
       "D,Li\x14nux",
       {{"A ", 5, " D", "Li nux"}}},
      {"a NUL is a byte like any other",
       std::string("1,A\0B,5,DE,Li\0nux", 17),
       {{"A B", 5, "DE", "Li nux"}}},
      {"the score by the text-to-integer conversion",
       "1,A,12abc,DE,L|2,B,abc,US,L",
       {{"A", 12, "DE", "L"}, {"B", 0, "US", "L"}}},
      {"a long platform is cut to 48 bytes",
       "1,A,5,DE," + longPlatform,
       {{"A", 5, "DE", std::string(48, 'p')}}},
      {"empty pieces give no rows", "||||||", {}},
      {"empty pieces around rows are dropped",
       "|1,A,5,DE,L||2,B,6,US,L|",
       {{"A", 5, "DE", "L"}, {"B", 6, "US", "L"}}},
      {"empty fields are dropped", "1,,A,,5,DE,,L,", {{"A", 5, "DE", "L"}}},
      {"the empty reply of a failed request", "", {}},
      {"an error page", "<html><body>Not found</body></html>", {}},
  };
  // c.what is streamed into the failure message, so a failing case names itself.
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.reply), c.rows) << c.what;
  }
}

// Pieces are counted, not rows: the parser looks at the first 25 pieces and drops the rest, good
// or bad.
TEST(HiscoreFetch, OnlyTheFirst25PiecesCount) {
  // 30 good pieces: the first 25 become rows, in reply order.
  std::string reply;
  // Scores run 100 - i, so n1 has 99 and n25 has 75; this checks that the reply order is kept
  // rather than re-sorted.
  for (int i = 1; i <= 30; ++i)
    reply += (i > 1 ? "|" : "") + Piece(i, "n" + std::to_string(i), 100 - i);
  std::vector<Row> rows = Parse(reply);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows.front(), (Row{"n1", 99, "DE", "Linux"}));
  EXPECT_EQ(rows.back(), (Row{"n25", 75, "DE", "Linux"}));

  // Skipped pieces count towards the 25: two bad pieces, then 24 good ones,
  // leave room for 23.
  reply = "1,Bad,5,DE|2,,5,DE,Linux";
  // i runs from 3 to 26, giving 24 good pieces after the two bad ones. Only 23 of them fit inside
  // the first 25 pieces, so g26 is cut and g25 is the last row.
  for (int i = 3; i <= 26; ++i) reply += "|" + Piece(i, "g" + std::to_string(i), i);
  rows = Parse(reply);
  ASSERT_EQ(rows.size(), 23u);
  EXPECT_EQ(rows.front().name, "g3");
  EXPECT_EQ(rows.back().name, "g25");
}

// ---- sending -----------------------------------------------------------------------------

TEST(HiscoreUpload, PlainTextKeyAndPathOfTheExample) {
  // The check text's length is pinned so the sizes below hold. The prefix
  // "quarx,Alpha,120,DE,Linux (DESKTOP),1," is 37 bytes, and 37 + 144 = 181.
  const std::string check = QUARX_SHARED_UPLOAD_CHECK;
  ASSERT_EQ(check.size(), 144u);
  const vxl::StringValue plain =
      quarx::HiscoreUploadPlainText("quarx", "Alpha", 120, "DE", "Linux (DESKTOP)", 1);
  EXPECT_EQ(std::string(plain.view()), "quarx,Alpha,120,DE,Linux (DESKTOP),1," + check);
  EXPECT_EQ(plain.length(), 181);

  // The key is the host id followed by the shared suffix, 72 bytes in all. The next check ties the
  // host id macro to what PlatformInfo reports at run time.
  const vxl::StringValue key = quarx::HiscoreUploadKey();
  EXPECT_EQ(std::string(key.view()),
            std::string(QUARX_SHARED_HOSTID) + QUARX_SHARED_UPLOAD_KEY_SUFFIX);
  EXPECT_EQ(std::string(vxl::PlatformInfo("HOSTID").view()), QUARX_SHARED_HOSTID);
  EXPECT_EQ(key.length(), 72);

  // The path is a fixed prefix followed by the encrypted plain text written as lowercase hex.
  const std::string path(quarx::HiscoreUploadPath(plain, key).view());
  const std::string prefix = "/hs/new_score.php?send=";
  ASSERT_EQ(path.compare(0, prefix.size(), prefix), 0) << path;
  const std::string digits = path.substr(prefix.size());
  // 181 bytes padded to 23 blocks of 8: 184 bytes, two digits each.
  EXPECT_EQ(digits.size(), 368u);
  // Only lowercase hex digits may follow the prefix, and decrypting them with the same key must
  // give back the plain text byte for byte.
  EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos) << digits;
  EXPECT_EQ(std::string(vxl::DecryptText(key, vxl::StringValue(std::string_view(digits))).view()),
            std::string(plain.view()));
  // The suffix alone (a build without the HOSTID) does not open it.
  EXPECT_NE(std::string(vxl::DecryptText(QUARX_SHARED_UPLOAD_KEY_SUFFIX,
                                         vxl::StringValue(std::string_view(digits)))
                            .view()),
            std::string(plain.view()));
}

// The plain text is built by plain concatenation. The comma and bar inside the name and the empty
// country (",0,,L,") pass through unchanged.
TEST(HiscoreUpload, NameGoesAsItIs) {
  // The service parses from both ends; the game changes nothing on the wire.
  const vxl::StringValue plain = quarx::HiscoreUploadPlainText("quarx", "A,B|C", 0, "", "L", 2);
  EXPECT_EQ(std::string(plain.view()),
            std::string("quarx,A,B|C,0,,L,2,") + QUARX_SHARED_UPLOAD_CHECK);
}

// Confirmation needs exactly the three bytes "OK+". Changing the case, adding a leading blank, a
// trailing newline, a second plus or a NUL each gives 0.
TEST(HiscoreUpload, OnlyExactlyOkPlusConfirms) {
  EXPECT_EQ(quarx::UploadConfirmed("OK+"), 1);
  for (const std::string& reply :
       {std::string("OK"), std::string("OK+\n"), std::string(""), std::string("ok+"),
        std::string(" OK+"), std::string("OK++"), std::string("ERR"), std::string("OK+\0", 4)}) {
    EXPECT_EQ(quarx::UploadConfirmed(vxl::StringValue(std::string_view(reply))), 0)
        << "reply of " << reply.size() << " bytes: " << reply;
  }
}

// ---- the country -------------------------------------------------------------------------

TEST(CountryReply, OnlyTwoLettersInTheSecondOfFourPieces) {
  // The reply is split on '+', with empty pieces dropped. It must leave exactly four pieces, and
  // the second must be two ASCII letters, which come back upper-cased. Anything else gives an
  // empty code.
  struct Case {
    std::string reply;
    const char* code;
  };
  // "x++gb+y+z+" still has four pieces once the empties go, so it yields "GB". "a+b+c+d+e" has
  // five and "gb" has one, so both give nothing, as do digits, dashes, three letters and Latin-1
  // bytes.
  const std::vector<Case> cases = {
      {"x+gb+y+z", "GB"},
      {"203.0.113.7+GB+geoip+1", "GB"},
      {"127.0.0.1+de+fallback+1", "DE"},
      {"x++gb+y+z+", "GB"},  // empty pieces are dropped
      {"gb", ""},
      {"unknown", ""},
      {"a+b+c+d+e", ""},
      {"x+g1+y+z", ""},
      {"x+A1+y+z", ""},
      {"x+--+y+z", ""},
      {"x+gbr+y+z", ""},
      {"x+g+y+z", ""},
      {"x+\xe9\xe9+y+z", ""},
      {std::string("x+g\0+y+z", 8), ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        std::string(quarx::ParseCountryReply(vxl::StringValue(std::string_view(c.reply))).view()),
        c.code)
        << c.reply;
  }
}

// ---- routing -----------------------------------------------------------------------------

TEST(HiscoreRouting, DirectOrThroughTheProxy) {
  // The service host compiled into the game, used whenever the keys name no valid service host.
  const std::string service = QUARX_SHARED_SERVICE_HOST;
  const std::string path = "/hs/get_score.php?data=quarx%2cscore%2c1%2c1";
  // ServerKeys is brace-initialised as proxy, port, then service host. The text "NO_DATA" stands
  // for a key that is absent.
  struct Case {
    const char* what;
    ServerKeys keys;
    int usable;
    std::string host;
    int port;
    std::string path;
  };
  // A proxy is used only with a non-empty name other than NO_DATA and a port from 1 to 65535. The
  // proxy port goes through text-to-integer, so " 3128x" gives 3128. A service host port must be
  // all digits: "svc.lan:80x" falls back to the default. Port 80 is left out of the absolute URL.
  // A proxy name holding CR/LF or a blank keeps its route but marks it unusable.
  const std::vector<Case> cases = {
      {"no server keys", {}, 1, service, 80, path},
      {"proxy and port",
       {"proxy.lan", "8080", "NO_DATA"},
       1,
       "proxy.lan",
       8080,
       "http://" + service + path},
      {"highest port",
       {"proxy.lan", "65535", "NO_DATA"},
       1,
       "proxy.lan",
       65535,
       "http://" + service + path},
      {"port by text-to-integer",
       {"proxy.lan", " 3128x", "NO_DATA"},
       1,
       "proxy.lan",
       3128,
       "http://" + service + path},
      {"port 0", {"proxy.lan", "0", "NO_DATA"}, 1, service, 80, path},
      {"missing port", {"proxy.lan", "NO_DATA", "NO_DATA"}, 1, service, 80, path},
      {"missing proxy", {"NO_DATA", "8080", "NO_DATA"}, 1, service, 80, path},
      {"empty proxy", {"", "8080", "NO_DATA"}, 1, service, 80, path},
      {"port above 65535", {"proxy.lan", "70000", "NO_DATA"}, 1, service, 80, path},
      {"port 65536 wraps no more", {"proxy.lan", "65536", "NO_DATA"}, 1, service, 80, path},
      {"negative port", {"proxy.lan", "-8080", "NO_DATA"}, 1, service, 80, path},
      {"a proxy that would inject a header",
       {"a\r\nX: y", "8080", "NO_DATA"},
       0,
       "a\r\nX: y",
       8080,
       "http://" + service + path},
      {"a proxy with a blank",
       {"proxy lan", "8080", "NO_DATA"},
       0,
       "proxy lan",
       8080,
       "http://" + service + path},
      {"service host with port",
       {"NO_DATA", "NO_DATA", "127.0.0.1:5000"},
       1,
       "127.0.0.1",
       5000,
       path},
      {"service host without port", {"NO_DATA", "NO_DATA", "svc.lan"}, 1, "svc.lan", 80, path},
      {"service host and proxy",
       {"proxy.lan", "3128", "127.0.0.1:5000"},
       1,
       "proxy.lan",
       3128,
       "http://127.0.0.1:5000" + path},
      {"service host on port 80 and proxy",
       {"proxy.lan", "3128", "svc.lan:80"},
       1,
       "proxy.lan",
       3128,
       "http://svc.lan" + path},
      {"empty service host", {"NO_DATA", "NO_DATA", ""}, 1, service, 80, path},
      {"service port 0", {"NO_DATA", "NO_DATA", "svc.lan:0"}, 1, service, 80, path},
      {"service port too high", {"NO_DATA", "NO_DATA", "svc.lan:65536"}, 1, service, 80, path},
      {"service port not a number", {"NO_DATA", "NO_DATA", "svc.lan:80x"}, 1, service, 80, path},
      {"service port missing", {"NO_DATA", "NO_DATA", "svc.lan:"}, 1, service, 80, path},
      {"service name missing", {"NO_DATA", "NO_DATA", ":5000"}, 1, service, 80, path},
      {"service name with a line break", {"NO_DATA", "NO_DATA", "a\nb:5000"}, 1, service, 80, path},
  };
  for (const Case& c : cases) {
    // The route is computed from the keys alone; nothing is connected here.
    const ServiceRoute route = quarx::RouteHiscoreRequest(c.keys, path.c_str());
    EXPECT_EQ(route.usable, c.usable) << c.what;
    EXPECT_EQ(std::string(route.host.view()), c.host) << c.what;
    EXPECT_EQ(route.port, c.port) << c.what;
    EXPECT_EQ(std::string(route.path.view()), c.path) << c.what;
  }
}

// The country lookup ignores the proxy keys but still follows a service host key, host and port
// alike.
TEST(HiscoreRouting, CountryLookupNeverUsesTheProxy) {
  const std::string service = QUARX_SHARED_SERVICE_HOST;
  ServiceRoute route = quarx::RouteCountryRequest({"proxy.lan", "8080", "NO_DATA"});
  EXPECT_EQ(route.usable, 1);
  EXPECT_EQ(std::string(route.host.view()), service);
  EXPECT_EQ(route.port, 80);
  EXPECT_EQ(std::string(route.path.view()), "/ip2country/ip2country.php");

  route = quarx::RouteCountryRequest({"proxy.lan", "8080", "127.0.0.1:5000"});
  EXPECT_EQ(std::string(route.host.view()), "127.0.0.1");
  EXPECT_EQ(route.port, 5000);
  EXPECT_EQ(std::string(route.path.view()), "/ip2country/ip2country.php");
}

}  // namespace
