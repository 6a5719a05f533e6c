// First cut: the first legal ball. The search replaces it.
#include "game/ai/engine.h"

#include "game/rules/rules.h"

namespace quarx::ai {

Report ChooseMove(const rules::Match& match, int current, Strength, const Limits&, uint64_t) {
  Report report;
  for (int row = 0; row < match.rows; ++row)
    for (int column = 0; column < match.columns; ++column) {
      const rules::Cell& cell = match.at(column, row);
      const int seat = match.players[current].seat;
      if ((cell.owner == 0 || cell.owner == seat) && cell.protectedBy == 0) {
        report.move = {Move::kDrop, -1, column, row};
        return report;
      }
    }
  return report;
}

}  // namespace quarx::ai
