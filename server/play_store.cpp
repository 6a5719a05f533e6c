// quarx-hiscored: the play tables on SQLite or PostgreSQL.
#include "server/play_store.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "server/log.h"

namespace hiscored {

namespace {

// Both back ends: BIGINT is a 64-bit integer in each (SQLite reads it as
// INTEGER affinity).
constexpr const char* kTables[] = {
    "CREATE TABLE IF NOT EXISTS play_rooms(code TEXT PRIMARY KEY, created_at BIGINT NOT NULL,"
    " client TEXT NOT NULL, seats INTEGER NOT NULL, system INTEGER NOT NULL,"
    " weapons INTEGER NOT NULL, series INTEGER NOT NULL, public INTEGER NOT NULL,"
    " turn_ms BIGINT NOT NULL, state TEXT NOT NULL, seed BIGINT NOT NULL,"
    " version BIGINT NOT NULL, active_at BIGINT NOT NULL, turn_since BIGINT NOT NULL,"
    " moves INTEGER NOT NULL, to_move INTEGER NOT NULL, auto_move INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS play_rooms_state ON play_rooms(state, public)",
    "CREATE INDEX IF NOT EXISTS play_rooms_client ON play_rooms(client)",
    "CREATE TABLE IF NOT EXISTS play_seats(code TEXT NOT NULL, seat INTEGER NOT NULL,"
    " kind INTEGER NOT NULL, level INTEGER NOT NULL, name TEXT NOT NULL, token TEXT NOT NULL,"
    " client TEXT NOT NULL, seen_at BIGINT NOT NULL, gone INTEGER NOT NULL,"
    " PRIMARY KEY (code, seat))",
    "CREATE TABLE IF NOT EXISTS play_moves(code TEXT NOT NULL, number INTEGER NOT NULL,"
    " seat INTEGER NOT NULL, move TEXT NOT NULL, game INTEGER NOT NULL,"
    " PRIMARY KEY (code, number))",
    "CREATE TABLE IF NOT EXISTS play_records(code TEXT NOT NULL, finished_at BIGINT NOT NULL,"
    " record TEXT NOT NULL, PRIMARY KEY (code, finished_at))",
};

// Milliseconds a SQLite connection waits on a locked database before a statement fails as busy; it
// is applied to each connection as it is opened.
constexpr int kBusyMs = 5000;

// ---- SQLite ----------------------------------------------------------------------

class TSqliteSql : public TPlaySql {
 public:
  explicit TSqliteSql(sqlite3* db) : db_(db) {}
  // Prepares, binds, steps and finalizes one statement per call. When rows are asked for, they are
  // replaced rather than appended, and each value comes back as text. Returns false with Error set
  // on a prepare or step failure; Conflict is true only when the step failed on a primary-key or
  // unique constraint.
  bool Run(const char* sql, std::initializer_list<TParam> params, TRows* rows = nullptr) override {
    conflict_ = false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
      error_ = sqlite3_errmsg(db_);
      sqlite3_finalize(stmt);
      return false;
    }
    int i = 0;
    for (const TParam& p : params) {
      ++i;
      // Parameters bind by name, so the i-th value goes to $i wherever it appears in the text. A
      // value the statement never mentions is skipped, not treated as an error: two values for a
      // statement using only $2 bind just the second.
      const std::string name = "$" + std::to_string(i);
      const int at = sqlite3_bind_parameter_index(stmt, name.c_str());
      if (at == 0) continue;
      if (p.isText) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the parameter's string need not outlive
        // the step.
        sqlite3_bind_text(stmt, at, p.text.data(), static_cast<int>(p.text.size()),
                          SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_int64(stmt, at, p.number);
      }
    }
    if (rows) rows->clear();
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      if (!rows) continue;
      std::vector<std::string> row;
      const int n = sqlite3_column_count(stmt);
      for (int c = 0; c < n; ++c) {
        // The text is read before its byte count, as SQLite requires for the count to match the
        // converted text; a NULL column becomes an empty string.
        const unsigned char* t = sqlite3_column_text(stmt, c);
        row.emplace_back(t ? reinterpret_cast<const char*>(t) : "",
                         static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
      }
      rows->push_back(std::move(row));
    }
    const bool ok = rc == SQLITE_DONE;
    if (!ok) {
      error_ = sqlite3_errmsg(db_);
      const int ext = sqlite3_extended_errcode(db_);
      // Only these two extended codes count as a conflict; other constraint failures, such as NOT
      // NULL, are plain errors.
      conflict_ = ext == SQLITE_CONSTRAINT_PRIMARYKEY || ext == SQLITE_CONSTRAINT_UNIQUE;
    }
    sqlite3_finalize(stmt);
    return ok;
  }
  bool Conflict() const override { return conflict_; }
  std::string Error() const override { return error_; }

