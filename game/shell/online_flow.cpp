// The online path: the session with the service driven frame by frame behind
// the lobby, the waiting room and the play screen. The network never holds a
// frame up: the session works on its own thread and is polled once a frame.
#include "game/shell/online_flow.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "game/data/localisation.h"
#include "game/data/media_access.h"
#include "game/online/online_session.h"
#include "game/play/online_dialogs.h"
#include "game/play/online_turns.h"
#include "game/play/play_match.h"
#include "game/play/player.h"
#include "game/play/results.h"
#include "game/shell/game.h"
#include "game/shell/match_flow.h"
#include "game/ui/frame_timer.h"
#include "game/ui/pointer.h"
#include "runtime/app/app.h"
#include "runtime/core/text.h"
#include "runtime/input/input.h"

namespace quarx {

namespace {

using online::TOnlineSession;

void Log(const std::string& line) {
  std::printf("online: %s\n", line.c_str());
  std::fflush(stdout);
}

// The end of a lobby or waiting-room frame: the pointer, the show, the
// pointer's update and the timer's tick.
void FinishFrame(TGame& game) {
  DrawPointer(game.pointer);
  vxl::ShowScreen();
  UpdatePointer(game.pointer);
  TickFrameTimer(FrameTimer());
}

// The name this machine plays under: the first stored name.
std::string MyName(TGame& game) {
  const vxl::StringValue name = StoredPlayerName(game.setup, 0);
  return std::string(name.c_str());
}

// The service's address as the session dials it, for "cannot be reached".
std::string AddressOf(const online::TEndpoint& endpoint) {
  std::string address = endpoint.host + ":" + std::to_string(endpoint.port);
  if (!endpoint.proxyHost.empty()) {
    address += " via " + endpoint.proxyHost + ":" + std::to_string(endpoint.proxyPort);
  }
  return address;
}

vxl::StringValue LinkText(TGame& game, const TOnlineSession& session,
                          const std::string& address) {
  const online::TLink& link = session.Link();
  switch (link.state) {
    case online::LinkState::kWorking:
      return Localise(game, "{{onlineconnecting}}");
    case online::LinkState::kReconnecting:
      return Localise(game, "{{onlinereconnecting}}");
    case online::LinkState::kFailed:
      return LobbyProblemText(game.localisation,
                              link.reason.empty() ? online::kErrorNoService : link.reason,
                              address);
    default:
      return vxl::StringValue();
  }
}

std::vector<WaitingSeat> SeatsOf(const online::TRoom& room) {
  std::vector<WaitingSeat> seats;
  for (const online::TSeat& s : room.seats) {
    WaitingSeat w;
    w.seat = s.seat;
    w.kind = s.kind == online::SeatKind::kHuman ? 1 : s.kind == online::SeatKind::kComputer ? 2 : 0;
    w.level = s.level;
    w.name = s.name;
    w.mine = s.seat == room.mySeat;
    w.gone = s.gone;
    seats.push_back(w);
  }
  return seats;
}

// The play screen's view of the session.
class TSessionTurns : public TOnlineTurns {
 public:
  TSessionTurns(TOnlineSession& session, TGame& game) : session_(session), game_(game) {
    for (const online::TSeat& s : session_.Room().seats) gone_.push_back(s.gone);
  }
  void Poll() override {
    const int changed = session_.Poll();
    if (changed & online::kChangedError) {
      const std::string key = session_.LastError();
      Log("refused " + key + " " + session_.LastErrorDetail());
      if (sent_) refused_ = true;
      sent_ = false;
      if (!key.empty()) notice_ = Localise(game_, key.c_str());
      session_.ClearError();
    }
    if (changed & online::kChangedMoveSent) sent_ = false;
    if (changed & online::kChangedRoom) {
      // A seat that left (or was dropped) since the last word: say so once.
      const online::TRoom& room = session_.Room();
      for (size_t i = 0; i < room.seats.size(); ++i) {
        const bool was = i < gone_.size() && gone_[i];
        if (room.seats[i].gone && !was) {
          vxl::StringValue text = Localise(game_, "{{onlineseatleft}}");
          const int at = vxl::FindText(text, "%1");
          if (at >= 0) {
            text = vxl::Mid(text, 0, at) + room.seats[i].name.c_str() + vxl::Mid(text, at + 2, -1);
          }
          notice_ = text;
        }
      }
      gone_.assign(room.seats.size(), false);
      for (size_t i = 0; i < room.seats.size(); ++i) gone_[i] = room.seats[i].gone;
    }
    const bool reconnecting = Reconnecting();
    if (reconnecting != wasReconnecting_) {
      Log(reconnecting ? "reconnecting" : "connected");
      wasReconnecting_ = reconnecting;
    }
  }
  bool LocalSeat(int seat) const override { return seat == session_.Room().mySeat; }
  int FirstSeat(int game) const override {
    const std::vector<int>& firsts = session_.Room().firsts;
    return game >= 0 && game < static_cast<int>(firsts.size()) ? firsts[game] : 0;
  }
  bool NextMove(OnlineMove* move) override {
    online::TRemoteMove m;
    if (!session_.TakeMove(&m)) return false;
    move->number = m.number;
    move->seat = m.seat;
    move->words = m.words;
    move->game = m.game;
    return true;
  }
  bool Send(const std::string& words) override {
    if (session_.MovePending()) return false;
    session_.SendMove(words);
    sent_ = true;
    refused_ = false;
    return true;
  }
  bool SendRefused() override {
    const bool refused = refused_;
    refused_ = false;
    return refused;
  }
  int TurnLeftMs() const override {
    if (session_.Room().state != online::RoomState::kPlaying) return -1;
    return session_.TurnLeftMs();
  }
  bool Reconnecting() const override {
    return session_.Link().state == online::LinkState::kReconnecting;
  }
  vxl::StringValue TakeNotice() override {
    vxl::StringValue notice = notice_;
    notice_ = vxl::StringValue();
    return notice;
  }
  void Leave() override { session_.Leave(); }

