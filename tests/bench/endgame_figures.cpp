// How fast Hard closes games against Medium it is far ahead in: a cheaper
// measure than whole arena runs, where an unfinished game costs hundreds of
// moves. Prints figures, asserts nothing.
//
//   endgame_figures collect DIR SEED...
//     plays the arena's game of each seed (Hard at index 0, Medium at 1,
//     with the first player, opening and randomness the game of that seed
//     gets in `quarx-engine --arena hard medium --weapons off --movetime
//     600000` run from an odd seed: odd seeds Hard starts) up to the
//     first position where Hard is to move with 70 % of the balls or more,
//     and writes it to DIR/far-SEED.pos.
//   endgame_figures play [--cap N] [--show K] FILE...
//     plays Hard against Medium on from each position, at most N moves of
//     Hard's (and never past the arena's 300 a player), and prints how many
//     it won and in how many moves; --show prints the board every K moves.
//
// Only the node budgets decide the moves (the clock is set far off), so the
// figures do not depend on how busy the machine is; the times do.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "game/ai/arena.h"
#include "game/ai/engine.h"
#include "game/ai/search.h"
#include "game/rules/rules.h"

namespace {

using namespace quarx;

constexpr char kMagic[8] = {'Q', 'X', 'F', 'A', 'R', 'P', 'O', '1'};
constexpr int kMaxMovesEach = 300;
constexpr int kFarShare = 70;

// A saved position: the match between moves, who moves, the moves made,
// and the keys of the positions the game went through.
struct Saved {
  char magic[8];
  rules::Match match;
  int current;
  int made[2];
  int seenCount;
};

ai::Limits NodesOnly() {
  ai::Limits limits;
  limits.moveTimeMs = 600000;
  return limits;
}

void Show(const rules::Match& m) {
  for (int r = 0; r < m.rows; ++r) {
    for (int c = 0; c < m.columns; ++c) {
      const rules::Cell& x = m.at(c, r);
      if (x.owner == 0) std::printf(" . ");
      else std::printf(" %c%d", x.ownerIndex == 0 ? 'H' : 'm', x.count);
    }
    std::printf("\n");
  }
  std::printf("balls Hard %d Medium %d\n", m.players[0].balls, m.players[1].balls);
}

bool Write(const std::string& path, const Saved& s, const std::vector<uint64_t>& seen) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(&s, sizeof s, 1, f) == 1 &&
            std::fwrite(seen.data(), sizeof(uint64_t), seen.size(), f) == seen.size();
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

// The saved position, or false with `why` set: a file of another kind, cut
// short or with numbers out of range is refused, never played.
bool Read(const std::string& path, Saved& s, std::vector<uint64_t>& seen, std::string& why) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    why = "cannot open";
    return false;
  }
  bool ok = std::fread(&s, sizeof s, 1, f) == 1 && std::memcmp(s.magic, kMagic, 8) == 0;
  if (!ok) why = "not a saved position";
  if (ok && (s.current != 0 || s.made[0] < 0 || s.made[0] > kMaxMovesEach || s.made[1] < 0 ||
             s.made[1] > kMaxMovesEach || s.seenCount < 1 || s.seenCount > 2 * kMaxMovesEach + 1 ||
             s.match.playerCount != 2 || s.match.columns * s.match.rows > rules::kMaxCells ||
             s.match.columns <= 0 || s.match.rows <= 0)) {
    ok = false;
    why = "numbers out of range";
  }
  if (ok) {
    seen.resize(static_cast<size_t>(s.seenCount));
    ok = std::fread(seen.data(), sizeof(uint64_t), seen.size(), f) == seen.size();
    if (!ok) why = "cut short";
  }
  std::fclose(f);
  return ok;
}

