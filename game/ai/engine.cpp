// The search behind the three strengths.
//
// Positions are rules::Match values played with rules::PlayMove on a copy
// (copy-make): a copy is one plain memory copy, and the rules library stays
// the one place that knows how a chain runs. One Chain per search is reused
// for every move tried, so a search allocates nothing after its start but
// the transposition table, which each thread allocates once.
//
// Two players: alpha-beta from the mover's side. Three or four: the same
// search with every other player minimising the mover's score (paranoid),
// which keeps the cut-offs of the two-player search.
//
// Hard deepens iteratively under its time and node budget with a
// transposition table, history ordering and principal move first, and its
// evaluation traces the groups of full cells to see sweeps that end the
// game. With two players left, Hard first spends a share of its budget on
// the finisher: a narrow search of its own moves that leave it a sweep
// ending the game, answered by every move of the other player, which sees
// forced ends deeper than the full-width search does. Hard also follows a
// long-range plan (Pressure): fewer cells for the others, each of them
// beside a full cell of its own, and once well ahead no empty cell left
// where the others could hide from its explosions; a lead in balls alone
// does not end a game. Late in a game begun by three or more, every
// strength goes for knock-outs and presses like Hard; much later, all but
// the one ahead on balls concede (play any legal move), since equal
// players can trade balls for ever. Medium is the same
// search at a fixed small depth and node budget,
// judging by balls, threats and cell kinds only. Easy looks one
// move ahead with noise on its judgement and now and then takes a merely
// good move instead of the best, so it misses what a beginner misses.
#include "game/ai/engine.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "game/ai/search.h"
#include "game/rules/rules.h"

namespace quarx::ai {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInfinity = 1 << 29;
constexpr int kWin = 1 << 24;  // a decided game: kWin - plies to the end
constexpr int kMaxPly = 64;
constexpr int kMaxMoves = rules::kMaxCells * (1 + rules::kWeaponCount) + 1;

// Budgets of each strength when Limits leaves them open.
// Hard's budget is a count of positions, so a position gets the same answer
// however busy the machine is: 150 000 with four neighbours a cell, 40 000
// with the eight of "extended", where a position costs twice as much or
// more. With the evaluation on sets of cells a position costs about 1.2 to
// 1.8 us of one core on the development machine (the more the busier it
// is), so a move takes about a quarter of a second, at most about 0.4 s
// under full load; the clock is the backstop on a slower or busier machine.
// More positions win more games outright: in the middle game 60 000 finish
// four plies and a quarter on average, 150 000 five.
constexpr int kHardMs = 420;  // leaves room for the last positions and the clock
constexpr uint64_t kHardNodes = 150'000;
constexpr uint64_t kHardNodesWide = 40'000;
constexpr int kMediumDepth = 2;
constexpr uint64_t kMediumNodes = 60'000;
constexpr uint64_t kEasyNodes = 2'000;
// The other player's cells below which Hard's finisher gets the larger
// share of the budget and looks deeper.
constexpr int kFewCells = 4;

// ---- the transposition table ------------------------------------------------------------

struct TTEntry {
  uint64_t key = 0;
  int32_t score = 0;
  uint16_t move = 0xffff;  // packed move, 0xffff none
  uint8_t depth = 0;
  uint8_t flag = 0;        // 0 empty, 1 exact, 2 lower bound, 3 upper bound
  uint32_t generation = 0;
  uint32_t pad = 0;
};
static_assert(sizeof(TTEntry) == 24);

// 2^21 entries of 24 bytes: 48 MiB, allocated once per thread and never
// grown. Entries of earlier searches are ignored (the generation stamp), so
// a search's result does not depend on what was searched before it.
constexpr size_t kTTEntries = size_t{1} << 21;

struct Table {
  std::unique_ptr<TTEntry[]> entries;
  uint32_t generation = 0;
  Table() : entries(new TTEntry[kTTEntries]) {}
};

Table& ThreadTable() {
  thread_local Table table;
  return table;
}

// ---- position keys ----------------------------------------------------------------------

// The top bits of a position key are a signature of the players' ball
// counts and who moves: two positions with different signatures cannot be
// the same, so a leaf of the search whose signature is neither in the
// game's history nor on its own line cannot be a return, and is judged
// without working out its full key.
constexpr int kSignatureShift = 52;
constexpr int kSignatures = 1 << (64 - kSignatureShift);

inline uint64_t BallSignature(const rules::Match& m, int toMove) {
  uint64_t x = static_cast<uint64_t>(toMove + 1);
  for (int i = 0; i < m.playerCount; ++i)
    x = (x << 9) ^ static_cast<uint64_t>(static_cast<uint32_t>(m.players[i].balls));
  x *= 0x9e3779b97f4a7c15ull;
  return x >> kSignatureShift;
}

// ---- moves ------------------------------------------------------------------------------

inline uint16_t Pack(const Move& m) {
  if (m.kind == Move::kSkip) return 0xfffe;
  const int cell = m.row * rules::kMaxColumns + m.column;
  return static_cast<uint16_t>(((m.kind == Move::kUse ? m.weapon + 1 : 0) << 8) | cell);
}

// ---- the searcher -----------------------------------------------------------------------

struct ScoredMove {
  Move move;
  int order = 0;
};

class Searcher {
 public:
  Searcher(const rules::Match& match, int root, const Limits& limits, uint64_t seed)
      : root_match_(match), root_(root), limits_(limits), rng_(seed) {}

