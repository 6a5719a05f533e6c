// quarx-hiscored: online play, the HTTP side and the referee.
//
// A room's truth is the store: its row, its seats and its move list. Each
// instance keeps, per room it serves, the match replayed through the rules up
// to the moves it has read (TRoomCache); every request reads the room's row
// and the moves it has not seen yet, so an instance never answers from a
// state another instance has moved past. A move is stored under the key
// (room, number): whoever stores number n first wins, a second try with the
// same number is refused, and nothing is ever applied twice.
//
// The referee thread plays what nobody sends: a skip when the turn time has
// passed or when the seat to move has left, and it hands the computers'
// turns to the engine's worker, which thinks off the request threads.
#include "server/play_service.h"

#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "runtime/core/json.h"
#include "server/country.h"
#include "server/decoder.h"
#include "server/geo.h"
#include "server/http_loop.h"
#include "server/http_service.h"
#include "server/log.h"
#include "server/play_rules.h"
#include "server/play_store.h"

namespace hiscored {

using vxl::JsonQuote;
using vxl::ParseJson;
using vxl::TJson;

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr size_t kMaxBody = 4096;
constexpr size_t kMaxNameChars = 5;  // the game's names are five characters
// Letters that cannot be mistaken for each other or for digits when read
// aloud or written down: no I, L, O.
constexpr char kCodeLetters[] = "ABCDEFGHJKMNPQRSTUVWXYZ";
// Six of the 23 letters give 148,035,889 possible codes; CreateRoom draws again when a code is
// taken.
constexpr int kCodeLength = 6;
// The hiscore table numbers: written as `tbl` by InsertScores and used as the index into the
// service's fetch caches after a commit.
constexpr int kHiscoreSingle = 1;
constexpr int kHiscoreSeries = 2;
// ListRooms also limits its query to 100 rows.
constexpr int kMaxRoomsListed = 100;
// ExpireIdle drops a room's cache after ten minutes unused, and only when no request holds it.
constexpr int64_t kCacheKeepMs = 10 * 60 * 1000;
// A series' next game begins while the players still look at the last one's
// winner and the standings, which they click away: the first turn of every
// game after the first has this much time more, so the clock does not eat
// into it meanwhile.
constexpr int64_t kNextGameGraceMs = 20 * 1000;

// Wall-clock milliseconds are what the store keeps (turn_since, seen_at, active_at), so every
// instance compares the same times; poll deadlines and rate buckets use the steady clock instead.
int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The store's columns arrive as text: base 10, an empty text is 0, and anything after the digits
// is ignored.
int64_t Int(const std::string& text) {
  return text.empty() ? 0 : std::strtoll(text.c_str(), nullptr, 10);
}

// getrandom is called until every byte is filled; a failed or short call is simply repeated. Each
// byte becomes two lower-case digits, so 16 bytes give the 32 digits WellFormedToken wants.
std::string RandomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  size_t got = 0;
  while (got < bytes) {
    const ssize_t n = getrandom(raw.data() + got, bytes - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// Repeats until all eight bytes come in one call.
uint64_t RandomNumber() {
  uint64_t v = 0;
  while (getrandom(&v, sizeof v, 0) != sizeof v) {
  }
  return v;
}

std::string RoomCode() {
  std::string code;
  // 23 letters: bytes 253 to 255 are thrown away (256 % 23 is 3), which leaves 253 values, eleven
  // for each letter.
  const size_t letters = sizeof kCodeLetters - 1;
  while (static_cast<int>(code.size()) < kCodeLength) {
    unsigned char b = 0;
    if (getrandom(&b, 1, 0) != 1) continue;
    // Rejection keeps every letter equally likely.
    if (b >= 256 - 256 % letters) continue;
    code += kCodeLetters[b % letters];
  }
  return code;
}

// Compares every byte whatever the first difference, so the time taken says
// nothing about how much of a guessed token was right.
bool SameToken(const std::string& a, const std::string& b) {
  // An empty token never matches, so seats whose token is empty cannot be opened by one.
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// 32 lower-case hexadecimal digits, as the service hands them out.
bool WellFormedToken(std::string_view token) {
  if (token.size() != 32) return false;
  for (char c : token) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// strchr also finds the string's terminator, which is why '\0' is refused separately.
bool ValidCode(std::string_view code) {
  if (code.size() != static_cast<size_t>(kCodeLength)) return false;
  for (char c : code) {
    if (!std::strchr(kCodeLetters, c) || c == '\0') return false;
  }
  return true;
}

// A player name: 1 to 5 characters of UTF-8 (the JSON reader has checked
// the encoding), no control characters.
bool ValidName(const std::string& name) {
  // Counts every byte that does not start with bits 10, that is, one per UTF-8 character: "Zoë" is
  // four bytes and three characters. DEL and bytes below 0x20 are refused.
  size_t chars = 0;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return false;
    if ((c & 0xC0) != 0x80) ++chars;
  }
  return chars >= 1 && chars <= kMaxNameChars;
}

// Whole seconds in UTC, used as the date of a finished match's record.
std::string UtcDate(int64_t ms) {
  const time_t t = static_cast<time_t>(ms / 1000);
  tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  return text;
}

// The reverse of CreateRoom's mapping; any other number shows as original.
const char* SystemWord(int system) {
  return system == 1 ? "diagonal" : system == 2 ? "extended" : "original";
}

// One row of play_seats. A person's seat has a token; a computer's has a level of 1-3; seenAt is
// wall-clock ms; gone stays true once the seat has left a running match.
struct TSeatRow {
  int seat = 0;
  int kind = 0;  // 0 empty, 1 a person, 2 a computer
  int level = 0;
  std::string name;
  std::string token;
  std::string client;
  int64_t seenAt = 0;
  bool gone = false;
};

// The play_rooms row with its seats. `version` grows with every change, so a poll can tell news;
// `moves` is the length of the move list; turnSince + turnMs is when the current turn's time runs
// out.
struct TRoomRow {
  std::string code;
  std::string client;
  int seats = 0;
  int system = 0;
  bool weapons = true;
  bool series = false;
  bool open = false;
  int64_t turnMs = 0;
  std::string state;
  uint64_t seed = 0;
  int64_t version = 0;
  int64_t turnSince = 0;
  int moves = 0;
  std::vector<TSeatRow> seatRows;  // seats 1 .. seats, in order

  // Null for a number the room does not have, such as seat 4 of a two-seat room.
  TSeatRow* Seat(int seat) {
    for (TSeatRow& s : seatRows) {
      if (s.seat == seat) return &s;
    }
    return nullptr;
  }
};

struct TMoveRow {
  int number = 0;
  int seat = 0;
  int game = 0;
  std::string move;
};

// One room's match as this instance has replayed it.
struct TRoomCache {
  // Held through the whole transaction that reads and changes the room, so this instance's
  // requests on one room go one at a time and the cache always matches what was last read or
  // written.
  std::mutex mutex;
  uint64_t wakes = 0;  // wake-ups of the room's polls so far (under the waiters' lock)
  // False while the room waits, and after any error, which makes the next CatchUp replay the list
  // from move 0.
  bool begun = false;
  TPlayMatch match;
  std::vector<TMoveRow> moves;
  // Written under the room's lock but read by ExpireIdle under the caches' lock only, hence
  // atomic.
  std::atomic<int64_t> usedAt{0};
};

struct TAnswer {
  int status = 200;
  std::string body;
  std::string outcome;  // for the log
};

// The reason is both the JSON body and the log line's outcome.
TAnswer Error(int status, const std::string& reason) {
  TAnswer a;
  a.status = status;
  a.body = "{\"error\": " + JsonQuote(reason) + "}";
  a.outcome = reason;
  return a;
}

}  // namespace

// Kept across every call of PlayHandle for one HTTP request, including the calls after a suspended
// poll resumes; PlayRequestDone deletes it.
struct TPlayRequest {
  std::string body;
  bool tooLarge = false;
  // True until the body has been checked and copied once.
  bool first = true;
  // Set by Respond; a later call for the same request returns at once.
  bool answered = false;
  // A long-poll waiting for news of its room.
  bool waiting = false;  // suspended, in the waiters' table
  bool polling = false;  // a poll has begun (deadline set)
  SteadyClock::time_point deadline;
  std::string code;
  THttpWaiter waiter;
};

// The engine works on its own copy of the match, so it thinks without the room's lock. `number` is
// the list position the move will take: if the room has moved on by then, StoreMove refuses it.
struct TEngineJob {
  std::string code;
  int number = 0;
  int seat = 0;
  int level = 1;
  TPlayMatch match;
};

struct TPlay {
  Service* service = nullptr;
  TPlayDb* db = nullptr;
  std::mutex cachesMutex;
  std::unordered_map<std::string, std::shared_ptr<TRoomCache>> caches;

  // Waiting polls by room.
  std::mutex waitMutex;
  // Pointers to the requests' own records; PlayRequestDone takes an entry out before its record is
  // deleted.
  std::multimap<std::string, TPlayRequest*> waiters;
  // Set by PlayDrain; polls then answer at once instead of suspending.
  bool draining = false;

  // Who was heard from since the last flush: seat -> when; room -> when.
  std::mutex seenMutex;
  std::map<std::pair<std::string, int>, int64_t> seen;
  // Rooms with a request since the last flush, written as active_at.
  std::map<std::string, int64_t> active;

  // Requests per second per token: a bucket each.
  struct TBucket {
    double tokens = 0;
    SteadyClock::time_point at;
  };
  std::mutex bucketMutex;
  // Keyed by token; ExpireIdle drops buckets unused for a minute.
  std::unordered_map<std::string, TBucket> buckets;

  // The engine's worker.
  std::mutex engineMutex;
  std::condition_variable engineWake;
  std::deque<TEngineJob> engineJobs;
  // A room's move number queued or under thought. RefereeRooms runs every 250 ms and would
  // otherwise queue the same turn again and again.
  std::set<std::pair<std::string, int>> enginePending;  // (room, move number)
  std::vector<std::thread> engines;

  std::mutex refereeMutex;
  std::condition_variable refereeWake;
  std::atomic<bool> stop{false};
  // Set by Kick: the referee looks at the rooms at once rather than at its next 250 ms turn.
  bool kicked = false;
  std::thread referee;
};

namespace {

// Creates an empty cache the first time a code is seen. The shared pointer lets ExpireIdle erase
// the map's entry while a request still holds the room; a use count of 1 means nobody does.
std::shared_ptr<TRoomCache> CacheOf(TPlay& p, const std::string& code) {
  std::lock_guard lock(p.cachesMutex);
  std::shared_ptr<TRoomCache>& c = p.caches[code];
  if (!c) c = std::make_shared<TRoomCache>();
  return c;
}

// ---- reading a room ---------------------------------------------------------------

bool LoadRoom(TPlaySql& sql, const std::string& code, TRoomRow& room, bool& found) {
  TRows rows;
  found = false;
  if (!sql.Run("SELECT client, seats, system, weapons, series, public, turn_ms, state, seed,"
               " version, turn_since, moves FROM play_rooms WHERE code = $1",
               {code}, &rows)) {
    return false;
  }
  if (rows.empty()) return true;
  const std::vector<std::string>& r = rows[0];
  room.code = code;
  room.client = r[0];
  room.seats = static_cast<int>(Int(r[1]));
  room.system = static_cast<int>(Int(r[2]));
  room.weapons = Int(r[3]) != 0;
  room.series = Int(r[4]) != 0;
  room.open = Int(r[5]) != 0;
  room.turnMs = Int(r[6]);
  room.state = r[7];
  room.seed = static_cast<uint64_t>(Int(r[8]));
  room.version = Int(r[9]);
  room.turnSince = Int(r[10]);
  room.moves = static_cast<int>(Int(r[11]));
  if (!sql.Run("SELECT seat, kind, level, name, token, client, seen_at, gone FROM play_seats"
               " WHERE code = $1 ORDER BY seat",
               {code}, &rows)) {
    return false;
  }
  room.seatRows.clear();
  for (const std::vector<std::string>& s : rows) {
    TSeatRow seat;
    seat.seat = static_cast<int>(Int(s[0]));
    seat.kind = static_cast<int>(Int(s[1]));
    seat.level = static_cast<int>(Int(s[2]));
    seat.name = s[3];
    seat.token = s[4];
    seat.client = s[5];
    seat.seenAt = Int(s[6]);
    seat.gone = Int(s[7]) != 0;
    room.seatRows.push_back(std::move(seat));
  }
  found = true;
  return true;
}

// Only taken seats, in seat order; a computer's engine strength is its level, a person's 0.
// firstSeats stays empty, so the first player of every game is drawn from the room's seed, the
// same on every instance.
TMatchSetup SetupOf(const TRoomRow& room) {
  TMatchSetup setup;
  for (const TSeatRow& s : room.seatRows) {
    if (s.kind == 0) continue;
    setup.players.push_back(TPlayerSeat{s.seat, s.kind == 2 ? s.level : 0, s.name});
  }
  setup.system = room.system;
  setup.weapons = room.weapons;
  setup.series = room.series;
  setup.seed = room.seed;
  return setup;
}

// Brings the cache up to the room's list: the moves it has not read yet are
// read and played. False on a store error or a list the rules refuse (a
// broken store: logged).
bool CatchUp(TPlaySql& sql, const TRoomRow& room, TRoomCache& cache) {
  // A room still waiting has no match: the cache is reset and nothing is read.
  if (room.state == "waiting") {
    cache.begun = false;
    cache.moves.clear();
    return true;
  }
  // A cache not yet replayed, or holding more moves than the room's list, is replayed from the
  // start.
  if (!cache.begun || static_cast<int>(cache.moves.size()) > room.moves) {
    cache.match.Begin(SetupOf(room));
    cache.moves.clear();
    cache.begun = true;
  }
  if (static_cast<int>(cache.moves.size()) == room.moves) return true;
  TRows rows;
  // Only as far as the room's row says: on PostgreSQL a move committed
  // between the two reads must not get ahead of the row.
  if (!sql.Run("SELECT number, seat, move, game FROM play_moves WHERE code = $1 AND number >= $2"
               " AND number < $3 ORDER BY number",
               {room.code, static_cast<int64_t>(cache.moves.size()), room.moves}, &rows)) {
    return false;
  }
  for (const std::vector<std::string>& r : rows) {
    TMoveRow m{static_cast<int>(Int(r[0])), static_cast<int>(Int(r[1])),
               static_cast<int>(Int(r[3])), r[2]};
    TMoveWord word;
    std::string error;
    int winner = 0;
    // Each row must be the next number, parse, come from the seat to move (for a leave, from the
    // seat it names) and be accepted by the rules; any failure resets the cache so that nothing
    // half-replayed is served.
    if (m.number != static_cast<int>(cache.moves.size()) || !ParseMoveWord(m.move, word, error) ||
        m.seat != (word.weapon == -3 ? word.column : cache.match.SeatToMove()) ||
        !cache.match.Apply(word, &winner)) {
      LogLine("play store error: room " + room.code + " move " + r[0] + " does not replay");
      cache.begun = false;
      cache.moves.clear();
      return false;
    }
    cache.moves.push_back(std::move(m));
  }
  // Fewer rows than the row's count: the list has a gap.
  if (static_cast<int>(cache.moves.size()) != room.moves) {
    LogLine("play store error: room " + room.code + " lacks moves of its list");
    cache.begun = false;
    cache.moves.clear();
    return false;
  }
  return true;
}

// The seat that authenticates with `token`, or 0. Every seat's token is
// compared, so the time taken does not tell which seat matched.
int SeatOfToken(const TRoomRow& room, const std::string& token) {
  int found = 0;
  if (!WellFormedToken(token)) return 0;
  for (const TSeatRow& s : room.seatRows) {
    if (s.kind == 1 && SameToken(s.token, token)) found = s.seat;
  }
  return found;
}

// ---- the room as the clients see it -----------------------------------------------

std::string SeatsJson(const TRoomRow& room, const TRoomCache& cache) {
  std::string out = "[";
  for (const TSeatRow& s : room.seatRows) {
    if (out.size() > 1) out += ", ";
    out += "{\"seat\": " + std::to_string(s.seat) + ", \"kind\": \"" +
           (s.kind == 0   ? "empty"
            : s.kind == 1 ? "human"
                          : "computer") +
           "\"";
    if (s.kind != 0) out += ", \"name\": " + JsonQuote(s.name);
    if (s.kind == 2) out += ", \"level\": " + std::to_string(s.level);
    out += std::string(", \"gone\": ") + (s.gone ? "true" : "false");
    if (cache.begun && s.kind != 0) {
      out += ", \"wins\": " + std::to_string(cache.match.Wins(s.seat)) +
             ", \"score\": " + std::to_string(cache.match.Score(s.seat));
    }
    out += "}";
  }
  return out + "]";
}

std::string NullOr(int seat) {
  return seat > 0 ? std::to_string(seat) : "null";
}

// Only moves numbered above `after`; -1 gives the whole list. A closed room shows as "over", a
// seat to move of 0 as null. Time left is clamped at 0: a turn since 1000 with 30000 allowed, read
// at 25000, leaves 6000.
std::string RoomJson(const TRoomRow& room, const TRoomCache& cache, int after) {
  std::string moves = "[";
  for (const TMoveRow& m : cache.moves) {
    if (m.number <= after) continue;
    if (moves.size() > 1) moves += ", ";
    moves += "{\"number\": " + std::to_string(m.number) + ", \"seat\": " + std::to_string(m.seat) +
             ", \"move\": " + JsonQuote(m.move) + ", \"game\": " + std::to_string(m.game) + "}";
  }
  moves += "]";
  const bool playing = room.state == "playing" && cache.begun;
  const int next = playing ? cache.match.SeatToMove() : 0;
  int64_t left = 0;
  if (playing) left = std::max<int64_t>(0, room.turnSince + room.turnMs - WallMs());
  std::string out =
      "{\"code\": " + JsonQuote(room.code) + ", \"moves\": " + moves +
      ", \"state\": " + JsonQuote(room.state == "closed" ? "over" : room.state) +
      ", \"next\": " + NullOr(next) + ", \"seats\": " + SeatsJson(room, cache) +
      ", \"version\": " + std::to_string(room.version) +
      ", \"count\": " + std::to_string(room.moves) +
      ", \"game\": " + std::to_string(cache.begun ? cache.match.Game() : 0) +
      ", \"winner\": " + NullOr(cache.begun && cache.match.Over() ? cache.match.MatchWinner() : 0) +
      ", \"turn_ms\": " + std::to_string(room.turnMs) +
      ", \"turn_left_ms\": " + std::to_string(left) + ", \"system\": \"" + SystemWord(room.system) +
      "\"" + ", \"weapons\": " + (room.weapons ? "true" : "false") + ", \"kind\": \"" +
      (room.series ? "series" : "single") + "\"" +
      ", \"public\": " + (room.open ? "true" : "false");
  if (cache.begun) {
    // Who moved first in each game so far: a client that joins late replays
    // every game from its start.
    out += ", \"firsts\": [";
    const std::vector<int> firsts = cache.match.FirstSeats();
    for (size_t g = 0; g < firsts.size(); ++g) out += (g ? ", " : "") + std::to_string(firsts[g]);
    out += "]";
  }
  return out + "}";
}

// ---- writing a room ---------------------------------------------------------------

// The service has a move to make: a computer's turn, or a seat that has left
// for good still in the game (the referee takes it out with "leave S").
bool AutoMove(const TRoomRow& room, const TPlayMatch& match) {
  if (match.Over()) return false;
  for (const TSeatRow& s : room.seatRows) {
    if (s.kind == 1 && s.gone && match.InGame(s.seat)) return true;
    if (s.seat == match.SeatToMove() && (s.kind == 2 || s.gone)) return true;
  }
  return false;
}

// A seat that has left for good but is still in the current game, or 0.
int GoneInGame(const TRoomRow& room, const TPlayMatch& match) {
  for (const TSeatRow& s : room.seatRows) {
    if (s.kind == 1 && s.gone && match.InGame(s.seat)) return s.seat;
  }
  return 0;
}

// Only persons still at the table score: the match score is capped at maxScore, the name is turned
// into Latin-1 and cleaned to kNameBytes, and a score of 0 or less or a name of only spaces is
// skipped. Each table written is added to `tables`.
bool InsertScores(TPlay& p, TPlaySql& sql, const TRoomRow& room, const TPlayMatch& match,
                  int64_t now, std::vector<int>& tables) {
  const int table = room.series ? kHiscoreSeries : kHiscoreSingle;
  const int maxScore = p.service->config->maxScore;
  for (const TSeatRow& s : room.seatRows) {
    if (s.kind != 1 || s.gone) continue;
    const int score = std::min(match.Score(s.seat), maxScore);
    const std::string name = CleanField(Utf8ToLatin1(s.name), kNameBytes);
    bool blank = true;
    for (char c : name) blank = blank && c == ' ';
    if (score <= 0 || blank) continue;
    // The lookup's reply is "ADDRESS+CC+how+1", or "unknown".
    const std::string reply = GeoReply(*p.service->geo, s.client);
    // For a reply of ADDRESS+CC+how+1 the two characters after the first '+' are the country; with
    // no '+' (unknown) it is "--".
    const size_t plus = reply.find('+');
    const std::string country =
        plus == std::string::npos ? "--" : CleanCountry(reply.substr(plus + 1, 2));
    bool ok;
    if (PlayDbPostgres(p.db)) {
      // On PostgreSQL accepted_at is left to the store; the other store is given it here, in
      // seconds.
      ok = sql.Run(
          "INSERT INTO scores(tbl, name, score, country, platform, hostid, client)"
          " VALUES($1, $2, $3, $4, 'Online', 'online', $5)",
          {table, Latin1ToUtf8(name), score, country, s.client});
    } else {
      ok = sql.Run(
          "INSERT INTO scores(tbl, name, score, country, platform, hostid, client,"
          " accepted_at) VALUES($1, $2, $3, $4, 'Online', 'online', $5, $6)",
          {table, Latin1ToUtf8(name), score, country, s.client, now / 1000});
    }
    if (!ok) return false;
    tables.push_back(table);
  }
  return true;
}

void WakeRoom(TPlay& p, const std::string& code);
void Kick(TPlay& p);

// Takes a seat out of a running match: the referee then eliminates it with a
// "leave S" move of the list (RefereeRooms), and again at the start of every
// later game of a series, so the others play on without it.
// When no person is left at the table the match ends there, without
// results: nobody would see it, and computers alone would play on forever.
bool SeatGone(TPlaySql& sql, const TRoomRow& room, const TRoomCache& cache, int seat) {
  if (!sql.Run("UPDATE play_seats SET gone = 1 WHERE code = $1 AND seat = $2", {room.code, seat})) {
    return false;
  }
  // Only persons count as somebody left; computers alone end the match.
  bool anyone = false;
  for (const TSeatRow& s : room.seatRows)
    anyone = anyone || (s.kind == 1 && !s.gone && s.seat != seat);
  if (!anyone) {
    LogLine("play: room " + room.code + " abandoned (nobody left)");
    return sql.Run("UPDATE play_rooms SET state = 'over', auto_move = 0 WHERE code = $1",
                   {room.code});
  }
  // The referee looks at the room while the seat is still in the game (a
  // seat already out needs nothing of it).
  bool autoMove = true;
  // Before the match has been replayed, auto_move is set to 1 so that the referee looks at the
  // room itself.
  if (cache.begun) {
    TRoomRow after = room;
    if (TSeatRow* s = after.Seat(seat)) s->gone = true;
    autoMove = AutoMove(after, cache.match);
  }
  return sql.Run("UPDATE play_rooms SET auto_move = $2 WHERE code = $1",
                 {room.code, autoMove ? 1 : 0});
}

// Who is sending the move.
enum class TMover { kSeat, kComputer, kReferee };

// `seat` is set as soon as the token matches, even when the move is refused later, so the caller
// can still mark the seat as heard from.
struct TMoveAnswer {
  TAnswer answer;
  bool stored = false;
  int seat = 0;  // the seat the token opened
};

// Checks and stores one move for `seat` (for a person, already
// authenticated) as move `number` of the room. The whole decision runs in one
// write transaction on the room as the store holds it.
TMoveAnswer StoreMove(TPlay& p, const std::string& code, const std::string& token, int number,
                      const std::string& moveText, TMover mover, int expectSeat = 0) {
  TMoveAnswer out;
  std::shared_ptr<TRoomCache> cache = CacheOf(p, code);
  std::lock_guard lock(cache->mutex);
  std::vector<int> tables;
  TRoomRow room;
  bool conflict = false;
  TMoveRow stored;
  // The move is played on a copy; the cache takes it only after the commit, so a rolled-back
  // transaction leaves the cache at the stored list.
  TPlayMatch next;
  const bool committed = PlayTransaction(
      p.db, true,
      [&](TPlaySql& sql) {
        bool found = false;
        if (!LoadRoom(sql, code, room, found)) return false;
        if (!found) {
          out.answer = Error(404, "no such room");
          return false;
        }
        if (!CatchUp(sql, room, *cache)) return false;
        int seat = 0;
        if (mover == TMover::kSeat) {
          seat = SeatOfToken(room, token);
          if (seat == 0) {
            out.answer = Error(403, "wrong token");
            return false;
          }
          out.seat = seat;
          // A seat that has left cannot move, even with its token.
          if (room.Seat(seat)->gone) {
            out.answer = Error(409, "the seat has left the match");
            return false;
          }
        }
        if (room.state != "playing") {
          out.answer = Error(
              409, room.state == "waiting" ? "the match has not started" : "the match is over");
          return false;
        }
        // The list's next position only: with 12 moves stored, number 12 is accepted and 11 or 13
        // gets 409.
        if (number != room.moves) {
          out.answer = Error(409, "move number " + std::to_string(number) + " is not the next (" +
                                      std::to_string(room.moves) + ")");
          return false;
        }
        TMoveWord word;
        std::string why;
        if (!ParseMoveWord(moveText, word, why)) {
          out.answer = Error(400, why);
          return false;
        }
        const bool leave = word.weapon == -3;
        if (leave && !(mover == TMover::kReferee && expectSeat != 0 &&
                       expectSeat == word.column && room.Seat(word.column) &&
                       room.Seat(word.column)->gone)) {
          // Only the referee takes a seat out, and only one that has left.
          // (Its other moves are no leave, whatever their numbers.)
          out.answer = Error(400, "move must be \"drop C R\", \"use W C R\" (W 0-2) or \"skip\"");
          return false;
        }
        const int toMove = cache->match.SeatToMove();
        if (leave) {
          seat = word.column;
        } else {
          // For a computer or the referee, the mover is whoever is to move; expectSeat refuses the
          // move when the turn has passed to another seat since the job was made.
          if (mover != TMover::kSeat) {
            seat = toMove;
            if (expectSeat != 0 && expectSeat != toMove) {
              out.answer = Error(409, "not that seat's turn");
              return false;
            }
          }
          if (seat != toMove) {
            out.answer = Error(409, "not your turn (seat " + std::to_string(toMove) + " moves)");
            return false;
          }
        }
        next = cache->match;
        int gameWinner = 0;
        // The game is read before Apply: a move that ends a series game starts the next one inside
        // Apply, and the move belongs to the game it ended.
        const int game = next.Game();
        if (!next.Apply(word, &gameWinner)) {
          out.answer = Error(422, "illegal move: the rules refuse " + MoveWordText(word));
          return false;
        }
        const int64_t now = WallMs();
        stored = TMoveRow{number, seat, game, MoveWordText(word)};
        if (!sql.Run("INSERT INTO play_moves(code, number, seat, move, game) VALUES($1, $2, $3,"
                     " $4, $5)",
                     {code, number, seat, stored.move, game})) {
          // The key (room, number) is taken: another instance stored this number first.
          if (sql.Conflict()) {
            out.answer = Error(409, "move number " + std::to_string(number) + " is taken");
          }
          return false;
        }
        const bool over = next.Over();
        // When a series game ends and the match goes on, the next turn runs out at now + 20 s +
        // turn_ms.
        const int64_t turnSince = gameWinner != 0 && !over ? now + kNextGameGraceMs : now;
        if (!sql.Run("UPDATE play_rooms SET moves = moves + 1, version = version + 1,"
                     " turn_since = $6, to_move = $3, auto_move = $4, state = $5,"
                     " active_at = $2 WHERE code = $1",
                     {code, now, next.SeatToMove(), AutoMove(room, next) ? 1 : 0,
                      over ? "over" : "playing", turnSince})) {
          return false;
        }
        // The record and the scores go in the same transaction as the last move.
        if (over) {
          const std::string record = quarx::FormatMatchRecord(next.Record(UtcDate(now)));
          if (!sql.Run("INSERT INTO play_records(code, finished_at, record) VALUES($1, $2, $3)",
                       {code, now, record}) ||
              !InsertScores(p, sql, room, next, now, tables)) {
            return false;
          }
        }
        out.answer.status = 200;
        // "over" is the seat that won the game this move ended, or null.
        out.answer.body = "{\"number\": " + std::to_string(number) +
                          ", \"next\": " + NullOr(next.SeatToMove()) +
                          ", \"over\": " + NullOr(gameWinner) + "}";
        return PlayAnnounce(p.db, sql, code);
      },
      &conflict);
  // Without an answer from inside, the transaction failed in the store.
  if (!committed) {
    if (out.answer.body.empty()) out.answer = Error(503, "store unavailable");
    if (conflict || out.answer.status == 503) {
      // Another instance got there first, or the store failed: read the
      // room again next time.
      cache->begun = false;
      cache->moves.clear();
    }
    return out;
  }
  // Committed: the cache takes the new state and row, so it stays level with the store.
  cache->match = std::move(next);
  cache->moves.push_back(stored);
  cache->usedAt = WallMs();
  out.stored = true;
  // Only after the commit are the hiscore tables the match wrote marked stale.
  for (int table : tables) {
    TFetchCache& fc = p.service->cache[table];
    std::lock_guard fl(fc.mutex);
    fc.valid = false;
    ++fc.generation;
  }
  // Waiting polls on this instance answer now, and the kick makes the referee look at the rooms
  // without waiting for its next turn.
  WakeRoom(p, code);
  Kick(p);
  return out;
}

// ---- waiting polls ----------------------------------------------------------------

void WakeRoom(TPlay& p, const std::string& code) {
  std::vector<std::shared_ptr<TRoomCache>> rooms;
  if (code.empty()) {
    std::lock_guard lock(p.cachesMutex);
    for (auto& [name, cache] : p.caches) rooms.push_back(cache);
  } else {
    rooms.push_back(CacheOf(p, code));
  }
  std::lock_guard lock(p.waitMutex);
  for (auto& cache : rooms) ++cache->wakes;
  auto range =
      code.empty() ? std::pair(p.waiters.begin(), p.waiters.end()) : p.waiters.equal_range(code);
  for (auto it = range.first; it != range.second;) {
    it->second->waiting = false;
    HttpResume(it->second->waiter);
    it = p.waiters.erase(it);
  }
}

// Resumes polls whose deadline has passed; PlayHandle then reads once more, finds the deadline
// reached and answers with the room as it is.
void WakeExpired(TPlay& p) {
  const SteadyClock::time_point now = SteadyClock::now();
  std::lock_guard lock(p.waitMutex);
  for (auto it = p.waiters.begin(); it != p.waiters.end();) {
    if (it->second->deadline <= now) {
      it->second->waiting = false;
      HttpResume(it->second->waiter);
      it = p.waiters.erase(it);
    } else {
      ++it;
    }
  }
}

void Kick(TPlay& p) {
  {
    std::lock_guard lock(p.refereeMutex);
    p.kicked = true;
  }
  p.refereeWake.notify_all();
}

// Kept in memory only; FlushSeen writes it once a second. Seat 0 only marks the room active.
void Heard(TPlay& p, const std::string& code, int seat) {
  const int64_t now = WallMs();
  std::lock_guard lock(p.seenMutex);
  if (seat > 0) p.seen[{code, seat}] = now;
  p.active[code] = now;
}

// A token's bucket: `rate` requests a second, bursts of twice that.
bool WithinRate(TPlay& p, const std::string& token) {
  if (!WellFormedToken(token)) return true;  // refused as a wrong token anyway
  const double rate = p.service->config->playRequestsPerS;
  const SteadyClock::time_point now = SteadyClock::now();
  std::lock_guard lock(p.bucketMutex);
  auto [it, fresh] = p.buckets.try_emplace(token);
  TPlay::TBucket& b = it->second;
  if (fresh) {
    b.tokens = rate * 2;
  } else {
    const double seconds = std::chrono::duration<double>(now - b.at).count();
    b.tokens = std::min(rate * 2, b.tokens + seconds * rate);
  }
  b.at = now;
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

// ---- the endpoints ----------------------------------------------------------------

bool Text(const TJson& body, const char* key, std::string& out) {
  const TJson* v = body.Find(key);
  if (!v || v->kind != TJson::kString) return false;
  out = v->text;
  return true;
}

// Every field is checked before the store is touched: seats 2-4, the three systems, booleans that
// are JSON booleans, single or series, a name of 1 to 5 characters, and a turn of 1 to 3600 s (by
// default playTurnS).
TAnswer CreateRoom(TPlay& p, const TJson& body, const std::string& client) {
  const TConfig& config = *p.service->config;
  int64_t seats = 0;
  const TJson* seatsValue = body.Find("seats");
  if (!seatsValue || !seatsValue->Integer(2, 4, seats)) return Error(400, "seats must be 2 to 4");
  std::string systemWord = "original", kind = "single", name;
  if (body.Find("system") && !Text(body, "system", systemWord)) return Error(400, "bad system");
  const int system = systemWord == "original"   ? 0
                     : systemWord == "diagonal" ? 1
                     : systemWord == "extended" ? 2
                                                : -1;
  if (system < 0) return Error(400, "system must be original, diagonal or extended");
  bool weapons = true, open = false;
  if (const TJson* w = body.Find("weapons")) {
    if (w->kind != TJson::kBool) return Error(400, "weapons must be true or false");
    weapons = w->boolean;
  }
  if (const TJson* o = body.Find("public")) {
    if (o->kind != TJson::kBool) return Error(400, "public must be true or false");
    open = o->boolean;
  }
  if (body.Find("kind") && !Text(body, "kind", kind)) return Error(400, "bad kind");
  if (kind != "single" && kind != "series") return Error(400, "kind must be single or series");
  if (!Text(body, "name", name) || !ValidName(name)) {
    return Error(400, "name must be 1 to 5 characters");
  }
  int64_t turnS = config.playTurnS;
  if (const TJson* t = body.Find("turn_s"); t && !t->Integer(1, 3600, turnS)) {
    return Error(400, "turn_s must be 1 to 3600");
  }
  TAnswer a;
  const std::string token = RandomHex(16);
  const int64_t now = WallMs();
  // Up to eight codes: a code already taken is a conflict and another code is drawn; any other
  // failure ends the attempts.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string code = RoomCode();
    bool conflict = false;
    const bool ok = PlayTransaction(
        p.db, true,
        [&](TPlaySql& sql) {
          TRows rows;
          // The per-address limit counts rooms still waiting or playing from this client.
          if (!sql.Run("SELECT COUNT(*) FROM play_rooms WHERE client = $1 AND state IN"
                       " ('waiting', 'playing')",
                       {client}, &rows)) {
            return false;
          }
          if (!rows.empty() && Int(rows[0][0]) >= config.playRoomsPerAddress) {
            a = Error(429, "too many open rooms from this address");
            return false;
          }
          if (!sql.Run("INSERT INTO play_rooms(code, created_at, client, seats, system, weapons,"
                       " series, public, turn_ms, state, seed, version, active_at, turn_since,"
                       " moves, to_move, auto_move) VALUES($1, $2, $3, $4, $5, $6, $7, $8, $9,"
                       " 'waiting', $10, 1, $2, $2, 0, 0, 0)",
                       {code, now, client, seats, system, weapons ? 1 : 0, kind == "series" ? 1 : 0,
                        open ? 1 : 0, turnS * 1000, static_cast<int64_t>(RandomNumber() >> 1)})) {
            return false;
          }
          // Seat 1 is the creator with the new token; the others are empty.
          for (int seat = 1; seat <= seats; ++seat) {
            if (!sql.Run("INSERT INTO play_seats(code, seat, kind, level, name, token, client,"
                         " seen_at, gone) VALUES($1, $2, $3, 0, $4, $5, $6, $7, 0)",
                         {code, seat, seat == 1 ? 1 : 0, seat == 1 ? name : "",
                          seat == 1 ? token : "", seat == 1 ? client : "", now})) {
              return false;
            }
          }
          return PlayAnnounce(p.db, sql, code);
        },
        &conflict);
    if (ok) {
      a.status = 200;
      a.body = "{\"code\": \"" + code + "\", \"token\": \"" + token + "\", \"seat\": 1}";
      a.outcome = "created " + code;
      return a;
    }
    // An answer filled inside the transaction is a refusal (429) and is returned as it is.
    if (!a.body.empty()) return a;
    if (!conflict) return Error(503, "store unavailable");
  }
  return Error(503, "no free room code");
}

// Runs `work` on the room inside a write transaction, with its cache locked;
// `work` fills the answer and says whether to commit.
template <typename Work>
TAnswer ChangeRoom(TPlay& p, const std::string& code, Work work) {
  std::shared_ptr<TRoomCache> cache = CacheOf(p, code);
  TAnswer a;
  {
    std::lock_guard lock(cache->mutex);
    TRoomRow room;
    const bool ok = PlayTransaction(p.db, true, [&](TPlaySql& sql) {
      bool found = false;
      if (!LoadRoom(sql, code, room, found)) return false;
      if (!found) {
        a = Error(404, "no such room");
        return false;
      }
      if (!CatchUp(sql, room, *cache)) return false;
      if (!work(sql, room, *cache, a)) return false;
      if (!sql.Run("UPDATE play_rooms SET version = version + 1, active_at = $2 WHERE code = $1",
                   {code, WallMs()})) {
        return false;
      }
      return PlayAnnounce(p.db, sql, code);
    });
    if (!ok) {
      cache->begun = false;
      cache->moves.clear();
      if (a.body.empty()) a = Error(503, "store unavailable");
      return a;
    }
  }
  WakeRoom(p, code);
  Kick(p);
  return a;
}

// The token is made before the transaction; the first empty seat in seat order is taken.
TAnswer JoinRoom(TPlay& p, const std::string& code, const TJson& body, const std::string& client) {
  std::string name;
  if (!Text(body, "name", name) || !ValidName(name)) {
    return Error(400, "name must be 1 to 5 characters");
  }
  const std::string token = RandomHex(16);
  return ChangeRoom(p, code, [&](TPlaySql& sql, TRoomRow& room, TRoomCache&, TAnswer& a) {
    if (room.state != "waiting") {
      a = Error(409, "the room is not waiting for players");
      return false;
    }
    for (const TSeatRow& s : room.seatRows) {
      if (s.kind != 0) continue;
      if (!sql.Run("UPDATE play_seats SET kind = 1, name = $3, token = $4, client = $5,"
                   " seen_at = $6, gone = 0 WHERE code = $1 AND seat = $2",
                   {code, s.seat, name, token, client, WallMs()})) {
        return false;
      }
      a.status = 200;
      a.body = "{\"token\": \"" + token + "\", \"seat\": " + std::to_string(s.seat) + "}";
      a.outcome = "joined " + code + " seat " + std::to_string(s.seat);
      return true;
    }
    a = Error(409, "the room is full");
    return false;
  });
}

TAnswer LeaveRoom(TPlay& p, const std::string& code, const TJson& body) {
  std::string token;
  if (!Text(body, "token", token)) return Error(400, "token missing");
  return ChangeRoom(p, code, [&](TPlaySql& sql, TRoomRow& room, TRoomCache& cache, TAnswer& a) {
    const int seat = SeatOfToken(room, token);
    if (seat == 0) {
      a = Error(403, "wrong token");
      return false;
    }
    a.status = 200;
    a.body = "{\"seat\": " + std::to_string(seat) + "}";
    a.outcome = "left " + code + " seat " + std::to_string(seat);
    if (room.state == "waiting") {
      // The creator's leaving closes the room; anyone else's frees the seat.
      if (seat == 1) {
        return sql.Run("UPDATE play_rooms SET state = 'closed' WHERE code = $1", {code});
      }
      return sql.Run(
          "UPDATE play_seats SET kind = 0, name = '', token = '', client = ''"
          " WHERE code = $1 AND seat = $2",
          {code, seat});
    }
    // A room already over or closed, or a seat already gone, needs no change; the call still
    // commits and bumps the version.
    if (room.state != "playing" || room.Seat(seat)->gone) return true;
    return SeatGone(sql, room, cache, seat);
  });
}

// At most three computers, each on a seat 2-4 named once and with a level 1-3; only the creator
// (seat 1) starts the match, and only while the room waits.
TAnswer StartRoom(TPlay& p, const std::string& code, const TJson& body) {
  std::string token;
  if (!Text(body, "token", token)) return Error(400, "token missing");
  std::map<int, int> computers;
  if (const TJson* list = body.Find("computers")) {
    if (list->kind != TJson::kArray || list->items.size() > 3) {
      return Error(400, "computers must be a list of {\"seat\", \"level\"}");
    }
    for (const TJson& c : list->items) {
      int64_t seat = 0, level = 0;
      const TJson* s = c.Find("seat");
      const TJson* l = c.Find("level");
      if (c.kind != TJson::kObject || !s || !l || !s->Integer(2, 4, seat) ||
          !l->Integer(1, 3, level) || computers.count(static_cast<int>(seat))) {
        return Error(400, "a computer needs a seat 2-4 (once) and a level 1-3");
      }
      computers[static_cast<int>(seat)] = static_cast<int>(level);
    }
  }
  return ChangeRoom(p, code, [&](TPlaySql& sql, TRoomRow& room, TRoomCache& cache, TAnswer& a) {
    const int seat = SeatOfToken(room, token);
    if (seat == 0) {
      a = Error(403, "wrong token");
      return false;
    }
    if (seat != 1) {
      a = Error(403, "only the room's creator starts the match");
      return false;
    }
    if (room.state != "waiting") {
      a = Error(409, "the match has already started");
      return false;
    }
    int taken = 0;
    for (TSeatRow& s : room.seatRows) {
      const auto c = computers.find(s.seat);
      if (c != computers.end()) {
        // A computer may take only an empty seat.
        if (s.kind != 0) {
          a = Error(409, "seat " + std::to_string(s.seat) + " is taken");
          return false;
        }
        s.kind = 2;
        s.level = c->second;
        s.name = "CPU" + std::to_string(s.seat);
        if (!sql.Run("UPDATE play_seats SET kind = 2, level = $3, name = $4 WHERE code = $1"
                     " AND seat = $2",
                     {code, s.seat, s.level, s.name})) {
          return false;
        }
      }
      if (s.kind != 0) ++taken;
    }
    // A seat beyond the room's count has no row, so the loop never met it: a computer on seat 3 of
    // a two-seat room is caught here.
    if (computers.size() != 0 && computers.rbegin()->first > room.seats) {
      a = Error(400, "no such seat in this room");
      return false;
    }
    if (taken < 2) {
      a = Error(409, "at least two seats must be taken");
      return false;
    }
    // The match begins in the cache inside the transaction; if the commit fails, ChangeRoom resets
    // the cache.
    room.state = "playing";
    cache.match.Begin(SetupOf(room));
    cache.moves.clear();
    cache.begun = true;
    const int64_t now = WallMs();
    if (!sql.Run("UPDATE play_rooms SET state = 'playing', turn_since = $2, to_move = $3,"
                 " auto_move = $4 WHERE code = $1",
                 {code, now, cache.match.SeatToMove(), AutoMove(room, cache.match) ? 1 : 0})) {
      return false;
    }
    a.status = 200;
    a.body = "{\"state\": \"playing\", \"next\": " + std::to_string(cache.match.SeatToMove()) + "}";
    a.outcome = "started " + code;
    return true;
  });
}

// Two reads in one read-only transaction; names are grouped by room, and `taken` counts the room's
// seats that are not empty.
TAnswer ListRooms(TPlay& p) {
  TAnswer a;
  TRows rooms, seats;
  const bool ok = PlayTransaction(p.db, false, [&](TPlaySql& sql) {
    return sql.Run(
               "SELECT code, seats, system, weapons, series FROM play_rooms WHERE"
               " state = 'waiting' AND public = 1 ORDER BY created_at DESC LIMIT 100",
               {}, &rooms) &&
           sql.Run(
               "SELECT s.code, s.seat, s.name FROM play_seats s JOIN play_rooms r ON"
               " r.code = s.code WHERE r.state = 'waiting' AND r.public = 1 AND s.kind <> 0"
               " ORDER BY s.code, s.seat",
               {}, &seats);
  });
  if (!ok) return Error(503, "store unavailable");
  std::map<std::string, std::vector<std::string>> names;
  for (const auto& s : seats) names[s[0]].push_back(s[2]);
  std::string out = "{\"rooms\": [";
  int listed = 0;
  for (const auto& r : rooms) {
    if (++listed > kMaxRoomsListed) break;
    if (listed > 1) out += ", ";
    const std::vector<std::string>& taken = names[r[0]];
    out += "{\"code\": " + JsonQuote(r[0]) + ", \"seats\": " + r[1] +
           ", \"taken\": " + std::to_string(taken.size()) + ", \"system\": \"" +
           SystemWord(static_cast<int>(Int(r[2]))) +
           "\", \"weapons\": " + (Int(r[3]) ? "true" : "false") + ", \"kind\": \"" +
           (Int(r[4]) ? "series" : "single") + "\", \"names\": [";
    for (size_t i = 0; i < taken.size(); ++i) out += (i ? ", " : "") + JsonQuote(taken[i]);
    out += "]}";
  }
  a.body = out + "]}";
  return a;
}

// Reads the room; true with `a` filled when there is news for the poll
// (moves after `after`, or a version other than `version`).
bool ReadRoom(TPlay& p, const std::string& code, int after, int64_t version, TAnswer& a,
              int& tokenSeat, const std::string& token) {
  std::shared_ptr<TRoomCache> cache = CacheOf(p, code);
  std::lock_guard lock(cache->mutex);
  TRoomRow room;
  bool found = false;
  const bool ok = PlayTransaction(p.db, false, [&](TPlaySql& sql) {
    return LoadRoom(sql, code, room, found) && (!found || CatchUp(sql, room, *cache));
  });
  cache->usedAt = WallMs();
  if (!ok) {
    a = Error(503, "store unavailable");
    return true;
  }
  if (!found) {
    a = Error(404, "no such room");
    return true;
  }
  tokenSeat = token.empty() ? 0 : SeatOfToken(room, token);
  if (!token.empty() && tokenSeat == 0) {
    a = Error(403, "wrong token");
    return true;
  }
  a.status = 200;
  a.body = RoomJson(room, *cache, after);
  // Moves are numbered from 0: a client that has seen number 4 (after=4) has news once the count
  // is 6, not at 5. A version of -1 means none was given. A room over or closed is always news, so
  // a poll on it never waits.
  const bool news = room.moves > after + 1 || (version >= 0 && version != room.version) ||
                    room.state == "over" || room.state == "closed";
  return news;
}

// Query arguments: "name=value" pairs joined by "&", values plain.
std::string QueryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const size_t eq = pair.find('=');
    if (pair.substr(0, eq) == name) {
      return eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1));
    }
  }
  return "";
}

