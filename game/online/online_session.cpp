// Online play: the session with the service's /play/v1 endpoints.
#include "game/online/online_session.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "game/data/hiscore_protocol.h"
#include "game/data/setup.h"
#include "runtime/core/ini.h"
#include "runtime/core/json.h"
#include "runtime/net/http_client.h"

namespace quarx::online {

int64_t ClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TEndpoint EndpointFromOptions(const TSetup& setup) {
  ServerKeys keys;
  if (!setup.optionsPath.empty()) {
    vxl::OpenIni(setup.optionsPath);
    keys.proxy = vxl::GetIni("server", "proxy", "NO_DATA");
    keys.port = vxl::GetIni("server", "port", "NO_DATA");
    keys.host = vxl::GetIni("server", "host", "NO_DATA");
    vxl::CloseIni();
  }
  const ServiceRoute direct = ServiceEndpoint(keys);
  TEndpoint endpoint;
  endpoint.host = std::string(direct.host.view());
  endpoint.port = direct.port;
  const ServiceRoute routed = RouteHiscoreRequest(keys, "/");
  if (routed.host.view() != direct.host.view() || routed.port != direct.port) {
    endpoint.proxyHost = std::string(routed.host.view());
    endpoint.proxyPort = routed.port;
  }
  return endpoint;
}

std::string Latin1ToUtf8(const std::string& latin1) {
  std::string out;
  out.reserve(latin1.size() * 2);
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToLatin1(const std::string& utf8) {
  std::string out;
  size_t i = 0;
  const size_t n = utf8.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    int length = 0;
    uint32_t code = 0;
    if (c < 0x80) {
      length = 1;
      code = c;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      code = c & 0x07;
    }
    bool valid = length > 0 && i + length <= n;
    for (int k = 1; valid && k < length; ++k) {
      const unsigned char d = static_cast<unsigned char>(utf8[i + k]);
      if ((d & 0xC0) != 0x80) {
        valid = false;
      } else {
        code = (code << 6) | (d & 0x3F);
      }
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid && (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) {
      valid = false;
    }
    if (!valid) {
      out += '?';
      ++i;
      // Skip the continuation bytes of the broken sequence as one character.
      while (i < n && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
      continue;
    }
    out += code <= 0xFF ? static_cast<char>(code) : '?';
    i += length;
  }
  return out;
}

namespace {

// A long-poll waits up to 25 s at the service; the request's own limit
// leaves room for a slow line beyond that.
constexpr int kPollTimeoutMs = 35000;
constexpr int kRequestTimeoutMs = 10000;
constexpr size_t kReplyLimit = 1 << 20;
// The pause before the next try after a failure: doubled from the first to
// the last.
constexpr int kFirstBackoffMs = 500;
constexpr int kLastBackoffMs = 8000;
// The service drops a seat silent this long: after it, trying on is no use.
constexpr int64_t kGiveUpMs = 180000;
// A move whose delivery fails is tried again for this long.
constexpr int64_t kMoveRetryMs = 60000;

const char* const kSystems[3] = {"original", "diagonal", "extended"};

int SystemIndex(const std::string& word) {
  for (int i = 0; i < 3; ++i) {
    if (word == kSystems[i]) return i;
  }
  return 0;
}

int64_t IntOf(const vxl::TJson* value, int64_t fallback = 0) {
  int64_t out = 0;
  if (value && value->Integer(INT64_MIN / 2, INT64_MAX / 2, out)) return out;
  return fallback;
}

bool BoolOf(const vxl::TJson* value, bool fallback) {
  return value && value->kind == vxl::TJson::kBool ? value->boolean : fallback;
}

std::string TextOf(const vxl::TJson* value) {
  return value && value->kind == vxl::TJson::kString ? value->text : std::string();
}

// The service's reason of a refusal, from {"error": "..."}.
std::string Reason(const std::string& body) {
  vxl::TJson json;
  std::string error;
  if (!vxl::ParseJson(body, json, error)) return "";
  return TextOf(json.Find("error"));
}

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

enum class Command { kCreate, kJoin, kList, kStart, kMove, kLeave };

// The Language.INI key for a refused or failed request.
std::string ErrorKey(Command command, const vxl::HttpResult& result, const std::string& reason) {
  if (result.status == 0) return kErrorNoService;
  const int status = result.status;
  if (status >= 500) return kErrorNoService;
  if (status == 429) return kErrorTooMany;
  if (status == 403) return kErrorWrongToken;
  if (status == 404) return Contains(reason, "room") ? kErrorRoomNotFound : kErrorFailed;
  if (status == 422) return kErrorIllegalMove;
  if (status == 400 && Contains(reason, "name")) return kErrorBadName;
  if (status == 409) {
    if (Contains(reason, "full")) return kErrorRoomFull;
    if (Contains(reason, "two seats")) return kErrorNeedTwo;
    if (command == Command::kMove) return kErrorNotYourTurn;
    if (Contains(reason, "not waiting") || Contains(reason, "already started")) {
      return kErrorNotWaiting;
    }
    if (Contains(reason, "left")) return kErrorWrongToken;
  }
  if (status >= 200 && status < 300) return kErrorBadReply;
  return kErrorFailed;
}

struct TTask {
  Command command = Command::kList;
  uint64_t generation = 0;  // the room the task belongs to
  std::string code;
  std::string token;
  std::string body;
  int number = 0;  // a move's number
};

bool ValidCode(const std::string& code) {
  if (code.size() != 6) return false;
  for (char c : code) {
    if (c < 'A' || c > 'Z') return false;
  }
  return true;
}

}  // namespace

struct TOnlineSession::TImpl {
  TEndpoint endpoint;
  vxl::HttpClient commands;
  vxl::HttpClient poller;

  // ---- the frame loop's copy ----
  TRoom room;
  std::vector<TOpenRoom> openRooms;
  std::deque<TRemoteMove> moves;
  TLink link;
  std::string error;
  std::string errorDetail;
  int64_t turnLeftMs = 0;
  int64_t turnSeenMs = 0;

  // ---- shared with the workers, under `mutex` ----
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::deque<TTask> tasks;
  bool commandRunning = false;
  bool movePending = false;
  int awaitNumber = -1;  // a move the service took, until the frame loop has it back
  int delivered = -1;    // the number of the last move handed to the frame loop
  // The room this session sits in: the generation changes with each
  // Create, Join and Leave, so that work for an earlier room is dropped.
  uint64_t generation = 0;
  std::string code;
  std::string token;
  int mySeat = 0;
  bool creator = false;
  int last = -1;          // the number of the last move received
  int64_t version = 0;    // the room's version as last received
  bool roomDone = false;  // over, and every move received
  // What changed since the frame loop last looked.
  int changed = 0;
  TRoom sharedRoom;
  bool haveRoom = false;
  int64_t sharedTurnLeftMs = 0;
  int64_t sharedTurnSeenMs = 0;
  std::deque<TRemoteMove> incoming;
  std::vector<TOpenRoom> sharedOpen;
  std::string sharedError;
  std::string sharedDetail;
  // The connection's state, from which the link is worked out.
  int64_t troubleSince = 0;  // the poll has failed since then (0: fine)
  std::string failure;       // given up, with this key
  bool everOk = false;
  TLink sharedLink;

  std::thread commandThread;
  std::thread pollThread;

  explicit TImpl(const TEndpoint& e)
      : endpoint(e),
        commands(e.host, e.port, e.proxyHost, e.proxyPort),
        poller(e.host, e.port, e.proxyHost, e.proxyPort) {}

  // ---- under the lock ----
  void UpdateLink() {
    TLink next;
    if (!failure.empty()) {
      next.state = LinkState::kFailed;
      next.reason = failure;
    } else if (troubleSince) {
      next.state = LinkState::kReconnecting;
      next.reason = kErrorNoService;
    } else if (commandRunning || !tasks.empty()) {
      next.state = LinkState::kWorking;
    } else if (everOk) {
      next.state = LinkState::kOk;
    }
    if (next.state != sharedLink.state || next.reason != sharedLink.reason) {
      next.sinceMs = next.state == LinkState::kReconnecting ? troubleSince : ClockMs();
      sharedLink = next;
      changed |= kChangedLink;
    }
  }

  void Refuse(const std::string& key, const std::string& detail) {
    sharedError = key;
    sharedDetail = detail;
    changed |= kChangedError;
  }

  // Takes the room a poll brought (the lock held).
  void TakeRoom(const vxl::TJson& json, int64_t receivedMs) {
    TRoom r;
    r.code = code;
    r.mySeat = mySeat;
    r.creator = creator;
    const std::string state = TextOf(json.Find("state"));
    r.state = state == "waiting"   ? RoomState::kWaiting
              : state == "playing" ? RoomState::kPlaying
              : state == "over"    ? RoomState::kOver
                                   : RoomState::kNone;
    if (const vxl::TJson* seats = json.Find("seats"); seats && seats->kind == vxl::TJson::kArray) {
      for (const vxl::TJson& s : seats->items) {
        TSeat seat;
        seat.seat = static_cast<int>(IntOf(s.Find("seat")));
        const std::string kind = TextOf(s.Find("kind"));
        seat.kind = kind == "human"      ? SeatKind::kHuman
                    : kind == "computer" ? SeatKind::kComputer
                                         : SeatKind::kEmpty;
        seat.name = Utf8ToLatin1(TextOf(s.Find("name")));
        seat.level = static_cast<int>(IntOf(s.Find("level")));
        seat.gone = BoolOf(s.Find("gone"), false);
        seat.wins = static_cast<int>(IntOf(s.Find("wins")));
        seat.score = static_cast<int>(IntOf(s.Find("score")));
        r.seats.push_back(seat);
      }
    }
    r.next = static_cast<int>(IntOf(json.Find("next")));
    r.winner = static_cast<int>(IntOf(json.Find("winner")));
    r.game = static_cast<int>(IntOf(json.Find("game")));
    r.count = static_cast<int>(IntOf(json.Find("count")));
    if (const vxl::TJson* f = json.Find("firsts"); f && f->kind == vxl::TJson::kArray) {
      for (const vxl::TJson& x : f->items) r.firsts.push_back(static_cast<int>(IntOf(&x)));
    }
    r.turnMs = static_cast<int>(IntOf(json.Find("turn_ms")));
    r.system = SystemIndex(TextOf(json.Find("system")));
    r.weapons = BoolOf(json.Find("weapons"), true);
    r.series = TextOf(json.Find("kind")) == "series";
    r.isPublic = BoolOf(json.Find("public"), false);
    r.version = IntOf(json.Find("version"));
    version = r.version;
    sharedTurnLeftMs = IntOf(json.Find("turn_left_ms"));
    sharedTurnSeenMs = receivedMs;
    // Moves beyond the last one received, in order; a gap ends the run (the
    // next poll asks again from the last one held).
    if (const vxl::TJson* list = json.Find("moves"); list && list->kind == vxl::TJson::kArray) {
      for (const vxl::TJson& m : list->items) {
        const int number = static_cast<int>(IntOf(m.Find("number"), -1));
        if (number <= last) continue;
        if (number != last + 1) break;
        TRemoteMove move;
        move.number = number;
        move.seat = static_cast<int>(IntOf(m.Find("seat")));
        move.words = TextOf(m.Find("move"));
        move.game = static_cast<int>(IntOf(m.Find("game")));
        incoming.push_back(move);
        last = number;
        changed |= kChangedMoves;
      }
    }
    roomDone = r.state == RoomState::kOver && last + 1 >= r.count;
    sharedRoom = std::move(r);
    haveRoom = true;
    changed |= kChangedRoom;
  }

  // Sits in no room any more (the lock held).
  void ForgetRoom() {
    ++generation;
    code.clear();
    token.clear();
    mySeat = 0;
    creator = false;
    last = -1;
    version = 0;
    roomDone = false;
    troubleSince = 0;
    incoming.clear();
    movePending = false;
    awaitNumber = -1;
    delivered = -1;
    // Drop queued moves and starts of the room left.
    for (auto it = tasks.begin(); it != tasks.end();) {
      if (it->command == Command::kMove || it->command == Command::kStart) {
        it = tasks.erase(it);
      } else {
        ++it;
      }
    }
    poller.Abort();
  }

  void Queue(TTask task) {
    std::lock_guard lock(mutex);
    if (stop) return;
    if (task.command == Command::kCreate || task.command == Command::kJoin) failure.clear();
    tasks.push_back(std::move(task));
    UpdateLink();
    wake.notify_all();
  }

  // ---- the command worker ----
  void CommandLoop() {
    std::unique_lock lock(mutex);
    while (true) {
      wake.wait(lock, [&] { return stop || !tasks.empty(); });
      if (stop) return;
      TTask task = std::move(tasks.front());
      tasks.pop_front();
      commandRunning = true;
      UpdateLink();
      lock.unlock();
      RunTask(task);
      lock.lock();
      commandRunning = false;
      UpdateLink();
      wake.notify_all();  // the destructor may wait for a last leave
    }
  }

  // Pauses the worker (the lock held) for `ms` or until stopped.
  void Pause(std::unique_lock<std::mutex>& lock, int ms) {
    wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stop; });
  }

  void RunTask(const TTask& task) {
    const std::string base = "/play/v1/rooms";
    vxl::HttpResult result;
    switch (task.command) {
      case Command::kCreate:
        result = commands.Post(base, task.body, kRequestTimeoutMs, kReplyLimit, false);
        break;
      case Command::kJoin:
        result = commands.Post(base + "/" + task.code + "/join", task.body, kRequestTimeoutMs,
                               kReplyLimit, false);
        break;
      case Command::kList:
        result = commands.Get(base + "?open=1", kRequestTimeoutMs, kReplyLimit);
        break;
      case Command::kStart:
        result = commands.Post(base + "/" + task.code + "/start", task.body, kRequestTimeoutMs,
                               kReplyLimit, true);
        break;
      case Command::kLeave:
        result = commands.Post(base + "/" + task.code + "/leave", task.body, kRequestTimeoutMs,
                               kReplyLimit, true);
        break;
      case Command::kMove:
        SendMoveTask(task);
        return;
    }
    vxl::TJson json;
    std::string parseError;
    const bool parsed = result.Ok() && vxl::ParseJson(result.body, json, parseError);
    std::lock_guard lock(mutex);
    if (stop) return;
    if (result.status == 0 || result.status >= 500) {
      // The service is out of reach: the session has nothing to go on with.
      if (task.command != Command::kLeave) {
        Refuse(kErrorNoService, result.error);
        if (task.command == Command::kCreate || task.command == Command::kJoin) {
          failure = kErrorNoService;
        }
      }
      UpdateLink();
      return;
    }
    everOk = true;
    if (!result.Ok() || !parsed) {
      const std::string reason = result.Ok() ? parseError : Reason(result.body);
      if (task.command == Command::kStart && result.status == 409 &&
          Contains(reason, "already started")) {
        return;  // a repeated start that had gone through: the poll shows the match
      }
      if (task.command != Command::kLeave) {
        Refuse(ErrorKey(task.command, result, reason), reason);
      }
      return;
    }
    switch (task.command) {
      case Command::kCreate:
      case Command::kJoin: {
        const std::string newCode =
            task.command == Command::kCreate ? TextOf(json.Find("code")) : task.code;
        const std::string newToken = TextOf(json.Find("token"));
        const int seat = static_cast<int>(IntOf(json.Find("seat")));
        if (!ValidCode(newCode) || newToken.empty() || seat < 1 || seat > 4) {
          Refuse(kErrorBadReply, "a room without code, token or seat");
          return;
        }
        if (task.generation != generation) {
          // Left (or went elsewhere) before the room was made: give the seat
          // back at once rather than leave it for the service to drop.
          TTask leave;
          leave.command = Command::kLeave;
          leave.code = newCode;
          leave.body = "{\"token\": " + vxl::JsonQuote(newToken) + "}";
          tasks.push_back(leave);
          return;
        }
        code = newCode;
        token = newToken;
        mySeat = seat;
        creator = task.command == Command::kCreate;
        last = -1;
        version = 0;
        roomDone = false;
        failure.clear();
        wake.notify_all();
        return;
      }
      case Command::kList: {
        sharedOpen.clear();
        if (const vxl::TJson* rooms = json.Find("rooms");
            rooms && rooms->kind == vxl::TJson::kArray) {
          for (const vxl::TJson& r : rooms->items) {
            TOpenRoom open;
            open.code = TextOf(r.Find("code"));
            open.seats = static_cast<int>(IntOf(r.Find("seats")));
            open.taken = static_cast<int>(IntOf(r.Find("taken")));
            open.system = SystemIndex(TextOf(r.Find("system")));
            open.weapons = BoolOf(r.Find("weapons"), true);
            open.series = TextOf(r.Find("kind")) == "series";
            if (const vxl::TJson* names = r.Find("names");
                names && names->kind == vxl::TJson::kArray) {
              for (const vxl::TJson& n : names->items) {
                open.names.push_back(Utf8ToLatin1(TextOf(&n)));
              }
            }
            if (ValidCode(open.code)) sharedOpen.push_back(std::move(open));
          }
        }
        changed |= kChangedList;
        return;
      }
      default:
        return;
    }
  }

  // A move goes until the service takes or refuses it; a failed delivery is
  // tried again with the same number, so it can never count twice.
  void SendMoveTask(const TTask& task) {
    const int64_t begun = ClockMs();
    int backoff = kFirstBackoffMs;
    bool resent = false;
    while (true) {
      // Resent here rather than inside the client, so that a refusal of the
      // resend is known to be one.
      const vxl::HttpResult result = commands.Post("/play/v1/rooms/" + task.code + "/moves",
                                                   task.body, kRequestTimeoutMs, kReplyLimit, false);
      std::unique_lock lock(mutex);
      if (stop || task.generation != generation) return;
      if (result.status != 0 && result.status < 500 && result.status != 429) {
        everOk = true;
        const std::string reason = result.Ok() ? std::string() : Reason(result.body);
        // A resend the service already has: the first try got through.
        if (result.Ok() || (resent && result.status == 409 && Contains(reason, "move number"))) {
          changed |= kChangedMoveSent;
          // Pending until the poll brings the move back, so that the room
          // read meanwhile (still this seat's turn) sends nothing twice.
          if (delivered < task.number) {
            awaitNumber = task.number;
          } else {
            movePending = false;
          }
          return;
        }
        movePending = false;
        Refuse(ErrorKey(Command::kMove, result, reason), reason);
        return;
      }
      if (ClockMs() - begun > kMoveRetryMs) {
        movePending = false;
        Refuse(kErrorNoService, result.error);
        return;
      }
      resent = result.status != 429;
      Pause(lock, backoff);
      if (stop || task.generation != generation) return;
      backoff = std::min(backoff * 2, kLastBackoffMs);
    }
  }

  // ---- the poll worker ----
  void PollLoop() {
    std::unique_lock lock(mutex);
    int backoff = kFirstBackoffMs;
    while (true) {
      wake.wait(lock, [&] { return stop || (!code.empty() && !roomDone && failure.empty()); });
      if (stop) return;
      // Any abort so far was for a room left before this point.
      if (poller.Aborted()) poller.ResetAbort();
      const uint64_t gen = generation;
      const std::string path = "/play/v1/rooms/" + code + "/moves?after=" + std::to_string(last) +
                               "&token=" + token + "&version=" + std::to_string(version);
      lock.unlock();
      const vxl::HttpResult result = poller.Get(path, kPollTimeoutMs, kReplyLimit);
      const int64_t received = ClockMs();
      vxl::TJson json;
      std::string parseError;
      const bool parsed = result.Ok() && vxl::ParseJson(result.body, json, parseError);
      lock.lock();
      if (stop) return;
      if (gen != generation) continue;
      if (parsed) {
        everOk = true;
        troubleSince = 0;
        backoff = kFirstBackoffMs;
        TakeRoom(json, received);
        UpdateLink();
        continue;
      }
      if (result.status == 404 || result.status == 403 || result.status == 400 ||
          (result.Ok() && !parsed)) {
        // The room is gone, or the service no longer knows the seat: no
        // amount of trying again helps.
        const std::string reason = result.Ok() ? parseError : Reason(result.body);
        const std::string key = result.Ok() ? std::string(kErrorBadReply)
                                            : ErrorKey(Command::kJoin, result, reason);
        Refuse(key, reason);
        failure = key;
        troubleSince = 0;
        UpdateLink();
        continue;
      }
      if (result.status == 429) {
        Pause(lock, 1000);
        continue;
      }
      // Cut off, timed out or a service in trouble: try again, waiting longer
      // each time, and ask from the last move held.
      if (!troubleSince) troubleSince = received;
      if (received - troubleSince > kGiveUpMs) {
        failure = kErrorNoService;
        Refuse(kErrorNoService, result.error);
        troubleSince = 0;
      }
      UpdateLink();
      Pause(lock, backoff);
      backoff = std::min(backoff * 2, kLastBackoffMs);
    }
  }
};

TOnlineSession::TOnlineSession(const TEndpoint& endpoint)
    : impl_(std::make_unique<TImpl>(endpoint)) {
  impl_->commandThread = std::thread([this] { impl_->CommandLoop(); });
  impl_->pollThread = std::thread([this] { impl_->PollLoop(); });
}

TOnlineSession::~TOnlineSession() {
  {
    std::unique_lock lock(impl_->mutex);
    // A seat given up just before (Leave, then the end of the session) is
    // still told to the service, for a second at most; nothing else waits.
    impl_->poller.Abort();
    for (auto it = impl_->tasks.begin(); it != impl_->tasks.end();) {
      it = it->command == Command::kLeave ? it + 1 : impl_->tasks.erase(it);
    }
    impl_->wake.wait_for(lock, std::chrono::milliseconds(1000),
                         [&] { return impl_->tasks.empty() && !impl_->commandRunning; });
    impl_->stop = true;
    impl_->commands.Abort();
    impl_->poller.Abort();
    impl_->wake.notify_all();
  }
  if (impl_->commandThread.joinable()) impl_->commandThread.join();
  if (impl_->pollThread.joinable()) impl_->pollThread.join();
}

namespace {

// A name the service takes: one to five characters, none of them a control.
bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 5) return false;
  for (unsigned char c : name) {
    if (c < 32 || c == 127) return false;
  }
  return true;
}

}  // namespace

