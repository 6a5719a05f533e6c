// The browser launch with a script in the launcher's place: the script gets
// the address as its only argument and none of this process's sockets, this
// process goes on and keeps no child, and addresses that are not plain web
// addresses never start anything.
#include "runtime/net/browser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/net/socket.h"
#include "tests/unit/net/loopback.h"

namespace {

using net_test::NowMs;

class Browser : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/quarx-browser-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    report_ = folder_ + "/report.txt";
    // Writes its arguments and what its descriptors are, then renames the
    // file into place so the test never reads half of it.
    script_ = folder_ + "/browser.sh";
    std::ofstream(script_) << "#!/bin/sh\n"
                              "out=\"$(dirname \"$0\")/report.txt\"\n"
                              "{\n"
                              "  echo \"argc=$#\"\n"
                              "  for a in \"$@\"; do echo \"arg=$a\"; done\n"
                              "  for f in /proc/$$/fd/*; do\n"
                              "    echo \"fd ${f##*/} $(readlink \"$f\")\"\n"
                              "  done\n"
                              "} > \"$out.part\"\n"
                              "mv \"$out.part\" \"$out\"\n";
    chmod(script_.c_str(), 0755);
  }
  void TearDown() override {
    while (vxl::NetReferenceCount() > 0) vxl::NetShutdown();
    std::string command = "rm -rf '" + folder_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // The script's report, waited for with a bound ("" when none came).
  std::string WaitForReport(int ms) {
    const int64_t end = NowMs() + ms;
    while (NowMs() < end) {
      std::ifstream in(report_);
      if (in) {
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
  }

  std::string folder_, report_, script_;
};

TEST_F(Browser, ScriptGetsTheAddressAloneAndNoSockets) {
  // Sockets the game holds: one of the runtime's and, to be sure nothing at
  // all leaks, one opened without close-on-exec.
  net_test::Server server([](int fd, net_test::Server& s) {
    while (!s.stopping() && !net_test::SeesClose(fd, 100)) {
    }
  });
  ASSERT_TRUE(server.ok());
  vxl::NetInit();
  ASSERT_GE(vxl::NetConnect("127.0.0.1", server.port(), 2000), 0);
  const int plain = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(plain, 0);

  const char kUrl[] = "https://example.org/a b?q=1&r='x'$HOME;`id`";
  EXPECT_EQ(vxl::LaunchWebBrowser(script_.c_str(), kUrl), 1);
  const std::string report = WaitForReport(5000);
  ASSERT_FALSE(report.empty());
  EXPECT_NE(report.find("argc=1\narg=" + std::string(kUrl) + "\n"), std::string::npos) << report;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    int fd = -1;
    if (std::sscanf(line.c_str(), "fd %d", &fd) == 1 && fd > 2) {
      EXPECT_EQ(line.find("socket:"), std::string::npos) << line;
    }
  }
  // The launch left no child of ours behind, running or dead.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  close(plain);
}

TEST_F(Browser, RefusedAddressesStartNothing) {
  const std::vector<std::string> refused = {
      "file:///etc/passwd",
      std::string("http://example.org/\nX"),
      "http://example.org/\r",
      std::string("http://example.org/\0x", 21),
      "http://example.org/\x7f",
      "javascript:alert(1)",
      "-http://example.org/",
      "http://",
      "",
  };
  for (const std::string& url : refused) {
    SCOPED_TRACE(url);
    EXPECT_EQ(vxl::WebAddressAcceptable(vxl::StringValue(url.data(), static_cast<int>(url.size()))),
              0);
    EXPECT_EQ(vxl::LaunchWebBrowser(script_.c_str(),
                                    vxl::StringValue(url.data(), static_cast<int>(url.size()))),
              0);
    EXPECT_EQ(vxl::OpenWebPage(vxl::StringValue(url.data(), static_cast<int>(url.size()))), 0);
  }
  for (const char* url : {"http://example.org/", "HTTPS://example.org", "http://x"}) {
    EXPECT_EQ(vxl::WebAddressAcceptable(url), 1) << url;
  }
  EXPECT_EQ(WaitForReport(300), "");
}

// A launcher that is missing or cannot be executed is a failure, not a
// success: the exec error travels back from the detached child.
TEST_F(Browser, LauncherThatCannotRunGivesZero) {
  const std::string broken = folder_ + "/broken.sh";
  std::ofstream(broken) << "#!/nonexistent/interpreter\n";
  chmod(broken.c_str(), 0755);
  const std::string plainFile = folder_ + "/plain.txt";
  std::ofstream(plainFile) << "not a program\n";
  for (const std::string& launcher : {folder_ + "/missing", plainFile, broken}) {
    SCOPED_TRACE(launcher);
    EXPECT_EQ(vxl::LaunchWebBrowser(launcher.c_str(), "http://example.org/"), 0);
  }
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