// The number is range-checked by the JSON reader's Integer, as a JSON number text would be.
bool QueryNumber(std::string_view query, std::string_view name, int64_t low, int64_t high,
                 int64_t& out) {
  const std::string text = QueryValue(query, name);
  if (text.empty()) return false;
  TJson n;
  n.kind = TJson::kNumber;
  n.text = text;
  return n.Integer(low, high, out);
}

// Marked answered first so that no later call for this request answers again. The log line is
// client, endpoint, status, outcome and microseconds since the request began.
void Respond(THttpCall& call, TPlayRequest& r, const std::string& client, const char* endpoint,
             const TAnswer& a, SteadyClock::time_point start) {
  r.answered = true;
  THttpReply reply;
  reply.status = a.status;
  reply.body = a.body;
  reply.headers = "Content-Type: application/json; charset=utf-8\r\nCache-Control: no-store\r\n";
  if (a.status == 405) reply.headers += "Allow: GET, POST\r\n";
  if (a.status == 413) reply.close = true;
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - start).count();
  reply.log = client + " " + endpoint + " " + std::to_string(a.status) + " " +
              (a.outcome.empty() ? "ok" : a.outcome) + " " + std::to_string(micros) + "us";
  call.Answer(std::move(reply));
}

// ---- the referee and the engine ----------------------------------------------------

