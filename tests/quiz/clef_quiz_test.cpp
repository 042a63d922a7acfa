// SPDX-License-Identifier: GPL-3.0-or-later
#include "quiz/clef_quiz.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/program.h"
#include "platform/cp437.h"
#include "support/fake_platform.h"
#include "support/screen_fixture.h"
#include "support/screen_text.h"

namespace stavorix::quiz {
namespace {

using flow::ScreenId;
using platform::Key;
using testing::goldenScreen;
using testing::textAt;

Key key(char c) { return Key::character(static_cast<std::uint8_t>(c)); }
Key enter() { return Key::character(platform::keys::enter); }

// A picture row described by its runs of characters, as one would count them on the screen.
struct Run {
  int count;
  // Repeated as a whole, so a caption is one run with count 1, while a line or block character is
  // repeated once per column.
  std::string_view text;
};
// The pieces are joined as UTF-8 text, so the counts are screen columns and not bytes. The whole
// string is compared later, which makes trailing blanks count as well: a treble ledger row is 44 +
// 9 + 8 = 61 columns wide, the caption row below it 12 + 11 + 37 = 60.
std::string rowOf(std::initializer_list<Run> runs) {
  std::string out;
  for (const Run& run : runs) {
    for (int i = 0; i < run.count; ++i) out += run.text;
  }
  return out;
}
// One column on the screen, but three bytes in UTF-8, as the block is; a width must not be taken
// from size().
constexpr std::string_view line = "─";
constexpr std::string_view block = "█";
constexpr std::string_view blank = " ";

// Compares the picture with a second description of it made of counted runs, so that a slip in the
// drawn rows shows up as a row number. A deliberate change to the picture has to be made here too,
// down to the blanks at the row's end.
TEST(StaffPictures, TrebleRowForRow) {
  const std::string ledger = rowOf({{44, blank}, {9, line}, {8, blank}});
  const std::string expected[staffRows] = {
      ledger,
      rowOf({{12, blank}, {1, "TREBLE CLEF"}, {37, blank}}),
      ledger,
      rowOf({{18, blank}, {3, block}, {39, blank}}),
      rowOf({{17, line}, {1, block}, {3, line}, {1, block}, {38, line}}),
      rowOf({{17, blank}, {1, block}, {2, blank}, {1, block}, {39, blank}}),
      rowOf({{17, line}, {1, block}, {1, line}, {1, block}, {40, line}}),
      rowOf({{17, blank}, {2, block}, {41, blank}}),
      rowOf({{16, line}, {2, block}, {42, line}}),
      rowOf({{14, blank}, {2, block}, {1, blank}, {1, block}, {42, blank}}),
      rowOf({{12, line}, {2, block}, {3, line}, {1, block}, {42, line}}),
      rowOf({{10, blank}, {2, block}, {5, blank}, {1, block}, {42, blank}}),
      rowOf({{8, line}, {2, block}, {5, line}, {5, block}, {40, line}}),
      rowOf({{9, blank},
             {1, block},
             {4, blank},
             {1, block},
             {2, blank},
             {1, block},
             {2, blank},
             {2, block},
             {38, blank}}),
      rowOf({{10, blank},
             {2, block},
             {5, blank},
             {1, block},
             {4, blank},
             {2, block},
             {20, blank},
             {9, line},
             {8, blank}}),
      rowOf({{12, blank}, {2, block}, {3, blank}, {1, block}, {3, blank}, {2, block}, {37, blank}}),
      rowOf({{14, blank}, {7, block}, {23, blank}, {9, line}, {1, blank}}),
      rowOf({{17, blank}, {1, block}, {42, blank}}),
      rowOf({{17, blank}, {1, block}, {26, blank}, {9, line}, {8, blank}}),
  };
  // The arrays count from 0 and the screen from 1, hence the + 1 in the message.
  for (int row = 0; row < staffRows; ++row) {
    EXPECT_EQ(trebleStaffPicture[static_cast<std::size_t>(row)], expected[row]) << "row " << row + 1;
  }
}

TEST(StaffPictures, BassRowForRow) {
  const std::string ledger = rowOf({{46, blank}, {9, line}, {1, blank}});
  const std::string empty = rowOf({{34, blank}});
  const std::string expected[staffRows] = {
      ledger,
      empty,
      rowOf({{11, blank}, {1, "BASS CLEF"}, {26, blank}, {9, line}, {1, blank}}),
      empty,
      rowOf({{11, line}, {6, block}, {46, line}}),
      rowOf({{9, blank}, {2, block}, {6, blank}, {2, block}, {15, blank}}),
      rowOf({{8, line}, {2, block}, {8, line}, {2, block}, {43, line}}),
      rowOf({{8, blank}, {4, block}, {7, blank}, {2, block}, {4, blank}, {1, block}, {8, blank}}),
      rowOf({{9, line}, {3, block}, {8, line}, {2, block}, {41, line}}),
      rowOf({{20, blank}, {1, block}, {13, blank}}),
      rowOf({{19, line}, {2, block}, {4, line}, {1, block}, {37, line}}),
      rowOf({{18, blank}, {1, block}, {15, blank}}),
      rowOf({{16, line}, {2, block}, {45, line}}),
      rowOf({{13, blank}, {3, block}, {18, blank}}),
      ledger,
      empty,
      ledger,
      empty,
      ledger,
  };
  for (int row = 0; row < staffRows; ++row) {
    EXPECT_EQ(bassStaffPicture[static_cast<std::size_t>(row)], expected[row]) << "row " << row + 1;
  }
}

// The pitches of the 19 positions from the lowest up; the quiz knows only their letters.
constexpr std::string_view treblePitches[staffRows] = {"F3", "G3", "A3", "B3", "C4", "D4", "E4",
                                                       "F4", "G4", "A4", "B4", "C5", "D5", "E5",
                                                       "F5", "G5", "A5", "B5", "C6"};
// In the same order as the treble: index 0 is the lowest position, on screen row 19 (A1), and
// index 18 the highest, on row 1 (E4).
constexpr std::string_view bassPitches[staffRows] = {"A1", "B1", "C2", "D2", "E2", "F2", "G2",
                                                     "A2", "B2", "C3", "D3", "E3", "F3", "G3",
                                                     "A3", "B3", "C4", "D4", "E4"};

// All that differs between the two clefs, so that one test body can run for both. The tables are
// held by reference and must outlive the entry; the reference to an array also fixes the number of
// pitches at staffRows when it is compiled.
struct Clef {
  const char* name;
  const StaffPicture& picture;
  const NoteTable& notes;
  const std::string_view (&pitches)[staffRows];
  // The first of the three columns the note head fills, counted from 1: 48 means columns 48 to 50.
  int noteHeadColumn;
  const QuizProfile& profile;
  ScreenId screen;
  flow::HighScoreTable table;
};
// The order matters: tests that need one particular clef take clefs[0] for the treble and clefs[1]
// for the bass.
const Clef clefs[] = {
    {"treble", trebleStaffPicture, trebleNoteTable, treblePitches, 48, trebleProfile, ScreenId::TrebleQuiz,
     flow::HighScoreTable::treble},
    {"bass", bassStaffPicture, bassNoteTable, bassPitches, 50, bassProfile, ScreenId::BassQuiz,
     flow::HighScoreTable::bass},
};

// The letter a clef shows on a screen row, from the pitch of that position.
std::string_view letterOnRow(const Clef& clef, int row) { return clef.pitches[20 - row - 1].substr(0, 1); }

// Checks the note tables against the pitches and the pictures together, because a shifted row or a
// moved ledger line would put the head in the wrong place while each table still looked right
// alone.
TEST(NoteTables, EveryPositionHasItsPitchLetterAndSitsOnALineOrInASpace) {
  for (const Clef& clef : clefs) {
    SCOPED_TRACE(clef.name);
    std::map<std::string, int> positionsPerLetter;
    for (int n = 1; n <= staffRows; ++n) {
      SCOPED_TRACE(n);
      const NotePosition& note = clef.notes[static_cast<std::size_t>(n - 1)];
      // Positions count upwards and rows downwards: n = 1 is row 19, n = 19 is row 1.
      EXPECT_EQ(note.row, 20 - n);
      EXPECT_EQ(note.letter, clef.pitches[n - 1].substr(0, 1));
      ++positionsPerLetter[std::string(note.letter)];
      // Under the note head: three line characters on a line or ledger row, blanks in a space.
      platform::Screen screen;
      // Converted to CP437, each line character takes one cell, so that the head's columns can be
      // read by number. The screen is new for each note; where a picture row ends before the head,
      // as the 34 columns of bass row 2 do, the untouched cells are read.
      screen.write(platform::utf8ToCp437(clef.picture[static_cast<std::size_t>(note.row - 1)]));
      const std::string head = textAt(screen, 1, clef.noteHeadColumn, 3);
      // Lines and ledger lines stand on the odd rows, spaces on the even ones.
      EXPECT_EQ(head, note.row % 2 == 1 ? "───" : "   ");
    }
    // Notes an octave apart share a letter: three positions for five letters, two for the other two.
    int threes = 0;
    // Seven letters with five of them three times use 15 of the 19 positions; the other two
    // letters share the remaining four, which can then only be two each.
    for (const auto& [letter, count] : positionsPerLetter) threes += count == 3 ? 1 : 0;
    EXPECT_EQ(positionsPerLetter.size(), 7U);
    EXPECT_EQ(threes, 5);
  }
}

// Adds to the screen fixture a way to choose the note: a test reseeds the console with seedFor's
// result just before it runs a question, so that the question's first random number gives the
// wanted row.
struct ClefQuizTest : testing::ScreenTest {
  // A seed under which the first pick lands on the given row: n = whole part of (r x 19 + 1).
  float seedFor(const Clef& clef, int row) {
    // There is no upper limit: a row outside 1 to 19 matches no note, and the search would not
    // come to a result.
    for (int seed = 1;; ++seed) {
      // A console of its own, so that trying seeds leaves the random numbers of the console under
      // test where they were.
      platform::Console twin{host};
      twin.reseed(static_cast<float>(seed));
      // This has to stay the quiz's own formula. For row 7, n must be 13, so r must lie from 12/19
      // (about 0.632) to just below 13/19 (about 0.684).
      const int n = static_cast<int>(twin.random() * 19 + 1);
      if (clef.notes[static_cast<std::size_t>(n - 1)].row == row) return static_cast<float>(seed);
    }
  }
};

// Row 7 is n = 13, D5: the head replaces three characters of a staff line. The string is static
// because the golden cases keep a reference to it.
const std::string& trebleQuestion7() {
  static const std::string screen = goldenScreen(R"(
                                            ─────────
            TREBLE CLEF
                                            ─────────
                  ███
─────────────────█───█──────────────────────────────────────
                 █  █
─────────────────█─█───────────────────────────███──────────
                 ██
────────────────██──────────────────────────────────────────
              ██ █
────────────██───█──────────────────────────────────────────
          ██     █
────────██─────█████────────────────────────────────────────
         █    █  █  ██
          ██     █    ██                    ─────────
            ██   █   ██
              ███████                       ─────────
                 █
                 █                          ─────────

 7 . Name the note (or Q to quit):
)");
  return screen;
}

// Row 12 is n = 8, A2, in a space. The picture's own row ends long before column 50, so the head
// stands alone to its right.
const std::string& bassQuestion10() {
  static const std::string screen = goldenScreen(R"(
                                              ─────────

           BASS CLEF                          ─────────

───────────██████──────────────────────────────────────────────
         ██      ██
────────██────────██───────────────────────────────────────────
        ████       ██    █
─────────███────────██─────────────────────────────────────────
                    █
───────────────────██────█─────────────────────────────────────
                  █                              ███
────────────────██─────────────────────────────────────────────
             ███
                                              ─────────

                                              ─────────

                                              ─────────

 10 . Name the note (or Q to quit):
)");
  return screen;
}

// Row 16 is n = 4, B3. The feedback starts in column 40 whether the question number has one digit
// or two; the gap after the prompt takes up the difference.
const std::string& trebleFeedback() {
  static const std::string screen = goldenScreen(R"(
                                            ─────────
            TREBLE CLEF
                                            ─────────
                  ███
─────────────────█───█──────────────────────────────────────
                 █  █
─────────────────█─█────────────────────────────────────────
                 ██
────────────────██──────────────────────────────────────────
              ██ █
────────────██───█──────────────────────────────────────────
          ██     █
────────██─────█████────────────────────────────────────────
         █    █  █  ██
          ██     █    ██                    ─────────
            ██   █   ██                        ███
              ███████                       ─────────
                 █
                 █                          ─────────

 3 . Name the note (or Q to quit):     YES!  THE NOTE IS 'B'.  PRESS ENTER.
)");
  return screen;
}

// Row 1 is n = 19, E4, on the upper ledger line. The letter appears beside the note, and PRESS
// ENTER stands where the feedback would.
const std::string& bassReveal() {
  static const std::string screen = goldenScreen(R"(
                                              ───███───         E

           BASS CLEF                          ─────────

───────────██████──────────────────────────────────────────────
         ██      ██
────────██────────██───────────────────────────────────────────
        ████       ██    █
─────────███────────██─────────────────────────────────────────
                    █
───────────────────██────█─────────────────────────────────────
                  █
────────────────██─────────────────────────────────────────────
             ███
                                              ─────────

                                              ─────────

                                              ─────────

 12 . Name the note (or Q to quit):    PRESS ENTER
)");
  return screen;
}

// Each case fixes the three things the screen depends on, the note's row, the question number and
// the keys, and compares the whole screen that was shown last.
TEST_F(ClefQuizTest, GoldenScreens) {
  const struct {
    const char* what;
    const Clef& clef;
    int row;
    // The question counts itself up before it draws its number, so this is one less than the
    // number on the golden screen: 6 for question 7.
    float questionBefore;
    std::vector<Key> keys;
    const std::string& screen;
  } cases[] = {
      // The question as it waits for its answer: the quit key leaves the last drawn screen behind.
      {"treble question 7, the note on a line", clefs[0], 7, 6, {key('Q')}, trebleQuestion7()},
      {"bass question 10, the note in a space", clefs[1], 12, 9, {key('q')}, bassQuestion10()},
      {"treble feedback, lower case typed", clefs[0], 16, 2, {key('b'), enter()}, trebleFeedback()},
      {"bass reveal after three wrong keys",
       clefs[1],
       1,
       11,
       {key('A'), key('B'), key('C'), enter()},
       bassReveal()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Must come directly before the question: a random number drawn in between would move the note
    // to another row.
    console.reseed(seedFor(c.clef, c.row));
    ctx.state.round.questionNumber = c.questionBefore;
    for (const Key& k : c.keys) host.keyAt(host.now() + 1, k);
    runClefQuestion(ctx, c.clef.picture, c.clef.notes, c.clef.noteHeadColumn, c.clef.profile);
    EXPECT_EQ(host.shown.toString(), c.screen);
    EXPECT_EQ(ctx.state.round.noteRow, static_cast<float>(c.row));
    EXPECT_EQ(ctx.state.round.questionNumber, c.questionBefore + 1);
  }
}

// Goes through every cell of the answered question, so that a colour left set after the note head
// or the staff would show in whatever was printed next.
TEST_F(ClefQuizTest, ColoursOnAColourMonitorAndGreyWithoutOne) {
  for (bool colourMonitor : {true, false}) {
    SCOPED_TRACE(colourMonitor);
    ctx.state.colourMonitor = colourMonitor;
    console.setColour(colourMonitor ? 3 : 7, 0);  // as the main menu leaves it
    // Row 10 is n = 10, A4, so A is the right answer.
    console.reseed(seedFor(clefs[0], 10));
    // The round is kept from one pass of the loop to the next, so the number is set back for the
    // second.
    ctx.state.round.questionNumber = 0;
    host.keys("A");
    host.keyAfter(1, key('A'));
    host.keyAfter(1, enter());
    runTrebleQuestion(ctx);
    const platform::Screen& screen = host.shown;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const platform::Cell& cell = screen.at(row, column);
        // A blank shows no foreground, so its colour is left open.
        if (cell.code == ' ') continue;
        int expected = 7;
        if (colourMonitor) {
          // Asked before the staff, because row 10 also lies within rows 1 to 19.
          if (row == 10 && column >= 48 && column <= 50) {
            expected = 4;  // the note head
          } else if (row <= 19) {
            expected = 2;  // the staff
          } else {
            expected = 3;  // the prompt and the feedback
          }
        }
        ASSERT_EQ(cell.colour.foreground, expected) << "row " << row << " column " << column;
      }
    }
    // Nineteen characters, up to the quote before the letter. This also shows that the feedback
    // was on the screen when its colours were checked.
    EXPECT_EQ(textAt(screen, 21, 40, 19), "YES!  THE NOTE IS '");
  }
}

// Runs the quiz next to a second console with the same seed, which predicts each pick. The seed is
// fixed, so the 300 picks are the same on every run and the count of rows at the end does not
// depend on luck.
TEST_F(ClefQuizTest, EveryPositionComesUpWithItsLetter) {
  for (const Clef& clef : clefs) {
    SCOPED_TRACE(clef.name);
    console.reseed(1234.5F);
    platform::Console twin{host};
    twin.reseed(1234.5F);
    std::set<int> rows;
    // Q at every wait ends each question as soon as it is drawn, and the drawn screen stays to be
    // read.
    host.responder = [](std::optional<double>) { return key('Q'); };
    for (int question = 0; question < 300; ++question) {
      // Without this the count would pass 20 and the quiz would go to the results instead of
      // drawing a note.
      ctx.state.round.questionNumber = 0;
      const auto next = runClefQuestion(ctx, clef.picture, clef.notes, clef.noteHeadColumn, clef.profile);
      EXPECT_EQ(next.id, ScreenId::MainMenu);
      // One number per question keeps the twin in step. If the quiz came to draw a second one, the
      // two would drift apart and the row check below would fail.
      const int n = static_cast<int>(twin.random() * 19 + 1);
      const int row = static_cast<int>(ctx.state.round.noteRow);
      ASSERT_EQ(row, 20 - n);
      ASSERT_EQ(ctx.state.round.answer, letterOnRow(clef, row));
      ASSERT_EQ(textAt(host.shown, row, clef.noteHeadColumn, 3), "███");
      rows.insert(row);
    }
    // A set keeps each row once, so 19 entries mean that every position came up.
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(staffRows));
  }
}

