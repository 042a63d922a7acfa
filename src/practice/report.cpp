// SPDX-License-Identifier: GPL-3.0-or-later
// A student's report: the log read a line at a time into the counts of each note and day, and the
// figures and levels they give. The text and the CSV are written in report_output.cpp.
#include "practice/report.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "practice/level.h"
#include "practice/log_line.h"
#include "practice/notes.h"

namespace stavorix::practice {
namespace {

// The days the text shows per quiz: the last ones with answers.
constexpr std::size_t shownDays = 14;

std::vector<int> allPositions(HighScoreTable quiz) {
  std::vector<int> all(static_cast<std::size_t>(positionCount(quiz)));
  for (std::size_t position = 0; position < all.size(); ++position)
    all[position] = static_cast<int>(position);
  return all;
}

}  // namespace

void TimeCounts::add(std::uint32_t hundredths) {
  if (bins_.empty()) bins_.resize(longest + 1);
  ++bins_[std::min(hundredths, longest)];
  ++count_;
}

std::int64_t TimeCounts::median() const {
  if (count_ == 0) return 0;
  // The values at the places (count - 1) / 2 and count / 2, counted from 0.
  const std::int64_t lowerPlace = (count_ - 1) / 2;
  const std::int64_t upperPlace = count_ / 2;
  std::int64_t seen = 0;
  std::int64_t lower = -1;
  for (std::size_t bin = 0; bin < bins_.size(); ++bin) {
    seen += bins_[bin];
    if (lower < 0 && seen > lowerPlace) lower = static_cast<std::int64_t>(bin);
    if (seen > upperPlace) return (lower + static_cast<std::int64_t>(bin) + 1) / 2;
  }
  return lower;
}

Report::Report(std::optional<std::int64_t> sinceDay, std::int64_t goalHundredths)
    : sinceDay_(sinceDay), goal_(goalHundredths) {
  for (HighScoreTable quiz : allQuizzes)
    counts_[indexOf(quiz)].resize(static_cast<std::size_t>(positionCount(quiz)));
}

void Report::addLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty()) return;
  const auto entry = readLogLine(line);
  if (!entry) {
    // The header, once at the top of every log, is looked for only among the lines that are no entry.
    if (!isLogHeader(line)) ++unreadable_;
    return;
  }
  // A question left by the quit key was asked but not answered: it counts in no figure.
  if (entry->outcome == flow::QuestionOutcome::quit) return;
  const std::int64_t day = entry->day();
  if (sinceDay_ && day < *sinceDay_) return;

  const RecentAnswer answer = recentAnswer(entry->quiz, entry->position, entry->keys, entry->hundredths,
                                           entry->timeLimit, entry->outcome);
  NoteCounts& note = counts_[indexOf(entry->quiz)][static_cast<std::size_t>(entry->position)];
  ++note.asked;
  note.firstTry += answer.firstTry ? 1 : 0;
  note.timeouts += entry->outcome == flow::QuestionOutcome::timeout ? 1 : 0;
  note.reveals += entry->outcome == flow::QuestionOutcome::revealed ? 1 : 0;
  note.times.add(answer.hundredths);
  note.recent.add(answer);
  const char own = answerLetter(entry->quiz, entry->position);
  for (char key : entry->keys) {
    if (key != own && key >= 'A' && key <= 'Z') ++note.wrongLetters[static_cast<std::size_t>(key - 'A')];
  }
  firstDay_ = std::min(firstDay_.value_or(day), day);
  lastDay_ = std::max(lastDay_.value_or(day), day);

  // Only the last days are kept: a day older than all of them once there are enough is passed over.
  auto& days = days_[indexOf(entry->quiz)];
  if (days.size() == shownDays && day < days.begin()->first) return;
  const bool fresh = days.find(day) == days.end();
  DayCounts& counts = days[day];
  ++counts.answers;
  counts.firstTries += answer.firstTry ? 1 : 0;
  counts.times.add(answer.hundredths);
  counts.shortestLimit = fresh ? entry->timeLimit : std::min(counts.shortestLimit, entry->timeLimit);
  counts.longestLimit = fresh ? entry->timeLimit : std::max(counts.longestLimit, entry->timeLimit);
  counts.notes |= std::uint32_t{1} << static_cast<unsigned>(entry->position);
  if (days.size() > shownDays) days.erase(days.begin());
}