void EngineLoop(TPlay& p) {
  while (true) {
    TEngineJob job;
    {
      std::unique_lock lock(p.engineMutex);
      p.engineWake.wait(lock, [&] { return p.stop || !p.engineJobs.empty(); });
      if (p.stop) return;
      job = std::move(p.engineJobs.front());
      p.engineJobs.pop_front();
    }
    const TMoveWord move = job.match.ComputerMove(
        job.level, p.service->config->playComputerMs,
        static_cast<uint64_t>(job.number) * 7919 + static_cast<uint64_t>(job.seat));
    StoreMove(p, job.code, "", job.number, MoveWordText(move), TMover::kComputer, job.seat);
    {
      std::lock_guard lock(p.engineMutex);
      p.enginePending.erase({job.code, job.number});
    }
  }
}

// Writes who was heard from; marks seats silent for too long as gone.
void FlushSeen(TPlay& p) {
  std::map<std::pair<std::string, int>, int64_t> seen;
  std::map<std::string, int64_t> active;
  {
    std::lock_guard lock(p.seenMutex);
    seen.swap(p.seen);
    active.swap(p.active);
  }
  if (seen.empty() && active.empty()) return;
  PlayTransaction(p.db, true, [&](TPlaySql& sql) {
    for (const auto& [key, at] : seen) {
      if (!sql.Run("UPDATE play_seats SET seen_at = $3 WHERE code = $1 AND seat = $2 AND"
                   " seen_at < $3",
                   {key.first, key.second, at})) {
        return false;
      }
    }
    for (const auto& [code, at] : active) {
      if (!sql.Run("UPDATE play_rooms SET active_at = $2 WHERE code = $1 AND active_at < $2",
                   {code, at})) {
        return false;
      }
    }
    return true;
  });
}

