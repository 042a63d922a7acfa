// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The report of the answer log: per quiz the answers, how many were right at the first key, the
// notes mastered and what to practise next; per note its level by its last answers (the rule of the
// practice deck), how often it timed out or was revealed; per day its figures. Read a line at a time
// into counts of fixed size, so that a log of any length takes the same memory. Printed as CSV or as
// text for people; a class's logs make a table of its students (class_report.h).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "practice/level.h"
#include "practice/notes.h"

namespace stavorix::practice {

// How many answers took each number of hundredths, for an exact median in fixed memory. Times from
// `longest` on (a minute: twice the longest time limit) are counted as `longest`.
class TimeCounts {
 public:
  static constexpr std::uint32_t longest = 6000;

  void add(std::uint32_t hundredths);
  std::int64_t count() const { return count_; }
  // Of an even count, the mean of the two middle values, a half rounded up; 0 of none.
  std::int64_t median() const;

 private:
  std::int64_t count_ = 0;
  std::vector<std::uint32_t> bins_;  // made at the first time added
};

class Report {
 public:
  // Only answers from this day on (days since 1970-01-01, UTC) count, when given; `goalHundredths`
  // is the speed goal of the level rule.
  explicit Report(std::optional<std::int64_t> sinceDay = std::nullopt,
                  std::int64_t goalHundredths = defaultGoalHundredths);

  // One line of the log, without its line end. The header and answers before the first day are
  // passed over; a line that is no log entry is counted.
  void addLine(std::string_view line);

  // `quiz,note,asked,first_try,median_seconds,taken_for,taken_for_count,timeouts,level`, then a line
  // per note asked: the quizzes in the order treble, bass, values, in each the weakest note first
  // by all its answers.
  std::string csv() const;
  // For people: per quiz a line of its figures and what to practise next, the notes on the staff
  // (or the pictures' table) with their levels, coloured when `colour`, and the last 14 days with
  // answers.
  std::string text(bool colour) const;

  std::int64_t unreadable() const { return unreadable_; }
  std::int64_t answers() const;
  std::int64_t answers(HighScoreTable quiz) const;
  std::int64_t firstTries(HighScoreTable quiz) const;

  // The figures of one note over all its answers.
  struct NoteFigures {
    std::int64_t asked = 0;
    std::int64_t firstTry = 0;
    std::int64_t medianHundredths = 0;  // a timeout at its limit
    char takenFor = 0;                  // the wrong answer letter pressed most often for it; 0 for none
    std::int64_t takenForCount = 0;
    std::int64_t timeouts = 0;
    std::int64_t reveals = 0;
  };
  NoteFigures figures(HighScoreTable quiz, int position) const;
  // Where the note stands by its last answers.
  Standing standing(HighScoreTable quiz, int position) const;
  const RecentAnswers& recent(HighScoreTable quiz, int position) const;
  // The notes asked, weakest first by all their answers.
  std::vector<int> weakestFirst(HighScoreTable quiz) const;
  // The weak notes, weakest first by their last answers.
  std::vector<int> weakFirst(HighScoreTable quiz) const;
  int mastered(HighScoreTable quiz) const;
  // "Practise next: ..." of the quiz's notes.
  std::string practiseNext(HighScoreTable quiz) const;

 private:
  struct NoteCounts {
    std::int64_t asked = 0;
    std::int64_t firstTry = 0;
    std::int64_t timeouts = 0;
    std::int64_t reveals = 0;
    TimeCounts times;
    std::array<std::int64_t, 26> wrongLetters{};
    RecentAnswers recent;
  };
  using QuizCounts = std::vector<NoteCounts>;
  // The answers of one quiz on one day.
  struct DayCounts {
    std::int64_t answers = 0;
    std::int64_t firstTries = 0;
    TimeCounts times;
    float shortestLimit = 0;
    float longestLimit = 0;
    std::uint32_t notes = 0;  // a bit per position asked
  };

  std::string quizText(HighScoreTable quiz, bool colour) const;
  std::string staffText(HighScoreTable quiz, bool colour) const;
  std::string valuesText(bool colour) const;
  std::string daysText(HighScoreTable quiz) const;

  std::optional<std::int64_t> sinceDay_;
  std::int64_t goal_;
  std::int64_t unreadable_ = 0;
  std::array<QuizCounts, std::size(allQuizzes)> counts_;
  // Per quiz, the last days with answers (at most as many as the text shows).
  std::array<std::map<std::int64_t, DayCounts>, std::size(allQuizzes)> days_;
  std::optional<std::int64_t> firstDay_;
  std::optional<std::int64_t> lastDay_;
};

// The whole report of a log's text, for tests and small logs.
std::string reportOf(std::string_view logText, bool csv, bool colour,
                     std::optional<std::int64_t> sinceDay = std::nullopt,
                     std::int64_t goalHundredths = defaultGoalHundredths);

}  // namespace stavorix::practice
