// The records' folder: names by start time with a suffix on a clash, the cap
// of 200 (the oldest go), the newest-first listing and the safe write.
#include "game/data/record_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game/play/match_recorder.h"
#include "game/rules/match_record.h"

namespace quarx {
namespace {

namespace fs = std::filesystem;

class RecordStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quarx-records-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }
  void Touch(const std::string& name, const std::string& text = "x") {
    std::ofstream(folder_ + "/" + name) << text;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(folder_ + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A single game of Ann and Bob begun 2026-12-13 14:05:09, recorded here.
  TMatchRecorder SingleRecorder() {
    TMatchRecorder recorder;
    recorder.on = true;
    recorder.stamp = "2026-12-13_14-05-09";
    recorder.record.mode = "single";
    recorder.record.date = "2026-12-13 14:05:09";
    recorder.record.seats = {{1, 0, "Ann"}, {2, 0, "Bob"}};
    recorder.folder = folder_;
    return recorder;
  }
  std::string folder_;
};

std::string Stamp(int second) {
  char text[32];
  std::snprintf(text, sizeof text, "2026-12-13_14-%02d-%02d", second / 60, second % 60);
  return text;
}

TEST_F(RecordStoreTest, NamesGetASuffixOnAClashWithinOneSecond) {
  EXPECT_EQ(NewRecordName(folder_, "2026-12-13_14-05-09", "single"),
            "2026-12-13_14-05-09_single.qrec");
  Touch("2026-12-13_14-05-09_single.qrec");
  EXPECT_EQ(NewRecordName(folder_, "2026-12-13_14-05-09", "single"),
            "2026-12-13_14-05-09_single_2.qrec");
  Touch("2026-12-13_14-05-09_single_2.qrec");
  EXPECT_EQ(NewRecordName(folder_, "2026-12-13_14-05-09", "single"),
            "2026-12-13_14-05-09_single_3.qrec");
  EXPECT_EQ(NewRecordName(folder_, "2026-12-13_14-05-09", "league"),
            "2026-12-13_14-05-09_league.qrec");
}

TEST_F(RecordStoreTest, AtMost200AreKeptTheOldestGoFirst) {
  for (int s = 0; s < 205; ++s) Touch(Stamp(s) + "_series.qrec");
  Touch("notes.txt");
  EXPECT_EQ(PruneRecords(folder_, kRecordsKept), 5);
  const std::vector<std::string> left = ListRecordFiles(folder_);
  ASSERT_EQ(left.size(), 200u);
  EXPECT_EQ(left.front(), Stamp(204) + "_series.qrec");  // newest first
  EXPECT_EQ(left.back(), Stamp(5) + "_series.qrec");
  EXPECT_FALSE(fs::exists(folder_ + "/" + Stamp(4) + "_series.qrec"));
  EXPECT_TRUE(fs::exists(folder_ + "/notes.txt"));
  EXPECT_EQ(PruneRecords(folder_, kRecordsKept), 0);
}

TEST_F(RecordStoreTest, AWriteReplacesTheWholeFileOrLeavesTheOldOne) {
  const std::string sub = folder_ + "/records";
  ASSERT_TRUE(WriteRecordFile(sub, "a.qrec", "game 0\n"));  // creates the folder
  ASSERT_TRUE(WriteRecordFile(sub, "a.qrec", "game 0\ndrop 1 1\n"));
  std::ifstream in(sub + "/a.qrec");
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "game 0\ndrop 1 1\n");
  // Nothing but the record is left behind (no temporary file).
  int files = 0;
  for (const auto& e : fs::directory_iterator(sub)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
  // A folder that is a file: the write fails, and says so.
  Touch("plain");
  EXPECT_FALSE(WriteRecordFile(folder_ + "/plain", "a.qrec", "x"));
  EXPECT_EQ(Read("plain"), "x");
}

TEST_F(RecordStoreTest, ReadingCapsTheSize) {
  Touch("big.qrec", std::string(kRecordMaxBytes + 1, '#'));
  std::string text, error;
  EXPECT_FALSE(ReadRecordFile(folder_ + "/big.qrec", &text, &error));
  EXPECT_EQ(error, "the file is larger than 4194304 bytes");
  EXPECT_FALSE(ReadRecordFile(folder_ + "/missing.qrec", &text, &error));
  EXPECT_EQ(error, "the file cannot be opened");
}

TEST_F(RecordStoreTest, ARecordThatCannotBeWrittenIsToldOnceAndTheMatchGoesOn) {
  TMatchRecorder recorder;
  recorder.on = true;
  recorder.stamp = "2026-12-13_14-05-09";
  recorder.record.mode = "single";
  recorder.folder = folder_ + "/plain";  // a file, not a folder
  Touch("plain");
  RecordGameStart(recorder, 1);
  RecordPlayedMove(recorder, -1, 0, 0);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(SaveRecording(recorder));
  RecordSkip(recorder);
  RecordUndo(recorder);
  RecordPlayedMove(recorder, 2, 3, 4);
  EXPECT_FALSE(SaveRecording(recorder));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "record: cannot write " + folder_ + "/plain/2026-12-13_14-05-09_single.qrec\n");
  // What was played stays in the record, in order.
  ASSERT_EQ(recorder.record.games.size(), 1u);
  const std::vector<RecordMove>& moves = recorder.record.games[0].moves;
  ASSERT_EQ(moves.size(), 4u);
  EXPECT_EQ(moves[1].kind, kRecordSkip);
  EXPECT_EQ(moves[2].kind, kRecordUndo);
  EXPECT_EQ(moves[3].kind, kRecordUse);
  EXPECT_EQ(moves[3].weapon, 2);
  // Once the folder can be written, the same record goes there.
  recorder.folder = folder_;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(SaveRecording(recorder));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(Read("2026-12-13_14-05-09_single.qrec"), FormatMatchRecord(recorder.record));
}

// Written after every move: one file, rewritten whole each time with every
// move so far; the folder pruned and the name told once, at the first write
// (a later record that lands beside 200 others does not prune them again).
TEST_F(RecordStoreTest, ARecordWrittenAfterEveryMoveStaysOneFileNamedOnce) {
  for (int i = 0; i < kRecordsKept; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "2026-12-01_10-%02d-%02d_single.qrec", i / 60, i % 60);
    Touch(name);
  }
  TMatchRecorder recorder = SingleRecorder();
  RecordGameStart(recorder, 0);
  testing::internal::CaptureStdout();
  const int moves[][2] = {{0, 0}, {10, 6}, {5, 3}};
  for (const auto& move : moves) {
    RecordPlayedMove(recorder, -1, move[0], move[1]);
    ASSERT_TRUE(SaveRecording(recorder));
    EXPECT_EQ(Read("2026-12-13_14-05-09_single.qrec"), FormatMatchRecord(recorder.record));
    // A newcomer beside the kept ones: the cap is not applied again mid-match.
    Touch("2026-12-13_00-00-0" + std::to_string(&move - moves) + "_single.qrec");
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "record: " + folder_ + "/2026-12-13_14-05-09_single.qrec\n");
  EXPECT_EQ(ListRecordFiles(folder_).size(), static_cast<size_t>(kRecordsKept) + 3);
  EXPECT_EQ(ListRecordFiles(folder_)[0], "2026-12-13_14-05-09_single.qrec");
  // The file reads back with the three moves, its game not over.
  MatchRecord back;
  std::string error;
  ASSERT_TRUE(ParseMatchRecord(Read("2026-12-13_14-05-09_single.qrec"), &back, &error)) << error;
  ASSERT_EQ(back.games.size(), 1u);
  EXPECT_EQ(back.games[0].moves.size(), 3u);
  EXPECT_FALSE(back.games[0].over);
  EXPECT_FALSE(back.cut);
}

