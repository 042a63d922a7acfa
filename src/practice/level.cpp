// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/level.h"

#include <algorithm>
#include <cmath>

namespace stavorix::practice {
namespace {

using flow::QuestionOutcome;

// Both thresholds are compared with the number of answers a RecentAnswers holds, which stops at
// ten; a threshold above ten could never be reached, and its level would disappear.
constexpr std::size_t fewestToJudge = 3;
constexpr std::size_t fewestToMaster = 5;
constexpr std::size_t mostInAdvice = 3;

// The letters that answer some question of the quiz: only those count as what a note was read as.
std::string_view answerLetters(HighScoreTable quiz) {
  return quiz == HighScoreTable::noteValue ? "EHQSTW" : "ABCDEFG";
}

}  // namespace

std::string_view levelName(Level level) {
  switch (level) {
    case Level::fresh: return "new";
    case Level::weak: return "weak";
    case Level::good: return "good";
    case Level::mastered: return "mastered";
  }
  return "new";
}

RecentAnswer recentAnswer(HighScoreTable quiz, int position, std::string_view keys, double hundredths,
                          double timeLimit, QuestionOutcome outcome) {
  RecentAnswer answer;
  answer.outcome = outcome;
  // One key and a right outcome together mean that this key was the right one. A single key before
  // a timeout or a reveal does not count.
  answer.firstTry = outcome == QuestionOutcome::right && keys.size() == 1;
  const double time = outcome == QuestionOutcome::timeout ? timeLimit : hundredths;
  // The clamp runs on the 64-bit value before the narrowing cast, so a negative time becomes 0
  // instead of wrapping round to a huge one.
  answer.hundredths = static_cast<std::uint32_t>(std::clamp(std::llround(time), 0LL, 100000000LL));
  const char own = answerLetter(quiz, position);
  // A letter pressed twice is stored twice: for the note E, the keys "DDFE" give D, D, F. Keys
  // that answer nothing in this quiz take no slot.
  std::size_t wrong = 0;
  for (const char key : keys) {
    if (wrong == answer.wrong.size()) break;
    if (key != own && answerLetters(quiz).find(key) != std::string_view::npos) answer.wrong[wrong++] = key;
  }
  return answer;
}

void RecentAnswers::add(const RecentAnswer& answer) {
  // The array is a ring: `next_` is the slot to write, and once ten answers are held that slot has
  // the oldest one, which is overwritten.
  answers_[next_] = answer;
  next_ = (next_ + 1) % kept;
  count_ = std::min(count_ + 1, kept);
}

std::vector<RecentAnswer> RecentAnswers::answers() const {
  std::vector<RecentAnswer> out;
  out.reserve(count_);
  // After 12 answers `next_` is 2, so the order is slots 2 to 9, then 0 and 1. Before the ring is
  // full, slot 0 is the oldest.
  const std::size_t oldest = count_ < kept ? 0 : next_;
  for (std::size_t i = 0; i < count_; ++i) out.push_back(answers_[(oldest + i) % kept]);
  return out;
}

std::int64_t medianOf(std::vector<std::uint32_t>& hundredths) {
  if (hundredths.empty()) return 0;
  const std::size_t middle = hundredths.size() / 2;
  // Only the middle element needs its sorted place; everything before it is then no larger, so the
  // lower middle of an even count is the maximum of that front part. For 200 and 301 the result is
  // (200 + 301 + 1) / 2 = 251.
  std::nth_element(hundredths.begin(), hundredths.begin() + static_cast<std::ptrdiff_t>(middle),
                   hundredths.end());
  const std::int64_t upper = hundredths[middle];
  if (hundredths.size() % 2 == 1) return upper;
  const std::int64_t lower =
      *std::max_element(hundredths.begin(), hundredths.begin() + static_cast<std::ptrdiff_t>(middle));
  return (lower + upper + 1) / 2;
}

namespace {

// Why a weak note is weak: the first that applies of the letter read most often (the first in the
// alphabet of a tie), most misses timed out, and slow.
std::string reasonOf(const Standing& standing, const std::array<std::int64_t, 26>& wrongLetters) {
  std::size_t most = 0;
  for (std::size_t letter = 1; letter < wrongLetters.size(); ++letter) {
    // The strict comparison keeps the earlier letter of a tie. With no wrong letters `most` stays
    // 0, which is why its count is tested again below.
    if (wrongLetters[letter] > wrongLetters[most]) most = letter;
  }
  if (wrongLetters[most] > 0) return std::string("read as ") + static_cast<char>('A' + most);
  const std::int64_t misses = standing.answers - standing.firstTries;
  // Exactly half is not enough: 2 timeouts among 4 misses do not give "timed out". A note without
  // misses compares 0 with 0 and falls through to "slow".
  if (standing.timeouts * 2 > misses) return "timed out";
  return "slow";
}

}  // namespace

Standing RecentAnswers::standing(std::int64_t goalHundredths) const {
  Standing standing;
  std::vector<std::uint32_t> times;
  times.reserve(count_);
  std::array<std::int64_t, 26> wrongLetters{};
  // Counts and a median don't depend on order, so the slots are read as they lie. The ring fills
  // from slot 0, so the first `count_` slots are the used ones.
  for (std::size_t i = 0; i < count_; ++i) {
    const RecentAnswer& answer = answers_[i];
    ++standing.answers;
    standing.firstTries += answer.firstTry ? 1 : 0;
    standing.timeouts += answer.outcome == QuestionOutcome::timeout ? 1 : 0;
    standing.reveals += answer.outcome == QuestionOutcome::revealed ? 1 : 0;
    times.push_back(answer.hundredths);
    for (const char letter : answer.wrong) {
      // The range test also skips the zeros that fill unused places in `wrong`.
      if (letter >= 'A' && letter <= 'Z') ++wrongLetters[static_cast<std::size_t>(letter - 'A')];
    }
  }
  standing.medianHundredths = medianOf(times);
  const std::int64_t count = standing.answers;
  // The counts and the median are already filled in here; just the level stays fresh and the
  // reason empty.
  if (count < static_cast<std::int64_t>(fewestToJudge)) return standing;
  // The shares are compared without rounding: below 80%, from 90%.
  const bool missed = standing.firstTries * 5 < count * 4;
  const bool slow = standing.medianHundredths > goalHundredths;
  // Weakness is tested first, so a slow median outweighs even a perfect share. With a median
  // within the goal, 4 of 5 gives 20 < 20, not missed, then 40 >= 45, not mastered, so good; 9 of
  // 10 is mastered.
  if (missed || slow) {
    standing.level = Level::weak;
    standing.reason = reasonOf(standing, wrongLetters);
  } else if (count >= static_cast<std::int64_t>(fewestToMaster) && standing.firstTries * 10 >= count * 9) {
    standing.level = Level::mastered;
  } else {
    standing.level = Level::good;
  }
  return standing;
}

bool weakerThan(const Standing& a, std::string_view nameA, const Standing& b, std::string_view nameB) {
  // Cross-multiplying compares the shares exactly: 3 of 4 against 7 of 10 is 30 against 28, so b
  // is weaker. A note without answers would make both products 0 and tie with any share, which
  // would upset a sort.
  const std::int64_t left = a.firstTries * b.answers;
  const std::int64_t right = b.firstTries * a.answers;
  if (left != right) return left < right;
  if (a.medianHundredths != b.medianHundredths) return a.medianHundredths > b.medianHundredths;
  return nameA < nameB;
}

std::vector<int> weakNotesFirst(HighScoreTable quiz, const std::vector<int>& positions,
                                const std::function<Standing(int position)>& standingOf) {
  struct Row {
    int position;
    Standing standing;
    std::string name;
  };
  std::vector<Row> rows;
  for (const int position : positions) {
    Standing standing = standingOf(position);
    if (standing.level == Level::weak)
      rows.push_back({position, std::move(standing), positionName(quiz, position)});
  }
  // The name is the last tie-break, so notes with different names come out in the same order
  // however `positions` was ordered.
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return weakerThan(a.standing, a.name, b.standing, b.name); });
  std::vector<int> order;
  order.reserve(rows.size());
  for (const Row& row : rows) order.push_back(row.position);
  return order;
}

std::string practiseNextLine(HighScoreTable quiz, const std::vector<int>& weakFirst,
                             const std::function<Standing(int position)>& standingOf, std::size_t columns) {
  const std::string start = "Practise next: ";
  std::vector<std::string> items;
  for (std::size_t i = 0; i < weakFirst.size() && i < mostInAdvice; ++i) {
    items.push_back(positionName(quiz, weakFirst[i]) + " (" + standingOf(weakFirst[i]).reason + ")");
  }
  // Items are dropped from the back, the least weak first, and the whole line is rebuilt and
  // measured again, its opening words included.
  for (; !items.empty(); items.pop_back()) {
    std::string line = start;
    for (std::size_t i = 0; i < items.size(); ++i) line += (i == 0 ? "" : ", ") + items[i];
    if (line.size() <= columns) return line;
  }
  return start + "none";
}

}  // namespace stavorix::practice
