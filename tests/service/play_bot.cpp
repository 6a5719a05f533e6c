// Bot clients for the online-play load test: creates ROOMS two-seat rooms on
// a running quarx-hiscored, seats a bot at each seat and lets them play, each
// bot on its own thread and its own kept-alive connection, following the
// room's list by long-polls and choosing its moves with the game's engine at
// level 1. Every bot checks that the moves come numbered 0, 1, 2 ... with
// none missing and none twice, and that the list it saw is the room's list at
// the end.
//
//   quarx-play-bot --port P --rooms N [--deadline-s S] [--think-ms T]
//
// With --think-ms each bot pauses about T ms before a move, as a person
// would; without, the bots move at once and the service is saturated.
// Prints one JSON line: rooms, games ended, moves, requests of the play,
// the delivery latency of a move to the other seat (from the moment the
// mover sent it to the moment the other seat's poll brought it: median, p99,
// max, in ms), and the faults found. Exit status 0 when every game ended
// with nothing lost or repeated, 1 otherwise.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/json.h"
#include "server/play_rules.h"

namespace {

using Clock = std::chrono::steady_clock;
using vxl::TJson;

int gPort = 0;
int gThinkMs = 0;  // a person's pause before each move (0: at once)
std::atomic<long> gRequests{0};
std::atomic<bool> gPlaying{false};  // the play phase: its requests are counted
Clock::time_point gDeadline;

// A kept-alive HTTP/1.1 connection to the service.
class Http {
 public:
  ~Http() { Close(); }
  // status (0 when the service could not be reached), body into *out.
  int Call(const char* method, const std::string& path, const std::string& body, std::string* out) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (fd_ < 0 && !Connect()) continue;
      if (gPlaying) ++gRequests;
      std::string request = std::string(method) + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
      if (!body.empty() || std::strcmp(method, "POST") == 0) {
        request +=
            "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n";
      }
      request += "\r\n" + body;
      int status = 0;
      if (Send(request) && Receive(&status, out)) return status;
      Close();  // the service closed a kept-alive connection: once more
    }
    return 0;
  }

 private:
  bool Connect() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<uint16_t>(gPort));
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
      Close();
      return false;
    }
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval wait{60, 0};  // a poll answers within its 25 s
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    buffer_.clear();
    return true;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    buffer_.clear();
  }
  bool Send(const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  bool Fill() {
    char chunk[16384];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }
  bool Receive(int* status, std::string* body) {
    size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!Fill()) return false;
    }
    const std::string head = buffer_.substr(0, end);
    buffer_.erase(0, end + 4);
    if (head.size() < 12) return false;
    *status = std::atoi(head.c_str() + 9);
    size_t length = 0;
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find("content-length:");
    if (at != std::string::npos) length = std::strtoul(lower.c_str() + at + 15, nullptr, 10);
    while (buffer_.size() < length) {
      if (!Fill()) return false;
    }
    *body = buffer_.substr(0, length);
    buffer_.erase(0, length);
    if (lower.find("connection: close") != std::string::npos) Close();
    return true;
  }

  int fd_ = -1;
  std::string buffer_;
};

struct TRoom {
  std::string code;
  std::string token[2];
  int seat[2] = {0, 0};
  // When each move was sent (by number), for the latency of its delivery.
  std::mutex mutex;
  std::map<int, Clock::time_point> sent;
  std::vector<std::string> seen[2];  // the list as each seat received it
  bool ended[2] = {false, false};
};

std::mutex gFaultMutex;
std::vector<std::string> gFaults;
std::mutex gLatencyMutex;
std::vector<double> gLatencyMs;

void Fault(const std::string& text) {
  std::lock_guard lock(gFaultMutex);
  if (gFaults.size() < 20) gFaults.push_back(text);
}

bool ParseBody(const std::string& body, TJson& out) {
  std::string error;
  return vxl::ParseJson(body, out, error);
}

std::string Field(const TJson& j, const char* key) {
  const TJson* v = j.Find(key);
  return v ? v->text : "";
}

int Number(const TJson& j, const char* key) {
  const TJson* v = j.Find(key);
  int64_t n = 0;
  return v && v->Integer(-1000000000, 1000000000, n) ? static_cast<int>(n) : 0;
}

