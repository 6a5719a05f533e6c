// HISCORE.INI on real files: the defaults of a missing file and of missing
// keys, score texts, letter case of keys, rows beyond the table, cleaned
// names, texts that are data, the order after a read; the exact layout
// written, keys that survive a write, the file replaced rather than
// rewritten in place; the internet source's stub; the record's names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "game/data/hiscore.h"
#include "game/data/hiscore_service.h"
#include "game/data/localisation.h"
#include "runtime/core/ini.h"
#include "tests/unit/hiscore/hiscore_fixture.h"
#include "tests/unit/hiscore_service/loopback_http.h"

namespace quarx_test {
namespace {

using quarx::HiscoreRow;
using quarx::kHiscoreInternet;
using quarx::kHiscoreLocal;
using quarx::TableTransfer;
using quarx::TransferTable;

// ---- reading ---------------------------------------------------------------------------

TEST_F(HiscoreTest, ReadingTheLocalTable) {
  // The name is 3000 bytes: "ab", a control byte, then 2997 letters c. The case below expects "ab
  // cc" back, so the control byte turns into a space and the name is cut to the default length of
  // five.
  const std::string longName = "ab\x01" + std::string(2997, 'c');
  // Each case reads one table: the stored bytes, the machine's country code and the table number,
  // compared with the 25 rows expected back.
  struct Case {
    const char* label;
    const char* country;  // this machine's country code
    std::string file;     // "" = no file at all
    int table;
    // Keys are positions 0 to 24 after sorting. Empty() takes its country from setup_.countryCode,
    // so the filler rows follow each case's country.
    std::map<int, Row> rows;  // every other row is empty
  };
  // Scores are read by their leading digits: "12abc" gives 12 and "abc" gives 0. A score of -7
  // lands at position 24 because the 24 empty rows score 0 and rank above it. NAME25 and NAME30
  // are never read, since rows stop at 24.
  const std::vector<Case> cases = {
      {"no file", "", "", 1, {}},
      {"no file, country known", "GB", "", 0, {}},
      {"only other tables stored", "", "[0]\r\nNAME0=zed\r\nSCORE0=5\r\n", 1, {}},
      {"score without digits",
       "",
       "[1]\r\nNAME0=ann\r\nSCORE0=abc\r\n",
       1,
       {{0, {"ann", 0, kThisPlatform, "", -1, -1}}}},
      {"score with trailing letters",
       "",
       "[1]\r\nNAME0=ann\r\nSCORE0=12abc\r\n",
       1,
       {{0, {"ann", 12, kThisPlatform, "", -1, -1}}}},
      {"negative score sorts last",
       "",
       "[1]\r\nNAME0=ann\r\nSCORE0=-7\r\n",
       1,
       {{24, {"ann", -7, kThisPlatform, "", -1, -1}}}},
      {"missing platform and country take this machine's",
       "GB",
       "[1]\r\nNAME3=cat\r\nSCORE3=40\r\nCOUNTRY3=FR\r\n"
       "NAME4=dog\r\nSCORE4=30\r\nPLATFORM4=Amiga (A500)\r\n",
       1,
       {{0, {"cat", 40, kThisPlatform, "FR", -1, -1}},
        {1, {"dog", 30, "Amiga (A500)", "GB", -1, -1}}}},
      {"keys in lower case",
       "",
       "[2]\r\nname0=bob\r\nscore0=30\r\nplatform0=Amiga (A500)\r\ncountry0=DE\r\n",
       2,
       {{0, {"bob", 30, "Amiga (A500)", "DE", -1, -1}}}},
      {"rows beyond the table are ignored",
       "",
       "[1]\r\nNAME30=zed\r\nSCORE30=999\r\nNAME25=yan\r\nSCORE25=998\r\n"
       "NAME0=ann\r\nSCORE0=10\r\n",
       1,
       {{0, {"ann", 10, kThisPlatform, "", -1, -1}}}},
      {"long name with a control code",
       "",
       "[1]\r\nNAME0=" + longName + "\r\nSCORE0=3\r\n",
       1,
       {{0, {"ab cc", 3, kThisPlatform, "", -1, -1}}}},
      {"control codes in platform and country",
       "",
       "[1]\r\nNAME0=ann\r\nSCORE0=3\r\nPLATFORM0=Li\x01nux\r\nCOUNTRY0=G\x1b"
       "B\r\n",
       1,
       {{0, {"ann", 3, "Li nux", "G B", -1, -1}}}},
      {"texts are data, never templates",
       "",
       "[1]\r\nNAME0={{x}}\r\nSCORE0=9\r\nPLATFORM0={{docs}}\r\nCOUNTRY0={{id}}\r\n",
       1,
       {{0, {"{{x}}", 9, "{{docs}}", "{{id}}", -1, -1}}}},
      {"sorted highest first, equal scores in file order",
       "",
       "[1]\r\nNAME0=a\r\nSCORE0=10\r\nNAME1=b\r\nSCORE1=30\r\nNAME2=c\r\nSCORE2=10\r\n"
       "NAME3=d\r\nSCORE3=20\r\nNAME24=e\r\nSCORE24=10\r\n",
       1,
       {{0, {"b", 30, kThisPlatform, "", -1, -1}},
        {1, {"d", 20, kThisPlatform, "", -1, -1}},
        {2, {"a", 10, kThisPlatform, "", -1, -1}},
        {3, {"c", 10, kThisPlatform, "", -1, -1}},
        {4, {"e", 10, kThisPlatform, "", -1, -1}}}},
  };
  // Every case starts with no file on disk, so one case's bytes never carry into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::remove(File().c_str());
    if (!c.file.empty()) WriteBytes(File(), c.file);
    // Set before the read, because both the empty rows and any row lacking COUNTRY take this code.
    setup_.countryCode = c.country;
    EXPECT_EQ(ReadTable(c.table), Table(c.rows));
    // A read never writes: the file is exactly as it was (or still absent).
    EXPECT_EQ(ReadBytes(File()), c.file.empty() ? "<missing>" : c.file);
  }
}

// With maxNameLength 3 the empty name becomes three dashes, and a stored "abcdef" is cut to "abc"
// when read.
TEST_F(HiscoreTest, ANameLengthOtherThanFiveCutsAndFillsToIt) {
  quarx::TUserOptions options;
  options.maxNameLength = 3;
  // Re-initialises the record the fixture already built, now with the shorter name length. It has
  // to come before the read so the cut applies.
  ASSERT_EQ(quarx::InitHiscore(hiscore_, setup_, options), 1);
  EXPECT_EQ(hiscore_.emptyName, "---");
  WriteBytes(File(), "[0]\r\nNAME0=abcdef\r\nSCORE0=5\r\n");
  const std::vector<Row> rows = ReadTable(0);
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0].name, "abc");
  EXPECT_EQ(rows[1].name, "---");
}

