// quarx-hiscored: the HTTP side.
//
// libmicrohttpd runs an internal pool of epoll threads, so a slow client holds
// a connection slot, never a worker. The request line and headers must fit in
// 8 KiB per connection (larger: the library answers 414 or 431 and closes);
// a connection silent for timeout_s is closed, and one whose request head is
// not whole within head_timeout_s is closed too, however steadily it trickles;
// a head that arrives slower than head_min_rate bytes a second is closed
// sooner still (the kernel's count of bytes received tells its pace).
// The connection limits are kept here rather than by the library, so that a
// refusal is logged with the client's address, trusted proxies are exempt
// from the per-address limit, and a full table makes room for a newcomer by
// closing the oldest connection still sending its head. The raw URI is taken
// from the library's URI callback, before it unescapes anything, so the
// decoder sees the query exactly as sent.
#include "server/http_service.h"

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/country.h"
#include "server/log.h"
#include "server/play_service.h"
#include "server/web_routes.h"

namespace hiscored {

struct TRequest;
using Clock = std::chrono::steady_clock;

// One open connection: its socket (to shut it down from the watch thread),
// its peer, and since when it has been waiting for a request head.
struct TConnection {
  int fd = -1;
  uint32_t peer = 0;
  bool proxy = false;
  bool inHead = true;
  bool keptAlive = false;  // the head is of a second or later request
  bool closing = false;
  Clock::time_point headSince;
  // The pace of the head: the socket's byte count when the head began, and
  // when its first byte was seen (a kept-alive connection may idle first).
  uint64_t headBase = 0;
  bool headStarted = false;
  Clock::time_point firstByte;
};

struct TConnections {
  std::mutex mutex;
  std::unordered_map<MHD_Connection*, TConnection> open;
  std::unordered_map<uint32_t, int> perPeer;
  // Uploads waiting for the writer; at the stop deadline the ones left are
  // answered 503 and their records handed over to the writer for good.
  std::unordered_set<TRequest*> suspended;
  bool draining = false;
  std::condition_variable wake;
  bool stopWatch = false;
  std::thread watch;
};

// This instance's own view of each client's upload rate, kept so that the
// workers decrypt only uploads the store's count is likely to let through:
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
constexpr size_t kConnectionMemory = 8 * 1024;
// A newcomer may close a connection that has been sending its head at least
// this long when the table is full.
constexpr auto kSlowHead = std::chrono::milliseconds(500);
// A head's pace is judged only after its first second: one packet may lag.
constexpr auto kHeadPaceGrace = std::chrono::seconds(1);

// Bytes the socket has received from its peer so far, or 0 when unknown.
uint64_t BytesReceived(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (fd < 0 || getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 0;
  if (length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) return 0;
  return info.tcpi_bytes_received;
}

}  // namespace

struct TRequest {
  std::string uri;
  std::chrono::steady_clock::time_point start;
  bool headersSeen = false;
  bool answered = false;
  // An upload waits for the store's writer with its connection suspended;
  // the writer's callback sets `decided` and resumes it.
  MHD_Connection* connection = nullptr;
  Service* service = nullptr;
  TUploadJob job;
  bool queued = false;
  bool headMarked = false;
  std::atomic<bool> decided{false};
  // Answered 503 at the stop deadline while the writer still held the job:
  // the record then stays allocated for the writer (the process is exiting).
  std::atomic<bool> abandoned{false};
  TPlayRequest* play = nullptr;  // a request of online play
  std::string client;            // its client address
};

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void* UriLog(void* cls, const char* uri, MHD_Connection*) {
  auto* service = static_cast<Service*>(cls);
  service->inFlight.fetch_add(1);
  auto* r = new TRequest;
  r->uri = uri ? uri : "";
  r->start = std::chrono::steady_clock::now();
  return r;
}

std::string AddressText(uint32_t hostOrder);

bool IsTrustedProxy(const TConfig& config, uint32_t address) {
  for (uint32_t p : config.trustedProxies) {
    if (p == address) return true;
  }
  return false;
}

uint32_t PeerOf(const sockaddr* address) {
  if (!address || address->sa_family != AF_INET) return 0;
  return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

// The request has been answered; on a kept-alive connection the next head's
// time starts now.
void Completed(void* cls, MHD_Connection* c, void** reqCls, MHD_RequestTerminationCode) {
  auto* service = static_cast<Service*>(cls);
  auto* r = static_cast<TRequest*>(*reqCls);
  if (!r) return;
  // The socket's count is read before the table is locked: the lock is
  // shared with the other workers and with every answered upload.
  uint64_t headBase = 0;
  if (service->config->headMinRate > 0) {
    const MHD_ConnectionInfo* fd = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (fd) headBase = BytesReceived(fd->connect_fd);
  }
  {
    std::lock_guard lock(service->connections->mutex);
    auto it = service->connections->open.find(c);
    if (it != service->connections->open.end()) {
      it->second.inHead = true;
      it->second.keptAlive = true;
      it->second.headSince = Clock::now();
      it->second.headStarted = false;
      it->second.headBase = headBase;
    }
  }
  PlayRequestDone(r->play);
  r->play = nullptr;
  if (!r->abandoned.load()) delete r;
  *reqCls = nullptr;
  service->inFlight.fetch_sub(1);
}

void MarkHeadDone(Service& s, MHD_Connection* c) {
  std::lock_guard lock(s.connections->mutex);
  auto it = s.connections->open.find(c);
  if (it != s.connections->open.end()) it->second.inHead = false;
}

// Shuts a connection's socket down; the library then sees it end and closes
// it in its own thread. Called with the table locked, so the library cannot
// have closed the descriptor yet (it reports the close first).
void CloseSlow(TConnection& conn, const char* why) {
  if (conn.closing) return;
  conn.closing = true;
  shutdown(conn.fd, SHUT_RDWR);
  LogLine("http: closed " + AddressText(conn.peer) + ": " + why);
}

void NotifyConnection(void* cls, MHD_Connection* c, void**, MHD_ConnectionNotificationCode code) {
  auto& s = *static_cast<Service*>(cls);
  TConnections& t = *s.connections;
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    const MHD_ConnectionInfo* fd = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    const MHD_ConnectionInfo* address =
        MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    TConnection conn;
    conn.fd = fd ? fd->connect_fd : -1;
    conn.peer = address ? PeerOf(address->client_addr) : 0;
    conn.proxy = IsTrustedProxy(*s.config, conn.peer);
    conn.headSince = Clock::now();
    std::lock_guard lock(t.mutex);
    t.open[c] = conn;
    ++t.perPeer[conn.peer];
  } else {
    std::lock_guard lock(t.mutex);
    auto it = t.open.find(c);
    if (it == t.open.end()) return;
    auto peer = t.perPeer.find(it->second.peer);
    if (peer != t.perPeer.end() && --peer->second <= 0) t.perPeer.erase(peer);
    t.open.erase(it);
  }
}

// Every new connection passes here before the library takes it.
MHD_Result AcceptPolicy(void* cls, const sockaddr* address, socklen_t) {
  auto& s = *static_cast<Service*>(cls);
  TConnections& t = *s.connections;
  const uint32_t peer = PeerOf(address);
  const char* refusal = nullptr;
  {
    std::lock_guard lock(t.mutex);
    if (t.draining) {
      refusal = "stopping";
    } else {
      const auto same = t.perPeer.find(peer);
      const int fromPeer = same == t.perPeer.end() ? 0 : same->second;
      if (!IsTrustedProxy(*s.config, peer) && fromPeer >= s.config->maxConnectionsPerIp) {
        refusal = "too many connections from this address";
      } else if (static_cast<int>(t.open.size()) >= s.config->maxConnections) {
        // Make room: the connection that has been sending its head longest
        // goes, if it has been at it for a while; else the newcomer waits.
        const Clock::time_point now = Clock::now();
        TConnection* oldest = nullptr;
        for (auto& [connection, conn] : t.open) {
          if (!conn.inHead || conn.closing || now - conn.headSince < kSlowHead) continue;
          if (!oldest || conn.headSince < oldest->headSince) oldest = &conn;
        }
        if (oldest) {
          CloseSlow(*oldest, "connection table full, the oldest unfinished request head makes room");
        } else {
          refusal = "connection table full";
        }
      }
    }
  }
  if (!refusal) return MHD_YES;
  LogLine("http: refused " + AddressText(peer) + ": " + refusal);
  return MHD_NO;
}

// Closes connections whose request head is overdue: a whole head gets
// head_timeout_s from the connection's start; the next head on a kept-alive
// connection gets the idle allowance (timeout_s) on top. A head that has
// been arriving for more than a second must have brought head_min_rate bytes
// for every second past the first, else it goes at once: a client trickling
// a byte a second holds its slot for about two seconds, not the deadline.
void WatchLoop(Service& s) {
  TConnections& t = *s.connections;
  const auto head = std::chrono::seconds(s.config->headTimeoutS);
  const auto keptAlive = std::chrono::seconds(std::max(s.config->headTimeoutS, s.config->timeoutS));
  const int64_t minRate = s.config->headMinRate;
  // The sockets' byte counts are read with the table unlocked: one system
  // call per waiting connection, with every worker's request waiting for the
  // lock meanwhile, made a pause in every answer five times a second.
  struct TLook {
    MHD_Connection* connection;
    int fd;
    uint64_t total;
  };
  std::vector<TLook> looks;
  std::unique_lock lock(t.mutex);
  while (!t.wake.wait_for(lock, std::chrono::milliseconds(200), [&] { return t.stopWatch; })) {
    Clock::time_point now = Clock::now();
    looks.clear();
    for (auto& [connection, conn] : t.open) {
      if (!conn.inHead || conn.closing) continue;
      if (now - conn.headSince > (conn.keptAlive ? keptAlive : head)) {
        CloseSlow(conn, "request head not complete in time");
        continue;
      }
      if (minRate > 0) looks.push_back(TLook{connection, conn.fd, 0});
    }
    if (looks.empty()) continue;
    lock.unlock();
    for (TLook& look : looks) look.total = BytesReceived(look.fd);
    lock.lock();
    now = Clock::now();
    for (const TLook& look : looks) {
      // Gone, or its head finished meanwhile: nothing to judge.
      auto it = t.open.find(look.connection);
      if (it == t.open.end()) continue;
      TConnection& conn = it->second;
      if (!conn.inHead || conn.closing || conn.fd != look.fd) continue;
      const uint64_t got = look.total > conn.headBase ? look.total - conn.headBase : 0;
      if (got == 0) continue;  // silent: the deadlines above hold
      if (!conn.headStarted) {
        conn.headStarted = true;
        conn.firstByte = now;
        continue;
      }
      const auto paced = now - conn.firstByte - kHeadPaceGrace;
      if (paced <= Clock::duration::zero()) continue;
      const int64_t owedMs = std::chrono::duration_cast<std::chrono::milliseconds>(paced).count();
      if (static_cast<int64_t>(got) * 1000 < minRate * owedMs) {
        CloseSlow(conn, "request head arriving too slowly");
      }
    }
  }
}

void MhdLog(void*, const char* format, va_list ap) {
  char text[512];
  vsnprintf(text, sizeof text, format, ap);
  size_t n = strlen(text);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[--n] = '\0';
  LogLine(std::string("http: ") + text);
}

std::string AddressText(uint32_t hostOrder) {
  char text[INET_ADDRSTRLEN];
  const in_addr a{htonl(hostOrder)};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

// Every header of one name, in the order sent.
struct THeaderLines {
  const char* name;
  std::vector<std::string> values;
};

MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* lines = static_cast<THeaderLines*>(cls);
  if (key && strcasecmp(key, lines->name) == 0) lines->values.emplace_back(value ? value : "");
  return MHD_YES;
}

std::vector<std::string> HeaderLines(MHD_Connection* c, const char* name) {
  THeaderLines lines{name, {}};
  MHD_get_connection_values(c, MHD_HEADER_KIND, &CollectHeader, &lines);
  return lines.values;
}

// How many Content-Length and Host lines the head holds, in one pass over it.
struct THeaderCounts {
  int contentLength = 0;
  int host = 0;
};

MHD_Result CountHeader(void* cls, MHD_ValueKind, const char* key, const char*) {
  auto* counts = static_cast<THeaderCounts*>(cls);
  if (!key) return MHD_YES;
  if (strcasecmp(key, "Content-Length") == 0) ++counts->contentLength;
  if (strcasecmp(key, "Host") == 0) ++counts->host;
  return MHD_YES;
}

// The client for the rate limit, the country, the store and the log: the
// peer, or, when the peer is a trusted proxy, the right-most address of
// X-Forwarded-For (all its lines taken as one list) that is not a trusted
// proxy itself. Entries left of it are the client's own claims. An entry that
// is no address stops the walk: the last proxy is all that is known then.
std::string ClientAddress(const Service& s, MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr || info->client_addr->sa_family != AF_INET) return "0.0.0.0";
  uint32_t hop = PeerOf(info->client_addr);
  if (!IsTrustedProxy(*s.config, hop)) return AddressText(hop);
  std::string list;
  for (const std::string& line : HeaderLines(c, "X-Forwarded-For")) {
    list += (list.empty() ? "" : ",") + line;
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

MHD_Result Send(MHD_Connection* c, TRequest& r, const std::string& client, const TAnswer& a) {
  r.answered = true;
  MHD_Response* response = MHD_create_response_from_buffer(
      a.body.size(), const_cast<char*>(a.body.data()), MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=ISO-8859-1");
  if (a.status == MHD_HTTP_METHOD_NOT_ALLOWED) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, a.allow);
  }
  // After a malformed head the rest of the stream cannot be trusted.
  if (a.status == MHD_HTTP_BAD_REQUEST && a.outcome == "request") {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  }
  const MHD_Result queued = MHD_queue_response(c, static_cast<unsigned>(a.status), response);
  MHD_destroy_response(response);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - r.start)
                          .count();
  LogLine(client + " " + a.endpoint + " " + std::to_string(a.status) + " " +
          (a.outcome.empty() ? "ok" : a.outcome) + " " + std::to_string(micros) + "us");
  return queued;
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
// reached the disk.
// The request may be gone as soon as its connection is resumed, so that is
// the last thing to touch it.
void UploadDecided(TUploadJob& job) {
  auto* r = static_cast<TRequest*>(job.context);
  Service* service = r->service;
  {
    // Already answered 503 at the stop deadline: nothing more to do.
    std::lock_guard lock(service->connections->mutex);
    if (!service->connections->suspended.erase(r)) return;
  }
  MHD_Connection* c = r->connection;
  r->decided.store(true, std::memory_order_release);
  MHD_resume_connection(c);
  service->suspended.fetch_sub(1);
}

// The shape of the query is checked here; the rest (rate limit, decrypting,
// duplicate check, insert) is the writer's, with the connection suspended
// meanwhile so the worker serves other connections. False with `a` filled
// when the upload is answered at once.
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

bool QueueUpload(Service& s, MHD_Connection* c, TRequest& r, const std::string& client,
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
  r.connection = c;
  r.service = &s;
  r.queued = true;
  s.suspended.fetch_add(1);
  {
    std::lock_guard lock(s.connections->mutex);
    s.connections->suspended.insert(&r);
  }
  MHD_suspend_connection(c);
  if (StoreSubmitUpload(*s.store, job)) return true;
  r.queued = false;
  {
    std::lock_guard lock(s.connections->mutex);
    s.connections->suspended.erase(&r);
  }
  MHD_resume_connection(c);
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

void AnswerFetch(Service& s, std::string_view query, TAnswer& a) {
  a.endpoint = "fetch";
  const int table = ParseFetchQuery(query, s.config->product);
  if (table < 0) {
    a.status = 400;
    a.outcome = "query";
    return;
  }
  TFetchCache& cache = s.cache[table];
  const int64_t nowMs = NowMs();
  uint64_t generation;
  bool refresher = false;
  {
    std::lock_guard lock(cache.mutex);
    if (cache.valid && (nowMs < cache.expiresMs || cache.refreshing)) {
      a.body = cache.body;
      a.outcome = "table=" + std::to_string(table) + " cached";
      return;
    }
    generation = cache.generation;
    if (cache.valid) refresher = cache.refreshing = true;
  }
  std::vector<TScoreRow> rows;
  const bool read = StoreFetch(*s.store, table, rows);
  if (read) {
    a.body = FormatTable(rows);
    a.outcome = "table=" + std::to_string(table);
  }
  {
    std::lock_guard lock(cache.mutex);
    if (refresher) cache.refreshing = false;
    if (read && s.config->fetchCacheMs > 0 && cache.generation == generation) {
      cache.body = a.body;
      cache.expiresMs = nowMs + s.config->fetchCacheMs;
      cache.valid = true;
    }
  }
  if (!read) {
    a.status = 503;
    a.outcome = OutcomeWord(Outcome::kStore);
  }
}

MHD_Result Handle(void* cls, MHD_Connection* c, const char*, const char* method,
                  const char* version, const char* uploadData, size_t* uploadDataSize,
                  void** reqCls) {
  auto& s = *static_cast<Service*>(cls);
  auto* r = static_cast<TRequest*>(*reqCls);
  if (!r) return MHD_NO;  // the URI callback always runs first
  if (r->answered) {
    *uploadDataSize = 0;  // a body after the answer is dropped
    return MHD_YES;
  }
  if (!r->headMarked) {
    r->headMarked = true;
    MarkHeadDone(s, c);
  }
  if (s.play) {
    // Online play takes bodies and answers in JSON: every call of its
    // requests is its own.
    const std::string_view target = OriginForm(r->uri);
    const size_t mark = target.find('?');
    if (PlayServes(target.substr(0, mark))) {
      if (r->client.empty()) r->client = ClientAddress(s, c);
      return static_cast<MHD_Result>(PlayHandle(
          s, c, r->play, target.substr(0, mark),
          mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1), method,
          uploadData, uploadDataSize, r->client, r->start));
    }
  }
  if (r->queued) {
    // Called again once the writer resumed the connection, or at the stop
    // deadline with the writer still busy (the job is the writer's then).
    if (r->abandoned.load(std::memory_order_acquire)) {
      TAnswer a;
      a.endpoint = "upload";
      a.status = 503;
      a.body = "ERR";
      a.outcome = std::string(OutcomeWord(Outcome::kStore)) + " stopping";
      return Send(c, *r, r->job.client, a);
    }
    if (!r->decided.load(std::memory_order_acquire)) return MHD_YES;
    TAnswer a;
    AnswerDecidedUpload(s, r->job, a);
    return Send(c, *r, r->job.client, a);
  }
  const char* length = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Content-Length");
  const bool hasBody = *uploadDataSize > 0 ||
                       MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Transfer-Encoding") ||
                       (length && std::strcmp(length, "0") != 0);
  // The first call comes with the headers. A request without a body is
  // answered on the next call, when the library has seen it whole; answering
  // earlier makes it close a keep-alive connection.
  if (!r->headersSeen && !hasBody) {
    r->headersSeen = true;
    return MHD_YES;
  }
  const std::string client = ClientAddress(s, c);
  std::string_view target = OriginForm(r->uri);
  const size_t question = target.find('?');
  const std::string_view path = target.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : target.substr(question + 1);

  TAnswer a;
  const bool upload = path == "/hs/new_score.php";
  if (upload) a.endpoint = "upload";
  if (path == "/hs/get_score.php") a.endpoint = "fetch";
  if (path == "/ip2country/ip2country.php") a.endpoint = "country";

  const bool head = std::strcmp(method, "HEAD") == 0;
  THeaderCounts lines;
  MHD_get_connection_values(c, MHD_HEADER_KIND, &CountHeader, &lines);
  if (lines.contentLength > 1) {
    // Two lengths: which one frames the body is anyone's guess.
    a.status = 400;
    a.outcome = "request";
  } else if (version && std::strcmp(version, "HTTP/1.1") == 0 && lines.host == 0) {
    a.status = 400;
    a.outcome = "request";
  } else if (std::strcmp(method, "GET") != 0 && !head) {
    a.status = 405;
    a.outcome = "method";
  } else if (upload && head) {
    // Only GET stores: a HEAD is meant to be free of effects.
    a.status = 405;
    a.outcome = "method";
    a.allow = "GET";
  } else if (hasBody) {
    a.status = 413;
    a.outcome = OutcomeWord(Outcome::kSize);
  } else if (r->uri.size() > kMaxUrl) {
    a.status = 414;
    a.outcome = OutcomeWord(Outcome::kSize);
  } else if (upload) {
    if (QueueUpload(s, c, *r, client, query, a)) return MHD_YES;
  } else if (path == "/hs/get_score.php") {
    AnswerFetch(s, query, a);
  } else if (path == "/ip2country/ip2country.php") {
    a.body = GeoReply(*s.geo, client);
  } else if (path == "/health") {
    // Healthy means reads answer and the last upload group committed: a
    // full disk or a read-only store shows here, not only in the uploads.
    const bool reads = StoreHealthy(*s.store);
    const bool writes = StoreWritable(*s.store);
    a.status = reads && writes ? 200 : 503;
    a.body = reads && writes ? "ok" : "";
    if (!reads) a.outcome = OutcomeWord(Outcome::kStore);
    if (reads && !writes) a.outcome = std::string(OutcomeWord(Outcome::kStore)) + " writes failing";
  } else if (WebServes(path)) {
    r->answered = true;
    return static_cast<MHD_Result>(WebRespond(s, c, path, client, r->start));
  } else {
    a.status = 404;
    a.outcome = "path";
  }
  // Error answers of the upload say only "ERR"; every other error is empty,
  // and so is a wrong method anywhere.
  if (a.status >= 400) a.body = upload && a.status != 405 ? "ERR" : "";
  return Send(c, *r, client, a);
}

}  // namespace

