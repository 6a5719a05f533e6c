// Match records read back: a table of broken files, each with the message the
// reader gives and its kind; records cut short read as far as they go; names that cannot break a line; undo taking back the moves of
// the current game only; and what quarx-replay prints for a record's seats.
#include "game/rules/match_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/rules/replay.h"

namespace quarx {
namespace {

// Lines 1-9 of a record of two seats on the 640 x 480 board.
std::string Header() {
  return "version 1\n"
         "date 2026-12-13 14:05:09\n"
         "mode single\n"
         "seat 1 human \"Ann\"\n"
         "seat 2 computer1 \"Bob\"\n"
         "screen 640 480\n"
         "players 2\n"
         "system original\n"
         "weapons on\n";
}

// A game that player 0 wins on its fifth move: a ball each, a skip, the
// other's second ball, the Disintegrator on it (lines 10-15 after Header).
const char* const kWonGame =
    "game 0\n"
    "drop 0 0\n"
    "drop 5 3\n"
    "skip\n"
    "drop 5 3\n"
    "use 0 5 3\n";

TEST(MatchRecordReader, BrokenFilesGiveTheirMessage) {
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"", "the file is empty"},
      {std::string(kRecordMaxBytes + 1, '#'), "the file is larger than 4194304 bytes"},
      {std::string(300, 'x') + "\n", "line 1: longer than 256 bytes"},
      {std::string("version 1\0", 10) + "\n", "line 1: holds a zero byte"},
      {"version 2\n", "line 1: unknown record version 2"},
      {"version 1\ndate 2026-13-01 00:00:00\n", "line 2: date takes YYYY-MM-DD HH:MM:SS"},
      {"version 1\nmode single\nmode series\n", "line 3: a second mode line"},
      {"version 1\nmode double\n", "line 2: mode is single, series or league"},
      {"seat 1 human Ann\n", "line 1: the seat's name is not a quoted name"},
      {"seat 1 human \"A\\x4G\"\n", "line 1: the seat's name is not a quoted name"},
      {"seat 1 human \"A B\"\n", "line 1: seat takes a number, a kind and a quoted name"},
      {"seat 2 human \"A\"\nseat 1 human \"B\"\n", "line 2: seat lines go up in seat order"},
      {"seat 5 human \"A\"\n", "line 1: seats are 1 to 4"},
      {"seat 1 robot \"A\"\n", "line 1: unknown seat kind \"robot\""},
      {"version 1\nmode single\nscreen 640 480\nplayers 2\nsystem original\nweapons on\ngame 0\n",
       "line 7: the game begins before the date line"},
      {Header() + "drop 0 0\n", "line 10: a move before the first game"},
      {Header() + "jump\n", "line 10: unknown command \"jump\""},
      {Header() + "game 2\n", "line 10: no player at index 2"},
      {Header() + "game 0\nundo\n", "line 11: undo with no move of this game left to take back"},
      {Header() + "game 0\ndrop 0 0\ndrop 0 0\n", "line 12: the rules refuse this move"},
      {Header() + "game 0\nuse 3 0 0\n", "line 11: weapons are 0, 1 and 2"},
      {Header() + "game 0\ndrop 0 0\ngame 1\n",
       "line 12: a game begins before the one before it ended"},
      {Header() + kWonGame + "drop 1 1\n", "line 16: a move after the end of the game"},
      {Header() + "game 0\nleave 3\n", "line 11: no player in seat 3"},
      {Header() + "game 0\nleave\n", "line 11: leave takes 1 number(s)"},
      {Header() + "game 0\nleave 2\nleave 1\n", "line 12: a move after the end of the game"},
      {Header() + "screen 640 480\n", "line 10: a second screen line"},
      {Header(), "the record holds no game"},
      {"version 1\ndate 2026-12-13 14:05:09\nmode single\nseat 1 human \"A\"\nscreen 640 480\n"
       "players 3\nsystem original\nweapons on\ngame 0\n",
       "line 9: 1 seat line(s) for 3 players"},
  };
  for (const Case& c : cases) {
    MatchRecord record;
    std::string error;
    EXPECT_FALSE(ParseMatchRecord(c.text, &record, &error)) << c.message;
    EXPECT_EQ(error, c.message) << c.text.substr(0, 200);
  }
}

