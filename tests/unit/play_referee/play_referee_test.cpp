// The online referee's pure parts: the move words, the JSON reader the
// play endpoints trust with any body, and the match the service replays
// (single games, first-to-three series, the record it stores).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/rules/match_record.h"
#include "runtime/core/json.h"
#include "server/play_rules.h"

namespace {

using vxl::ParseJson;
using hiscored::ParseMoveWord;
using vxl::TJson;
using hiscored::TMatchSetup;
using hiscored::TMoveWord;
using hiscored::TPlayMatch;

// Each case gives a move text, whether it parses, and the fields expected; in a parsed word,
// weapon -1 marks a drop, -2 a skip and -3 a leave, whose one number lands in column with row 0.
// Extra or missing numbers, capitals, tabs, hex and out-of-range values are all refused.
TEST(PlayMoveWords, TheThreeFormsAndNothingElse) {
  struct Case {
    const char* text;
    bool ok;
    int weapon, column, row;
  };
  const Case cases[] = {
      {"drop 5 3", true, -1, 5, 3},   {"use 2 10 6", true, 2, 10, 6},
      {"skip", true, -2, 0, 0},       {"drop  5  3", true, -1, 5, 3},
      {"drop 5", false, 0, 0, 0},     {"drop 5 3 1", false, 0, 0, 0},
      {"drop -1 3", false, 0, 0, 0},  {"drop 100 3", false, 0, 0, 0},
      {"use 3 1 1", false, 0, 0, 0},  {"skip 1", false, 0, 0, 0},
      {"undo", false, 0, 0, 0},       {"", false, 0, 0, 0},
      {"Drop 5 3", false, 0, 0, 0},   {"drop\t5 3", false, 0, 0, 0},
      {"drop 0x1 3", false, 0, 0, 0},
      {"leave 2", true, -3, 2, 0},    {"leave 0", false, 0, 0, 0},
      {"leave 5", false, 0, 0, 0},    {"leave", false, 0, 0, 0},
      {"leave 2 1", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TMoveWord m;
    std::string error;
    EXPECT_EQ(ParseMoveWord(c.text, m, error), c.ok) << c.text;
    // A refused word must still explain itself in error; its fields are left unchecked.
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(m.weapon, c.weapon) << c.text;
    EXPECT_EQ(m.column, c.column) << c.text;
    EXPECT_EQ(m.row, c.row) << c.text;
  }
}

TEST(PlayJson, ReadsObjectsAndRefusesEverythingElse) {
  TJson j;
  std::string error;
  ASSERT_TRUE(ParseJson(R"( {"seats": 3, "name": "J\u00f6rg\ud83d\ude00", "public": true,
      "computers": [{"seat": 2, "level": 1}], "x": null, "f": -1.5e3} )",
                        j, error))
      << error;
  int64_t seats = 0;
  // Integer succeeds only for a whole number inside the closed range, so 3 passes [2, 4] here and
  // fails [4, 4] further down.
  EXPECT_TRUE(j.Find("seats")->Integer(2, 4, seats));
  EXPECT_EQ(seats, 3);
  EXPECT_EQ(j.Find("name")->text, "J\xc3\xb6rg\xf0\x9f\x98\x80");
  EXPECT_TRUE(j.Find("public")->boolean);
  EXPECT_EQ(j.Find("computers")->items.size(), 1u);
  int64_t v = 0;
  EXPECT_FALSE(j.Find("f")->Integer(-10000, 10000, v));  // not a whole number
  EXPECT_FALSE(j.Find("seats")->Integer(4, 4, v));

