// Figures of the match records and the replay viewer, without a window:
// reading the list of 200 records the viewer opens on (every file read and
// every move checked through the rules), beside reading the same files' bytes
// alone; a step back from the last move of a 300-move game (the position
// rebuilt from the game's start), beside one move played forward; and the
// write of a 300-move record after a move (what the play loop does in the
// frame that ends a move), beside the same bytes written without the safe
// write-back, and a frame of 60 a second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "game/data/record_store.h"
#include "game/play/match_recorder.h"
#include "game/play/board.h"
#include "game/play/replay_viewer.h"
#include "game/rules/match_record.h"
#include "game/rules/replay.h"

namespace {

using namespace quarx;

// A record of one game of `moves` legal moves (drops and skips) between two
// players, made with a fixed seed; the game is still going at its end.
MatchRecord LongRecord(int moves, unsigned seed) {
  for (;; ++seed) {
    std::mt19937 rng(seed);
    MatchRecord r;
    r.date = "2026-12-13 14:05:09";
    r.mode = "single";
    r.seats = {{1, 0, "Ann"}, {2, 1, "Bob"}};
    r.games.push_back(RecordGame{});
    TReplay t;
    t.seats = {1, 2};
    ReplayNewGame(t, 0);
    bool ended = false;
    while (static_cast<int>(r.games[0].moves.size()) < moves && !ended) {
      RecordMove m;
      if (rng() % 3 == 0) {
        m.kind = kRecordSkip;
        ReplaySkip(t);
      } else {
        for (int tries = 0; tries < 200; ++tries) {
          m.column = static_cast<int>(rng() % 11);
          m.row = static_cast<int>(rng() % 7);
          if (rules::CellVerdict(t.match, t.current, m.column, m.row) == rules::kMoveBall) break;
        }
        if (!ReplayDrop(t, m.column, m.row).accepted) continue;
      }
      r.games[0].moves.push_back(m);
      ended = t.over;
    }
    if (!ended) return r;
  }
}

struct Folder {
  std::string path;
  Folder() {
    char pattern[] = "/tmp/quarx-bench-records-XXXXXX";
    path = mkdtemp(pattern);
    for (int i = 0; i < kRecordsKept; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "2026-12-13_14-%02d-%02d_single.qrec", i / 60, i % 60);
      std::ofstream(path + "/" + name) << FormatMatchRecord(LongRecord(60, 1000 + i));
    }
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

void BM_ViewerList200(benchmark::State& state) {
  static Folder folder;
  for (auto _ : state) {
    TReplayViewer viewer;
    benchmark::DoNotOptimize(LoadReplayList(viewer, folder.path, nullptr));
  }
}
BENCHMARK(BM_ViewerList200)->Unit(benchmark::kMillisecond);

// The reference: the same 200 files' bytes read, nothing parsed.
void BM_ReadBytes200(benchmark::State& state) {
  static Folder folder;
  for (auto _ : state) {
    size_t bytes = 0;
    for (const std::string& f : ListRecordFiles(folder.path)) {
      std::string text, error;
      ReadRecordFile(folder.path + "/" + f, &text, &error);
      bytes += text.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ReadBytes200)->Unit(benchmark::kMillisecond);

struct Long {
  MatchRecord record = LongRecord(300, 7);
  TReplayPlayback playback;
  Long() {
    TBoard board;
    board.columns = 11;
    board.rows = 7;
    std::string error;
    if (!OpenPlayback(playback, record, board, &error)) std::abort();
  }
};

void BM_StepBackFrom300(benchmark::State& state) {
  static Long game;
  for (auto _ : state) {
    TReplay out;
    benchmark::DoNotOptimize(PlaybackPosition(game.playback, 0, 299, &out));
  }
}
BENCHMARK(BM_StepBackFrom300)->Unit(benchmark::kMicrosecond);

// The reference: one move played forward on the position before the last.
void BM_OneMoveForward(benchmark::State& state) {
  static Long game;
  TReplay before;
  PlaybackPosition(game.playback, 0, 299, &before);
  const RecordMove& m = game.record.games[0].moves[299];
  for (auto _ : state) {
    TReplay r = before;
    benchmark::DoNotOptimize(m.kind == kRecordSkip ? ReplaySkip(r)
                                                   : ReplayDrop(r, m.column, m.row));
  }
}
BENCHMARK(BM_OneMoveForward)->Unit(benchmark::kMicrosecond);

// A recorder of a 300-move game whose first write (it names the file, prunes
// the folder and tells the name: not in the figures) is already made.
TMatchRecorder WrittenRecorder300(const std::string& folder, const char* stamp) {
  TMatchRecorder recorder;
  recorder.on = true;
  recorder.record = LongRecord(300, 7);
  recorder.folder = folder;
  recorder.stamp = stamp;
  std::fflush(stdout);
  const int saved = dup(1);
  std::freopen("/dev/null", "w", stdout);
  SaveRecording(recorder);
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  return recorder;
}

// What the play loop does after each finished move of a 300-move game: the
// whole record formatted and written through the safe write-back (temporary
// file, flushed to the disk, renamed over the old one), in a folder that
// holds the 200 records kept.
void BM_SaveRecord300(benchmark::State& state) {
  static Folder folder;
  TMatchRecorder recorder = WrittenRecorder300(folder.path, "2026-12-14_00-00-00");
  const auto begun = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(SaveRecording(recorder));
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                              begun)
                        .count() /
                    static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(FormatMatchRecord(recorder.record).size());
  // The wall time of one write against the 16.7 ms of a frame at 60 a second.
  state.counters["share_of_a_frame"] = ms / (1000.0 / 60.0);
}
BENCHMARK(BM_SaveRecord300)->Unit(benchmark::kMillisecond);

// What the frame that ends a move pays now: the record formatted and handed
// to the writer's thread (the disk's flush happens behind the frame loop).
// Saves that find the writer busy replace its waiting text, as in a game.
void BM_SaveRecord300InBackground(benchmark::State& state) {
  static Folder folder;
  TMatchRecorder recorder = WrittenRecorder300(folder.path, "2026-12-14_00-00-01");
  for (auto _ : state) SaveRecordingInBackground(recorder);
  FinishRecordingSaves(recorder);
}
BENCHMARK(BM_SaveRecord300InBackground)->Unit(benchmark::kMicrosecond);

// The reference: the same text written in place with a plain write, nothing
// flushed to the disk.
void BM_PlainWrite300(benchmark::State& state) {
  static Folder folder;
  const std::string text = FormatMatchRecord(LongRecord(300, 7));
  const std::string path = folder.path + "/plain.txt";
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    benchmark::DoNotOptimize(std::fwrite(text.data(), 1, text.size(), f));
    std::fclose(f);
  }
}
BENCHMARK(BM_PlainWrite300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
