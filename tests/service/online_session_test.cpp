// The game's online session against the real service: quarx-hiscored on
// loopback with a fresh SQLite store for each test, started and stopped
// here. Two sessions meet in a room and play a game to its end, each
// following the other's moves through its own copy of the rules; the
// service is killed and started again in mid-match; refusals give their
// keys; a session destroyed in the middle of a long-poll goes at once.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/data/setup.h"
#include "game/online/online_session.h"
#include "quarx/shared_values.h"
#include "runtime/core/json.h"
#include "runtime/net/http_client.h"
#include "server/play_rules.h"

namespace {

using namespace quarx::online;
using Clock = std::chrono::steady_clock;

// ---- the service ------------------------------------------------------------------------

class Service {
 public:
  explicit Service(const std::string& dir) : dir_(dir) {}
  ~Service() { Kill(); }

  // Starts it on `port` (0: any free one) and waits for its "listening on".
  void Start(int port = 0) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const std::string listen = "--listen=127.0.0.1:" + std::to_string(port);
    const std::string store = "--store=sqlite:" + dir_ + "/play.db";
    const std::string log = dir_ + "/hiscored.log";
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      dup2(out[1], 1);
      const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (err >= 0) dup2(err, 2);
      close(out[0]);
      execl(QUARX_HISCORED, QUARX_HISCORED, "--config", QUARX_HISCORED_CONF, listen.c_str(),
            "--geoip_db=/usr/share/GeoIP/GeoIP.dat", store.c_str(), "--play_poll_s=20",
            "--play_requests_per_s=1000", "--fetch_cache_ms=0", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string line;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    const std::string prefix = "listening on 127.0.0.1:";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    port_ = std::atoi(line.c_str() + prefix.size());
    ASSERT_GT(port_, 0);
  }

  // SIGKILL: no goodbye to anyone.
  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  int port() const { return port_; }
  TEndpoint endpoint() const {
    TEndpoint e;
    e.host = "127.0.0.1";
    e.port = port_;
    return e;
  }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

class OnlineSession : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/online-session-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    service_ = std::make_unique<Service>(dir_);
    service_->Start();
  }
  void TearDown() override {
    service_.reset();
    if (HasFailure()) {
      std::FILE* f = std::fopen((dir_ + "/hiscored.log").c_str(), "r");
      char buffer[4096];
      size_t n;
      while (f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) std::fwrite(buffer, 1, n, stderr);
      if (f) std::fclose(f);
    }
    std::filesystem::remove_all(dir_);
  }

  std::string dir_;
  std::unique_ptr<Service> service_;
};

// Polls every few milliseconds until `done` or the limit; true when done.
bool WaitUntil(const std::function<bool()>& done, int seconds) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// ---- a player: a session and its own copy of the match ---------------------------------

struct Player {
  explicit Player(const TEndpoint& e) : session(e) {}
  TOnlineSession session;
  hiscored::TPlayMatch match;
  bool begun = false;
  std::vector<TRemoteMove> received;
  int changes = 0;
  std::string fault;  // the first thing that went wrong
  bool play = false;  // answers its turns

  void Step() {
    changes |= session.Poll();
    const TRoom& room = session.Room();
    if (!begun && room.state != RoomState::kWaiting && room.state != RoomState::kNone) {
      hiscored::TMatchSetup setup;
      for (const TSeat& s : room.seats) {
        if (s.kind != SeatKind::kEmpty) setup.players.push_back({s.seat, s.level, s.name});
      }
      setup.system = room.system;
      setup.weapons = room.weapons;
      setup.series = room.series;
      setup.firstSeats = room.firsts;
      match.Begin(setup);
      begun = true;
    }
    if (begun) match.SetFirstSeats(room.firsts);
    TRemoteMove move;
    while (begun && session.TakeMove(&move)) {
      const int expected = received.empty() ? 0 : received.back().number + 1;
      hiscored::TMoveWord word;
      std::string error;
      int winner = 0;
      if (move.number != expected) {
        Fault("move " + std::to_string(move.number) + " after " + std::to_string(expected - 1));
      } else if (move.seat != match.SeatToMove()) {
        Fault("move " + std::to_string(move.number) + " by seat " + std::to_string(move.seat));
      } else if (!hiscored::ParseMoveWord(move.words, word, error) || !match.Apply(word, &winner)) {
        Fault("move " + std::to_string(move.number) + " refused by the rules: " + move.words);
      }
      received.push_back(move);
    }
    if (play && begun && room.state == RoomState::kPlaying && room.next == room.mySeat &&
        match.SeatToMove() == room.mySeat && !session.MovePending() &&
        static_cast<int>(received.size()) == room.count) {
      const hiscored::TMoveWord word =
          match.ComputerMove(1, 0, static_cast<uint64_t>(received.size()) * 31 + room.mySeat);
      session.SendMove(hiscored::MoveWordText(word));
    }
  }
  void Fault(const std::string& what) {
    if (fault.empty()) fault = what;
  }
  bool Finished() const {
    const TRoom& room = session.Room();
    return room.state == RoomState::kOver && static_cast<int>(received.size()) == room.count;
  }
};