// The silent seats are read first, then each is checked again in its own write transaction, since
// another instance may have heard from it since. Returning false there rolls that room back
// unchanged.
void DropSilentSeats(TPlay& p) {
  const int64_t now = WallMs();
  const int64_t before = now - static_cast<int64_t>(p.service->config->playDropS) * 1000;
  TRows rows;
  if (!PlayTransaction(p.db, false, [&](TPlaySql& sql) {
        return sql.Run(
            "SELECT s.code, s.seat FROM play_seats s JOIN play_rooms r ON"
            " r.code = s.code WHERE r.state = 'playing' AND s.kind = 1 AND"
            " s.gone = 0 AND s.seen_at < $1",
            {before}, &rows);
      })) {
    return;
  }
  for (const auto& row : rows) {
    const std::string code = row[0];
    const int seat = static_cast<int>(Int(row[1]));
    ChangeRoom(p, code, [&](TPlaySql& sql, TRoomRow& room, TRoomCache& cache, TAnswer& a) {
      const TSeatRow* s = room.Seat(seat);
      // Heard from meanwhile (another instance's flush): stays.
      if (!s || s->gone || s->seenAt >= before || room.state != "playing") return false;
      LogLine("play: room " + code + " seat " + std::to_string(seat) + " dropped (silent)");
      a.status = 200;
      return SeatGone(sql, room, cache, seat);
    });
  }
}