 private:
  sqlite3* db_;
  bool conflict_ = false;
  std::string error_;
};

// ---- PostgreSQL --------------------------------------------------------------------

class TPostgresSql : public TPlaySql {
 public:
  explicit TPostgresSql(PGconn* c) : c_(c) {}
  // Same contract as the SQLite runner, done in one PQexecParams round trip.
  bool Run(const char* sql, std::initializer_list<TParam> params, TRows* rows = nullptr) override {
    conflict_ = false;
    std::vector<std::string> texts;
    // Every parameter travels as text, with numbers printed in decimal, so PostgreSQL infers each
    // $n's type from the statement.
    for (const TParam& p : params) texts.push_back(p.isText ? p.text : std::to_string(p.number));
    std::vector<const char*> values;
    for (const std::string& t : texts) values.push_back(t.c_str());
    PGresult* r = PQexecParams(c_, sql, static_cast<int>(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0);
    const ExecStatusType st = PQresultStatus(r);
    const bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
    if (ok && rows) {
      rows->clear();
      for (int i = 0; i < PQntuples(r); ++i) {
        std::vector<std::string> row;
        // Results are requested in text form, so each field arrives as a string; a NULL field
        // reads as an empty one.
        for (int j = 0; j < PQnfields(r); ++j) row.emplace_back(PQgetvalue(r, i, j));
        rows->push_back(std::move(row));
      }
    }
    if (!ok) {
      error_ = PQerrorMessage(c_);
      while (!error_.empty() && error_.back() == '\n') error_.pop_back();
      const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
      // The SQLSTATE of a unique violation, which covers primary keys too.
      conflict_ = state && std::string(state) == "23505";
    }
    PQclear(r);
    return ok;
  }
  bool Conflict() const override { return conflict_; }
  std::string Error() const override { return error_; }

 private:
  PGconn* c_;
  bool conflict_ = false;
  std::string error_;
};

}  // namespace

// One per opened store. It holds idle connections reused across transactions, plus, on PostgreSQL,
// the listener thread that PlayDbClose stops and joins.
struct TPlayDb {
  bool postgres = false;
  std::string location;  // the path or the connection string
  std::mutex poolMutex;
  std::vector<sqlite3*> sqlitePool;
  std::vector<PGconn*> pgPool;
  // Taken before BEGIN IMMEDIATE, so play writers queue here instead of spinning in SQLite's busy
  // wait.
  std::mutex writeMutex;  // SQLite: one play writer at a time
  // Polled by the listener loop, which notices it within about one poll interval.
  std::atomic<bool> stop{false};
  std::thread listener;
};

namespace {

sqlite3* SqliteConnect(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  // Opens an existing file only, since SQLITE_OPEN_CREATE is absent. NOMUTEX drops SQLite's
  // per-connection lock; the pool gives each connection to one transaction at a time.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    // sqlite3_open_v2 may hand back a handle even on failure; the handle carries the message and
    // must still be closed.
    error = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyMs);
  // A killed process loses nothing the log holds; only a power cut could take
  // the last moves, which the players would simply play again.
  sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  return db;
}

PGconn* PostgresConnect(const std::string& connection, std::string& error) {
  const char* keys[] = {"dbname", "connect_timeout", "client_encoding", nullptr};
  const char* values[] = {connection.c_str(), "2", "UTF8", nullptr};
  // The last argument expands dbname, so the whole string given after "postgresql:" is parsed as
  // connection keywords or a URI.
  PGconn* c = PQconnectdbParams(keys, values, 1);
  if (!c || PQstatus(c) != CONNECTION_OK) {
    error = c ? PQerrorMessage(c) : "out of memory";
    while (!error.empty() && error.back() == '\n') error.pop_back();
    PQfinish(c);
    return nullptr;
  }
  // Each statement on this connection is cancelled after five seconds, matching the SQLite busy
  // timeout.
  PGresult* r = PQexec(c, "SET statement_timeout = 5000");
  PQclear(r);
  return c;
}

}  // namespace

