// Platform information: the LOCALE mapping, the shapes of the clock and build
// answers, the folders from the environment (APPDATA is created), the fixed
// answers, GL entry points through a real window when a display exists, and
// the command line and executable path.
#include "runtime/core/platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/unit/core/temp_folder.h"

namespace {

using quarx_test::ScopedEnv;

std::string Info(const char* key) {
  return vxl::PlatformInfo(key).c_str();
}

TEST(PlatformInfo, LocaleFromLang) {
  struct Case {
    const char* lang;  // nullptr: unset
    const char* code;
  } cases[] = {
      {"de_DE.UTF-8", "de"}, {"C", "us"},          {"en_US", "us"},       {"en_GB.UTF-8", "us"},
      {"eng", "uk"},         {"English-UK", "uk"}, {"el", "gr"},          {"el_GR", "gr"},
      {"du", "nl"},          {"am", "us"},         {"ja_JP.eucJP", "jp"}, {"po", "pl"},
      {"pl_PL", "pl"},       {"FR_fr", "fr"},      {nullptr, "us"},       {"", "us"},
      {"x", "us"},           {"C.UTF-8", "us"},    {"POSIX", "us"},       {"1234", "us"},
      {"it", "it"},
  };
  for (const Case& c : cases) {
    ScopedEnv lang("LANG", c.lang);
    EXPECT_EQ(Info("LOCALE"), c.code) << (c.lang ? c.lang : "(unset)");
  }
}

TEST(PlatformInfo, ClockAndBuildShapes) {
  const std::regex stamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
  EXPECT_TRUE(std::regex_match(Info("TIME"), stamp)) << Info("TIME");
  EXPECT_TRUE(std::regex_match(Info("utctime"), stamp)) << Info("utctime");
  {
    // With the zone pinned to UTC both clocks read the same (unless a second
    // ticks over between the two reads, hence the retry).
    ScopedEnv tz("TZ", "UTC");
    tzset();
    bool same = false;
    for (int i = 0; i < 3 && !same; ++i) same = Info("TIME") == Info("UTCTIME");
    EXPECT_TRUE(same);
    // And the answer is today's date, in the documented order.
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%Y-%m-%d", std::gmtime(&now));
    EXPECT_EQ(Info("UTCTIME").substr(0, 10), today);
  }
  tzset();
  const std::regex compiled(
      R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{2} \d{4}-\d{2}:\d{2}:\d{2})");
  EXPECT_TRUE(std::regex_match(Info("COMPILED"), compiled)) << Info("COMPILED");
  EXPECT_TRUE(std::regex_match(Info("HOSTID"), std::regex("[0-9A-F]{8}"))) << Info("HOSTID");
  EXPECT_EQ(Info("HOSTID"), Info("hostid"));
}

TEST(PlatformInfo, FixedAnswers) {
  struct Case {
    const char* key;
    const char* answer;
  } cases[] = {
      {"", "LINUX"},          {"DEVICE", "DESKTOP"}, {"device", "DESKTOP"}, {"BATTERY", "100"},
      {"Version", "001.000"}, {"ID", "NO_DATA"},     {"WHAT", "NO_DATA"},   {"TIMEX", "NO_DATA"},
  };
  for (const Case& c : cases) EXPECT_EQ(Info(c.key), c.answer) << c.key;
}

class PlatformFolders : public quarx_test::TempFolderTest {};

TEST_F(PlatformFolders, DocumentsAppDataAndTemp) {
  {
    ScopedEnv home("HOME", folder_.c_str());
    ScopedEnv tmp("TMPDIR", "/var/tmp/x");
    EXPECT_EQ(Info("DOCUMENTS"), folder_);
    EXPECT_EQ(Info("TEMP"), "/var/tmp/x");
    EXPECT_FALSE(quarx_test::Exists(folder_ + "/.vexel"));
    EXPECT_EQ(Info("appdata"), folder_ + "/.vexel");
    struct stat st;
    ASSERT_EQ(stat((folder_ + "/.vexel").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0755u & ~static_cast<unsigned>(mask));
    EXPECT_EQ(Info("APPDATA"), folder_ + "/.vexel");  // already there: fine
  }
  {
    ScopedEnv home("HOME", "");
    ScopedEnv tmp("TMPDIR", nullptr);
    EXPECT_EQ(Info("DOCUMENTS"), "~");
    EXPECT_EQ(Info("TEMP"), "/tmp");
  }
}

TEST(PlatformInfo, GlEntryPointsWithoutAWindow) {
  // Without a window nothing resolves, and asking is harmless. (With a window:
  // the frame tests, which hold the display.)
  EXPECT_EQ(Info("GLEXT:glGenBuffersARB"), "0");
}

TEST(PlatformCommandLine, SetAndGet) {
  vxl::SetCommandLine("quarx VM deleteoptions");
  EXPECT_EQ(vxl::CommandLine(), "quarx VM deleteoptions");
  vxl::SetCommandLine("");
  EXPECT_EQ(vxl::CommandLine(), "");
}

TEST(PlatformExecutable, PathOfThisProcess) {
  char real[PATH_MAX];
  ASSERT_NE(realpath("/proc/self/exe", real), nullptr);
  EXPECT_EQ(std::string(vxl::ExecutablePath().c_str()), real);
}

}  // namespace