// The writes behind the frame loop: the first is made at once (it names the
// file), later ones land in order with the newest last, a synchronous write
// waits for them, and a failure on the writer's thread is told once.
TEST_F(RecordStoreTest, BackgroundWritesLandInOrderAndAFailureIsToldOnce) {
  TMatchRecorder recorder = SingleRecorder();
  const std::string file = "2026-12-13_14-05-09_single.qrec";
  RecordGameStart(recorder, 0);
  RecordPlayedMove(recorder, -1, 0, 0);
  testing::internal::CaptureStdout();
  SaveRecordingInBackground(recorder);
  // The first write is already on the disk: no thread was needed for it.
  EXPECT_EQ(recorder.saver, nullptr);
  EXPECT_EQ(Read(file), FormatMatchRecord(recorder.record));
  for (int column = 1; column <= 40; ++column) {
    RecordPlayedMove(recorder, -1, column % 11, column % 7);
    SaveRecordingInBackground(recorder);
  }
  EXPECT_TRUE(FinishRecordingSaves(recorder));
  EXPECT_EQ(Read(file), FormatMatchRecord(recorder.record));
  MatchRecord back;
  std::string error;
  EXPECT_TRUE(ParseMatchRecord(Read(file), &back, &error)) << error;
  EXPECT_EQ(back.games.size() == 1 ? back.games[0].moves.size() : 0u, 41u);
  // A synchronous write after background ones is the last to land.
  RecordSkip(recorder);
  SaveRecordingInBackground(recorder);
  RecordUndo(recorder);
  EXPECT_TRUE(SaveRecording(recorder));
  EXPECT_EQ(Read(file), FormatMatchRecord(recorder.record));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "record: " + folder_ + "/" + file + "\n");

  // The folder becomes a plain file: every later write fails, told once.
  fs::remove_all(folder_);
  std::ofstream(folder_) << "x";
  testing::internal::CaptureStdout();
  RecordPlayedMove(recorder, -1, 1, 1);
  SaveRecordingInBackground(recorder);
  RecordPlayedMove(recorder, -1, 2, 2);
  SaveRecordingInBackground(recorder);
  EXPECT_FALSE(FinishRecordingSaves(recorder));
  SaveRecordingInBackground(recorder);
  EXPECT_FALSE(FinishRecordingSaves(recorder));
  EXPECT_FALSE(SaveRecording(recorder));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "record: cannot write " + folder_ + "/" + file + "\n");
  fs::remove(folder_);
  fs::create_directory(folder_);
}

}  // namespace
}  // namespace quarx