  bool useTable = false;
  // Positions of the game so far (sorted) and of the line being searched:
  // coming back to one is a draw. Hard only (it needs the position keys).
  std::vector<uint64_t> seen;
  uint64_t pathKeys[kMaxPly + 1] = {};
  std::vector<bool> seenSignatures;  // BallSignature of each position in `seen`
  bool Repeats(uint64_t key, int ply) const;
  // Whether the leaf can be a return at all, by its signature alone.
  bool MayRepeat(const rules::Match& m, int toMove, int ply) const;
  // What a return scores: an even game on the board, with the long-range
  // plan (which never scores above 0) where it stands now.
  int drawScore = 0;
  bool late = false;  // three or more players well into the game: knock-outs count
  int deadlineMs = 0;
  uint64_t maxNodes = 0;
  uint64_t nodes = 0;
  bool stopped = false;
  Clock::time_point start = Clock::now();

  // Searches the root to `depth`; fills scores of the root moves searched
  // (in the order tried) and returns the best score, or stops early.
  int SearchRoot(std::vector<ScoredMove>& moves, int depth, std::vector<int>& scores);

  // The root moves in search order: captures of the table and history,
  // with the seed breaking ties.
  std::vector<ScoredMove> RootMoves();

  std::mt19937_64& rng() { return rng_; }

  // The finisher: whether player `a`, to move, can force the end of the game
  // within `threats` threatening moves of its own whatever the other player
  // answers (two players alive). Fills *first with the move that starts it.
  // Its own budget: positions up to killNodes and time up to killMs.
  bool ForcedWin(const rules::Match& m, int a, int threats, Move* first);
  uint64_t killNodes = 0;
  double killMs = 0;
  bool killOut = false;

 private:
  bool KillBudgetOut();
  bool KillNow(const rules::Match& m, int a, Move* kill);
  int WinningGroups(const rules::Match& m, int a, int* cells);

  int AlphaBeta(const rules::Match& m, int toMove, int depth, int ply, int alpha, int beta);
  bool TimeUp();
  int OrderMoves(const rules::Match& m, int toMove, Move* out, int* keys, uint16_t ttMove);