std::int64_t Report::answers(HighScoreTable quiz) const {
  std::int64_t asked = 0;
  for (const NoteCounts& note : counts_[indexOf(quiz)]) asked += note.asked;
  return asked;
}

std::int64_t Report::answers() const {
  std::int64_t asked = 0;
  for (HighScoreTable quiz : allQuizzes) asked += answers(quiz);
  return asked;
}

std::int64_t Report::firstTries(HighScoreTable quiz) const {
  std::int64_t firstTries = 0;
  for (const NoteCounts& note : counts_[indexOf(quiz)]) firstTries += note.firstTry;
  return firstTries;
}

Report::NoteFigures Report::figures(HighScoreTable quiz, int position) const {
  const NoteCounts& note = counts_[indexOf(quiz)][static_cast<std::size_t>(position)];
  NoteFigures figures;
  figures.asked = note.asked;
  figures.firstTry = note.firstTry;
  figures.timeouts = note.timeouts;
  figures.reveals = note.reveals;
  figures.medianHundredths = note.times.median();
  // Only the quiz's own answer letters count as taken for it; the first in the alphabet of a tie.
  const std::string_view letters = quiz == HighScoreTable::noteValue ? "EHQSTW" : "ABCDEFG";
  for (const char letter : letters) {
    const std::int64_t count = note.wrongLetters[static_cast<std::size_t>(letter - 'A')];
    if (count > figures.takenForCount) {
      figures.takenFor = letter;
      figures.takenForCount = count;
    }
  }
  return figures;
}

const RecentAnswers& Report::recent(HighScoreTable quiz, int position) const {
  return counts_[indexOf(quiz)][static_cast<std::size_t>(position)].recent;
}

Standing Report::standing(HighScoreTable quiz, int position) const {
  return recent(quiz, position).standing(goal_);
}

std::vector<int> Report::weakestFirst(HighScoreTable quiz) const {
  struct Row {
    int position;
    NoteFigures figures;
    std::string name;
  };
  std::vector<Row> rows;
  for (int position = 0; position < positionCount(quiz); ++position) {
    NoteFigures note = figures(quiz, position);
    // Notes never asked must stay out of the sort: with asked at 0 both products below would be 0,
    // making such a note tie with every other on its share.
    if (note.asked > 0) rows.push_back({position, note, positionName(quiz, position)});
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    // first_try / asked ascending, compared without rounding
    const std::int64_t left = a.figures.firstTry * b.figures.asked;
    // For 1 of 2 against 2 of 3 the products are 1 * 3 = 3 and 2 * 2 = 4, so the first note is
    // weaker. On equal shares the slower median comes first, then the name, which settles the
    // order where std::sort would leave it open.
    const std::int64_t right = b.figures.firstTry * a.figures.asked;
    if (left != right) return left < right;
    if (a.figures.medianHundredths != b.figures.medianHundredths) {
      return a.figures.medianHundredths > b.figures.medianHundredths;
    }
    return a.name < b.name;
  });
  std::vector<int> order;
  order.reserve(rows.size());
  for (const Row& row : rows) order.push_back(row.position);
  return order;
}

std::vector<int> Report::weakFirst(HighScoreTable quiz) const {
  return weakNotesFirst(quiz, allPositions(quiz), [&](int position) { return standing(quiz, position); });
}

int Report::mastered(HighScoreTable quiz) const {
  int count = 0;
  for (int position = 0; position < positionCount(quiz); ++position) {
    count += standing(quiz, position).level == Level::mastered ? 1 : 0;
  }
  return count;
}

std::string Report::practiseNext(HighScoreTable quiz) const {
  return practiseNextLine(quiz, weakFirst(quiz), [&](int position) { return standing(quiz, position); });
}

std::string reportOf(std::string_view logText, bool csv, bool colour, std::optional<std::int64_t> sinceDay,
                     std::int64_t goalHundredths) {
  Report report(sinceDay, goalHundredths);
  std::size_t start = 0;
  while (start < logText.size()) {
    const std::size_t end = std::min(logText.find('\n', start), logText.size());
    report.addLine(logText.substr(start, end - start));
    start = end + 1;
  }
  return csv ? report.csv() : report.text(colour);
}

}  // namespace stavorix::practice
