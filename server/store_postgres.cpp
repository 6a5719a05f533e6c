// quarx-hiscored: the PostgreSQL back end.
//
// One connection per caller: a pool that grows to the number of threads
// calling it at once (the workers' fetches, the upload writer, the purge). A connection that breaks
// is dropped and the call is tried once more on a fresh one (an upload whose commit was lost in
// between is then found as a duplicate, which is the right answer); when no connection can be made
// the store is down and the caller answers 503. Every connection runs with statement_timeout 2 s,
// so a stuck database never holds a worker for long, and every call gives up on its own after
// 2.5 s (a frozen server answers nothing, not even the time-out).
#include <libpq-fe.h>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <mutex>

#include "server/log.h"
#include "server/store.h"
#include "server/store_backends.h"

namespace hiscored {

struct TPostgresStore {
  std::string connection;
  std::mutex poolMutex;
  // Connections by their commit mode: [0] waits for the log flush at every
  // commit (everything that must last), [1] does not (the rate counts only).
  std::vector<PGconn*> pool[2];
  std::atomic<bool> down{false};  // for logging the change only
  // The statements of the upload group each connection has prepared; a
  // connection leaves the set when it is closed.
  std::set<std::pair<PGconn*, std::string>> prepared;
};

namespace {

// Any number that no other user of the database is likely to lock.
constexpr const char* kSchemaLock = "7203114150";

// A result that clears itself.
struct TResult {
  PGresult* res = nullptr;
  explicit TResult(PGresult* r) : res(r) {}
  ~TResult() { PQclear(res); }
  TResult(const TResult&) = delete;
  TResult& operator=(const TResult&) = delete;
  bool Ok() const {
    const ExecStatusType st = PQresultStatus(res);
    return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
  }
};

// The server's statement_timeout does nothing for a server that has stopped
// answering altogether, so every call also has a deadline of its own here.
constexpr auto kCallLimit = std::chrono::milliseconds(2500);
thread_local bool tTimedOut = false;  // the last call on this thread ran out of time

// Sends a statement and waits for its result, at most kCallLimit. On time-out
// the connection is broken off (so the pool drops it) and the result is null.
// How Run sends: a statement with its parameters, the statement prepared
// under the name `sql` with them, or preparing `sql` under the name `as`.
enum class TSend { kStatement, kPrepared, kPrepare };

PGresult* Run(PGconn* c, const char* sql, const std::vector<std::string>& params = {},
              TSend how = TSend::kStatement, const char* as = nullptr) {
  std::vector<const char*> values;
  for (const std::string& p : params) values.push_back(p.c_str());
  tTimedOut = false;
  const int n = static_cast<int>(values.size());
  int sent = 0;
  switch (how) {
    case TSend::kStatement:
      sent = PQsendQueryParams(c, sql, n, nullptr, values.data(), nullptr, nullptr, 0);
      break;
    case TSend::kPrepared:
      sent = PQsendQueryPrepared(c, sql, n, values.data(), nullptr, nullptr, 0);
      break;
    case TSend::kPrepare:
      sent = PQsendPrepare(c, as, sql, 0, nullptr);
      break;
  }
  if (!sent) return nullptr;
  const auto deadline = std::chrono::steady_clock::now() + kCallLimit;
  PGresult* last = nullptr;
  while (true) {
    while (PQisBusy(c)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) {
        tTimedOut = true;
        LogLine("store error: no answer within " + std::to_string(kCallLimit.count()) + " ms");
        shutdown(PQsocket(c), SHUT_RDWR);
        PQconsumeInput(c);  // sees the closed socket: the connection is bad now
        PQclear(last);
        return nullptr;
      }
      pollfd p{PQsocket(c), POLLIN, 0};
      poll(&p, 1, static_cast<int>(left));
      if (!PQconsumeInput(c)) break;
    }
    PGresult* r = PQgetResult(c);
    if (!r) break;
    PQclear(last);
    last = r;
    if (PQstatus(c) == CONNECTION_BAD) break;
  }
  return last;
}

// Which pool a call takes its connection from.
enum class TCommit { kDurable = 0, kCounts = 1 };

PGconn* Connect(TPostgresStore& s, TCommit commit, std::string& error) {
  // The connection string first, expanded; the settings after it win.
  const char* keys[] = {"dbname", "connect_timeout", "client_encoding", nullptr};
  const char* values[] = {s.connection.c_str(), "2", "UTF8", nullptr};
  PGconn* c = PQconnectdbParams(keys, values, 1);
  if (!c || PQstatus(c) != CONNECTION_OK) {
    error = c ? PQerrorMessage(c) : "out of memory";
    while (!error.empty() && error.back() == '\n') error.pop_back();
    PQfinish(c);
    return nullptr;
  }
  // The rate counts commit without waiting for the log flush: their row is
  // the one every upload of a client shares, and a lock held through a flush
  // would make the groups of all writers wait for each other's flushes. A
  // crash may forget counts of its last moment, which only errs on the
  // lenient side for one window; every score and seen record still commits
  // durably.
  TResult set(Run(c, "SET statement_timeout = 2000"));
  bool ok = set.Ok();
  if (ok && commit == TCommit::kCounts) {
    TResult counts(Run(c, "SET synchronous_commit = off"));
    ok = counts.Ok();
  }
  if (!ok) {
    error = PQerrorMessage(c);
    PQfinish(c);
    return nullptr;
  }
  return c;
}

PGconn* Take(TPostgresStore& s, TCommit commit) {
  {
    std::lock_guard lock(s.poolMutex);
    std::vector<PGconn*>& pool = s.pool[static_cast<int>(commit)];
    if (!pool.empty()) {
      PGconn* c = pool.back();
      pool.pop_back();
      return c;
    }
  }
  std::string error;
  PGconn* c = Connect(s, commit, error);
  if (!c) {
    if (!s.down.exchange(true)) LogLine("store error: cannot connect: " + error);
    return nullptr;
  }
  if (s.down.exchange(false)) LogLine("store: reconnected");
  return c;
}

void Give(TPostgresStore& s, PGconn* c, TCommit commit) {
  std::lock_guard lock(s.poolMutex);
  if (PQstatus(c) != CONNECTION_OK || PQtransactionStatus(c) != PQTRANS_IDLE) {
    std::erase_if(s.prepared, [&](const auto& made) { return made.first == c; });
    PQfinish(c);
    return;
  }
  s.pool[static_cast<int>(commit)].push_back(c);
}

void LogError(PGconn* c) {
  std::string message = PQerrorMessage(c);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  LogLine("store error: " + message);
}

// Runs the upload group's statement `sql`, prepared under `name` on this
// connection the first time: parsed and planned once per connection, not
// once per group (planning these statements cost the server more than
// running them for a small group).
PGresult* RunPrepared(TPostgresStore& s, PGconn* c, const char* name, const char* sql,
                      const std::vector<std::string>& params) {
  bool known;
  {
    std::lock_guard lock(s.poolMutex);
    known = s.prepared.count({c, name}) > 0;
  }
  if (!known) {
    TResult made(Run(c, sql, {}, TSend::kPrepare, name));
    if (!made.Ok()) return nullptr;
    std::lock_guard lock(s.poolMutex);
    s.prepared.insert({c, name});
  }
  return Run(c, name, params, TSend::kPrepared);
}

// Runs `work` on a pooled connection; once more on a fresh one when the
// connection broke. `work` returns true when it is done (successfully or with
// an answer that must not be retried).
template <typename Work>
bool WithConnection(TPostgresStore& s, Work work, TCommit commit = TCommit::kDurable) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    PGconn* c = Take(s, commit);
    if (!c) return false;
    const bool ok = work(c);
    const bool timedOut = tTimedOut;
    if (!ok && !timedOut) LogError(c);
    const bool broken = PQstatus(c) != CONNECTION_OK;
    if (!ok && PQtransactionStatus(c) != PQTRANS_IDLE) {
      TResult rollback(Run(c, "ROLLBACK"));
    }
    Give(s, c, commit);
    if (ok) return true;
    // A server that did not answer in time is not asked again at once.
    if (!broken || timedOut) return false;
    LogLine("store: connection lost, reconnecting");
  }
  return false;
}

