// Test support for the hiscore tests: a fresh HOME per test, so the real
// start-up paths put HISCORE.INI into a temporary data folder; rows as plain
// values that compare and print; and hand-written hiscore files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <list>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "game/data/hiscore.h"
#include "game/data/hiscore_service.h"
#include "game/data/setup.h"
#include "runtime/core/files.h"
#include "runtime/core/ini.h"
#include "runtime/core/platform.h"
#include "tests/support/scoped_env.h"
#include "tests/unit/core/temp_folder.h"

namespace quarx_test {

// A row as plain values.
struct Row {
  std::string name;
  int score = 0;
  std::string platform;
  std::string country;
  int resultId = -1;
  int spare = -1;
  bool operator==(const Row&) const = default;
};

inline void PrintTo(const Row& r, std::ostream* os) {
  *os << "(\"" << r.name << "\", " << r.score << ", \"" << r.platform << "\", \"" << r.country
      << "\", " << r.resultId << ", " << r.spare << ")";
}

inline std::vector<Row> RowsOf(const vxl::ArrayValue<quarx::HiscoreRow>& rows) {
  std::vector<Row> out;
  for (int i = 0; i < rows.Size(); ++i) {
    const quarx::HiscoreRow& r = rows[i];
    out.push_back({std::string(r.name.view()), r.score, std::string(r.platform.view()),
                   std::string(r.country.view()), r.resultId, r.spare});
  }
  return out;
}

inline std::vector<int> ScoresOf(const std::vector<Row>& rows) {
  std::vector<int> out;
  for (const Row& r : rows) out.push_back(r.score);
  return out;
}

constexpr const char* kThisPlatform = "Linux (DESKTOP)";
// The platform and country of the rows the tests store by hand, so that the
// rows another machine made are told apart from this machine's.
constexpr const char* kOtherPlatform = "Amiga (A500)";
constexpr const char* kOtherCountry = "DE";

// The section text of a table written by hand: row i is ("s<i>", scores[i],
// kOtherPlatform, kOtherCountry), in the layout the INI writer produces.
inline std::string StoredSection(int table, const std::vector<int>& scores) {
  std::string out = "[" + std::to_string(table) + "]\r\n";
  for (size_t i = 0; i < scores.size(); ++i) {
    const std::string n = std::to_string(i);
    out += "NAME" + n + "=s" + n + "\r\nSCORE" + n + "=" + std::to_string(scores[i]) +
           "\r\nPLATFORM" + n + "=" + kOtherPlatform + "\r\nCOUNTRY" + n + "=" + kOtherCountry +
           "\r\n";
  }
  return out;
}

// 100, 96, ..., 4: twenty-five rows, the last one 4.
inline std::vector<int> FullTableScores() {
  std::vector<int> out;
  for (int s = 100; s >= 4; s -= 4) out.push_back(s);
  return out;
}

class HiscoreTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    home_.emplace("HOME", folder_.c_str());
    tmpdir_.emplace("TMPDIR", Path("tmp").c_str());
    vxl::SetCommandLine("\"/opt/quarx/quarx\"");
    vxl::InitFileRequests();
    ASSERT_EQ(quarx::PrepareSetup(setup_, "Quarx", 0, 0, "", "", 4, ""), 1);
    ASSERT_EQ(std::string(setup_.hiscorePath.c_str()), folder_ + "/.vexel/quarx/HISCORE.INI");
    ASSERT_EQ(quarx::InitHiscore(hiscore_, setup_, quarx::TUserOptions{}), 1);
  }
  void TearDown() override {
    quarx::SetServiceSendHook({});
    vxl::CloseIni();
    vxl::FreeFileRequests();
    vxl::SetCommandLine("");
    remembered_.clear();
    tmpdir_.reset();
    home_.reset();
    TempFolderTest::TearDown();
  }
  // An environment variable a test changes: its value now comes back at the end.
  void Remember(const char* name) {
    const char* v = std::getenv(name);
    const std::string value = v ? v : "";
    remembered_.emplace_back(name, v ? value.c_str() : nullptr);
  }
  std::string File() const { return setup_.hiscorePath.c_str(); }

  // The local table as a screen would read it.
  std::vector<Row> ReadTable(int table) {
    vxl::ArrayValue<quarx::HiscoreRow> rows;
    EXPECT_EQ(quarx::TransferTable(hiscore_, setup_, quarx::TableTransfer::kRead,
                                   quarx::kHiscoreLocal, table, rows),
              1);
    return RowsOf(rows);
  }

  Row Empty() const { return {"-----", 0, kThisPlatform, setup_.countryCode.c_str(), -1, -1}; }
  // Twenty-five empty rows with the given rows in place.
  std::vector<Row> Table(const std::map<int, Row>& rows) const {
    std::vector<Row> out(25, Empty());
    for (const auto& [i, r] : rows) out[i] = r;
    return out;
  }

  quarx::TSetup setup_;
  quarx::THiscore hiscore_;
  std::optional<ScopedEnv> home_, tmpdir_;
  std::list<ScopedEnv> remembered_;
};

}  // namespace quarx_test