// The kind of each fault, its line and the word at fault: what a screen puts
// in the player's language.
TEST(MatchRecordReader, FaultsNameTheirKindLineAndWord) {
  struct Case {
    std::string text;
    int kind, line;
    const char* word;
  } cases[] = {
      {"", kFaultEmpty, 0, ""},
      {std::string(kRecordMaxBytes + 1, '#'), kFaultTooLarge, 0, ""},
      {std::string(300, 'x') + "\n", kFaultTooLarge, 1, ""},
      {std::string("version 1\0", 10) + "\n", kFaultBinary, 1, ""},
      {"version 2\n", kFaultVersion, 1, "2"},
      {"version x\n", kFaultNumber, 1, "x"},
      {"version 1\nmode single\nmode series\n", kFaultSecondLine, 3, "mode"},
      {"version 1\nmode double\n", kFaultBadLine, 2, "mode"},
      {"seat 2 human \"A\"\nseat 1 human \"B\"\n", kFaultOrder, 2, "seat"},
      {Header() + "drop 0 0\n", kFaultOrder, 10, "drop"},
      {Header() + "jump\n", kFaultCommand, 10, "jump"},
      {Header() + "game 2\n", kFaultSeats, 10, "game"},
      {Header() + "game 0\ndrop 0 99999999999\n", kFaultNumber, 11, "99999999999"},
      {Header() + "game 0\ndrop 0 0\ndrop 0 0\n", kFaultRefused, 12, "drop"},
      {Header() + "game 0\nundo\n", kFaultRefused, 11, "undo"},
      {Header(), kFaultNoGame, 0, ""},
      {"version 1\nmode single\n", kFaultMissing, 0, "date"},
      {"version 1\ndate 2026-12-13 14:05:09\nmode single\nseat 1 human \"A\"\n", kFaultFewSeats,
       0, ""},
  };
  for (const Case& c : cases) {
    MatchRecord record;
    std::string error;
    RecordFault fault;
    EXPECT_FALSE(ParseMatchRecord(c.text, &record, &error, &fault)) << error;
    EXPECT_EQ(fault.kind, c.kind) << error;
    EXPECT_EQ(fault.line, c.line) << error;
    EXPECT_EQ(fault.word, c.word) << error;
  }
}

// A seat leaving between moves: its seat is kept, the game ends when one
// player is left, and the text writes back the same. (Seat 2 leaves on seat
// 1's turn after a ball each: seat 1 is the last one in.)
TEST(MatchRecordReader, ALeavingSeatEndsTheGameAndWritesBack) {
  const std::string text = Header() + "game 0\ndrop 0 0\ndrop 5 3\nleave 2\n";
  MatchRecord r;
  std::string error;
  ASSERT_TRUE(ParseMatchRecord(text, &r, &error)) << error;
  ASSERT_EQ(r.games.size(), 1u);
  ASSERT_EQ(r.games[0].moves.size(), 3u);
  EXPECT_EQ(r.games[0].moves[2].kind, kRecordLeave);
  EXPECT_EQ(r.games[0].moves[2].seat, 2);
  EXPECT_TRUE(r.games[0].over);
  EXPECT_EQ(r.games[0].winnerSeat, 1);
  EXPECT_EQ(FormatMatchRecord(r), text);
}

