// The board, the chain reaction, the weapons and the players' bookkeeping,
// each expected value worked out by hand from the rules of the game.
#include <gtest/gtest.h>

#include "tests/unit/rules/rules_fixture.h"

namespace quarx {
namespace {

using quarx_test::BallsOnBoard;
using quarx_test::Cell;
using quarx_test::MakeGame;
using quarx_test::Put;
using quarx_test::QueuedCells;

// ---- board -----------------------------------------------------------------------------

TEST(BoardGeometry, SizeCellsAndOriginFollowTheScreen) {
  struct Case {
    int width, height;
    int columns, rows, cell, originX, originY;
  } cases[] = {
      {640, 480, 11, 7, 42, 89, 93},
      {480, 640, 7, 11, 31, 131, 149},  // portrait; scale 480 / 640 = 0.75: 31.5 truncated
      {600, 600, 7, 11, 39, 163, 85},   // square counts as portrait; scale 0.9375
      {800, 600, 11, 7, 52, 114, 118},  // scale 1.25: 52.5 truncated
      // Past 1.6 the rest of the layout stops growing, the board does not: it
      // keeps the share of the screen it has at 640 x 480.
      {1440, 900, 11, 7, 78, 291, 177},   // min(2.25, 1.875): 78.75 truncated
      {1920, 1080, 11, 7, 94, 443, 211},  // min(3, 2.25): 94.5 truncated
      {900, 1440, 7, 11, 59, 243, 395},   // portrait; min(1.406, 3): 59.06 truncated
  };
  for (const Case& c : cases) {
    auto game = MakeGame(2, kOriginal, c.width, c.height);
    const TBoard& b = game->board;
    EXPECT_EQ(b.columns, c.columns) << c.width << "x" << c.height;
    EXPECT_EQ(b.rows, c.rows) << c.width << "x" << c.height;
    EXPECT_EQ(b.cellWidth, c.cell) << c.width << "x" << c.height;
    EXPECT_EQ(b.cellHeight, c.cell) << c.width << "x" << c.height;
    EXPECT_EQ(b.boardWidth, c.columns * c.cell);
    EXPECT_EQ(b.boardHeight, c.rows * c.cell);
    EXPECT_EQ(b.originX, c.originX) << c.width << "x" << c.height;
    EXPECT_EQ(b.originY, c.originY) << c.width << "x" << c.height;
  }
}

TEST(BoardGeometry, CapacitiesByPosition) {
  auto game = MakeGame(2);
  const TBoard& b = game->board;
  int byCapacity[4] = {0, 0, 0, 0};
  for (int r = 0; r < b.rows; ++r) {
    for (int c = 0; c < b.columns; ++c) ++byCapacity[b.match.at(c, r).capacity];
  }
  EXPECT_EQ(byCapacity[1], 4);
  EXPECT_EQ(byCapacity[2], 28);
  EXPECT_EQ(byCapacity[3], 45);
  EXPECT_EQ(b.match.at(10, 6).capacity, 1);  // bottom-right corner
  EXPECT_EQ(b.match.at(9, 6).capacity, 2);   // left of it
  EXPECT_EQ(b.match.at(10, 5).capacity, 2);  // above it
  EXPECT_EQ(b.match.at(5, 3).capacity, 3);
}

TEST(BoardGeometry, CellUnderAPixel) {
  auto game = MakeGame(2);  // origin (89, 93), 42 x 42 cells, 462 x 294
  struct Case {
    int x, y;
    bool on;
    int column, row;
  } cases[] = {
      {89, 93, true, 0, 0},    {130, 134, true, 0, 0},  {131, 93, true, 1, 0},
      {550, 386, true, 10, 6}, {551, 200, false, 0, 0},  // x = originX + boardWidth
      {88, 200, false, 0, 0},  {200, 92, false, 0, 0},  {200, 387, false, 0, 0},
      {-5, -5, false, 0, 0},
  };
  for (const Case& c : cases) {
    int column = -1, row = -1;
    EXPECT_EQ(CellAt(game->board, c.x, c.y, &column, &row), c.on) << c.x << "," << c.y;
    if (c.on) {
      EXPECT_EQ(column, c.column) << c.x << "," << c.y;
      EXPECT_EQ(row, c.row) << c.x << "," << c.y;
    }
  }
}

TEST(BoardNeighbours, EachSystemQueuesItsOffsetsInOrder) {
  struct Case {
    int system;
    Cell cell;
    std::vector<Cell> queued;
  } cases[] = {
      {kOriginal, {0, 0}, {{1, 0}, {0, 1}}},                  // right, then below
      {kOriginal, {5, 0}, {{6, 0}, {5, 1}, {4, 0}}},          // right, down, left
      {kOriginal, {5, 3}, {{5, 2}, {6, 3}, {5, 4}, {4, 3}}},  // up, right, down, left
      {kDiagonal, {0, 0}, {{1, 1}}},                          // the corner's only one
      {kDiagonal, {5, 0}, {{6, 1}, {4, 1}}},                  // a border cell's two
      {kDiagonal, {5, 3}, {{6, 2}, {6, 4}, {4, 4}, {4, 2}}},
      {kExtended, {0, 0}, {{1, 0}, {1, 1}, {0, 1}}},
      {kExtended, {0, 3}, {{0, 2}, {1, 2}, {1, 3}, {1, 4}, {0, 4}}},
      {kExtended, {10, 6}, {{10, 5}, {9, 6}, {9, 5}}},
      {kExtended, {5, 3}, {{5, 2}, {6, 2}, {6, 3}, {6, 4}, {5, 4}, {4, 4}, {4, 3}, {4, 2}}},
  };
  for (const Case& c : cases) {
    auto game = MakeGame(2, c.system);
    QueueNeighbours(game->board, c.cell.column, c.cell.row, 1, 0, kQueueForMover);
    EXPECT_EQ(QueuedCells(*game), c.queued)
        << "system " << c.system << " cell " << c.cell.column << "," << c.cell.row;
  }
}

TEST(BoardResets, ResetCellKeepsIndexesAndResetBoardEmptiesEverything) {
  auto game = MakeGame(2);
  rules::Cell& c = game->board.match.at(2, 2);
  TCell& view = game->board.cells(2, 2);
  c.owner = 2;
  c.ownerIndex = 1;
  c.count = 2;
  view.ballAngle = 33;
  c.queued = 1;
  c.protectedBy = 1;
  c.protectorIndex = 3;
  view.protectorSprite = SpritePos(17);
  c.protectionLeft = 2;
  ResetCell(game->board, 2, 2);
  EXPECT_EQ(c.owner, 0);
  EXPECT_EQ(c.count, 0);
  EXPECT_EQ(view.ballAngle, 0);
  EXPECT_EQ(c.protectedBy, 0);
  EXPECT_EQ(view.protectorSprite.value, -1);
  EXPECT_EQ(c.protectionLeft, 0);
  EXPECT_EQ(c.ownerIndex, 1);
  EXPECT_EQ(c.protectorIndex, 3);
  EXPECT_EQ(c.queued, 1);

  EXPECT_EQ(game->board.cells(0, 0).protectorSprite.value, -1);  // after the fixture's reset
  Put(*game, 4, 4, 0, 2);
  QueueNeighbours(game->board, 4, 4, 1, 0, kQueueForMover);
  ResetBoard(game->board);
  for (int r = 0; r < 7; ++r) {
    for (int col = 0; col < 11; ++col) {
      const rules::Cell& x = game->board.match.at(col, r);
      EXPECT_EQ(x.owner + x.count + x.protectedBy + x.queued, 0);
      EXPECT_EQ(game->board.cells(col, r).protectorSprite.value, -1);
    }
  }
  EXPECT_EQ(game->board.chain.queue.size(), 0);
}

TEST(BoardResets, ProtectionCountsDownAndLapses) {
  auto game = MakeGame(2);
  rules::Cell& a = game->board.match.at(1, 1);
  rules::Cell& b = game->board.match.at(2, 2);
  a.protectedBy = 1;
  a.protectionLeft = 1;
  game->board.cells(1, 1).protectorSprite = SpritePos(17);
  b.protectedBy = 2;
  b.protectionLeft = 3;
  CountDownProtection(game->board);
  EXPECT_EQ(IsProtected(game->board, 1, 1), 0);
  EXPECT_EQ(a.protectionLeft, 0);
  EXPECT_EQ(game->board.cells(1, 1).protectorSprite.value, 17);  // only protectedBy decides
  EXPECT_EQ(IsProtected(game->board, 2, 2), 1);
  EXPECT_EQ(b.protectionLeft, 2);
  CountDownProtection(game->board);
  EXPECT_EQ(a.protectionLeft, 0);  // no longer counted
}

// ---- balls, explosions, captures ----------------------------------------------------

TEST(ChainReaction, BallsIntoEmptyOwnAndFullCells) {
  auto game = MakeGame(2);
  TPlayer& p1 = game->players[0];
  // Empty corner: taken, one ball.
  EXPECT_EQ(AddBall(PlayScreenOf(*game), 0, 0, 1, 0), 0);
  EXPECT_EQ(game->board.match.at(0, 0).owner, 1);
  EXPECT_EQ(game->board.match.at(0, 0).count, 1);
  EXPECT_EQ(p1.gameScore, 1);
  EXPECT_EQ(p1.balls, 1);
  EXPECT_EQ(game->board.chain.queue.size(), 0);
  // An own cell that is not full: one more ball, +1 score.
  AddBall(PlayScreenOf(*game), 5, 3, 1, 0);
  AddBall(PlayScreenOf(*game), 5, 3, 1, 0);
  EXPECT_EQ(game->board.match.at(5, 3).count, 2);
  EXPECT_EQ(p1.gameScore, 3);
  EXPECT_EQ(p1.balls, 3);
  // A second ball on the corner explodes it: one ball lost, five points,
  // right then below queued.
  EXPECT_EQ(AddBall(PlayScreenOf(*game), 0, 0, 1, 0), 1);
  EXPECT_EQ(game->board.match.at(0, 0).owner, 0);
  EXPECT_EQ(game->board.match.at(0, 0).count, 0);
  EXPECT_EQ(p1.gameScore, 8);
  EXPECT_EQ(p1.matchScore, 8);
  EXPECT_EQ(p1.balls, 2);
  EXPECT_EQ(QueuedCells(*game), (std::vector<Cell>{{1, 0}, {0, 1}}));
  EXPECT_EQ(game->board.chain.queue[0].ownerSeat, 1);
  EXPECT_EQ(game->board.match.at(1, 0).queued, 1);
}

TEST(ChainReaction, CaptureOfTwoBallsThenTheThird) {
  auto game = MakeGame(2);
  Put(*game, 5, 3, 1, 2);  // seat 2, two balls, capacity 3
  game->board.chain.queue.push({1, 0, 5, 3});
  const int scoreBefore = game->players[1].gameScore;
  EXPECT_EQ(StepQueue(PlayScreenOf(*game)), 0);
  const rules::Cell& c = game->board.match.at(5, 3);
  EXPECT_EQ(c.owner, 1);
  EXPECT_EQ(c.ownerIndex, 0);
  EXPECT_EQ(c.count, 3);
  EXPECT_EQ(game->players[0].balls, 3);
  EXPECT_EQ(game->players[0].gameScore, 1);  // only the third ball scores
  EXPECT_EQ(game->players[1].balls, 0);
  EXPECT_EQ(game->players[1].gameScore, scoreBefore);  // no score changes hands
}

TEST(ChainReaction, CapturedFullCellExplodesAtOnceForTheMover) {
  auto game = MakeGame(2);
  Put(*game, 5, 0, 1, 2);  // seat 2, full border cell (capacity 2)
  game->board.chain.queue.push({1, 0, 5, 0});
  EXPECT_EQ(StepQueue(PlayScreenOf(*game)), 3);  // its three neighbours now wait
  EXPECT_EQ(game->board.match.at(5, 0).owner, 0);
  EXPECT_EQ(game->players[0].balls, 0);  // gained 2, lost them in the explosion
  EXPECT_EQ(game->players[0].gameScore, 5);
  EXPECT_EQ(game->players[1].balls, 0);
  EXPECT_EQ(QueuedCells(*game), (std::vector<Cell>{{6, 0}, {5, 1}, {4, 0}}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(game->board.chain.queue[i].ownerSeat, 1);
}

TEST(ChainReaction, ProtectedAndQueuedNeighbours) {
  auto game = MakeGame(2);
  game->board.match.at(1, 0).protectedBy = 2;
  game->board.match.at(1, 0).protectionLeft = 2;
  QueueNeighbours(game->board, 0, 0, 1, 0, kQueueForMover);
  EXPECT_EQ(QueuedCells(*game), (std::vector<Cell>{{0, 1}}));  // the protected one never
  EXPECT_EQ(game->board.match.at(1, 0).queued, 0);
  // A queued empty cell may be queued again; a queued cell with balls may not.
  QueueNeighbours(game->board, 1, 1, 1, 0, kQueueForMover);
  EXPECT_EQ(QueuedCells(*game), (std::vector<Cell>{{0, 1}, {2, 1}, {1, 2}, {0, 1}}));
  Put(*game, 0, 1, 0, 1);
  QueueNeighbours(game->board, 1, 1, 1, 0, kQueueForMover);
  EXPECT_EQ(game->board.chain.queue.size(), 6);  // (2,1) and (1,2) again, (0,1) not
}

TEST(ChainReaction, KeepOwnerModeGivesOwnedNeighboursToTheirOwners) {
  auto game = MakeGame(2);
  Put(*game, 5, 2, 1, 1);
  QueueNeighbours(game->board, 5, 3, 1, 0, kQueueKeepingOwner);
  ASSERT_EQ(game->board.chain.queue.size(), 4);
  EXPECT_EQ(game->board.chain.queue[0].ownerSeat, 2);  // (5, 2) is seat 2's
  EXPECT_EQ(game->board.chain.queue[0].ownerIndex, 1);
  EXPECT_EQ(game->board.chain.queue[1].ownerSeat, 1);  // empty: the user's
}

TEST(ChainReaction, OneEntryMoveLeavesNoChainAndEliminatesNobody) {
  auto game = MakeGame(2, kDiagonal);
  Put(*game, 0, 0, 0, 1);  // seat 1's full corner; (1,1) its only diagonal neighbour
  ASSERT_EQ(PlayCell(PlayScreenOf(*game), 0, 0, 0), kMoveBall);
  ASSERT_EQ(game->board.chain.queue.size(), 1);
  int hadChain = 0;
  EXPECT_EQ(ServeChain(PlayScreenOf(*game), &hadChain), 1);
  EXPECT_EQ(hadChain, 0);
  // Seat 2 has no balls at all, but without a chain nobody drops out.
  EXPECT_EQ(FinishMove(PlayScreenOf(*game), 0, hadChain), 1);
  EXPECT_EQ(game->players[1].alive, 1);
}

TEST(ChainReaction, EliminationAtTheEndOfAChainAndTheTwoPlayerEnd) {
  auto game = MakeGame(2);
  Put(*game, 0, 0, 0, 1);  // seat 1's full corner
  Put(*game, 1, 0, 1, 1);  // seat 2's only cell, beside it
  ASSERT_EQ(PlayCell(PlayScreenOf(*game), 0, 0, 0), kMoveBall);
  int hadChain = 0;
  EXPECT_EQ(ServeChain(PlayScreenOf(*game), &hadChain), 2);  // (1,0) captured, then (0,1)
  EXPECT_EQ(hadChain, 1);
  EXPECT_EQ(game->players[1].balls, 0);
  EXPECT_EQ(game->players[1].alive, 1);  // not before the end of the move
  EXPECT_EQ(FinishMove(PlayScreenOf(*game), 0, hadChain), -1);
  EXPECT_EQ(game->players[1].alive, 0);
  EXPECT_EQ(game->players[1].nameItem.alpha, -0.5);
  EXPECT_EQ(FindWinner(PlayScreenOf(*game)), 1);
  // The board is left as the game ended (reset before the next game).
  EXPECT_EQ(game->board.match.at(1, 0).owner, 1);
  EXPECT_EQ(game->board.match.at(1, 0).count, 2);
}

TEST(ChainReaction, NextPlayerSkipsTheEliminated) {
  auto game = MakeGame(4);
  EXPECT_EQ(NextPlayer(PlayScreenOf(*game), 0), 1);
  EXPECT_EQ(NextPlayer(PlayScreenOf(*game), 3), 0);
  game->players[1].alive = 0;
  game->players[2].alive = 0;
  EXPECT_EQ(NextPlayer(PlayScreenOf(*game), 0), 3);
  EXPECT_EQ(NextPlayer(PlayScreenOf(*game), 3), 0);
  EXPECT_EQ(FindWinner(PlayScreenOf(*game)), 0);
  game->players[3].alive = 0;
  EXPECT_EQ(NextPlayer(PlayScreenOf(*game), 0), -1);
  EXPECT_EQ(FindWinner(PlayScreenOf(*game)), 1);
  game->players[0].alive = 0;
  EXPECT_EQ(FindWinner(PlayScreenOf(*game)), 0);
}

TEST(ChainReaction, ClicksTheRulesIgnore) {
  auto game = MakeGame(2);
  Put(*game, 3, 3, 1, 1);
  game->board.match.at(4, 4).protectedBy = 2;
  game->board.match.at(4, 4).protectionLeft = 3;
  EXPECT_EQ(PlayCell(PlayScreenOf(*game), 0, 3, 3), kMoveIgnored);   // another player's cell
  EXPECT_EQ(PlayCell(PlayScreenOf(*game), 0, 4, 4), kMoveIgnored);   // protected
  EXPECT_EQ(PlayCell(PlayScreenOf(*game), 0, 11, 0), kMoveIgnored);  // off the board
  SelectWeapon(game->players[0], kExploder);
  EXPECT_EQ(PlayCell(PlayScreenOf(*game), 0, 6, 6), kMoveIgnored);  // a weapon needs an occupied cell
  EXPECT_EQ(game->players[0].weapons[kExploder].usesLeft, 1);
  EXPECT_EQ(BallsOnBoard(*game), (std::vector<int>{0, 1}));
}

// ---- weapons --------------------------------------------------------------------------

TEST(Weapons, DisintegratorEmptiesTheCellAndTestsItsOwnerAtOnce) {
  auto game = MakeGame(2);
  Put(*game, 2, 2, 1, 2);
  Put(*game, 3, 3, 1, 1);
  game->board.match.at(2, 2).protectedBy = 1;
  game->board.match.at(2, 2).protectionLeft = 2;
  SelectWeapon(game->players[0], kDisintegrator);
  EXPECT_EQ(PlayCell(PlayScreenOf(*game), 0, 2, 2), kMoveWeapon);
  EXPECT_EQ(game->board.match.at(2, 2).owner, 0);
  EXPECT_EQ(IsProtected(game->board, 2, 2), 0);  // protection does not stop it
  EXPECT_EQ(game->players[1].balls, 1);
  EXPECT_EQ(game->players[1].alive, 1);
  EXPECT_EQ(game->players[0].gameScore, 0);  // no score for it
  EXPECT_EQ(game->players[0].weapons[kDisintegrator].usesLeft, 0);
  EXPECT_EQ(game->board.chain.queue.size(), 0);

  // On the user's own last cell: out at once, and with two players the game
  // ends with that move.
  auto own = MakeGame(2);
  Put(*own, 5, 5, 0, 1);
  Put(*own, 1, 1, 1, 1);
  SelectWeapon(own->players[0], kDisintegrator);
  ASSERT_EQ(PlayCell(PlayScreenOf(*own), 0, 5, 5), kMoveWeapon);
  EXPECT_EQ(own->players[0].alive, 0);
  int hadChain = 0;
  EXPECT_EQ(ServeChain(PlayScreenOf(*own), &hadChain), 0);
  EXPECT_EQ(FinishMove(PlayScreenOf(*own), 0, hadChain), -1);
  EXPECT_EQ(FindWinner(PlayScreenOf(*own)), 2);
}

TEST(Weapons, ExploderFeedsAFullEnemyCellThatExplodesForItsOwner) {
  auto game = MakeGame(2);
  Put(*game, 5, 3, 0, 1);  // the user's target
  Put(*game, 6, 3, 1, 3);  // seat 2's full cell to its right
  SelectWeapon(game->players[0], kExploder);
  ASSERT_EQ(PlayCell(PlayScreenOf(*game), 0, 5, 3), kMoveWeapon);
  EXPECT_EQ(game->board.match.at(5, 3).count, 1);  // the target is unchanged
  ASSERT_EQ(game->board.chain.queue.size(), 4);
  EXPECT_EQ(game->board.chain.queue[1].ownerSeat, 2);  // (6,3) stays seat 2's
  StepQueue(PlayScreenOf(*game));                              // (5,2): a ball for the user
  StepQueue(PlayScreenOf(*game));                              // (6,3): seat 2's explodes
  EXPECT_EQ(game->board.match.at(6, 3).owner, 0);
  EXPECT_EQ(game->players[1].gameScore, 5);  // the explosion scores for its owner
  EXPECT_EQ(game->players[1].balls, 0);
  // Its neighbours are queued for seat 2; (5,3) held a ball and was not
  // queued yet, so it is among them.
  EXPECT_EQ(QueuedCells(*game),
            (std::vector<Cell>{{5, 4}, {4, 3}, {6, 2}, {7, 3}, {6, 4}, {5, 3}}));
  EXPECT_EQ(game->board.chain.queue[2].ownerSeat, 2);
}

TEST(Weapons, ProtectorCoversTheNeighboursForOneRound) {
  struct Case {
    int system, cells;
  } cases[] = {{kOriginal, 4}, {kDiagonal, 4}, {kExtended, 8}};
  for (const Case& c : cases) {
    auto game = MakeGame(4, c.system);
    Put(*game, 5, 3, 0, 1);
    SelectWeapon(game->players[0], kProtector);
    ASSERT_EQ(PlayCell(PlayScreenOf(*game), 0, 5, 3), kMoveWeapon);
    int protectedCells = 0;
    for (int r = 0; r < 7; ++r) {
      for (int col = 0; col < 11; ++col) {
        const rules::Cell& x = game->board.match.at(col, r);
        if (!x.protectedBy) continue;
        ++protectedCells;
        EXPECT_EQ(x.protectedBy, 1);
        EXPECT_EQ(game->board.cells(col, r).protectorSprite.value, 17);  // seat 1's mark
        EXPECT_EQ(x.protectionLeft, 4 + 1);  // players in the match + 1
      }
    }
    EXPECT_EQ(protectedCells, c.cells) << "system " << c.system;
    EXPECT_EQ(IsProtected(game->board, 5, 3), 0);  // not the target itself
    EXPECT_EQ(game->board.chain.queue.size(), 0);
  }

  // Four players: placed by seat 1, it holds through seats 2, 3 and 4 and is
  // gone after seat 1's next move.
  auto game = MakeGame(4);
  Put(*game, 5, 3, 0, 1);
  SelectWeapon(game->players[0], kProtector);
  PlayCell(PlayScreenOf(*game), 0, 5, 3);
  int current = 0, hadChain = 0;
  current = FinishMove(PlayScreenOf(*game), current, hadChain);  // seat 1's move ends
  for (int seat = 2; seat <= 4; ++seat) {
    ASSERT_EQ(game->players[current].seat, seat);
    EXPECT_EQ(PlayCell(PlayScreenOf(*game), current, 5, 2), kMoveIgnored) << "seat " << seat;
    current = FinishMove(PlayScreenOf(*game), current, hadChain);
    EXPECT_EQ(IsProtected(game->board, 5, 2), 1) << "after seat " << seat;
  }
  ASSERT_EQ(current, 0);
  current = FinishMove(PlayScreenOf(*game), current, hadChain);  // seat 1 moves again
  EXPECT_EQ(IsProtected(game->board, 5, 2), 0);
  EXPECT_EQ(PlayCell(PlayScreenOf(*game), current, 5, 2), kMoveBall);
}

TEST(Weapons, SelectionLayoutAndUsedWeapons) {
  auto game = MakeGame(2);
  TPlayer& p = game->players[0];
  // Without media the icons measure 0; lay them out at 42 x 42 as the real
  // icons would be at scale 1.
  for (int w = 0; w < 3; ++w) p.weapons[w].width = p.weapons[w].height = 42;
  // total = 3 * 42 + 8 = 134; first y = (480 - 134) / 2 = 173.
  int y = (480 - 134) / 2;
  for (int w = 0; w < 3; ++w) {
    p.weapons[w].y = y;
    y += 46;
  }
  EXPECT_EQ(ToggleWeaponAt(p, 10, 173 + 46 + 5), 1);
  EXPECT_EQ(p.selectedWeapon, kExploder);
  EXPECT_EQ(SelectedWeaponSprite(p).value, 26);
  EXPECT_EQ(ToggleWeaponAt(p, 10, 173 + 46 + 5), 1);  // again: cleared
  EXPECT_EQ(p.selectedWeapon, -1);
  EXPECT_EQ(ToggleWeaponAt(p, 60, 180), 0);  // beside the icons
  p.weapons[kProtector].usesLeft = 0;
  EXPECT_EQ(ToggleWeaponAt(p, 10, 173 + 92 + 5), 0);  // used up: not selectable
  EXPECT_EQ(SelectWeapon(p, kProtector), 0);
  // The layout itself: x 4, vertically centred, 4 pixels apart.
  auto laid = MakeGame(2);
  for (int w = 0; w < 3; ++w) {
    EXPECT_EQ(laid->players[0].weapons[w].x, 4);
    EXPECT_EQ(laid->players[0].weapons[w].usesLeft, 1);
  }
  // Without media the icons measure 0: (480 - 8) / 2, then 4 pixels apart.
  EXPECT_EQ(laid->players[0].weapons[0].y, 236);
  EXPECT_EQ(laid->players[0].weapons[2].y, 244);
}

// ---- players --------------------------------------------------------------------------

TEST(Players, ScoreShowsSixDigitsAndBallsAtLeastTwo) {
  auto game = MakeGame(2);
  TPlayer& p = game->players[0];
  EXPECT_EQ(p.scoreItem.text, "000000");
  EXPECT_EQ(p.ballsItem.text, "00");
  AddScore(p, game->setup, 1234567);
  EXPECT_EQ(p.scoreItem.text, "234567");
  AddScore(p, game->setup, -1234567 + 42);
  EXPECT_EQ(p.scoreItem.text, "000042");
  // The ball count never loses a digit: a seat with 107 balls must not look
  // as if it had 7.
  struct Case {
    int balls;
    const char* shown;
  };
  const Case cases[] = {{7, "07"},   {99, "99"},   {100, "100"}, {107, "107"},
                        {120, "120"}, {1000, "1000"}, {9, "09"}};
  for (const Case& c : cases) {
    AddBalls(p, game->setup, c.balls - p.balls);
    EXPECT_EQ(p.balls, c.balls);
    EXPECT_EQ(p.ballsItem.text, c.shown) << c.balls << " balls";
  }
}

TEST(Players, CreationAndResetBeforeEachGame) {
  auto game = MakeGame(4);
  for (int i = 0; i < 4; ++i) {
    const TPlayer& p = game->players[i];
    EXPECT_EQ(p.seat, i + 1);
    EXPECT_EQ(p.index, i);
    EXPECT_EQ(p.pointerSprite.value, i + 13);
    EXPECT_EQ(p.protectionSprite.value, i + 17);
    EXPECT_EQ(p.selectionSprite.value, i + 21);
    EXPECT_EQ(p.panelX, (i == 1 || i == 3) ? 320 : 0);
    EXPECT_EQ(p.panelRectWidth, 320);
  }
  // 640 wide: screen class 0, the name in the medium font.
  EXPECT_EQ(game->players[0].nameItem.font, 1);
  EXPECT_EQ(game->players[0].scoreItem.font, 0);
  EXPECT_EQ(game->players[0].nameItem.colours[0], 255 + 256 * 255 + 65536 * 128);
  EXPECT_EQ(game->players[3].nameItem.colours[3], 100 + 256 * 100 + 65536 * 255);

  TPlayer& p = game->players[2];
  AddScore(p, game->setup, 30);
  AddBalls(p, game->setup, 0);
  Eliminate(p);
  EXPECT_EQ(p.alive, 0);
  EXPECT_EQ(p.ballsItem.alpha, -0.5);
  p.weapons[0].usesLeft = 0;
  ResetPlayer(p, game->setup);
  EXPECT_EQ(p.alive, 1);
  EXPECT_EQ(p.gameScore, 0);
  EXPECT_EQ(p.matchScore, 30);  // match scores carry on
  EXPECT_EQ(p.ballsItem.text, "00");
  EXPECT_EQ(p.nameItem.alpha, 0);
  EXPECT_EQ(p.weapons[0].usesLeft, 1);
  EXPECT_EQ(p.selectedWeapon, -1);

  auto wide = MakeGame(2, kOriginal, 800, 600);
  EXPECT_EQ(wide->players[0].nameItem.font, 2);
  EXPECT_EQ(wide->players[0].scoreItem.font, 1);
}

}  // namespace
}  // namespace quarx
