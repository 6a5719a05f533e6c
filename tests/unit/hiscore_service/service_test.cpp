// TalkToService, TransferTable's internet source, AddResults' uploads and
// LookUpCountry over real loopback sockets: small HTTP servers in the test
// stand in for the service and for a proxy, and the options file's "server"
// keys point the game at them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/data/hiscore_protocol.h"
#include "game/data/hiscore_service.h"
#include "quarx/shared_values.h"
#include "runtime/core/crypt.h"
#include "tests/unit/hiscore/hiscore_fixture.h"
#include "tests/unit/hiscore_service/loopback_http.h"

namespace quarx_test {
namespace {

using quarx::kHiscoreInternet;
using quarx::kServiceFetch;
using quarx::kServiceSend;
using quarx::TableTransfer;

// Copied into a std::string so the expected plain texts can be built with +.
const std::string kCheck = QUARX_SHARED_UPLOAD_CHECK;
// The fetch path of internet table 1, as the routing tests derive it.
const std::string kFetchTable1 = "/hs/get_score.php?data=quarx%2cscore%2c1%2c1";

class ServiceTest : public HiscoreTest {
 protected:
  // LANG is remembered before it is overwritten, so the base fixture can give it back.
  // setup_.countryCode "DE" is what uploads carry, while "FR" from LANG is the lookup's fallback.
  // The display hook collects every user message into messages_.
  void SetUp() override {
    HiscoreTest::SetUp();
    Remember("LANG");
    setenv("LANG", "fr_FR.UTF-8", 1);  // the locale's country: "FR"
    setup_.countryCode = "DE";
    quarx::SetServiceMessageDisplay(
        [this](const vxl::StringValue& text) { messages_.push_back(std::string(text.view())); });
  }
  // The hook captures this fixture, so it is cleared before the base teardown runs.
  void TearDown() override {
    quarx::SetServiceMessageDisplay({});
    HiscoreTest::TearDown();
  }

  // The options file's "server" section, as the user would write it.
  void WriteServerKeys(const std::string& lines) {
    // Writes the whole options file, so each call replaces any keys written by an earlier call.
    // Lines end in CRLF, as the callers pass them.
    WriteBytes(setup_.optionsPath.c_str(), "[server]\r\n" + lines);
  }
  static std::string Local(int port) { return "127.0.0.1:" + std::to_string(port); }

  // An upload through TalkToService; the row array is only filled by fetches, so it is left
  // unread. The result is 1 only for a confirmed upload.
  int Send(const char* name, int score, int table) {
    vxl::ArrayValue<quarx::HiscoreRow> unused;
    return quarx::TalkToService(setup_, kServiceSend, table, score, name, unused);
  }
  // TransferTable is expected to report 1 even when the service gives nothing; the table then
  // holds only padding rows.
  std::vector<Row> FetchInternet(int table) {
    vxl::ArrayValue<quarx::HiscoreRow> rows;
    EXPECT_EQ(
        quarx::TransferTable(hiscore_, setup_, TableTransfer::kRead, kHiscoreInternet, table, rows),
        1);
    return RowsOf(rows);
  }
  // The plain text of an upload path, under the game's key.
  static std::string Uploaded(const std::string& requestLine) {
    const std::string marker = "/hs/new_score.php?send=";
    const size_t at = requestLine.find(marker);
    if (at == std::string::npos) return "<no upload in " + requestLine + ">";
    const size_t from = at + marker.size();
    const std::string hex = requestLine.substr(from, requestLine.find(' ', from) - from);
    return std::string(
        vxl::DecryptText(quarx::HiscoreUploadKey(), vxl::StringValue(std::string_view(hex)))
            .view());
  }

