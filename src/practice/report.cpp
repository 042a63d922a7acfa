// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/report.h"

#include <algorithm>
#include <cstdio>

#include "platform/answer_log.h"
#include "practice/log_line.h"
#include "quiz/note_value_glyphs.h"

namespace stavorix::practice {
namespace {

std::size_t indexOf(HighScoreTable quiz) { return static_cast<std::size_t>(quiz); }

// The days the text shows per quiz: the last ones with answers.
constexpr std::size_t shownDays = 14;
constexpr std::size_t weakestOfClass = 5;

std::string_view quizHeading(HighScoreTable quiz) {
  switch (quiz) {
    case HighScoreTable::treble: return "TREBLE CLEF";
    case HighScoreTable::bass: return "BASS CLEF";
    case HighScoreTable::noteValue: return "NOTE VALUES";
  }
  return "";
}

std::string seconds(std::int64_t hundredths) {
  std::array<char, 32> text{};
  (void)std::snprintf(text.data(), text.size(), "%lld.%02lld", static_cast<long long>(hundredths / 100),
                      static_cast<long long>(hundredths % 100));
  return text.data();
}

// A time limit in seconds, as short as it goes: "10", "10.5", "2.505".
std::string limitSeconds(float hundredths) {
  std::array<char, 32> text{};
  (void)std::snprintf(text.data(), text.size(), "%.4g", static_cast<double>(hundredths) / 100.0);
  return text.data();
}

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string rightAligned(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

// Whole percent, rounded down, so that a note shown at 89% is never taken for one of 90%.
std::string percent(std::int64_t part, std::int64_t whole) {
  return whole == 0 ? std::string("-") : std::to_string(part * 100 / whole) + "%";
}

// The terminal's SGR sequence of each level: weak red, good yellow, mastered green; new plain.
std::string_view levelColour(Level level) {
  switch (level) {
    case Level::weak: return "\x1b[31m";
    case Level::good: return "\x1b[33m";
    case Level::mastered: return "\x1b[32m";
    case Level::fresh: return "";
  }
  return "";
}
constexpr std::string_view plainColour = "\x1b[0m";

std::string coloured(const std::string& text, Level level, bool colour) {
  if (!colour || levelColour(level).empty()) return text;
  return std::string(levelColour(level)) + text + std::string(plainColour);
}

// The columns of a note's figures: its level, its first tries, median, timeouts and reveals, all of
// its last answers.
constexpr std::size_t levelWidth = 9;
constexpr std::size_t firstTryWidth = 10;
constexpr std::size_t medianWidth = 7;
constexpr std::size_t countWidth = 9;

std::string cellHeading() {
  return padded("level", levelWidth) + padded("first try", firstTryWidth) +
         rightAligned("median", medianWidth) + rightAligned("timeouts", countWidth) +
         rightAligned("reveals", countWidth - 1);
}

std::string noteCell(const Standing& note, bool colour) {
  if (note.answers == 0) return "not asked";
  return coloured(padded(std::string(levelName(note.level)), levelWidth), note.level, colour) +
         padded(std::to_string(note.firstTries) + " of " + std::to_string(note.answers), firstTryWidth) +
         rightAligned(seconds(note.medianHundredths) + " s", medianWidth) +
         rightAligned(std::to_string(note.timeouts), countWidth) +
         rightAligned(std::to_string(note.reveals), countWidth - 1);
}

// A row of the staff as the reference screens draw it, the note's letter in its twelfth column:
// ledger lines, staff lines, and spaces.
std::string staffRow(int row, std::string_view letterText) {
  std::string out;
  const bool onLine = row % 2 == 1;
  const bool onStaff = row >= 5 && row <= 13;
  const std::string_view dash = "─";
  auto dashes = [&](int count) {
    for (int i = 0; i < count; ++i) out += dash;
  };
  if (onLine && onStaff) {
    dashes(11);
    out += letterText;
    dashes(12);
    return out;
  }
  if (onLine) {
    out += "       ";
    dashes(4);
    out += letterText;
    dashes(4);
    out += "        ";
    return out;
  }
  return "           " + std::string(letterText) + "            ";
}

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
    if (note.asked > 0) rows.push_back({position, note, positionName(quiz, position)});
  }
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    // first_try / asked ascending, compared without rounding
    const std::int64_t left = a.figures.firstTry * b.figures.asked;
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

std::string Report::csv() const {
  std::string out = "quiz,note,asked,first_try,median_seconds,taken_for,taken_for_count,timeouts,level\n";
  for (HighScoreTable quiz : allQuizzes) {
    for (int position : weakestFirst(quiz)) {
      const NoteFigures note = figures(quiz, position);
      out += quizName(quiz);
      out += ',' + positionName(quiz, position) + ',' + std::to_string(note.asked) + ',' +
             std::to_string(note.firstTry) + ',' + seconds(note.medianHundredths) + ',';
      if (note.takenFor != 0) out += note.takenFor;
      out += ',' + std::to_string(note.takenForCount) + ',' + std::to_string(note.timeouts) + ',' +
             std::string(levelName(standing(quiz, position).level)) + '\n';
    }
  }
  return out;
}

std::string Report::text(bool colour) const {
  const std::int64_t all = answers();
  std::string out = "STAVORIX answer report\n";
  if (all == 0) {
    out += "No answers in the log.\n";
  } else {
    out += std::to_string(all) + (all == 1 ? " answer, " : " answers, ") + dayText(*firstDay_) + " to " +
           dayText(*lastDay_) + ".\n";
  }
  if (unreadable_ > 0) {
    out += std::to_string(unreadable_) + (unreadable_ == 1 ? " line" : " lines") +
           " of the log could not be read and " + (unreadable_ == 1 ? "was" : "were") + " skipped.\n";
  }
  if (all == 0) return out;
  for (HighScoreTable quiz : allQuizzes) out += "\n" + quizText(quiz, colour);
  return out;
}

std::string Report::quizText(HighScoreTable quiz, bool colour) const {
  const std::int64_t asked = answers(quiz);
  std::string out(quizHeading(quiz));
  if (asked == 0) return out + ": no answers.\n";
  out += ": " + std::to_string(asked) + (asked == 1 ? " answer, " : " answers, ") +
         percent(firstTries(quiz), asked) + " right at the first try, mastered " +
         std::to_string(mastered(quiz)) + " of " + std::to_string(positionCount(quiz)) + "\n";
  out += practiseNext(quiz) + "\n\n";
  out += quiz == HighScoreTable::noteValue ? valuesText(colour) : staffText(quiz, colour);
  out += daysText(quiz);
  return out;
}

// The note-value pictures, a row each: by value, and for each value its kinds.
std::string Report::valuesText(bool colour) const {
  constexpr HighScoreTable quiz = HighScoreTable::noteValue;
  std::string out = padded("  Last 10 answers:", 20) + cellHeading() + "\n";
  for (int value = 0; value < quiz::noteValueCount; ++value) {
    const std::string letter(quiz::noteValueNames[static_cast<std::size_t>(value)].letter);
    for (int kind = 0; kind < quiz::glyphKindCount; ++kind) {
      const int position = kind * quiz::noteValueCount + value;
      out += "  " + letter + "  " + padded(positionName(quiz, position), 14) + " " +
             noteCell(standing(quiz, position), colour) + "\n";
    }
  }
  return out;
}

// The staff from the top, as the reference screens show it, each note with its figures.
std::string Report::staffText(HighScoreTable quiz, bool colour) const {
  std::string out = padded("  Each note's last 10 answers:", 35) + cellHeading() + "\n";
  for (int position = positionCount(quiz) - 1; position >= 0; --position) {
    const Standing note = standing(quiz, position);
    const std::string letterText(1, answerLetter(quiz, position));
    const std::string mark = note.answers == 0 ? letterText : coloured(letterText, note.level, colour);
    out += "  " + staffRow(positionRow(quiz, position), mark) + "  " +
           padded(positionName(quiz, position), 4) + " " + noteCell(note, colour) + "\n";
  }
  return out;
}

// The last days with answers, a row each: answers, first tries, median, the time limits and how many
// notes were asked, so that a day of a few hard notes is told from a day of all of them.
std::string Report::daysText(HighScoreTable quiz) const {
  std::string out = "\n  " + padded("Day", 10) + rightAligned("answers", 10) + rightAligned("first try", 11) +
                    rightAligned("median", 10) + rightAligned("limit", 10) + rightAligned("notes", 7) + "\n";
  for (const auto& [day, counts] : days_[indexOf(quiz)]) {
    std::string limit = limitSeconds(counts.shortestLimit);
    if (counts.longestLimit != counts.shortestLimit) limit += "-" + limitSeconds(counts.longestLimit);
    int notes = 0;
    for (std::uint32_t bits = counts.notes; bits != 0; bits &= bits - 1) ++notes;
    out += "  " + dayText(day) + rightAligned(std::to_string(counts.answers), 10) +
           rightAligned(percent(counts.firstTries, counts.answers), 11) +
           rightAligned(seconds(counts.times.median()) + " s", 10) + rightAligned(limit + " s", 10) +
           rightAligned(std::to_string(notes), 7) + "\n";
  }
  return out;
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

ClassReport::ClassReport() {
  for (HighScoreTable quiz : allQuizzes)
    pooled_[indexOf(quiz)].resize(static_cast<std::size_t>(positionCount(quiz)));
}

void ClassReport::addStudent(const std::string& login, const Report& report) {
  ++students_;
  for (HighScoreTable quiz : allQuizzes) {
    if (report.answers(quiz) == 0) continue;
    Row row{login, report.answers(quiz), report.firstTries(quiz), report.mastered(quiz), {}};
    const std::vector<int> weak = report.weakFirst(quiz);
    for (std::size_t i = 0; i < weak.size() && i < 3; ++i) row.weakest.push_back(positionName(quiz, weak[i]));
    rows_[indexOf(quiz)].push_back(std::move(row));
    for (int position = 0; position < positionCount(quiz); ++position) {
      Pooled& pooled = pooled_[indexOf(quiz)][static_cast<std::size_t>(position)];
      for (const RecentAnswer& answer : report.recent(quiz, position).answers()) {
        ++pooled.standing.answers;
        pooled.standing.firstTries += answer.firstTry ? 1 : 0;
        pooled.times.add(answer.hundredths);
      }
      pooled.weakFor += report.standing(quiz, position).level == Level::weak ? 1 : 0;
    }
  }
  for (auto& rows : rows_) {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.login < b.login; });
  }
}

std::string ClassReport::csv() const {
  std::string out = "student,quiz,answers,first_try,mastered,weakest\n";
  std::vector<std::pair<std::string, std::string>> lines;
  for (HighScoreTable quiz : allQuizzes) {
    for (const Row& row : rows_[indexOf(quiz)]) {
      std::string weakest;
      for (const std::string& name : row.weakest) weakest += (weakest.empty() ? "" : " ") + name;
      lines.emplace_back(row.login, row.login + "," + std::string(quizName(quiz)) + "," +
                                        std::to_string(row.answers) + "," + std::to_string(row.firstTries) +
                                        "," + std::to_string(row.mastered) + "," + weakest + "\n");
    }
  }
  // By student, and for each the quizzes in their order.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& line : lines) out += line.second;
  return out;
}

std::string ClassReport::text() const {
  std::string out =
      "STAVORIX class report: " + std::to_string(students_) + (students_ == 1 ? " student\n" : " students\n");
  for (HighScoreTable quiz : allQuizzes) out += "\n" + quizText(quiz);
  return out;
}

std::string ClassReport::quizText(HighScoreTable quiz) const {
  const std::vector<Row>& rows = rows_[indexOf(quiz)];
  std::string out(quizHeading(quiz));
  if (rows.empty()) return out + ": no answers.\n";
  out += "\n  " + padded("student", 16) + rightAligned("answers", 9) + rightAligned("first try", 11) +
         rightAligned("mastered", 10) + "  weakest\n";
  const std::string count = std::to_string(positionCount(quiz));
  for (const Row& row : rows) {
    std::string weakest;
    for (const std::string& name : row.weakest) weakest += (weakest.empty() ? "" : " ") + name;
    out += "  " + padded(row.login, 16) + rightAligned(std::to_string(row.answers), 9) +
           rightAligned(percent(row.firstTries, row.answers), 11) +
           rightAligned(std::to_string(row.mastered) + " of " + count, 10) + "  " +
           (weakest.empty() ? std::string("none weak") : weakest) + "\n";
  }
  // The class's weakest, by everyone's last answers of each note.
  struct Note {
    int position;
    Standing standing;
    std::string name;
  };
  std::vector<Note> notes;
  for (int position = 0; position < positionCount(quiz); ++position) {
    const Pooled& pooled = pooled_[indexOf(quiz)][static_cast<std::size_t>(position)];
    if (pooled.standing.answers == 0) continue;
    Standing standing = pooled.standing;
    standing.medianHundredths = pooled.times.median();
    notes.push_back({position, standing, positionName(quiz, position)});
  }
  std::sort(notes.begin(), notes.end(),
            [](const Note& a, const Note& b) { return weakerThan(a.standing, a.name, b.standing, b.name); });
  out += "\n  The class's five weakest, by everyone's last 10 answers of each:\n";
  for (std::size_t i = 0; i < notes.size() && i < weakestOfClass; ++i) {
    const Note& note = notes[i];
    const int weakFor = pooled_[indexOf(quiz)][static_cast<std::size_t>(note.position)].weakFor;
    out += "    " + padded(note.name, 14) +
           rightAligned(percent(note.standing.firstTries, note.standing.answers), 4) +
           " right at the first try, " + seconds(note.standing.medianHundredths) + " s, weak for " +
           std::to_string(weakFor) + " of " + std::to_string(rows.size()) + "\n";
  }
  return out;
}

}  // namespace stavorix::practice
