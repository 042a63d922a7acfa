// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "practice/class_report.h"
#include "practice/log_line.h"

namespace stavorix::practice {
namespace {

// Turns small answer logs into reports and compares the CSV and the text with exact strings or
// pieces of them. A log reaches a Report line by line through addLine, or whole through reportOf,
// and CsvOfSmallLogs holds both ways to the same CSV. The class test goes one step further and
// hands a filled Report for each student to a ClassReport. Each test builds its own reports and
// shares only the constants and e4Lines with the others, so their order does not matter.
constexpr std::string_view header = "when,quiz,time_limit,note,answer,keys,seconds,outcome\r\n";
// Ends in a bare newline, as the report's own rows do, while the log's header above ends in a
// carriage return and a newline.
constexpr std::string_view csvHeader =
    "quiz,note,asked,first_try,median_seconds,taken_for,taken_for_count,timeouts,level\n";

// Lines of E4 in the treble quiz: `count` of them with these keys, seconds and outcome.
std::string e4Lines(int count, const char* keys, const char* seconds, const char* outcome = "right") {
  std::string lines;
  for (int i = 0; i < count; ++i) {
    // Each line carries the same time, so only its place in the log tells which answers are the
    // latest. Twenty "DE" lines before ten "E" lines therefore leave ten first tries in the last
    // ten.
    lines +=
        std::string("2026-12-25T10:00:00Z,treble,1000,E4,E,") + keys + "," + seconds + "," + outcome + "\n";
  }
  return lines;
}

// Each case gives a whole log and the exact rows it must yield, so the order of the rows is
// checked along with their figures.
TEST(Report, CsvOfSmallLogs) {
  // Two cases traced. In the quoted log the keys D"E and D,E parse as CSV but are refused as
  // values, so two lines are unreadable and two answers remain, whose median is (1.50 + 10.00) / 2
  // = 5.75. In the weakest-first log G4, A4 and B4 have no first try; G4 leads with 4.00 s, A4
  // precedes B4 by name, then come D5 with 1 of 2 and C5 with 1 of 1.
  const struct {
    const char* what;
    std::string log;
    std::string csv;  // after the header
    std::int64_t unreadable;
    std::optional<std::int64_t> since;
  } cases[] = {
      {"an empty log", "", "", 0, {}},
      {"the header alone", std::string(header), "", 0, {}},
      {"the header quoted",
       "\"when\",\"quiz\",\"time_limit\",\"note\",\"answer\",\"keys\",\"seconds\",\"outcome\"\r\n",
       "",
       0,
       {}},
      {"one right answer",
       std::string(header) + "2026-12-25T10:00:00Z,treble,1000,E4,E,E,1.50,right\r\n",
       "treble,E4,1,1,1.50,,0,0,new\n",
       0,
       {}},
      {"quoted fields as RFC 4180 has them; a quote inside a field is no value of the log",
       "\"2026-12-25T10:00:00Z\",\"treble\",\"1000\",\"E4\",\"E\",\"DE\",\"1.50\",\"right\"\r\n"
       "2026-12-25T10:00:00Z,treble,1000,E4,E,\"\",10.00,timeout\r\n"
       "2026-12-25T10:00:00Z,treble,1000,E4,E,\"D\"\"E\",1.50,right\r\n"
       "2026-12-25T10:00:00Z,treble,1000,E4,E,\"D,E\",1.50,right\r\n",
       "treble,E4,2,0,5.75,D,1,1,new\n",
       2,
       {}},
      {"a timeout counts as its limit; a wrong key is what the note was taken for",
       "2026-12-25T10:00:00Z,bass,1000,G2,G,,10.00,timeout\n"
       "2026-12-25T10:00:01Z,bass,1000,G2,G,BG,3.00,right\n"
       "2026-12-25T10:00:02Z,bass,1000,G2,G,G,1.00,right\n",
       "bass,G2,3,1,3.00,B,1,1,weak\n",
       0,
       {}},
      {"the median of an even count is the mean of the middle two, a half rounded up",
       "2026-12-25T10:00:00Z,treble,1000,F4,F,F,1.00,right\n"
       "2026-12-25T10:00:00Z,treble,1000,F4,F,F,1.25,right\n"
       "2026-12-25T10:00:00Z,treble,1000,F4,F,F,2.00,right\n"
       "2026-12-25T10:00:00Z,treble,1000,F4,F,F,9.00,right\n",
       "treble,F4,4,4,1.63,,0,0,good\n",
       0,
       {}},
      {"the rows by all answers, the level by the last ten: misses long ago, and mastered now",
       e4Lines(20, "DE", "1.00") + e4Lines(10, "E", "1.00"),
       "treble,E4,30,10,1.00,D,20,0,mastered\n",
       0,
       {}},
      {"weakest first: by first tries, then slower, then by name",
       "2026-12-25T10:00:00Z,treble,1000,C5,C,C,1.00,right\n"
       "2026-12-25T10:00:00Z,treble,1000,A4,A,BA,1.00,right\n"
       "2026-12-25T10:00:00Z,treble,1000,B4,B,AB,1.00,right\n"
       "2026-12-25T10:00:00Z,treble,1000,G4,G,AG,4.00,right\n"
       "2026-12-25T10:00:00Z,treble,1000,D5,D,D,1.00,right\n"
       "2026-12-25T10:00:00Z,treble,1000,D5,D,ED,1.00,right\n",
       "treble,G4,1,0,4.00,A,1,0,new\ntreble,A4,1,0,1.00,B,1,0,new\ntreble,B4,1,0,1.00,A,1,0,new\n"
       "treble,D5,2,1,1.00,E,1,0,new\ntreble,C5,1,1,1.00,,0,0,new\n",
       0,
       {}},
      {"a tie of wrong letters goes to the first in the alphabet; other keys are no answer",
       "2026-12-25T10:00:00Z,treble,1000,C4,C,GDC,1.00,right\n"
       "2026-12-25T10:00:00Z,treble,1000,C4,C,??X,1.00,revealed\n"
       "2026-12-25T10:00:00Z,treble,1000,C4,C,GD?,1.00,revealed\n",
       "treble,C4,3,0,1.00,D,2,0,weak\n",
       0,
       {}},
      {"quizzes in the order treble, bass, values; a quit counts for nothing",
       "2026-12-25T10:00:00Z,values,1000,quarter-rest,Q,HQ,2.00,right\n"
       "2026-12-25T10:00:00Z,values,1000,half-up,H,F,0.50,quit\n"
       "2026-12-25T10:00:00Z,bass,1000,C4,C,C,2.00,right\n"
       "2026-12-25T10:00:00Z,treble,1000,C4,C,C,2.00,right\n",
       "treble,C4,1,1,2.00,,0,0,new\nbass,C4,1,1,2.00,,0,0,new\nvalues,quarter-rest,1,0,2.00,H,1,0,new\n",
       0,
       {}},
      {"lines that cannot be read are counted and skipped",
       std::string(header) + "garbage\n2026-12-25T10:00:00Z,treble,1000,E4,E,E,1.50,right\n,,,,,,,\n" +
           "2026-12-25T10:00:00Z,treble,1000,E4,E,E,1.50\n\n",
       "treble,E4,1,1,1.50,,0,0,new\n",
       3,
       {}},
      {"--since leaves out the days before",
       "2026-12-23T23:59:59Z,treble,1000,E4,E,DE,5.00,right\n"
       "2026-12-24T00:00:00Z,treble,1000,E4,E,E,1.00,right\n",
       "treble,E4,1,1,1.00,,0,0,new\n", 0, readDay("2026-12-24")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new Report for each case, so that no counts carry over. With no day in `since`, all
    // answers count.
    Report report(c.since);
    const std::string_view log = c.log;
    std::size_t start = 0;
    // An empty log never enters the loop, so its report must come out as the header alone.
    while (start < log.size()) {
      // Without a newline find gives npos, which min cuts to the size: a last line with no newline
      // would still be fed, and start then passes the end and stops the loop.
      const std::size_t end = std::min(log.find('\n', start), log.size());
      // Only the newline is cut off. A carriage return before it stays in the line, so addLine has
      // to accept it, and a blank line arrives as an empty view. The blank line that ends the
      // garbage case is not among its 3 unreadable lines.
      report.addLine(log.substr(start, end - start));
      start = end + 1;
    }
    EXPECT_EQ(report.csv(), std::string(csvHeader) + c.csv);
    EXPECT_EQ(report.unreadable(), c.unreadable);
    // The same log in one piece: reportOf does its own splitting and must reach the same CSV. The
    // second argument asks for CSV, the third for colour.
    EXPECT_EQ(reportOf(c.log, true, false, c.since), report.csv());
  }
}

// The median of the counts of hundredths is the median of the times themselves.
TEST(Report, TheMedianOfCountsIsExact) {
  // A fixed seed gives the same times on each run, so a failing round can be repeated.
  std::uint32_t seed = 7;
  for (int round = 0; round < 200; ++round) {
    TimeCounts counts;
    std::vector<std::uint32_t> times;
    // Sizes run from 1 to 17 and start again, which covers a single time as well as odd and even
    // counts, where the median is the middle time or the mean of two.
    const int size = round % 17 + 1;
    for (int i = 0; i < size; ++i) {
      // Unsigned arithmetic wraps at 32 bits by definition, which this generator relies on; a
      // signed seed would overflow.
      seed = seed * 1664525U + 1013904223U;
      // The low bits of such a generator repeat after short periods, so the lowest eight are
      // dropped. Even rounds draw from 0 to 29, where equal times are likely; odd rounds draw from
      // 0 to 2999, up to 29.99 s, and are mostly spread out.
      const std::uint32_t time = (seed >> 8) % (round % 2 == 0 ? 30U : 3000U);
      counts.add(time);
      times.push_back(time);
    }
    // The counts are compared with a median taken from the plain list of the same times. The
    // assertion stops at the first round that differs, and the round gives the size and range in
    // use.
    ASSERT_EQ(counts.median(), medianOf(times)) << round;
  }
  TimeCounts none;
  // With no times there is no middle to take, and the median is 0.
  EXPECT_EQ(none.median(), 0);
}

// A week of a student's answers: the treble quiz on three days, one bass answer, two note values and a
// line the report cannot read.
constexpr std::string_view weekLog =
    "when,quiz,time_limit,note,answer,keys,seconds,outcome\r\n"
    "2026-12-10T18:00:00Z,treble,1000,C4,C,C,1.00,right\r\n"
    "2026-12-20T18:00:00Z,treble,1000,E4,E,E,1.00,right\r\n"
    "2026-12-20T18:00:05Z,treble,1000,E4,E,E,1.20,right\r\n"
    "2026-12-20T18:00:10Z,treble,1000,G5,G,AG,3.00,right\r\n"
    "2026-12-20T18:00:15Z,treble,1000,G5,G,,10.00,timeout\r\n"
    "2026-12-21T18:00:00Z,treble,1000,G5,G,AFB,2.00,revealed\r\n"
    "2026-12-21T18:00:05Z,treble,1000,F3,F,GF,4.00,right\r\n"
    "2026-12-21T18:00:10Z,treble,1000,C6,C,C,0.80,right\r\n"
    "2026-12-23T18:00:00Z,treble,1000,E4,E,FE,2.00,right\r\n"
    "2026-12-23T18:00:05Z,treble,1000,B4,B,B,1.00,right\r\n"
    "2026-12-23T18:00:10Z,bass,1000,A1,A,A,2.50,right\r\n"
    "2026-12-23T18:00:15Z,values,1000,quarter-rest,Q,HQ,1.50,right\r\n"
    "2026-12-23T18:00:20Z,values,1000,32nd-up,T,T,0.90,right\r\n"
    "2026-12-23T18:00:25Z,values,1000,half-down,H,F,0.30,quit\r\n"
    "2026-12-23T18:00:30Z,treble,1000,E4,E,E,1.00\r\n";

TEST(Report, TextForPeople) {
  // Per quiz: its figures and what to practise next; rows 1 to 19 of the staff as the reference
  // screens draw them (or the table of the pictures), each note with its level; the days.
  const std::string expected = R"(STAVORIX answer report
13 answers, 2026-12-10 to 2026-12-23.
1 line of the log could not be read and was skipped.

TREBLE CLEF: 10 answers, 50% right at the first try, mastered 0 of 19
Practise next: G5 (read as A), E4 (read as F)

  Each note's last 10 answers:     level    first try  median timeouts reveals
         ────C────          C6   new      1 of 1     0.80 s        0       0
             B              B5   not asked
         ────A────          A5   not asked
             G              G5   weak     0 of 3     3.00 s        1       1
  ───────────F────────────  F5   not asked
             E              E5   not asked
  ───────────D────────────  D5   not asked
             C              C5   not asked
  ───────────B────────────  B4   new      1 of 1     1.00 s        0       0
             A              A4   not asked
  ───────────G────────────  G4   not asked
             F              F4   not asked
  ───────────E────────────  E4   weak     2 of 3     1.20 s        0       0
             D              D4   not asked
         ────C────          C4   new      1 of 1     1.00 s        0       0
             B              B3   not asked
         ────A────          A3   not asked
             G              G3   not asked
         ────F────          F3   new      0 of 1     4.00 s        0       0

  Day          answers  first try    median     limit  notes
  2026-12-10         1       100%    1.00 s      10 s      1
  2026-12-20         4        50%    2.10 s      10 s      2
  2026-12-21         3        33%    2.00 s      10 s      3
  2026-12-23         2        50%    1.50 s      10 s      2

BASS CLEF: 1 answer, 100% right at the first try, mastered 0 of 19
Practise next: none

  Each note's last 10 answers:     level    first try  median timeouts reveals
         ────E────          E4   not asked
             D              D4   not asked
         ────C────          C4   not asked
             B              B3   not asked
  ───────────A────────────  A3   not asked
             G              G3   not asked
  ───────────F────────────  F3   not asked
             E              E3   not asked
  ───────────D────────────  D3   not asked
             C              C3   not asked
  ───────────B────────────  B2   not asked
             A              A2   not asked
  ───────────G────────────  G2   not asked
             F              F2   not asked
         ────E────          E2   not asked
             D              D2   not asked
         ────C────          C2   not asked
             B              B1   not asked
         ────A────          A1   new      1 of 1     2.50 s        0       0

  Day          answers  first try    median     limit  notes
  2026-12-23         1       100%    2.50 s      10 s      1

NOTE VALUES: 2 answers, 50% right at the first try, mastered 0 of 18
Practise next: none

  Last 10 answers:  level    first try  median timeouts reveals
  T  32nd-up        new      1 of 1     0.90 s        0       0
  T  32nd-down      not asked
  T  32nd-rest      not asked
  S  16th-up        not asked
  S  16th-down      not asked
  S  16th-rest      not asked
  E  8th-up         not asked
  E  8th-down       not asked
  E  8th-rest       not asked
  Q  quarter-up     not asked
  Q  quarter-down   not asked
  Q  quarter-rest   new      0 of 1     1.50 s        0       0
  H  half-up        not asked
  H  half-down      not asked
  H  half-rest      not asked
  W  whole-up       not asked
  W  whole-down     not asked
  W  whole-rest     not asked

  Day          answers  first try    median     limit  notes
  2026-12-23         2        50%    1.20 s      10 s      2
)";
  // How some figures come about: the treble has 10 answers, the bass 1 and the values 2, which
  // makes 13, as the quit on half-down is left out and that picture stays "not asked". On
  // 2026-12-20 the times 1.00, 1.20, 3.00 and 10.00 give a median of 2.10. G5 was answered with A
  // first in two of three questions, hence "read as A", and its median of 2.00, 3.00 and 10.00 is
  // 3.00.
  EXPECT_EQ(reportOf(weekLog, false, false), expected);
  // Every line fits a terminal of 80 columns, even with a long note name and figures of thousands.
  std::string busy(weekLog);
  // All the added answers fall on a day the log already has, so the tables gain no rows and only
  // the figures widen: the day's row for the values quiz goes from 2 answers to 12002.
  for (int i = 0; i < 12000; ++i)
    busy += "2026-12-23T18:00:00Z,values,1000,quarter-rest,Q,HEWSQ,9.99,right\n";
  for (const std::string& text : {expected, reportOf(busy, false, false)}) {
    std::size_t start = 0;
    while (start < text.size()) {
      // The text has to end in a newline, as `expected` does. With npos for an end, start would
      // wrap to 0 and the loop would begin again.
      const std::size_t end = text.find('\n', start);
      const std::string line = text.substr(start, end - start);
      std::size_t columns = 0;
      // Counts characters, not bytes: in UTF-8 each byte after the first of a character has 10 as
      // its top bits and is passed over. The line sign "─" takes three bytes but one column, so a
      // plain length would overstate the staff lines.
      for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
      EXPECT_LE(columns, 80U) << line;
      start = end + 1;
    }
  }
}

}  // namespace
}  // namespace stavorix::practice

