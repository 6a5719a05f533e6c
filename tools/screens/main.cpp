// quarx-screens: the game's real start-up, then one screen of it, for tests
// that need a screen the title menu does not lead to yet.
//
//   quarx-screens setup
//   quarx-screens match <mode> <seat> <seat> ... [seed=<n>]
//   quarx-screens session <rounds> [languages=<1-5>] [seed=<n>]
//
// "setup" runs the player set-up. "match" creates one player per seat (with
// the stored names; "2c3" is seat 2 played by the computer at strength 3, c1
// easy to c3 hard, a bare number a human), prepares the mode (0 league, 1 single game, 2 first to
// three wins), plays the match and shows the podium when it was played to its
// end. The entry prints "start <screen>" as a screen starts, what the screen
// returned, and per player "result <seat> <name> <match score> <hiscore
// position>"; then it ends like the game.
//
// "session" is a long run for leak checks: each round switches the language
// (through the stored choice, as a start does; round n takes the n-th of the
// first `languages` of de, it, fr, es, en, all five unless told) and the
// screen size between 640 x 480 and 800 x 600 (the
// options file, then the whole re-initialisation an options change runs),
// shows frames of the title menu, the options and display dialogs and the
// hiscore screen, and plays a single game of two computer players through to
// its podium. Before the first round ("round 0", the start) and after each
// it prints "round <n> rss <KiB> textures <n> sprites <n>": resident memory,
// the GL textures alive and the sprite slots in use.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/data/media_access.h"
#include "game/data/options.h"
#include "game/front/hiscore_screen.h"
#include "game/front/options_dialog.h"
#include "game/shell/title.h"
#include "gui/pebbl.h"
#include "runtime/gfx/renderer.h"
#include "runtime/gfx/sprite.h"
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
  int sessionRounds = 0;
  int sessionLanguages = 5;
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
               "[seed=<n>]\n"
               "       quarx-screens session <rounds> [languages=<1-5>] [seed=<n>]\n");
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

long ResidentKiB() {
  long pages = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident * 4;
}

void PopDialogsTo(int count) {
  while (pebbl_dialog_count() > count) pebbl_pop_dialog();
}

// The podium for a few frames, without waiting for a click.
void BriefPodium(quarx::TPodium& podium, quarx::TGame& game, int mode) {
  const quarx::ResultsRecords r = quarx::ResultsRecordsOf(game);
  quarx::PrepareResults(podium, r, mode);
  for (int i = 0; i < 30; ++i) quarx::ResultsFrame(podium, r);
}

void PrintRound(int round) {
  // Pages the allocator keeps free after a game are not held by anything;
  // how many it keeps depends on where the last frees fell, and swung the
  // figure by megabytes between alike rounds. Handed back first, the figure
  // is what is still in use.
  malloc_trim(0);
  std::printf("round %d rss %ld textures %d sprites %d\n", round, ResidentKiB(),
              vxl::LiveTextureCount(), vxl::UsedSpriteSlots());
  std::fflush(stdout);
}

int SessionFlow(quarx::TGame& game) {
  if (g_request.seeded) vxl::SeedRandom(static_cast<uint32_t>(g_request.seed));
  // Round 0: the start, as the game stands once it reached its title.
  PrintRound(0);
  static const char* const kLanguages[] = {"de", "it", "fr", "es", "en"};
  static const int kSizes[][2] = {{800, 600}, {640, 480}};
  for (int round = 1; round <= g_request.sessionRounds; ++round) {
    quarx::TSetup& setup = game.setup;
    // The language, the way a start takes a stored choice.
    quarx::WriteLanguageChoice(setup, kLanguages[round % g_request.sessionLanguages], 1);
    if (!quarx::LoadTexts(game)) return 0;
    // The screen size, the way a saved options change takes it.
    quarx::SetScreenMetrics(setup, kSizes[round % 2][0], kSizes[round % 2][1]);
    quarx::WriteSetupOptions(setup);
    if (!quarx::InitAll(game)) return 0;

    const int base = pebbl_dialog_count();
    quarx::OpenMainMenu(game, 0);
    for (int i = 0; i < 60; ++i) quarx::MainMenuFrame(game);
    PopDialogsTo(base);

    const quarx::OptionsDialogRecords options = quarx::OptionsRecords(game);
    quarx::TOptionsRun run;
    quarx::OpenOptionsDialog(options, run);
    for (int i = 0; i < 20; ++i) quarx::OptionsDialogFrame(options, run);
    quarx::OpenDisplayDialog(options, run);
    for (int i = 0; i < 20; ++i) quarx::OptionsDialogFrame(options, run);
    PopDialogsTo(base);

    const quarx::HiscoreScreenRecords hiscores = quarx::HiscoreRecords(game);
    quarx::OpenHiscores(hiscores);
    for (int i = 0; i < 60; ++i) quarx::HiscoresFrame(hiscores);
    PopDialogsTo(base);

    game.players = vxl::ArrayValue<quarx::TPlayer>();
    for (int seat = 1; seat <= 2; ++seat) {
      const int index = game.players.Count();
      game.players.Push(quarx::CreatePlayer(game.setup, seat, index,
                                            quarx::StoredPlayerName(game.setup, seat - 1)));
      game.players[index].computer = 1;
    }
    quarx::PrepareMatch(game, 1);
    const int r = quarx::PlayMatch(game, 1, 1, quarx::LastGameNumber(game, 1));
    quarx::FinishMatch(game, 1, r, BriefPodium);
    PopDialogsTo(base);

    PrintRound(round);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  if (std::strcmp(argv[1], "setup") == 0 && argc == 2) {
    g_request.setup = true;
  } else if (std::strcmp(argv[1], "session") == 0 && argc >= 3 && argc <= 5) {
    long rounds = 0, value = 0;
    if (!ParseNumber(argv[2], 1, 100000, &rounds)) return Usage();
    for (int i = 3; i < argc; ++i) {
      if (std::strncmp(argv[i], "seed=", 5) == 0 &&
          ParseNumber(argv[i] + 5, 0, 0x7fffffffL, &value)) {
        g_request.seeded = true;
        g_request.seed = static_cast<unsigned long>(value);
      } else if (std::strncmp(argv[i], "languages=", 10) == 0 &&
                 ParseNumber(argv[i] + 10, 1, 5, &value)) {
        g_request.sessionLanguages = static_cast<int>(value);
      } else {
        return Usage();
      }
    }
    g_request.sessionRounds = static_cast<int>(rounds);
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
  quarx::RunGameProcess(1, argv,
                        g_request.setup               ? SetupFlow
                        : g_request.sessionRounds > 0 ? SessionFlow
                                                      : MatchFlow);
}
