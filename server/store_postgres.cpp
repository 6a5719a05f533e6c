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
#include <functional>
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
  std::vector<PGconn*> pool;
  std::atomic<bool> down{false};  // for logging the change only
  // Connections that have the upload group's statement prepared; a
  // connection leaves the set when it is closed.
  std::set<PGconn*> prepared;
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

PGconn* Connect(TPostgresStore& s, std::string& error) {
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
  TResult set(Run(c, "SET statement_timeout = 2000"));
  if (!set.Ok()) {
    error = PQerrorMessage(c);
    PQfinish(c);
    return nullptr;
  }
  return c;
}

PGconn* Take(TPostgresStore& s) {
  {
    std::lock_guard lock(s.poolMutex);
    if (!s.pool.empty()) {
      PGconn* c = s.pool.back();
      s.pool.pop_back();
      return c;
    }
  }
  std::string error;
  PGconn* c = Connect(s, error);
  if (!c) {
    if (!s.down.exchange(true)) LogLine("store error: cannot connect: " + error);
    return nullptr;
  }
  if (s.down.exchange(false)) LogLine("store: reconnected");
  return c;
}

void Give(TPostgresStore& s, PGconn* c) {
  std::lock_guard lock(s.poolMutex);
  if (PQstatus(c) != CONNECTION_OK || PQtransactionStatus(c) != PQTRANS_IDLE) {
    s.prepared.erase(c);
    PQfinish(c);
    return;
  }
  s.pool.push_back(c);
}

void LogError(PGconn* c) {
  std::string message = PQerrorMessage(c);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  LogLine("store error: " + message);
}