  // Refused: tops other than an object, cut-off text, trailing commas or text, repeated keys,
  // leading zeros, raw control bytes, lone surrogates, bad UTF-8, deep nesting and an overlong
  // number. The NUL case passes its length, 8, because a plain literal would end at the NUL.
  const std::string refused[] = {
      "",
      "[]",
      "3",
      "\"a\"",
      "{",
      "{\"a\":}",
      "{\"a\" 1}",
      "{\"a\":1,}",
      "{\"a\":1}x",
      "{\"a\":1,\"a\":2}",
      "{\"a\":01}",
      "{\"a\":1.}",
      "{\"a\":tru}",
      "{\"a\":\"\x01\"}",
      "{\"a\":\"\\ud800\"}",
      "{\"a\":\"\\udc00\"}",
      "{\"a\":\"\\x\"}",
      "{\"a\":\"\xc0\xaf\"}",
      "{\"a\":\"\xed\xa0\x80\"}",
      "{\"a\":\"\xf4\x90\x80\x80\"}",
      "{\"a\":\"abc",
      std::string("{\"a\":\"\0\"}", 8),
      std::string(20, '[') + std::string(20, ']'),
      "{\"a\":" + std::string(50, '9') + "}",
  };
  for (const std::string& text : refused) {
    EXPECT_FALSE(ParseJson(text, j, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  EXPECT_EQ(vxl::JsonQuote("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\u000a\\u0001\"");
}

// Seat 1 is Ann, seat 3 is Robo with computer level 1; the fixed seed makes every run draw the
// same first movers.
TMatchSetup TwoSeats(bool series) {
  TMatchSetup s;
  s.players = {{1, 0, "Ann"}, {3, 1, "Robo"}};
  s.series = series;
  s.seed = 42;
  return s;
}

TEST(PlayMatchRules, ARefusedMoveChangesNothingAndTheTurnStays) {
  TPlayMatch m;
  m.Begin(TwoSeats(false));
  const int mover = m.SeatToMove();
  const int other = mover == 1 ? 3 : 1;
  int winner = -1;
  ASSERT_TRUE(m.Apply(TMoveWord{-1, 0, 0}, &winner));
  // A winner of 0 means the game goes on.
  EXPECT_EQ(winner, 0);
  EXPECT_EQ(m.SeatToMove(), other);
  // The other seat's ball cannot go into the mover's cell; its click would
  // have marked its last cell, which must not show.
  const quarx::rules::Match before = m.Rules();
  // Both drops by the other seat fail, and the board, its last-cell marks and the turn stay as
  // they were.
  EXPECT_FALSE(m.Apply(TMoveWord{-1, 0, 0}, &winner));
  EXPECT_FALSE(m.Apply(TMoveWord{-1, 11, 0}, &winner));
  EXPECT_EQ(m.SeatToMove(), other);
  const int i = m.IndexOf(other);
  EXPECT_EQ(m.Rules().players[i].lastColumn, before.players[i].lastColumn);
  EXPECT_EQ(m.Rules().players[i].lastRow, before.players[i].lastRow);
  EXPECT_EQ(m.Rules().at(0, 0).count, 1);
  // The mover's second ball in the full corner explodes it: 1 + 5 + 1 + 1.
  ASSERT_TRUE(m.Apply(TMoveWord{-2, 0, 0}, &winner));
  ASSERT_TRUE(m.Apply(TMoveWord{-1, 0, 0}, &winner));
  EXPECT_EQ(m.Score(mover), 8);
  EXPECT_EQ(m.Rules().at(1, 0).owner, mover);
  EXPECT_EQ(m.Rules().at(0, 1).owner, mover);
  EXPECT_EQ(m.Rules().at(0, 0).count, 0);
}

// Plays the match out with the engine on both seats.
void PlayOut(TPlayMatch& m) {
  // The engine picks each move for whichever seat is to move, with a fresh seed per move; the cap
  // of 20000 moves stops a game that never ends.
  for (int moves = 0; !m.Over() && moves < 20000; ++moves) {
    int winner = 0;
    ASSERT_TRUE(m.Apply(m.ComputerMove(1, 0, static_cast<uint64_t>(moves) + 1), &winner));
  }
  ASSERT_TRUE(m.Over());
}

TEST(PlayMatchRules, ASeriesEndsAtTheThirdWinAndItsRecordReadsBack) {
  TPlayMatch m;
  m.Begin(TwoSeats(true));
  PlayOut(m);
  const int winner = m.MatchWinner();
  ASSERT_TRUE(winner == 1 || winner == 3);
  EXPECT_EQ(m.Wins(winner), 3);
  EXPECT_LT(m.Wins(winner == 1 ? 3 : 1), 3);
  // Game() counts from zero, so the games played equal the wins together: no game ends without a
  // winner.
  EXPECT_EQ(m.Game() + 1, m.Wins(1) + m.Wins(3));
  int winnerAfter = 0;
  // Once the match is over, even a skip is refused.
  EXPECT_FALSE(m.Apply(TMoveWord{-2, 0, 0}, &winnerAfter));

  // The record's own reader plays every move again and finds the same ends.
  const quarx::MatchRecord record = m.Record("2026-12-14 10:00:00");
  quarx::MatchRecord read;
  std::string error;
  ASSERT_TRUE(quarx::ParseMatchRecord(quarx::FormatMatchRecord(record), &read, &error)) << error;
  EXPECT_EQ(read.mode, "series");
  ASSERT_EQ(read.seats.size(), 2u);
  EXPECT_EQ(read.seats[1].seat, 3);
  EXPECT_EQ(read.seats[1].computer, 1);
  ASSERT_EQ(static_cast<int>(read.games.size()), m.Game() + 1);
  // Indexed by seat number, so seats 1 and 3 both fit.
  int wins[5] = {};
  const std::vector<int> firsts = m.FirstSeats();
  ASSERT_EQ(firsts.size(), read.games.size());
  for (size_t g = 0; g < read.games.size(); ++g) {
    EXPECT_TRUE(read.games[g].over);
    ++wins[read.games[g].winnerSeat];
    // A record game keeps its first mover as an index into seats, while FirstSeats gives seat
    // numbers, so one is mapped to the other.
    EXPECT_EQ(firsts[g], read.seats[static_cast<size_t>(read.games[g].first)].seat);
  }
  EXPECT_EQ(wins[1], m.Wins(1));
  EXPECT_EQ(wins[3], m.Wins(3));
  EXPECT_EQ(quarx::RecordMatchWinner(read), winner);
}

TEST(PlayMatchRules, WhoStartsComesFromTheSeedOrFromTheList) {
  // Every instance replaying a room draws the same first movers.
  std::vector<int> a, b;
  // Two separate matches from the same setup collect their first movers into a and b.
  for (std::vector<int>* firsts : {&a, &b}) {
    TPlayMatch m;
    m.Begin(TwoSeats(true));
    firsts->push_back(m.SeatToMove());
    PlayOut(m);
    for (const quarx::RecordGame& g : m.Record("").games) firsts->push_back(g.first);
  }
  EXPECT_EQ(a, b);
  // A client told the first seats follows them instead.
  TMatchSetup setup = TwoSeats(false);
  for (int seat : {1, 3}) {
    // A list of one seat is enough to choose who moves first in a single game.
    setup.firstSeats = {seat};
    TPlayMatch m;
    m.Begin(setup);
    EXPECT_EQ(m.SeatToMove(), seat);
  }
}

}  // namespace