// The rooms whose turn needs the service: a computer's or a gone seat's
// turn, or a turn whose time is up.
void RefereeRooms(TPlay& p) {
  const int64_t now = WallMs();
  TRows rows;
  if (!PlayTransaction(p.db, false, [&](TPlaySql& sql) {
        return sql.Run(
            "SELECT code, moves, to_move, auto_move, turn_since + turn_ms FROM"
            " play_rooms WHERE state = 'playing' AND (auto_move = 1 OR"
            " turn_since + turn_ms <= $1)",
            {now}, &rows);
      })) {
    return;
  }
  for (const auto& row : rows) {
    const std::string code = row[0];
    const int number = static_cast<int>(Int(row[1]));
    const int seat = static_cast<int>(Int(row[2]));
    const bool timeUp = Int(row[4]) <= now;
    // A computer's seat: the engine (once per move); a gone seat's or a
    // turn whose time is up: a pass. The engine's own turns have the time
    // limit too, should it ever hang.
    std::shared_ptr<TRoomCache> cache = CacheOf(p, code);
    TEngineJob job;
    bool computer = false;
    int gone = 0;
    {
      std::lock_guard lock(cache->mutex);
      TRoomRow room;
      bool found = false;
      const bool ok = PlayTransaction(p.db, false, [&](TPlaySql& sql) {
        return LoadRoom(sql, code, room, found) && (!found || CatchUp(sql, room, *cache));
      });
      // Skipped when the room has stopped playing or its list has grown since the query.
      if (!ok || !found || room.state != "playing" || room.moves != number) continue;
      gone = GoneInGame(room, cache->match);
      // With no seat to take out, a turn that is no longer the queried seat's is left alone.
      if (gone == 0 && cache->match.SeatToMove() != seat) continue;
      const TSeatRow* s = room.Seat(seat);
      // A computer with time left goes to the engine; a computer whose time is up gets a skip
      // below.
      if (gone == 0 && s && s->kind == 2 && !timeUp) {
        computer = true;
        job.code = code;
        job.number = number;
        job.seat = seat;
        job.level = s->level;
        job.match = cache->match;
      }
    }
    if (computer) {
      std::lock_guard lock(p.engineMutex);
      // Queued once per (room, move number).
      if (p.enginePending.insert({code, number}).second) {
        p.engineJobs.push_back(std::move(job));
        p.engineWake.notify_one();
      }
      continue;
    }
    if (gone != 0) {
      // A seat gone for good is out of the game before anything else.
      const TMoveAnswer left = StoreMove(p, code, "", number, "leave " + std::to_string(gone),
                                         TMover::kReferee, gone);
      if (left.stored) {
        LogLine("play: room " + code + " seat " + std::to_string(gone) + " out of the game");
      }
      continue;
    }
    const TMoveAnswer done = StoreMove(p, code, "", number, "skip", TMover::kReferee, seat);
    if (done.stored) {
      LogLine("play: room " + code + " seat " + std::to_string(seat) + " passed by the service" +
              (timeUp ? " (time up)" : " (seat gone)"));
    }
  }
}

