// AddResults on real files: who enters and at which rank, ties, the other
// tables and keys of the file, the hand-offs to the service after the local
// write, an existing file that cannot be read, and a process killed while it
// writes.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/data/hiscore.h"
#include "game/data/hiscore_service.h"
#include "runtime/core/ini.h"
#include "tests/unit/hiscore/hiscore_fixture.h"

namespace quarx_test {
namespace {

using quarx::AddResults;
using quarx::HiscoreResult;

struct In {
  int kind;
  std::string name;
  int score;
};

vxl::ArrayValue<HiscoreResult> Results(const std::vector<In>& in) {
  vxl::ArrayValue<HiscoreResult> out;
  for (const In& r : in) {
    HiscoreResult result;
    result.id = -1;  // what a careless caller might pass: AddResults gives its own
    result.seatKind = r.kind;
    result.name = vxl::StringValue(std::string_view(r.name));
    result.score = r.score;
    result.rank = 99;
    out.Push(result);
  }
  return out;
}

std::vector<int> Ranks(const vxl::ArrayValue<HiscoreResult>& results) {
  std::vector<int> out;
  for (int i = 0; i < results.Size(); ++i) out.push_back(results[i].rank);
  return out;
}

std::vector<int> Descending(int from, int to, int step) {
  std::vector<int> out;
  for (int s = from; s >= to; s -= step) out.push_back(s);
  return out;
}

std::vector<int> Concat(std::vector<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ---- who enters, and where -----------------------------------------------------------

TEST_F(HiscoreTest, AddResultsEntersAndRanks) {
  const std::vector<int> zeros(25, 0);
  struct Case {
    const char* label;
    const char* country;
    std::vector<int> stored;  // table 1 by hand; empty = no file
    std::vector<In> results;
    std::vector<std::string> entered;  // the cleaned names, one per result
    std::vector<int> ranks;
    std::vector<int> scores;             // all 25 afterwards, top first
    std::map<int, std::string> namesAt;  // further rows to check
  };
  const std::vector<Case> cases = {
      {"score 0 never enters an empty table",
       "",
       {},
       {{1, "ann", 0}},
       {"ann"},
       {-1},
       zeros,
       {{0, "-----"}}},
      {"two results into an empty table, names cleaned",
       "GB",
       {},
       {{1, "ei\x01ght", 8}, {1, "one", 1}},
       {"ei gh", "one"},
       {1, 2},
       Concat({{8, 1}, std::vector<int>(23, 0)}),
       {}},
      {"two better than the last row both enter",
       "",
       FullTableScores(),
       {{1, "ann", 50}, {1, "bob", 30}},
       {"ann", "bob"},
       {14, 20},
       Concat({Descending(100, 52, 4), {50}, Descending(48, 32, 4), {30}, Descending(28, 12, 4)}),
       {{24, "s22"}}},
      {"the last row is replaced, a lower result stays out",
       "",
       Concat({Descending(50, 27, 1), {3}}),
       {{1, "ann", 9}, {1, "bob", 2}},
       {"ann", "bob"},
       {25, -1},
       Concat({Descending(50, 27, 1), {9}}),
       {{23, "s23"}}},
      {"equal to the last row stays out",
       "",
       FullTableScores(),
       {{1, "ann", 4}},
       {"ann"},
       {-1},
       FullTableScores(),
       {{24, "s24"}}},
      {"equal to an inner row ranks below it",
       "",
       FullTableScores(),
       {{1, "ann", 52}},
       {"ann"},
       {14},
       Concat({Descending(100, 52, 4), {52}, Descending(48, 8, 4)}),
       {{12, "s12"}, {13, "ann"}}},
      {"equal results keep the list order",
       "",
       {},
       {{1, "ann", 20}, {1, "bob", 20}},
       {"ann", "bob"},
       {1, 2},
       Concat({{20, 20}, std::vector<int>(23, 0)}),
       {}},
      {"ranks follow the scores, not the list",
       "",
       {},
       {{1, "ann", 30}, {1, "bob", 50}},
       {"ann", "bob"},
       {2, 1},
       Concat({{50, 30}, std::vector<int>(23, 0)}),
       {}},
      {"a later result pushes an earlier one out again",
       "",
       Concat({Descending(100, 8, 4), {4}}),
       {{1, "ann", 6}, {1, "bob", 50}, {1, "cy", 40}},
       {"ann", "bob", "cy"},
       {-1, 14, 18},
       Concat({Descending(100, 52, 4), {50}, Descending(48, 40, 4), {40}, Descending(36, 12, 4)}),
       {{16, "s15"}, {17, "cy"}}},
      {"no results", "", FullTableScores(), {}, {}, {}, FullTableScores(), {{0, "s0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::remove(File().c_str());
    if (!c.stored.empty()) WriteBytes(File(), StoredSection(1, c.stored));
    setup_.countryCode = c.country;
    vxl::ArrayValue<HiscoreResult> results = Results(c.results);
    AddResults(hiscore_, setup_, 1, results);

    EXPECT_EQ(Ranks(results), c.ranks);
    for (int i = 0; i < results.Size(); ++i) EXPECT_EQ(results[i].id, i);
    // The table left in the record carries the ids; the file gives -1 back.
    const std::vector<Row> kept = RowsOf(hiscore_.tables[1]);
    const std::vector<Row> back = ReadTable(1);
    ASSERT_EQ(back.size(), 25u);
    EXPECT_EQ(ScoresOf(back), c.scores);
    EXPECT_EQ(ScoresOf(kept), c.scores);
    for (size_t i = 0; i < c.results.size(); ++i) {
      const int rank = c.ranks[i];
      if (rank < 1) continue;
      const Row entered{c.entered[i], c.results[i].score, kThisPlatform, c.country, -1, -1};
      EXPECT_EQ(back[rank - 1], entered) << "result " << i;
      Row withId = entered;
      withId.resultId = static_cast<int>(i);
      EXPECT_EQ(kept[rank - 1], withId) << "result " << i;
    }
    for (const auto& [at, name] : c.namesAt) EXPECT_EQ(back[at].name, name) << "row " << at;
    // Stored rows keep the platform and country of the machine that made them.
    for (const Row& r : back) {
      if (r.name[0] == 's') {
        EXPECT_EQ(r.platform, kOtherPlatform);
        EXPECT_EQ(r.country, kOtherCountry);
      }
    }
  }
}

TEST_F(HiscoreTest, AddResultsWithABadTableNumberDoesNothing) {
  int sends = 0;
  quarx::SetServiceSendHook([&](int, int, const vxl::StringValue&) {
    ++sends;
    return 1;
  });
  setup_.webUpload = 1;
  for (int table : {-1, 3}) {
    vxl::ArrayValue<HiscoreResult> results = Results({{1, "ann", 50}});
    AddResults(hiscore_, setup_, table, results);
    EXPECT_EQ(Ranks(results), std::vector<int>{-1});
  }
  EXPECT_EQ(sends, 0);
  EXPECT_FALSE(Exists(File()));
}

TEST_F(HiscoreTest, AnUpdateLeavesTheOtherTablesAndKeysAlone) {
  const std::string before = "TOP=1\r\n" + StoredSection(0, {9, 8, 7}) +
                             "[1]\r\nNAME0=x\r\nSCORE0=5\r\nEXTRA=keep\r\nNAME30=zed\r\n" +
                             StoredSection(2, FullTableScores()) + "[notes]\r\nA=b\r\n";
  WriteBytes(File(), before);
  vxl::ArrayValue<HiscoreResult> results = Results({{1, "ann", 9}});
  AddResults(hiscore_, setup_, 1, results);
  EXPECT_EQ(Ranks(results), std::vector<int>{1});

  const std::string after = ReadBytes(File());
  // Sections "0" and "2" come out byte for byte as they were.
  EXPECT_NE(after.find(StoredSection(0, {9, 8, 7})), std::string::npos);
  EXPECT_NE(after.find(StoredSection(2, FullTableScores())), std::string::npos);
  vxl::OpenIni(File().c_str());
  EXPECT_EQ(vxl::GetIni("", "TOP", ""), "1");
  EXPECT_EQ(vxl::GetIni("1", "EXTRA", ""), "keep");
  EXPECT_EQ(vxl::GetIni("1", "NAME30", ""), "zed");
  EXPECT_EQ(vxl::GetIni("notes", "A", ""), "b");
  vxl::CloseIni();
  EXPECT_EQ(ReadTable(1), Table({{0, {"ann", 9, kThisPlatform, "", -1, -1}},
                                 {1, {"x", 5, kThisPlatform, "", -1, -1}}}));
}

// ---- the hand-offs to the service ------------------------------------------------------

TEST_F(HiscoreTest, HumanResultsAreHandedOnAfterTheLocalWrite) {
  struct Call {
    int table;
    int score;
    std::string name;
    bool writtenBefore;  // the local table was already on disk
    bool operator==(const Call&) const = default;
  };
  struct Case {
    const char* label;
    int webUpload;
    int answer;  // what the service says to every send
    std::vector<Call> calls;
  };
  const std::vector<Call> both = {{2, 50, "ann", true}, {2, 2, "b ob", true}};
  const std::vector<Case> cases = {
      {"uploads allowed", 1, 1, both},
      {"uploads allowed, every send fails", 1, 0, both},
      {"uploads off", 0, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteBytes(File(), StoredSection(2, FullTableScores()));
    setup_.webUpload = c.webUpload;
    std::vector<Call> calls;
    quarx::SetServiceSendHook([&](int table, int score, const vxl::StringValue& name) {
      const std::string now = ReadBytes(File());
      const bool written =
          now.find("=ann\r\n") != std::string::npos && now.find("=cpu\r\n") != std::string::npos;
      calls.push_back({table, score, std::string(name.view()), written});
      return c.answer;
    });
    // Seat kind 2 is no human; "b\tob" scores too little to enter, and is
    // handed on all the same, cleaned.
    vxl::ArrayValue<HiscoreResult> results =
        Results({{1, "ann", 50}, {2, "cpu", 60}, {1, "b\tob", 2}});
    AddResults(hiscore_, setup_, 2, results);
    EXPECT_EQ(calls, c.calls);
    // 60 lands below the stored 60 (rank 12), 50 then sits below 52 (rank 15).
    EXPECT_EQ(Ranks(results), (std::vector<int>{15, 12, -1}));
    const std::vector<Row> back = ReadTable(2);
    EXPECT_EQ(back[14].name, "ann");
    EXPECT_EQ(back[11].name, "cpu");
  }
}

// ---- an existing file that cannot be read ----------------------------------------------

// Root reads any file whatever its mode. Leaving out the two capabilities
// that let it (from the effective set only, so they can come back) makes it
// an ordinary owner, which is what the test needs.
class ReadRights {
 public:
  ReadRights() {
    if (geteuid() != 0) return;
    header_ = {_LINUX_CAPABILITY_VERSION_3, 0};
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~ReadRights() {
    if (dropped_) syscall(SYS_capset, &header_, saved_);
  }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

TEST_F(HiscoreTest, AnExistingFileThatCannotBeReadIsLeftAlone) {
  const std::string stored =
      StoredSection(0, {9, 8}) + StoredSection(1, FullTableScores()) + StoredSection(2, {7});
  WriteBytes(File(), stored);
  ASSERT_EQ(chmod(File().c_str(), 0), 0);
  std::vector<int> sent;
  quarx::SetServiceSendHook([&](int, int score, const vxl::StringValue&) {
    sent.push_back(score);
    return 1;
  });
  setup_.webUpload = 1;
  vxl::ArrayValue<HiscoreResult> results = Results({{1, "ann", 50}});
  std::vector<Row> shown;
  std::string printed;
  {
    ReadRights rights;
    const int fd = open(File().c_str(), O_RDONLY);
    if (fd >= 0) {
      close(fd);
      GTEST_SKIP() << "the file stays readable at mode 000 (root whose read rights cannot be "
                      "dropped)";
    }
    shown = ReadTable(1);
    testing::internal::CaptureStdout();
    AddResults(hiscore_, setup_, 1, results);
    printed = testing::internal::GetCapturedStdout();
  }
  struct stat st;
  ASSERT_EQ(stat(File().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0u);
  ASSERT_EQ(chmod(File().c_str(), 0644), 0);
  EXPECT_EQ(ReadBytes(File()), stored);

  // Shown as empty, no rank (nothing was stored), the upload still made; one
  // line says why the file was not written, and no temporary file was left
  // beside it.
  EXPECT_EQ(shown, Table({}));
  EXPECT_EQ(Ranks(results), std::vector<int>{-1});
  EXPECT_EQ(sent, std::vector<int>{50});
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  EXPECT_NE(printed.find(File()), std::string::npos) << printed;
  std::vector<std::string> entries;
  if (DIR* dir = opendir((folder_ + "/.vexel/quarx").c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") entries.push_back(name);
    }
    closedir(dir);
  }
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"HISCORE.INI", "UserLevels"}));
}

// ---- a file that cannot be written ----------------------------------------------------

TEST_F(HiscoreTest, UnwritableResultsGetNoRanksAndOneMessagePerRun) {
  const std::string stored = StoredSection(0, {9, 8});
  WriteBytes(File(), stored);
  const std::string folder = folder_ + "/.vexel/quarx";
  std::vector<std::string> messages;
  quarx::SetServiceMessageDisplay(
      [&](const vxl::StringValue& text) { messages.push_back(text.c_str()); });
  quarx::SetServiceSendHook([](int, int, const vxl::StringValue&) { return 1; });
  setup_.webUpload = 0;
  std::vector<int> first, second;
  {
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    ReadRights rights;
    const std::string probe = folder + "/probe";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) {
      close(fd);
      unlink(probe.c_str());
      chmod(folder.c_str(), 0755);
      GTEST_SKIP() << "the folder stays writable at mode 555";
    }
    // Two matches: both would enter the table, neither can be stored.
    vxl::ArrayValue<HiscoreResult> one = Results({{1, "ann", 50}});
    AddResults(hiscore_, setup_, 0, one);
    first = Ranks(one);
    vxl::ArrayValue<HiscoreResult> two = Results({{1, "bob", 40}, {1, "cy", 30}});
    AddResults(hiscore_, setup_, 0, two);
    second = Ranks(two);
  }
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  quarx::SetServiceMessageDisplay({});
  quarx::SetServiceSendHook({});
  EXPECT_EQ(first, std::vector<int>{-1});
  EXPECT_EQ(second, (std::vector<int>{-1, -1}));
  EXPECT_EQ(ReadBytes(File()), stored);
  EXPECT_EQ(messages, std::vector<std::string>{"{{resultsnotsaved}} " + File()});
}

TEST_F(HiscoreTest, AFailedUploadIsToldOncePerMatch) {
  std::vector<std::string> messages;
  quarx::SetServiceMessageDisplay(
      [&](const vxl::StringValue& text) { messages.push_back(text.c_str()); });
  int sends = 0;
  quarx::SetServiceSendHook([&](int, int, const vxl::StringValue&) {
    ++sends;
    return 0;
  });
  setup_.webUpload = 1;
  vxl::ArrayValue<HiscoreResult> results = Results({{1, "ann", 50}, {1, "bob", 40}, {1, "cy", 3}});
  AddResults(hiscore_, setup_, 1, results);
  quarx::SetServiceMessageDisplay({});
  quarx::SetServiceSendHook({});
  EXPECT_EQ(sends, 3);
  EXPECT_EQ(messages, std::vector<std::string>{"{{unabletouploaddata}}"});
}

// ---- a process killed while it writes ----------------------------------------------------

// Every row the tests below write has all four keys, so a file cut short
// anywhere misses at least the last one.
void ExpectCompleteTables(const std::string& path, int round) {
  vxl::OpenIni(path.c_str());
  for (int t = 0; t < 3; ++t) {
    const vxl::StringValue section(t);
    int previous = 0x7fffffff;
    for (int i = 0; i < 25; ++i) {
      const std::string n = std::to_string(i);
      const std::string name = vxl::GetIni(section, ("NAME" + n).c_str(), "").c_str();
      const vxl::StringValue score = vxl::GetIni(section, ("SCORE" + n).c_str(), "");
      const vxl::StringValue platform = vxl::GetIni(section, ("PLATFORM" + n).c_str(), "");
      const vxl::StringValue country = vxl::GetIni(section, ("COUNTRY" + n).c_str(), "");
      // A stored row "s<k>" has the score 100 - 4k it was stored with.
      const bool stored = name.size() > 1 && name[0] == 's' &&
                          vxl::ToInt(score) == 100 - 4 * std::atoi(name.c_str() + 1) &&
                          platform == kOtherPlatform && country == kOtherCountry;
      const bool added = name == "kid" && platform == kThisPlatform && country == "GB";
      EXPECT_TRUE(stored || added)
          << "round " << round << ", table " << t << ", row " << i << ": " << name;
      ASSERT_FALSE(score.empty()) << "round " << round << ", table " << t << ", row " << i;
      EXPECT_LE(vxl::ToInt(score), previous) << "round " << round;
      previous = vxl::ToInt(score);
    }
  }
  vxl::CloseIni();
}

TEST_F(HiscoreTest, AKilledUpdateAlwaysLeavesCompleteTables) {
  const std::vector<int> full = FullTableScores();
  WriteBytes(File(), StoredSection(0, full) + StoredSection(1, full) + StoredSection(2, full));
  setup_.countryCode = "GB";
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> killAfterUs(0, 3000);
  int interrupted = 0;
  for (int round = 0; round < 200; ++round) {
    struct stat st;
    ASSERT_EQ(stat(File().c_str(), &st), 0);
    const ino_t before = st.st_ino;
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Bounded, in case the parent goes away: well beyond what a round needs.
      for (int j = 0; j < 50000; ++j) {
        vxl::ArrayValue<HiscoreResult> results = Results({{1, "kid", 1000 + round * 50000 + j}});
        AddResults(hiscore_, setup_, j % 3, results);
      }
      _exit(0);
    }
    // Every round kills a process that has written at least once and is
    // busy writing again: wait (bounded) for its first replacement of the
    // file, then kill it at a random moment.
    bool replaced = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (stat(File().c_str(), &st) == 0 && st.st_ino != before) {
        replaced = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs(random)));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(replaced) << "round " << round << ": the child never wrote";
    ExpectCompleteTables(File(), round);
    if (HasFailure()) return;
  }
  // Writes cut off half-way leave their temporary file behind (never the
  // target); how many rounds hit one is worth seeing, not asserting.
  if (DIR* dir = opendir((folder_ + "/.vexel/quarx").c_str())) {
    while (dirent* e = readdir(dir)) interrupted += std::string(e->d_name).ends_with(".tmp");
    closedir(dir);
  }
  RecordProperty("interrupted_writes", interrupted);
}

}  // namespace
}  // namespace quarx_test