// The room's whole list as the service holds it.
std::vector<std::string> ServiceList(int port, const std::string& code) {
  vxl::HttpClient http("127.0.0.1", port);
  const vxl::HttpResult r = http.Get("/play/v1/rooms/" + code + "/moves?after=-1", 5000, 1 << 20);
  std::vector<std::string> out;
  vxl::TJson json;
  std::string error;
  if (!r.Ok() || !vxl::ParseJson(r.body, json, error)) return out;
  for (const vxl::TJson& m : json.Find("moves")->items) out.push_back(m.Find("move")->text);
  return out;
}

std::vector<std::string> Words(const std::vector<TRemoteMove>& moves) {
  std::vector<std::string> out;
  for (const TRemoteMove& m : moves) out.push_back(m.words);
  return out;
}

// A relay in front of the service that loses the answer to the first move
// it carries: the move reaches the service, its answer never the player.
class LossyRelay {
 public:
  explicit LossyRelay(int servicePort) : servicePort_(servicePort) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listen_, 16);
    socklen_t length = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] {
      while (true) {
        const int client = accept(listen_, nullptr, nullptr);
        if (client < 0 || stop_) {
          if (client >= 0) close(client);
          return;
        }
        relays_.emplace_back([this, client] { Relay(client); });
      }
    });
  }
  ~LossyRelay() {
    stop_ = true;
    shutdown(listen_, SHUT_RDWR);
    acceptor_.join();
    for (std::thread& t : relays_) t.join();
    close(listen_);
  }
  int port() const { return port_; }
  bool lost() const { return lost_; }

 private:
  void Relay(int client) {
    const int service = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(servicePort_));
    if (connect(service, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(service);
      close(client);
      return;
    }
    bool dropReply = false;
    std::string seen;
    char buffer[16384];
    while (!stop_) {
      pollfd p[2] = {{client, POLLIN, 0}, {service, POLLIN, 0}};
      if (poll(p, 2, 100) <= 0) continue;
      if (p[0].revents) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        seen.append(buffer, static_cast<size_t>(n));
        if (!lost_ && seen.find("POST /play/v1/rooms/") != std::string::npos &&
            seen.find("/moves HTTP/1.1") != std::string::npos) {
          dropReply = true;
        }
        if (seen.size() > 65536) seen.erase(0, seen.size() - 1024);
        send(service, buffer, static_cast<size_t>(n), MSG_NOSIGNAL);
      }
      if (p[1].revents) {
        const ssize_t n = recv(service, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        if (dropReply && !lost_.exchange(true)) break;  // the answer goes nowhere
        send(client, buffer, static_cast<size_t>(n), MSG_NOSIGNAL);
      }
    }
    close(service);
    close(client);
  }

  int servicePort_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> lost_{false};
  std::thread acceptor_;
  std::vector<std::thread> relays_;
};