// Runs `work` on a pooled connection; once more on a fresh one when the
// connection broke. `work` returns true when it is done (successfully or with
// an answer that must not be retried).
template <typename Work>
bool WithConnection(TPostgresStore& s, Work work) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    PGconn* c = Take(s);
    if (!c) return false;
    const bool ok = work(c);
    const bool timedOut = tTimedOut;
    if (!ok && !timedOut) LogError(c);
    const bool broken = PQstatus(c) != CONNECTION_OK;
    if (!ok && PQtransactionStatus(c) != PQTRANS_IDLE) {
      TResult rollback(Run(c, "ROLLBACK"));
    }
    Give(s, c);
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
bool CountRates(PGconn* c, std::vector<TRateKey>& rates) {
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
  TResult r(
      Run(c,
          "WITH counted AS (INSERT INTO rate(client, window_start, count)"
          " SELECT * FROM unnest($1::text[], $2::bigint[], $3::integer[])"
          " ON CONFLICT (client, window_start) DO UPDATE SET count = rate.count + EXCLUDED.count"
          " RETURNING client, window_start, count),"
          " keys AS (SELECT * FROM unnest($1::text[], $2::bigint[], $4::bigint[])"
          " AS k(client, window_start, previous_start))"
          " SELECT counted.client, counted.window_start, counted.count, coalesce(before.count, 0)"
          " FROM counted JOIN keys USING (client, window_start)"
          " LEFT JOIN rate before ON before.client = keys.client"
          " AND before.window_start = keys.previous_start",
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

bool MarkSeen(PGconn* c, std::vector<TSeenKey>& seen) {
  std::vector<std::string> ciphers;
  std::vector<int64_t> nows;
  for (const TSeenKey& key : seen) {
    ciphers.push_back(key.cipher);
    nows.push_back(key.now);
  }
  // The duplicate window is the same for every upload.
  const int64_t window = seen.front().now - seen.front().since;
  // A cipher text seen before the window is stale: it counts as new again.
  // A second instance recording the same cipher text waits on the key until
  // this transaction ends, then finds it and answers "duplicate".
  TResult r(Run(c,
                "INSERT INTO seen(cipher, first_seen)"
                " SELECT * FROM unnest($1::text[], $2::bigint[])"
                " ON CONFLICT (cipher) DO UPDATE SET first_seen = EXCLUDED.first_seen"
                " WHERE seen.first_seen < EXCLUDED.first_seen - $3::bigint RETURNING cipher",
                {TextArray(ciphers), NumberArray(nows), std::to_string(window)}));
  if (!r.Ok()) return false;
  std::map<std::string, TSeenKey*> byKey;
  for (TSeenKey& key : seen) byKey[key.cipher] = &key;
  for (int i = 0; i < PQntuples(r.res); ++i) {
    const auto it = byKey.find(PQgetvalue(r.res, i, 0));
    if (it != byKey.end()) it->second->fresh = true;
  }
  return true;
}

bool InsertRows(PGconn* c, const std::vector<const TUploadJob*>& rows) {
  std::vector<int64_t> tables, scores;
  std::vector<std::string> names, countries, platforms, hostids, clients;
  for (const TUploadJob* job : rows) {
    const TUpload& up = job->upload;
    tables.push_back(up.table);
    names.push_back(Latin1ToUtf8(up.name));
    scores.push_back(up.score);
    countries.push_back(up.country);
    platforms.push_back(Latin1ToUtf8(up.platform));
    hostids.push_back(up.hostid);
    clients.push_back(job->client);
  }
  // Rows get their ids in arrival order: equal scores rank by it.
  TResult r(Run(c,
                "INSERT INTO scores(tbl, name, score, country, platform, hostid, client)"
                " SELECT t, n, s, co, p, h, cl FROM unnest($1::smallint[], $2::text[],"
                " $3::integer[], $4::text[], $5::text[], $6::text[], $7::text[])"
                " WITH ORDINALITY AS u(t, n, s, co, p, h, cl, i) ORDER BY i",
                {NumberArray(tables), TextArray(names), NumberArray(scores), TextArray(countries),
                 TextArray(platforms), TextArray(hostids), TextArray(clients)}));
  return r.Ok();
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
  PGconn* c = Connect(*s, error);
  if (!c || !CreateSchema(c, error)) {
    while (!error.empty() && error.back() == '\n') error.pop_back();
    if (c) PQfinish(c);
    delete s;
    return nullptr;
  }
  Give(*s, c);
  return s;
}

void PostgresClose(TPostgresStore* s) {
  for (PGconn* c : s->pool) PQfinish(c);
  delete s;
}

namespace {

// The usual group in one statement and one round trip, which is also its own
// transaction: the counts raised, and, unless a count might pass the limit,
// the new records marked seen and their rows inserted. It applies when the
// workers decoded every upload (their view of the rates let them all
// through) and the group lies in one rate window, so that no count the
// statement raises is also read as a window before. `fast` tells whether
// the rows went in; when they did not, the raised counts are kept and the
// careful path decides the group with them.
struct TFastResult {
  bool pass = false;
  std::map<std::pair<std::string, int64_t>, std::pair<int64_t, int64_t>> counts;  // total, previous
  std::map<std::string, bool> fresh;
};

bool FastApplies(const std::vector<TUploadJob*>& jobs) {
  for (const TUploadJob* job : jobs) {
    if (!job->decoded || job->windowStart != jobs.front()->windowStart) return false;
  }
  return true;
}

constexpr const char* kFastName = "quarx_upload_group";
constexpr const char* kFastSql =
    "WITH counted AS (INSERT INTO rate(client, window_start, count)"
    " SELECT k, $2::bigint, u FROM unnest($1::text[], $3::integer[]) AS x(k, u)"
    " ON CONFLICT (client, window_start) DO UPDATE SET count = rate.count + EXCLUDED.count"
    " RETURNING client, count),"
    " weighed AS (SELECT counted.client, counted.count, coalesce(before.count, 0) AS previous,"
    " counted.count + (coalesce(before.count, 0) * x.l + $5::bigint - 1) / $5::bigint AS sliding"
    " FROM counted JOIN unnest($1::text[], $4::bigint[]) AS x(k, l) ON x.k = counted.client"
    " LEFT JOIN rate before ON before.client = counted.client"
    " AND before.window_start = $2::bigint - $5::bigint),"
    " pass AS (SELECT coalesce(bool_and(sliding <= $6::bigint), true) AS ok FROM weighed),"
    " fresh AS (INSERT INTO seen(cipher, first_seen)"
    " SELECT * FROM unnest($7::text[], $8::bigint[]) WHERE (SELECT ok FROM pass)"
    " ON CONFLICT (cipher) DO UPDATE SET first_seen = EXCLUDED.first_seen"
    " WHERE seen.first_seen < EXCLUDED.first_seen - $9::bigint RETURNING cipher),"
    " added AS (INSERT INTO scores(tbl, name, score, country, platform, hostid, client)"
    " SELECT t, n, s, co, p, h, cl FROM unnest($7::text[], $10::smallint[], $11::text[],"
    " $12::integer[], $13::text[], $14::text[], $15::text[], $16::text[])"
    " WITH ORDINALITY AS u(key, t, n, s, co, p, h, cl, i)"
    " WHERE u.key IN (SELECT cipher FROM fresh) ORDER BY i RETURNING 1)"
    " SELECT 'c', client, count, previous FROM weighed"
    " UNION ALL SELECT 'p', (SELECT ok FROM pass)::text, (SELECT count(*) FROM added), 0"
    " UNION ALL SELECT 's', cipher, 0, 0 FROM fresh";


bool RunFast(TPostgresStore& s, PGconn* c, const std::vector<TUploadJob*>& jobs, TFastResult& out) {
  // Per client: its uploads and the largest share of the window before that
  // any of them sees; the limit check with it is never weaker than the
  // careful path's, upload by upload.
  std::map<std::string, std::pair<int64_t, int64_t>> perClient;  // uploads, largest share left
  const TUploadJob& first = *jobs.front();
  const int64_t length = first.windowLength > 0 ? first.windowLength : 1;
  for (const TUploadJob* job : jobs) {
    auto& [uploads, left] = perClient[job->client];
    ++uploads;
    left = std::max(left, std::clamp<int64_t>(job->windowStart + length - job->now, 0, length));
  }
  std::vector<std::string> clients;
  std::vector<int64_t> uploads, lefts;
  for (const auto& [client, numbers] : perClient) {
    clients.push_back(client);
    uploads.push_back(numbers.first);
    lefts.push_back(numbers.second);
  }
  // The first upload of every distinct accepted record, in arrival order.
  std::vector<std::string> keys, names, countries, platforms, hostids, rowClients;
  std::vector<int64_t> nows, tables, scores;
  std::map<std::string, bool> candidates;
  for (const TUploadJob* job : jobs) {
    const TUpload& up = job->upload;
    if (up.outcome != Outcome::kAccepted || !candidates.emplace(up.record, false).second) continue;
    keys.push_back(up.record);
    nows.push_back(job->now);
    tables.push_back(up.table);
    names.push_back(Latin1ToUtf8(up.name));
    scores.push_back(up.score);
    countries.push_back(up.country);
    platforms.push_back(Latin1ToUtf8(up.platform));
    hostids.push_back(up.hostid);
    rowClients.push_back(job->client);
  }
  const int64_t window = first.now - first.duplicateSince;
  bool known;
  {
    std::lock_guard lock(s.poolMutex);
    known = s.prepared.count(c) > 0;
  }
  if (!known) {
    // Parsed and planned once per connection, not once per group.
    TResult made(Run(c, kFastSql, {}, TSend::kPrepare, kFastName));
    if (!made.Ok()) return false;
    std::lock_guard lock(s.poolMutex);
    s.prepared.insert(c);
  }
  TResult r(Run(
      c, kFastName,
      {TextArray(clients), std::to_string(first.windowStart), NumberArray(uploads), NumberArray(lefts),
       std::to_string(length), std::to_string(first.uploadLimit), TextArray(keys), NumberArray(nows),
       std::to_string(window), NumberArray(tables), TextArray(names), NumberArray(scores),
       TextArray(countries), TextArray(platforms), TextArray(hostids), TextArray(rowClients)},
      TSend::kPrepared));
  if (!r.Ok()) return false;
  int64_t added = -1;
  for (int i = 0; i < PQntuples(r.res); ++i) {
    const char kind = PQgetvalue(r.res, i, 0)[0];
    const std::string text = PQgetvalue(r.res, i, 1);
    if (kind == 'c') {
      out.counts[{text, first.windowStart}] = {std::stoll(PQgetvalue(r.res, i, 2)),
                                               std::stoll(PQgetvalue(r.res, i, 3))};
    } else if (kind == 'p') {
      out.pass = text == "true";
      added = std::stoll(PQgetvalue(r.res, i, 2));
    } else if (kind == 's') {
      out.fresh[text] = true;
    }
  }
  if (out.counts.size() != clients.size()) return false;
  if (out.pass && added != static_cast<int64_t>(out.fresh.size())) return false;
  return true;
}

}  // namespace

bool PostgresDecide(TPostgresStore* s, const std::vector<TUploadJob*>& jobs) {
  const auto counted = [](const TFastResult& fast) {
    return [&fast](std::vector<TRateKey>& rates) {
      for (TRateKey& rate : rates) {
        const auto it = fast.counts.find({rate.client, rate.windowStart});
        if (it == fast.counts.end()) return false;
        rate.total = it->second.first;
        rate.previous = it->second.second;
      }
      return true;
    };
  };
  TFastResult fast;
  bool countedAlready = false;
  if (FastApplies(jobs)) {
    // Committed as soon as it answers. A connection that broke is tried once
    // more like any call: should the lost attempt have committed after all,
    // its records come back as duplicates ("OK+" still) and its counts are
    // raised twice, which only ever errs on the strict side.
    const bool answered = WithConnection(*s, [&](PGconn* c) {
      fast = TFastResult{};
      return RunFast(*s, c, jobs, fast);
    });
    if (!answered) return false;
    if (fast.pass) {
      // The same decisions the careful path makes, from what the statement
      // did: the rows are already in.
      return DecideGroup(
          jobs, counted(fast),
          [&](std::vector<TSeenKey>& seen) {
            for (TSeenKey& key : seen) key.fresh = fast.fresh.count(key.cipher) > 0;
            return true;
          },
          [&](const std::vector<const TUploadJob*>& rows) {
            return rows.size() == fast.fresh.size();
          });
    }
    countedAlready = true;
  }
  // A retry on a fresh connection decides the group again from the start:
  // nothing of the broken attempt was committed (or, when its commit got
  // through unseen, its uploads come back as duplicates, still "OK+").
  return WithConnection(*s, [&](PGconn* c) {
    TResult begin(Run(c, "BEGIN"));
    if (!begin.Ok()) return false;
    const auto careful = [&](std::vector<TRateKey>& rates) { return CountRates(c, rates); };
    std::function<bool(std::vector<TRateKey>&)> countRates = careful;
    if (countedAlready) countRates = counted(fast);
    const bool decided = DecideGroup(
        jobs, countRates, [&](std::vector<TSeenKey>& seen) { return MarkSeen(c, seen); },
        [&](const std::vector<const TUploadJob*>& rows) { return InsertRows(c, rows); });
    if (!decided) return false;
    TResult commit(Run(c, "COMMIT"));
    return commit.Ok();
  });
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