 private:
  TOnlineSession& session_;
  TGame& game_;
  std::vector<bool> gone_;
  vxl::StringValue notice_;
  bool sent_ = false;
  bool refused_ = false;
  bool wasReconnecting_ = false;
};

enum class Step { kBack, kWaiting, kPlaying, kLobby };

// The session while the online path runs. The window's close button (or
// Alt+F4) ends the program from inside a frame, past every destructor on the
// way: the end hook gives the seat up then, so the others in the room are
// told at once instead of sitting through this seat's turn clocks until the
// service drops it. The session's end waits up to a second for that Leave.
std::unique_ptr<TOnlineSession> g_liveSession;

void LeaveAtEnd() {
  if (!g_liveSession) return;
  const online::RoomState state = g_liveSession->Room().state;
  if (state == online::RoomState::kWaiting || state == online::RoomState::kPlaying) {
    Log("left at the end");
  }
  g_liveSession->Leave();  // nothing to send without a seat
  g_liveSession.reset();
}

// The lobby until a room is entered (kWaiting) or the player goes back.
Step RunLobby(TGame& game, TOnlineSession& session, int mode, const std::string& address) {
  TOnlineLobby lobby;
  LoadLobbyTexts(lobby, game.localisation);
  LobbySettings defaults;
  defaults.system = game.options.movementSystem;
  defaults.weapons = game.options.allowWeaponry != 0;
  defaults.series = mode == kModeSeries;
  OpenLobby(lobby, game.setup, defaults);
  SetPointerSprite(game.pointer, SlotOf(game.setup, kSpriteGeneralPointer), -1);
  ResetPointer(game.pointer, -1, -1, 1);
  TickFrameTimer(FrameTimer());
  vxl::KeyPressed(vxl::kKeyEscape);
  for (;;) {
    const int changed = session.Poll();
    if (changed & online::kChangedList) {
      const std::vector<LobbyRoom>& rooms = session.OpenRooms();
      SetLobbyRooms(lobby, rooms);
      Log("rooms " + std::to_string(rooms.size()));
    }
    if (changed & (online::kChangedLink | online::kChangedError)) {
      vxl::StringValue status = LinkText(game, session, address);
      if (!session.LastError().empty()) {
        Log("refused " + session.LastError() + " " + session.LastErrorDetail());
        status = LobbyProblemText(game.localisation, session.LastError(), address);
        session.ClearError();
      }
      SetLobbyStatus(status);
    }
    if (session.Room().state == online::RoomState::kWaiting ||
        session.Room().state == online::RoomState::kPlaying) {
      CloseLobby();
      return Step::kWaiting;
    }
    const LobbyChoice choice = LobbyFrame(lobby, game.setup);
    FinishFrame(game);
    if (vxl::KeyPressed(vxl::kKeyEscape) != 0 || choice == LobbyChoice::kBack) {
      CloseLobby();
      return Step::kBack;
    }
    if (choice == LobbyChoice::kCreate) {
      const LobbySettings chosen = LobbySettingsChosen();
      online::TRoomSettings settings;
      settings.seats = chosen.seats;
      settings.system = chosen.system;
      settings.weapons = chosen.weapons;
      settings.series = chosen.series;
      settings.isPublic = chosen.isPublic;
      settings.name = MyName(game);
      session.Create(settings);
      SetLobbyStatus(Localise(game, "{{onlineconnecting}}"));
      Log("create");
    } else if (choice == LobbyChoice::kJoin || choice == LobbyChoice::kJoinListed) {
      const std::string code =
          choice == LobbyChoice::kJoin ? LobbyCodeTyped() : LobbyRoomPicked(lobby);
      const std::string problem = LobbyJoinProblem(choice, code);
      if (!problem.empty()) {
        SetLobbyStatus(Localise(game, problem.c_str()));
      } else {
        session.Join(code, MyName(game));
        SetLobbyStatus(Localise(game, "{{onlineconnecting}}"));
        Log("join " + code);
      }
    } else if (choice == LobbyChoice::kRefresh) {
      // Until the answer comes the list says nothing: a failed refresh must
      // not leave "no room is waiting" above "cannot be reached".
      ClearLobbyRooms(lobby);
      SetLobbyStatus(vxl::StringValue());
      session.ListOpen();
    }
  }
}

// The waiting room until the match begins (kPlaying) or the seat is left
// (kLobby).
Step RunWaitingRoom(TGame& game, TOnlineSession& session, const std::string& address) {
  TWaitingRoom room;
  LoadWaitingTexts(room, game.localisation);
  const online::TRoom& r = session.Room();
  OpenWaitingRoom(room, game.setup, r.code, r.creator);
  SetWaitingSeats(room, game.setup, SeatsOf(r));
  Log("room " + r.code + " seat " + std::to_string(r.mySeat));
  ResetPointer(game.pointer, -1, -1, 1);
  TickFrameTimer(FrameTimer());
  for (;;) {
    const int changed = session.Poll();
    if (changed & online::kChangedRoom) {
      SetWaitingSeats(room, game.setup, SeatsOf(session.Room()));
      int taken = 0;
      for (const online::TSeat& s : session.Room().seats) {
        if (s.kind != online::SeatKind::kEmpty) ++taken;
      }
      Log("seats taken " + std::to_string(taken));
    }
    if (changed & (online::kChangedError | online::kChangedLink)) {
      vxl::StringValue status = LinkText(game, session, address);
      if (!session.LastError().empty()) {
        Log("refused " + session.LastError() + " " + session.LastErrorDetail());
        status = LobbyProblemText(game.localisation, session.LastError(), address);
        session.ClearError();
      }
      if (status.length() == 0 && !room.creator) status = room.waitText;
      room.statusItem.text = status;
      MeasureTextItem(game.setup, room.statusItem);
      room.statusItem.x = (room.screenWidth - room.statusItem.width) / 2;
    }
    if (session.Room().state == online::RoomState::kPlaying) {
      CloseWaitingRoom();
      return Step::kPlaying;
    }
    if (session.Room().state == online::RoomState::kNone) {
      // The room is gone (expired, or this seat was dropped).
      CloseWaitingRoom();
      return Step::kLobby;
    }
    const WaitingChoice choice = WaitingRoomFrame(room, game.setup, game.pointer);
    FinishFrame(game);
    if (choice == WaitingChoice::kLeave) {
      session.Leave();
      CloseWaitingRoom();
      Log("left");
      return Step::kLobby;
    }
    if (choice == WaitingChoice::kStart) {
      std::vector<online::TComputerSeat> computers;
      for (const WaitingSeat& seat : room.seats) {
        const int fill = room.fill[std::clamp(seat.seat, 1, 4) - 1];
        if (seat.kind == 0 && fill > 0) computers.push_back({seat.seat, fill});
      }
      session.Start(computers);
      Log("start");
    }
  }
}

// The match on the play screen, then the podium.
void RunRoomMatch(TGame& game, TOnlineSession& session) {
  const online::TRoom& room = session.Room();
  const int mode = room.series ? kModeSeries : kModeSingle;
  // The room's rules for this match; the options file's own stay as they were.
  const TUserOptions kept = game.options;
  game.options.movementSystem = room.system;
  game.options.allowWeaponry = room.weapons ? 1 : 0;

  game.players = vxl::ArrayValue<TPlayer>();
  for (const online::TSeat& s : room.seats) {
    if (s.kind == online::SeatKind::kEmpty) continue;
    const int index = game.players.Count();
    game.players.Push(CreatePlayer(game.setup, s.seat, index, vxl::StringValue(s.name.c_str())));
    // The service plays its computers; the mark keeps their results off the
    // hiscore tables, as a computer's at this machine.
    game.players[index].computer = s.kind == online::SeatKind::kComputer ? s.level : 0;
  }
  Log("match " + room.code + " players " + std::to_string(game.players.Count()));
  PrepareMatch(game, mode);
  TSessionTurns turns(session, game);
  const int result = PlayOnlineMatch(MatchRecordsOf(game), mode, turns);
  game.options = kept;
  Log(result == kMatchPlayed ? "match over" : "match left");
  // The service has entered the results in the internet tables: the podium
  // and the local table only.
  ResultsRecords records = ResultsRecordsOf(game);
  records.refereed = true;
  FinishMatch(game, mode, result,
              [](TPodium&, TGame&, int) {});  // the podium follows with the refereed records
  if (result == kMatchPlayed) ShowResults(game.podium, records, mode);
}

}  // namespace

void RunOnline(TGame& game, int mode) {
  // The match goes on at the other machines whatever this window does, so
  // the frame loop does not pause when the window loses the focus.
  vxl::SetAutoPauseFlag(0);
  const online::TEndpoint endpoint = online::EndpointFromOptions(game.setup);
  const std::string address = AddressOf(endpoint);
  g_liveSession = std::make_unique<TOnlineSession>(endpoint);
  vxl::AddEndHook(LeaveAtEnd);
  TOnlineSession& session = *g_liveSession;
  Step step = Step::kLobby;
  while (step != Step::kBack) {
    if (step == Step::kLobby) step = RunLobby(game, session, mode, address);
    if (step == Step::kWaiting) step = RunWaitingRoom(game, session, address);
    if (step == Step::kPlaying) {
      RunRoomMatch(game, session);
      step = Step::kBack;
    }
  }
  g_liveSession.reset();
  vxl::SetAutoPauseFlag(1);
}

}  // namespace quarx