// Rooms with no activity for playIdleS go with their moves and seats; records and scores stay.
// Their polls are woken so that they read the room's absence.
void ExpireIdle(TPlay& p) {
  const int64_t before = WallMs() - static_cast<int64_t>(p.service->config->playIdleS) * 1000;
  TRows rows;
  PlayTransaction(p.db, true, [&](TPlaySql& sql) {
    if (!sql.Run("SELECT code FROM play_rooms WHERE active_at < $1", {before}, &rows)) return false;
    for (const auto& r : rows) {
      if (!sql.Run("DELETE FROM play_moves WHERE code = $1", {r[0]}) ||
          !sql.Run("DELETE FROM play_seats WHERE code = $1", {r[0]}) ||
          !sql.Run("DELETE FROM play_rooms WHERE code = $1", {r[0]}) ||
          !PlayAnnounce(p.db, sql, r[0])) {
        return false;
      }
    }
    return true;
  });
  for (const auto& r : rows) {
    LogLine("play: room " + r[0] + " expired (idle)");
    WakeRoom(p, r[0]);
  }
  // Caches of rooms nobody asked about for a while go; the store has them.
  const int64_t now = WallMs();
  std::lock_guard lock(p.cachesMutex);
  for (auto it = p.caches.begin(); it != p.caches.end();) {
    // A use count of 1 means only the map holds the room.
    if (it->second.use_count() == 1 && now - it->second->usedAt > kCacheKeepMs) {
      it = p.caches.erase(it);
    } else {
      ++it;
    }
  }
  std::lock_guard bucketLock(p.bucketMutex);
  const SteadyClock::time_point old = SteadyClock::now() - std::chrono::seconds(60);
  for (auto it = p.buckets.begin(); it != p.buckets.end();) {
    it = it->second.at < old ? p.buckets.erase(it) : std::next(it);
  }
}

