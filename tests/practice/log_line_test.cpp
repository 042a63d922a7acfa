// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/log_line.h"

#include <gtest/gtest.h>

#include <string>

namespace stavorix::practice {
namespace {

using flow::HighScoreTable;
using flow::QuestionOutcome;

// The seconds field comes from the trace's second number, counted in hundredths and rounded to a
// whole one: 250.5 is written 2.50 while 99.6 becomes 1.00. The time limit keeps its fraction, so
// the bass case prints the same 250.5F in two ways.
TEST(LogLine, WrittenAsTheLogKeepsIt) {
  // 20812 days of 86400 seconds, plus 75845 seconds for 21:04:05.
  const std::int64_t christmas = 1798232645;  // 2026-12-25T21:04:05Z
  const struct {
    HighScoreTable quiz = HighScoreTable::treble;
    // Staff notes count up from the lowest, so treble 6 is E4. Pictures go six to a kind: 15 is 2
    // * 6 + 3, the fourth value of the rests.
    int position = 0;
    flow::QuestionTrace trace;
    const char* line = "";
  } cases[] = {
      {HighScoreTable::treble,
       6,
       {"DE", 235, 1000, QuestionOutcome::right},
       "2026-12-25T21:04:05Z,treble,1000,E4,E,DE,2.35,right"},
      {HighScoreTable::bass,
       0,
       {"", 250.5F, 250.5F, QuestionOutcome::timeout},
       "2026-12-25T21:04:05Z,bass,250.5,A1,A,,2.50,timeout"},
      {HighScoreTable::treble,
       18,
       {"AB?", 120, 3000, QuestionOutcome::revealed},
       "2026-12-25T21:04:05Z,treble,3000,C6,C,AB?,1.20,revealed"},
      {HighScoreTable::noteValue,
       15,
       {"F", 99.6F, 100, QuestionOutcome::quit},
       "2026-12-25T21:04:05Z,values,100,quarter-rest,Q,F,1.00,quit"},
  };
  for (const auto& c : cases) EXPECT_EQ(logLine(christmas, c.quiz, c.position, c.trace), c.line);
}

TEST(LogLine, ReadBack) {
  // The closing \r stands for a line cut from a CRLF file at its \n; it must not become part of
  // the outcome.
  const auto entry = readLogLine("2024-02-29T23:59:59Z,bass,250.5,C4,C,DC,2.35,right\r");
  ASSERT_TRUE(entry);
  EXPECT_EQ(utcText(entry->when), "2024-02-29T23:59:59Z");
  EXPECT_EQ(dayText(entry->day()), "2024-02-29");
  EXPECT_EQ(entry->quiz, HighScoreTable::bass);
  EXPECT_EQ(entry->timeLimit, 250.5F);
  // Positions belong to a clef: C4 is 16 in the bass but 4 in the treble.
  EXPECT_EQ(entry->position, 16);
  EXPECT_EQ(entry->keys, "DC");
  EXPECT_EQ(entry->hundredths, 235U);
  // The outcome is right, but D came before C, so it took a second key.
  EXPECT_FALSE(entry->firstTry());
  EXPECT_TRUE(readLogLine("2026-01-01T00:00:00Z,values,1000,\"whole-down\",W,W,0.40,right")->firstTry());
}

TEST(LogLine, WhatIsNoEntry) {
  // Most rows spoil one thing in an otherwise good line, so a row that is accepted points at the
  // check that let it through.
  for (const char* line : {
           "when,quiz,time_limit,note,answer,keys,seconds,outcome",
           "",
           "2026-12-25T21:04:05Z,treble,1000,E4,E,E,2.35",          // seven fields
           "2026-12-25T21:04:05Z,treble,1000,E4,E,E,2.35,right,x",  // nine
           "2026-12-25 21:04:05,treble,1000,E4,E,E,2.35,right",     // not the time's form
           "2026-02-29T21:04:05Z,treble,1000,E4,E,E,2.35,right",    // no such day
           "2026-12-25T24:00:00Z,treble,1000,E4,E,E,2.35,right",
           "2026-12-25T21:04:05Z,alto,1000,E4,E,E,2.35,right",
           "2026-12-25T21:04:05Z,treble,0,E4,E,E,2.35,right",  // no time limit
           "2026-12-25T21:04:05Z,treble,-5,E4,E,E,2.35,right",
           "2026-12-25T21:04:05Z,treble,1000,A1,A,A,2.35,right",   // a bass note
           "2026-12-25T21:04:05Z,treble,1000,E4,F,F,2.35,right",   // not the note's letter
           "2026-12-25T21:04:05Z,treble,1000,E4,E,de,2.35,right",  // keys are capitals or ?
           "2026-12-25T21:04:05Z,treble,1000,E4,E,D,2.35,right",   // right, yet not ending in E
           "2026-12-25T21:04:05Z,treble,1000,E4,E,E,2.3.5,right",
           "2026-12-25T21:04:05Z,treble,1000,E4,E,E,nan,right",
           "2026-12-25T21:04:05Z,treble,1000,E4,E,E,2.35,wrong",
           "2026-12-25T21:04:05Z,treble,1000,\"E4,E,E,2.35,right",  // a quote never closed
           "2026-12-25T21:04:05Z,treble,1000,E\"4,E,E,2.35,right",
       }) {
    EXPECT_FALSE(readLogLine(line)) << line;
  }
}

TEST(LogLine, Days) {
  EXPECT_EQ(readDay("1970-01-01"), 0);
  // 56 years of 365 days and 14 leap days reach 2026-01-01 at 20454; 25 December is 358 days
  // later.
  EXPECT_EQ(readDay("2026-12-25"), 20812);
  EXPECT_EQ(readDay("2000-02-29"), 11016);
  // 1900 was no leap year although 2000 was, and both month and day need two digits with nothing
  // after them.
  for (const char* text :
       {"2026-13-01", "2026-12-32", "1900-02-29", "2026-12-5", "2026-12-25T", "yesterday"}) {
    EXPECT_EQ(readDay(text), std::nullopt) << text;
  }
  EXPECT_EQ(dayText(20812), "2026-12-25");
}

}  // namespace
}  // namespace stavorix::practice