void PlaySeat(TRoom& room, int me) {
  Http http;
  hiscored::TPlayMatch match;
  bool begun = false;
  int seen = -1;
  int postedFor = -1;
  while (Clock::now() < gDeadline) {
    std::string body;
    const int status =
        http.Call("GET",
                  "/play/v1/rooms/" + room.code + "/moves?after=" + std::to_string(seen) +
                      "&token=" + room.token[me] + (begun ? "" : "&version=0"),
                  "", &body);
    const Clock::time_point arrived = Clock::now();
    TJson reply;
    if (status != 200 || !ParseBody(body, reply)) {
      Fault(room.code + " seat " + std::to_string(room.seat[me]) + ": poll answered " +
            std::to_string(status));
      return;
    }
    std::vector<int> firsts;
    if (const TJson* f = reply.Find("firsts")) {
      for (const TJson& x : f->items) firsts.push_back(std::atoi(x.text.c_str()));
    }
    if (!begun) {
      hiscored::TMatchSetup setup;
      setup.players = {{1, 0, "A"}, {2, 0, "B"}};
      setup.firstSeats = firsts;
      // As the rooms are created: on the extended board without weapons the
      // engine at level 1 ends its games in about sixty moves.
      setup.weapons = false;
      setup.system = quarx::rules::kExtended;
      match.Begin(setup);
      begun = true;
    }
    match.SetFirstSeats(firsts);
    for (const TJson& m : reply.Find("moves")->items) {
      const int number = Number(m, "number");
      if (number != seen + 1) {
        Fault(room.code + " seat " + std::to_string(room.seat[me]) + ": move " +
              std::to_string(number) + " after " + std::to_string(seen));
        return;
      }
      seen = number;
      const std::string text = Field(m, "move");
      room.seen[me].push_back(text);
      hiscored::TMoveWord word;
      std::string error;
      int winner = 0;
      if (!hiscored::ParseMoveWord(text, word, error) ||
          Number(m, "seat") != (word.weapon == -3 ? word.column : match.SeatToMove()) ||
          !match.Apply(word, &winner)) {
        Fault(room.code + ": move " + std::to_string(number) + " does not follow the rules");
        return;
      }
      if (Number(m, "seat") != room.seat[me]) {
        std::lock_guard lock(room.mutex);
        const auto it = room.sent.find(number);
        if (it != room.sent.end()) {
          std::lock_guard l(gLatencyMutex);
          gLatencyMs.push_back(
              std::chrono::duration<double, std::milli>(arrived - it->second).count());
        }
      }
    }
    const std::string state = Field(reply, "state");
    if (state == "over") {
      room.ended[me] = true;
      return;
    }
    if (Number(reply, "next") == room.seat[me] && postedFor != seen + 1 &&
        match.SeatToMove() == room.seat[me]) {
      const hiscored::TMoveWord move = match.ComputerMove(
          1, 0, static_cast<uint64_t>(seen + 2) * 31 + static_cast<uint64_t>(me));
      if (gThinkMs > 0) {
        // Between half and one and a half times the pause, as people vary.
        const unsigned spread = static_cast<unsigned>(seen * 7919 + me * 104729) % 1000;
        std::this_thread::sleep_for(
            std::chrono::microseconds(static_cast<int64_t>(gThinkMs) * (500 + spread)));
      }
      postedFor = seen + 1;
      {
        std::lock_guard lock(room.mutex);
        room.sent[seen + 1] = Clock::now();
      }
      std::string answer;
      const int moved = http.Call("POST", "/play/v1/rooms/" + room.code + "/moves",
                                  "{\"token\": \"" + room.token[me] +
                                      "\", \"number\": " + std::to_string(seen + 1) +
                                      ", \"move\": \"" + hiscored::MoveWordText(move) + "\"}",
                                  &answer);
      // 409: the turn's time ran out first and the service passed for us.
      if (moved != 200 && moved != 409) {
        Fault(room.code + ": move answered " + std::to_string(moved) + " " + answer);
        return;
      }
    }
  }
  Fault(room.code + " seat " + std::to_string(room.seat[me]) + ": not over by the deadline");
}

