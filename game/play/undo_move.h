// Undo on the play screen: the menu takes back the last human move and every
// computer move made after it, through the rules' history of the game
// (game/rules/history.h), and the screen shows the restored state: the
// cells' views, the panels' texts and fading, whose turn it is.
//
// Only between moves: the menu opens only then, so no chain is ever cut short.
#pragma once

#include "game/play/play_match.h"

namespace quarx {

// Whether the menu offers undo now: a human's move is in this game's history,
// and the match is a single game or a series, or a league whose options allow
// it.
bool UndoOffered(const TMatchRun& run, const MatchRecords& m);

// The state the current turn begins from (the players' fields as the panels
// hold them), kept until the turn's move is made.
void NoteTurnStart(TMatchRun& run, const MatchRecords& m);
// The turn's move was made (a ball, a weapon or a pass): its starting state
// joins the history.
void RecordTurnMove(TMatchRun& run, const MatchRecords& m);
// A new game: no moves to take back.
void ForgetGameMoves(TMatchRun& run);

// Takes back the last human move and every move after it: board, players,
// scores, weapon uses, protections, eliminations, the chain flag and whose
// turn it is (run.current) as that move began; any computer's thought
// dropped and the pointer released. Returns the moves taken back, 0 when
// there was none (nothing changes then). The caller starts the turn again.
int UndoLastHumanMove(TMatchRun& run, const MatchRecords& m);

}  // namespace quarx
