// Online play, the game's side: one session with the hiscore service's
// /play/v1 endpoints (the lobby and referee of matches whose seats sit at
// different computers).
//
// Nothing here ever blocks the frame loop. Every call that talks to the
// service only queues the request for the session's worker thread and
// returns at once; the screen calls Poll() once a frame, which takes over
// what the worker has done, and then reads the room, the public list, the
// moves and the connection's state from the session.
//
// While the session sits in a room it keeps one long-poll running
// (GET .../moves?after=n&version=v), so moves and room changes arrive as soon
// as the service stores them. A dropped connection is reopened with a
// growing pause (0.5 s, 1 s, 2 s ... at most 8 s) and the poll asks again
// with the last move number it holds, so nothing is lost and nothing is
// given twice. A move is sent with its number (its index in the room's
// list), so a resend after a cut connection can never be applied twice: the
// service's "that number is taken" answer to a resend means it arrived.
//
// Texts (names) are Latin-1 on this side, as every text of the game is; the
// session converts them to and from the service's UTF-8. A name is one to
// five characters.
//
// Where the service is: the options file's read-only "server" keys, as for
// the internet hiscores (hiscore_protocol.h): "host" (host or host:port) or
// the built-in host on port 80, through the HTTP proxy of "proxy"/"port"
// when one is set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quarx {
struct TSetup;
}

namespace quarx::online {

// ---- what the screens read --------------------------------------------------------------

enum class RoomState { kNone, kWaiting, kPlaying, kOver };  // kNone: in no room

enum class SeatKind { kEmpty, kHuman, kComputer };

struct TSeat {
  int seat = 0;  // 1 ... 4
  SeatKind kind = SeatKind::kEmpty;
  std::string name;   // Latin-1; empty for an empty seat
  int level = 0;      // a computer's strength 1-3, else 0
  bool gone = false;  // left, or silent so long the service dropped it
  int wins = 0;       // games won in this match
  int score = 0;      // the match score so far
};

// The room as the service last described it.
struct TRoom {
  std::string code;  // six capital letters; empty while in no room
  int mySeat = 0;    // 1 ... 4, 0 while in no room
  bool creator = false;  // this session created the room (it may Start)
  RoomState state = RoomState::kNone;
  std::vector<TSeat> seats;  // every seat of the room, in seat order
  int next = 0;          // the seat to move, 0 when none (waiting, over)
  int winner = 0;        // the match's winner once over, else 0
  int game = 0;          // the game of the match being played (0 first)
  int count = 0;         // moves the room's list holds (as last seen)
  std::vector<int> firsts;  // who moved first in each game, by seat
  int turnMs = 0;           // the room's turn limit
  int system = 0;           // 0 original, 1 diagonal, 2 extended
  bool weapons = true;
  bool series = false;      // first to three, else a single game
  bool isPublic = false;
  int64_t version = 0;      // the service's change counter of the room
};

// A public room that waits for players.
struct TOpenRoom {
  std::string code;
  int seats = 0;  // 2-4
  int taken = 0;
  int system = 0;
  bool weapons = true;
  bool series = false;
  std::vector<std::string> names;  // Latin-1, the taken seats' names
};

// One move of the room's list.
struct TRemoteMove {
  int number = 0;     // its index in the list, 0 first
  int seat = 0;       // who made it (1 ... 4; a computer's, a skipped turn's too)
  std::string words;  // "drop C R", "use W C R" or "skip" (quarx-replay's words)
  int game = 0;       // the game of the match it belongs to
};

enum class LinkState {
  kIdle,          // nothing asked yet, or left the room
  kOk,            // the last exchange went through
  kWorking,       // a request (other than the waiting poll) is on its way
  kReconnecting,  // the connection dropped; trying again (since `sinceMs`)
  kFailed,        // given up: `reason` says why; a new call starts afresh
};

struct TLink {
  LinkState state = LinkState::kIdle;
  int64_t sinceMs = 0;  // ClockMs() when this state began
  std::string reason;   // a Language.INI key ("{{onlinenoservice}}"), or empty
};

// The error keys (Language.INI) LastError() and TLink::reason give:
//   {{onlinenoservice}}    the service cannot be reached (name, refused, time-out)
//   {{onlinebadreply}}     the service answered something unreadable
//   {{onlineroomnotfound}} no room with that code (or it expired)
//   {{onlineroomfull}}     every seat of the room is taken
//   {{onlinenotwaiting}}   the room's match has begun or ended: no joining, no start
//   {{onlinebadname}}      the name is not 1-5 characters the service takes
//   {{onlinebadcode}}      the code is not six letters
//   {{onlinetoomany}}      too many rooms or requests from here; try later
//   {{onlineneedtwo}}      a start needs at least two taken seats
//   {{onlinenotyourturn}}  a move out of turn (or the match is over)
//   {{onlineillegalmove}}  the rules refuse the move
//   {{onlinewrongtoken}}   the service no longer knows this seat
//   {{onlinefailed}}       any other refusal
constexpr const char kErrorNoService[] = "{{onlinenoservice}}";
constexpr const char kErrorBadReply[] = "{{onlinebadreply}}";
constexpr const char kErrorRoomNotFound[] = "{{onlineroomnotfound}}";
constexpr const char kErrorRoomFull[] = "{{onlineroomfull}}";
constexpr const char kErrorNotWaiting[] = "{{onlinenotwaiting}}";
constexpr const char kErrorBadName[] = "{{onlinebadname}}";
constexpr const char kErrorBadCode[] = "{{onlinebadcode}}";
constexpr const char kErrorTooMany[] = "{{onlinetoomany}}";
constexpr const char kErrorNeedTwo[] = "{{onlineneedtwo}}";
constexpr const char kErrorNotYourTurn[] = "{{onlinenotyourturn}}";
constexpr const char kErrorIllegalMove[] = "{{onlineillegalmove}}";
constexpr const char kErrorWrongToken[] = "{{onlinewrongtoken}}";
constexpr const char kErrorFailed[] = "{{onlinefailed}}";

// What Poll() reports as changed (bits).
enum : int {
  kChangedRoom = 1,    // Room() is new (seats, state, next, clock ...)
  kChangedMoves = 2,   // TakeMove() has moves waiting
  kChangedList = 4,    // OpenRooms() is new
  kChangedLink = 8,    // Link() is new
  kChangedError = 16,  // a request was refused: LastError()
  kChangedMoveSent = 32,  // the service took this seat's move (SendMove)
};

// ---- the session ------------------------------------------------------------------------

// A room to create: the settings of the options dialog's game tab.
struct TRoomSettings {
  int seats = 2;           // 2-4
  int system = 0;          // 0 original, 1 diagonal, 2 extended
  bool weapons = true;
  bool series = false;     // first to three, else a single game
  bool isPublic = false;   // listed for anyone, else only by code
  std::string name;        // the creator's name, Latin-1, 1-5 characters
  int turnSeconds = 0;     // the turn limit; 0 leaves the service's default
};

// A seat given to a computer at the start.
struct TComputerSeat {
  int seat = 0;   // 2-4, an empty seat
  int level = 1;  // 1 easy, 2 medium, 3 hard
};

// Where the session connects: the service's host and port, and the HTTP
// proxy's when one is set (then proxyHost is not empty).
struct TEndpoint {
  std::string host;
  int port = 80;
  std::string proxyHost;
  int proxyPort = 0;
};

// Where the options file's "server" keys send online play (as the hiscore
// requests go).
TEndpoint EndpointFromOptions(const TSetup& setup);

// The session's clock in milliseconds (a steady clock; only differences mean
// anything).
int64_t ClockMs();

class TOnlineSession {
 public:
  // Starts the workers; nothing is sent until a call asks.
  explicit TOnlineSession(const TEndpoint& endpoint);
  // Stops the workers within about a second whatever they are doing (a
  // waiting long-poll is cut at once). A Leave() just before still reaches
  // the service if it can within that second; without one the seat stays
  // until the service drops it.
  ~TOnlineSession();
  TOnlineSession(const TOnlineSession&) = delete;
  TOnlineSession& operator=(const TOnlineSession&) = delete;