// Ann creates, Bea joins by code, Ann starts; both then wait in the room.
void Meet(Player& ann, Player& bea, const std::string& annName = "Ann") {
  TRoomSettings settings;
  settings.seats = 2;
  settings.system = 2;  // extended, without weapons: the engine ends games soon
  settings.weapons = false;
  settings.name = annName;
  ann.session.Create(settings);
  ASSERT_TRUE(WaitUntil([&] {
    ann.Step();
    return ann.session.Room().state == RoomState::kWaiting;
  }, 20)) << ann.session.LastError();
  const TRoom& room = ann.session.Room();
  EXPECT_EQ(room.mySeat, 1);
  EXPECT_TRUE(room.creator);
  EXPECT_EQ(room.code.size(), 6u);
  // Read aloud and typed in small letters.
  std::string typed = room.code;
  for (char& c : typed) c = static_cast<char>(c - 'A' + 'a');
  bea.session.Join(typed, "Bea");
  ASSERT_TRUE(WaitUntil([&] {
    ann.Step();
    bea.Step();
    return bea.session.Room().state == RoomState::kWaiting &&
           ann.session.Room().seats.size() == 2 &&
           ann.session.Room().seats[1].kind == SeatKind::kHuman;
  }, 20)) << bea.session.LastError();
  EXPECT_EQ(bea.session.Room().code, room.code);
  EXPECT_EQ(bea.session.Room().mySeat, 2);
  EXPECT_FALSE(bea.session.Room().creator);
  EXPECT_EQ(ann.session.Room().seats[1].name, "Bea");
  EXPECT_EQ(bea.session.Room().seats[0].name, annName);
  ann.session.Start({});
  ASSERT_TRUE(WaitUntil([&] {
    ann.Step();
    bea.Step();
    return ann.begun && bea.begun;
  }, 20)) << ann.session.LastError();
}

TEST_F(OnlineSession, TwoSessionsPlayAGameToItsEnd) {
  Player ann(service_->endpoint()), bea(service_->endpoint());
  // A name with a letter beyond ASCII goes out as UTF-8 and comes back as Latin-1.
  Meet(ann, bea, "J\xF6rg");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(ann.session.Room().state, RoomState::kPlaying);
  EXPECT_GT(ann.session.TurnLeftMs(), 0);

  // While nobody moves, nothing arrives (the polls wait at the service).
  Player& first = ann.session.Room().next == 1 ? ann : bea;
  Player& second = &first == &ann ? bea : ann;
  EXPECT_FALSE(WaitUntil([&] {
    ann.Step();
    bea.Step();
    return !ann.received.empty() || !bea.received.empty();
  }, 1));
  // The first move wakes the other's waiting poll: it arrives long before
  // the poll's 20 s are up.
  first.play = true;
  first.Step();
  first.play = false;
  EXPECT_TRUE(first.session.MovePending());
  const Clock::time_point sent = Clock::now();
  ASSERT_TRUE(WaitUntil([&] {
    first.Step();
    second.Step();
    return !second.received.empty();
  }, 15));
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - sent).count(), 15.0);
  ann.play = bea.play = true;

  ASSERT_TRUE(WaitUntil([&] {
    ann.Step();
    bea.Step();
    return (ann.Finished() && bea.Finished()) || !ann.fault.empty() || !bea.fault.empty();
  }, 240));
  EXPECT_EQ(ann.fault, "");
  EXPECT_EQ(bea.fault, "");
  EXPECT_TRUE(ann.match.Over());
  const TRoom& room = ann.session.Room();
  EXPECT_EQ(room.winner, ann.match.MatchWinner());
  EXPECT_NE(room.winner, 0);
  EXPECT_EQ(room.next, 0);
  EXPECT_EQ(bea.session.Room().winner, room.winner);
  // Both hold the service's list, every move once, in order.
  const std::vector<std::string> list = ServiceList(service_->port(), room.code);
  EXPECT_GT(list.size(), 4u);
  EXPECT_EQ(Words(ann.received), list);
  EXPECT_EQ(Words(bea.received), list);
  EXPECT_TRUE(ann.changes & kChangedMoveSent);
  EXPECT_EQ(ann.session.LastError(), "");
  EXPECT_EQ(ann.session.Link().state, LinkState::kOk);
}