  const rules::Match& root_match_;
  int root_;
  Limits limits_;
  std::mt19937_64 rng_;
  rules::Chain chain_;
  int untilCheck_ = 1;
  int history_[rules::kMaxPlayers][4][rules::kMaxColumns * rules::kMaxColumns] = {};
};

// Counts the position about to be searched, or says the search must stop:
// the node budget is never passed, and the stop flag and the clock are
// looked at every 64 positions.
bool Searcher::TimeUp() {
  if (stopped) return true;
  if (maxNodes != 0 && nodes >= maxNodes) return stopped = true;
  if (--untilCheck_ <= 0) {
    untilCheck_ = 64;
    if (limits_.stop != nullptr && limits_.stop->load(std::memory_order_relaxed))
      return stopped = true;
    if (deadlineMs > 0 &&
        std::chrono::duration<double, std::milli>(Clock::now() - start).count() >= deadlineMs)
      return stopped = true;
  }
  ++nodes;
  return false;
}

bool Searcher::Repeats(uint64_t key, int ply) const {
  // Only a position with the same player to move can be the same (the key
  // holds who moves), two plies back at the nearest in a game of two.
  for (int p = ply - 2; p >= 0; --p)
    if (pathKeys[p] == key) return true;
  return std::binary_search(seen.begin(), seen.end(), key);
}

bool Searcher::MayRepeat(const rules::Match& m, int toMove, int ply) const {
  const uint64_t signature = BallSignature(m, toMove);
  if (seenSignatures[signature]) return true;
  for (int p = ply - 2; p >= 0; --p)
    if (pathKeys[p] >> kSignatureShift == signature) return true;
  return false;
}

bool Searcher::KillBudgetOut() {
  if (killOut) return true;
  if (TimeUp() || nodes >= killNodes ||
      (killMs > 0 && (nodes & 63) == 0 &&
       std::chrono::duration<double, std::milli>(Clock::now() - start).count() >= killMs))
    killOut = true;
  return killOut;
}

// The cells of player `a` from which one drop ends the game: a ball on a
// full cell sets off the whole group of touching full cells (whoever owns
// them), and every cell beside the group is captured. A group whose cells
// and surroundings hold every ball of every other player ends it. Writes
// one cell of `a` per such group; returns how many.
int Searcher::WinningGroups(const rules::Match& m, int a, int* cells) {
  const int cols = m.columns;
  const int n = cols * m.rows;
  int others = 0;
  for (int i = 0; i < n; ++i)
    if (m.cells[i].owner != 0 && m.cells[i].ownerIndex != a) others += m.cells[i].count;
  if (others == 0) return 0;
  int8_t group[rules::kMaxCells];
  int8_t seen[rules::kMaxCells];
  std::memset(group, -1, sizeof group);
  std::memset(seen, -1, sizeof seen);
  int found = 0, groups = 0;
  for (int startCell = 0; startCell < n && groups < 120; ++startCell) {
    const rules::Cell& s0 = m.cells[startCell];
    if (s0.owner == 0 || s0.ownerIndex != a || s0.count < s0.capacity || s0.protectedBy != 0 ||
        group[startCell] >= 0)
      continue;
    const int id = groups++;
    int stack[rules::kMaxCells], top = 0;
    stack[top++] = startCell;
    group[startCell] = static_cast<int8_t>(id);
    int swept = 0;
    while (top > 0) {
      const int i = stack[--top];
      if (seen[i] != id) {
        seen[i] = static_cast<int8_t>(id);
        if (m.cells[i].ownerIndex != a) swept += m.cells[i].count;
      }
      const int col = i % cols, row = i / cols;
      for (int k = 0; k < m.offsetCount; ++k) {
        const int nc = col + m.offsets[k].dx, nr = row + m.offsets[k].dy;
        if (!m.onBoard(nc, nr)) continue;
        const int j = nr * cols + nc;
        const rules::Cell& c = m.cells[j];
        if (c.protectedBy != 0 || c.owner == 0) continue;
        if (seen[j] != id) {
          seen[j] = static_cast<int8_t>(id);
          if (c.ownerIndex != a) swept += c.count;
        }
        if (c.count >= c.capacity && group[j] < 0) {
          group[j] = static_cast<int8_t>(id);
          stack[top++] = j;
        }
      }
    }
    if (swept == others) cells[found++] = startCell;
  }
  return found;
}

// A drop of `a` that ends the game with `a` the winner, checked by playing it.
bool Searcher::KillNow(const rules::Match& m, int a, Move* kill) {
  int cells[rules::kMaxCells];
  const int n = WinningGroups(m, a, cells);
  for (int i = 0; i < n; ++i) {
    if (KillBudgetOut()) return false;
    const Move mv{Move::kDrop, -1, cells[i] % m.columns, cells[i] / m.columns};
    rules::Match child = m;
    if (ApplyMove(child, chain_, a, mv) == -1 && FindWinnerIndex(child) == a) {
      *kill = mv;
      return true;
    }
  }
  return false;
}

// A threat is a move after which `a` would have a winning drop if it moved
// again; the other player must answer each. Only threats are tried for `a`,
// every legal move for the other player, so a win found is a real one.
bool Searcher::ForcedWin(const rules::Match& m, int a, int threats, Move* first) {
  if (KillNow(m, a, first)) return true;
  if (threats <= 0 || killOut) return false;
  Move moves[kMaxMoves], replies[kMaxMoves];
  const int n = GenerateMoves(m, a, moves);
  Move refutation{};
  bool haveRefutation = false;
  for (int i = 0; i < n; ++i) {
    if (moves[i].kind == Move::kSkip || KillBudgetOut()) return false;
    rules::Match child = m;
    const int other = ApplyMove(child, chain_, a, moves[i]);
    if (other == -1 && FindWinnerIndex(child) == a) {
      *first = moves[i];
      return true;
    }
    if (other < 0 || child.players[a].alive == 0) continue;
    if (NextPlayer(child, other) != a) return false;         // only two players
    Move kill;
    if (!KillNow(child, a, &kill)) continue;
    const int r = GenerateMoves(child, other, replies);
    // The answer that broke the last threat first: it often breaks this one.
    if (haveRefutation) {
      for (int j = 0; j < r; ++j)
        if (Pack(replies[j]) == Pack(refutation)) {
          std::swap(replies[0], replies[j]);
          break;
        }
    }
    bool forced = true;
    for (int j = 0; j < r && forced; ++j) {
      if (KillBudgetOut()) return false;
      rules::Match reply = child;
      const int next = ApplyMove(reply, chain_, other, replies[j]);
      Move unused;
      if (next == -1) forced = FindWinnerIndex(reply) == a;
      else if (next != a || reply.players[a].alive == 0) forced = false;
      else forced = ForcedWin(reply, a, threats - 1, &unused);
      if (!forced) {
        refutation = replies[j];
        haveRefutation = true;
      }
    }
    if (forced && !killOut) {
      *first = moves[i];
      return true;
    }
  }
  return false;
}

int Searcher::OrderMoves(const rules::Match& m, int toMove, Move* out, int* keys, uint16_t ttMove) {
  const int n = GenerateMoves(m, toMove, out);
  const int seat = m.players[toMove].seat;
  for (int i = 0; i < n; ++i) {
    const Move& mv = out[i];
    int key = 0;
    if (Pack(mv) == ttMove) {
      key = 1 << 28;
    } else if (mv.kind == Move::kDrop) {
      const rules::Cell& c = m.at(mv.column, mv.row);
      // An explosion next to someone else's cells first, then any explosion.
      if (c.owner == seat && c.count >= c.capacity) {
        key += 1 << 20;
        for (int k = 0; k < m.offsetCount; ++k) {
          const int nc = mv.column + m.offsets[k].dx, nr = mv.row + m.offsets[k].dy;
          if (!m.onBoard(nc, nr)) continue;
          const rules::Cell& nb = m.at(nc, nr);
          if (nb.owner != 0 && nb.owner != seat) key += (1 << 16) + (nb.count << 12);
        }
      }
      key += history_[toMove][0][mv.row * rules::kMaxColumns + mv.column];
    } else if (mv.kind == Move::kUse) {
      key += history_[toMove][1 + mv.weapon][mv.row * rules::kMaxColumns + mv.column] - (1 << 10);
    }
    keys[i] = key;
  }
  // Insertion sort by key, highest first (lists are short).
  for (int i = 1; i < n; ++i) {
    const Move mv = out[i];
    const int key = keys[i];
    int j = i - 1;
    while (j >= 0 && keys[j] < key) {
      out[j + 1] = out[j];
      keys[j + 1] = keys[j];
      --j;
    }
    out[j + 1] = mv;
    keys[j + 1] = key;
  }
  return n;
}

int Searcher::AlphaBeta(const rules::Match& m, int toMove, int depth, int ply, int alpha,
                        int beta) {
  if (TimeUp()) return 0;
  uint64_t key = 0;
  // A leaf needs its key only to look it up in the game's history.
  if (useTable && (depth > 0 || (!seen.empty() && MayRepeat(m, toMove, ply)))) {
    key = PositionKey(m, toMove);
    if (ply > 0 && Repeats(key, ply)) return drawScore;
    pathKeys[ply] = key;
  }
  if (depth <= 0 || ply >= kMaxPly)
    return (useTable ? HardLeaf(m, root_, toMove)
                     : Evaluate(m, root_, toMove, false) + (late ? Pressure(m, root_) : 0)) +
           (late ? LateGame(m, root_) : 0);

  const bool maximising = toMove == root_;
  uint16_t ttMove = 0xffff;
  TTEntry* slot = nullptr;
  const int alphaIn = alpha, betaIn = beta;
  if (useTable) {
    Table& t = ThreadTable();
    slot = &t.entries[key & (kTTEntries - 1)];
    if (slot->generation == t.generation && slot->key == key && slot->flag != 0) {
      ttMove = slot->move;
      if (slot->depth >= depth) {
        const int s = slot->score;
        if (slot->flag == 1) return s;
        if (slot->flag == 2 && s >= beta) return s;
        if (slot->flag == 3 && s <= alpha) return s;
      }
    }
  }

  Move moves[kMaxMoves];
  int keys[kMaxMoves];
  const int n = OrderMoves(m, toMove, moves, keys, ttMove);
  int best = maximising ? -kInfinity : kInfinity;
  Move bestMove = moves[0];
  for (int i = 0; i < n; ++i) {
    rules::Match child = m;
    const int next = ApplyMove(child, chain_, toMove, moves[i]);
    int score;
    if (next < 0) {
      score = FindWinnerIndex(child) == root_ ? kWin - ply : -(kWin - ply);
    } else if (child.players[root_].alive == 0) {
      score = -(kWin - ply);
    } else {
      score = AlphaBeta(child, next, depth - 1, ply + 1, alpha, beta);
    }
    if (stopped) return 0;
    if (maximising ? score > best : score < best) {
      best = score;
      bestMove = moves[i];
    }
    if (maximising) alpha = std::max(alpha, score);
    else beta = std::min(beta, score);
    if (alpha >= beta) {
      if (bestMove.kind != Move::kSkip) {
        int& h = history_[toMove][bestMove.kind == Move::kUse ? 1 + bestMove.weapon : 0]
                         [bestMove.row * rules::kMaxColumns + bestMove.column];
        h = std::min(h + depth * depth, 1 << 11);
      }
      break;
    }
  }
  if (slot != nullptr) {
    slot->key = key;
    slot->score = best;
    slot->move = Pack(bestMove);
    slot->depth = static_cast<uint8_t>(depth);
    slot->flag = best <= alphaIn ? 3 : best >= betaIn ? 2 : 1;
    slot->generation = ThreadTable().generation;
  }
  return best;
}

std::vector<ScoredMove> Searcher::RootMoves() {
  Move moves[kMaxMoves];
  int keys[kMaxMoves];
  const int n = OrderMoves(root_match_, root_, moves, keys, 0xffff);
  std::vector<ScoredMove> out(n);
  std::uniform_int_distribution<int> jitter(0, 255);
  for (int i = 0; i < n; ++i) out[i] = {moves[i], keys[i] * 256 + jitter(rng_)};
  std::stable_sort(out.begin(), out.end(),
                   [](const ScoredMove& a, const ScoredMove& b) { return a.order > b.order; });
  return out;
}

int Searcher::SearchRoot(std::vector<ScoredMove>& moves, int depth, std::vector<int>& scores) {
  scores.assign(moves.size(), -kInfinity);
  int alpha = -kInfinity;
  for (size_t i = 0; i < moves.size(); ++i) {
    if (TimeUp()) return alpha;
    rules::Match child = root_match_;
    const int next = ApplyMove(child, chain_, root_, moves[i].move);
    int score;
    if (next < 0) {
      score = FindWinnerIndex(child) == root_ ? kWin : -kWin;
    } else if (child.players[root_].alive == 0) {
      score = -kWin;
    } else {
      // The first move gets a full window; the rest only need to beat it.
      score = AlphaBeta(child, next, depth - 1, 1, alpha, kInfinity);
    }
    if (stopped) return alpha;
    scores[i] = score;
    alpha = std::max(alpha, score);
  }
  return alpha;
}

// The noisy one-move look of a beginner: every move judged by the
// evaluation plus noise; mostly the best so judged, now and then one of the
// better half at random.
Move EasyMove(const rules::Match& match, int current, const Limits& limits, uint64_t seed,
              uint64_t& nodes) {
  std::mt19937_64 rng(seed);
  Move moves[kMaxMoves];
  const int n = GenerateMoves(match, current, moves);
  rules::Chain chain;
  std::vector<std::pair<int, int>> judged;  // score, index
  judged.reserve(n);
  std::normal_distribution<double> noise(0.0, 6.0);
  const bool late = IsLate(match);
  const uint64_t budget = limits.maxNodes != 0 ? limits.maxNodes : kEasyNodes;
  for (int i = 0; i < n; ++i) {
    if (nodes >= budget && !judged.empty()) break;
    if (limits.stop != nullptr && limits.stop->load(std::memory_order_relaxed) && !judged.empty())
      break;
    ++nodes;
    rules::Match child = match;
    const int next = ApplyMove(child, chain, current, moves[i]);
    int score;
    if (next < 0) score = FindWinnerIndex(child) == current ? kWin : -kWin;
    else score = Evaluate(child, current, next, false) +
                 (late ? Pressure(child, current) + LateGame(child, current) : 0);
    if (score < kWin / 2 && score > -kWin / 2) score += static_cast<int>(noise(rng));
    judged.push_back({score, i});
  }
  std::stable_sort(judged.begin(), judged.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  size_t pick = 0;
  // A won game in one move is seldom missed, but otherwise one time in four
  // the beginner settles for some move of the better half.
  if (judged[0].first < kWin / 2 && std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
    pick = std::uniform_int_distribution<size_t>(0, std::max<size_t>(1, judged.size() / 2) - 1)(rng);
  }
  return moves[judged[pick].second];
}

}  // namespace

// ---- shared with the arena and the tests ------------------------------------------------

int GenerateMoves(const rules::Match& m, int current, Move* out) {
  int n = 0;
  const rules::PlayerState& me = m.players[current];
  const int cells = m.columns * m.rows;
  for (int i = 0; i < cells; ++i) {
    const rules::Cell& c = m.cells[i];
    if ((c.owner == 0 || c.owner == me.seat) && c.protectedBy == 0)
      out[n++] = {Move::kDrop, -1, i % m.columns, i / m.columns};
  }
  if (m.options.weapons) {
    for (int w = 0; w < rules::kWeaponCount; ++w) {
      if (me.usesLeft[w] <= 0) continue;
      for (int i = 0; i < cells; ++i)
        if (m.cells[i].owner != 0) out[n++] = {Move::kUse, w, i % m.columns, i / m.columns};
    }
  }
  if (n == 0) out[n++] = Move{};
  return n;
}

int ApplyMove(rules::Match& m, rules::Chain& chain, int current, const Move& move) {
  if (move.kind == Move::kSkip) {
    chain.Clear();
    return rules::FinishMove(m, chain, current, 0);
  }
  const rules::MoveOutcome o = rules::PlayMove(
      m, chain, current, move.kind == Move::kUse ? move.weapon : -1, move.column, move.row);
  if (o.result == rules::kMoveIgnored) return -2;
  return o.next;
}

int FindWinnerIndex(const rules::Match& m) {
  const int seat = rules::FindWinner(m);
  for (int i = 0; i < m.playerCount; ++i)
    if (m.players[i].seat == seat) return i;
  return -1;
}

uint64_t PositionKey(const rules::Match& m, int toMove) {
  // What decides the rest of the game: each cell's owner, balls and
  // protection, who is alive with which weapons left, and who moves.
  uint64_t h = 0x9e3779b97f4a7c15ull ^ static_cast<uint64_t>(toMove);
  const int cells = m.columns * m.rows;
  uint64_t cellSum = 0;
  for (int i = 0; i < cells; ++i) {
    const rules::Cell& c = m.cells[i];
    const uint64_t v = static_cast<uint64_t>(static_cast<uint8_t>(c.ownerIndex * (c.owner != 0) + 1)) |
                       static_cast<uint64_t>(static_cast<uint8_t>(c.count)) << 8 |
                       static_cast<uint64_t>(static_cast<uint8_t>(c.owner)) << 16 |
                       static_cast<uint64_t>(static_cast<uint8_t>(c.protectedBy)) << 24 |
                       static_cast<uint64_t>(static_cast<uint8_t>(c.protectionLeft)) << 32 |
                       static_cast<uint64_t>(i) << 40;
    // Each cell mixed on its own and the mixes added: no cell waits for
    // the one before it, so the processor works on several at once.
    uint64_t x = v ^ v >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    cellSum += x ^ x >> 31;
  }
  h = (h ^ cellSum) * 0xff51afd7ed558ccdull;
  h ^= h >> 31;
  for (int i = 0; i < m.playerCount; ++i) {
    const rules::PlayerState& p = m.players[i];
    const uint64_t v = static_cast<uint64_t>(p.alive != 0) | static_cast<uint64_t>(p.usesLeft[0] > 0) << 1 |
                       static_cast<uint64_t>(p.usesLeft[1] > 0) << 2 |
                       static_cast<uint64_t>(p.usesLeft[2] > 0) << 3 | static_cast<uint64_t>(i) << 8;
    h = (h ^ v) * 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 29;
  }
  return (h & ((uint64_t{1} << kSignatureShift) - 1)) |
         BallSignature(m, toMove) << kSignatureShift;
}

namespace {

// The evaluation works on sets of cells, one bit a cell (77 cells fit in
// 128 bits): "beside a full cell of player p" is one shift per neighbour
// direction of the set of p's full cells, and a group of touching full
// cells grows by such shifts until it stops. The leaves of Hard's search
// are nearly all of its time, so this is where the speed is.
using Bits = unsigned __int128;

constexpr Bits Bit(int i) { return Bits{1} << i; }

// Bits counted without the library call a build for any x86-64 makes of
// __builtin_popcount.
inline int Count64(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

inline int Count(Bits b) {
  return Count64(static_cast<uint64_t>(b)) + Count64(static_cast<uint64_t>(b >> 64));
}

inline int Lowest(Bits b) {
  const uint64_t low = static_cast<uint64_t>(b);
  return low != 0 ? __builtin_ctzll(low) : 64 + __builtin_ctzll(static_cast<uint64_t>(b >> 64));
}

// The board's shape: for each neighbour direction, the cells that have a
// neighbour that way and how far it lies in cell order.
struct Geometry {
  int columns = -1, rows = -1, offsetCount = -1;
  rules::Offset offsets[rules::kMaxNeighbours] = {};
  int step[rules::kMaxNeighbours] = {};
  Bits from[rules::kMaxNeighbours] = {};

  // The cells beside any cell of `s`.
  Bits Beside(Bits s) const {
    Bits out = 0;
    for (int k = 0; k < offsetCount; ++k) {
      const Bits b = s & from[k];
      out |= step[k] >= 0 ? b << step[k] : b >> -step[k];
    }
    return out;
  }
};

// The group of touching cells of `fuse` that holds the cells of `start`.
Bits GroupOf(const Geometry& g, Bits start, Bits fuse) {
  Bits group = start;
  for (;;) {
    const Bits grown = group | (g.Beside(group) & fuse);
    if (grown == group) return group;
    group = grown;
  }
}

const Geometry& GeometryOf(const rules::Match& m) {
  thread_local Geometry g;
  if (g.columns == m.columns && g.rows == m.rows && g.offsetCount == m.offsetCount &&
      std::memcmp(g.offsets, m.offsets, sizeof g.offsets) == 0)
    return g;
  g.columns = m.columns;
  g.rows = m.rows;
  g.offsetCount = m.offsetCount;
  std::memcpy(g.offsets, m.offsets, sizeof g.offsets);
  for (int k = 0; k < m.offsetCount; ++k) {
    g.step[k] = m.offsets[k].dy * m.columns + m.offsets[k].dx;
    g.from[k] = 0;
    for (int r = 0; r < m.rows; ++r)
      for (int c = 0; c < m.columns; ++c)
        if (m.onBoard(c + m.offsets[k].dx, r + m.offsets[k].dy)) g.from[k] |= Bit(r * m.columns + c);
  }
  return g;
}

// The cells of a position as sets, and the players' balls and cells.
struct Sets {
  Bits owned[rules::kMaxPlayers] = {};
  Bits full = 0;        // owned and full
  Bits guarded = 0;     // under a Protector
  Bits empty = 0;
  Bits count1 = 0, count2 = 0;  // the bits of each cell's ball count
  Bits cap1 = 0, cap2 = 0;      // and of its capacity
  bool odd = false;             // a count or capacity beyond 3: add up cell by cell
  int balls[rules::kMaxPlayers] = {};
  int cells[rules::kMaxPlayers] = {};
};

void Collect(const rules::Match& m, Sets& s) {
  const int n = m.columns * m.rows;
  for (int i = 0; i < n; ++i) {
    const rules::Cell& c = m.cells[i];
    const Bits b = Bit(i);
    if (c.protectedBy != 0) s.guarded |= b;
    if (c.owner == 0) {
      s.empty |= b;
      continue;
    }
    s.owned[c.ownerIndex] |= b;
    s.balls[c.ownerIndex] += c.count;
    ++s.cells[c.ownerIndex];
    if (c.count >= c.capacity) s.full |= b;
    if (c.count & 1) s.count1 |= b;
    if (c.count & 2) s.count2 |= b;
    if (c.capacity & 1) s.cap1 |= b;
    if (c.capacity & 2) s.cap2 |= b;
    s.odd = s.odd || ((c.count | c.capacity) & ~3) != 0;
  }
}

// The sums of the balls and of the capacities over the cells of `b`.
inline int Balls(const Sets& s, Bits b) { return Count(b & s.count1) + 2 * Count(b & s.count2); }
inline int Capacities(const Sets& s, Bits b) { return Count(b & s.cap1) + 2 * Count(b & s.cap2); }

int EvaluateSets(const rules::Match& m, const Geometry& g, const Sets& s, int me, int toMove,
                 bool sweeps) {
  const int players = m.playerCount;
  int score[rules::kMaxPlayers] = {};
  int capture[rules::kMaxPlayers] = {};  // balls the player could take with one explosion
  int underFire[rules::kMaxPlayers] = {};  // cells beside someone else's full cell
  // Empty cells beside no full cell.
  const int openCells = Count(s.empty & ~g.Beside(s.full));
  Bits besideFull[rules::kMaxPlayers] = {};
  for (int p = 0; p < players; ++p) besideFull[p] = g.Beside(s.full & s.owned[p]);
  for (int o = 0; o < players; ++o) {
    Bits fire = 0;
    for (int q = 0; q < players; ++q)
      if (q != o) fire |= besideFull[q];
    const Bits threatened = s.owned[o] & fire & ~s.guarded;
    underFire[o] = Count(threatened);
    // Each cell: 4 a ball; threatened, less 2 (5 - capacity) and 2 a ball;
    // otherwise 2 (3 - capacity) more, and 3 more when full.
    const Bits calm = s.owned[o] & ~threatened;
    int sc = 4 * s.balls[o] - 10 * underFire[o] + 2 * Capacities(s, threatened) -
             2 * Balls(s, threatened) + 6 * Count(calm) - 2 * Capacities(s, calm) +
             3 * Count(calm & s.full);
    if (s.odd) sc = 0;
    for (Bits b = s.odd ? s.owned[o] : 0; b != 0; b &= b - 1) {
      const int i = Lowest(b);
      const rules::Cell& c = m.cells[i];
      int v = 4 * c.count;
      if ((threatened & Bit(i)) != 0) {
        v -= 2 * (5 - c.capacity) + 2 * c.count;
      } else {
        v += 2 * (3 - c.capacity) + (c.count >= c.capacity ? 3 : 0);
      }
      sc += v;
    }
    score[o] = sc;
  }
  // Sweeps. A ball on a full cell explodes it, and every full cell the
  // arrivals reach explodes in turn: the whole group of touching full cells
  // goes off, and every cell beside the group is captured. Whoever owns a
  // cell of a group can set it off; a group whose surroundings hold all the
  // others' balls ends the game.
  int kills[rules::kMaxPlayers] = {};
  int reachShare[rules::kMaxPlayers] = {};  // percent of the others' balls one group sweeps
  if (sweeps) {
    const Bits fuse = s.full & ~s.guarded;
    const Bits takeable = ~s.guarded & ~s.empty;
    Bits left = fuse;
    for (int groups = 0; left != 0 && groups < 127; ++groups) {
      const Bits group = GroupOf(g, Bit(Lowest(left)), fuse);
      left &= ~group;
      const Bits reached = (group | g.Beside(group)) & takeable;
      int swept[rules::kMaxPlayers] = {};
      for (Bits b = reached; b != 0; b &= b - 1) {
        const rules::Cell& c = m.cells[Lowest(b)];
        swept[c.ownerIndex] += c.count;
      }
      for (int p = 0; p < players; ++p) {
        if ((group & s.owned[p]) == 0 || m.players[p].alive == 0) continue;
        int taken = 0, all = 0;
        for (int q = 0; q < players; ++q) {
          if (q == p || m.players[q].alive == 0) continue;
          taken += swept[q];
          all += s.balls[q];
        }
        capture[p] = std::max(capture[p], taken);
        if (all > 0) reachShare[p] = std::max(reachShare[p], 100 * taken / all);
        if (all > 0 && taken == all && s.balls[p] > 0) ++kills[p];
      }
    }
  }
  // The one to move cashes a threat first; a sweep that ends the game is as
  // good as won for the one to move, and two of them for the other player
  // are more than one move can parry.
  if (toMove >= 0 && m.players[toMove].alive) score[toMove] += 3 * capture[toMove] + 2;
  // Building one group that reaches all the others' balls is how a game is
  // won: it grows with the square of its reach.
  for (int p = 0; p < players; ++p) score[p] += reachShare[p] * reachShare[p] / 60;
  for (int p = 0; p < players; ++p) {
    if (kills[p] == 0) continue;
    const int bonus = p == toMove ? 4000 : kills[p] >= 2 ? 1200 : 150;
    score[p] += bonus;
  }
  const int* balls = s.balls;
  const int* ownedCells = s.cells;
  int mine = score[me];
  int others = 0, otherBalls = 0, weakest = 1 << 20;
  for (int i = 0; i < players; ++i) {
    if (i == me || m.players[i].alive == 0) continue;
    others += score[i];
    otherBalls += balls[i];
    weakest = std::min(weakest, ownedCells[i]);
  }
  int value = mine - others;
  // Ending the game: once both have balls on the board, a player cornered
  // into few cells is close to losing them all, and a lead counts more the
  // fewer balls the others have left.
  // Trapping: a player whose every cell lies beside someone else's full
  // cell, with no quiet cell left to retreat to, is about to be swept up.
  if (balls[me] > 0 && otherBalls > 0) {
    for (int i = 0; i < players; ++i) {
      if (m.players[i].alive == 0 || ownedCells[i] == 0) continue;
      const int exposed = 100 * underFire[i] / ownedCells[i];  // percent
      const int trap = exposed * exposed / 100 / (1 + openCells / 4);
      value += (i == me ? -1 : 1) * trap / 2;
    }
  }
  if (balls[me] > 0 && otherBalls > 0 && weakest < 1 << 20) {
    if (weakest <= 4) value += (5 - weakest) * 12;
    if (ownedCells[me] <= 4) value -= (5 - ownedCells[me]) * 12;
    value += 40 * (balls[me] - otherBalls) / (balls[me] + otherBalls);
  }
  for (int i = 0; i < players; ++i)
    if (m.players[i].usesLeft[0] + m.players[i].usesLeft[1] + m.players[i].usesLeft[2] > 0 &&
        m.options.weapons)
      value += (i == me ? 1 : -1) * 2 * (m.players[i].usesLeft[0] + m.players[i].usesLeft[1] +
                                         m.players[i].usesLeft[2]);
  return value;
}

}  // namespace

int Evaluate(const rules::Match& m, int me, int toMove, bool sweeps) {
  Sets s;
  Collect(m, s);
  return EvaluateSets(m, GeometryOf(m), s, me, toMove, sweeps);
}

namespace {
// The late game of three or more: from this clock on, each player out is
// worth kKnockout to the others, and each cell of the weakest left costs them.
constexpr int kLateClock = 800;
constexpr int kKnockout = 400;
constexpr int kWeakCell = 10;
// Much later still, every player but the one ahead on balls concedes.
constexpr int kConcedeClock = 2400;
// Hard's plan: each of the others' cells, each of those beside none of my
// full cells, and each empty hiding place once my share of the balls passes
// kEscFrom percent (scaled up to the whole weight at 100 %).
constexpr int kWCells = 6;
constexpr int kWSafe = 4;
constexpr int kWEscape = 3;
constexpr int kEscFrom = 60;
}  // namespace

int GameClock(const rules::Match& m) {
  int clock = 0;
  for (int i = 0; i < m.playerCount; ++i) clock += m.players[i].gameScore;
  return clock;
}

bool IsLate(const rules::Match& m) {
  return m.playerCount >= 3 && GameClock(m) >= kLateClock;
}

bool IsConceding(const rules::Match& m, int me) {
  if (m.playerCount < 3 || GameClock(m) < kConcedeClock || m.players[me].alive == 0) return false;
  for (int i = 0; i < m.playerCount; ++i)
    if (i != me && m.players[i].alive && m.players[i].balls >= m.players[me].balls) return true;
  return false;
}

int LateGame(const rules::Match& m, int me) {
  int value = 0, weakest = -1;
  for (int i = 0; i < m.playerCount; ++i) {
    if (i == me) continue;
    if (m.players[i].alive == 0) {
      value += kKnockout;
    } else if (weakest < 0 || m.players[i].balls < m.players[weakest].balls) {
      weakest = i;
    }
  }
  if (weakest >= 0) {
    const int cells = m.columns * m.rows;
    for (int i = 0; i < cells; ++i)
      if (m.cells[i].owner != 0 && m.cells[i].ownerIndex == weakest) value -= kWeakCell;
  }
  return value;
}

namespace {

int PressureSets(const rules::Match& m, const Geometry& g, const Sets& s, int me) {
  // Beside a full cell of mine that can go off.
  const Bits fire = g.Beside(s.full & s.owned[me] & ~s.guarded);
  const int myBalls = s.balls[me];
  int theirBalls = 0;
  Bits theirs = 0;
  for (int p = 0; p < m.playerCount; ++p) {
    if (p == me || m.players[p].alive == 0) continue;
    theirBalls += s.balls[p];
    theirs |= s.owned[p];
  }
  if (myBalls == 0 || theirBalls == 0) return 0;
  const int theirCells = Count(theirs);
  const int safe = Count(theirs & (~fire | s.guarded));
  const int escapes = Count(s.empty & ~fire);
  const int share = 100 * myBalls / (myBalls + theirBalls);
  int value = -kWCells * theirCells - kWSafe * safe;
  if (share > kEscFrom) value -= kWEscape * escapes * (share - kEscFrom) / (100 - kEscFrom);
  return value;
}

}  // namespace

int Pressure(const rules::Match& m, int me) {
  Sets s;
  Collect(m, s);
  return PressureSets(m, GeometryOf(m), s, me);
}

// Hard's judgement of a leaf: the evaluation with the sweeps and the
// long-range plan, from one look at the board.
int HardLeaf(const rules::Match& m, int me, int toMove) {
  Sets s;
  Collect(m, s);
  const Geometry& g = GeometryOf(m);
  return EvaluateSets(m, g, s, me, toMove, true) + PressureSets(m, g, s, me);
}

uint64_t GameKey(const rules::Match& match, int toMove) {
  return PositionKey(match, toMove);
}

Report ChooseMove(const rules::Match& match, int current, Strength strength, const Limits& limits,
                  uint64_t seed) {
  static const std::vector<uint64_t> kNone;
  return ChooseMove(match, current, strength, limits, seed, kNone);
}

Report ChooseMove(const rules::Match& match, int current, Strength strength, const Limits& limits,
                  uint64_t seed, const std::vector<uint64_t>& seen) {
  const auto start = Clock::now();
  Report report;
  auto finish = [&](const Move& move) {
    report.move = move;
    report.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return report;
  };
  if (current < 0 || current >= match.playerCount) return finish(Move{});

  // Long after the late game began, a computer that is not ahead on balls
  // stops holding out and plays any legal move: two equal players can trade
  // balls for ever (even two beginners), so a game of computers alone would
  // never end.
  if (IsConceding(match, current)) {
    Move moves[kMaxMoves];
    const int n = GenerateMoves(match, current, moves);
    std::mt19937_64 rng(seed);
    return finish(moves[std::uniform_int_distribution<int>(0, n - 1)(rng)]);
  }
  if (strength == Strength::kEasy) {
    uint64_t nodes = 0;
    const Move move = EasyMove(match, current, limits, seed, nodes);
    report.nodes = nodes;
    report.depth = 1;
    return finish(move);
  }

  Searcher searcher(match, current, limits, seed);
  searcher.start = start;
  searcher.late = IsLate(match);
  int maxDepth = kMaxPly;
  if (strength == Strength::kMedium) {
    maxDepth = kMediumDepth;
    searcher.maxNodes = limits.maxNodes != 0 ? limits.maxNodes : kMediumNodes;
    searcher.deadlineMs = limits.moveTimeMs;
  } else {
    searcher.useTable = true;
    ++ThreadTable().generation;
    searcher.seen = seen;
    std::sort(searcher.seen.begin(), searcher.seen.end());
    searcher.seenSignatures.assign(kSignatures, false);
    for (uint64_t key : seen) searcher.seenSignatures[key >> kSignatureShift] = true;
    searcher.pathKeys[0] = PositionKey(match, current);
    searcher.drawScore = Pressure(match, current);
    searcher.maxNodes = limits.maxNodes != 0    ? limits.maxNodes
                        : match.offsetCount > 4 ? kHardNodesWide
                                                : kHardNodes;
    searcher.deadlineMs = limits.moveTimeMs != 0 ? limits.moveTimeMs : kHardMs;
  }

  std::vector<ScoredMove> moves = searcher.RootMoves();
  Move best = moves[0].move;
  if (moves.size() == 1) {
    report.depth = 0;
    return finish(best);
  }
  // Hard first looks for a way to end the game by threats the other player
  // must answer, deeper than the full search reaches, on a share of its budget.
  int alive = 0;
  for (int i = 0; i < match.playerCount; ++i) alive += match.players[i].alive != 0;
  if ((strength == Strength::kHard || searcher.late) && alive == 2) {
    // Its share grows as the other player's cells grow few: spread over
    // many cells the other side leaves no forced end to find, and the full
    // search does better with the positions; cornered into a few, a forced
    // end is the way to close the game, and it may lie deeper.
    int theirCells = 0;
    for (int i = 0; i < match.columns * match.rows; ++i)
      theirCells += match.cells[i].owner != 0 && match.cells[i].ownerIndex != current;
    const int tenths = theirCells <= kFewCells ? 6 : theirCells <= 2 * kFewCells + 2 ? 3 : 1;
    const int maxThreats = theirCells <= kFewCells ? 6 : 4;
    searcher.killNodes = searcher.maxNodes * tenths / 10;
    searcher.killMs = searcher.deadlineMs * 0.1 * tenths;
    for (int threats = 1; threats <= maxThreats && !searcher.killOut; ++threats) {
      Move win;
      if (searcher.ForcedWin(match, current, threats, &win)) {
        report.nodes = searcher.nodes;
        return finish(win);
      }
    }
  }

  std::vector<int> scores;
  for (int depth = 1; depth <= maxDepth; ++depth) {
    const int value = searcher.SearchRoot(moves, depth, scores);
    if (searcher.stopped) {
      // A deeper search cut short still counts when its first move (the
      // best so far) was searched and a later one beat it.
      if (scores[0] != -kInfinity) {
        size_t at = 0;
        for (size_t i = 1; i < moves.size(); ++i)
          if (scores[i] > scores[at]) at = i;
        best = moves[at].move;
      }
      break;
    }
    report.depth = depth;
    size_t at = 0;
    for (size_t i = 0; i < moves.size(); ++i)
      if (scores[i] == value) {
        at = i;
        break;
      }
    best = moves[at].move;
    if (value >= kWin - kMaxPly || value <= -(kWin - kMaxPly)) break;  // decided
    // Next round: best first, the rest by this round's scores.
    for (size_t i = 0; i < moves.size(); ++i) moves[i].order = scores[i];
    std::stable_sort(moves.begin(), moves.end(),
                     [](const ScoredMove& a, const ScoredMove& b) { return a.order > b.order; });
  }
  report.nodes = searcher.nodes;
  return finish(best);
}

}  // namespace quarx::ai
