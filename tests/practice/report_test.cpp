// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/report.h"

#include <gtest/gtest.h>

#include <string>

#include "practice/log_line.h"

namespace stavorix::practice {
namespace {

// Ends in CRLF, while the rows of many cases end in a bare \n, so both line ends go through the
// report. The header is no entry to readLogLine, yet the report must not count it as unreadable.
constexpr std::string_view header = "when,quiz,time_limit,note,answer,keys,seconds,outcome\r\n";
// Written even when there is nothing to report: the empty log and the header alone both give just
// this line.
constexpr std::string_view csvHeader = "quiz,note,asked,first_try,median_seconds,taken_for\n";

// Each small log is reported twice, line by line through addLine and whole through reportOf, and
// both ways must give the same CSV. Rows come out grouped by quiz and, within a quiz, weakest note
// first.
TEST(Report, CsvOfSmallLogs) {
  const struct {
    const char* what;
    std::string log;
    std::string csv;  // after the header
    // Garbage, a row of bare commas and a row of seven fields make the 3 of the skipping case; its
    // header and its empty last line add nothing.
    std::int64_t unreadable;
    // The first day that counts, as a day number from readDay; empty means the whole log. With
    // 2026-12-24 the answer at 23:59:59 the evening before is left out and the one at 00:00:00
    // stays.
    std::optional<std::int64_t> since;
  } cases[] = {
      {"an empty log", "", "", 0, {}},
      {"the header alone", std::string(header), "", 0, {}},
      {"one right answer",
       std::string(header) + "2026-12-25T10:00:00Z,treble,1000,E4,E,E,1.50,right\r\n",
       "treble,E4,1,1,1.50,\n",
       0,
       {}},
      {"a timeout counts as its time; a wrong key is what the note was taken for",
       "2026-12-25T10:00:00Z,bass,1000,G2,G,,10.00,timeout\n"
       "2026-12-25T10:00:01Z,bass,1000,G2,G,BG,3.00,right\n"
       "2026-12-25T10:00:02Z,bass,1000,G2,G,G,1.00,right\n",
       "bass,G2,3,1,3.00,B\n",
       0,
       {}},
      {"the median of an even count is the mean of the middle two, a half rounded up",
       "2026-12-25T10:00:00Z,treble,1000,F4,F,F,1.00,right\n"
       "2026-12-25T10:00:00Z,treble,1000,F4,F,F,1.25,right\n"
       "2026-12-25T10:00:00Z,treble,1000,F4,F,F,2.00,right\n"
       "2026-12-25T10:00:00Z,treble,1000,F4,F,F,9.00,right\n",
       "treble,F4,4,4,1.63,\n",
       0,
       {}},
      {"weakest first: by first tries, then slower, then by name",
       "2026-12-25T10:00:00Z,treble,1000,C5,C,C,1.00,right\n"
       "2026-12-25T10:00:00Z,treble,1000,A4,A,BA,1.00,right\n"
       "2026-12-25T10:00:00Z,treble,1000,B4,B,AB,1.00,right\n"
       "2026-12-25T10:00:00Z,treble,1000,G4,G,AG,4.00,right\n"
       "2026-12-25T10:00:00Z,treble,1000,D5,D,D,1.00,right\n"
       "2026-12-25T10:00:00Z,treble,1000,D5,D,ED,1.00,right\n",
       "treble,G4,1,0,4.00,A\ntreble,A4,1,0,1.00,B\ntreble,B4,1,0,1.00,A\ntreble,D5,2,1,1.00,E\n"
       "treble,C5,1,1,1.00,\n",
       0,
       {}},
      {"a tie of wrong letters goes to the first in the alphabet; other keys are no answer",
       "2026-12-25T10:00:00Z,treble,1000,C4,C,GDC,1.00,right\n"
       "2026-12-25T10:00:00Z,treble,1000,C4,C,??X,1.00,revealed\n"
       "2026-12-25T10:00:00Z,treble,1000,C4,C,GD?,1.00,revealed\n",
       "treble,C4,3,0,1.00,D\n",
       0,
       {}},
      {"quizzes in the order treble, bass, values; a quit counts for nothing",
       "2026-12-25T10:00:00Z,values,1000,quarter-rest,Q,HQ,2.00,right\n"
       "2026-12-25T10:00:00Z,values,1000,half-up,H,F,0.50,quit\n"
       "2026-12-25T10:00:00Z,bass,1000,C4,C,C,2.00,right\n"
       "2026-12-25T10:00:00Z,treble,1000,C4,C,C,2.00,right\n",
       "treble,C4,1,1,2.00,\nbass,C4,1,1,2.00,\nvalues,quarter-rest,1,0,2.00,H\n",
       0,
       {}},
      {"lines that cannot be read are counted and skipped",
       std::string(header) + "garbage\n2026-12-25T10:00:00Z,treble,1000,E4,E,E,1.50,right\n,,,,,,,\n" +
           "2026-12-25T10:00:00Z,treble,1000,E4,E,E,1.50\n\n",
       "treble,E4,1,1,1.50,\n",
       3,
       {}},
      {"--since leaves out the days before",
       "2026-12-23T23:59:59Z,treble,1000,E4,E,DE,5.00,right\n"
       "2026-12-24T00:00:00Z,treble,1000,E4,E,E,1.00,right\n",
       "treble,E4,1,1,1.00,\n", 0, readDay("2026-12-24")},
  };
  // Some figures worked out: 1.00, 1.25, 2.00 and 9.00 have 1.25 and 2.00 in the middle, whose
  // mean of 162.5 hundredths is given as 1.63. In the tie, C4 was taken twice for G and twice for
  // D, so D is named; the ? and X keys are not counted. G4 comes before A4 because both have no
  // first try and G4 is slower, and A4 before B4 by name alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new report for each case, since answers and the unreadable count add up over calls to
    // addLine.
    Report report(c.since);
    const std::string_view log = c.log;
    std::size_t start = 0;
    // A log that ends in \n stops here with start at its size, so no empty line is made up after
    // the last one. An empty log never enters the loop.
    while (start < log.size()) {
      // Without a further \n, find gives npos, the largest size_t, and the minimum turns that into
      // the end of the log, so an unfinished last line is still read.
      const std::size_t end = std::min(log.find('\n', start), log.size());
      // Only the \n is cut off; the \r of a CRLF line goes along and is left to the report to deal
      // with.
      report.addLine(log.substr(start, end - start));
      start = end + 1;
    }
    EXPECT_EQ(report.csv(), std::string(csvHeader) + c.csv);
    EXPECT_EQ(report.unreadable(), c.unreadable);
    // The second argument asks for CSV rather than text, the third for colour. Here reportOf
    // splits the log itself, so its line handling is checked against the loop above.
    EXPECT_EQ(reportOf(c.log, true, false, c.since), report.csv());
  }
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

// The log has 15 rows after its header; the quit and the row of seven fields drop out, which
// leaves 13 answers. E4 was right at once 2 times of 3, and 66.67% is cut to 66. G5 took 3.00,
// 10.00 and 2.00 s, hence 3.00, and its wrong keys A, A, F and B make it taken for A twice. F3
// ranks above it, being equally weak but slower. C6, right at once and fastest, is sixth and so
// missing from the five weakest.
TEST(Report, TextForPeople) {
  // Per quiz: rows 1 to 19 of the staff as the reference screens draw them (or the table of the
  // pictures), each note with its figures; the five weakest; the last 14 days of the log.
  const std::string expected = R"(STAVORIX answer report
13 answers, 2026-12-10 to 2026-12-23.
1 line of the log could not be read and was skipped.

TREBLE CLEF: 10 answers, 50% right at the first try

         ────C────          C6   100% good  1 of 1     0.80 s
             B              B5   not asked
         ────A────          A5   not asked
             G              G5   0%   weak  0 of 3     3.00 s
  ───────────F────────────  F5   not asked
             E              E5   not asked
  ───────────D────────────  D5   not asked
             C              C5   not asked
  ───────────B────────────  B4   100% good  1 of 1     1.00 s
             A              A4   not asked
  ───────────G────────────  G4   not asked
             F              F4   not asked
  ───────────E────────────  E4   66%  fair  2 of 3     1.20 s
             D              D4   not asked
         ────C────          C4   100% good  1 of 1     1.00 s
             B              B3   not asked
         ────A────          A3   not asked
             G              G3   not asked
         ────F────          F3   0%   weak  0 of 1     4.00 s

  The five weakest: right at the first try, median time, taken for
    F3            0%    0 of 1      4.00 s  taken for G 1 time
    G5            0%    0 of 3      3.00 s  taken for A 2 times
    E4            66%   2 of 3      1.20 s  taken for F 1 time
    B4            100%  1 of 1      1.00 s
    C4            100%  1 of 1      1.00 s

  Median seconds per day, 2026-12-10 to 2026-12-23:
    12-10  ███████████████                 1.00 s (1)
    12-11                                  -
    12-12                                  -
    12-13                                  -
    12-14                                  -
    12-15                                  -
    12-16                                  -
    12-17                                  -
    12-18                                  -
    12-19                                  -
    12-20  ██████████████████████████████  2.10 s (4)
    12-21  █████████████████████████████   2.00 s (3)
    12-22                                  -
    12-23  ██████████████████████          1.50 s (2)

BASS CLEF: 1 answer, 100% right at the first try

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
         ────A────          A1   100% good  1 of 1     2.50 s

  The five weakest: right at the first try, median time, taken for
    A1            100%  1 of 1      2.50 s

  Median seconds per day, 2026-12-10 to 2026-12-23:
    12-10                                  -
    12-11                                  -
    12-12                                  -
    12-13                                  -
    12-14                                  -
    12-15                                  -
    12-16                                  -
    12-17                                  -
    12-18                                  -
    12-19                                  -
    12-20                                  -
    12-21                                  -
    12-22                                  -
    12-23  ██████████████████████████████  2.50 s (1)

NOTE VALUES: 2 answers, 50% right at the first try

  T  32nd-up        100% good  1 of 1     0.90 s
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
  Q  quarter-rest   0%   weak  0 of 1     1.50 s
  H  half-up        not asked
  H  half-down      not asked
  H  half-rest      not asked
  W  whole-up       not asked
  W  whole-down     not asked
  W  whole-rest     not asked

  The five weakest: right at the first try, median time, taken for
    quarter-rest  0%    0 of 1      1.50 s  taken for H 1 time
    32nd-up       100%  1 of 1      0.90 s

  Median seconds per day, 2026-12-10 to 2026-12-23:
    12-10                                  -
    12-11                                  -
    12-12                                  -
    12-13                                  -
    12-14                                  -
    12-15                                  -
    12-16                                  -
    12-17                                  -
    12-18                                  -
    12-19                                  -
    12-20                                  -
    12-21                                  -
    12-22                                  -
    12-23  ██████████████████████████████  1.20 s (2)
)";
  // The whole text is compared, spaces included. The longest bar of a quiz has 30 blocks and the
  // others are scaled to it and rounded up: in the treble, 1.00 s against 2.10 s is 14.3 blocks,
  // drawn as 15. Each quiz has its own scale, so the bass's 2.50 s and the values' 1.20 s both
  // fill the width. The days shown are those of the whole log, which is why the bass lists 14 days
  // for a single answer.
  EXPECT_EQ(reportOf(weekLog, false, false), expected);
  // Every line fits a terminal of 80 columns, even with a long note name and figures of thousands.
  std::string busy(weekLog);
  // Raises quarter-rest to 12001 answers, none right at the first try, and H to 12001 mistakes, so
  // that the counts grow to five digits beside one of the longest picture names.
  for (int i = 0; i < 12000; ++i)
    busy += "2026-12-23T18:00:00Z,values,1000,quarter-rest,Q,HEWSQ,9.99,right\n";
  for (const std::string& text : {expected, reportOf(busy, false, false)}) {
    std::size_t start = 0;
    while (start < text.size()) {
      // Relies on the report ending in a newline. If none were left, find would give npos, end + 1
      // would wrap to 0 and the loop would start again from the top.
      const std::size_t end = text.find('\n', start);
      const std::string line = text.substr(start, end - start);
      std::size_t columns = 0;
      // Counts characters, not bytes: in UTF-8 the bytes after the first of a character have the
      // form 10xxxxxx and are passed over. A bar of 30 blocks is 90 bytes long but takes 30
      // columns.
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

// Checks that the colour follows the share of first tries and that leaving it out changes nothing
// else in the marks looked for. The three notes are lines of the treble staff, so each letter is
// drawn between dashes.
TEST(Report, ColoursTheNotesByTheirFirstTries) {
  // E4 right at the first try 9 times of 10 (good), G4 6 of 10 (fair), B4 5 of 10 (weak).
  std::string log;
  for (int i = 0; i < 10; ++i) {
    // A wrong D before the E keeps the outcome right but costs the first try. With i < 9 that
    // happens once in ten, which gives E4 its 90%; the limits 6 and 5 below work the same way.
    log += std::string("2026-12-25T10:00:00Z,treble,1000,E4,E,") + (i < 9 ? "E" : "DE") + ",1.00,right\n";
    log += std::string("2026-12-25T10:00:00Z,treble,1000,G4,G,") + (i < 6 ? "G" : "DG") + ",1.00,right\n";
    log += std::string("2026-12-25T10:00:00Z,treble,1000,B4,B,") + (i < 5 ? "B" : "DB") + ",1.00,right\n";
  }
  const std::string colour = reportOf(log, false, true);
  // Green is 32, yellow 33 and red 31, each closed by the reset 0. The escapes enclose the letter
  // alone, so the staff line on both sides keeps the terminal's own colour, and the percentage is
  // coloured together with its word.
  for (const char* shown : {"─\x1b[32mE\x1b[0m─", "\x1b[32m90%  good\x1b[0m", "─\x1b[33mG\x1b[0m─",
                            "\x1b[33m60%  fair\x1b[0m", "─\x1b[31mB\x1b[0m─", "\x1b[31m50%  weak\x1b[0m"}) {
    EXPECT_NE(colour.find(shown), std::string::npos) << shown << " not in\n" << colour;
  }
  // Without colour the same text, marks and all, and no escape anywhere.
  const std::string plain = reportOf(log, false, false);
  // One search for the escape character covers every colour and reset at once.
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  // The words good, fair and weak carry the grading when there is no colour, so they have to be
  // there in both forms.
  for (const char* shown : {"─E─", "90%  good", "60%  fair", "50%  weak"}) {
    EXPECT_NE(plain.find(shown), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace stavorix::practice