TEST_F(OnlineSession, ARestartInMidMatchLosesNothing) {
  Player ann(service_->endpoint()), bea(service_->endpoint());
  Meet(ann, bea);
  ASSERT_FALSE(HasFatalFailure());
  // A few moves; then, with nothing on its way, the service dies.
  ann.play = bea.play = true;
  ASSERT_TRUE(WaitUntil([&] {
    ann.Step();
    bea.Step();
    return ann.received.size() >= 4 && bea.received.size() >= 4;
  }, 60));
  ann.play = bea.play = false;
  ASSERT_TRUE(WaitUntil([&] {
    ann.Step();
    bea.Step();
    return ann.received.size() == bea.received.size() && !ann.session.MovePending() &&
           !bea.session.MovePending() &&
           static_cast<int>(ann.received.size()) == ann.session.Room().count;
  }, 30));
  const int port = service_->port();
  const size_t before = ann.received.size();
  service_->Kill();
  ASSERT_TRUE(WaitUntil([&] {
    ann.Step();
    bea.Step();
    return ann.session.Link().state == LinkState::kReconnecting &&
           bea.session.Link().state == LinkState::kReconnecting;
  }, 20));
  EXPECT_EQ(ann.session.Link().reason, kErrorNoService);
  EXPECT_GT(ann.session.Link().sinceMs, 0);
  // The player to move sends its move now; it must arrive exactly once.
  Player& mover = ann.session.Room().next == 1 ? ann : bea;
  mover.play = true;
  mover.Step();
  EXPECT_TRUE(mover.session.MovePending());
  mover.play = false;
  service_->Start(port);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(WaitUntil([&] {
    ann.Step();
    bea.Step();
    return ann.received.size() == before + 1 && bea.received.size() == before + 1;
  }, 40)) << ann.received.size() << " " << bea.received.size() << " of " << before + 1;
  EXPECT_EQ(ann.session.Link().state, LinkState::kOk);
  EXPECT_EQ(bea.session.Link().state, LinkState::kOk);
  // And the match goes on to its end.
  ann.play = bea.play = true;
  ASSERT_TRUE(WaitUntil([&] {
    ann.Step();
    bea.Step();
    return (ann.Finished() && bea.Finished()) || !ann.fault.empty() || !bea.fault.empty();
  }, 240));
  EXPECT_EQ(ann.fault, "");
  EXPECT_EQ(bea.fault, "");
  const std::vector<std::string> list = ServiceList(service_->port(), ann.session.Room().code);
  EXPECT_EQ(Words(ann.received), list);
  EXPECT_EQ(Words(bea.received), list);
}

TEST_F(OnlineSession, AMoveWhoseAnswerIsLostCountsOnce) {
  LossyRelay relay(service_->port());
  TEndpoint through;
  through.host = "127.0.0.1";
  through.port = relay.port();
  Player ann(through), bea(through);
  Meet(ann, bea);
  ASSERT_FALSE(HasFatalFailure());
  Player& first = ann.session.Room().next == 1 ? ann : bea;
  Player& second = &first == &ann ? bea : ann;
  first.play = true;
  first.Step();
  first.play = false;
  // The move reached the service; its answer was lost on the way back; the
  // session sends it again under the same number, and the service's
  // "that number is taken" means it is done.
  ASSERT_TRUE(WaitUntil([&] {
    first.Step();
    second.Step();
    return first.received.size() == 1 && second.received.size() == 1 && !first.session.MovePending();
  }, 30));
  EXPECT_TRUE(relay.lost());
  EXPECT_EQ(first.session.LastError(), "") << first.session.LastErrorDetail();
  EXPECT_EQ(first.fault, "");
  // The next turn goes on as usual, and nothing came twice.
  second.play = true;
  ASSERT_TRUE(WaitUntil([&] {
    first.Step();
    second.Step();
    return first.received.size() == 2 && second.received.size() == 2;
  }, 30));
  EXPECT_FALSE(WaitUntil([&] {
    first.Step();
    second.Step();
    return first.received.size() > 2;
  }, 1));
  second.play = false;
  EXPECT_EQ(ServiceList(service_->port(), ann.session.Room().code).size(), 2u);
  EXPECT_EQ(Words(first.received), Words(second.received));
}