// Table numbers -1, 3 and 10 are refused in both directions with 0. The read still replaces the
// pushed row with 25 empty rows.
TEST_F(HiscoreTest, BadTableNumbersAndDirectionsDoNothing) {
  for (int table : {-1, 3, 10}) {
    vxl::ArrayValue<HiscoreRow> rows;
    rows.Push(HiscoreRow{"x", 5, "p", "c", 1, -1});
    EXPECT_EQ(TransferTable(hiscore_, setup_, TableTransfer::kRead, kHiscoreLocal, table, rows), 0);
    // Still a table a screen can show.
    EXPECT_EQ(RowsOf(rows), Table({})) << table;
    EXPECT_EQ(TransferTable(hiscore_, setup_, TableTransfer::kWrite, kHiscoreLocal, table, rows),
              0);
  }
  // An unknown direction (7) and an unknown source (5) also return 0. By the time of the check,
  // rows holds the empty table, and no hiscore file was ever created.
  vxl::ArrayValue<HiscoreRow> rows;
  EXPECT_EQ(TransferTable(hiscore_, setup_, static_cast<TableTransfer>(7), kHiscoreLocal, 1, rows),
            0);
  EXPECT_EQ(TransferTable(hiscore_, setup_, TableTransfer::kRead,
                          static_cast<quarx::HiscoreSource>(5), 1, rows),
            0);
  EXPECT_EQ(RowsOf(rows), Table({}));
  EXPECT_FALSE(Exists(File()));
}

