// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/report.h"

#include <algorithm>
#include <cstdio>

#include "platform/answer_log.h"
#include "practice/log_line.h"
#include "quiz/note_value_glyphs.h"

namespace stavorix::practice {
namespace {

// Gathers log lines into counts per quiz and position and prints them as CSV or as text. addLine()
// does all the gathering: it fills counts_ for the figures of a note, days_ for the chart, and
// lastDay_, which the text takes as its last day. The const methods derive the rest on each call:
// figures() condenses one note's counts, weakestFirst() orders the notes by them, and the text and
// CSV builders format the result. Lines may come in any order of days, but they must be added
// before printing for their answers to show.
std::size_t indexOf(HighScoreTable quiz) { return static_cast<std::size_t>(quiz); }

std::string_view quizHeading(HighScoreTable quiz) {
  switch (quiz) {
    case HighScoreTable::treble: return "TREBLE CLEF";
    case HighScoreTable::bass: return "BASS CLEF";
    case HighScoreTable::noteValue: return "NOTE VALUES";
  }
  return "";
}

// The fraction has two digits: 1234 gives "12.34" and 5 gives "0.05".
std::string seconds(std::int64_t hundredths) {
  std::array<char, 32> text{};
  (void)std::snprintf(text.data(), text.size(), "%lld.%02lld", static_cast<long long>(hundredths / 100),
                      static_cast<long long>(hundredths % 100));
  return text.data();
}

// Counts bytes, not columns, so it suits plain ASCII text only. Text that is already wider is
// returned whole, never cut.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// How a note stands by its first tries: good from 90%, fair from 60%, weak below.
struct Band {
  std::string_view word;
  std::string_view colour;  // the terminal's SGR sequence
};
constexpr Band goodBand{"good", "\x1b[32m"};
constexpr Band fairBand{"fair", "\x1b[33m"};
constexpr Band weakBand{"weak", "\x1b[31m"};
constexpr std::string_view plainColour = "\x1b[0m";

// Multiplying out keeps the comparison exact: 9 of 10 gives 90 >= 90 and is good, 8 of 9 gives 80
// >= 81, which fails, and is fair. A note never asked would come out good, as 0 >= 0, so callers
// test asked first.
const Band& bandOf(const Report::NoteFigures& figures) {
  if (figures.firstTry * 10 >= figures.asked * 9) return goodBand;
  if (figures.firstTry * 10 >= figures.asked * 6) return fairBand;
  return weakBand;
}

// Whole percent, rounded down, so that a note shown at 89% is never in the band of 90%.
std::string percent(const Report::NoteFigures& figures) {
  // Divides by asked, so it must not be called for a note that was never asked.
  return std::to_string(figures.firstTry * 100 / figures.asked) + "%";
}

std::string coloured(std::string_view text, const Band& band, bool colour) {
  if (!colour) return std::string(text);
  return std::string(band.colour) + std::string(text) + std::string(plainColour);
}

// A note's figures: the first tries in percent and in words, how many, the median.
struct Cell {
  std::string text;
};
Cell noteCell(const Report::NoteFigures& note, bool colour) {
  if (note.asked == 0) return Cell{"not asked"};
  const Band& band = bandOf(note);
  // Padded before it is coloured, since padded() would count the bytes of the colour sequences as
  // width. Four places hold "100%".
  const std::string figure = padded(percent(note), 4) + " " + std::string(band.word);
  const std::string rest = "  " +
                           padded(std::to_string(note.firstTry) + " of " + std::to_string(note.asked), 10) +
                           " " + seconds(note.medianHundredths) + " s";
  return Cell{coloured(figure, band, colour) + rest};
}

// A row of the staff as the reference screens draw it, the note's letter in its twelfth column:
// ledger lines, staff lines, and spaces.
std::string staffRow(int row, std::string_view letterText) {
  std::string out;
  // Odd rows are lines and even rows are spaces. Rows 5, 7, 9, 11 and 13 are the five staff lines;
  // an odd row outside them gets a short ledger line.
  const bool onLine = row % 2 == 1;
  const bool onStaff = row >= 5 && row <= 13;
  // The dash takes several bytes in UTF-8, so it is appended as a string and not as a repeated
  // char.
  const std::string_view dash = "─";
  auto dashes = [&](int count) {
    for (int i = 0; i < count; ++i) out += dash;
  };
  // All three shapes are 24 columns wide: 11 + 1 + 12 here, 7 + 4 + 1 + 4 + 8 for a ledger line,
  // 11 + 1 + 12 for a space. The figures that follow line up only while these sums agree. Colour
  // sequences in letterText take no column.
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

std::int64_t medianOf(std::vector<std::uint32_t>& hundredths) {
  if (hundredths.empty()) return 0;
  const std::size_t middle = hundredths.size() / 2;
  // A full sort is not needed: afterwards the element at middle is the one a sort would put there,
  // and nothing before it is greater. So for an even count the lower of the middle two is the
  // maximum of the front part. The times 100, 300, 205, 400 give upper 300 and lower 205, and (205
  // + 300 + 1) / 2 is 253.
  std::nth_element(hundredths.begin(), hundredths.begin() + static_cast<std::ptrdiff_t>(middle),
                   hundredths.end());
  const std::int64_t upper = hundredths[middle];
  if (hundredths.size() % 2 == 1) return upper;
  const std::int64_t lower =
      *std::max_element(hundredths.begin(), hundredths.begin() + static_cast<std::ptrdiff_t>(middle));
  return (lower + upper + 1) / 2;
}

Report::Report(std::optional<std::int64_t> sinceDay) : sinceDay_(sinceDay) {
  // Every position gets its entry up front, because addLine() and figures() index without a range
  // check and a note never asked must still read as zeros.
  for (HighScoreTable quiz : allQuizzes)
    counts_[indexOf(quiz)].resize(static_cast<std::size_t>(positionCount(quiz)));
}

void Report::addLine(std::string_view line) {
  // Comes before the header test, so that a log with CRLF line ends is recognised as well.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line == platform::answerLogHeader || line.empty()) return;
  const auto entry = readLogLine(line);
  if (!entry) {
    // Counted whatever the first day is, since an unreadable line has no day to compare.
    ++unreadable_;
    return;
  }
  // A question left by the quit key was asked but not answered: it counts in no figure.
  if (entry->outcome == flow::QuestionOutcome::quit) return;
  const std::int64_t day = entry->day();
  if (sinceDay_ && day < *sinceDay_) return;

  NoteCounts& note = counts_[indexOf(entry->quiz)][static_cast<std::size_t>(entry->position)];
  // From here on the answer counts, and every total below is updated together. text() relies on
  // that: once asked is above zero for some note, lastDay_ has a value.
  ++note.asked;
  if (entry->firstTry()) ++note.firstTry;
  note.hundredths.push_back(entry->hundredths);
  const char answer = answerLetter(entry->quiz, entry->position);
  for (char key : entry->keys) {
    // The range test keeps the index within the 26 counters. Each press counts, so the keys G, G,
    // C for a C add two to G.
    if (key != answer && key >= 'A' && key <= 'Z') ++note.wrongLetters[static_cast<std::size_t>(key - 'A')];
  }
  days_[indexOf(entry->quiz)][day].push_back(entry->hundredths);
  lastDay_ = std::max(lastDay_.value_or(day), day);
}

Report::NoteFigures Report::figures(HighScoreTable quiz, int position) const {
  const NoteCounts& note = counts_[indexOf(quiz)][static_cast<std::size_t>(position)];
  NoteFigures figures;
  figures.asked = note.asked;
  figures.firstTry = note.firstTry;
  // A copy, because medianOf() reorders its argument and the stored times are const here.
  std::vector<std::uint32_t> times = note.hundredths;
  figures.medianHundredths = medianOf(times);
  // Only the quiz's own answer letters count as taken for it; the first in the alphabet of a tie.
  const std::string_view letters = quiz == HighScoreTable::noteValue ? "EHQSTW" : "ABCDEFG";
  for (const char letter : letters) {
    const std::int64_t count = note.wrongLetters[static_cast<std::size_t>(letter - 'A')];
    // A count of zero never replaces the initial zero, so takenFor stays 0 for a note without
    // wrong letters.
    if (count > figures.takenForCount ||
        (count > 0 && count == figures.takenForCount && letter < figures.takenFor)) {
      figures.takenFor = letter;
      figures.takenForCount = count;
    }
  }
  return figures;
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

std::string Report::csv() const {
  std::string out = "quiz,note,asked,first_try,median_seconds,taken_for\n";
  for (HighScoreTable quiz : allQuizzes) {
    for (int position : weakestFirst(quiz)) {
      const NoteFigures note = figures(quiz, position);
      out += quizName(quiz);
      out += ',' + positionName(quiz, position) + ',' + std::to_string(note.asked) + ',' +
             std::to_string(note.firstTry) + ',' + seconds(note.medianHundredths) + ',';
      // The last field stays empty when no wrong letter was pressed; the comma before it is
      // written either way.
      if (note.takenFor != 0) out += note.takenFor;
      out += '\n';
    }
  }
  return out;
}

std::string Report::text(bool colour) const {
  std::int64_t answers = 0;
  for (const QuizCounts& quiz : counts_) {
    for (const NoteCounts& note : quiz) answers += note.asked;
  }
  std::string out = "STAVORIX answer report\n";
  if (answers == 0) {
    out += "No answers in the log.\n";
  } else {
    // lastDay_ may be dereferenced only because there are answers. Each map is ordered by day, so
    // its first key is that quiz's earliest day.
    std::int64_t firstDay = *lastDay_;
    for (const auto& days : days_) {
      if (!days.empty()) firstDay = std::min(firstDay, days.begin()->first);
    }
    out += std::to_string(answers) + " answers, " + dayText(firstDay) + " to " + dayText(*lastDay_) + ".\n";
  }
  if (unreadable_ > 0) {
    out += std::to_string(unreadable_) + (unreadable_ == 1 ? " line" : " lines") +
           " of the log could not be read and " + (unreadable_ == 1 ? "was" : "were") + " skipped.\n";
  }
  // Must stay ahead of the quiz sections, whose charts dereference lastDay_.
  if (answers == 0) return out;
  for (HighScoreTable quiz : allQuizzes) out += "\n" + quizText(quiz, colour);
  return out;
}

std::string Report::quizText(HighScoreTable quiz, bool colour) const {
  std::int64_t asked = 0;
  std::int64_t firstTries = 0;
  for (const NoteCounts& note : counts_[indexOf(quiz)]) {
    asked += note.asked;
    firstTries += note.firstTry;
  }
  std::string out(quizHeading(quiz));
  // Another quiz may have answers while this one has none; leaving here also avoids a division by
  // zero below.
  if (asked == 0) return out + ": no answers.\n";
  out += ": " + std::to_string(asked) + (asked == 1 ? " answer, " : " answers, ") +
         std::to_string(firstTries * 100 / asked) + "% right at the first try\n\n";
  out += quiz == HighScoreTable::noteValue ? valuesText(colour) : staffText(quiz, colour);
  out += weakestText(quiz);
  out += chartText(quiz);
  return out;
}

// The note-value pictures, a row each: by value, and for each value its kinds.
std::string Report::valuesText(bool colour) const {
  // This local does not hide the quiz namespace used below: a name before :: is looked up only
  // among namespaces, types and templates.
  constexpr HighScoreTable quiz = HighScoreTable::noteValue;
  std::string out;
  for (int value = 0; value < quiz::noteValueCount; ++value) {
    const std::string letter(quiz::noteValueNames[static_cast<std::size_t>(value)].letter);
    for (int kind = 0; kind < quiz::glyphKindCount; ++kind) {
      // Positions run through all values of one kind before the next kind, while the rows go by
      // value first, hence the computed position. Both counters start at 0 here.
      const int position = kind * quiz::noteValueCount + value;
      out += "  " + letter + "  " + padded(positionName(quiz, position), 14) + " " +
             noteCell(figures(quiz, position), colour).text + "\n";
    }
  }
  return out;
}

// The staff from the top, as the reference screens show it, each note with its figures.
std::string Report::staffText(HighScoreTable quiz, bool colour) const {
  std::string out;
  // Positions count from the lowest note up, so the top row of the staff is the last position.
  for (int position = positionCount(quiz) - 1; position >= 0; --position) {
    const NoteFigures note = figures(quiz, position);
    const std::string letterText(1, answerLetter(quiz, position));
    const std::string mark = note.asked == 0 ? letterText : coloured(letterText, bandOf(note), colour);
    out += "  " + staffRow(positionRow(quiz, position), mark) + "  " +
           padded(positionName(quiz, position), 4) + " " + noteCell(note, colour).text + "\n";
  }
  return out;
}

std::string Report::weakestText(HighScoreTable quiz) const {
  std::string out = "\n  The five weakest: right at the first try, median time, taken for\n";
  const std::vector<int> weakest = weakestFirst(quiz);
  // The list can be shorter than five, and it holds only notes that were asked, as percent()
  // requires.
  for (std::size_t i = 0; i < weakest.size() && i < 5; ++i) {
    const NoteFigures note = figures(quiz, weakest[i]);
    out += "    " + padded(positionName(quiz, weakest[i]), 12) + "  " + padded(percent(note), 4) + "  " +
           padded(std::to_string(note.firstTry) + " of " + std::to_string(note.asked), 10) + "  " +
           seconds(note.medianHundredths) + " s";
    if (note.takenFor != 0) {
      out += "  taken for " + std::string(1, note.takenFor) + " " + std::to_string(note.takenForCount) +
             (note.takenForCount == 1 ? " time" : " times");
    }
    out += "\n";
  }
  return out;
}

// The last 14 days of the log, the same days for every quiz; a bar per day, the longest the slowest.
std::string Report::chartText(HighScoreTable quiz) const {
  constexpr int chartDays = 14;
  constexpr std::int64_t chartWidth = 30;
  // Both ends are included: with a last day of 20000 the chart starts at 19987, which makes 14
  // rows.
  const std::int64_t first = *lastDay_ - (chartDays - 1);
  const auto& days = days_[indexOf(quiz)];
  // The medians are collected before anything is drawn, since each bar's length depends on the
  // longest of them.
  std::map<std::int64_t, std::pair<std::int64_t, std::size_t>> medians;
  std::int64_t longest = 0;
  for (auto it = days.lower_bound(first); it != days.end(); ++it) {
    std::vector<std::uint32_t> times = it->second;
    const std::int64_t median = medianOf(times);
    medians[it->first] = {median, it->second.size()};
    longest = std::max(longest, median);
  }
  std::string out = "\n  Median seconds per day, " + dayText(first) + " to " + dayText(*lastDay_) + ":\n";
  for (std::int64_t day = first; day <= *lastDay_; ++day) {
    const std::string row = "    " + dayText(day).substr(5) + "  ";
    const auto found = medians.find(day);
    if (found == medians.end()) {
      out += row + padded("", chartWidth) + "  -\n";
      continue;
    }
    const auto [median, count] = found->second;
    // Rounded up, so a median above zero gets at least one block: 101 against a longest of 1000
    // gives (3030 + 999) / 1000 = 4. The longest itself gives exactly 30, so the padding below is
    // never negative. If all medians are zero, no bar is drawn and nothing is divided.
    const std::int64_t blocks = longest == 0 ? 0 : (median * chartWidth + longest - 1) / longest;
    std::string bar;
    for (std::int64_t i = 0; i < blocks; ++i) bar += "█";
    // A block takes several bytes in UTF-8, so the padding is worked out from the number of blocks
    // and not by padded().
    out += row + bar + std::string(static_cast<std::size_t>(chartWidth - blocks), ' ') + "  " +
           seconds(median) + " s (" + std::to_string(count) + ")\n";
  }
  return out;
}

std::string reportOf(std::string_view logText, bool csv, bool colour, std::optional<std::int64_t> sinceDay) {
  Report report(sinceDay);
  std::size_t start = 0;
  while (start < logText.size()) {
    // The last line may lack its newline: find() then returns npos, and the minimum turns that
    // into the end of the text. A newline at the very end starts no further line.
    const std::size_t end = std::min(logText.find('\n', start), logText.size());
    report.addLine(logText.substr(start, end - start));
    start = end + 1;
  }
  return csv ? report.csv() : report.text(colour);
}

}  // namespace stavorix::practice