TEST_F(OnlineSession, RefusalsGiveTheirKeysAndTheLobbyLists) {
  TOnlineSession s(service_->endpoint());
  const auto errorAfter = [&](const std::function<void()>& call) {
    s.ClearError();
    call();
    WaitUntil([&] { return (s.Poll() & kChangedError) != 0 || !s.LastError().empty(); }, 20);
    return s.LastError();
  };
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* key;
  };
  const std::vector<Case> cases = {
      {"no such room", [&] { s.Join("ZZZZZZ", "Bea"); }, kErrorRoomNotFound},
      {"a code too short", [&] { s.Join("ABC", "Bea"); }, kErrorBadCode},
      {"a code with digits", [&] { s.Join("ABC123", "Bea"); }, kErrorBadCode},
      {"a name too long", [&] { s.Join("ABCDEF", "Annabel"); }, kErrorBadName},
      {"an empty name", [&] { s.Create(TRoomSettings()); }, kErrorBadName},
      {"a move in no room", [&] { s.SendMove("drop 1 1"); }, kErrorRoomNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errorAfter(c.call), c.key);
  }

  // A public room is listed with its creator's name; a full one refuses.
  TRoomSettings settings;
  settings.name = "Ann";
  settings.isPublic = true;
  settings.series = true;
  settings.system = 1;
  TOnlineSession ann(service_->endpoint());
  ann.Create(settings);
  ASSERT_TRUE(WaitUntil([&] {
    ann.Poll();
    return ann.Room().state == RoomState::kWaiting;
  }, 20));
  s.ClearError();
  s.ListOpen();
  ASSERT_TRUE(WaitUntil([&] { return (s.Poll() & kChangedList) != 0; }, 20));
  ASSERT_EQ(s.OpenRooms().size(), 1u);
  const TOpenRoom& open = s.OpenRooms()[0];
  EXPECT_EQ(open.code, ann.Room().code);
  EXPECT_EQ(open.seats, 2);
  EXPECT_EQ(open.taken, 1);
  EXPECT_EQ(open.system, 1);
  EXPECT_TRUE(open.series);
  EXPECT_EQ(open.names, std::vector<std::string>{"Ann"});
  // Starting alone is refused.
  ann.Start({});
  ASSERT_TRUE(WaitUntil([&] { return (ann.Poll() & kChangedError) != 0; }, 20));
  EXPECT_EQ(ann.LastError(), kErrorNeedTwo);
  TOnlineSession bea(service_->endpoint());
  bea.Join(ann.Room().code, "Bea");
  ASSERT_TRUE(WaitUntil([&] {
    bea.Poll();
    return bea.Room().state == RoomState::kWaiting;
  }, 20));
  EXPECT_EQ(errorAfter([&] { s.Join(ann.Room().code, "Cid"); }), kErrorRoomFull);
  // A move out of turn before the match has begun.
  bea.SendMove("drop 1 1");
  ASSERT_TRUE(WaitUntil([&] { return (bea.Poll() & kChangedError) != 0; }, 20));
  EXPECT_EQ(bea.LastError(), kErrorNotYourTurn);
  EXPECT_FALSE(bea.MovePending());
  // Leaving: at once here, and the seat is free again at the other's.
  bea.Leave();
  EXPECT_EQ(bea.Room().state, RoomState::kNone);
  EXPECT_EQ(bea.Room().code, "");
  ASSERT_TRUE(WaitUntil([&] {
    ann.Poll();
    return ann.Room().seats.size() == 2 && ann.Room().seats[1].kind == SeatKind::kEmpty;
  }, 20));
  // Bea's session, out of the room, tells nothing more of it.
  EXPECT_FALSE(WaitUntil([&] { return (bea.Poll() & (kChangedRoom | kChangedMoves)) != 0; }, 1));
  // A session ended right after its Leave still gives the seat back.
  auto cid = std::make_unique<TOnlineSession>(service_->endpoint());
  cid->Join(ann.Room().code, "Cid");
  ASSERT_TRUE(WaitUntil([&] {
    cid->Poll();
    return cid->Room().state == RoomState::kWaiting;
  }, 20));
  ASSERT_TRUE(WaitUntil([&] {
    ann.Poll();
    return ann.Room().seats[1].name == "Cid";
  }, 20));
  cid->Leave();
  cid.reset();
  ASSERT_TRUE(WaitUntil([&] {
    ann.Poll();
    return ann.Room().seats[1].kind == SeatKind::kEmpty;
  }, 20));

  // No service at all: the port of a service that has gone.
  const int port = service_->port();
  service_->Kill();
  TEndpoint gone;
  gone.host = "127.0.0.1";
  gone.port = port;
  TOnlineSession lost(gone);
  lost.Create(settings);
  ASSERT_TRUE(WaitUntil([&] {
    lost.Poll();
    return lost.Link().state == LinkState::kFailed;
  }, 20));
  EXPECT_EQ(lost.Link().reason, kErrorNoService);
  EXPECT_EQ(lost.LastError(), kErrorNoService);
  EXPECT_EQ(lost.Room().state, RoomState::kNone);
}

