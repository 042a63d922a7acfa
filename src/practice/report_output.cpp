// SPDX-License-Identifier: GPL-3.0-or-later
// A student's report written out: the CSV, and the text for people with the staff, the pictures'
// table and the last days.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "practice/level.h"
#include "practice/log_line.h"
#include "practice/notes.h"
#include "practice/report.h"
#include "practice/report_format.h"
#include "quiz/note_value_glyphs.h"

namespace stavorix::practice {
namespace {

// A time limit in seconds, as short as it goes: "10", "10.5", "2.505".
std::string limitSeconds(float hundredths) {
  std::array<char, 32> text{};
  (void)std::snprintf(text.data(), text.size(), "%.4g", static_cast<double>(hundredths) / 100.0);
  return text.data();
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

}  // namespace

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

}  // namespace stavorix::practice