bool ServiceStart(Service& s, std::string& address, std::string& error) {
  const TConfig& config = *s.config;
  s.decoder = MakeDecoderSetup(config.product, config.hostids, config.keySuffix, config.checkValue,
                               config.maxScore);
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(config.listenPort));
  inet_pton(AF_INET, config.listenAddress.c_str(), &sin.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0 || listen(fd, 1024) != 0) {
    error = "cannot listen on " + config.listenAddress + ":" + std::to_string(config.listenPort) +
            ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  socklen_t len = sizeof sin;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &len);
  address = config.listenAddress + ":" + std::to_string(ntohs(sin.sin_port));

  const unsigned threads = static_cast<unsigned>(config.threads);
  // The limits are kept by AcceptPolicy. The library's own limit is split
  // evenly between its threads, so it is set well above ours, only as a
  // backstop.
  const unsigned backstop = static_cast<unsigned>(config.maxConnections) * 2 + 64;
  s.listenFd = fd;
  s.connections = new TConnections;
  s.localRates = new TLocalRates;
  WebStart(s);
  s.daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_USE_ERROR_LOG |
          MHD_ALLOW_SUSPEND_RESUME,
      0, &AcceptPolicy, &s, &Handle, &s, MHD_OPTION_EXTERNAL_LOGGER, &MhdLog, nullptr,
      MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_THREAD_POOL_SIZE, threads > 1 ? threads : 0u,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_CONNECTION_TIMEOUT,
      static_cast<unsigned>(config.timeoutS), MHD_OPTION_CONNECTION_LIMIT, backstop,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, 0u, MHD_OPTION_URI_LOG_CALLBACK, &UriLog, &s,
      MHD_OPTION_NOTIFY_COMPLETED, &Completed, &s, MHD_OPTION_NOTIFY_CONNECTION,
      &NotifyConnection, &s, MHD_OPTION_END);
  if (!s.daemon) {
    error = "cannot start the HTTP server";
    WebStop(s);
    close(fd);
    s.listenFd = -1;
    delete s.connections;
    s.connections = nullptr;
    delete s.localRates;
    s.localRates = nullptr;
    return false;
  }
  s.connections->watch = std::thread(WatchLoop, std::ref(s));
  return true;
}

