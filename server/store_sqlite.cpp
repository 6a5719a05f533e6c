// quarx-hiscored: the SQLite back end.
//
// WAL with synchronous=FULL, so an accepted upload is on disk before "OK+"
// goes out.
// Every write goes through one writer connection fed by a queue: SQLite
// allows one writer at a time anyway, and a single writer never meets
// SQLITE_BUSY under load. The writer takes every job waiting and runs them in
// one transaction (each job in its own savepoint), so one fsync serves many
// uploads. Reads use their own connections from a small pool.
#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "server/log.h"
#include "server/store.h"
#include "server/store_backends.h"

namespace hiscored {

namespace {

enum class JobKind { kCount, kAccept, kPurge };

struct TWriteJob {
  JobKind kind = JobKind::kCount;
  // inputs
  const std::string* client = nullptr;
  int64_t windowStart = 0;
  const TUpload* upload = nullptr;
  int64_t now = 0;
  int64_t since = 0;
  // outputs
  int64_t count = -1;
  StoreAnswer answer = StoreAnswer::kDown;
  bool done = false;
};

}  // namespace

struct TSqliteStore {
  std::string path;
  sqlite3* writer = nullptr;
  std::thread writerThread;
  std::mutex mutex;                 // guards queue, stopping, done flags
  std::condition_variable wake;     // the writer: work arrived
  std::condition_variable settled;  // the callers: jobs done
  std::deque<TWriteJob*> queue;
  bool stopping = false;
  std::mutex readersMutex;
  std::vector<sqlite3*> readers;
  bool durable = true;  // the writer's synchronous setting: FULL or NORMAL
};

namespace {

constexpr int kBusyMs = 5000;

bool Exec(sqlite3* db, const char* sql, std::string* error = nullptr) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  if (error) *error = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return false;
}

sqlite3* OpenConnection(const std::string& path, bool create, std::string& error) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    error = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyMs);
  if (!Exec(db, "PRAGMA synchronous=FULL", &error)) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

