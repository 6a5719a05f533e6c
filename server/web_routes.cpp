// quarx-hiscored: answering the web paths.
//
// Pages and JSON bodies are rendered from the store's fetch and kept for
// fetch_cache_ms, or until an accepted upload on this instance moves the
// table's generation on. Their ETag is a hash of the body, so every instance
// behind a balancer gives the same tag for the same tables, and a reload
// that finds nothing new is answered 304 without a body. Last-Modified is
// the time this instance first rendered the body it now serves.
#include "server/web_routes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "server/country.h"
#include "server/http_loop.h"
#include "server/http_service.h"
#include "server/log.h"
#include "server/store_worker.h"
#include "server/web_media.h"
#include "server/web_page.h"

namespace hiscored {

namespace {

// One rendered resource: the page of all tables, a one-table page, or the
// JSON of one table.
struct TRendered {
  std::mutex mutex;
  std::string body;
  std::string etag;
  int64_t lastModified = 0;  // seconds since the epoch
  uint64_t generations[kWebTables] = {};
  int64_t expiresMs = 0;
  bool valid = false;
  bool refreshing = false;  // one request renders it anew; the rest get this one
};

struct TStatic {
  std::string body;
  std::string etag;
};

}  // namespace

struct TWebState {
  TRendered allTables;
  TRendered oneTable[kWebTables];
  TRendered json[kWebTables];
  std::map<std::string, TStatic, std::less<>> flags;  // "DE" -> picture
  TStatic neutralFlag;
  TStatic icon;
  TStatic card;
  TStatic stylesheet;
  int64_t started = 0;
};

namespace {

constexpr const char* kPolicy = "default-src 'self'";

uint64_t Fnv1a(std::string_view data) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : data) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

std::string EtagOf(std::string_view body) {
  char text[24];
  std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(Fnv1a(body)));
  return text;
}