// With an empty hiscorePath, a write returns 0 while a read returns 1 with 25 empty rows. No file
// appears in the usual data folder or beside the test folder.
TEST_F(HiscoreTest, WithoutADataFolderTablesReadEmptyAndNothingIsWritten) {
  setup_.hiscorePath = "";
  vxl::ArrayValue<HiscoreRow> rows;
  rows.Push(HiscoreRow{"ann", 5, kThisPlatform, "", -1, -1});
  EXPECT_EQ(TransferTable(hiscore_, setup_, TableTransfer::kWrite, kHiscoreLocal, 1, rows), 0);
  EXPECT_EQ(ReadTable(1), Table({}));
  EXPECT_FALSE(Exists(folder_ + "/.vexel/quarx/HISCORE.INI"));
  EXPECT_FALSE(Exists(Path("HISCORE.INI")));
}

// ---- writing ---------------------------------------------------------------------------

TEST_F(HiscoreTest, WritingGivesTheFileLayoutAndReadsBack) {
  // The same write runs with no country code and with "GB", because rows written without a country
  // depend on the machine's code.
  struct Case {
    const char* country;
    // '@' marks where the row number goes; the loop below swaps it in, so for row 7 "GB" gives
    // COUNTRY7=GB.
    std::string countryLine;  // what an empty row's country becomes in the file
  };
  for (const Case& c : {Case{"", ""}, Case{"GB", "COUNTRY@=GB\r\n"}}) {
    SCOPED_TRACE(c.country);
    std::remove(File().c_str());
    setup_.countryCode = c.country;
    vxl::ArrayValue<HiscoreRow> rows;
    rows.Push(HiscoreRow{"ann", 50, kThisPlatform, "", -1, -1});
    rows.Push(HiscoreRow{"bob", 40, "Amiga (A500)", "DE", -1, -1});
    // Writes table 2 from only two rows; 1 means the file was written.
    ASSERT_EQ(TransferTable(hiscore_, setup_, TableTransfer::kWrite, kHiscoreLocal, 2, rows), 1);

    // Two rows given: the other 23 are written as empty rows; an unknown
    // country is no key at all.
    std::string expected =
        "[2]\r\nNAME0=ann\r\nSCORE0=50\r\nPLATFORM0=Linux (DESKTOP)\r\n"
        "NAME1=bob\r\nSCORE1=40\r\nPLATFORM1=Amiga (A500)\r\nCOUNTRY1=DE\r\n";
    // Rows 2 to 24 carry the empty name "-----", score 0 and this machine's platform text, in that
    // key order.
    for (int i = 2; i < 25; ++i) {
      const std::string n = std::to_string(i);
      std::string country = c.countryLine;
      if (!country.empty()) country.replace(country.find('@'), 1, n);
      expected += "NAME" + n + "=-----\r\nSCORE" + n + "=0\r\nPLATFORM" + n +
                  "=Linux (DESKTOP)\r\n" + country;
    }
    EXPECT_EQ(ReadBytes(File()), expected);
    // Row 0 was stored without COUNTRY0 even under "GB", so reading it back fills in the machine's
    // code; hence c.country in the expected row.
    EXPECT_EQ(ReadTable(2), Table({{0, {"ann", 50, kThisPlatform, c.country, -1, -1}},
                                   {1, {"bob", 40, "Amiga (A500)", "DE", -1, -1}}}));
  }
}

