// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The report of the answer log: per quiz and note how often it was asked, how often it was right at
// the first try, its median time and what it was taken for. Read a line at a time, so that a log of
// any length takes memory only for its answers' times; printed as CSV or as text for people.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "practice/notes.h"

namespace stavorix::practice {

class Report {
 public:
  // Only answers from this day on (days since 1970-01-01, UTC) count, when given.
  explicit Report(std::optional<std::int64_t> sinceDay = std::nullopt);

  // One line of the log, without its line end. The header and answers before the first day are
  // passed over; a line that is no log entry is counted.
  void addLine(std::string_view line);

  // `quiz,note,asked,first_try,median_seconds,taken_for`, then a line per note asked: the quizzes in
  // the order treble, bass, values, in each the weakest note first.
  std::string csv() const;
  // For people: per quiz the notes on the staff (or the pictures' table), coloured by how often they
  // were right at the first try when `colour`, the five weakest, and the median seconds of each of
  // the last 14 days of the log.
  std::string text(bool colour) const;

  std::int64_t unreadable() const { return unreadable_; }

  // The figures of one note.
  struct NoteFigures {
    std::int64_t asked = 0;
    std::int64_t firstTry = 0;
    std::int64_t medianHundredths = 0;  // of all its answers, a timeout at its limit
    char takenFor = 0;                  // the wrong answer letter pressed most often for it; 0 for none
    std::int64_t takenForCount = 0;
  };
  NoteFigures figures(HighScoreTable quiz, int position) const;
  // The notes asked, weakest first.
  std::vector<int> weakestFirst(HighScoreTable quiz) const;

 private:
  struct NoteCounts {
    std::int64_t asked = 0;
    std::int64_t firstTry = 0;
    std::vector<std::uint32_t> hundredths;
    std::array<std::int64_t, 26> wrongLetters{};
  };
  using QuizCounts = std::vector<NoteCounts>;

  std::string quizText(HighScoreTable quiz, bool colour) const;
  std::string staffText(HighScoreTable quiz, bool colour) const;
  std::string valuesText(bool colour) const;
  std::string weakestText(HighScoreTable quiz) const;
  std::string chartText(HighScoreTable quiz) const;

  std::optional<std::int64_t> sinceDay_;
  std::int64_t unreadable_ = 0;
  std::array<QuizCounts, std::size(allQuizzes)> counts_;
  // Per quiz, the times of each day's answers, for the chart.
  std::array<std::map<std::int64_t, std::vector<std::uint32_t>>, std::size(allQuizzes)> days_;
  std::optional<std::int64_t> lastDay_;
};

// The median of the times, in hundredths: of an even count the mean of the middle two, a half
// rounded up. Reorders them.
std::int64_t medianOf(std::vector<std::uint32_t>& hundredths);

// The whole report of a log's text, for tests and small logs.
std::string reportOf(std::string_view logText, bool csv, bool colour,
                     std::optional<std::int64_t> sinceDay = std::nullopt);

}  // namespace stavorix::practice
