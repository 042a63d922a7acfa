// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/class_report.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "practice/level.h"
#include "practice/notes.h"
#include "practice/report.h"
#include "practice/report_format.h"

namespace stavorix::practice {
namespace {

// Gathers the reports of a class, one student at a time, and writes them out as CSV or as readable
// text. Adding a student files one row per answered quiz and pools that student's recent answers
// by note position, so both outputs read only these rows and pools. Output can be asked for at any
// point and covers the students added so far.
constexpr std::size_t weakestOfClass = 5;

}  // namespace

// Gives each quiz one pool per position up front; addStudent() and quizText() index these without
// checking bounds.
ClassReport::ClassReport() {
  for (HighScoreTable quiz : allQuizzes)
    pooled_[indexOf(quiz)].resize(static_cast<std::size_t>(positionCount(quiz)));
}

// Counts the student even when no quiz was answered, but such a quiz gets no row. A login added
// twice is counted twice and has two sets of rows.
void ClassReport::addStudent(const std::string& login, const Report& report) {
  ++students_;
  for (HighScoreTable quiz : allQuizzes) {
    if (report.answers(quiz) == 0) continue;
    Row row{login, report.answers(quiz), report.firstTries(quiz), report.mastered(quiz), {}};
    const std::vector<int> weak = report.weakFirst(quiz);
    // At most three names, in the order weakFirst() gives them.
    for (std::size_t i = 0; i < weak.size() && i < 3; ++i) row.weakest.push_back(positionName(quiz, weak[i]));
    rows_[indexOf(quiz)].push_back(std::move(row));
    for (int position = 0; position < positionCount(quiz); ++position) {
      Pooled& pooled = pooled_[indexOf(quiz)][static_cast<std::size_t>(position)];
      // Single answers are pooled, not each student's percentage: 5 right of 10 and 2 right of 2
      // make 7 of 12, not the mean of 50% and 100%.
      for (const RecentAnswer& answer : report.recent(quiz, position).answers()) {
        ++pooled.standing.answers;
        pooled.standing.firstTries += answer.firstTry ? 1 : 0;
        pooled.times.add(answer.hundredths);
      }
      pooled.weakFor += report.standing(quiz, position).level == Level::weak ? 1 : 0;
    }
  }
  // Sorting after each addition keeps the rows in login order for quizText(), whatever order the
  // students come in.
  for (auto& rows : rows_) {
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.login < b.login; });
  }
}

std::string ClassReport::csv() const {
  std::string out = "student,quiz,answers,first_try,mastered,weakest\n";
  // The login is kept beside its line as the sort key; comparing whole lines would order a
  // student's quizzes by name instead.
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
    // Worked on as a copy, since the pool holds only the counts and the median is taken from the
    // pooled times here.
    Standing standing = pooled.standing;
    standing.medianHundredths = pooled.times.median();
    notes.push_back({position, standing, positionName(quiz, position)});
  }
  std::sort(notes.begin(), notes.end(),
            [](const Note& a, const Note& b) { return weakerThan(a.standing, a.name, b.standing, b.name); });
  out += "\n  The class's five weakest, by everyone's last 10 answers of each:\n";
  // With fewer than five answered notes, all of them are listed. The heading spells out "five", so
  // it has to change along with weakestOfClass.
  for (std::size_t i = 0; i < notes.size() && i < weakestOfClass; ++i) {
    const Note& note = notes[i];
    // The position kept in the note finds its pool again after sorting. The count is set against
    // the students with a row in this quiz, not the whole class: with 30 students, 12 of whom
    // answered and 4 weak, it reads "4 of 12".
    const int weakFor = pooled_[indexOf(quiz)][static_cast<std::size_t>(note.position)].weakFor;
    out += "    " + padded(note.name, 14) +
           rightAligned(percent(note.standing.firstTries, note.standing.answers), 4) +
           " right at the first try, " + seconds(note.standing.medianHundredths) + " s, weak for " +
           std::to_string(weakFor) + " of " + std::to_string(rows.size()) + "\n";
  }
  return out;
}

}  // namespace stavorix::practice
