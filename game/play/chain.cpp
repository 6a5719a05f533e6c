// The chain reaction and the end of a move on the screen's game: the rules
// library does the work on the board's match; ScreenEvents shows it.
#include "game/play/chain.h"

#include "game/data/media_access.h"
#include "game/play/board.h"
#include "game/play/player.h"
#include "game/shell/game.h"

namespace quarx {
namespace {

// Sound effects: one, two, three balls (in that order), explosion.
constexpr int kEffectOneBall = 0;
constexpr int kEffectExplosion = 3;

rules::Match& LoadedMatch(TGame& game) {
  LoadPlayers(game.board.match, game.players);
  return game.board.match;
}

}  // namespace

void LoadPlayers(rules::Match& match, const vxl::ArrayValue<TPlayer>& players) {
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
      s.usesLeft[w] = static_cast<int8_t>(w < p.weapons.Count() ? p.weapons[w].usesLeft : 0);
    }
  }
}

void ScreenEvents::OnEvent(const rules::Event& e) {
  TBoard& board = game_.board;
  switch (e.kind) {
    case rules::EventKind::kBallAdded:
      if (e.took) ShowNewBall(board, e.column, e.row);
      PlayEffect(game_.setup, kEffectOneBall + e.value - 1);
      break;
    case rules::EventKind::kExploded:
      ShowEmptied(board, e.column, e.row);
      // The targets are the last entries on the queue.
      RecordBurst(board, e.column, e.row, e.seat, board.chain.queue.size() - e.targets);
      PlayEffect(game_.setup, kEffectExplosion);
      break;
    case rules::EventKind::kDisintegrated:
      ShowEmptied(board, e.column, e.row);
      break;
    case rules::EventKind::kProtected:
      ShowProtection(board, e.column, e.row, game_.players[e.index].protectionSprite);
      break;
    case rules::EventKind::kEliminated:
      Eliminate(game_.players[e.index]);
      break;
    case rules::EventKind::kScoreChanged:
      AddScore(game_.players[e.index], game_.setup, e.value);
      break;
    case rules::EventKind::kBallsChanged:
      AddBalls(game_.players[e.index], game_.setup, e.value);
      break;
    case rules::EventKind::kWeaponUsed: {
      TPlayer& p = game_.players[e.index];
      if (e.value >= 0 && e.value < p.weapons.Count()) --p.weapons[e.value].usesLeft;
      break;
    }
    case rules::EventKind::kCaptured:
    case rules::EventKind::kArrivalServed:
    case rules::EventKind::kChainCut:
      break;
  }
}

int AddBall(TGame& game, int column, int row, int seat, int index) {
  ScreenEvents events(game);
  return rules::AddBall(LoadedMatch(game), game.board.chain, column, row, seat, index, &events);
}

int QueueNeighbours(TBoard& board, int column, int row, int seat, int index, int mode) {
  return rules::QueueNeighbours(board.match, board.chain, column, row, seat, index, mode);
}

int StepQueue(TGame& game) {
  ScreenEvents events(game);
  return rules::StepQueue(LoadedMatch(game), game.board.chain, &events);
}

int NextPlayer(TGame& game, int current) {
  return rules::NextPlayer(LoadedMatch(game), current);
}

int FinishMove(TGame& game, int current, int hadChain) {
  ScreenEvents events(game);
  return rules::FinishMove(LoadedMatch(game), game.board.chain, current, hadChain, &events);
}

int FindWinner(const TGame& game) {
  rules::Match match = game.board.match;
  LoadPlayers(match, game.players);
  return rules::FindWinner(match);
}

}  // namespace quarx
