// quarx-hiscored: the SQLite back end.
//
// WAL, and an accepted upload is on disk before "OK+" goes out. Every write
// goes through one writer connection: SQLite allows one writer at a time
// anyway, and a single writer never meets SQLITE_BUSY under load. The store's
// writer thread hands it whole groups of uploads, one transaction each.
// Reads use their own connections from a small pool.
//
// The sync of a commit is not the writer's: the writer commits with
// synchronous=NORMAL (the log is written, not synced) and goes on with the
// next group, while syncer threads fdatasync the log and only then answer the
// groups it holds. Several syncs are in flight at once, so the disk's flush
// latency no longer sets the pace of the groups; what was answered "OK+" is
// on disk all the same. Should the log file not be at hand, the writer syncs
// every commit itself (synchronous=FULL).
//
// Copying the log back into the database (the checkpoint) is left to a
// thread of its own: done by the writer, it would hold every upload waiting
// behind it for the copy and a sync of the database file. A checkpoint syncs
// the log before it copies and the database file before the log is reused,
// so nothing answered "OK+" depends on it.
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "server/log.h"
#include "server/store.h"
#include "server/store_backends.h"

namespace hiscored {

// The writer's statements, prepared once: a group runs the same few
// statements, and preparing them anew for every group costs more than
// running them for a small one. Used under the writer's mutex only.
struct TStatementCache {
  sqlite3* db = nullptr;
  std::map<std::string, sqlite3_stmt*> statements;
  sqlite3_stmt* Get(const char* sql) {
    auto it = statements.find(sql);
    if (it != statements.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt);
      return nullptr;
    }
    statements.emplace(sql, stmt);
    return stmt;
  }
  void Clear() {
    for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
    statements.clear();
  }
};

struct TSqliteStore {
  std::string path;
  std::mutex writerMutex;  // the writer connection: the upload writer, the purge
  sqlite3* writer = nullptr;
  TStatementCache writerStatements;
  std::mutex readersMutex;
  std::vector<sqlite3*> readers;
  // The checkpointer: its own connection, woken every kCheckpointEvery.
  std::mutex checkpointMutex;
  std::condition_variable checkpointWake;
  bool stopCheckpoints = false;
  std::thread checkpointer;
  // The log, held open by us while the writer is (each syncer opens it for
  // itself as well); -1 when the writer syncs itself.
  std::string walPath;
  int walFd = -1;
};

