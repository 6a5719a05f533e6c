// The start-up logos in the real start-up with a window, a temporary HOME and
// probe hosts on loopback: the probe's answer lands in internetReachable and
// in the upload default that restoring the options uses, logosShown is set,
// probing stops at the first host that answers, and a second initialisation
// shows no logos (so probes nobody again). Also the "host:port" reading.
#include "game/front/logos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "game/data/options.h"
#include "game/shell/game.h"
#include "runtime/app/app.h"
#include "runtime/core/files.h"
#include "runtime/core/platform.h"
#include "runtime/net/socket.h"
#include "tests/unit/core/temp_folder.h"
#include "tests/unit/startup/start_fixture.h"
#include "tests/unit/net/loopback.h"

namespace quarx {
namespace {

using net_test::Server;

TEST(ProbeHost, HostAndPort) {
  struct Case {
    const char* text;
    const char* host;
    int port;
  };
  const std::vector<Case> cases = {
      {"www.debian.org", "www.debian.org", 80},
      {"127.0.0.1:8080", "127.0.0.1", 8080},
      {"name.invalid:1", "name.invalid", 1},
      {"h:65535", "h", 65535},
      {"h:65536", "", 0},
      {"h:0", "", 0},
      {"h:", "", 0},
      {"h:8o", "", 0},
      {"h:-1", "", 0},
      {":80", "", 0},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    const ProbeTarget t = ParseProbeHost(c.text);
    EXPECT_EQ(t.host, c.host) << c.text;
    EXPECT_EQ(t.port, c.port) << c.text;
  }
}

class LogosTest : public quarx_test::GameHomeTest {
 protected:
  // The language is stored as chosen, so no selection dialog waits for a click.
  void StoreProbes(const std::string& a, const std::string& b, const std::string& c) {
    quarx_test::WriteBytes(data_ + "/OPTIONS.INI", "[server]\r\nprobe1=" + a + "\r\nprobe2=" + b +
                                                       "\r\nprobe3=" + c + "\r\n" +
                                                       kLanguageChosen);
  }
  static constexpr const char* kLanguageChosen =
      "[LANGUAGECOUNTRY]\r\nCONTLANG=en\r\nDONTSHOW=1\r\n";
};

Server::Handler CloseAtOnce() {
  return [](int, Server&) {};
}

std::string Loopback(int port) {
  return "127.0.0.1:" + std::to_string(port);
}

TEST_F(LogosTest, ReachableOnceASecondHostAnswers) {
  Server a(CloseAtOnce()), b(CloseAtOnce());
  ASSERT_TRUE(a.ok() && b.ok());
  StoreProbes(Loopback(net_test::RefusedPort()), Loopback(a.port()), Loopback(b.port()));
  TGame game;
  ASSERT_EQ(InitSetup(game), 1);
  EXPECT_EQ(game.setup.logosShown, 0);
  ASSERT_EQ(InitAll(game), 1);
  EXPECT_EQ(game.setup.logosShown, 1);
  EXPECT_EQ(game.setup.internetReachable, 1);
  EXPECT_TRUE(a.WaitServed(1, 3000));
  EXPECT_EQ(a.connections(), 1);
  EXPECT_EQ(b.connections(), 0);  // probing stops at the first answer
  EXPECT_EQ(vxl::NetReferenceCount(), 0);
  game.setup.webUpload = 0;
  RestoreDefaultOptions(game.setup);
  EXPECT_EQ(game.setup.webUpload, 1);

  // The options changed the screen mode: everything is initialised again,
  // without logos and without a probe; the answer stays.
  quarx_test::WriteBytes(data_ + "/OPTIONS.INI",
                         "[DISPLAY]\r\nSCREENWIDTH=800\r\nSCREENHEIGHT=600\r\n"
                         "[server]\r\nprobe1=" +
                             Loopback(a.port()) + "\r\n" + kLanguageChosen);
  ASSERT_EQ(InitAll(game), 1);
  EXPECT_EQ(game.setup.screenWidth, 800);
  EXPECT_EQ(game.setup.logosShown, 1);
  EXPECT_EQ(game.setup.internetReachable, 1);
  EXPECT_EQ(a.connections(), 1);
  ShutDownAll(game);
}

TEST_F(LogosTest, NotReachableWhenEveryProbeFails) {
  StoreProbes(Loopback(net_test::RefusedPort()), "name.invalid", "127.0.0.1:0");
  TGame game;
  ASSERT_EQ(InitSetup(game), 1);
  ASSERT_EQ(InitAll(game), 1);
  EXPECT_EQ(game.setup.logosShown, 1);
  EXPECT_EQ(game.setup.internetReachable, 0);
  game.setup.webUpload = 1;
  RestoreDefaultOptions(game.setup);
  EXPECT_EQ(game.setup.webUpload, 0);
  EXPECT_EQ(vxl::NetReferenceCount(), 0);
  ShutDownAll(game);
}

}  // namespace
}  // namespace quarx