// The file holds a key above any section, an extra key and rows 30 in [1], plus [0] and [misc].
// Writing table 1 must keep all of them while replacing rows 0 to 24.
TEST_F(HiscoreTest, WritingKeepsEveryOtherKeyAndCoversRowsUpTo24Only) {
  WriteBytes(File(),
             "TOP=1\r\n[1]\r\nNAME0=old\r\nSCORE0=7\r\nNAME30=zed\r\nSCORE30=999\r\n"
             "NOTE=keep\r\n[0]\r\nNAME0=lea\r\nSCORE0=3\r\n[misc]\r\nA=b\r\n");
  // A longer table than the file holds: row 25 must not appear as NAME25.
  vxl::ArrayValue<HiscoreRow> rows;
  // Thirty rows scored 100 down to 71, so r0 to r24 are the rows kept and r25 to r29 are dropped
  // on write.
  for (int i = 0; i < 30; ++i) {
    const std::string name = "r" + std::to_string(i);
    rows.Push(HiscoreRow{name.c_str(), 100 - i, "", "", -1, -1});
  }
  ASSERT_EQ(TransferTable(hiscore_, setup_, TableTransfer::kWrite, kHiscoreLocal, 1, rows), 1);

  // The written file is opened through the INI reader directly, so keys outside the table can be
  // checked. It is closed again before the next table read.
  vxl::OpenIni(File().c_str());
  EXPECT_EQ(vxl::GetIni("1", "NAME30", ""), "zed");
  EXPECT_EQ(vxl::GetIni("1", "SCORE30", ""), "999");
  EXPECT_EQ(vxl::GetIni("1", "NOTE", ""), "keep");
  EXPECT_EQ(vxl::GetIni("1", "NAME24", ""), "r24");
  EXPECT_EQ(vxl::GetIni("1", "NAME25", "none"), "none");
  EXPECT_EQ(vxl::GetIni("0", "NAME0", ""), "lea");
  EXPECT_EQ(vxl::GetIni("misc", "A", ""), "b");
  // The empty section name reaches keys that sit above the first section header, like TOP.
  EXPECT_EQ(vxl::GetIni("", "TOP", ""), "1");
  vxl::CloseIni();
  // NAME30 is still ignored by the next read.
  const std::vector<Row> back = ReadTable(1);
  ASSERT_EQ(back.size(), 25u);
  EXPECT_EQ(back[0].name, "r0");
  EXPECT_EQ(back[24].name, "r24");
}

