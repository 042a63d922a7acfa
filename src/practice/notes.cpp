// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/notes.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "quiz/clef_staves.h"
#include "quiz/note_value_glyphs.h"

namespace stavorix::practice {
namespace {

constexpr std::string_view letters = "CDEFGAB";

// Where each clef's sign fixes a pitch: the treble clef curls round G4 on the second line (row 11),
// the bass clef's dots stand either side of F3 on the fourth line (row 7). Every other position is
// counted from it in staff steps.
struct ClefAnchor {
  int row;
  char letter;
  int octave;
};
constexpr ClefAnchor trebleAnchor{11, 'G', 4};
constexpr ClefAnchor bassAnchor{7, 'F', 3};

const quiz::NoteTable& noteTable(HighScoreTable quiz) {
  return quiz == HighScoreTable::bass ? quiz::bassNoteTable : quiz::trebleNoteTable;
}

// The octave of a clef position: the anchor's, moved on at every C passed on the way.
int octaveOf(HighScoreTable quiz, int position) {
  const ClefAnchor& anchor = quiz == HighScoreTable::bass ? bassAnchor : trebleAnchor;
  const int steps = anchor.row - positionRow(quiz, position);  // up is positive
  const int fromC = static_cast<int>(letters.find(anchor.letter)) + steps;
  return anchor.octave + (fromC >= 0 ? fromC / 7 : (fromC - 6) / 7);
}

constexpr std::array<std::string_view, quiz::glyphKindCount> kindNames = {"up", "down", "rest"};

bool isLineRow(int row) { return row >= 5 && row <= 13 && row % 2 == 1; }
bool isSpaceRow(int row) { return row >= 4 && row <= 14 && row % 2 == 0; }

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

namespace {

// Adds the positions of both clefs that `wanted` takes.
template <typename Wanted>
void addWhere(NoteChoice& choice, Wanted wanted) {
  for (HighScoreTable quiz : {HighScoreTable::treble, HighScoreTable::bass}) {
    std::vector<int>& chosen = quiz == HighScoreTable::bass ? choice.bass : choice.treble;
    for (int position = 0; position < quiz::staffRows; ++position) {
      if (wanted(positionRow(quiz, position))) chosen.push_back(position);
    }
  }
}

// One item of a note list: a named set or a pitch of either clef. False for anything else.
bool addListItem(NoteChoice& choice, std::string_view item) {
  // Sets and pitches alike in any case: "LEDGER" as "ledger", "c4" as "C4".
  const std::string pitch = upper(item);
  if (pitch == "LINES") {
    addWhere(choice, isLineRow);
  } else if (pitch == "SPACES") {
    addWhere(choice, isSpaceRow);
  } else if (pitch == "LEDGER") {
    addWhere(choice, [](int row) { return !isLineRow(row) && !isSpaceRow(row); });
  } else {
    const auto treble = positionNamed(HighScoreTable::treble, pitch);
    const auto bass = positionNamed(HighScoreTable::bass, pitch);
    if (!treble && !bass) return false;
    if (treble) choice.treble.push_back(*treble);
    if (bass) choice.bass.push_back(*bass);
  }
  return true;
}

void keepFirstOfEach(std::vector<int>& positions) {
  std::vector<int> once;
  for (int position : positions) {
    if (std::find(once.begin(), once.end(), position) == once.end()) once.push_back(position);
  }
  positions = std::move(once);
}

}  // namespace

std::string_view quizName(HighScoreTable quiz) {
  switch (quiz) {
    case HighScoreTable::treble: return "treble";
    case HighScoreTable::bass: return "bass";
    case HighScoreTable::noteValue: return "values";
  }
  return "treble";
}

std::optional<HighScoreTable> quizNamed(std::string_view name) {
  for (HighScoreTable quiz : allQuizzes) {
    if (quizName(quiz) == name) return quiz;
  }
  return std::nullopt;
}

int positionCount(HighScoreTable quiz) {
  return quiz == HighScoreTable::noteValue ? quiz::glyphKindCount * quiz::noteValueCount : quiz::staffRows;
}

int positionRow(HighScoreTable quiz, int position) {
  return noteTable(quiz)[static_cast<std::size_t>(position)].row;
}

std::string positionName(HighScoreTable quiz, int position) {
  if (quiz == HighScoreTable::noteValue) {
    const auto value = static_cast<std::size_t>(position % quiz::noteValueCount);
    const auto kind = static_cast<std::size_t>(position / quiz::noteValueCount);
    return std::string(quiz::noteValueNames[value].heading) + "-" + std::string(kindNames[kind]);
  }
  return std::string(noteTable(quiz)[static_cast<std::size_t>(position)].letter) +
         std::to_string(octaveOf(quiz, position));
}

std::optional<int> positionNamed(HighScoreTable quiz, std::string_view name) {
  // Looked up for every line of a log that may be long: the names are made once.
  static const auto names = [] {
    std::array<std::vector<std::string>, std::size(allQuizzes)> all;
    for (HighScoreTable each : allQuizzes) {
      for (int position = 0; position < positionCount(each); ++position) {
        all[static_cast<std::size_t>(each)].push_back(positionName(each, position));
      }
    }
    return all;
  }();
  const std::vector<std::string>& ofQuiz = names[static_cast<std::size_t>(quiz)];
  for (std::size_t position = 0; position < ofQuiz.size(); ++position) {
    if (ofQuiz[position] == name) return static_cast<int>(position);
  }
  return std::nullopt;
}

char answerLetter(HighScoreTable quiz, int position) {
  if (quiz == HighScoreTable::noteValue) {
    return quiz::noteValueNames[static_cast<std::size_t>(position % quiz::noteValueCount)].letter[0];
  }
  return noteTable(quiz)[static_cast<std::size_t>(position)].letter[0];
}

NoteListReading readNoteList(std::string_view list) {
  NoteListReading reading;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = list.find(',', start);
    const std::string_view item =
        list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (!addListItem(reading.choice, item)) {
      reading.refused = item.empty() ? std::string("(an empty name)") : std::string(item);
      return reading;
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // A note named twice, or by a set and by name, is asked no more often for it.
  keepFirstOfEach(reading.choice.treble);
  keepFirstOfEach(reading.choice.bass);
  return reading;
}

}  // namespace stavorix::practice