bool ServiceStop(Service& s, Clock::time_point deadline) {
  if (!s.daemon) return true;
  TConnections& t = *s.connections;
  {
    std::lock_guard lock(t.mutex);
    t.draining = true;
  }
  // Closed at once, so that the kernel stops accepting connections nobody
  // would answer: a client is refused and can try again elsewhere.
  const int fd = MHD_quiesce_daemon(s.daemon);
  if (fd >= 0) close(fd);
  s.listenFd = -1;
  PlayDrain(s);
  const auto idle = [&] { return s.inFlight.load() == 0 && s.suspended.load() == 0; };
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
      MHD_resume_connection(r->connection);
      s.suspended.fetch_sub(1);
    }
    t.suspended.clear();
  }
  // Their answers go out as soon as the workers see them resumed.
  const auto grace = Clock::now() + std::chrono::milliseconds(500);
  while (s.inFlight.load() > 0 && Clock::now() < grace) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  {
    std::lock_guard lock(t.mutex);
    t.stopWatch = true;
  }
  t.wake.notify_all();
  t.watch.join();
  // A kept-alive connection may have brought an upload after the sweep; the
  // library must not be stopped while one is suspended.
  if (s.suspended.load() > 0) storeDone = false;
  if (storeDone) {
    MHD_stop_daemon(s.daemon);
    s.daemon = nullptr;
    WebStop(s);
  }
  // Otherwise the library keeps running until the process exits: stopping it
  // would wait for connections the writer still holds.
  return storeDone;
}

}  // namespace hiscored
