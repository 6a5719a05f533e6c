// The steps between the player set-up and the podium.
#include "game/shell/match_flow.h"

#include <cstdio>
#include <cstdlib>

#include "game/data/media_access.h"
#include "game/play/match_modes.h"
#include "game/play/play_match.h"
#include "game/play/player.h"
#include "game/play/results.h"
#include "game/play/who_is_playing.h"
#include "game/shell/game.h"

namespace quarx {

void CreateSeatPlayers(TGame& game) {
  game.players = vxl::ArrayValue<TPlayer>();
  int kind = 0;
  vxl::StringValue shownName;
  for (int seat = FirstTakenSeat(game.whoIsPlaying, &kind, &shownName); seat >= 0;
       seat = NextTakenSeat(game.whoIsPlaying, seat, &kind, &shownName)) {
    const int index = game.players.Count();
    game.players.Push(CreatePlayer(game.setup, seat, index, StoredPlayerName(game.setup, seat - 1)));
    game.players[index].computer = ComputerStrengthOf(kind);
  }
}

int LastGameNumber(const TGame& game, int mode) {
  if (mode == kModeLeague) return game.options.leagueGames;
  return mode == kModeSingle ? 2 : -1;
}

void PrepareMatch(TGame& game, int mode) {
  // Where the cells are, for a test that plays the real program from outside
  // (printed with the texts' trace).
  if (std::getenv("QUARX_TRACE_TEXT") != nullptr) {
    const TBoard& b = game.board;
    std::printf("board: %d %d %d %d %d %d\n", b.originX, b.originY, b.cellWidth, b.cellHeight,
                b.columns, b.rows);
    std::fflush(stdout);
  }
  if (mode == kModeLeague)
    PrepareLeague(game.league, StandingsRecordsOf(game), game.options.leagueGames);
  if (mode == kModeSeries) PrepareUpTo3(game.upTo3, StandingsRecordsOf(game));
}

void FinishMatch(TGame& game, int mode, int result, void (*show)(TPodium&, TGame&, int)) {
  // The ball and explosion sounds of the last move; the short "no" ends alone.
  for (int effect = kEffectFirstBall; effect <= kEffectBurst; ++effect) {
    StopEffect(game.setup, effect);
  }
  if (result != kMatchPlayed) return;
  if (show) {
    show(game.podium, game, mode);
  } else {
    ShowResults(game.podium, game, mode);
  }
}

int RunMatch(TGame& game, int mode) {
  PrepareMatch(game, mode);
  const int result = PlayMatch(game, mode, 1, LastGameNumber(game, mode));
  FinishMatch(game, mode, result);
  return result;
}

}  // namespace quarx