int Collect(const std::string& dir, const std::vector<long long>& seeds) {
  for (long long seed : seeds) {
    rules::Match m;
    rules::Chain chain;
    rules::Options options;
    options.weapons = false;
    rules::InitMatch(m, options, 2);
    rules::NewGame(m, chain);
    std::mt19937_64 rng(static_cast<uint64_t>(seed));
    int current = seed % 2 == 1 ? 0 : 1;  // the arena's game g starts with player g mod 2
    int made[2] = {};
    std::vector<uint64_t> seen{ai::GameKey(m, current)};
    bool saved = false;
    while (current >= 0 && made[current] < kMaxMovesEach && !saved) {
      const int hard = m.players[0].balls, medium = m.players[1].balls;
      if (current == 0 && made[0] >= 2 && medium > 0 && 100 * hard >= kFarShare * (hard + medium)) {
        Saved s{};
        std::memcpy(s.magic, kMagic, 8);
        s.match = m;
        s.current = 0;
        s.made[0] = made[0];
        s.made[1] = made[1];
        s.seenCount = static_cast<int>(seen.size());
        const std::string path = dir + "/far-" + std::to_string(seed) + ".pos";
        if (!Write(path, s, seen)) {
          std::fprintf(stderr, "cannot write %s\n", path.c_str());
          return 1;
        }
        std::printf("seed %lld: %s after %d moves each, balls Hard %d Medium %d\n", seed,
                    path.c_str(), made[0], hard, medium);
        saved = true;
        break;
      }
      ai::Move move;
      if (made[current] < 2) {
        const std::vector<ai::Move> moves = ai::LegalMoves(m, current);
        move = moves[std::uniform_int_distribution<size_t>(0, moves.size() - 1)(rng)];
      } else {
        move = ai::ChooseMove(m, current, current == 0 ? ai::Strength::kHard : ai::Strength::kMedium,
                              NodesOnly(), rng(), seen)
                   .move;
      }
      ++made[current];
      current = ai::ApplyMove(m, chain, current, move);
      if (current >= 0) seen.push_back(ai::GameKey(m, current));
    }
    if (!saved) std::printf("seed %lld: never far ahead\n", seed);
    std::fflush(stdout);
  }
  return 0;
}

int Play(const std::vector<std::string>& files, int cap, int show) {
  int won = 0, lost = 0, played = 0, skipped = 0;
  long long wonMoves = 0;
  std::vector<double> ms;
  for (const std::string& path : files) {
    Saved s;
    std::vector<uint64_t> seen;
    std::string why;
    if (!Read(path, s, seen, why)) {
      std::fprintf(stderr, "%s: %s, skipped\n", path.c_str(), why.c_str());
      ++skipped;
      continue;
    }
    rules::Match m = s.match;
    rules::Chain chain;
    int current = s.current;
    int made[2] = {s.made[0], s.made[1]};
    const int limit = std::min(kMaxMovesEach, s.made[0] + cap);
    std::mt19937_64 rng(12345);
    while (current >= 0 && made[current] < limit) {
      if (show > 0 && current == 0 && (made[0] - s.made[0]) % show == 0) {
        std::printf("-- %s, Hard's move %d\n", path.c_str(), made[0]);
        Show(m);
      }
      const auto start = std::chrono::steady_clock::now();
      const ai::Move move =
          ai::ChooseMove(m, current, current == 0 ? ai::Strength::kHard : ai::Strength::kMedium,
                         NodesOnly(), rng(), seen)
              .move;
      if (current == 0)
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                               start)
                         .count());
      ++made[current];
      current = ai::ApplyMove(m, chain, current, move);
      if (current >= 0) seen.push_back(ai::GameKey(m, current));
    }
    ++played;
    const int winner = current == -1 ? ai::FindWinnerIndex(m) : -1;
    won += winner == 0;
    lost += winner == 1;
    if (winner == 0) wonMoves += made[0] - s.made[0];
    std::printf("%s: %s after %d moves of Hard's, balls Hard %d Medium %d\n", path.c_str(),
                winner == 0 ? "won" : winner == 1 ? "LOST" : "open", made[0] - s.made[0],
                m.players[0].balls, m.players[1].balls);
    std::fflush(stdout);
  }
  std::sort(ms.begin(), ms.end());
  std::printf("positions %d won %d lost %d open %d; moves to win mean %.1f; Hard ms median %.1f max %.1f\n",
              played, won, lost, played - won - lost, won > 0 ? static_cast<double>(wonMoves) / won : 0.0,
              ms.empty() ? 0.0 : ms[ms.size() / 2], ms.empty() ? 0.0 : ms.back());
  return skipped == 0 ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: endgame_figures collect DIR SEED...\n"
               "       endgame_figures play [--cap N] [--show K] FILE...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mode = argv[1];
  if (mode == "collect") {
    std::vector<long long> seeds;
    for (int i = 3; i < argc; ++i) {
      char* end = nullptr;
      const long long seed = std::strtoll(argv[i], &end, 10);
      if (*argv[i] == '\0' || *end != '\0' || seed < 0) return Usage();
      seeds.push_back(seed);
    }
    return seeds.empty() ? Usage() : Collect(argv[2], seeds);
  }
  if (mode != "play") return Usage();
  int cap = kMaxMovesEach, show = 0;
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--cap" || arg == "--show") && i + 1 < argc) {
      const int value = std::atoi(argv[++i]);
      if (value < 1) return Usage();
      (arg == "--cap" ? cap : show) = value;
    } else {
      files.push_back(arg);
    }
  }
  return files.empty() ? Usage() : Play(files, cap, show);
}