void TOnlineSession::Create(const TRoomSettings& settings) {
  TImpl& d = *impl_;
  if (!ValidName(settings.name)) {
    std::lock_guard lock(d.mutex);
    d.Refuse(kErrorBadName, "");
    return;
  }
  const int system = settings.system >= 0 && settings.system <= 2 ? settings.system : 0;
  std::string body = "{\"seats\": " + std::to_string(settings.seats) + ", \"system\": \"" +
                     kSystems[system] + "\", \"weapons\": " +
                     (settings.weapons ? "true" : "false") + ", \"kind\": \"" +
                     (settings.series ? "series" : "single") + "\", \"public\": " +
                     (settings.isPublic ? "true" : "false") +
                     ", \"name\": " + vxl::JsonQuote(Latin1ToUtf8(settings.name));
  if (settings.turnSeconds > 0) body += ", \"turn_s\": " + std::to_string(settings.turnSeconds);
  body += "}";
  Leave();
  TTask task;
  task.command = Command::kCreate;
  task.body = std::move(body);
  {
    std::lock_guard lock(d.mutex);
    task.generation = d.generation;
  }
  d.room = TRoom();
  d.Queue(std::move(task));
}

void TOnlineSession::Join(const std::string& code, const std::string& name) {
  TImpl& d = *impl_;
  std::string upper;
  for (char c : code) {
    if (c == ' ' || c == '-') continue;  // "ABC DEF" as read aloud
    upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (!ValidCode(upper) || !ValidName(name)) {
    std::lock_guard lock(d.mutex);
    d.Refuse(ValidCode(upper) ? kErrorBadName : kErrorBadCode, "");
    return;
  }
  Leave();
  TTask task;
  task.command = Command::kJoin;
  task.code = upper;
  task.body = "{\"name\": " + vxl::JsonQuote(Latin1ToUtf8(name)) + "}";
  {
    std::lock_guard lock(d.mutex);
    task.generation = d.generation;
  }
  d.room = TRoom();
  d.Queue(std::move(task));
}

void TOnlineSession::ListOpen() {
  TTask task;
  task.command = Command::kList;
  impl_->Queue(std::move(task));
}

void TOnlineSession::Start(const std::vector<TComputerSeat>& computers) {
  TImpl& d = *impl_;
  TTask task;
  task.command = Command::kStart;
  {
    std::lock_guard lock(d.mutex);
    if (d.code.empty()) {
      d.Refuse(kErrorRoomNotFound, "in no room");
      return;
    }
    task.generation = d.generation;
    task.code = d.code;
    task.token = d.token;
  }
  std::string list;
  for (const TComputerSeat& c : computers) {
    if (!list.empty()) list += ", ";
    list += "{\"seat\": " + std::to_string(c.seat) + ", \"level\": " + std::to_string(c.level) + "}";
  }
  task.body = "{\"token\": " + vxl::JsonQuote(task.token) + ", \"computers\": [" + list + "]}";
  d.Queue(std::move(task));
}

void TOnlineSession::SendMove(const std::string& words) {
  TImpl& d = *impl_;
  TTask task;
  task.command = Command::kMove;
  {
    std::lock_guard lock(d.mutex);
    if (d.movePending) return;
    if (d.code.empty()) {
      d.Refuse(kErrorRoomNotFound, "in no room");
      return;
    }
    d.movePending = true;
    task.generation = d.generation;
    task.code = d.code;
    task.token = d.token;
    // The move answers every move received so far.
    task.number = d.last + 1;
  }
  task.body = "{\"token\": " + vxl::JsonQuote(task.token) +
              ", \"number\": " + std::to_string(task.number) +
              ", \"move\": " + vxl::JsonQuote(words) + "}";
  d.Queue(std::move(task));
}

void TOnlineSession::Leave() {
  TImpl& d = *impl_;
  TTask task;
  {
    std::lock_guard lock(d.mutex);
    const bool seated = !d.code.empty();
    task.command = Command::kLeave;
    task.code = d.code;
    task.body = "{\"token\": " + vxl::JsonQuote(d.token) + "}";
    d.ForgetRoom();
    d.haveRoom = false;
    d.failure.clear();
    d.UpdateLink();
    if (seated) {
      d.tasks.push_back(std::move(task));
      d.wake.notify_all();
    }
  }
  d.room = TRoom();
  d.moves.clear();
  d.turnLeftMs = 0;
}

int TOnlineSession::Poll() {
  TImpl& d = *impl_;
  std::lock_guard lock(d.mutex);
  const int changed = d.changed;
  d.changed = 0;
  if (changed & kChangedRoom) {
    if (d.haveRoom) d.room = d.sharedRoom;
    d.turnLeftMs = d.sharedTurnLeftMs;
    d.turnSeenMs = d.sharedTurnSeenMs;
  }
  if (changed & kChangedMoves) {
    while (!d.incoming.empty()) {
      d.delivered = d.incoming.front().number;
      d.moves.push_back(std::move(d.incoming.front()));
      d.incoming.pop_front();
    }
  }
  // A move of this seat's that the service took stays pending until it is
  // here: until then the room the screen holds still says it is this
  // seat's turn.
  if (d.awaitNumber >= 0 && d.delivered >= d.awaitNumber) {
    d.awaitNumber = -1;
    d.movePending = false;
  }
  if (changed & kChangedList) d.openRooms = d.sharedOpen;
  if (changed & kChangedLink) d.link = d.sharedLink;
  if (changed & kChangedError) {
    d.error = d.sharedError;
    d.errorDetail = d.sharedDetail;
  }
  return changed;
}

const TRoom& TOnlineSession::Room() const { return impl_->room; }
const std::vector<TOpenRoom>& TOnlineSession::OpenRooms() const { return impl_->openRooms; }

bool TOnlineSession::TakeMove(TRemoteMove* move) {
  if (impl_->moves.empty()) return false;
  if (move) *move = impl_->moves.front();
  impl_->moves.pop_front();
  return true;
}

int TOnlineSession::TurnLeftMs() const {
  if (impl_->room.state != RoomState::kPlaying || impl_->turnLeftMs <= 0) return 0;
  const int64_t left = impl_->turnLeftMs - (ClockMs() - impl_->turnSeenMs);
  return left > 0 ? static_cast<int>(left) : 0;
}

const TLink& TOnlineSession::Link() const { return impl_->link; }
const std::string& TOnlineSession::LastError() const { return impl_->error; }
const std::string& TOnlineSession::LastErrorDetail() const { return impl_->errorDetail; }

void TOnlineSession::ClearError() {
  impl_->error.clear();
  impl_->errorDetail.clear();
}

bool TOnlineSession::MovePending() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->movePending;
}

bool TOnlineSession::Busy() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->commandRunning || !impl_->tasks.empty();
}

}  // namespace quarx::online