// A PostgreSQL array literal of texts: every element quoted, so blanks,
// quotes, braces and backslashes in a name stay what they are.
std::string TextArray(const std::vector<std::string>& items) {
  std::string out = "{";
  for (const std::string& item : items) {
    if (out.size() > 1) out += ',';
    out += '"';
    for (const char ch : item) {
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
    out += '"';
  }
  return out + "}";
}

std::string NumberArray(const std::vector<int64_t>& items) {
  std::string out = "{";
  for (const int64_t item : items) {
    if (out.size() > 1) out += ',';
    out += std::to_string(item);
  }
  return out + "}";
}

// The steps of an upload group, one statement each for the whole group. The
// keys come sorted, so two instances lock the rows they share in one order
// and never deadlock each other.
constexpr const char* kCountsName = "quarx_upload_counts";
constexpr const char* kCountsSql =
    "WITH counted AS (INSERT INTO rate(client, window_start, count)"
    " SELECT * FROM unnest($1::text[], $2::bigint[], $3::integer[])"
    " ON CONFLICT (client, window_start) DO UPDATE SET count = rate.count + EXCLUDED.count"
    " RETURNING client, window_start, count),"
    " keys AS (SELECT * FROM unnest($1::text[], $2::bigint[], $4::bigint[])"
    " AS k(client, window_start, previous_start))"
    " SELECT counted.client, counted.window_start, counted.count, coalesce(before.count, 0)"
    " FROM counted JOIN keys USING (client, window_start)"
    " LEFT JOIN rate before ON before.client = keys.client"
    " AND before.window_start = keys.previous_start";

bool CountRates(TPostgresStore& s, PGconn* c, std::vector<TRateKey>& rates) {
  std::vector<std::string> clients;
  std::vector<int64_t> windows, uploads, previousStarts;
  std::map<std::pair<std::string, int64_t>, TRateKey*> byKey;
  for (TRateKey& rate : rates) {
    clients.push_back(rate.client);
    windows.push_back(rate.windowStart);
    uploads.push_back(rate.uploads);
    previousStarts.push_back(rate.previousStart);
    byKey[{rate.client, rate.windowStart}] = &rate;
  }
  // One round trip: the counts raised, and beside each the count of the
  // window before (a row the insert does not touch, so the statement's
  // snapshot shows it as it is).
  TResult r(RunPrepared(s, c, kCountsName, kCountsSql,
                        {TextArray(clients), NumberArray(windows), NumberArray(uploads),
                         NumberArray(previousStarts)}));
  if (!r.Ok() || PQntuples(r.res) != static_cast<int>(rates.size())) return false;
  for (int i = 0; i < PQntuples(r.res); ++i) {
    const auto it = byKey.find({PQgetvalue(r.res, i, 0), std::stoll(PQgetvalue(r.res, i, 1))});
    if (it == byKey.end()) return false;
    it->second->total = std::stoll(PQgetvalue(r.res, i, 2));
    it->second->previous = std::stoll(PQgetvalue(r.res, i, 3));
  }
  for (const TRateKey& rate : rates) {
    if (rate.total < 0) return false;
  }
  return true;
}

bool CreateSchema(PGconn* c, std::string& error) {
  auto exec = [&](const char* sql, const std::vector<std::string>& params = {}) {
    TResult r(Run(c, sql, params));
    if (!r.Ok()) error = PQerrorMessage(c);
    return r.Ok();
  };
  if (!exec("BEGIN")) return false;
  // Instances starting together wait here for each other instead of racing
  // on CREATE TABLE.
  bool ok = exec((std::string("SELECT pg_advisory_xact_lock(") + kSchemaLock + ")").c_str()) &&
            exec("CREATE TABLE IF NOT EXISTS meta(key text PRIMARY KEY, value text NOT NULL)") &&
            exec(
                "INSERT INTO meta(key, value) VALUES('schema_version', '1')"
                " ON CONFLICT (key) DO NOTHING");
  if (ok) {
    TResult v(Run(c, "SELECT value FROM meta WHERE key = 'schema_version'"));
    const std::string version =
        v.Ok() && PQntuples(v.res) == 1 ? PQgetvalue(v.res, 0, 0) : std::string("?");
    if (version != "1") {
      error = "unknown schema version '" + version + "' (expected 1)";
      ok = false;
    }
  }
  ok =
      ok &&
      exec(
          "CREATE TABLE IF NOT EXISTS scores(id bigserial PRIMARY KEY,"
          " tbl smallint NOT NULL CHECK (tbl BETWEEN 0 AND 2), name text NOT NULL,"
          " score integer NOT NULL CHECK (score >= 0), country text NOT NULL,"
          " platform text NOT NULL, hostid text NOT NULL, client text NOT NULL,"
          " accepted_at timestamptz NOT NULL DEFAULT now())") &&
      exec("CREATE INDEX IF NOT EXISTS scores_rank ON scores(tbl, score DESC, id)") &&
      exec(
          "CREATE TABLE IF NOT EXISTS seen(cipher text PRIMARY KEY, first_seen bigint NOT NULL)") &&
      exec(
          "CREATE TABLE IF NOT EXISTS rate(client text NOT NULL, window_start bigint NOT NULL,"
          " count integer NOT NULL, PRIMARY KEY (client, window_start))");
  if (!ok) {
    TResult rollback(Run(c, "ROLLBACK"));
    return false;
  }
  return exec("COMMIT");
}

}  // namespace