  // ---- requests (each queues work and returns at once) ----
  // Creates a room and takes seat 1 in it; the room then waits for players.
  void Create(const TRoomSettings& settings);
  // Takes a seat in the room `code` (six letters; lower case is accepted)
  // under `name` (Latin-1).
  void Join(const std::string& code, const std::string& name);
  // Asks for the public rooms waiting for players (OpenRooms() once done).
  // Needs no room.
  void ListOpen();
  // The creator starts the match, giving the listed empty seats to computers.
  void Start(const std::vector<TComputerSeat>& computers);
  // Sends this seat's move ("drop C R", "use W C R", "skip") as the next move
  // of the room's list (its number: the moves received so far). The service
  // taking it is kChangedMoveSent, a refusal kChangedError. MovePending() is
  // true, and a second SendMove ignored, until it is refused or has come
  // back through TakeMove like any move.
  void SendMove(const std::string& words);
  // Gives up the seat and leaves the room (the long-poll stops). The room
  // becomes kNone at once; the request itself goes on in the background.
  void Leave();

  // ---- each frame ----
  // Takes over what the worker has done since the last call: a bit set of
  // kChanged... values (0 when nothing changed).
  int Poll();

  // ---- the state, as of the last Poll() ----
  const TRoom& Room() const;
  const std::vector<TOpenRoom>& OpenRooms() const;
  // The next move of the room not yet taken: every move of the list, in
  // order, exactly once (also this seat's own, once stored). False when none
  // is waiting.
  bool TakeMove(TRemoteMove* move);
  // The turn's time left in ms, counted down from the service's last word
  // with the time passed since (0 when no turn runs).
  int TurnLeftMs() const;
  const TLink& Link() const;
  // The key of the last refusal or failure (see above), empty when none;
  // ClearError() empties it.
  const std::string& LastError() const;
  // The service's own words for the last refusal (English, for the log).
  const std::string& LastErrorDetail() const;
  void ClearError();
  // A move sent and not yet refused or back through TakeMove (SendMove).
  bool MovePending() const;
  // A request other than the long-poll is queued or on its way.
  bool Busy() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// ---- names ------------------------------------------------------------------------------
// Latin-1 to UTF-8 and back. A byte sequence that is no valid UTF-8, or a
// character beyond Latin-1, becomes "?" on the way in.
std::string Latin1ToUtf8(const std::string& latin1);
std::string Utf8ToLatin1(const std::string& utf8);

}  // namespace quarx::online
