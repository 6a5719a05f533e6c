// quarx-hiscored: the HTTP side.
//
// libmicrohttpd runs an internal pool of epoll threads, so a slow client holds
// a connection slot, never a worker. The request line and headers must fit in
// 8 KiB per connection (larger: the library answers 414 or 431 and closes);
// a connection silent for timeout_s is closed. The raw URI is taken from the
// library's URI callback, before it unescapes anything, so the decoder sees
// the query exactly as sent.
#include "server/http_service.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <thread>

#include "server/country.h"
#include "server/log.h"
#include "server/web_routes.h"

namespace hiscored {
namespace {

constexpr size_t kMaxUrl = 2048;
constexpr size_t kConnectionMemory = 8 * 1024;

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
  std::atomic<bool> decided{false};
};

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

void Completed(void* cls, MHD_Connection*, void** reqCls, MHD_RequestTerminationCode) {
  auto* service = static_cast<Service*>(cls);
  auto* r = static_cast<TRequest*>(*reqCls);
  if (!r) return;
  delete r;
  *reqCls = nullptr;
  service->inFlight.fetch_sub(1);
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

// The client for the rate limit, the country and the log: the peer, or, when
// the peer is a trusted proxy, the right-most address it put in
// X-Forwarded-For (the one it saw itself; entries left of it are the
// client's own claims).
std::string ClientAddress(const Service& s, MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr || info->client_addr->sa_family != AF_INET) return "0.0.0.0";
  const auto* sin = reinterpret_cast<const sockaddr_in*>(info->client_addr);
  const uint32_t peer = ntohl(sin->sin_addr.s_addr);
  const std::string peerText = AddressText(peer);
  bool trusted = false;
  for (uint32_t p : s.config->trustedProxies) trusted = trusted || p == peer;
  if (!trusted) return peerText;
  const char* forwarded = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "X-Forwarded-For");
  if (!forwarded) return peerText;
  std::string_view list(forwarded);
  const size_t comma = list.rfind(',');
  std::string_view last = comma == std::string_view::npos ? list : list.substr(comma + 1);
  while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
  while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.remove_suffix(1);
  uint32_t client = 0;
  if (!ParseIpv4(last, client)) return peerText;
  return std::string(last);
}

struct TAnswer {
  int status = 200;
  std::string body;
  const char* endpoint = "other";
  std::string outcome;  // the log's reason; empty for plain success
};

MHD_Result Send(MHD_Connection* c, TRequest& r, const std::string& client, const TAnswer& a) {
  r.answered = true;
  MHD_Response* response = MHD_create_response_from_buffer(
      a.body.size(), const_cast<char*>(a.body.data()), MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=ISO-8859-1");
  if (a.status == MHD_HTTP_METHOD_NOT_ALLOWED) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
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

// Runs on the store's writer thread once the upload's group has committed.
// The request may be gone as soon as its connection is resumed, so that is
// the last thing to touch it.
void UploadDecided(TUploadJob& job) {
  auto* r = static_cast<TRequest*>(job.context);
  MHD_Connection* c = r->connection;
  Service* service = r->service;
  r->decided.store(true, std::memory_order_release);
  MHD_resume_connection(c);
  service->suspended.fetch_sub(1);
}

// The shape of the query is checked here; the rest (rate limit, decrypting,
// duplicate check, insert) is the writer's, with the connection suspended
// meanwhile so the worker serves other connections. False with `a` filled
// when the upload is answered at once.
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
  job.uploadLimit = config.uploadLimit;
  job.duplicateSince = now - config.duplicateWindowS;
  job.done = &UploadDecided;
  job.context = &r;
  r.connection = c;
  r.service = &s;
  s.suspended.fetch_add(1);
  MHD_suspend_connection(c);
  if (StoreSubmitUpload(*s.store, job)) {
    r.queued = true;
    return true;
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
  {
    std::lock_guard lock(cache.mutex);
    if (cache.valid && nowMs < cache.expiresMs) {
      a.body = cache.body;
      a.outcome = "table=" + std::to_string(table) + " cached";
      return;
    }
    generation = cache.generation;
  }
  std::vector<TScoreRow> rows;
  if (!StoreFetch(*s.store, table, rows)) {
    a.status = 503;
    a.outcome = OutcomeWord(Outcome::kStore);
    return;
  }
  a.body = FormatTable(rows);
  a.outcome = "table=" + std::to_string(table);
  if (s.config->fetchCacheMs > 0) {
    std::lock_guard lock(cache.mutex);
    if (cache.generation == generation) {
      cache.body = a.body;
      cache.expiresMs = nowMs + s.config->fetchCacheMs;
      cache.valid = true;
    }
  }
}

MHD_Result Handle(void* cls, MHD_Connection* c, const char*, const char* method, const char*,
                  const char*, size_t* uploadDataSize, void** reqCls) {
  auto& s = *static_cast<Service*>(cls);
  auto* r = static_cast<TRequest*>(*reqCls);
  if (!r) return MHD_NO;  // the URI callback always runs first
  if (r->answered) {
    *uploadDataSize = 0;  // a body after the answer is dropped
    return MHD_YES;
  }
  if (r->queued) {
    // Called again once the writer resumed the connection.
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

  if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
    a.status = 405;
    a.outcome = "method";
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
    const bool up = StoreHealthy(*s.store);
    a.status = up ? 200 : 503;
    a.body = up ? "ok" : "";
    if (!up) a.outcome = OutcomeWord(Outcome::kStore);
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
  // Behind trusted proxies every client arrives from a proxy's address.
  const unsigned perIp =
      config.trustedProxies.empty() ? static_cast<unsigned>(config.maxConnectionsPerIp) : 0;
  s.listenFd = fd;
  WebStart(s);
  s.daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_USE_ERROR_LOG |
          MHD_ALLOW_SUSPEND_RESUME,
      0, nullptr, nullptr, &Handle, &s, MHD_OPTION_EXTERNAL_LOGGER, &MhdLog, nullptr,
      MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_THREAD_POOL_SIZE, threads > 1 ? threads : 0u,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_CONNECTION_TIMEOUT,
      static_cast<unsigned>(config.timeoutS), MHD_OPTION_CONNECTION_LIMIT,
      static_cast<unsigned>(config.maxConnections), MHD_OPTION_PER_IP_CONNECTION_LIMIT, perIp,
      MHD_OPTION_URI_LOG_CALLBACK, &UriLog, &s, MHD_OPTION_NOTIFY_COMPLETED, &Completed, &s,
      MHD_OPTION_END);
  if (!s.daemon) {
    error = "cannot start the HTTP server";
    WebStop(s);
    close(fd);
    s.listenFd = -1;
    return false;
  }
  return true;
}

void ServiceStop(Service& s) {
  if (!s.daemon) return;
  MHD_quiesce_daemon(s.daemon);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (s.inFlight.load() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The library must not be stopped with a connection suspended. Uploads
  // still with the writer are answered within the store's own time limits
  // (busy and statement time-outs), so this wait is bounded too.
  while (s.suspended.load() > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Their answers go out as soon as the workers see them resumed.
  const auto grace = std::max(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(1));
  while (s.inFlight.load() > 0 && std::chrono::steady_clock::now() < grace) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  MHD_stop_daemon(s.daemon);
  s.daemon = nullptr;
  WebStop(s);
  close(s.listenFd);
  s.listenFd = -1;
}

}  // namespace hiscored