TPostgresStore* PostgresOpen(const std::string& connection, std::string& error) {
  auto* s = new TPostgresStore;
  s->connection = connection;
  PGconn* c = Connect(*s, TCommit::kDurable, error);
  if (!c || !CreateSchema(c, error)) {
    while (!error.empty() && error.back() == '\n') error.pop_back();
    if (c) PQfinish(c);
    delete s;
    return nullptr;
  }
  Give(*s, c, TCommit::kDurable);
  return s;
}

void PostgresClose(TPostgresStore* s) {
  for (std::vector<PGconn*>& pool : s->pool) {
    for (PGconn* c : pool) PQfinish(c);
  }
  delete s;
}

namespace {

// The new records of a group, marked seen and their rows inserted in one
// statement, which is its own transaction and commits durably: a record is
// never seen without its row. Keys go in sorted, so writers sharing records
// lock them in one order; rows go in in arrival order (equal scores rank by
// it). Answers the records that were new.
constexpr const char* kRowsName = "quarx_upload_rows";
constexpr const char* kRowsSql =
    "WITH fresh AS (INSERT INTO seen(cipher, first_seen)"
    " SELECT k, n FROM unnest($1::text[], $2::bigint[]) AS x(k, n) ORDER BY k"
    " ON CONFLICT (cipher) DO UPDATE SET first_seen = EXCLUDED.first_seen"
    " WHERE seen.first_seen < EXCLUDED.first_seen - $3::bigint RETURNING cipher),"
    " added AS (INSERT INTO scores(tbl, name, score, country, platform, hostid, client)"
    " SELECT t, n, s, co, p, h, cl FROM unnest($1::text[], $4::smallint[], $5::text[],"
    " $6::integer[], $7::text[], $8::text[], $9::text[], $10::text[])"
    " WITH ORDINALITY AS u(key, t, n, s, co, p, h, cl, i)"
    " WHERE u.key IN (SELECT cipher FROM fresh) ORDER BY i RETURNING 1)"
    " SELECT cipher, (SELECT count(*) FROM added) FROM fresh"
    " UNION ALL SELECT NULL, (SELECT count(*) FROM added) WHERE NOT EXISTS (SELECT 1 FROM fresh)";

// Runs kRowsSql for the first upload of every distinct record the group let
// through, and marks the keys that were new.
bool StoreRows(TPostgresStore& s, PGconn* c, const std::vector<TUploadJob*>& jobs,
               std::vector<TSeenKey>& seen) {
  std::vector<std::string> keys, names, countries, platforms, hostids, clients;
  std::vector<int64_t> nows, tables, scores;
  std::set<std::string> taken;
  for (const TUploadJob* job : jobs) {
    const TUpload& up = job->upload;
    if (job->outcome != Outcome::kAccepted || !taken.insert(up.record).second) continue;
    keys.push_back(up.record);
    nows.push_back(job->now);
    tables.push_back(up.table);
    names.push_back(Latin1ToUtf8(up.name));
    scores.push_back(up.score);
    countries.push_back(up.country);
    platforms.push_back(Latin1ToUtf8(up.platform));
    hostids.push_back(up.hostid);
    clients.push_back(job->client);
  }
  // The duplicate window is the same for every upload.
  const int64_t window = seen.front().now - seen.front().since;
  TResult r(RunPrepared(s, c, kRowsName, kRowsSql,
                        {TextArray(keys), NumberArray(nows), std::to_string(window),
                         NumberArray(tables), TextArray(names), NumberArray(scores),
                         TextArray(countries), TextArray(platforms), TextArray(hostids),
                         TextArray(clients)}));
  if (!r.Ok() || PQntuples(r.res) < 1) return false;
  std::map<std::string, TSeenKey*> byKey;
  for (TSeenKey& key : seen) {
    key.fresh = false;
    byKey[key.cipher] = &key;
  }
  int64_t fresh = 0;
  for (int i = 0; i < PQntuples(r.res); ++i) {
    if (PQgetisnull(r.res, i, 0)) continue;
    const auto it = byKey.find(PQgetvalue(r.res, i, 0));
    if (it == byKey.end()) return false;
    it->second->fresh = true;
    ++fresh;
  }
  return std::stoll(PQgetvalue(r.res, 0, 1)) == fresh;
}

}  // namespace