TStatic MakeStatic(std::string body) {
  TStatic s;
  s.etag = EtagOf(body);
  s.body = std::move(body);
  return s;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string HttpDate(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  tm utc{};
  gmtime_r(&t, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return text;
}

// -1 when the text is not an HTTP date.
int64_t ParseHttpDate(const char* text) {
  if (!text) return -1;
  tm utc{};
  const char* end = strptime(text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  if (!end || *end != '\0') return -1;
  return static_cast<int64_t>(timegm(&utc));
}

// If-None-Match: "*" or a list of tags, weak ones compared by their value.
bool TagMatches(const char* header, const std::string& etag) {
  std::string_view list(header);
  while (!list.empty()) {
    const size_t comma = list.find(',');
    std::string_view tag = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    if (tag == "*") return true;
    if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
    if (tag == etag) return true;
  }
  return false;
}

struct TReply {
  int status = 200;
  std::string body;
  const char* type = "text/plain; charset=utf-8";
  const char* cacheControl = "no-cache";
  std::string etag;
  int64_t lastModified = -1;
  const char* endpoint = "page";
  std::string outcome;
};

// A fresh 304 when the client's copy is current; If-None-Match wins over
// If-Modified-Since, as HTTP says.
void Conditional(const THttpRequest& request, TReply& reply) {
  if (reply.status != 200 || reply.etag.empty()) return;
  const std::string_view* tags = request.Find("If-None-Match");
  bool current = false;
  if (tags) {
    current = TagMatches(std::string(*tags).c_str(), reply.etag);
  } else if (reply.lastModified >= 0) {
    const std::string_view* date = request.Find("If-Modified-Since");
    const int64_t since = date ? ParseHttpDate(std::string(*date).c_str()) : -1;
    current = since >= 0 && reply.lastModified <= since;
  }
  if (current) {
    reply.status = 304;
    reply.body.clear();
    reply.outcome = reply.outcome.empty() ? "not-modified" : reply.outcome + " not-modified";
  }
}

void Send(THttpCall& call, TReply& reply, const std::string& client,
          std::chrono::steady_clock::time_point start) {
  THttpReply out;
  out.status = reply.status;
  out.body = std::move(reply.body);
  std::string& h = out.headers;
  if (reply.status != 304) {
    h += "Content-Type: ";
    h += reply.type;
    h += "\r\n";
  }
  h += "Content-Security-Policy: ";
  h += kPolicy;
  h += "\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\nCache-Control: ";
  h += reply.cacheControl;
  h += "\r\n";
  if (!reply.etag.empty()) h += "ETag: " + reply.etag + "\r\n";
  if (reply.lastModified >= 0) h += "Last-Modified: " + HttpDate(reply.lastModified) + "\r\n";
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  out.log = client + " " + reply.endpoint + " " + std::to_string(reply.status) + " " +
            (reply.outcome.empty() ? "ok" : reply.outcome) + " " + std::to_string(micros) + "us";
  call.Answer(std::move(out));
}

uint64_t Generation(Service& s, int table) {
  std::lock_guard lock(s.cache[table].mutex);
  return s.cache[table].generation;
}

// What the kept copy of a resource gives a request.
enum class TKept {
  kServed,     // fresh, or read anew by another request: answered from it
  kRefresh,    // only out of date: answered from it, and this caller reads it anew
  kMissing,    // none for these tables' generations: the store must be read
};

TKept FromKept(TRendered& r, const std::vector<int>& tables, const uint64_t* generations,
               int64_t nowMs, TReply& reply) {
  std::lock_guard lock(r.mutex);
  bool current = r.valid;
  for (int t : tables) current = current && r.generations[t] == generations[t];
  if (!current) return TKept::kMissing;
  reply.body = r.body;
  reply.etag = r.etag;
  reply.lastModified = r.lastModified;
  reply.outcome = "cached";
  if (nowMs < r.expiresMs || r.refreshing) return TKept::kServed;
  r.refreshing = true;
  return TKept::kRefresh;
}

// Reads `tables` from the store and renders them into `reply`, keeping the
// body for fetch_cache_ms. False when the store is down.
template <typename Render>
bool ReadAndRender(Service& s, TRendered& r, const std::vector<int>& tables,
                   const uint64_t* generations, int64_t nowMs, bool refresher, Render render,
                   TReply& reply) {
  std::vector<TWebTable> read;
  bool stored = true;
  for (int t : tables) {
    TWebTable table;
    table.table = t;
    if (!(stored = StoreFetch(*s.store, t, table.rows))) break;
    read.push_back(std::move(table));
  }
  if (!stored) {
    std::lock_guard lock(r.mutex);
    if (refresher) r.refreshing = false;
    return false;
  }
  reply.body = render(read);
  reply.etag = EtagOf(reply.body);
  reply.outcome.clear();
  std::lock_guard lock(r.mutex);
  if (refresher) r.refreshing = false;
  if (r.etag != reply.etag) {
    // A second change within one second still gets a later date, so a
    // client that asks by date alone never keeps the first one.
    const bool first = r.etag.empty();
    r.etag = reply.etag;
    r.lastModified = first ? time(nullptr) : std::max<int64_t>(time(nullptr), r.lastModified + 1);
  }
  reply.lastModified = r.lastModified;
  if (s.config->fetchCacheMs > 0) {
    r.body = reply.body;
    for (int t : tables) r.generations[t] = generations[t];
    r.expiresMs = nowMs + s.config->fetchCacheMs;
    r.valid = true;
  }
  return true;
}

// A read of the store for the web paths, made on the store worker.
struct TWebRead : TStoreJob {
  std::function<void(TReply&)> fill;
  TReply reply;
  void Run() override { fill(reply); }
};

// Where a reply is being made: on a loop, which must not wait on the store
// (a reply that needs it is handed to the store worker), or on the worker.
enum class TOn { kLoop, kWorker };

// The body of a page or JSON resource over `tables`: from the kept copy
// while it is current (an out-of-date one is served while the worker reads
// it anew), else read from the store on the worker. False when the store is
// down, or (on a loop) when the worker has to read it: `reply` is then the
// worker's to fill.
template <typename Render>
bool Rendered(Service& s, TRendered& r, const std::vector<int>& tables, Render render,
              TReply& reply, TOn on, bool* wantsWorker) {
  const int64_t nowMs = NowMs();
  uint64_t generations[kWebTables] = {};
  for (int t : tables) generations[t] = Generation(s, t);
  switch (FromKept(r, tables, generations, nowMs, reply)) {
    case TKept::kServed:
      return true;
    case TKept::kRefresh:
      if (on == TOn::kWorker) {
        TReply fresh;
        if (ReadAndRender(s, r, tables, generations, nowMs, true, render, fresh)) reply = fresh;
        return true;
      }
      {
        // Nobody waits for this read: the kept copy answers meanwhile.
        auto job = std::make_shared<TWebRead>();
        job->fill = [&s, &r, tables, render](TReply& fresh) {
          uint64_t now[kWebTables] = {};
          for (int t : tables) now[t] = Generation(s, t);
          ReadAndRender(s, r, tables, now, NowMs(), true, render, fresh);
        };
        StoreWorkerQueue(*s.storeWorker, std::move(job));
      }
      return true;
    case TKept::kMissing:
      break;
  }
  if (on == TOn::kLoop) {
    *wantsWorker = true;
    return true;
  }
  return ReadAndRender(s, r, tables, generations, nowMs, false, render, reply);
}

void StaticReply(const TStatic& file, const char* type, const char* endpoint, TReply& reply) {
  reply.body = file.body;
  reply.etag = file.etag;
  reply.type = type;
  reply.endpoint = endpoint;
  reply.cacheControl = "public, max-age=86400";
}

void NotFound(TReply& reply, bool json) {
  reply.status = 404;
  reply.outcome = "path";
  reply.etag.clear();
  reply.lastModified = -1;
  reply.cacheControl = "no-store";
  if (json) {
    reply.type = "application/json; charset=utf-8";
    reply.body = "{\"error\": \"not found\"}\n";
  } else {
    reply.type = "text/plain; charset=utf-8";
    reply.body = "Not found.\n";
  }
}

void StoreDown(TReply& reply, bool json) {
  reply.status = 503;
  reply.outcome = OutcomeWord(Outcome::kStore);
  reply.etag.clear();
  reply.lastModified = -1;
  reply.cacheControl = "no-store";
  if (json) {
    reply.type = "application/json; charset=utf-8";
    reply.body = "{\"error\": \"the store is not available\"}\n";
  } else {
    reply.type = "text/plain; charset=utf-8";
    reply.body = "The hiscore tables are not available just now; please try again later.\n";
  }
}

void PageReply(Service& s, int only, TReply& reply, TOn on, bool* wantsWorker) {
  reply.endpoint = "page";
  reply.type = "text/html; charset=utf-8";
  std::vector<int> tables;
  if (only >= 0) {
    tables.push_back(only);
  } else {
    for (int t = 0; t < kWebTables; ++t) tables.push_back(t);
  }
  TRendered& cache = only >= 0 ? s.web->oneTable[only] : s.web->allTables;
  const auto render = [only, &s](const std::vector<TWebTable>& read) {
    return RenderTablesPage(read, only, s.config->publicUrl);
  };
  if (!Rendered(s, cache, tables, render, reply, on, wantsWorker)) StoreDown(reply, false);
}

void JsonReply(Service& s, std::string_view rest, TReply& reply, TOn on, bool* wantsWorker) {
  reply.endpoint = "api";
  reply.type = "application/json; charset=utf-8";
  if (rest == "health") {
    if (on == TOn::kLoop) {
      *wantsWorker = true;
      return;
    }
    const bool up = StoreHealthy(*s.store);
    reply.status = up ? 200 : 503;
    reply.cacheControl = "no-store";
    reply.body = up ? "{\"status\": \"ok\"}\n" : "{\"status\": \"store unavailable\"}\n";
    if (!up) reply.outcome = OutcomeWord(Outcome::kStore);
    return;
  }
  // tables/T with T one digit of the fetch's table numbers
  if (rest.size() != 8 || rest.substr(0, 7) != "tables/" || rest[7] < '0' ||
      rest[7] >= '0' + kWebTables) {
    NotFound(reply, true);
    return;
  }
  const int table = rest[7] - '0';
  const auto render = [table](const std::vector<TWebTable>& read) {
    return RenderTableJson(table, read.front().rows);
  };
  if (!Rendered(s, s.web->json[table], {table}, render, reply, on, wantsWorker)) {
    StoreDown(reply, true);
  }
}

void FlagReply(Service& s, std::string_view rest, TReply& reply) {
  // CC.png with two capital letters (or "--", the page's unknown country).
  const bool shaped = rest.size() == 6 && rest.substr(2) == ".png" &&
                      ((rest[0] >= 'A' && rest[0] <= 'Z' && rest[1] >= 'A' && rest[1] <= 'Z') ||
                       rest.substr(0, 2) == "--");
  if (!shaped) {
    reply.endpoint = "flag";
    NotFound(reply, false);
    return;
  }
  const auto it = s.web->flags.find(rest.substr(0, 2));
  StaticReply(it == s.web->flags.end() ? s.web->neutralFlag : it->second, "image/png", "flag",
              reply);
}

}  // namespace

void WebStart(Service& s) {
  auto* web = new TWebState;
  web->started = time(nullptr);
  web->neutralFlag = MakeStatic(std::string(NeutralFlagPng()));
  web->icon = MakeStatic(std::string(PageIconPng()));
  web->card = MakeStatic(std::string(SharingCardPng()));
  web->stylesheet = MakeStatic(std::string(TablesStylesheet()));
  // Only codes of the game's table, so a stray file in the folder is never served.
  int missing = 0;
  std::error_code ec;
  const std::filesystem::path folder(s.config->flagsDir);
  if (std::filesystem::is_directory(folder, ec)) {
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.size() != 6 || name.substr(2) != ".png" || !IsGameCountry(name.substr(0, 2))) {
        continue;
      }
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      const std::string png = bytes.str();
      if (!in || png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        ++missing;
        continue;
      }
      web->flags.emplace(name.substr(0, 2), MakeStatic(png));
    }
  }
  if (web->flags.empty()) {
    LogLine("web: no flags in " + s.config->flagsDir + "; every country shows the neutral flag");
  } else if (missing > 0) {
    LogLine("web: " + std::to_string(missing) + " unreadable flags in " + s.config->flagsDir);
  }
  s.web = web;
}

