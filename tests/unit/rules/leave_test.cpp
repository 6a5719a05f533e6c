// A player leaving the game between moves (left the room, or silent too
// long): the board, the players and who moves next, worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "game/rules/rules.h"

namespace quarx::rules {
namespace {

struct Recorder : EventSink {
  std::vector<Event> events;
  void OnEvent(const Event& e) override { events.push_back(e); }
};

// Every seat has dropped one ball: seat 1 in the corner (0, 0), seat 2 at
// (5, 3), seat 3 (when there is one) in the corner (10, 6); seat 1 moves.
Match Opened(int players, Chain& chain) {
  Options options;
  Match m;
  InitMatch(m, options, players);
  NewGame(m, chain);
  const int cells[3][2] = {{0, 0}, {5, 3}, {10, 6}};
  for (int i = 0; i < players; ++i) {
    const int next = PlayMove(m, chain, i, -1, cells[i][0], cells[i][1]).next;
    EXPECT_EQ(next, (i + 1) % players);
  }
  return m;
}

TEST(LeaveGame, TwoPlayersTheOtherSeatWinsAtOnce) {
  Chain chain;
  Match m = Opened(2, chain);
  // Seat 2 gives up a second ball at (5, 3) first, so its cell holds two.
  ASSERT_EQ(PlayMove(m, chain, 0, -1, 1, 1).next, 1);
  ASSERT_EQ(PlayMove(m, chain, 1, -1, 5, 3).next, 0);
  const int score = m.players[1].gameScore;
  Recorder r;
  EXPECT_EQ(LeaveGame(m, 1, 0, &r), -1);
  EXPECT_EQ(FindWinner(m), 1);
  EXPECT_EQ(m.players[1].alive, 0);
  EXPECT_EQ(m.players[1].balls, 0);
  EXPECT_EQ(m.players[1].gameScore, score);  // what it earned stays
  EXPECT_EQ(m.at(5, 3).owner, 0);
  EXPECT_EQ(m.at(5, 3).count, 0);
  EXPECT_EQ(m.at(0, 0).owner, 1);  // the winner's balls as they were
  EXPECT_EQ(m.at(1, 1).owner, 1);
  EXPECT_EQ(m.players[0].balls, 2);
  ASSERT_EQ(r.events.size(), 2u);
  EXPECT_EQ(r.events[0].kind, EventKind::kBallsChanged);
  EXPECT_EQ(r.events[0].value, -2);
  EXPECT_EQ(r.events[1].kind, EventKind::kEliminated);
  EXPECT_EQ(r.events[1].seat, 2);
}

TEST(LeaveGame, ThreePlayersOnTheLeaversTurnAndOnAnothers) {
  struct Case {
    int leaver, current, expectNext;
    int nextAfterAMove;  // who moves after `expectNext` plays a ball
  } cases[] = {
      {0, 0, 1, 2},  // seat 1 leaves on its own turn: seat 2 moves, then seat 3
      {1, 0, 0, 2},  // seat 2 leaves on seat 1's turn: seat 1 still moves, then seat 3
      {2, 1, 1, 0},  // seat 3 leaves on seat 2's turn: seat 2 moves, then seat 1
  };
  const int own[3][2] = {{0, 0}, {5, 3}, {10, 6}};
  for (const Case& c : cases) {
    Chain chain;
    Match m = Opened(3, chain);
    EXPECT_EQ(LeaveGame(m, c.leaver, c.current), c.expectNext) << "leaver " << c.leaver;
    EXPECT_EQ(FindWinner(m), 0);
    EXPECT_EQ(m.players[c.leaver].alive, 0);
    EXPECT_EQ(m.at(own[c.leaver][0], own[c.leaver][1]).owner, 0);
    for (int i = 0; i < 3; ++i) {
      if (i == c.leaver) continue;
      EXPECT_EQ(m.at(own[i][0], own[i][1]).owner, i + 1) << "leaver " << c.leaver;
      EXPECT_EQ(m.players[i].alive, 1);
    }
    // Leaving again changes nothing.
    EXPECT_EQ(LeaveGame(m, c.leaver, c.expectNext), c.expectNext);
    EXPECT_EQ(PlayMove(m, chain, c.expectNext, -1, 3, 3).next, c.nextAfterAMove)
        << "leaver " << c.leaver;
  }
}

TEST(LeaveGame, ThePendingChainAndOthersProtectionsAreUntouched) {
  Options options;
  options.weapons = true;
  Chain chain;
  Match m;
  InitMatch(m, options, 3);
  NewGame(m, chain);
  ASSERT_EQ(PlayMove(m, chain, 0, -1, 0, 0).next, 1);
  ASSERT_EQ(PlayMove(m, chain, 1, -1, 5, 3).next, 2);
  // Seat 3's Protector on seat 2's cell covers its four neighbours.
  ASSERT_EQ(PlayMove(m, chain, 2, kProtector, 5, 3).next, 0);
  ASSERT_EQ(m.at(6, 3).protectedBy, 3);
  const int left = m.at(6, 3).protectionLeft;
  chain.queue.push(QueueEntry{});
  const int queued = chain.queue.size();
  EXPECT_EQ(LeaveGame(m, 2, 0), 0);
  EXPECT_EQ(chain.queue.size(), queued);
  EXPECT_EQ(m.at(6, 3).protectedBy, 3);  // seat 3's protection runs on
  EXPECT_EQ(m.at(6, 3).protectionLeft, left);
  EXPECT_EQ(m.at(5, 3).owner, 2);
}

}  // namespace
}  // namespace quarx::rules
