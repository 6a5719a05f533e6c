// The arena: contender A at player index 0, contender B at every other index
// (so a four-player game is one A against three B). Game g starts with player
// g mod players, so every seat starts equally often, and gets the seed
// seed + g for its random opening and its players' randomness.
#include "tools/engine/arena_mode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/ai/arena.h"
#include "game/rules/match.h"

namespace quarx::engine {
namespace {

struct Named {
  const char* name;
  ai::Contender contender;
};
constexpr Named kContenders[] = {{"random", ai::Contender::kRandom},
                                 {"minimax2", ai::Contender::kBallMinimax2},
                                 {"easy", ai::Contender::kEasy},
                                 {"medium", ai::Contender::kMedium},
                                 {"hard", ai::Contender::kHard}};

bool Contender(const char* word, ai::Contender* c) {
  for (const Named& n : kContenders) {
    if (std::strcmp(word, n.name) == 0) {
      *c = n.contender;
      return true;
    }
  }
  return false;
}

// A whole number in [low, high] and nothing else.
bool Whole(const char* word, long long low, long long high, long long* value) {
  // An empty word is refused before strtoll, which would accept it and give 0. More than 18
  // characters is refused so any accepted run of digits stays far inside long long. strtoll still
  // accepts leading spaces and a sign, so " 5" and "+5" pass.
  if (*word == '\0' || std::strlen(word) > 18) return false;
  char* end = nullptr;
  const long long n = std::strtoll(word, &end, 10);
  // end stops at the first character strtoll could not use, so "10x" is refused at 'x'. *value is
  // written only when the whole word is a number in range.
  if (*end != '\0' || n < low || n > high) return false;
  *value = n;
  return true;
}

// Tally for one contender: index 0 is A, and index 1 pools every B seat. ms and cpuMs collect the
// wall and processor time of each single move over all games.
struct Side {
  int wins = 0;
  int losses = 0;
  int unfinished = 0;
  std::vector<double> ms;
  std::vector<double> cpuMs;
};

std::string Figure(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// Takes the vector by non-const reference because nth_element reorders it in place. For an even
// count, every element before mid is no greater than ms[mid], so their maximum is the lower middle
// value. For example, {4,1,3,2} gives mid 2, ms[2] 3 and a lower middle of 2, so the median is
// 2.5.
std::string Times(std::vector<double>& ms) {
  if (ms.empty()) return "median-ms - max-ms -";
  const size_t mid = ms.size() / 2;
  std::nth_element(ms.begin(), ms.begin() + mid, ms.end());
  double median = ms[mid];
  if (ms.size() % 2 == 0) {
    median = (median + *std::max_element(ms.begin(), ms.begin() + mid)) / 2;
  }
  return "median-ms " + Figure(median) + " max-ms " + Figure(*std::max_element(ms.begin(), ms.end()));
}

const char* Usage() {
  return "usage: quarx-engine --arena A B [--games N] [--players N] [--system S]\n"
         "         [--weapons on|off] [--seed N] [--movetime MS] [--openings N]\n"
         "         [--max-moves N] [--nodes N] [--verbose]\n"
         "A and B: easy, medium, hard, random or minimax2\n";
}

}  // namespace

int RunArena(int argc, char** argv, FILE* out, FILE* err) {
  // Every argument error goes through here: the reason and the usage text go to err, and the exit
  // status is 2.
  auto bad = [&](const std::string& reason) {
    std::fprintf(err, "quarx-engine: %s\n%s", reason.c_str(), Usage());
    return 2;
  };
  if (argc < 2) return bad("the arena needs two contenders");
  ai::Contender a, b;
  // argv[0] and argv[1] are kept as given and printed again in the tally lines.
  if (!Contender(argv[0], &a)) return bad(std::string("unknown contender '") + argv[0] + "'");
  if (!Contender(argv[1], &b)) return bad(std::string("unknown contender '") + argv[1] + "'");
  long long games = 10, players = 2, seed = 1, movetime = 0, openings = 2, maxMoves = 300,
            nodes = 0;
  int system = rules::kOriginal;
  bool weapons = true, verbose = false;
  const char* systemName = "original";
  // Options start after the two contenders. Every option except --verbose takes the next word as
  // its value. When an option is repeated, the last value wins.
  for (int i = 2; i < argc; ++i) {
    const std::string opt = argv[i];
    if (opt == "--verbose") {
      verbose = true;
      continue;
    }
    if (i + 1 >= argc) return bad(opt + " needs a value");
    const char* value = argv[++i];
    struct NumberOption {
      const char* name;
      long long* target;
      long long low, high;
    };
    // The inclusive bounds keep later casts in range. movetime, openings and maxMoves fit in int,
    // and seed + g stays well below the uint64_t limit.
    const NumberOption numbers[] = {{"--games", &games, 1, 1000000},
                                    {"--players", &players, 2, rules::kMaxPlayers},
                                    {"--seed", &seed, 0, 1000000000000LL},
                                    {"--movetime", &movetime, 0, 3600000},
                                    {"--openings", &openings, 0, 1000},
                                    {"--max-moves", &maxMoves, 1, 100000},
                                    {"--nodes", &nodes, 0, 1000000000000LL}};
    bool known = false;
    for (const NumberOption& n : numbers) {
      if (opt != n.name) continue;
      known = true;
      if (!Whole(value, n.low, n.high, n.target)) {
        return bad(opt + " takes a whole number from " + std::to_string(n.low) + " to " +
                   std::to_string(n.high) + ", not '" + value + "'");
      }
    }
    if (known) continue;
    if (opt == "--system") {
      const std::string s = value;
      if (s == "original") {
        system = rules::kOriginal;
      } else if (s == "diagonal") {
        system = rules::kDiagonal;
      } else if (s == "extended") {
        system = rules::kExtended;
      } else {
        return bad("unknown movement system '" + s + "'");
      }
      // Points into argv, which stays valid for the whole call.
      systemName = value;
    } else if (opt == "--weapons") {
      const std::string s = value;
      if (s != "on" && s != "off") return bad("--weapons takes on or off");
      weapons = s == "on";
    } else {
      return bad("unknown option '" + opt + "'");
    }
  }

  // Index 0 gets A and every other index gets B, whatever the player count.
  ai::Contender seats[rules::kMaxPlayers];
  seats[0] = a;
  for (int i = 1; i < rules::kMaxPlayers; ++i) seats[i] = b;
  Side sides[2];
  for (long long g = 0; g < games; ++g) {
    ai::GameSetup setup;
    setup.options.movement = system;
    setup.options.weapons = weapons;
    setup.options.columns = 11;
    setup.options.rows = 7;
    setup.players = static_cast<int>(players);
    setup.first = static_cast<int>(g % players);
    setup.seed = static_cast<uint64_t>(seed + g);
    setup.openingMoves = static_cast<int>(openings);
    setup.maxMovesEach = static_cast<int>(maxMoves);
    setup.limits.moveTimeMs = static_cast<int>(movetime);
    setup.limits.maxNodes = static_cast<uint64_t>(nodes);
    ai::GameRecord record = ai::PlayGame(setup, seats);
    // Times from player indices 1 to players - 1 all land in B's side, so B's figures pool several
    // seats.
    for (int i = 0; i < players; ++i) {
      std::vector<double>& into = sides[i == 0 ? 0 : 1].ms;
      into.insert(into.end(), record.moveMs[i].begin(), record.moveMs[i].end());
      std::vector<double>& cpu = sides[i == 0 ? 0 : 1].cpuMs;
      cpu.insert(cpu.end(), record.moveCpuMs[i].begin(), record.moveCpuMs[i].end());
    }
    // Seat s is player index s - 1: seat 1 is A's.
    if (record.winnerSeat == 0) {
      // A game with no winner (seat 0) is counted as unfinished for both sides.
      ++sides[0].unfinished;
      ++sides[1].unfinished;
    } else {
      // Seat 1 maps to A and any other seat to B, so B's win count includes a win by any of its
      // seats.
      const int winner = record.winnerSeat == 1 ? 0 : 1;
      ++sides[winner].wins;
      ++sides[1 - winner].losses;
    }
    if (verbose) {
      std::fprintf(out, "game %lld first %d seed %lld moves %d winner %s\n", g + 1, setup.first,
                   seed + g, record.moves,
                   record.winnerSeat == 0 ? "none" : record.winnerSeat == 1 ? "A" : "B");
      std::fflush(out);  // a long run shows its progress game by game
    }
  }
  // With --verbose, the move times in processor time too: what a move costs
  // on one core, apart from what else the machine runs.
  for (int s = 0; verbose && s < 2; ++s)
    std::fprintf(out, "cpu %s %s %s\n", s == 0 ? "A" : "B", argv[s], Times(sides[s].cpuMs).c_str());
  std::fprintf(out, "arena %s vs %s: %lld games, %lld players, %s, weapons %s, seed %lld\n",
               argv[0], argv[1], games, players, systemName, weapons ? "on" : "off", seed);
  for (int s = 0; s < 2; ++s) {
    Side& side = sides[s];
    // A win is worth 1 point, an unfinished game 0.5 and a loss 0. For example, 3 wins and 2
    // unfinished games give 4.0.
    const double points = side.wins + side.unfinished * 0.5;
    // Points are always a multiple of 0.5, so dropping the last two characters of Figure's three
    // decimals loses nothing: "4.500" becomes "4.5".
    std::fprintf(out, "%s %s wins %d losses %d unfinished %d points %s %s\n", s == 0 ? "A" : "B",
                 argv[s], side.wins, side.losses, side.unfinished,
                 Figure(points).substr(0, Figure(points).size() - 2).c_str(),
                 Times(side.ms).c_str());
  }
  // fflush pushes out anything still buffered, and ferror also catches a write that failed earlier
  // in the run. Either one turns the run into exit status 1.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "quarx-engine: cannot write the output\n");
    return 1;
  }
  return 0;
}

}  // namespace quarx::engine
