// quarx-hiscored: the HTTP side.
//
// The connections, their limits and the request heads are the loop's
// (http_loop.cpp); here each request is routed. An upload has its query's
// shape checked and is decrypted on the loop thread, then waits for the
// store's writer without holding the thread: the writer's callback resumes
// it once its group has committed, and the loop answers "OK+" only then.
// The raw target is given to the decoder exactly as sent, nothing
// unescaped.
#include "server/http_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/country.h"
#include "server/http_loop.h"
#include "server/log.h"
#include "server/play_service.h"
#include "server/store_worker.h"
#include "server/web_routes.h"

namespace hiscored {

struct TRequest;
using Clock = std::chrono::steady_clock;

struct TWaitingUploads {
  std::mutex mutex;
  // Uploads waiting for the writer; at the stop deadline the ones left are
  // answered 503 and their records handed over to the writer for good.
  std::unordered_set<TRequest*> suspended;
};

// This instance's own view of each client's upload rate, kept so that the
// loops decrypt only uploads the store's count is likely to let through:
// the writer, which holds the shared count, then just counts, deduplicates
// and inserts. A client over its allowance here is never decrypted; the
// writer still counts it and answers 429.
struct TLocalRates {
  struct TWindow {
    int64_t start = 0;
    int64_t count = 0;
    int64_t previous = 0;
  };
  std::mutex mutex;
  std::unordered_map<std::string, TWindow> clients;
  size_t sweepAt = 100000;  // the size at which old windows are dropped
};

namespace {

constexpr size_t kMaxUrl = 2048;
constexpr size_t kMaxHead = 8 * 1024;
constexpr size_t kMaxBody = 4096;  // online play's bodies; the game's paths take none

}  // namespace

// One request's record across its resumes. An upload handed to the writer is
// held by two: the loop (until the request is over) and the writer (until
// its callback has run); the last to let go frees it.
struct TRequest {
  Clock::time_point start;
  bool queued = false;
  std::atomic<int> holders{1};
  THttpWaiter waiter;
  Service* service = nullptr;
  TUploadJob job;
  std::atomic<bool> decided{false};
  // Answered 503 at the stop deadline while the writer still held the job.
  std::atomic<bool> abandoned{false};
  TPlayRequest* play = nullptr;  // a request of online play
  std::string client;
  // A fetch waiting for the reader's next read of its table, and what the
  // read gave it.
  bool fetchWait = false;
  int fetchTable = 0;
  bool fetchRead = false;
  std::string fetchBody;
  // A health check or web path answered from a read on the store worker.
  std::shared_ptr<TStoreJob> storeJob;
};

// The thread that reads the tables for the fetches: a table is read when a
// fetch waits for it or its kept reply has expired; one read answers every
// fetch that was waiting when it began.
struct TFetchReader {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  bool wanted[3] = {};
  std::vector<TRequest*> waiting[3];
  std::thread thread;
};

namespace {

void Release(TRequest* r) {
  if (r->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete r;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string AddressText(uint32_t hostOrder) {
  char text[INET_ADDRSTRLEN];
  const in_addr a{htonl(hostOrder)};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

bool IsTrustedProxy(const TConfig& config, uint32_t address) {
  for (uint32_t p : config.trustedProxies) {
    if (p == address) return true;
  }
  return false;
}

// The client for the rate limit, the country, the store and the log: the
// peer, or, when the peer is a trusted proxy, the right-most address of
// X-Forwarded-For (all its lines taken as one list) that is not a trusted
// proxy itself. Entries left of it are the client's own claims. An entry that
// is no address stops the walk: the last proxy is all that is known then.
std::string ClientAddress(const Service& s, const THttpRequest& request) {
  uint32_t hop = request.peer;
  if (!IsTrustedProxy(*s.config, hop)) return AddressText(hop);
  std::string list;
  for (const THttpHeader& h : request.headers) {
    if (h.name.size() != 15 || strncasecmp(h.name.data(), "X-Forwarded-For", 15) != 0) continue;
    if (!list.empty()) list += ',';
    list += h.value;
  }
  std::string_view rest(list);
  while (!rest.empty()) {
    const size_t comma = rest.rfind(',');
    std::string_view item = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    uint32_t address = 0;
    if (!ParseIpv4(item, address)) break;
    hop = address;
    if (!IsTrustedProxy(*s.config, address)) break;
  }
  return AddressText(hop);
}

struct TAnswer {
  int status = 200;
  std::string body;
  const char* endpoint = "other";
  std::string outcome;  // the log's reason; empty for plain success
  const char* allow = "GET, HEAD";  // for 405
};

void Send(THttpCall& call, const TRequest& r, const std::string& client, TAnswer& a) {
  THttpReply reply;
  reply.status = a.status;
  reply.body = std::move(a.body);
  reply.headers = "Content-Type: text/plain; charset=ISO-8859-1\r\n";
  if (a.status == 405) {
    reply.headers += "Allow: ";
    reply.headers += a.allow;
    reply.headers += "\r\n";
  }
  // After a malformed head the rest of the stream cannot be trusted; a
  // refused body was never read.
  if ((a.status == 400 && a.outcome == "request") || call.Request().bodyTooLarge) reply.close = true;
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - r.start).count();
  reply.log = client + " " + a.endpoint + " " + std::to_string(a.status) + " " +
              (a.outcome.empty() ? "ok" : a.outcome) + " " + std::to_string(micros) + "us";
  call.Answer(std::move(reply));
}

// Scheme and authority of the absolute form a proxy forwards are dropped;
// the service serves only its own paths.
std::string_view OriginForm(std::string_view uri) {
  const auto starts = [&](std::string_view prefix) {
    if (uri.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(uri[i])) != prefix[i]) return false;
    }
    return true;
  };
  size_t skip = 0;
  if (starts("http://")) skip = 7;
  if (starts("https://")) skip = 8;
  if (skip == 0) return uri;
  const size_t slash = uri.find('/', skip);
  if (slash == std::string_view::npos) return "/";
  return uri.substr(slash);
}

// Runs on a thread of the store once the upload's group has committed and
// reached the disk. Many uploads decided together wake their loop once.
void UploadDecided(TUploadJob& job) {
  auto* r = static_cast<TRequest*>(job.context);
  Service* service = r->service;
  bool waits;
  THttpWaiter waiter;
  {
    // Not there: answered 503 at the stop deadline, or its connection went.
    std::lock_guard lock(service->waitingUploads->mutex);
    waits = service->waitingUploads->suspended.erase(r) > 0;
    waiter = r->waiter;
    if (waits) r->decided.store(true, std::memory_order_release);
  }
  if (waits) {
    service->suspended.fetch_sub(1);
    HttpResume(waiter);
  }
  Release(r);
}

// Counts the upload in this instance's view of the client's rate; true
// while it is within the allowance (the sliding rule of the store).
bool WithinLocalRate(Service& s, const TUploadJob& job) {
  TLocalRates& rates = *s.localRates;
  std::lock_guard lock(rates.mutex);
  if (rates.clients.size() >= rates.sweepAt) {
    // Old windows no longer matter; drop them rather than grow. The next
    // sweep waits until the table has doubled, so sweeping stays cheap per
    // upload even when every entry is current.
    for (auto it = rates.clients.begin(); it != rates.clients.end();) {
      if (it->second.start < job.windowStart - job.windowLength) {
        it = rates.clients.erase(it);
      } else {
        ++it;
      }
    }
    rates.sweepAt = std::max<size_t>(100000, rates.clients.size() * 2);
  }
  TLocalRates::TWindow& w = rates.clients[job.client];
  if (w.start != job.windowStart) {
    w.previous = w.start == job.windowStart - job.windowLength ? w.count : 0;
    w.start = job.windowStart;
    w.count = 0;
  }
  ++w.count;
  const int64_t length = job.windowLength > 0 ? job.windowLength : 1;
  int64_t left = job.windowStart + length - job.now;
  left = std::clamp<int64_t>(left, 0, length);
  return w.count + (w.previous * left + length - 1) / length <= job.uploadLimit;
}

// The shape of the query is checked here, and the upload decrypted when this
// instance's view of the client's rate lets it through; the rest (the shared
// rate limit, the duplicate check, the insert) is the writer's, with the
// request waiting meanwhile. False with `a` filled when the upload is
// answered at once.
bool QueueUpload(Service& s, THttpCall& call, TRequest& r, const std::string& client,
                 std::string_view query, TAnswer& a) {
  const TConfig& config = *s.config;
  a.endpoint = "upload";
  a.status = 400;
  a.body = "ERR";
  TUploadJob& job = r.job;
  if (ParseUploadQuery(query, job.cipher) != Outcome::kAccepted) {
    a.outcome = OutcomeWord(Outcome::kHex);
    return false;
  }
  const int64_t now = time(nullptr);
  job.decoder = &s.decoder;
  job.client = client;
  job.now = now;
  job.windowStart = now - now % config.uploadWindowS;
  job.windowLength = config.uploadWindowS;
  job.uploadLimit = config.uploadLimit;
  job.duplicateSince = now - config.duplicateWindowS;
  job.done = &UploadDecided;
  job.context = &r;
  if (WithinLocalRate(s, job)) {
    job.upload = DecodeUpload(s.decoder, job.cipher);
    job.decoded = true;
  }
  r.service = &s;
  r.queued = true;
  r.client = client;
  r.holders.store(2);
  {
    std::lock_guard lock(s.waitingUploads->mutex);
    r.waiter = call.Wait();
    s.waitingUploads->suspended.insert(&r);
  }
  s.suspended.fetch_add(1);
  if (StoreSubmitUpload(*s.store, job)) return true;
  r.holders.store(1);
  r.queued = false;
  {
    std::lock_guard lock(s.waitingUploads->mutex);
    s.waitingUploads->suspended.erase(&r);
  }
  s.suspended.fetch_sub(1);
  a.status = 503;
  a.outcome = OutcomeWord(Outcome::kStore);
  return false;
}

// The answer of an upload the writer has decided.
void AnswerDecidedUpload(Service& s, const TUploadJob& job, TAnswer& a) {
  a.endpoint = "upload";
  a.outcome = OutcomeWord(job.outcome);
  a.status = 400;
  a.body = "ERR";
  switch (job.outcome) {
    case Outcome::kStore:
      a.status = 503;
      return;
    case Outcome::kRate:
      a.status = 429;
      return;
    case Outcome::kDuplicate:
      a.status = 200;
      a.body = "OK+";
      return;
    case Outcome::kAccepted: {
      TFetchCache& cache = s.cache[job.upload.table];
      {
        std::lock_guard lock(cache.mutex);
        cache.valid = false;
        ++cache.generation;
      }
      a.status = 200;
      a.body = "OK+";
      a.outcome += " table=" + std::to_string(job.upload.table) +
                   " score=" + std::to_string(job.upload.score);
      return;
    }
    default:
      return;
  }
}

void ReadTables(Service& s) {
  TFetchReader& reader = *s.reader;
  std::unique_lock lock(reader.mutex);
  for (;;) {
    int table = -1;
    for (int t = 0; t < 3 && table < 0; ++t) {
      if (reader.wanted[t] || !reader.waiting[t].empty()) table = t;
    }
    if (table < 0) {
      if (reader.stop) return;
      reader.wake.wait(lock);
      continue;
    }
    std::vector<TRequest*> answered;
    answered.swap(reader.waiting[table]);
    reader.wanted[table] = false;
    lock.unlock();
    TFetchCache& cache = s.cache[table];
    uint64_t generation;
    {
      std::lock_guard cacheLock(cache.mutex);
      generation = cache.generation;
    }
    std::vector<TScoreRow> rows;
    const bool read = StoreFetch(*s.store, table, rows);
    std::string body = read ? FormatTable(rows) : std::string();
    {
      std::lock_guard cacheLock(cache.mutex);
      cache.refreshing = false;
      if (read && s.config->fetchCacheMs > 0 && cache.generation == generation) {
        cache.body = body;
        cache.expiresMs = NowMs() + s.config->fetchCacheMs;
        cache.valid = true;
      }
    }
    for (TRequest* r : answered) {
      r->fetchRead = read;
      r->fetchBody = body;
      HttpResume(r->waiter);
      Release(r);
    }
    lock.lock();
  }
}

// False when the fetch waits for the reader (then resumed and answered by
// AnswerReadFetch).
bool AnswerFetch(Service& s, THttpCall& call, TRequest& r, std::string_view query, TAnswer& a) {
  a.endpoint = "fetch";
  const int table = ParseFetchQuery(query, s.config->product);
  if (table < 0) {
    a.status = 400;
    a.outcome = "query";
    return true;
  }
  TFetchCache& cache = s.cache[table];
  bool kick = false;
  bool kept = false;
  {
    std::lock_guard lock(cache.mutex);
    if (cache.valid) {
      kept = true;
      a.body = cache.body;
      a.outcome = "table=" + std::to_string(table) + " cached";
      if (NowMs() >= cache.expiresMs && !cache.refreshing) kick = cache.refreshing = true;
    }
  }
  TFetchReader& reader = *s.reader;
  if (kick) {
    {
      std::lock_guard lock(reader.mutex);
      reader.wanted[table] = true;
    }
    reader.wake.notify_one();
  }
  if (kept) return true;
  r.fetchWait = true;
  r.fetchTable = table;
  r.holders.store(2);
  r.waiter = call.Wait();
  {
    std::lock_guard lock(reader.mutex);
    reader.waiting[table].push_back(&r);
  }
  reader.wake.notify_one();
  return false;
}

void AnswerReadFetch(const TRequest& r, TAnswer& a) {
  a.endpoint = "fetch";
  if (r.fetchRead) {
    a.body = r.fetchBody;
    a.outcome = "table=" + std::to_string(r.fetchTable);
  } else {
    a.status = 503;
    a.outcome = OutcomeWord(Outcome::kStore);
  }
}

struct THealthCheck : TStoreJob {
  explicit THealthCheck(Service& service) : s(service) {}
  void Run() override {
    reads = StoreHealthy(*s.store);
    writes = StoreWritable(*s.store);
  }
  Service& s;
  bool reads = false, writes = false;
};

void Handle(Service& s, THttpCall& call) {
  void*& slot = call.State();
  if (!slot) {
    auto* fresh = new TRequest;
    fresh->start = call.Request().start;
    slot = fresh;
  }
  TRequest& r = *static_cast<TRequest*>(slot);
  const THttpRequest& request = call.Request();
  if (r.fetchWait) {
    TAnswer a;
    AnswerReadFetch(r, a);
    return Send(call, r, r.client, a);
  }
  if (r.queued) {
    // Back once the writer decided, or at the stop deadline with the writer
    // still busy (the job is the writer's then).
    TAnswer a;
    if (r.abandoned.load(std::memory_order_acquire)) {
      a.endpoint = "upload";
      a.status = 503;
      a.body = "ERR";
      a.outcome = std::string(OutcomeWord(Outcome::kStore)) + " stopping";
    } else if (r.decided.load(std::memory_order_acquire)) {
      AnswerDecidedUpload(s, r.job, a);
    } else {
      call.Wait();  // not yet
      return;
    }
    return Send(call, r, r.client, a);
  }
  const std::string_view target = OriginForm(request.target);
  const size_t question = target.find('?');
  const std::string_view path = target.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  if (r.client.empty()) r.client = ClientAddress(s, request);
  const std::string& client = r.client;

  TAnswer a;
  const bool upload = path == "/hs/new_score.php";
  if (upload) a.endpoint = "upload";
  if (path == "/hs/get_score.php") a.endpoint = "fetch";
  if (path == "/ip2country/ip2country.php") a.endpoint = "country";
  const bool framing = request.lengthLines > 1;
  const bool noHost = request.http11 && request.hostLines == 0;

  if (s.play && !framing && !noHost && PlayServes(path)) {
    // Online play takes bodies and answers in JSON.
    PlayHandle(s, call, r.play, path, query, client, r.start);
    return;
  }
  if (framing || noHost) {
    // Two lengths: which one frames the body is anyone's guess.
    a.status = 400;
    a.outcome = "request";
  } else if (request.method != "GET" && !request.head) {
    a.status = 405;
    a.outcome = "method";
  } else if (upload && request.head) {
    // Only GET stores: a HEAD is meant to be free of effects.
    a.status = 405;
    a.outcome = "method";
    a.allow = "GET";
  } else if (request.hasBody) {
    a.status = 413;
    a.outcome = OutcomeWord(Outcome::kSize);
  } else if (request.target.size() > kMaxUrl) {
    a.status = 414;
    a.outcome = OutcomeWord(Outcome::kSize);
  } else if (upload) {
    if (QueueUpload(s, call, r, client, query, a)) return;
  } else if (path == "/hs/get_score.php") {
    if (!AnswerFetch(s, call, r, query, a)) return;
  } else if (path == "/ip2country/ip2country.php") {
    a.body = GeoReply(*s.geo, client);
  } else if (path == "/health") {
    // Healthy means reads answer and the last upload group committed: a
    // full disk or a read-only store shows here, not only in the uploads.
    // The read is tried on the store worker.
    if (!r.storeJob) {
      auto check = std::make_shared<THealthCheck>(s);
      check->waiter = call.Wait();
      r.storeJob = check;
      StoreWorkerQueue(*s.storeWorker, std::move(check));
      return;
    }
    if (!r.storeJob->done.load(std::memory_order_acquire)) {
      call.Wait();
      return;
    }
    const auto& check = static_cast<const THealthCheck&>(*r.storeJob);
    const bool reads = check.reads, writes = check.writes;
    r.storeJob.reset();
    a.status = reads && writes ? 200 : 503;
    a.body = reads && writes ? "ok" : "";
    if (!reads) a.outcome = OutcomeWord(Outcome::kStore);
    if (reads && !writes) a.outcome = std::string(OutcomeWord(Outcome::kStore)) + " writes failing";
  } else if (WebServes(path)) {
    WebRespond(s, call, path, client, r.start, r.storeJob);
    return;
  } else {
    a.status = 404;
    a.outcome = "path";
  }
  // Error answers of the upload say only "ERR"; every other error is empty,
  // and so is a wrong method anywhere.
  if (a.status >= 400) a.body = upload && a.status != 405 ? "ERR" : "";
  Send(call, r, client, a);
}

// The request is over. An upload still in the writer's hands is let go
// here, out of the waiting set first so that the writer's callback resumes
// nothing.
void Finished(Service& s, THttpCall& call) {
  auto* r = static_cast<TRequest*>(call.State());
  if (!r) return;
  call.State() = nullptr;
  PlayRequestDone(s, r->play);
  r->play = nullptr;
  if (r->queued) {
    bool left;
    {
      std::lock_guard lock(s.waitingUploads->mutex);
      left = s.waitingUploads->suspended.erase(r) > 0;
    }
    if (left) s.suspended.fetch_sub(1);
  }
  Release(r);
}

void StopReader(Service& s) {
  if (!s.reader) return;
  {
    std::lock_guard lock(s.reader->mutex);
    s.reader->stop = true;
  }
  s.reader->wake.notify_all();
  s.reader->thread.join();
  delete s.reader;
  s.reader = nullptr;
}

class TServiceHandler : public THttpHandler {
 public:
  explicit TServiceHandler(Service& s) : s_(s) {}
  void Serve(THttpCall& call) override { Handle(s_, call); }
  void Finished(THttpCall& call) override { hiscored::Finished(s_, call); }