// A file that ends in the middle of a line is read up to that line; a fault
// anywhere else still refuses it whole, and so does a cut one too short to
// hold a game.
TEST(MatchRecordReader, ACutRecordIsReadAsFarAsItGoes) {
  const std::string won = Header() + kWonGame;  // lines 1-15
  struct Case {
    const char* name;
    std::string text;
    bool readable;
    bool cut;
    int cutLine;
    size_t games;
    size_t lastMoves;  // moves of the last game read
    const char* error;
  } cases[] = {
      {"mid-word", won + "game 1\ndrop 0 0\ndro", true, true, 18, 2, 1, ""},
      {"mid-number", won + "game 1\ndrop 0 0\nuse 0 1", true, true, 18, 2, 1, ""},
      {"refused last line", Header() + "game 0\ndrop 0 0\ndrop 0 0", true, true, 12, 1, 1, ""},
      {"mid-game line", won + "gam", true, true, 16, 1, 5, ""},
      {"zero tail", Header() + "game 0\ndrop 0 0\n" + std::string(64, '\0'), true, true, 0, 1,
       1, ""},
      {"zero tail mid-line", Header() + "game 0\ndrop 0 0\ndrop 5" + std::string(9, '\0'), true,
       true, 12, 1, 1, ""},
      {"whole last line without its line feed", Header() + "game 0\ndrop 0 0", true, false, 0, 1,
       1, ""},
      {"ends between lines", Header() + "game 0\ndrop 0 0\n", true, false, 0, 1, 1, ""},
      {"fault before the end", Header() + "game 0\njump\ndrop 0 0", false, false, 0, 0, 0,
       "line 11: unknown command \"jump\""},
      {"zero byte inside", std::string("version 1\n\0\n", 12) + Header().substr(10) + "game 0\n",
       false, false,
       0, 0, 0, "line 2: holds a zero byte"},
      {"cut in the header", "version 1\ndate 2026-12-13 14:05:09\nmode single\nseat 1 hum",
       false, false, 0, 0, 0, "the record names fewer than two seats"},
      {"only zeros", std::string(16, '\0'), false, false, 0, 0, 0, "line 1: holds a zero byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatchRecord r;
    std::string error;
    ASSERT_EQ(ParseMatchRecord(c.text, &r, &error), c.readable) << error;
    EXPECT_EQ(error, c.error);
    if (!c.readable) continue;
    EXPECT_EQ(r.cut, c.cut);
    EXPECT_EQ(r.cutLine, c.cutLine);
    ASSERT_EQ(r.games.size(), c.games);
    EXPECT_EQ(r.games.back().moves.size(), c.lastMoves);
    // What was read is a whole record again, cut nowhere.
    MatchRecord again;
    ASSERT_TRUE(ParseMatchRecord(FormatMatchRecord(r), &again, &error)) << error;
    EXPECT_FALSE(again.cut);
  }
}

TEST(MatchRecordReader, AGoodRecordReadsWithItsGamesAndWinner) {
  const std::string text = Header() + kWonGame + "game 1\ndrop 0 0\ndrop 1 0\nundo\nundo\n";
  MatchRecord r;
  std::string error;
  ASSERT_TRUE(ParseMatchRecord(text, &r, &error)) << error;
  EXPECT_EQ(r.date, "2026-12-13 14:05:09");
  EXPECT_EQ(r.mode, "single");
  ASSERT_EQ(r.seats.size(), 2u);
  EXPECT_EQ(r.seats[1].seat, 2);
  EXPECT_EQ(r.seats[1].computer, 1);
  EXPECT_EQ(r.seats[1].name, "Bob");
  ASSERT_EQ(r.games.size(), 2u);
  EXPECT_TRUE(r.games[0].over);
  EXPECT_EQ(r.games[0].winnerSeat, 1);
  EXPECT_FALSE(r.games[1].over);
  EXPECT_EQ(r.games[1].first, 1);
  EXPECT_EQ(r.games[1].moves.size(), 4u);
  EXPECT_EQ(RecordMatchWinner(r), 1);
  // Written back, it is the same text.
  EXPECT_EQ(FormatMatchRecord(r), text);
}

TEST(MatchRecordNames, AnyBytesStayOneWordAndComeBack) {
  const std::string names[] = {
      "Ann", "A B", "say \"hi\"", "back\\slash", "line\nbreak", std::string("\xe4\xf6\xfc\x01", 4),
      ""};
  for (const std::string& name : names) {
    const std::string word = QuoteRecordName(name);
    EXPECT_EQ(ReplayWords(word).size(), 1u) << word;
    EXPECT_EQ(word.find('\n'), std::string::npos);
    std::string back;
    ASSERT_TRUE(UnquoteRecordName(word, &back)) << word;
    EXPECT_EQ(back, name);
  }
  EXPECT_EQ(QuoteRecordName("A B\""), "\"A\\x20B\\x22\"");
}

TEST(MatchRecordReplay, SeatLinesGiveTheOwnersAndUndoTakesBackOneMoveEach) {
  // Seats 1 and 3: the board shows owner 3 for the second player. Two undos
  // take back player 1's and player 0's moves; the third has nothing left.
  TReplay r;
  ReplayMove m;
  for (const char* line : {"seat 1 human \"A\"", "seat 3 human \"B\"", "players 2", "game 0",
                           "drop 0 0", "drop 10 6"}) {
    ASSERT_EQ(ReplayApply(r, ReplayWords(line), &m), "") << line;
  }
  EXPECT_EQ(r.match.at(10, 6).owner, 3);
  ASSERT_EQ(ReplayApply(r, ReplayWords("undo"), &m), "");
  EXPECT_TRUE(m.accepted);
  EXPECT_EQ(m.next, 1);
  EXPECT_EQ(r.match.at(10, 6).owner, 0);
  EXPECT_EQ(r.match.at(0, 0).owner, 1);
  ASSERT_EQ(ReplayApply(r, ReplayWords("undo"), &m), "");
  EXPECT_EQ(m.next, 0);
  EXPECT_EQ(r.match.at(0, 0).owner, 0);
  EXPECT_EQ(r.match.players[0].matchScore, 0);
  ASSERT_EQ(ReplayApply(r, ReplayWords("undo"), &m), "");
  EXPECT_FALSE(m.accepted);
  // A new game forgets the last one's moves.
  ASSERT_EQ(ReplayApply(r, ReplayWords("drop 0 0"), &m), "");
  ASSERT_EQ(ReplayApply(r, ReplayWords("game 1"), &m), "");
  ASSERT_EQ(ReplayApply(r, ReplayWords("undo"), &m), "");
  EXPECT_FALSE(m.accepted);
}

TEST(MatchRecordReplay, UndoAcrossCheckpointsGivesBackEveryEarlierPosition) {
  // 45 moves on distinct inner cells (no cell fills up, so nothing explodes)
  // with a skip every seventh; each undo must give back the position before
  // the move it takes back, across the replay's checkpoints.
  TReplay r;
  ReplayMove m;
  ASSERT_EQ(ReplayApply(r, ReplayWords("game 0"), &m), "");
  std::vector<rules::Match> before;
  int cell = 0;
  for (int k = 0; k < 45; ++k) {
    before.push_back(r.match);
    if (k % 7 == 6) {
      ASSERT_TRUE(ReplaySkip(r).accepted);
    } else {
      ASSERT_TRUE(ReplayDrop(r, 1 + cell % 9, 1 + cell / 9).accepted) << k;
      ++cell;
    }
  }
  for (int k = 44; k >= 0; --k) {
    ASSERT_TRUE(ReplayUndo(r).accepted) << k;
    EXPECT_EQ(std::memcmp(r.match.cells, before[k].cells, sizeof r.match.cells), 0) << k;
    EXPECT_EQ(r.match.players[0].matchScore, before[k].players[0].matchScore) << k;
    EXPECT_EQ(r.current, k % 2 == 0 ? 0 : 1) << k;
  }
  EXPECT_FALSE(ReplayUndo(r).accepted);
}

}  // namespace
}  // namespace quarx
