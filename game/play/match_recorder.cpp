// Recording a match as it is played (see match_recorder.h).
#include "game/play/match_recorder.h"

#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>

#include "game/data/options.h"
#include "game/data/record_store.h"
#include "game/data/setup.h"
#include "game/play/play_match.h"
#include "game/play/player.h"

namespace quarx {
namespace {

const char* ModeWord(int mode) {
  switch (mode) {
    case kModeLeague:
      return "league";
    case kModeSeries:
      return "series";
    default:
      return "single";
  }
}

void ReportWriteFailure(TMatchRecorder& recorder) {
  if (recorder.reported) return;
  std::printf("record: cannot write %s/%s\n", recorder.folder.c_str(),
              recorder.name.empty() ? "(no free name)" : recorder.name.c_str());
  std::fflush(stdout);
  recorder.reported = true;
}

}  // namespace

// One writer thread per match: at most one write waiting behind the one on
// the disk, since each write holds the whole record and the newest wins.
struct TRecordSaver {
  std::mutex lock;
  std::condition_variable changed;
  bool waiting = false;  // `folder`/`name`/`text` hold a write not yet begun
  bool busy = false;     // a write is on the disk
  bool stop = false;
  bool failed = false;   // a write failed since the game thread last looked
  std::string folder, name, text;
  std::thread thread;

  TRecordSaver() : thread([this] { Run(); }) {}
  ~TRecordSaver() {
    {
      std::lock_guard<std::mutex> hold(lock);
      stop = true;
    }
    changed.notify_all();
    thread.join();  // a waiting write is still made: it holds moves played
  }

  void Run() {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      changed.wait(hold, [this] { return waiting || stop; });
      if (!waiting) return;
      const std::string f = std::move(folder), n = std::move(name), t = std::move(text);
      waiting = false;
      busy = true;
      hold.unlock();
      const bool ok = WriteRecordFile(f, n, t);
      hold.lock();
      busy = false;
      if (!ok) failed = true;
      changed.notify_all();
    }
  }

  // Hands over a whole record to write, replacing one not yet begun.
  void Put(const std::string& toFolder, const std::string& toName, std::string record) {
    {
      std::lock_guard<std::mutex> hold(lock);
      folder = toFolder;
      name = toName;
      text = std::move(record);
      waiting = true;
    }
    changed.notify_all();
  }

  // True when every write so far landed.
  bool WaitIdle() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return !waiting && !busy; });
    return !std::exchange(failed, false);
  }

  // True when a write failed since the last look.
  bool TakeFailure() {
    std::lock_guard<std::mutex> hold(lock);
    return std::exchange(failed, false);
  }
};

void RecordTimeNow(std::string* date, std::string* stamp) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  *date = text;
  std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
  *stamp = text;
}

void BeginRecording(TMatchRecorder& recorder, const MatchRecords& m, int mode) {
  recorder = TMatchRecorder();
  recorder.on = true;
  MatchRecord& r = recorder.record;
  RecordTimeNow(&r.date, &recorder.stamp);
  r.mode = ModeWord(mode);
  for (int k = 0; k < m.players.Count() && k < rules::kMaxPlayers; ++k) {
    const TPlayer& p = m.players[k];
    RecordSeat seat;
    seat.seat = p.seat;
    seat.computer = p.computer;
    seat.name = p.nameItem.text.c_str();
    r.seats.push_back(seat);
  }
  r.screenWidth = m.setup.screenWidth;
  r.screenHeight = m.setup.screenHeight;
  r.system = m.board.match.options.movement;
  r.weapons = m.options.allowWeaponry != 0;
  recorder.folder = RecordsFolder(m.setup);
}

void RecordGameStart(TMatchRecorder& recorder, int first) {
  if (!recorder.on) return;
  RecordGame game;
  game.first = first;
  recorder.record.games.push_back(game);
}

void RecordPlayedMove(TMatchRecorder& recorder, int weapon, int column, int row) {
  if (!recorder.on || recorder.record.games.empty()) return;
  RecordMove move;
  move.kind = weapon >= 0 ? kRecordUse : kRecordDrop;
  move.weapon = weapon;
  move.column = column;
  move.row = row;
  recorder.record.games.back().moves.push_back(move);
}

void RecordSkip(TMatchRecorder& recorder) {
  if (!recorder.on || recorder.record.games.empty()) return;
  RecordMove move;
  move.kind = kRecordSkip;
  recorder.record.games.back().moves.push_back(move);
}

void RecordLeave(TMatchRecorder& recorder, int seat) {
  if (!recorder.on || recorder.record.games.empty()) return;
  RecordMove move;
  move.kind = kRecordLeave;
  move.seat = seat;
  recorder.record.games.back().moves.push_back(move);
}

void RecordUndo(TMatchRecorder& recorder) {
  if (!recorder.on || recorder.record.games.empty()) return;
  RecordMove move;
  move.kind = kRecordUndo;
  recorder.record.games.back().moves.push_back(move);
}

bool FinishRecordingSaves(TMatchRecorder& recorder) {
  if (!recorder.saver || recorder.saver->WaitIdle()) return true;
  ReportWriteFailure(recorder);
  return false;
}

void SaveRecordingInBackground(TMatchRecorder& recorder) {
  if (!recorder.on || recorder.record.games.empty()) return;
  if (!recorder.written) {
    SaveRecording(recorder);
    return;
  }
  if (!recorder.saver) {
    recorder.saver = std::make_shared<TRecordSaver>();
  } else if (recorder.saver->TakeFailure()) {
    ReportWriteFailure(recorder);
  }
  recorder.saver->Put(recorder.folder, recorder.name, FormatMatchRecord(recorder.record));
}

bool SaveRecording(TMatchRecorder& recorder) {
  if (!recorder.on || recorder.record.games.empty()) return false;
  FinishRecordingSaves(recorder);
  const bool first = !recorder.written;
  if (recorder.name.empty()) {
    recorder.name = NewRecordName(recorder.folder, recorder.stamp, recorder.record.mode);
  }
  const bool written =
      WriteRecordFile(recorder.folder, recorder.name, FormatMatchRecord(recorder.record));
  if (!written) {
    ReportWriteFailure(recorder);
    return false;
  }
  // The record is written again after every move: the folder is pruned, and
  // the file named, once, when the match's record first lands there.
  if (first) {
    recorder.written = true;
    PruneRecords(recorder.folder, kRecordsKept);
    std::printf("record: %s/%s\n", recorder.folder.c_str(), recorder.name.c_str());
    std::fflush(stdout);
  }
  return true;
}

}  // namespace quarx