// A prepared statement that finalises itself.
struct TStatement {
  sqlite3_stmt* stmt = nullptr;
  TStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
  ~TStatement() { sqlite3_finalize(stmt); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
  void Text(int i, const std::string& s) {
    sqlite3_bind_text(stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  void Int(int i, int64_t v) { sqlite3_bind_int64(stmt, i, v); }
};

bool CreateSchema(sqlite3* db, std::string& error) {
  if (!Exec(db, "BEGIN IMMEDIATE", &error)) return false;
  bool ok = Exec(db,
                 "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                 "INSERT OR IGNORE INTO meta(key, value) VALUES('schema_version', '1');",
                 &error);
  if (ok) {
    TStatement version(db, "SELECT value FROM meta WHERE key = 'schema_version'");
    ok = version.stmt && sqlite3_step(version.stmt) == SQLITE_ROW;
    const unsigned char* text = ok ? sqlite3_column_text(version.stmt, 0) : nullptr;
    if (!text || std::string(reinterpret_cast<const char*>(text)) != "1") {
      error = "unknown schema version '" +
              std::string(text ? reinterpret_cast<const char*>(text) : "") + "' (expected 1)";
      ok = false;
    }
  }
  ok = ok && Exec(db,
                  "CREATE TABLE IF NOT EXISTS scores(id INTEGER PRIMARY KEY,"
                  " tbl INTEGER NOT NULL CHECK (tbl BETWEEN 0 AND 2), name TEXT NOT NULL,"
                  " score INTEGER NOT NULL CHECK (score >= 0), country TEXT NOT NULL,"
                  " platform TEXT NOT NULL, hostid TEXT NOT NULL, client TEXT NOT NULL,"
                  " accepted_at INTEGER NOT NULL);"
                  "CREATE INDEX IF NOT EXISTS scores_rank ON scores(tbl, score DESC, id);"
                  "CREATE TABLE IF NOT EXISTS seen(cipher TEXT PRIMARY KEY,"
                  " first_seen INTEGER NOT NULL);"
                  "CREATE TABLE IF NOT EXISTS rate(client TEXT NOT NULL,"
                  " window_start INTEGER NOT NULL, count INTEGER NOT NULL,"
                  " PRIMARY KEY (client, window_start));",
                  &error);
  if (!ok) {
    Exec(db, "ROLLBACK");
    return false;
  }
  return Exec(db, "COMMIT", &error);
}

// One job inside the writer's open transaction. False on an SQLite error.
bool RunJob(sqlite3* db, TWriteJob& job) {
  switch (job.kind) {
    case JobKind::kCount: {
      TStatement s(db,
                   "INSERT INTO rate(client, window_start, count) VALUES(?1, ?2, 1)"
                   " ON CONFLICT(client, window_start) DO UPDATE SET count = count + 1"
                   " RETURNING count");
      if (!s.stmt) return false;
      s.Text(1, *job.client);
      s.Int(2, job.windowStart);
      if (sqlite3_step(s.stmt) != SQLITE_ROW) return false;
      job.count = sqlite3_column_int64(s.stmt, 0);
      return sqlite3_step(s.stmt) == SQLITE_DONE;
    }
    case JobKind::kAccept: {
      const TUpload& up = *job.upload;
      // A cipher text seen before `since` is stale: it counts as new again.
      TStatement seen(db,
                      "INSERT INTO seen(cipher, first_seen) VALUES(?1, ?2)"
                      " ON CONFLICT(cipher) DO UPDATE SET first_seen = excluded.first_seen"
                      " WHERE seen.first_seen < ?3 RETURNING 1");
      if (!seen.stmt) return false;
      seen.Text(1, up.cipher);
      seen.Int(2, job.now);
      seen.Int(3, job.since);
      const int rc = sqlite3_step(seen.stmt);
      if (rc == SQLITE_DONE) {
        job.answer = StoreAnswer::kDuplicate;
        return true;
      }
      if (rc != SQLITE_ROW || sqlite3_step(seen.stmt) != SQLITE_DONE) return false;
      TStatement insert(db,
                        "INSERT INTO scores(tbl, name, score, country, platform, hostid,"
                        " client, accepted_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
      if (!insert.stmt) return false;
      insert.Int(1, up.table);
      insert.Text(2, Latin1ToUtf8(up.name));
      insert.Int(3, up.score);
      insert.Text(4, up.country);
      insert.Text(5, Latin1ToUtf8(up.platform));
      insert.Text(6, up.hostid);
      insert.Text(7, *job.client);
      insert.Int(8, job.now);
      if (sqlite3_step(insert.stmt) != SQLITE_DONE) return false;
      job.answer = StoreAnswer::kStored;
      return true;
    }
    case JobKind::kPurge: {
      TStatement seen(db, "DELETE FROM seen WHERE first_seen < ?1");
      TStatement rate(db, "DELETE FROM rate WHERE window_start < ?1");
      if (!seen.stmt || !rate.stmt) return false;
      seen.Int(1, job.since);
      rate.Int(1, job.windowStart);
      return sqlite3_step(seen.stmt) == SQLITE_DONE && sqlite3_step(rate.stmt) == SQLITE_DONE;
    }
  }
  return false;
}

void WriterLoop(TSqliteStore& s) {
  std::vector<TWriteJob*> batch;
  while (true) {
    {
      std::unique_lock lock(s.mutex);
      s.wake.wait(lock, [&] { return s.stopping || !s.queue.empty(); });
      if (s.queue.empty()) return;  // stopping and nothing left
      batch.assign(s.queue.begin(), s.queue.end());
      s.queue.clear();
    }
    // Only accepted uploads must be on disk before the answer. A batch of
    // nothing but rate counts commits without its own fsync; the next
    // upload's commit syncs the log up to and including it anyway.
    bool durable = false;
    for (const TWriteJob* job : batch) durable = durable || job->kind != JobKind::kCount;
    if (durable != s.durable) {
      Exec(s.writer, durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
      s.durable = durable;
    }
    std::string error;
    bool committed = Exec(s.writer, "BEGIN IMMEDIATE", &error);
    if (committed) {
      for (TWriteJob* job : batch) {
        Exec(s.writer, "SAVEPOINT job");
        if (RunJob(s.writer, *job)) {
          Exec(s.writer, "RELEASE job");
        } else {
          LogLine(std::string("store error: ") + sqlite3_errmsg(s.writer));
          Exec(s.writer, "ROLLBACK TO job");
          Exec(s.writer, "RELEASE job");
          job->count = -1;
          job->answer = StoreAnswer::kDown;
        }
      }
      committed = Exec(s.writer, "COMMIT", &error);
      if (!committed) Exec(s.writer, "ROLLBACK");
    }
    if (!committed) LogLine("store error: " + error);
    {
      std::lock_guard lock(s.mutex);
      for (TWriteJob* job : batch) {
        if (!committed) {
          job->count = -1;
          job->answer = StoreAnswer::kDown;
        }
        job->done = true;
      }
    }
    s.settled.notify_all();
  }
}

void Submit(TSqliteStore& s, TWriteJob& job) {
  std::unique_lock lock(s.mutex);
  if (s.stopping) return;  // answers stay "down"
  s.queue.push_back(&job);
  s.wake.notify_one();
  s.settled.wait(lock, [&] { return job.done; });
}

sqlite3* TakeReader(TSqliteStore& s) {
  {
    std::lock_guard lock(s.readersMutex);
    if (!s.readers.empty()) {
      sqlite3* db = s.readers.back();
      s.readers.pop_back();
      return db;
    }
  }
  std::string error;
  sqlite3* db = OpenConnection(s.path, false, error);
  if (!db) LogLine("store error: " + error);
  return db;
}

void GiveReader(TSqliteStore& s, sqlite3* db) {
  std::lock_guard lock(s.readersMutex);
  s.readers.push_back(db);
}

}  // namespace

TSqliteStore* SqliteOpen(const std::string& path, std::string& error) {
  sqlite3* db = OpenConnection(path, true, error);
  if (!db) return nullptr;
  // journal_mode answers with a row; sqlite3_exec ignores it.
  if (!Exec(db, "PRAGMA journal_mode=WAL", &error) || !CreateSchema(db, error)) {
    sqlite3_close(db);
    return nullptr;
  }
  auto* s = new TSqliteStore;
  s->path = path;
  s->writer = db;
  s->writerThread = std::thread(WriterLoop, std::ref(*s));
  return s;
}

void SqliteClose(TSqliteStore* s) {
  {
    std::lock_guard lock(s->mutex);
    s->stopping = true;
  }
  s->wake.notify_all();
  s->writerThread.join();
  sqlite3_close(s->writer);
  for (sqlite3* db : s->readers) sqlite3_close(db);
  delete s;
}

int64_t SqliteCountUpload(TSqliteStore* s, const std::string& client, int64_t windowStart) {
  TWriteJob job;
  job.kind = JobKind::kCount;
  job.client = &client;
  job.windowStart = windowStart;
  Submit(*s, job);
  return job.count;
}

StoreAnswer SqliteAccept(TSqliteStore* s, const TUpload& upload, const std::string& client,
                         int64_t now, int64_t since) {
  TWriteJob job;
  job.kind = JobKind::kAccept;
  job.upload = &upload;
  job.client = &client;
  job.now = now;
  job.since = since;
  Submit(*s, job);
  return job.answer;
}

void SqlitePurge(TSqliteStore* s, int64_t seenBefore, int64_t rateBefore) {
  TWriteJob job;
  job.kind = JobKind::kPurge;
  job.since = seenBefore;
  job.windowStart = rateBefore;
  Submit(*s, job);
}

bool SqliteFetch(TSqliteStore* s, int table, std::vector<TScoreRow>& rows) {
  sqlite3* db = TakeReader(*s);
  if (!db) return false;
  rows.clear();
  bool ok = false;
  {
    TStatement q(db,
                 "SELECT name, score, country, platform FROM scores WHERE tbl = ?1"
                 " ORDER BY score DESC, id LIMIT 25");
    if (q.stmt) {
      q.Int(1, table);
      int rc;
      while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
        TScoreRow row;
        auto text = [&](int col) {
          const unsigned char* t = sqlite3_column_text(q.stmt, col);
          return std::string(t ? reinterpret_cast<const char*>(t) : "",
                             static_cast<size_t>(sqlite3_column_bytes(q.stmt, col)));
        };
        row.name = text(0);
        row.score = sqlite3_column_int64(q.stmt, 1);
        row.country = text(2);
        row.platform = text(3);
        rows.push_back(std::move(row));
      }
      ok = rc == SQLITE_DONE;
    }
    if (!ok) LogLine(std::string("store error: ") + sqlite3_errmsg(db));
  }
  GiveReader(*s, db);
  return ok;
}

bool SqliteHealthy(TSqliteStore* s) {
  sqlite3* db = TakeReader(*s);
  if (!db) return false;
  bool ok;
  {
    TStatement q(db, "SELECT value FROM meta WHERE key = 'schema_version'");
    ok = q.stmt && sqlite3_step(q.stmt) == SQLITE_ROW;
  }
  GiveReader(*s, db);
  return ok;
}

}  // namespace hiscored