 private:
  Service& s_;
};

}  // namespace

bool ServiceStart(Service& s, std::string& address, std::string& error) {
  const TConfig& config = *s.config;
  s.decoder = MakeDecoderSetup(config.product, config.hostids, config.keySuffix, config.checkValue,
                               config.maxScore);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(config.listenPort));
  if (inet_pton(AF_INET, config.listenAddress.c_str(), &sin.sin_addr) != 1) {
    error = "not an IPv4 address: " + config.listenAddress;
    close(fd);
    return false;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 || listen(fd, 1024) != 0) {
    error = "cannot listen on " + config.listenAddress + ":" + std::to_string(config.listenPort) +
            ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  socklen_t len = sizeof sin;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
  address = config.listenAddress + ":" + std::to_string(ntohs(sin.sin_port));

  THttpLimits limits;
  limits.maxHead = kMaxHead;
  limits.maxBody = kMaxBody;
  limits.headTimeoutS = config.headTimeoutS;
  limits.headMinRate = config.headMinRate;
  limits.timeoutS = config.timeoutS;
  limits.maxConnections = config.maxConnections;
  limits.maxConnectionsPerIp = config.maxConnectionsPerIp;
  limits.trustedProxies = config.trustedProxies;
  limits.threads = config.threads;
  s.waitingUploads = new TWaitingUploads;
  s.localRates = new TLocalRates;
  s.handler = new TServiceHandler(s);
  s.reader = new TFetchReader;
  s.reader->thread = std::thread(ReadTables, std::ref(s));
  s.storeWorker = StoreWorkerStart();
  WebStart(s);
  s.http = HttpStart(fd, limits, *s.handler, error);
  if (!s.http) {
    error = "cannot start the HTTP server: " + error;
    StopReader(s);
    StoreWorkerStop(s.storeWorker);
    s.storeWorker = nullptr;
    WebStop(s);
    close(fd);
    delete s.handler;
    s.handler = nullptr;
    delete s.waitingUploads;
    s.waitingUploads = nullptr;
    delete s.localRates;
    s.localRates = nullptr;
    return false;
  }
  return true;
}

bool ServiceStop(Service& s, Clock::time_point deadline) {
  if (!s.http) return true;
  TWaitingUploads& t = *s.waitingUploads;
  // Closed at once, so that the kernel stops accepting connections nobody
  // would answer: a client is refused and can try again elsewhere.
  HttpStopListening(s.http);
  PlayDrain(s);
  const auto idle = [&] { return HttpBusy(s.http) == 0 && s.suspended.load() == 0; };
  while (!idle() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Uploads the store has not decided by now are answered 503 ("try
  // again"); their records stay with the writer, which is not waited for.
  bool storeDone = true;
  {
    std::lock_guard lock(t.mutex);
    for (TRequest* r : t.suspended) {
      storeDone = false;
      r->abandoned.store(true, std::memory_order_release);
      HttpResume(r->waiter);
      s.suspended.fetch_sub(1);
    }
    t.suspended.clear();
  }
  // Their answers go out as soon as the loops see them resumed.
  const auto grace = Clock::now() + std::chrono::milliseconds(500);
  while (HttpBusy(s.http) > 0 && Clock::now() < grace) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!storeDone) {
    // The writer may still call back into the loops' records: they stay
    // until the process exits.
    return false;
  }
  // Nothing waits for a read any more: the reader and the store worker go
  // before the loops, which they would otherwise wake after they are gone.
  StopReader(s);
  StoreWorkerStop(s.storeWorker);
  s.storeWorker = nullptr;
  HttpStop(s.http);
  s.http = nullptr;
  WebStop(s);
  delete s.handler;
  s.handler = nullptr;
  return true;
}

}  // namespace hiscored