void WebStop(Service& s) {
  delete s.web;
  s.web = nullptr;
}

bool WebServes(std::string_view path) {
  return path == "/" || path == "/tables.css" || path == "/favicon.png" ||
         path == "/favicon.ico" || path == "/og-image.png" || path.substr(0, 8) == "/tables/" || path.substr(0, 7) == "/flags/" ||
         path.substr(0, 8) == "/api/v1/";
}

namespace {

void Route(Service& s, std::string_view path, TReply& reply, TOn on, bool* wantsWorker) {
  if (path == "/") {
    PageReply(s, -1, reply, on, wantsWorker);
  } else if (path.substr(0, 8) == "/tables/") {
    const int table = TableFromSlug(path.substr(8));
    if (table < 0) {
      reply.endpoint = "page";
      NotFound(reply, false);
    } else {
      PageReply(s, table, reply, on, wantsWorker);
    }
  } else if (path.substr(0, 8) == "/api/v1/") {
    JsonReply(s, path.substr(8), reply, on, wantsWorker);
  } else if (path.substr(0, 7) == "/flags/") {
    FlagReply(s, path.substr(7), reply);
  } else if (path == "/tables.css") {
    StaticReply(s.web->stylesheet, "text/css; charset=utf-8", "style", reply);
  } else if (path == "/favicon.png" || path == "/favicon.ico") {
    StaticReply(s.web->icon, "image/png", "icon", reply);
  } else if (path == "/og-image.png") {
    StaticReply(s.web->card, "image/png", "card", reply);
  } else {
    NotFound(reply, false);
  }
}

}  // namespace

void WebRespond(Service& s, THttpCall& call, std::string_view path, const std::string& client,
                std::chrono::steady_clock::time_point start, std::shared_ptr<TStoreJob>& job) {
  TReply reply;
  if (job) {
    // Back from the store worker with what it made.
    if (!job->done.load(std::memory_order_acquire)) {
      call.Wait();
      return;
    }
    reply = std::move(static_cast<TWebRead&>(*job).reply);
    job.reset();
  } else {
    bool wantsWorker = false;
    Route(s, path, reply, TOn::kLoop, &wantsWorker);
    if (wantsWorker) {
      auto read = std::make_shared<TWebRead>();
      read->fill = [&s, where = std::string(path)](TReply& made) {
        bool unused = false;
        Route(s, where, made, TOn::kWorker, &unused);
      };
      read->waiter = call.Wait();
      job = read;
      StoreWorkerQueue(*s.storeWorker, std::move(read));
      return;
    }
  }
  Conditional(call.Request(), reply);
  Send(call, reply, client, start);
}

}  // namespace hiscored
