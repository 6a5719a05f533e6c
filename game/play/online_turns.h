// The play screen's view of an online match: some seats sit at other
// computers, and every move of the match - this machine's own ones too -
// comes from the room's move list in the service's order. A click on this
// machine's turn is only sent; the board changes when the move comes back
// confirmed, so every machine plays the same list and none can run ahead of
// the referee (a turn-limit skip that beat the click, for instance).
//
// A remote seat's move is played as a computer's: the seat's pointer glides
// to the weapon icon and the cell, and the move is made by the routine a
// click uses, with the same chain, sounds and scores.
#pragma once

#include <string>

#include "runtime/core/string_value.h"

namespace quarx {

struct TMatchRun;
struct MatchRecords;

// One move of the room's list.
struct OnlineMove {
  int number = 0;
  int seat = 0;
  std::string words;  // "drop C R", "use W C R" or "skip"
  int game = 0;       // 0 for the match's first game
};

// What the play screen asks of the online session (the shell adapts the
// real one).
class TOnlineTurns {
 public:
  virtual ~TOnlineTurns() = default;
  // Takes the session's news of this frame.
  virtual void Poll() = 0;
  // This machine plays seat `seat`.
  virtual bool LocalSeat(int seat) const = 0;
  // The seat that begins game `game` (0 first), 0 while not yet known.
  virtual int FirstSeat(int game) const = 0;
  // The next move of the list, each exactly once; false when none waits.
  virtual bool NextMove(OnlineMove* move) = 0;
  // Sends this machine's move; false when one is still on its way.
  virtual bool Send(const std::string& words) = 0;
  // True once after the service refused this machine's last sent move (the
  // turn is still to be played).
  virtual bool SendRefused() = 0;
  // The turn's time left in ms, negative when no clock runs.
  virtual int TurnLeftMs() const = 0;
  // The connection dropped and is being made again.
  virtual bool Reconnecting() const = 0;
  // A line to show for a while ("Ann has left the room", a refusal), empty
  // when there is nothing new; taken once.
  virtual vxl::StringValue TakeNotice() = 0;
  // Gives up this machine's seat.
  virtual void Leave() = 0;
};

// One frame of an online match's turn (the current player's, whichever
// machine it sits at): a move of the list is played through the glide and
// the click's routine; on this machine's own turn a click is checked and
// sent. Returns a TurnAction, as ComputerTurnStep does.
int OnlineTurnStep(TMatchRun& run, const MatchRecords& m);
// The first player of the run's current online game: the player index, or
// -1 while the service has not said.
int OnlineFirstPlayer(const TMatchRun& run, const MatchRecords& m);
// The clock of the turn, "reconnecting..." and the latest notice, over the
// board.
void DrawOnlineOverlay(TMatchRun& run, const MatchRecords& m);

}  // namespace quarx