// The row of the note head in the column where the clef draws it; 0 for none.
int noteHeadRow(const platform::Screen& screen, int column) {
  for (int row = 1; row <= staffRows; ++row) {
    // The clef pictures have no block this far right (the last is in column 26), so three blocks
    // here can only be the note head.
    if (textAt(screen, row, column, 3) == "███") return row;
  }
  return 0;
}

// Plays a full run through app::runScreen, as the program would, with a responder that sees only
// what a player sees and moves the clock itself. The score can then be worked out exactly.
TEST_F(ClefQuizTest, AWholeRunOfTwentyQuestionsEndsInTheClefsResults) {
  for (const Clef& clef : clefs) {
    SCOPED_TRACE(clef.name);
    ctx.state.round = flow::QuizRound{};
    console.reseed(77);
    // The host keeps the tones of the first clef's run, so only the difference belongs to this
    // one.
    const std::size_t tonesBefore = host.tones().size();
    int drawn = 0;
    // A player that reads the note off the screen and answers it 1.5 s later; on question 5 it first
    // presses a wrong key after 0.5 s. Every wait without a timeout (the feedback) gets Enter.
    int asked = 0;
    host.responder = [&](std::optional<double> timeout) -> std::optional<Key> {
      // A run asks for a few keys per question; an engine that keeps polling ends the test, not hangs.
      if (++asked > 1000) throw testing::ScriptExhausted();
      if (!timeout) return enter();
      const int row = noteHeadRow(host.shown, clef.noteHeadColumn);
      // No head on the screen yet means there is nothing to answer, so the wait gets no key.
      if (row == 0) return std::nullopt;
      // Only while no try has been counted; the wrong key raises tries, and the next wait goes on
      // to the right answer.
      if (ctx.state.round.questionNumber == 5 && ctx.state.round.tries == 0) {
        host.setClock(host.now() + 0.5);
        return key('X');
      }
      // After the 0.5 s of the wrong key, 1.0 s more makes 1.5 s again, so question 5 differs from
      // the others in its wrong key and not in its time.
      host.setClock(host.now() + (ctx.state.round.tries > 0 ? 1.0 : 1.5));
      return Key::character(static_cast<std::uint8_t>(letterOnRow(clef, row)[0]));
    };
    flow::Next next{clef.screen};
    while (next.id == clef.screen) {
      next = app::runScreen(next, ctx);
      // Twenty questions lead back to the clef's screen; the call after them leads to the results
      // and is not counted.
      if (next.id == clef.screen) ++drawn;
    }
    EXPECT_EQ(drawn, 20);
    // That last call counts up as well before it finds the run over, hence 21.
    EXPECT_EQ(ctx.state.round.questionNumber, 21);
    EXPECT_EQ(next.id, ScreenId::Results);
    EXPECT_EQ(next.table, clef.table);
    // An answer after 1.5 s brings 3000 - 150 = 2850 points. Question 5 loses 500 more for the
    // wrong key and brings 2350, so the run makes 54150 + 2350 = 56500.
    EXPECT_FLOAT_EQ(ctx.state.round.score, 19 * 2850 + (3000 - 150 - 500));
    // The run has one wrong key, and one tone is expected.
    EXPECT_EQ(host.tones().size() - tonesBefore, 1U);
  }
}