// The location's prefix picks the back end: "sqlite:play.db" keeps "play.db" as the path, and
// "postgresql:..." keeps the rest as the connection string. Tables and indexes are created inside
// one write transaction, and IF NOT EXISTS lets every start run it again.
TPlayDb* PlayDbOpen(const std::string& location, std::string& error) {
  auto* db = new TPlayDb;
  if (location.rfind("sqlite:", 0) == 0) {
    db->location = location.substr(7);
  } else if (location.rfind("postgresql:", 0) == 0) {
    db->postgres = true;
    db->location = location.substr(11);
  } else {
    error = "unknown store";
    delete db;
    return nullptr;
  }
  const bool ok = PlayTransaction(db, true, [&](TPlaySql& sql) {
    // The transaction-scoped advisory lock serialises the CREATE statements of instances starting
    // together on one database; it is released at COMMIT or ROLLBACK.
    if (db->postgres && !sql.Run("SELECT pg_advisory_xact_lock(7203114151)", {})) return false;
    for (const char* statement : kTables) {
      if (!sql.Run(statement, {})) {
        error = sql.Error();
        return false;
      }
    }
    return true;
  });
  if (!ok) {
    // The transaction can fail before work sets a message, for example when no connection opens,
    // so a generic one is given.
    if (error.empty()) error = "cannot create the play tables";
    PlayDbClose(db);
    return nullptr;
  }
  return db;
}

// Accepts null. The listener is joined before the pooled connections close; it holds a connection
// of its own, outside the pool.
void PlayDbClose(TPlayDb* db) {
  if (!db) return;
  db->stop = true;
  if (db->listener.joinable()) db->listener.join();
  for (sqlite3* c : db->sqlitePool) sqlite3_close(c);
  for (PGconn* c : db->pgPool) PQfinish(c);
  delete db;
}

bool PlayDbPostgres(const TPlayDb* db) {
  return db->postgres;
}

