// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The report of a class: its students' logs, each read into a `Report`, make a table of the students
// and the class's weakest notes.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "practice/level.h"
#include "practice/notes.h"
#include "practice/report.h"

namespace stavorix::practice {

// The report of a class: a row per student and quiz, and the class's weakest notes, each student's
// last answers of a note pooled with everyone's.
class ClassReport {
 public:
  ClassReport();

  // The report of one student's log.
  void addStudent(const std::string& login, const Report& report);

  // `student,quiz,answers,first_try,mastered,weakest`, a line per student and quiz answered, by login;
  // `weakest` holds up to three weak notes, weakest first, joined by spaces.
  std::string csv() const;
  std::string text() const;
  int students() const { return students_; }

 private:
  struct Row {
    std::string login;
    std::int64_t answers = 0;
    std::int64_t firstTries = 0;
    int mastered = 0;
    std::vector<std::string> weakest;
  };
  struct Pooled {
    Standing standing;  // answers and first tries of everyone's last answers
    TimeCounts times;
    int weakFor = 0;  // students for whom the note is weak
  };

  std::string quizText(HighScoreTable quiz) const;

  int students_ = 0;
  std::array<std::vector<Row>, std::size(allQuizzes)> rows_;
  std::array<std::vector<Pooled>, std::size(allQuizzes)> pooled_;
};

}  // namespace stavorix::practice