namespace stavorix::practice {
namespace {

// The answers all take 1.00 s, so for the notes asked ten times only the share of first tries sets
// the level.
TEST(Report, ColoursTheNotesByTheirLevels) {
  // E4 right at the first try 9 times of 10 (mastered), G4 8 of 10 (good), B4 5 of 10 (weak), C5
  // twice (new).
  std::string log;
  for (int i = 0; i < 10; ++i) {
    // The misses come last in each note's ten answers, but all ten are within the last ten that
    // the level looks at, so their order changes nothing.
    log += std::string("2026-12-25T10:00:00Z,treble,1000,E4,E,") + (i < 9 ? "E" : "DE") + ",1.00,right\n";
    log += std::string("2026-12-25T10:00:00Z,treble,1000,G4,G,") + (i < 8 ? "G" : "DG") + ",1.00,right\n";
    log += std::string("2026-12-25T10:00:00Z,treble,1000,B4,B,") + (i < 5 ? "B" : "DB") + ",1.00,right\n";
  }
  log +=
      "2026-12-25T10:00:00Z,treble,1000,C5,C,C,1.00,right\n2026-12-25T10:00:00Z,treble,1000,C5,C,C,1.00,"
      "right\n";
  const std::string colour = reportOf(log, false, true);
  // Green stands for mastered, yellow for good and red for weak. The padding after a level lies
  // before the reset code, so the columns line up as in the plain text. C5 has only two answers,
  // stays "new" and gets no colour codes.
  for (const char* shown :
       {"─\x1b[32mE\x1b[0m─", "\x1b[32mmastered \x1b[0m9 of 10", "─\x1b[33mG\x1b[0m─",
        "\x1b[33mgood     \x1b[0m8 of 10", "─\x1b[31mB\x1b[0m─", "\x1b[31mweak     \x1b[0m5 of 10",
        "C5   new      2 of 2", "mastered 1 of 19", "Practise next: B4 (read as D)"}) {
    EXPECT_NE(colour.find(shown), std::string::npos) << shown << " not in\n" << colour;
  }
  // Without colour the same text, and no escape anywhere.
  const std::string plain = reportOf(log, false, false);
  // No escape character at all, so the plain text can go to a file or a pipe.
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  for (const char* shown : {"─E─", "mastered 9 of 10", "good     8 of 10", "weak     5 of 10"}) {
    EXPECT_NE(plain.find(shown), std::string::npos) << shown;
  }
}

// A month of one quiz, its lines out of order: the days shown are the last 14 with answers, in
// order, each with its limits and notes, and the quiz fits in 40 lines.
TEST(Report, TheLastFourteenDaysWithAnswers) {
  std::vector<std::string> lines;
  // Steps 30, 28, 27, 25, 24 and so on down to 1: each day before a multiple of three is skipped.
  // That leaves 20 days with answers, so the 14 shown reach back to the 10th, past the gaps.
  for (int day = 30; day >= 1; day -= (day % 3 == 0 ? 2 : 1)) {
    // Day 28 as an example: even, so a limit of 10 s; divisible by four, so right at the first
    // try; 28 % 5 + 1 gives 4.00 s.
    std::array<char, 96> line{};
    (void)std::snprintf(line.data(), line.size(), "2026-11-%02dT10:00:00Z,treble,%d,C4,C,%s,%d.00,right\n",
                        day, day % 2 == 0 ? 1000 : 500, day % 4 == 0 ? "C" : "DC", day % 5 + 1);
    lines.emplace_back(line.data());
    // A second answer on one day with another note and limit. It turns the 28th's row into 2
    // answers, a median of (4.00 + 1.00) / 2 = 2.50 s, limits of 5-10 s and 2 notes.
    if (day == 28) lines.emplace_back("2026-11-28T11:00:00Z,treble,500,D4,D,D,1.00,right\n");
  }
  // Every other line from the oldest on, then the rest from the newest back.
  std::string log;
  // The index is unsigned: after 0, taking 2 away wraps it to a huge number, and i < lines.size()
  // ends the loop.
  for (std::size_t i = lines.size() - 1; i < lines.size(); i -= 2) log += lines[i];
  // Starts on the parity the first pass left out, so each line goes in exactly once. With 21 lines
  // the first pass takes the even places and this one the odd. The two answers of the 28th, at
  // places 1 and 2, end up with the 30th between them, so a day has to be gathered from separate
  // places in the log.
  for (std::size_t i = lines.size() % 2 == 0 ? 0 : 1; i < lines.size(); i += 2) log += lines[i];
  const std::string text = reportOf(log, false, false);
  const std::size_t from = text.find("TREBLE CLEF");
  // The bass heading must be there even though the log has no bass answer, as it marks where the
  // treble part ends.
  const std::size_t to = text.find("\n\nBASS CLEF");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  // The 1 keeps the newline of the last row, so that counting newlines counts every line of the
  // quiz.
  const std::string quiz = text.substr(from, to + 1 - from);
  // Laid out as in TextForPeople this comes to 39 lines: four down to the table's heading, 19
  // notes, a blank line, the heading of the days and 14 days.
  EXPECT_LE(std::count(quiz.begin(), quiz.end(), '\n'), 40) << quiz;
  const std::string days = quiz.substr(quiz.find("  Day"));
  EXPECT_EQ(days,
            "  Day          answers  first try    median     limit  notes\n"
            "  2026-11-10         1         0%    1.00 s      10 s      1\n"
            "  2026-11-12         1       100%    3.00 s      10 s      1\n"
            "  2026-11-13         1         0%    4.00 s       5 s      1\n"
            "  2026-11-15         1         0%    1.00 s       5 s      1\n"
            "  2026-11-16         1       100%    2.00 s      10 s      1\n"
            "  2026-11-18         1         0%    4.00 s      10 s      1\n"
            "  2026-11-19         1         0%    5.00 s       5 s      1\n"
            "  2026-11-21         1         0%    2.00 s       5 s      1\n"
            "  2026-11-22         1         0%    3.00 s      10 s      1\n"
            "  2026-11-24         1       100%    5.00 s      10 s      1\n"
            "  2026-11-25         1         0%    1.00 s       5 s      1\n"
            "  2026-11-27         1         0%    3.00 s       5 s      1\n"
            "  2026-11-28         2       100%    2.50 s    5-10 s      2\n"
            "  2026-11-30         1         0%    1.00 s      10 s      1\n");
}

// Three students' logs: a row per student and quiz, by login, and the weak notes of each.
TEST(ClassReport, ARowPerStudentAndQuiz) {
  // Five of the last ten first tries make E4 weak. The single bass answer leaves C3 new, so the
  // bass row names no weakest note.
  const std::string ann = e4Lines(5, "FE", "1.00") + e4Lines(5, "E", "1.00") +
                          "2026-12-25T10:00:00Z,bass,1000,C3,C,C,1.00,right\n";
  // Each of the five notes is right at the first try five times, which is enough for mastered at
  // 1.00 s. G4 takes 3.00 s and is weak through slowness alone, so the row shows 100% and still
  // names it.
  std::string bob;
  for (const char* note : {"C4", "D4", "E4", "F4", "G4"}) {
    for (int i = 0; i < 5; ++i) {
      bob += std::string("2026-12-25T10:00:00Z,treble,1000,") + note + "," + note[0] + "," + note[0] + "," +
             (note[0] == 'G' ? "3.00" : "1.00") + ",right\n";
    }
  }
  // Three timeouts have an empty keys field and no first try. The unreadable line must not add to
  // the 3 answers.
  const std::string cy = e4Lines(3, "", "10.00", "timeout") + "garbage\n";
  ClassReport classReport;
  // Given out of order: the rows come by login.
  for (const auto& [login, log] : {std::pair{"cy", cy}, {"ann", ann}, {"bob", bob}}) {
    // One Report for each student keeps their answers apart. It is gone at the end of each turn,
    // before the class report is read.
    Report report;
    std::size_t start = 0;
    while (start < log.size()) {
      const std::size_t end = log.find('\n', start);
      report.addLine(std::string_view(log).substr(start, end - start));
      start = end + 1;
    }
    // Handed over only once all the student's lines are in.
    classReport.addStudent(login, report);
  }
  // The rows go by login and then by quiz, treble before bass. A quiz the student never answered
  // has no row.
  EXPECT_EQ(classReport.csv(),
            "student,quiz,answers,first_try,mastered,weakest\n"
            "ann,treble,10,5,0,E4\n"
            "ann,bass,1,1,0,\n"
            "bob,treble,25,25,4,G4\n"
            "cy,treble,3,0,0,E4\n");
  const std::string text = classReport.text();
  // The newline and the spaces around each login tie the match to the start of a row, so the same
  // letters elsewhere in the text do not count.
  EXPECT_LT(text.find("\n  ann "), text.find("\n  bob ")) << text;
  EXPECT_LT(text.find("\n  bob "), text.find("\n  cy ")) << text;
  // E4 is pooled over the students: ann has 5 first tries of 10, bob 5 of 5 and cy 0 of 3, so 10
  // of 18, which is 55% with the fraction dropped; a mean of the three shares would be 50%. Of the
  // 18 times 15 are 1.00 s, which is the median, and it is weak for ann and cy but not for bob.
  for (const char* shown :
       {"STAVORIX class report: 3 students", "  bob                    25       100%   4 of 19  G4",
        "  cy                      3         0%   0 of 19  E4",
        "  ann                     1       100%   0 of 19  none weak",
        "    E4             55% right at the first try, 1.00 s, weak for 2 of 3",
        "NOTE VALUES: no answers."}) {
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " not in\n" << text;
  }
}

}  // namespace
}  // namespace stavorix::practice