double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  int rooms = 300;
  int deadlineS = 600;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--port") gPort = std::atoi(argv[i + 1]);
    if (key == "--rooms") rooms = std::atoi(argv[i + 1]);
    if (key == "--deadline-s") deadlineS = std::atoi(argv[i + 1]);
    if (key == "--think-ms") gThinkMs = std::atoi(argv[i + 1]);
  }
  if (gPort <= 0 || rooms <= 0) {
    std::fprintf(stderr, "usage: quarx-play-bot --port P --rooms N [--deadline-s S]\n");
    return 2;
  }
  const Clock::time_point began = Clock::now();
  gDeadline = began + std::chrono::seconds(deadlineS);
  std::vector<std::unique_ptr<TRoom>> all;
  {
    Http http;
    for (int r = 0; r < rooms; ++r) {
      auto room = std::make_unique<TRoom>();
      std::string body;
      TJson reply;
      if (http.Call("POST", "/play/v1/rooms",
                    "{\"seats\": 2, \"system\": \"extended\", \"weapons\": false, \"kind\": "
                    "\"single\", \"public\": false, \"name\": \"Bot\"}",
                    &body) != 200 ||
          !ParseBody(body, reply)) {
        std::fprintf(stderr, "create failed: %s\n", body.c_str());
        return 1;
      }
      room->code = Field(reply, "code");
      room->token[0] = Field(reply, "token");
      room->seat[0] = 1;
      if (http.Call("POST", "/play/v1/rooms/" + room->code + "/join", "{\"name\": \"Bot\"}",
                    &body) != 200 ||
          !ParseBody(body, reply)) {
        std::fprintf(stderr, "join failed: %s\n", body.c_str());
        return 1;
      }
      room->token[1] = Field(reply, "token");
      room->seat[1] = Number(reply, "seat");
      all.push_back(std::move(room));
    }
    gPlaying = true;
    for (auto& room : all) {
      std::string body;
      if (http.Call("POST", "/play/v1/rooms/" + room->code + "/start",
                    "{\"token\": \"" + room->token[0] + "\"}", &body) != 200) {
        std::fprintf(stderr, "start failed: %s\n", body.c_str());
        return 1;
      }
    }
  }
  const Clock::time_point playBegan = Clock::now();
  std::vector<std::thread> threads;
  for (auto& room : all) {
    for (int me = 0; me < 2; ++me) threads.emplace_back(PlaySeat, std::ref(*room), me);
  }
  for (std::thread& t : threads) t.join();
  const double playS = std::chrono::duration<double>(Clock::now() - playBegan).count();
  gPlaying = false;

  // The room's list at the end, as a late client would read it whole.
  long moves = 0;
  int ended = 0;
  Http http;
  for (auto& room : all) {
    std::string body;
    TJson reply;
    if (http.Call("GET", "/play/v1/rooms/" + room->code + "/moves?after=-1", "", &body) != 200 ||
        !ParseBody(body, reply)) {
      Fault(room->code + ": final read failed");
      continue;
    }
    std::vector<std::string> list;
    int expect = 0;
    for (const TJson& m : reply.Find("moves")->items) {
      if (Number(m, "number") != expect++) Fault(room->code + ": final list not numbered in order");
      list.push_back(Field(m, "move"));
    }
    if (Number(reply, "count") != static_cast<int>(list.size())) Fault(room->code + ": count");
    for (int me = 0; me < 2; ++me) {
      if (room->seen[me] != list) Fault(room->code + ": a seat saw another list");
    }
    if (Field(reply, "state") == "over" && room->ended[0] && room->ended[1]) ++ended;
    moves += static_cast<long>(list.size());
  }
  std::vector<double> latency = gLatencyMs;
  const double median = Percentile(latency, 0.5);
  const double p99 = Percentile(latency, 0.99);
  const double worst = latency.empty() ? 0 : latency.back();
  std::string faults;
  for (const std::string& f : gFaults) faults += (faults.empty() ? "" : "; ") + f;
  std::printf(
      "{\"rooms\": %d, \"ended\": %d, \"moves\": %ld, \"requests\": %ld, \"play_s\": %.2f, "
      "\"delivered\": %zu, \"latency_ms\": {\"median\": %.2f, \"p99\": %.2f, \"max\": %.2f}, "
      "\"faults\": %s}\n",
      rooms, ended, moves, gRequests.load(), playS, latency.size(), median, p99, worst,
      vxl::JsonQuote(faults).c_str());
  return ended == rooms && gFaults.empty() ? 0 : 1;
}