TEST_F(ClefQuizTest, AfterTheTwentiethQuestionTheResultsFollowWithoutAPicture) {
  ctx.state.round.questionNumber = 20;
  ctx.state.round.score = 4321;
  // A mark on row 1, where the bass picture would have a ledger line: if anything were drawn or
  // cleared, it would be gone.
  console.print("left as it was");
  const flow::Next next = runBassQuestion(ctx);
  EXPECT_EQ(next.id, ScreenId::Results);
  EXPECT_EQ(next.table, flow::HighScoreTable::bass);
  EXPECT_EQ(ctx.state.round.score, 4321);
  EXPECT_EQ(console.screen().rowText(1).substr(0, 14), "left as it was");
  // No key was waited for either; the results follow without a stop.
  EXPECT_TRUE(host.waits.empty());
}

// Quitting in the middle of a question must neither score it nor sound a tone, although two
// seconds have passed on its clock.
TEST_F(ClefQuizTest, QuitLeavesForTheMainMenuAtOnce) {
  ctx.state.round.score = 2900;
  ctx.state.round.questionNumber = 3;
  host.keyAfter(2, key('q'));
  const flow::Next next = runTrebleQuestion(ctx);
  EXPECT_EQ(next.id, ScreenId::MainMenu);
  EXPECT_EQ(ctx.state.round.score, 2900);
  // The question that was quit had already been counted, so 3 has become 4.
  EXPECT_EQ(ctx.state.round.questionNumber, 4);
  EXPECT_TRUE(host.sounds.empty());
  // The menu's key T starts the run at question 1 again.
  host.keys("T");
  EXPECT_EQ(app::runScreen(next, ctx).id, ScreenId::TrebleQuiz);
  // Zero and not 1, because the first question counts itself up when it runs.
  EXPECT_EQ(ctx.state.round.questionNumber, 0);
  EXPECT_EQ(ctx.state.round.score, 0);
}

}  // namespace
}  // namespace stavorix::quiz