// Two round trips a group: the counts (committed at once, see Connect), then
// the records and rows (committed durably). Several writers do this side by
// side without waiting for each other: only the count rows are shared, and
// their locks are held for no flush. A connection that broke is tried once
// more like any call: should the lost attempt have committed after all, its
// records come back as duplicates ("OK+" still) and its counts are raised
// twice, which only ever errs on the strict side; so does a group whose rows
// fail after its counts went in.
bool PostgresDecide(TPostgresStore* s, const std::vector<TUploadJob*>& jobs) {
  return DecideGroup(
      jobs,
      [&](std::vector<TRateKey>& rates) {
        return WithConnection(
            *s,
            [&](PGconn* c) {
              for (TRateKey& rate : rates) rate.total = -1;
              return CountRates(*s, c, rates);
            },
            TCommit::kCounts);
      },
      [&](std::vector<TSeenKey>& seen) {
        return WithConnection(*s, [&](PGconn* c) { return StoreRows(*s, c, jobs, seen); });
      },
      // Already in: the statement above inserted exactly the new records' rows.
      [](const std::vector<const TUploadJob*>&) { return true; });
}

bool PostgresFetch(TPostgresStore* s, int table, std::vector<TScoreRow>& rows) {
  return WithConnection(*s, [&](PGconn* c) {
    TResult r(Run(c,
                  "SELECT name, score, country, platform FROM scores WHERE tbl = $1"
                  " ORDER BY score DESC, id LIMIT 25",
                  {std::to_string(table)}));
    if (!r.Ok()) return false;
    rows.clear();
    for (int i = 0; i < PQntuples(r.res); ++i) {
      TScoreRow row;
      row.name = PQgetvalue(r.res, i, 0);
      row.score = std::stoll(PQgetvalue(r.res, i, 1));
      row.country = PQgetvalue(r.res, i, 2);
      row.platform = PQgetvalue(r.res, i, 3);
      rows.push_back(std::move(row));
    }
    return true;
  });
}

bool PostgresHealthy(TPostgresStore* s) {
  return WithConnection(*s, [&](PGconn* c) {
    TResult r(Run(c, "SELECT 1"));
    return r.Ok();
  });
}

void PostgresPurge(TPostgresStore* s, int64_t seenBefore, int64_t rateBefore) {
  WithConnection(*s, [&](PGconn* c) {
    TResult seen(Run(c, "DELETE FROM seen WHERE first_seen < $1", {std::to_string(seenBefore)}));
    TResult rate(Run(c, "DELETE FROM rate WHERE window_start < $1", {std::to_string(rateBefore)}));
    return seen.Ok() && rate.Ok();
  });
}

}  // namespace hiscored