// Wakes every 100 ms or on a kick: expired polls each time, seats once a second, rooms every 250
// ms or when kicked, idle rooms every 5 s. The times start at zero, so the first pass does
// everything. The lock is released while working, so Kick never waits for the store.
void RefereeLoop(TPlay& p) {
  SteadyClock::time_point nextRooms{}, nextSeen{}, nextIdle{};
  std::unique_lock lock(p.refereeMutex);
  while (!p.stop) {
    p.refereeWake.wait_for(lock, std::chrono::milliseconds(100),
                           [&] { return p.stop || p.kicked; });
    if (p.stop) break;
    const bool kicked = p.kicked;
    p.kicked = false;
    lock.unlock();
    const SteadyClock::time_point now = SteadyClock::now();
    WakeExpired(p);
    if (now >= nextSeen) {
      FlushSeen(p);
      DropSilentSeats(p);
      nextSeen = now + std::chrono::seconds(1);
    }
    if (kicked || now >= nextRooms) {
      RefereeRooms(p);
      nextRooms = now + std::chrono::milliseconds(250);
    }
    if (now >= nextIdle) {
      ExpireIdle(p);
      nextIdle = now + std::chrono::seconds(5);
    }
    lock.lock();
  }
}

}  // namespace

// ---- the interface ----------------------------------------------------------------

bool PlayOpen(Service& s, std::string& error) {
  auto* p = new TPlay;
  p->service = &s;
  p->db = PlayDbOpen(s.config->store, error);
  if (!p->db) {
    delete p;
    return false;
  }
  s.play = p;
  PlayListen(p->db, [p](const std::string& code) { WakeRoom(*p, code); });
  p->referee = std::thread(RefereeLoop, std::ref(*p));
  p->engines.emplace_back(EngineLoop, std::ref(*p));
  return true;
}

