// The chain reaction and the end of a move on the screen's game: the rules
// library does the work on the board's match; ScreenEvents shows it.
#include "game/play/chain.h"

#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/play/board.h"
#include "game/play/player.h"

namespace quarx {
namespace {

// Hands the screen's players to the board's match before each rules call, so a field set on a
// TPlayer since the last call (a selection, a used-up weapon) counts in that call.
rules::Match& LoadedMatch(const PlayScreen& screen) {
  LoadPlayers(screen.board.match, screen.players);
  return screen.board.match;
}

}  // namespace

void LoadPlayers(rules::Match& match, const vxl::ArrayValue<TPlayer>& players) {
  // Only the first rules::kMaxPlayers players enter the match; any beyond that are left out of the
  // rules.
  const int n = players.Count() < rules::kMaxPlayers ? players.Count() : rules::kMaxPlayers;
  match.playerCount = n;
  for (int i = 0; i < n; ++i) {
    const TPlayer& p = players[i];
    rules::PlayerState& s = match.players[i];
    s.seat = p.seat;
    s.index = p.index;
    s.alive = p.alive;
    s.balls = p.balls;
    s.gameScore = p.gameScore;
    s.matchScore = p.matchScore;
    s.selectedWeapon = p.selectedWeapon;
    s.lastColumn = p.lastColumn;
    s.lastRow = p.lastRow;
    for (int w = 0; w < rules::kWeaponCount; ++w) {
      // A weapon slot past the end of the player's weapons list counts as 0 uses left.
      s.usesLeft[w] = static_cast<int8_t>(w < p.weapons.Count() ? p.weapons[w].usesLeft : 0);
    }
  }
}

void StorePlayers(const rules::Match& match, vxl::ArrayValue<TPlayer>& players,
                  const TSetup& setup) {
  // Copies only as many players as both sides hold; seat and index stay as the screen has them.
  const int n = players.Count() < match.playerCount ? players.Count() : match.playerCount;
  for (int i = 0; i < n; ++i) {
    const rules::PlayerState& s = match.players[i];
    TPlayer& p = players[i];
    p.alive = s.alive;
    p.balls = s.balls;
    p.gameScore = s.gameScore;
    p.matchScore = s.matchScore;
    p.selectedWeapon = s.selectedWeapon;
    p.lastColumn = s.lastColumn;
    p.lastRow = s.lastRow;
    for (int w = 0; w < rules::kWeaponCount && w < p.weapons.Count(); ++w) {
      p.weapons[w].usesLeft = s.usesLeft[w];
    }
    // Each player's panel is refreshed so it shows the values just restored.
    RefreshPanel(p, setup);
  }
}

void ScreenEvents::OnEvent(const rules::Event& e) {
  TBoard& board = screen_.board;
  switch (e.kind) {
    case rules::EventKind::kBallAdded:
      // The view restarts only when e.took is set; otherwise the cell's ball keeps its angle,
      // alpha and zoom.
      if (e.took) ShowNewBall(board, e.column, e.row);
      // The sound follows e.value: a value of 3 plays kEffectFirstBall + 2.
      PlayEffect(screen_.setup, kEffectFirstBall + e.value - 1);
      break;
    case rules::EventKind::kExploded:
      ShowEmptied(board, e.column, e.row);
      // The targets are the last entries on the queue.
      RecordBurst(board, e.column, e.row, e.seat, board.chain.queue.size() - e.targets);
      PlayEffect(screen_.setup, kEffectBurst);
      break;
    case rules::EventKind::kDisintegrated:
      ShowEmptied(board, e.column, e.row);
      break;
    case rules::EventKind::kProtected:
      ShowProtection(board, e.column, e.row, screen_.players[e.index].protectionSprite);
      break;
    case rules::EventKind::kEliminated:
      Eliminate(screen_.players[e.index]);
      break;
    case rules::EventKind::kScoreChanged:
      AddScore(screen_.players[e.index], screen_.setup, e.value);
      break;
    case rules::EventKind::kBallsChanged:
      AddBalls(screen_.players[e.index], screen_.setup, e.value);
      break;
    case rules::EventKind::kWeaponUsed: {
      TPlayer& p = screen_.players[e.index];
      // The uses count drops only for a weapon index within the player's list; other values are
      // ignored.
      if (e.value >= 0 && e.value < p.weapons.Count()) --p.weapons[e.value].usesLeft;
      break;
    }
    // These events change nothing the screen shows.
    case rules::EventKind::kCaptured:
    case rules::EventKind::kArrivalServed:
    case rules::EventKind::kChainCut:
      break;
  }
}

int AddBall(const PlayScreen& screen, int column, int row, int seat, int index) {
  ScreenEvents events(screen);
  return rules::AddBall(LoadedMatch(screen), screen.board.chain, column, row, seat, index, &events);
}

int QueueNeighbours(TBoard& board, int column, int row, int seat, int index, int mode) {
  // Only queues: no players are loaded and no events are reported, so nothing on screen changes
  // here.
  return rules::QueueNeighbours(board.match, board.chain, column, row, seat, index, mode);
}

int StepQueue(const PlayScreen& screen) {
  ScreenEvents events(screen);
  return rules::StepQueue(LoadedMatch(screen), screen.board.chain, &events);
}

int NextPlayer(const PlayScreen& screen, int current) {
  return rules::NextPlayer(LoadedMatch(screen), current);
}

int FinishMove(const PlayScreen& screen, int current, int hadChain) {
  ScreenEvents events(screen);
  return rules::FinishMove(LoadedMatch(screen), screen.board.chain, current, hadChain, &events);
}

int LeaveGame(const PlayScreen& screen, int index, int current) {
  TBoard& board = screen.board;
  // Only a valid, living player's cells are emptied on screen; the rules call below still runs for
  // any index.
  if (index >= 0 && index < screen.players.Count() && screen.players[index].alive != 0) {
    for (int row = 0; row < board.rows; ++row) {
      for (int column = 0; column < board.columns; ++column) {
        const rules::Cell& c = board.match.at(column, row);
        // The view is emptied before rules::LeaveGame runs, while the match still shows which
        // cells the leaving player owns.
        if (c.owner != 0 && c.ownerIndex == index) ShowEmptied(board, column, row);
      }
    }
  }
  ScreenEvents events(screen);
  return rules::LeaveGame(LoadedMatch(screen), index, current, &events);
}

int FindWinner(const PlayScreen& screen) {
  // A copy of the match gets the players, so finding the winner leaves the board's match as it
  // was.
  rules::Match match = screen.board.match;
  LoadPlayers(match, screen.players);
  return rules::FindWinner(match);
}

}  // namespace quarx