namespace {

// A file locked by someone else holds a call at most this long.
constexpr int kBusyMs = 2000;
// The checkpointer's pace, and the log's size (in pages) at which the writer
// checkpoints by itself after all, should the checkpointer fall behind.
constexpr auto kCheckpointEvery = std::chrono::milliseconds(2000);
constexpr int kWriterCheckpointPages = 50000;
// The writer's page cache. Every new record lands on a random page of the
// seen records and of the ranking; with SQLite's 2 MB default most of those
// pages had been dropped again, and each upload read two pages back from the
// file. The memory is taken only as pages are touched.
constexpr int kWriterCacheKiB = 64 * 1024;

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

// A prepared statement that finalises itself, or one of the cache that is
// only reset when done with.
struct TStatement {
  sqlite3_stmt* stmt = nullptr;
  bool owned = true;
  TStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
  TStatement(TStatementCache& cache, const char* sql) : stmt(cache.Get(sql)), owned(false) {}
  ~TStatement() {
    if (owned) {
      sqlite3_finalize(stmt);
    } else if (stmt) {
      Reset();
    }
  }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
  void Text(int i, const std::string& s) {
    sqlite3_bind_text(stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  void Int(int i, int64_t v) { sqlite3_bind_int64(stmt, i, v); }
  void Reset() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
};

// The schema this build writes. Version 1 kept `seen` as a table with a
// separate index on the record, so every record was stored twice and every new
// one went into two trees; version 2 keeps the record once, as the key of a
// table without row ids.
constexpr const char* kSchemaVersion = "2";
constexpr const char* kTablesSql =
    "CREATE TABLE IF NOT EXISTS scores(id INTEGER PRIMARY KEY,"
    " tbl INTEGER NOT NULL CHECK (tbl BETWEEN 0 AND 2), name TEXT NOT NULL,"
    " score INTEGER NOT NULL CHECK (score >= 0), country TEXT NOT NULL,"
    " platform TEXT NOT NULL, hostid TEXT NOT NULL, client TEXT NOT NULL,"
    " accepted_at INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS scores_rank ON scores(tbl, score DESC, id);"
    "CREATE TABLE IF NOT EXISTS seen(cipher TEXT PRIMARY KEY,"
    " first_seen INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS rate(client TEXT NOT NULL,"
    " window_start INTEGER NOT NULL, count INTEGER NOT NULL,"
    " PRIMARY KEY (client, window_start));";

// Version 1 to 2: `seen` copied into its new form. Scores and rate counts
// are untouched.
constexpr const char* kMigrate1To2Sql =
    "CREATE TABLE seen_v2(cipher TEXT PRIMARY KEY, first_seen INTEGER NOT NULL) WITHOUT ROWID;"
    "INSERT INTO seen_v2(cipher, first_seen) SELECT cipher, first_seen FROM seen;"
    "DROP TABLE seen;"
    "ALTER TABLE seen_v2 RENAME TO seen;"
    "UPDATE meta SET value = '2' WHERE key = 'schema_version';";

// Creates the schema in a new file, or brings a file of an older build up to
// this one. All of it is one transaction: a file whose migration fails is
// left exactly as it was, and the service does not start on it.
bool CreateSchema(sqlite3* db, std::string& error) {
  if (!Exec(db, "BEGIN IMMEDIATE", &error)) return false;
  bool ok = Exec(db, "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
                 &error);
  std::string version;  // empty in a new file
  bool migrated = false;
  if (ok) {
    TStatement q(db, "SELECT value FROM meta WHERE key = 'schema_version'");
    ok = q.stmt != nullptr;
    const int rc = ok ? sqlite3_step(q.stmt) : SQLITE_ERROR;
    if (rc == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(q.stmt, 0);
      version = text ? reinterpret_cast<const char*>(text) : "?";
      if (version.empty()) version = "?";
    } else if (rc != SQLITE_DONE) {
      error = sqlite3_errmsg(db);
      ok = false;
    }
  }
  if (ok && version.empty()) {
    ok = Exec(db, kTablesSql, &error) &&
         Exec(db,
              (std::string("INSERT INTO meta(key, value) VALUES('schema_version', '") +
               kSchemaVersion + "')")
                  .c_str(),
              &error);
  } else if (ok && version == "1") {
    std::string why;
    ok = Exec(db, kMigrate1To2Sql, &why) && Exec(db, kTablesSql, &why);
    migrated = ok;
    if (!ok) {
      error = "cannot migrate the schema from version 1 to 2 (the file is left as it was): " + why;
    }
  } else if (ok && version == kSchemaVersion) {
    ok = Exec(db, kTablesSql, &error);
  } else if (ok) {
    error = "unknown schema version '" + version + "' (expected 1 or " + kSchemaVersion + ")";
    ok = false;
  }
  if (!ok) {
    Exec(db, "ROLLBACK");
    return false;
  }
  if (!Exec(db, "COMMIT", &error)) {
    Exec(db, "ROLLBACK");
    return false;
  }
  if (migrated) LogLine("store: schema migrated from version 1 to 2, every score kept");
  return true;
}

// Runs a cached statement that answers no rows (BEGIN and COMMIT of every
// group: parsing them anew each time cost the writer more than running them).
bool Step(TStatementCache& cache, const char* sql, std::string& error) {
  sqlite3_stmt* stmt = cache.Get(sql);
  if (!stmt) {
    error = sqlite3_errmsg(cache.db);
    return false;
  }
  const int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  if (rc == SQLITE_DONE) return true;
  error = sqlite3_errmsg(cache.db);
  return false;
}

// A write transaction on the writer connection; false with the message
// logged when `work` or the commit fails (everything is rolled back then).
template <typename Work>
bool WriteTransaction(TSqliteStore& s, Work work) {
  std::lock_guard lock(s.writerMutex);
  std::string error;
  if (!Step(s.writerStatements, "BEGIN IMMEDIATE", error)) {
    LogLine("store error: " + error);
    return false;
  }
  if (!work(s.writer)) {
    LogLine(std::string("store error: ") + sqlite3_errmsg(s.writer));
    Exec(s.writer, "ROLLBACK");
    return false;
  }
  if (!Step(s.writerStatements, "COMMIT", error)) {
    LogLine("store error: " + error);
    Exec(s.writer, "ROLLBACK");
    return false;
  }
  return true;
}

bool CountRates(TStatementCache& db, std::vector<TRateKey>& rates) {
  TStatement s(db,
               "INSERT INTO rate(client, window_start, count) VALUES(?1, ?2, ?3)"
               " ON CONFLICT(client, window_start) DO UPDATE SET count = count + excluded.count"
               " RETURNING count");
  TStatement before(db, "SELECT count FROM rate WHERE client = ?1 AND window_start = ?2");
  if (!s.stmt || !before.stmt) return false;
  for (TRateKey& rate : rates) {
    s.Reset();
    s.Text(1, rate.client);
    s.Int(2, rate.windowStart);
    s.Int(3, rate.uploads);
    if (sqlite3_step(s.stmt) != SQLITE_ROW) return false;
    rate.total = sqlite3_column_int64(s.stmt, 0);
    if (sqlite3_step(s.stmt) != SQLITE_DONE) return false;
    before.Reset();
    before.Text(1, rate.client);
    before.Int(2, rate.previousStart);
    const int rc = sqlite3_step(before.stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
    rate.previous = rc == SQLITE_ROW ? sqlite3_column_int64(before.stmt, 0) : 0;
  }
  return true;
}

bool MarkSeen(TStatementCache& db, std::vector<TSeenKey>& seen) {
  // A cipher text seen before `since` is stale: it counts as new again.
  TStatement s(db,
               "INSERT INTO seen(cipher, first_seen) VALUES(?1, ?2)"
               " ON CONFLICT(cipher) DO UPDATE SET first_seen = excluded.first_seen"
               " WHERE seen.first_seen < ?3 RETURNING 1");
  if (!s.stmt) return false;
  for (TSeenKey& key : seen) {
    s.Reset();
    s.Text(1, key.cipher);
    s.Int(2, key.now);
    s.Int(3, key.since);
    const int rc = sqlite3_step(s.stmt);
    key.fresh = rc == SQLITE_ROW;
    if (rc == SQLITE_ROW && sqlite3_step(s.stmt) != SQLITE_DONE) return false;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
  }
  return true;
}

bool InsertRows(TStatementCache& db, const std::vector<const TUploadJob*>& rows) {
  TStatement s(db,
               "INSERT INTO scores(tbl, name, score, country, platform, hostid, client,"
               " accepted_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!s.stmt) return false;
  for (const TUploadJob* job : rows) {
    const TUpload& up = job->upload;
    s.Reset();
    s.Int(1, up.table);
    s.Text(2, Latin1ToUtf8(up.name));
    s.Int(3, up.score);
    s.Text(4, up.country);
    s.Text(5, Latin1ToUtf8(up.platform));
    s.Text(6, up.hostid);
    s.Text(7, job->client);
    s.Int(8, job->now);
    if (sqlite3_step(s.stmt) != SQLITE_DONE) return false;
  }
  return true;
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

// Copies what the log holds back into the database, without waiting for
// readers or the writer (a passive checkpoint never blocks them).
void CheckpointLoop(TSqliteStore& s, sqlite3* db) {
  std::unique_lock lock(s.checkpointMutex);
  while (!s.checkpointWake.wait_for(lock, kCheckpointEvery, [&] { return s.stopCheckpoints; })) {
    lock.unlock();
    const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
      LogLine(std::string("store error: checkpoint: ") + sqlite3_errmsg(db));
    }
    lock.lock();
  }
  sqlite3_close(db);
}

}  // namespace

TSqliteStore* SqliteOpen(const std::string& path, std::string& error) {
  // SQLite's allocation statistics take a mutex shared by every connection
  // around each malloc and free; the service never reads them. Settable only
  // before the library starts, so a second store in the process keeps
  // whatever the first one found.
  static const bool statisticsOff = [] {
    return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  }();
  (void)statisticsOff;
  sqlite3* db = OpenConnection(path, true, error);
  if (!db) return nullptr;
  // journal_mode answers with a row; sqlite3_exec ignores it.
  if (!Exec(db, "PRAGMA journal_mode=WAL", &error) || !CreateSchema(db, error)) {
    sqlite3_close(db);
    return nullptr;
  }
  if (!Exec(db, ("PRAGMA wal_autocheckpoint=" + std::to_string(kWriterCheckpointPages)).c_str(),
            &error)) {
    sqlite3_close(db);
    return nullptr;
  }
  if (!Exec(db, ("PRAGMA cache_size=-" + std::to_string(kWriterCacheKiB)).c_str(), &error)) {
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3* checkpoints = OpenConnection(path, false, error);
  if (!checkpoints) {
    sqlite3_close(db);
    return nullptr;
  }
  auto* s = new TSqliteStore;
  s->path = path;
  s->writer = db;
  s->writerStatements.db = db;
  // The log stays while the writer's connection is open (it goes only with
  // the last connection, after everything in it reached the database file).
  // Its name is SQLite's own (a linked database file has its log beside the
  // file it links to).
  const char* walName = sqlite3_filename_wal(sqlite3_db_filename(db, "main"));
  s->walPath = walName ? walName : "";
  const int wal = s->walPath.empty() ? -1 : open(s->walPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (wal >= 0 && Exec(db, "PRAGMA synchronous=NORMAL")) {
    s->walFd = wal;
  } else {
    if (wal >= 0) close(wal);
    LogLine("store: the log cannot be opened for syncing; every commit syncs by itself");
  }
  s->checkpointer = std::thread(CheckpointLoop, std::ref(*s), checkpoints);
  return s;
}

void SqliteClose(TSqliteStore* s) {
  {
    std::lock_guard lock(s->checkpointMutex);
    s->stopCheckpoints = true;
  }
  s->checkpointWake.notify_all();
  s->checkpointer.join();
  s->writerStatements.Clear();
  sqlite3_close(s->writer);
  for (sqlite3* db : s->readers) sqlite3_close(db);
  if (s->walFd >= 0) close(s->walFd);
  delete s;
}

bool SqliteDecide(TSqliteStore* s, const std::vector<TUploadJob*>& jobs) {
  return WriteTransaction(*s, [&](sqlite3*) {
    return DecideGroup(
        jobs, [&](std::vector<TRateKey>& rates) { return CountRates(s->writerStatements, rates); },
        [&](std::vector<TSeenKey>& seen) { return MarkSeen(s->writerStatements, seen); },
        [&](const std::vector<const TUploadJob*>& rows) {
          return InsertRows(s->writerStatements, rows);
        });
  });
}

bool SqliteSyncDeferred(TSqliteStore* s) {
  return s->walFd >= 0;
}

bool SqliteSyncerOpen(TSqliteStore* s, TSqliteSyncer& syncer) {
  syncer.fd = open(s->walPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (syncer.fd < 0) LogLine(std::string("store error: log: ") + std::strerror(errno));
  return syncer.fd >= 0;
}

bool SqliteSync(TSqliteStore* s, TSqliteSyncer& syncer) {
  struct stat st {};
  if (syncer.fd >= 0 && fstat(syncer.fd, &st) == 0 && st.st_nlink == 0) {
    // Removed and made anew (nothing of ours does that while the writer is
    // open, but a sync of the old file would prove nothing).
    close(syncer.fd);
    syncer.fd = -1;
  }
  if (syncer.fd < 0 && !SqliteSyncerOpen(s, syncer)) return false;
  const bool ok = fdatasync(syncer.fd) == 0;
  if (!ok) LogLine(std::string("store error: log sync: ") + std::strerror(errno));
  return ok;
}

void SqliteSyncerClose(TSqliteSyncer& syncer) {
  if (syncer.fd >= 0) close(syncer.fd);
  syncer.fd = -1;
}

void SqlitePurge(TSqliteStore* s, int64_t seenBefore, int64_t rateBefore) {
  WriteTransaction(*s, [&](sqlite3* db) {
    TStatement seen(db, "DELETE FROM seen WHERE first_seen < ?1");
    TStatement rate(db, "DELETE FROM rate WHERE window_start < ?1");
    if (!seen.stmt || !rate.stmt) return false;
    seen.Int(1, seenBefore);
    rate.Int(1, rateBefore);
    return sqlite3_step(seen.stmt) == SQLITE_DONE && sqlite3_step(rate.stmt) == SQLITE_DONE;
  });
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