void PlayDrain(Service& s) {
  if (!s.play) return;
  {
    std::lock_guard lock(s.play->waitMutex);
    s.play->draining = true;
  }
  WakeRoom(*s.play, "");
}

// `stop` is set under the referee's lock so its wait cannot miss it. The engine thread returns on
// `stop` even with jobs still queued.
void PlayClose(Service& s) {
  TPlay* p = s.play;
  if (!p) return;
  {
    std::lock_guard lock(p->refereeMutex);
    p->stop = true;
  }
  p->refereeWake.notify_all();
  {
    // Taken so the worker is either before its check or already waiting.
    std::lock_guard lock(p->engineMutex);
  }
  p->engineWake.notify_all();
  p->referee.join();
  for (std::thread& t : p->engines) t.join();
  PlayDbClose(p->db);
  delete p;
  s.play = nullptr;
}

bool PlayServes(std::string_view path) {
  return path.rfind("/play/v1/", 0) == 0 || path == "/play/v1";
}

// Called when the request's record is done with, whether answered or dropped.
void PlayRequestDone(Service& s, TPlayRequest* state) {
  if (!state) return;
  if (s.play) {
    // Its connection went while the poll waited: out of the waiters' table
    // before the record goes.
    TPlay& p = *s.play;
    std::lock_guard lock(p.waitMutex);
    if (state->waiting) {
      auto range = p.waiters.equal_range(state->code);
      for (auto it = range.first; it != range.second; ++it) {
        if (it->second == state) {
          p.waiters.erase(it);
          break;
        }
      }
      state->waiting = false;
    }
  }
  delete state;
}

// Called once when the request arrives and again each time a suspended poll resumes; the record
// made on the first call carries what the later ones need.
void PlayHandle(Service& s, THttpCall& call, TPlayRequest*& state, std::string_view path,
                std::string_view query, const std::string& client, SteadyClock::time_point start) {
  TPlay& p = *s.play;
  if (!state) state = new TPlayRequest;
  TPlayRequest& r = *state;
  if (r.answered) return;
  const THttpRequest& request = call.Request();
  const bool post = request.method == "POST";
  const bool get = request.method == "GET";
  // The body is checked and copied only on the first call.
  if (r.first) {
    r.first = false;
    // A declared body over the limit is refused before it is read; a body
    // in a transfer coding is not taken at all.
    if (request.chunked) {
      return Respond(call, r, client, "play", Error(411, "a body needs a Content-Length"), start);
    }
    if (request.bodyTooLarge) {
      return Respond(call, r, client, "play", Error(413, "body too large"), start);
    }
    r.body.assign(request.body);
  }

  // The whole request is here: route it.
  std::vector<std::string_view> parts;
  // "/play/v1/rooms/ABCDEF/moves" gives rooms, ABCDEF, moves; "/play/v1" alone gives no parts and
  // ends as 404.
  std::string_view rest = path.substr(std::min<size_t>(path.size(), 9));  // after "/play/v1/"
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    parts.push_back(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  const char* endpoint = "play";
  TAnswer a;
  const auto methodNotAllowed = [&] { a = Error(405, "method not allowed"); };
  TJson body;
  std::string error;
  const auto parse = [&] {
    if (ParseJson(r.body, body, error)) return true;
    a = Error(400, "bad JSON: " + error);
    return false;
  };
  const std::string code = parts.size() >= 2 && parts[0] == "rooms" ? std::string(parts[1]) : "";
  // A token of the wrong shape is refused before anything is read for it.
  std::string givenToken = QueryValue(query, "token");
  // A token in a POST's body takes the place of one in the query.
  if (post && !r.body.empty() && ParseJson(r.body, body, error)) Text(body, "token", givenToken);
  // HEAD gets through this check but no route serves it as a GET: rooms answer 405, and a moves
  // read never waits.
  if (!post && !get && !request.head) {
    methodNotAllowed();
  } else if (!givenToken.empty() && !WellFormedToken(givenToken)) {
    a = Error(403, "wrong token");
  } else if (parts.size() == 1 && parts[0] == "rooms") {
    if (post) {
      endpoint = "play-create";
      if (parse()) a = CreateRoom(p, body, client);
    } else if (get) {
      endpoint = "play-list";
      a = QueryValue(query, "open") == "1" ? ListRooms(p) : Error(400, "only open=1 is listed");
    } else {
      methodNotAllowed();
    }
  } else if (parts.size() == 3 && parts[0] == "rooms" && !ValidCode(code)) {
    a = Error(404, "no such room");
  } else if (parts.size() == 3 &&
             (parts[2] == "join" || parts[2] == "leave" || parts[2] == "start")) {
    endpoint = parts[2] == "join" ? "play-join" : parts[2] == "leave" ? "play-leave" : "play-start";
    std::string token;
    if (!post) {
      methodNotAllowed();
    } else if (parse()) {
      // Rated only when the body has a token; a join has none.
      if (Text(body, "token", token) && !WithinRate(p, token)) {
        a = Error(429, "too many requests");
      } else if (parts[2] == "join") {
        a = JoinRoom(p, code, body, client);
      } else if (parts[2] == "leave") {
        a = LeaveRoom(p, code, body);
      } else {
        a = StartRoom(p, code, body);
      }
    }
  } else if (parts.size() == 3 && parts[2] == "moves" && post) {
    endpoint = "play-move";
    std::string token, move;
    int64_t number = 0;
    if (parse()) {
      const TJson* n = body.Find("number");
      if (!Text(body, "token", token)) {
        a = Error(400, "token missing");
      } else if (!WithinRate(p, token)) {
        a = Error(429, "too many requests");
      } else if (!n || !n->Integer(0, 1000000000, number)) {
        a = Error(400, "number must be the move's index in the list");
      } else if (!Text(body, "move", move)) {
        a = Error(400, "move missing");
      } else {
        const TMoveAnswer done =
            StoreMove(p, code, token, static_cast<int>(number), move, TMover::kSeat);
        a = done.answer;
        // Any request with a seat's token means the seat is still there.
        if (done.seat > 0) Heard(p, code, done.seat);
      }
    }
  } else if (parts.size() == 3 && parts[2] == "moves") {
    endpoint = "play-moves";
    int64_t after = -1, version = -1;
    const std::string afterText = QueryValue(query, "after");
    const std::string token = QueryValue(query, "token");
    // "after" may be -1, meaning the whole list.
    if (!afterText.empty() && !QueryNumber(query, "after", -1, 1000000000, after)) {
      a = Error(400, "after must be a move number (or -1)");
    } else if (!QueryValue(query, "version").empty() &&
               !QueryNumber(query, "version", 0, INT64_MAX / 2, version)) {
      a = Error(400, "version must be a number");
    } else if (!token.empty() && !r.polling && !WithinRate(p, token)) {
      a = Error(429, "too many requests");
    } else {
      int seat = 0;
      // Only a GET with "after" waits for news; anything else answers at once.
      const bool wait = get && !afterText.empty();
      // The deadline is set once and kept across resumptions.
      if (!r.polling) {
        r.polling = true;
        r.deadline = SteadyClock::now() + std::chrono::seconds(s.config->playPollS);
      }
      // The room's wake-ups are counted before it is read: when one came
      // between the read and the suspension, the room is read again rather
      // than the poll left waiting for a wake-up that has passed.
      std::shared_ptr<TRoomCache> cache = ValidCode(code) ? CacheOf(p, code) : nullptr;
      // At most eight reads per call; when wake-ups keep coming, the last read is answered.
      for (int round = 0; round < 8; ++round) {
        uint64_t wakes;
        {
          std::lock_guard lock(p.waitMutex);
          wakes = cache ? cache->wakes : 0;
        }
        const bool news = ReadRoom(p, code, static_cast<int>(after), version, a, seat, token);
        if (seat > 0 && round == 0) Heard(p, code, seat);
        if (news || !wait || !cache || SteadyClock::now() >= r.deadline) break;
        std::lock_guard lock(p.waitMutex);
        // While draining, the poll answers with what it has read.
        if (p.draining) break;
        if (cache->wakes != wakes) continue;
        r.waiting = true;
        r.code = code;
        // Suspended without an answer: the next call of PlayHandle comes when WakeRoom or
        // WakeExpired resumes it.
        r.waiter = call.Wait();
        p.waiters.emplace(code, &r);
        return;
      }
    }
  } else {
    a = Error(404, "no such path");
  }
  Respond(call, r, client, endpoint, a, start);
}

}  // namespace hiscored
