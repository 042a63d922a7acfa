// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How well a note is known, by its last ten answers: one rule for the practice deck, the results
// screen and the report. A note is new (fewer than 3 answers), weak (right at the first key in less
// than 80% of them, or a median time above the speed goal), mastered (at least 5 answers, at least
// 90% at the first key and a median within the goal) or good.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "flow/quiz_hooks.h"
#include "practice/notes.h"

namespace stavorix::practice {

enum class Level { fresh, weak, good, mastered };

// "new", "weak", "good", "mastered".
std::string_view levelName(Level level);

// The speed goal when none is given: 2.5 s a note, 24 notes a minute.
inline constexpr std::int64_t defaultGoalHundredths = 250;

// One answer as the rule sees it.
struct RecentAnswer {
  flow::QuestionOutcome outcome = flow::QuestionOutcome::right;
  bool firstTry = false;
  std::uint32_t hundredths = 0;  // a timeout at its limit
  std::array<char, 3> wrong{};   // the first wrong answer letters pressed; 0 for none
};

// An answer of the quiz at the position: the keys pressed, the time taken, the limit (both in
// hundredths) and how it ended.
RecentAnswer recentAnswer(HighScoreTable quiz, int position, std::string_view keys, double hundredths,
                          double timeLimit, flow::QuestionOutcome outcome);

// Where a note stands, and why.
struct Standing {
  Level level = Level::fresh;
  std::int64_t answers = 0;
  std::int64_t firstTries = 0;
  std::int64_t medianHundredths = 0;
  std::int64_t timeouts = 0;
  std::int64_t reveals = 0;
  // Of a weak note: "read as F" (the wrong letter pressed most often, the first in the alphabet of a
  // tie), "timed out" (most misses were timeouts) or "slow"; empty for any other.
  std::string reason;
};

// The last answers given at one note; a question left by the quit key is never one of them.
class RecentAnswers {
 public:
  static constexpr std::size_t kept = 10;

  void add(const RecentAnswer& answer);
  std::size_t count() const { return count_; }
  // The answers kept, oldest first.
  std::vector<RecentAnswer> answers() const;
  Standing standing(std::int64_t goalHundredths) const;

 private:
  std::array<RecentAnswer, kept> answers_{};
  std::size_t next_ = 0;
  std::size_t count_ = 0;
};

// The median of hundredths: of an even count the mean of the two middle values, a half rounded up;
// 0 of none. Reorders them.
std::int64_t medianOf(std::vector<std::uint32_t>& hundredths);

// Whether note a is weaker than note b: fewer right at the first key in proportion, then the slower
// median, then the name. Both have answers.
bool weakerThan(const Standing& a, std::string_view nameA, const Standing& b, std::string_view nameB);

// The weak notes among `positions`, weakest first.
std::vector<int> weakNotesFirst(HighScoreTable quiz, const std::vector<int>& positions,
                                const std::function<Standing(int position)>& standingOf);

// "Practise next: A3 (timed out), E5 (read as F), G5 (slow)": up to three of the weak notes given
// (weakest first), as many as fit in `columns`; "Practise next: none" without any.
std::string practiseNextLine(HighScoreTable quiz, const std::vector<int>& weakFirst,
                             const std::function<Standing(int position)>& standingOf,
                             std::size_t columns = 80);

}  // namespace stavorix::practice
