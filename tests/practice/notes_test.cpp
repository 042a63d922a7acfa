// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/notes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stavorix::practice {
namespace {

// The notes of each clef from the lowest position up, as a musician reads them: the treble staff's
// lines are E4 G4 B4 D5 F5, the bass staff's G2 B2 D3 F3 A3, with three ledger lines' worth below
// and two above.
const std::vector<std::string> trebleFromBelow = {"F3", "G3", "A3", "B3", "C4", "D4", "E4", "F4", "G4", "A4",
                                                  "B4", "C5", "D5", "E5", "F5", "G5", "A5", "B5", "C6"};
const std::vector<std::string> bassFromBelow = {"A1", "B1", "C2", "D2", "E2", "F2", "G2", "A2", "B2", "C3",
                                                "D3", "E3", "F3", "G3", "A3", "B3", "C4", "D4", "E4"};

TEST(NoteNames, EveryClefPositionHasItsPitch) {
  for (const auto& [quiz, expected] :
       {std::pair{HighScoreTable::treble, trebleFromBelow}, std::pair{HighScoreTable::bass, bassFromBelow}}) {
    ASSERT_EQ(positionCount(quiz), 19);
    for (int position = 0; position < 19; ++position) {
      const std::string& pitch = expected[static_cast<std::size_t>(position)];
      EXPECT_EQ(positionName(quiz, position), pitch) << quizName(quiz) << " position " << position;
      EXPECT_EQ(answerLetter(quiz, position), pitch[0]);
      EXPECT_EQ(positionNamed(quiz, pitch), position);
    }
  }
  // Middle C where the staff pictures have it: the treble's first ledger line below, the bass's first
  // above.
  EXPECT_EQ(positionRow(HighScoreTable::treble, *positionNamed(HighScoreTable::treble, "C4")), 15);
  EXPECT_EQ(positionRow(HighScoreTable::bass, *positionNamed(HighScoreTable::bass, "C4")), 3);
}

TEST(NoteNames, ValuePicturesByValueAndKind) {
  ASSERT_EQ(positionCount(HighScoreTable::noteValue), 18);
  const struct {
    const char* name;
    int position;
    char letter;
  } cases[] = {
      {"32nd-up", 0, 'T'},       {"16th-up", 1, 'S'},     {"quarter-up", 3, 'Q'}, {"whole-up", 5, 'W'},
      {"16th-down", 7, 'S'},     {"half-down", 10, 'H'},  {"32nd-rest", 12, 'T'}, {"8th-rest", 14, 'E'},
      {"quarter-rest", 15, 'Q'}, {"whole-rest", 17, 'W'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(positionName(HighScoreTable::noteValue, c.position), c.name);
    EXPECT_EQ(answerLetter(HighScoreTable::noteValue, c.position), c.letter) << c.name;
    EXPECT_EQ(positionNamed(HighScoreTable::noteValue, c.name), c.position);
  }
  EXPECT_EQ(positionNamed(HighScoreTable::noteValue, "E4"), std::nullopt);
  EXPECT_EQ(positionNamed(HighScoreTable::treble, "A1"), std::nullopt);
}

std::vector<std::string> namesOf(HighScoreTable quiz, const std::vector<int>& positions) {
  std::vector<std::string> names;
  names.reserve(positions.size());
  for (int position : positions) names.push_back(positionName(quiz, position));
  return names;
}

TEST(NoteList, NamedSetsAndPitches) {
  using Names = std::vector<std::string>;
  const struct {
    const char* list;
    Names treble;
    Names bass;
  } cases[] = {
      {"lines", {"E4", "G4", "B4", "D5", "F5"}, {"G2", "B2", "D3", "F3", "A3"}},
      {"spaces", {"D4", "F4", "A4", "C5", "E5", "G5"}, {"F2", "A2", "C3", "E3", "G3", "B3"}},
      {"ledger",
       {"F3", "G3", "A3", "B3", "C4", "A5", "B5", "C6"},
       {"A1", "B1", "C2", "D2", "E2", "C4", "D4", "E4"}},
      // C4 is in both clefs, G4 and F5 only in the treble, A1 only in the bass; lower case is read too.
      {"C4,g4,F5", {"C4", "G4", "F5"}, {"C4"}},
      {"A1", {}, {"A1"}},
      {"C6,lines,C6", {"C6", "E4", "G4", "B4", "D5", "F5"}, {"G2", "B2", "D3", "F3", "A3"}},
      // The sets in any case, as the pitches.
      {"LEDGER,Spaces",
       {"F3", "G3", "A3", "B3", "C4", "A5", "B5", "C6", "D4", "F4", "A4", "C5", "E5", "G5"},
       {"A1", "B1", "C2", "D2", "E2", "C4", "D4", "E4", "F2", "A2", "C3", "E3", "G3", "B3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    const NoteListReading reading = readNoteList(c.list);
    EXPECT_EQ(reading.refused, "");
    EXPECT_EQ(namesOf(HighScoreTable::treble, reading.choice.treble), c.treble);
    EXPECT_EQ(namesOf(HighScoreTable::bass, reading.choice.bass), c.bass);
  }
}

TEST(NoteList, APitchOfNeitherClefIsRefused) {
  for (const auto& [list, refused] :
       std::vector<std::pair<std::string, std::string>>{{"C4,D6", "D6"},
                                                        {"G1", "G1"},
                                                        {"H4", "H4"},
                                                        {"C#4", "C#4"},
                                                        {"C4,,E4", "(an empty name)"},
                                                        {"line", "line"},
                                                        {"", "(an empty name)"}}) {
    EXPECT_EQ(readNoteList(list).refused, refused) << list;
  }
}

}  // namespace
}  // namespace stavorix::practice