  std::vector<std::string> messages_;
};

// Row here is the fixture's type, listing platform before country. The reply lists country before
// platform.
TEST_F(ServiceTest, AFetchFillsTheTable) {
  LoopbackHttp service(
      LoopbackHttp::Ok("1,Alpha,120,DE,Linux (DESKTOP)|2,Beta,90,US,Amiga (A500)|3,Ga\x01mmaRay,"
                       "95,\x14GB,Li\x1bnux"));
  ASSERT_TRUE(service.Listening());
  WriteServerKeys("host=" + Local(service.Port()) + "\r\n");

  // Filled to 25 rows and sorted: Gamma's 95 goes between Alpha and Beta.
  std::vector<Row> expected(25, Row{"-----", 0, kThisPlatform, "DE", -1, -1});
  expected[0] = {"Alpha", 120, "Linux (DESKTOP)", "DE", -1, -1};
  expected[1] = {"Ga mm", 95, "Li nux", " GB", -1, -1};
  expected[2] = {"Beta", 90, "Amiga (A500)", "US", -1, -1};
  EXPECT_EQ(FetchInternet(1), expected);
  // Each fetch makes exactly one plain HTTP/1.0 GET straight to the service.
  EXPECT_EQ(service.RequestLines(), std::vector<std::string>{"GET " + kFetchTable1 + " HTTP/1.0"});
  EXPECT_TRUE(messages_.empty());

  // The same for the other two tables.
  service.SetReply(LoopbackHttp::Ok(""));
  // An empty body still gives a full table, topped by a padding row.
  EXPECT_EQ(FetchInternet(0)[0].name, "-----");
  EXPECT_EQ(FetchInternet(2)[0].name, "-----");
  EXPECT_EQ(
      service.RequestLines(),
      (std::vector<std::string>{"GET " + kFetchTable1 + " HTTP/1.0",
                                "GET /hs/get_score.php?data=quarx%2cscore%2c0%2c1 HTTP/1.0",
                                "GET /hs/get_score.php?data=quarx%2cscore%2c2%2c1 HTTP/1.0"}));
}

// The upload counts only on a 200 reply whose body is exactly OK+. The 404 page carrying OK+ shows
// the status is checked too, and every failure shows the upload message once.
TEST_F(ServiceTest, AnUploadCountsOnlyWhenTheServiceSaysOkPlus) {
  LoopbackHttp service;
  ASSERT_TRUE(service.Listening());
  WriteServerKeys("host=" + Local(service.Port()) + "\r\n");
  struct Case {
    const char* what;
    std::string reply;
    int result;
  };
  const std::vector<Case> cases = {
      {"confirmed", LoopbackHttp::Ok("OK+"), 1},
      {"without the plus", LoopbackHttp::Ok("OK"), 0},
      {"with a line end", LoopbackHttp::Ok("OK+\n"), 0},
      {"empty", LoopbackHttp::Ok(""), 0},
      {"rejected", "HTTP/1.0 400 Bad Request\r\nContent-Length: 3\r\n\r\nERR", 0},
      {"an error page that says OK+", "HTTP/1.0 404 Not Found\r\n\r\nOK+", 0},
  };
  size_t requests = 0;
  for (const Case& c : cases) {
    service.SetReply(c.reply);
    messages_.clear();
    EXPECT_EQ(Send("Alpha", 120, 1), c.result) << c.what;
    EXPECT_EQ(messages_, c.result ? std::vector<std::string>{}
                                  : std::vector<std::string>{"{{unabletouploaddata}}"})
        << c.what;
    const std::vector<std::string> lines = service.RequestLines();
    // The count grows by exactly one per case, so a failed upload is never retried.
    ASSERT_EQ(lines.size(), ++requests) << c.what;  // one request, no retry
    // The uploaded text carries setup_'s country "DE" and table 1.
    EXPECT_EQ(Uploaded(lines.back()), "quarx,Alpha,120,DE,Linux (DESKTOP),1," + kCheck) << c.what;
  }
}

TEST_F(ServiceTest, NoServiceGivesAnEmptyTableAndAFailedUpload) {
  // A port bound and released at once, so the connection is refused.
  WriteServerKeys("host=" + Local(ClosedLoopbackPort()) + "\r\n");
  EXPECT_EQ(FetchInternet(1), Table({}));
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Send("Alpha", 120, 1), 0);
  EXPECT_EQ(messages_, std::vector<std::string>{"{{unabletouploaddata}}"});
  // A proxy name that would smuggle a header line makes no request at all.
  LoopbackHttp service(LoopbackHttp::Ok("OK+"));
  // The proxy port is the service's own port, so any request made through the unusable proxy would
  // show up in service.Requests().
  WriteServerKeys("host=" + Local(service.Port()) +
                  "\r\nproxy=a b\r\nport=" + std::to_string(service.Port()) + "\r\n");
  EXPECT_EQ(Send("Alpha", 120, 1), 0);
  EXPECT_TRUE(service.Requests().empty());
}

// Uploads and fetches go to the proxy with absolute URLs naming the service. The country lookup
// still goes straight to the service.
TEST_F(ServiceTest, ProxyKeysRouteTheHiscoreRequestsButNotTheCountry) {
  LoopbackHttp service(LoopbackHttp::Ok("x+gb+y+z"));
  LoopbackHttp proxy(LoopbackHttp::Ok("OK+"));
  ASSERT_TRUE(service.Listening() && proxy.Listening());
  WriteServerKeys("host=" + Local(service.Port()) +
                  "\r\nproxy=127.0.0.1\r\nport=" + std::to_string(proxy.Port()) + "\r\n");

  EXPECT_EQ(Send("Beta", 90, 2), 1);
  proxy.SetReply(LoopbackHttp::Ok("1,Alpha,120,DE,Linux"));
  EXPECT_EQ(FetchInternet(1)[0], (Row{"Alpha", 120, "Linux", "DE", -1, -1}));
  // The second argument 1 lets the lookup make a request; the service's reply "x+gb+y+z" yields
  // "GB".
  EXPECT_EQ(std::string(quarx::LookUpCountry(setup_, 1).view()), "GB");

  const std::vector<std::string> viaProxy = proxy.Requests();
  ASSERT_EQ(viaProxy.size(), 2u);
  const std::string absolute = "http://" + Local(service.Port());
  // rfind(..., 0) == 0 is a starts-with test on the raw request.
  EXPECT_EQ(viaProxy[0].rfind("GET " + absolute + "/hs/new_score.php?send=", 0), 0u) << viaProxy[0];
  EXPECT_EQ(Uploaded(viaProxy[0].substr(0, viaProxy[0].find("\r\n"))),
            "quarx,Beta,90,DE,Linux (DESKTOP),2," + kCheck);
  EXPECT_EQ(viaProxy[1].substr(0, viaProxy[1].find("\r\n")),
            "GET " + absolute + kFetchTable1 + " HTTP/1.0");
  // The header names the host connected to: the proxy.
  EXPECT_NE(viaProxy[1].find("\r\nHost:127.0.0.1\r\n"), std::string::npos) << viaProxy[1];
  EXPECT_EQ(service.RequestLines(),
            std::vector<std::string>{"GET /ip2country/ip2country.php HTTP/1.0"});
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ServiceTest, ProxyKeysThatNameNoProxyGoDirect) {
  LoopbackHttp service(LoopbackHttp::Ok("1,Alpha,120,DE,Linux"));
  LoopbackHttp proxy(LoopbackHttp::Ok(""));
  ASSERT_TRUE(service.Listening() && proxy.Listening());
  const std::string host = "host=" + Local(service.Port()) + "\r\n";
  const std::string proxyPort = std::to_string(proxy.Port());
  // Each section must leave the fetch going straight to the service, one request each. The last
  // port is the proxy's plus 65536, so a port wrapped to 16 bits would land on the proxy and show
  // up in its log.
  const std::vector<std::string> sections = {
      host,                                                  // no proxy keys
      host + "proxy=127.0.0.1\r\nport=0\r\n",                // port 0
      host + "proxy=127.0.0.1\r\n",                          // port missing
      host + "proxy=NO_DATA\r\nport=" + proxyPort + "\r\n",  // proxy "NO_DATA"
      host + "proxy=\r\nport=" + proxyPort + "\r\n",         // empty proxy
      host + "proxy=127.0.0.1\r\nport=70000\r\n",            // no such port
      host + "proxy=127.0.0.1\r\nport=" + std::to_string(proxy.Port() + 65536) + "\r\n",
  };
  size_t requests = 0;
  for (const std::string& keys : sections) {
    WriteServerKeys(keys);
    EXPECT_EQ(FetchInternet(1)[0].name, "Alpha") << keys;
    EXPECT_EQ(service.Requests().size(), ++requests) << keys;
  }
  EXPECT_TRUE(proxy.Requests().empty());
}

// A reply that fails the two-letter rule, or a non-200 status, falls back to the locale's "FR",
// not to setup_.countryCode "DE". Each case still costs exactly one request.
TEST_F(ServiceTest, TheCountryComesFromTheServiceOnlyAsTwoLetters) {
  LoopbackHttp service;
  ASSERT_TRUE(service.Listening());
  WriteServerKeys("host=" + Local(service.Port()) + "\r\n");
  struct Case {
    std::string reply;
    const char* code;
  };
  const std::vector<Case> cases = {
      {LoopbackHttp::Ok("x+gb+y+z"), "GB"},
      {LoopbackHttp::Ok("203.0.113.7+GB+geoip+1"), "GB"},
      {LoopbackHttp::Ok("gb"), "FR"},
      {LoopbackHttp::Ok("unknown"), "FR"},
      {LoopbackHttp::Ok("a+b+c+d+e"), "FR"},
      {LoopbackHttp::Ok("x+g1+y+z"), "FR"},
      {"HTTP/1.0 302 Found\r\n\r\nx+gb+y+z", "FR"},  // a portal's page
  };
  size_t requests = 0;
  for (const Case& c : cases) {
    service.SetReply(c.reply);
    EXPECT_EQ(std::string(quarx::LookUpCountry(setup_, 1).view()), c.code) << c.reply;
    EXPECT_EQ(service.Requests().size(), ++requests);
  }
  // Not reachable at start-up: the locale's code, and no request at all.
  service.SetReply(LoopbackHttp::Ok("x+gb+y+z"));
  // With 0 as the second argument no request is made, even though the service would answer "GB".
  EXPECT_EQ(std::string(quarx::LookUpCountry(setup_, 0).view()), "FR");
  EXPECT_EQ(service.Requests().size(), requests);
  // Nothing listening: the locale's code.
  WriteServerKeys("host=" + Local(ClosedLoopbackPort()) + "\r\n");
  EXPECT_EQ(std::string(quarx::LookUpCountry(setup_, 1).view()), "FR");
}

// The service answers 200 with body "ERR", which is not a confirmation. seatKind 1 marks the seats
// that are uploaded, and the kind-2 "Cpu" result is not sent. The table field 0 in the uploaded
// text matches AddResults' third argument.
TEST_F(ServiceTest, AddResultsUploadsEveryHumanResultAndKeepsTheLocalUpdate) {
  LoopbackHttp service(LoopbackHttp::Ok("ERR"));
  ASSERT_TRUE(service.Listening());
  WriteServerKeys("host=" + Local(service.Port()) + "\r\n");
  setup_.webUpload = 1;
  vxl::ArrayValue<quarx::HiscoreResult> results;
  const struct {
    int kind;
    const char* name;
    int score;
  } match[] = {{1, "Ann", 300}, {2, "Cpu", 500}, {1, "Bob", 200}};
  for (const auto& m : match) {
    quarx::HiscoreResult r;
    r.seatKind = m.kind;
    r.name = m.name;
    r.score = m.score;
    results.Push(r);
  }
  quarx::AddResults(hiscore_, setup_, 0, results);
  // Both humans were sent, in order; the rejections showed the message once
  // for the match, and the local table holds all three.
  const std::vector<std::string> lines = service.RequestLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Uploaded(lines[0]), "quarx,Ann,300,DE,Linux (DESKTOP),0," + kCheck);
  EXPECT_EQ(Uploaded(lines[1]), "quarx,Bob,200,DE,Linux (DESKTOP),0," + kCheck);
  EXPECT_EQ(messages_, (std::vector<std::string>{"{{unabletouploaddata}}"}));
  const std::vector<Row> local = ReadTable(0);
  // The local table is updated whatever the uploads returned: 500, 300 and 200 sorted, then a
  // padding row with 0.
  EXPECT_EQ(ScoresOf({local[0], local[1], local[2], local[3]}),
            (std::vector<int>{500, 300, 200, 0}));

  // Uploads off: nothing is sent.
  setup_.webUpload = 0;
  // With webUpload at 0, the request count stays at the two from before.
  quarx::AddResults(hiscore_, setup_, 0, results);
  EXPECT_EQ(service.Requests().size(), 2u);
}

}  // namespace
}  // namespace quarx_test