TEST_F(OnlineSession, DestroyedDuringALongPollItGoesAtOnce) {
  auto ann = std::make_unique<TOnlineSession>(service_->endpoint());
  TRoomSettings settings;
  settings.name = "Ann";
  ann->Create(settings);
  ASSERT_TRUE(WaitUntil([&] {
    ann->Poll();
    return ann->Room().state == RoomState::kWaiting && !ann->Busy();
  }, 20));
  // The poll that follows the first answer now waits at the service (20 s).
  EXPECT_FALSE(WaitUntil([&] { return ann->Poll() != 0; }, 1));
  const Clock::time_point begun = Clock::now();
  ann.reset();
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - begun).count(), 3.0);
}

// Latin-1 and UTF-8 both ways: the names the five languages' players type.
TEST(OnlineNames, ConvertBetweenLatin1AndUtf8) {
  EXPECT_EQ(Latin1ToUtf8("J\xF6rg"), "J\xC3\xB6rg");
  EXPECT_EQ(Latin1ToUtf8("\xC5\xE6\xFF"), "\xC3\x85\xC3\xA6\xC3\xBF");
  EXPECT_EQ(Utf8ToLatin1("J\xC3\xB6rg"), "J\xF6rg");
  EXPECT_EQ(Utf8ToLatin1("\xC3\x85\xC3\xA6\xC3\xBF"), "\xC5\xE6\xFF");
  for (int c = 1; c < 256; ++c) {
    const std::string one(1, static_cast<char>(c));
    EXPECT_EQ(Utf8ToLatin1(Latin1ToUtf8(one)), one) << c;
  }
  // Beyond Latin-1, or no UTF-8 at all: a question mark per character.
  EXPECT_EQ(Utf8ToLatin1("a\xE2\x82\xAC" "b"), "a?b");            // the euro sign
  EXPECT_EQ(Utf8ToLatin1("\xF0\x9F\x98\x80"), "?");               // an emoji
  EXPECT_EQ(Utf8ToLatin1("\xC0\xAF"), "?");                       // an overlong "/"
  EXPECT_EQ(Utf8ToLatin1("\xED\xA0\x80"), "?");                   // a surrogate
  EXPECT_EQ(Utf8ToLatin1("x\xC3"), "x?");                         // cut
  EXPECT_EQ(Utf8ToLatin1("\xFF\xFE"), "??");                      // no lead byte
}

// Where online play goes: the options file's "server" keys, read as for the
// hiscore requests.
TEST(OnlineEndpoint, FollowsTheOptionsFilesServerKeys) {
  char pattern[] = "/tmp/online-endpoint-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string path = std::string(pattern) + "/OPTIONS.INI";
  struct Case {
    const char* what;
    const char* ini;
    const char* host;
    int port;
    const char* proxyHost;
    int proxyPort;
  };
  const std::vector<Case> cases = {
      {"nothing set: the built-in host", "", QUARX_SHARED_SERVICE_HOST, 80, "", 0},
      {"host and port", "[server]\r\nhost=play.example.net:8123\r\n", "play.example.net", 8123,
       "", 0},
      {"through a proxy",
       "[server]\r\nhost=play.example.net\r\nproxy=cache.local\r\nport=3128\r\n",
       "play.example.net", 80, "cache.local", 3128},
      {"a proxy without a usable port goes direct", "[server]\r\nproxy=cache.local\r\nport=0\r\n",
       QUARX_SHARED_SERVICE_HOST, 80, "", 0},
      {"a host that is no host name is ignored", "[server]\r\nhost=a b\r\n",
       QUARX_SHARED_SERVICE_HOST, 80, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(c.ini, f);
    std::fclose(f);
    quarx::TSetup setup;
    setup.optionsPath = path.c_str();
    const TEndpoint e = EndpointFromOptions(setup);
    EXPECT_EQ(e.host, c.host);
    EXPECT_EQ(e.port, c.port);
    EXPECT_EQ(e.proxyHost, c.proxyHost);
    EXPECT_EQ(e.proxyPort, c.proxyPort);
  }
  std::filesystem::remove_all(pattern);
}

}  // namespace
