// quarx-screens: the game's real start-up, then one screen of it, for tests
// that need a screen the title menu does not lead to yet.
//
//   quarx-screens setup
//   quarx-screens match <mode> <seat> <seat> ... [seed=<n>]
//
// "setup" runs the player set-up. "match" creates one player per seat (with
// the stored names; "2c3" is seat 2 played by the computer at strength 3, c1
// easy to c3 hard, a bare number a human), prepares the mode (0 league, 1 single game, 2 first to
// three wins), plays the match and shows the podium when it was played to its
// end. The entry prints "start <screen>" as a screen starts, what the screen
// returned, and per player "result <seat> <name> <match score> <hiscore
// position>"; then it ends like the game.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/data/media_access.h"
#include "game/play/play_match.h"
#include "game/play/player.h"
#include "game/play/results.h"
#include "game/play/who_is_playing.h"
#include "game/shell/game.h"
#include "game/shell/match_flow.h"
#include "game/shell/process.h"
#include "runtime/core/math.h"

namespace {

struct Request {
  bool setup = false;
  int mode = 1;
  std::vector<int> seats;
  std::vector<int> computers;  // per seat: 0 a human, 1-3 the computer's strength
  bool seeded = false;
  unsigned long seed = 0;
};
Request g_request;

int Usage() {
  std::fprintf(stderr,
               "usage: quarx-screens setup\n"
                              "       quarx-screens match <mode 0-2> <seat 1-4>[c<1-3>] <seat 1-4>[c<1-3>] ... "
               "[seed=<n>]\n");
  return 2;
}

bool ParseNumber(const char* text, long low, long high, long* value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

// "3" (a human at seat 3) or "3c2" (the computer at strength 2 on seat 3).
bool ParseSeat(const char* text, long* seat, long* computer) {
  const char* c = std::strchr(text, 'c');
  if (!c) {
    *computer = 0;
    return ParseNumber(text, 1, 4, seat);
  }
  const std::string number(text, c);
  return ParseNumber(number.c_str(), 1, 4, seat) && ParseNumber(c + 1, 1, 3, computer);
}

int SetupFlow(quarx::TGame& game) {
  std::printf("start setup\n");
  std::fflush(stdout);
  const int r = quarx::RunPlayerSetup(game, game.whoIsPlaying, game.pointer);
  std::printf("RunPlayerSetup %d\n", r);
  std::fflush(stdout);
  return 1;
}

int MatchFlow(quarx::TGame& game) {
  if (g_request.seeded) vxl::SeedRandom(static_cast<uint32_t>(g_request.seed));
  game.players = vxl::ArrayValue<quarx::TPlayer>();
  for (size_t k = 0; k < g_request.seats.size(); ++k) {
    const int seat = g_request.seats[k];
    const int index = game.players.Count();
    game.players.Push(
        quarx::CreatePlayer(game.setup, seat, index, quarx::StoredPlayerName(game.setup, seat - 1)));
    game.players[index].computer = g_request.computers[k];
  }
  const int mode = g_request.mode;
  quarx::PrepareMatch(game, mode);
  std::printf("start match\n");
  std::fflush(stdout);
  const int r = quarx::PlayMatch(game, mode, 1, quarx::LastGameNumber(game, mode));
  std::printf("PlayMatch %d\n", r);
  std::fflush(stdout);
  if (r == quarx::kMatchPlayed) {
    std::printf("start results\n");
    std::fflush(stdout);
  }
  quarx::FinishMatch(game, mode, r);
  if (r == quarx::kMatchPlayed) {
    const quarx::TPodium& podium = game.podium;
    for (int k = 0; k < podium.entries.Count(); ++k) {
      const quarx::PodiumEntry& e = podium.entries[k];
      const quarx::TPlayer* player = nullptr;
      for (int p = 0; p < game.players.Count(); ++p) {
        if (game.players[p].seat == e.seat) player = &game.players[p];
      }
      if (!player) continue;
      std::printf("result %d %s %d %d\n", e.seat, player->nameItem.text.c_str(), player->matchScore,
                  e.hiscorePosition);
    }
    std::fflush(stdout);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  if (std::strcmp(argv[1], "setup") == 0 && argc == 2) {
    g_request.setup = true;
  } else if (std::strcmp(argv[1], "match") == 0 && argc >= 3) {
    long mode = 0;
    if (!ParseNumber(argv[2], 0, 2, &mode)) return Usage();
    g_request.mode = static_cast<int>(mode);
    for (int i = 3; i < argc; ++i) {
      long value = 0, computer = 0;
      if (std::strncmp(argv[i], "seed=", 5) == 0) {
        if (!ParseNumber(argv[i] + 5, 0, 0x7fffffffL, &value)) return Usage();
        g_request.seeded = true;
        g_request.seed = static_cast<unsigned long>(value);
      } else if (ParseSeat(argv[i], &value, &computer)) {
        for (int seat : g_request.seats) {
          if (seat == value) return Usage();  // one player per seat
        }
        g_request.seats.push_back(static_cast<int>(value));
        g_request.computers.push_back(static_cast<int>(computer));
      } else {
        return Usage();
      }
    }
    if (g_request.seats.size() < 2) return Usage();
  } else {
    return Usage();
  }
  // The game sees no arguments: its switches must not come from the screen's.
  quarx::RunGameProcess(1, argv, g_request.setup ? SetupFlow : MatchFlow);
}