TEST_F(HiscoreTest, TheFileIsReplacedNeverRewrittenInPlace) {
  // Table 0 holds three rows scored 9, 8 and 7, and table 1 one row scored 5. Every row is named
  // s<i> with the other platform and country.
  const std::string old = StoredSection(0, {9, 8, 7}) + StoredSection(1, {5});
  WriteBytes(File(), old);
  // Whoever still holds the old file (a reader, or the disk after a crash)
  // keeps all of it: the new content goes to a new file that is renamed over.
  const int fd = open(File().c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  vxl::ArrayValue<HiscoreRow> rows;
  rows.Push(HiscoreRow{"new", 6, kThisPlatform, "", -1, -1});
  ASSERT_EQ(TransferTable(hiscore_, setup_, TableTransfer::kWrite, kHiscoreLocal, 1, rows), 1);
  // The buffer is 16 bytes longer than the old text, so a file that had changed length under the
  // open descriptor would show up in got.
  std::string seen(old.size() + 16, '\0');
  // Reads from offset 0 through the descriptor opened before the write.
  const ssize_t got = pread(fd, seen.data(), seen.size(), 0);
  close(fd);
  ASSERT_GE(got, 0);
  seen.resize(static_cast<size_t>(got));
  EXPECT_EQ(seen, old);
  EXPECT_EQ(ReadTable(1)[0].name, "new");
  // The write of table 1 left table 0 alone: s0 with score 9 still leads it.
  EXPECT_EQ(ReadTable(0)[0].name, "s0");
}

// ---- the internet source -----------------------------------------------------------------

TEST_F(HiscoreTest, TheInternetSourceReadsEmptyRowsAndIsNeverWritten) {
  // Counts calls to the service send hook; writing to the internet source must leave the count at
  // zero.
  int sends = 0;
  quarx::SetServiceSendHook([&](int, int, const vxl::StringValue&) {
    ++sends;
    return 1;
  });
  // The service is a loopback port nobody listens on: the fetch fails at
  // once and gives empty rows, without reaching the network.
  WriteBytes(setup_.optionsPath.c_str(),
             "[server]\r\nhost=127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "\r\n");
  // A local table 1 is stored first, so the test can show the internet write leaves the local file
  // byte for byte unchanged.
  WriteBytes(File(), StoredSection(1, {50, 40}));
  vxl::ArrayValue<HiscoreRow> rows;
  rows.Push(HiscoreRow{"x", 5, "p", "c", 1, -1});
  // The failed fetch still returns 1 and replaces the pushed row with 25 empty rows.
  EXPECT_EQ(TransferTable(hiscore_, setup_, TableTransfer::kRead, kHiscoreInternet, 1, rows), 1);
  EXPECT_EQ(RowsOf(rows), Table({}));
  // Pushed after the 25 empty rows, this gives 26 rows to send. The write returns 0 all the same.
  rows.Push(HiscoreRow{"y", 500, "p", "c", 1, -1});
  EXPECT_EQ(TransferTable(hiscore_, setup_, TableTransfer::kWrite, kHiscoreInternet, 1, rows), 0);
  EXPECT_EQ(ReadBytes(File()), StoredSection(1, {50, 40}));
  EXPECT_EQ(sends, 0);
}

// ---- the record --------------------------------------------------------------------------

TEST_F(HiscoreTest, RecordNamesAndRelease) {
  // A fresh record has 25 rows per table and the five-dash empty name. Its match and source names
  // stay templates until texts are loaded.
  EXPECT_EQ(hiscore_.rowCount, 25);
  EXPECT_EQ(hiscore_.emptyName, "-----");
  EXPECT_EQ(hiscore_.matchNames[0], "{{leaguegame}}");
  EXPECT_EQ(hiscore_.sourceNames[1], "{{internet}}");

  quarx::TLocalisation loc;
  quarx::InitLocalisation(loc, 1);
  quarx::AddWord(loc, "leaguegame", "League");
  quarx::AddWord(loc, "singlegame", "Single game");
  quarx::AddWord(loc, "upto3", "First to 3");
  quarx::AddWord(loc, "local", "Local");
  quarx::AddWord(loc, "internet", "Internet");
  for (int pass = 0; pass < 2; ++pass) {  // a second language load starts from the templates
    // Fills matchNames from the words leaguegame, singlegame and upto3, and sourceNames from local
    // and internet.
    quarx::LoadHiscoreTexts(hiscore_, loc);
    EXPECT_EQ(hiscore_.matchNames[0], "League");
    EXPECT_EQ(hiscore_.matchNames[1], "Single game");
    EXPECT_EQ(hiscore_.matchNames[2], "First to 3");
    EXPECT_EQ(hiscore_.sourceNames[0], "Local");
    EXPECT_EQ(hiscore_.sourceNames[1], "Internet");
  }

  // A reference into the record's own table 2, so the release below acts on the same array this
  // read filled.
  vxl::ArrayValue<HiscoreRow>& table = hiscore_.tables[2];
  ASSERT_EQ(TransferTable(hiscore_, setup_, TableTransfer::kRead, kHiscoreLocal, 2, table), 1);
  EXPECT_EQ(table.Size(), 25);
  // Release leaves table 2 with no rows and no storage, as the two checks after it show.
  quarx::ReleaseHiscoreTables(hiscore_);
  EXPECT_EQ(table.Size(), 0);
  EXPECT_FALSE(table.HasStorage());
}

}  // namespace
}  // namespace quarx_test