// Borrows a pooled connection or opens one, runs work between BEGIN and COMMIT, and then returns
// the connection to the pool. Work returns false to roll back. When conflict is given, it reports
// whether the failure was a unique or primary-key clash, and such clashes are not logged.
bool PlayTransaction(TPlayDb* db, bool write, const std::function<bool(TPlaySql&)>& work,
                     bool* conflict) {
  if (conflict) *conflict = false;
  std::string error;
  if (!db->postgres) {
    sqlite3* c = nullptr;
    {
      std::lock_guard lock(db->poolMutex);
      if (!db->sqlitePool.empty()) {
        c = db->sqlitePool.back();
        db->sqlitePool.pop_back();
      }
    }
    if (!c) c = SqliteConnect(db->location, error);
    if (!c) {
      LogLine("play store error: " + error);
      return false;
    }
    std::unique_lock<std::mutex> writing;
    if (write) writing = std::unique_lock(db->writeMutex);
    TSqliteSql sql(c);
    // A write takes SQLite's write lock at BEGIN, so a transaction that reads and then writes
    // cannot fail midway on a lock upgrade.
    bool ok = sql.Run(write ? "BEGIN IMMEDIATE" : "BEGIN", {});
    bool done = ok && work(sql);
    if (done) done = sql.Run("COMMIT", {});
    if (!done) {
      if (conflict) *conflict = sql.Conflict();
      if (!sql.Conflict() && !sql.Error().empty()) LogLine("play store error: " + sql.Error());
      // On SQLite the connection goes back to the pool even after a failure, once ROLLBACK has
      // closed any open transaction.
      sqlite3_exec(c, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // The write lock is dropped before the pool lock is taken, so this path never holds both
    // mutexes at once.
    writing = {};
    std::lock_guard lock(db->poolMutex);
    db->sqlitePool.push_back(c);
    return done;
  }
  // At most two attempts. A second happens only when the first connection broke without
  // committing, so work can run twice and must give the same result when repeated.
  for (int attempt = 0; attempt < 2; ++attempt) {
    PGconn* c = nullptr;
    {
      std::lock_guard lock(db->poolMutex);
      if (!db->pgPool.empty()) {
        c = db->pgPool.back();
        db->pgPool.pop_back();
      }
    }
    if (!c) c = PostgresConnect(db->location, error);
    if (!c) {
      LogLine("play store error: " + error);
      return false;
    }
    TPostgresSql sql(c);
    bool done = sql.Run("BEGIN", {}) && work(sql);
    if (done) done = sql.Run("COMMIT", {});
    // Checked before the rollback, so a dead connection is neither sent ROLLBACK nor pooled.
    const bool broken = PQstatus(c) != CONNECTION_OK;
    if (!done) {
      if (conflict) *conflict = sql.Conflict();
      if (!sql.Conflict() && !sql.Error().empty()) LogLine("play store error: " + sql.Error());
      if (!broken) PQclear(PQexec(c, "ROLLBACK"));
    }
    if (broken) {
      PQfinish(c);
      // A connection that broke after a successful COMMIT still returns true; it is just not
      // reused.
      if (!done) continue;  // the connection broke: once more on a fresh one
    } else {
      std::lock_guard lock(db->poolMutex);
      db->pgPool.push_back(c);
    }
    return done;
  }
  return false;
}

// Called inside a write transaction. PostgreSQL delivers the notice to listeners only at COMMIT,
// so waiters never look before the change is stored. On SQLite nothing is sent and true is
// returned.
bool PlayAnnounce(TPlayDb* db, TPlaySql& sql, const std::string& code) {
  if (!db->postgres) return true;
  return sql.Run("SELECT pg_notify('quarx_play', $1)", {code});
}

// Starts a thread, on PostgreSQL only, that calls heard with each announced room code; heard runs
// on that thread. It is called at most once per store, since it assigns listener.
void PlayListen(TPlayDb* db, std::function<void(const std::string&)> heard) {
  if (!db->postgres) return;
  db->listener = std::thread([db, heard = std::move(heard)] {
    PGconn* c = nullptr;
    while (!db->stop) {
      if (!c) {
        std::string error;
        c = PostgresConnect(db->location, error);
        if (c) {
          PGresult* r = PQexec(c, "LISTEN quarx_play");
          const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
          PQclear(r);
          if (!ok) {
            PQfinish(c);
            c = nullptr;
          }
        }
        if (!c) {
          // Retries a failed connect or LISTEN every half second until the store stops.
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
          continue;
        }
        // Whatever changed while nobody listened: every waiter looks again.
        heard("");
      }
      pollfd p{PQsocket(c), POLLIN, 0};
      // The 200 ms wait bounds how late stop is noticed; both a timeout and readable input go on
      // to PQconsumeInput.
      poll(&p, 1, 200);
      if (!PQconsumeInput(c) || PQstatus(c) != CONNECTION_OK) {
        LogLine("play store: the listener lost its connection; reconnecting");
        PQfinish(c);
        c = nullptr;
        continue;
      }
      // Drains every notice read so far. A notice without a payload is passed as an empty code,
      // the same as the call made after reconnecting.
      while (PGnotify* n = PQnotifies(c)) {
        heard(n->extra ? n->extra : "");
        PQfreemem(n);
      }
    }
    if (c) PQfinish(c);
  });
}

}  // namespace hiscored
