// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/score_screens.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "app/error_screen.h"
#include "app/program.h"
#include "platform/failure.h"
#include "support/fake_platform.h"
#include "support/screen_fixture.h"
#include "support/screen_text.h"

namespace stavorix::scores {
namespace {

using flow::Next;
using flow::ScreenId;
using platform::Key;
using testing::goldenScreen;

// A record as it stands in the file: name 25, score text 10, time-limit text 10.
std::string record(std::string name, std::string score, std::string limit) {
  // The resize calls pad a short field with blanks and cut a long one, so each result is exactly
  // 45 bytes long and table contents can be built by joining records. A 30-character name keeps
  // its first 25 characters.
  name.resize(25, ' ');
  score.resize(10, ' ');
  limit.resize(10, ' ');
  return name + score + limit;
}

// Braces here would make a string of two characters.
std::string blankRecords(int count) {
  // 45 is the 25 + 10 + 10 of record(), so ten blank records, the size of the full tables built
  // here, come to 450 spaces.
  return std::string(static_cast<std::size_t>(45 * count), ' ');  // NOLINT(modernize-return-braced-init-list)
}

// Loops over this array prepare and check the table files. A table left out of it would go
// unnoticed by the tests that expect the other tables to stay unchanged.
constexpr HighScoreTable allTables[] = {HighScoreTable::treble, HighScoreTable::bass,
                                        HighScoreTable::noteValue};

// Tests feed keys in one of two ways: host.keys() queues a fixed script, while play() installs a
// responder that also records what was on show. The fake platform asks the responder only when its
// script is empty, so keys queued with host.keys() are used up first.
struct ScoreScreenTest : testing::ScreenTest {
  // A player for longer runs: answers each wait with the next of its keys and keeps the screen shown
  // at every wait, with the number of files open then.
  std::deque<Key> playerKeys;
  // This and openAtWait grow together, one entry for each call of the responder, so equal indexes
  // belong to the same wait. play() clears neither of them; a test that plays more than once has
  // to clear screens itself before it looks at the screens of the next run.
  std::vector<platform::Screen> screens;
  std::vector<int> openAtWait;
  // Adds to the keys still queued and replaces the responder. The lambda holds the fixture's
  // address and reads the queue at each wait. Once the queue is empty it answers nothing, which
  // makes the fake platform throw ScriptExhausted if the wait has no timeout.
  void play(std::string_view keys) {
    for (const Key& key : testing::keysOf(keys)) playerKeys.push_back(key);
    host.responder = [this](std::optional<double>) -> std::optional<Key> {
      screens.push_back(host.shown);
      openAtWait.push_back(host.memoryFiles().openCount());
      // The screen and the open count are recorded before this check, so the wait that finds no
      // key left is in the lists as well.
      if (playerKeys.empty()) return std::nullopt;
      Key key = playerKeys.front();
      playerKeys.pop_front();
      return key;
    };
  }
  // Row 1 of each different screen the player saw, in order, blanks at the ends dropped.
  std::vector<std::string> titles() const {
    // Only neighbours are compared: a screen redrawn during typing gives one entry, but a menu
    // that comes back after another screen is listed again.
    std::vector<std::string> out;
    for (const platform::Screen& screen : screens) {
      std::string row = screen.rowText(1);
      // For a blank row the search gives npos, so this erase empties the string. The next search
      // gives npos again, npos + 1 wraps to 0, and the result is an empty title, which stays in
      // the list as "".
      row.erase(0, row.find_first_not_of(' '));
      row.erase(row.find_last_not_of(' ') + 1);
      if (out.empty() || out.back() != row) out.push_back(row);
    }
    return out;
  }
  // The program's loop from the given screen, failures through the error screen, until the main
  // menu's Q.
  void runFrom(Next next) {
    // The try block is inside the loop so that a failure ends one screen and not the whole run:
    // the error screen's answer becomes the next screen. A failure thrown by the error screen
    // itself would leave the loop and fail the test.
    while (next.id != ScreenId::Quit) {
      try {
        next = app::runScreen(next, ctx);
      } catch (const platform::PlatformError& failure) {
        next = app::showErrorScreen(ctx, failure);
      }
    }
  }

  static std::string path(HighScoreTable table) { return std::string(tableFileName(table)); }
  void writeFile(HighScoreTable table, const std::string& bytes) {
    host.writeFile(std::string(tableFileName(table)), bytes);
  }
  std::string fileBytes(HighScoreTable table) const {
    return host.readFile(std::string(tableFileName(table)));
  }
};

// For each row that shows something, the colours of its characters: "4", "23", ...
std::vector<std::string> rowColours(const platform::Screen& screen) {
  // Rows without a visible character are left out, so an index in the result is not a row number;
  // that is why each entry starts with its row. A row 3 written wholly in foreground 3 gives
  // "3:d".
  std::vector<std::string> rows;
  for (int row = 1; row <= platform::screenRows; ++row) {
    std::string colours;
    for (int column = 1; column <= platform::screenColumns; ++column) {
      const platform::Cell& cell = screen.at(row, column);
      // Foreground 0 becomes 'a', 2 becomes 'c' and 7 becomes 'h'. Blanks are skipped below
      // because their foreground cannot be seen, and each letter is added once, in order of first
      // appearance.
      const char digit = static_cast<char>('a' + cell.colour.foreground);
      if (cell.code != ' ' && colours.find(digit) == std::string::npos) colours += digit;
    }
    if (!colours.empty()) rows.push_back(std::to_string(row) + ":" + colours);
  }
  return rows;
}

// The score 0 lies below the stored 10 and gets no place, although eight records are still blank.
// No name is asked for, and the file must stay the same byte for byte.
TEST_F(ScoreScreenTest, AScoreThatDoesNotRankGoesStraightToTheLastPrompt) {
  const std::string table = record("ANNA", " 900", " 1000") + record("BEN", " 10", " 1000") + blankRecords(8);
  writeFile(HighScoreTable::bass, table);
  ctx.state.round.score = 0;
  // A rank left from earlier, so that the 0 expected below shows that the results screen sets it
  // even when the score does not rank.
  ctx.state.round.rank = 7;
  // Characters typed at the last prompt are echoed but do not answer it; only Enter does. The
  // check for pending keys at the end proves that all five keys were read.
  host.keys("junk\r");
  EXPECT_EQ(showResults(ctx, HighScoreTable::bass).id, ScreenId::MainMenu);
  EXPECT_EQ(host.shown.toString(), goldenScreen(R"(
YOUR SCORE IS:  0
Press ENTER to continue.junk
)"));
  EXPECT_EQ(ctx.state.round.rank, 0);
  EXPECT_EQ(fileBytes(HighScoreTable::bass), table);
  EXPECT_EQ(host.memoryFiles().openCount(), 0);
  EXPECT_EQ(host.pendingKeys(), 0U);
}

// A tie goes below the score already stored: -20 lands after TIE with -20 and before LOW with -21,
// at rank 3. The table keeps ten records, so the insertion pushes out the last one and seven
// blanks become six.
TEST_F(ScoreScreenTest, ARankedScoreTakesTheNameAndStoresItWithTheTimeLimit) {
  const std::string above = record("TOP", " 900", " 1000") + record("TIE", "-20", " 100");
  writeFile(HighScoreTable::noteValue, above + record("LOW", "-21", " 100") + blankRecords(7));
  console.setColour(2, 0);  // as the note-value quiz leaves it on a colour monitor
  ctx.state.round.score = -20;
  // 250.5 has an exact binary form, so the stored text is " 250.5" without rounding digits. The
  // leading blank stands where a minus sign would, as the score "-20" shows.
  ctx.state.timeLimit = 250.5F;
  // The first Enter ends the name, the second answers the last prompt.
  host.keys("Anna Lee\r\r");
  EXPECT_EQ(showResults(ctx, HighScoreTable::noteValue).id, ScreenId::MainMenu);
  EXPECT_EQ(host.shown.toString(), goldenScreen(R"(
YOUR SCORE IS: -20
Enter your name: Anna Lee
Press ENTER to continue.
)"));
  EXPECT_EQ(rowColours(host.shown), (std::vector<std::string>{"1:c", "2:c", "3:c"}));
  EXPECT_EQ(ctx.state.round.rank, 3);
  EXPECT_EQ(fileBytes(HighScoreTable::noteValue),
            above + record("Anna Lee", "-20", " 250.5") + record("LOW", "-21", " 100") + blankRecords(6));
  EXPECT_EQ(host.memoryFiles().openCount(), 0);
}

// The results screen sets no colour of its own, also on a colour monitor: it shows in the colour the
// quiz's last question ended in. Each quiz here runs its twentieth question (three wrong keys and the
// reveal's key), then its entry goes to the results.
TEST_F(ScoreScreenTest, TheResultsShowInTheColourTheQuizLeft) {
  // The expected colour is a foreground number. The first case tells the most: the screen starts
  // in 3 and must end in 2, so the colour can only come from the quiz that ran in between.
  const struct {
    const char* what;
    ScreenId quiz;
    bool colourMonitor;
    int colour;
  } cases[] = {
      {"note values, green", ScreenId::NoteValueQuiz, true, 2},
      {"treble, cyan", ScreenId::TrebleQuiz, true, 3},
      {"bass, cyan", ScreenId::BassQuiz, true, 3},
      {"note values, monochrome", ScreenId::NoteValueQuiz, false, 7},
      {"treble, monochrome", ScreenId::TrebleQuiz, false, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const HighScoreTable table : allTables) writeFile(table, blankRecords(10));
    ctx.state.colourMonitor = c.colourMonitor;
    console.setColour(c.colourMonitor ? 3 : 7, 0);  // as the main menu leaves it
    // A fresh round for each case, so that no score carries over into the -1500 expected below.
    ctx.state.round = {};
    // With 19 questions behind it, the first runScreen call plays the twentieth and returns the
    // quiz's own id; the second call finds the quiz complete and returns the results screen.
    ctx.state.round.questionNumber = 19;
    host.keys("123\r");
    ASSERT_EQ(app::runScreen({c.quiz}, ctx).id, c.quiz);
    const Next results = app::runScreen({c.quiz}, ctx);
    ASSERT_EQ(results.id, ScreenId::Results);
    host.keys("\r");  // -1500 does not rank
    EXPECT_EQ(app::runScreen(results, ctx).id, ScreenId::MainMenu);
    EXPECT_EQ(host.shown.rowText(1).substr(0, 21), "YOUR SCORE IS: -1500 ");
    const std::string colour(1, static_cast<char>('a' + c.colour));
    // Two rows only: the score and the last prompt. A score that ranked would add the name prompt
    // as a third row.
    EXPECT_EQ(rowColours(host.shown), (std::vector<std::string>{"1:" + colour, "2:" + colour}));
  }
}

TEST_F(ScoreScreenTest, TheNameIsStoredAsTypedBytesCutTo25AndALongOneWraps) {
  // The name prompt takes 17 columns of row 2. With 63 characters the row ends at column 80 and
  // the last prompt goes to row 3; with 64 the text reaches row 3 and the prompt goes to row 4.
  // The last case has 156 characters, 173 with the prompt, which fill rows 2 and 3 and part of row
  // 4, hence row 5.
  const struct {
    std::string typed;
    std::string stored;
    int promptRow;  // where "Press ENTER to continue." goes
  } cases[] = {
      {"", "", 3},
      {"M\x81ller \xe1", "M\x81ller \xe1", 3},
      {std::string(63, 'n'), std::string(25, 'n'), 3},  // fills row 2 to column 80 exactly
      {std::string(64, 'w'), std::string(25, 'w'), 4},
      {"abcdefghijklmnopqrstuvwxyz" + std::string(130, '.'), "abcdefghijklmnopqrstuvwxy", 5},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty table; otherwise the 850 of the case before would tie with
    // this one and push the new name to the second record.
    writeFile(HighScoreTable::treble, blankRecords(10));
    ctx.state.round.score = 850;
    host.keys(c.typed + "\r\r");
    showResults(ctx, HighScoreTable::treble);
    EXPECT_EQ(fileBytes(HighScoreTable::treble), record(c.stored, " 850", " 1000") + blankRecords(9))
        << c.typed;
    EXPECT_EQ(testing::textAt(host.shown, c.promptRow, 1, 24), "Press ENTER to continue.") << c.typed;
  }
}

// The table is not held while the name is typed: another program that stores a better score then
// keeps it, and the name goes in below it.
TEST_F(ScoreScreenTest, AScoreStoredByAnotherProgramWhileTheNameIsTypedIsKept) {
  const std::string before =
      record("ONE", " 900", " 1000") + record("TWO", " 800", " 1000") + blankRecords(8);
  writeFile(HighScoreTable::bass, before);
  ctx.state.round.score = 850;
  // The other program must write only once. Writing the same bytes again at a later wait could
  // wipe out the record that has just been stored for "Me".
  bool otherStored = false;
  std::vector<int> openWhileNaming;
  std::deque<Key> typed;
  for (const Key& key : testing::keysOf("Me\r\r")) typed.push_back(key);
  // play() is not used here because the file has to change while the name prompt is waiting. The
  // lambda refers to local variables, so it may be called only while this test body runs, as it is
  // by showResults below.
  host.responder = [&](std::optional<double>) -> std::optional<Key> {
    openWhileNaming.push_back(host.memoryFiles().openCount());
    if (!otherStored) {
      // At the name prompt, the other program's score of 870 lands at rank 2.
      writeFile(HighScoreTable::bass, record("ONE", " 900", " 1000") + record("OTHER", " 870", " 1000") +
                                          record("TWO", " 800", " 1000") + blankRecords(7));
      otherStored = true;
    }
    if (typed.empty()) return std::nullopt;
    const Key key = typed.front();
    typed.pop_front();
    return key;
  };
  showResults(ctx, HighScoreTable::bass);
  EXPECT_EQ(testing::textAt(host.shown, 2, 1, 19), "Enter your name: Me");
  // The rank is not worked out again for the display: 850 was second when the score was shown,
  // though its record ends up third, below 900 and 870.
  EXPECT_EQ(ctx.state.round.rank, 2) << "the rank found when the score was shown";
  EXPECT_EQ(fileBytes(HighScoreTable::bass),
            record("ONE", " 900", " 1000") + record("OTHER", " 870", " 1000") +
                record("Me", " 850", " 1000") + record("TWO", " 800", " 1000") + blankRecords(6));
  // Compares with as many zeros as there were waits, so no table file may be open at any of them,
  // however many waits the screen makes.
  EXPECT_EQ(openWhileNaming, std::vector<int>(openWhileNaming.size(), 0));
}

TEST_F(ScoreScreenTest, AnInterruptedNameEntryLeavesTheTableAsItWas) {
  const std::string table = record("ONE", " 900", " 1000") + record("TWO", " 800", " 1000") + blankRecords(8);
  writeFile(HighScoreTable::bass, table);
  ctx.state.round.score = 850;
  // There is no Enter in the script and no responder, so the wait after the last character throws
  // ScriptExhausted out of showResults.
  host.keys("Half a na");  // then the program is ended while the name is typed
  EXPECT_THROW(showResults(ctx, HighScoreTable::bass), testing::ScriptExhausted);
  // The exception passes through the results screen, so this also shows that no file handle is
  // left open on that way out.
  EXPECT_EQ(host.memoryFiles().openCount(), 0);
  EXPECT_EQ(fileBytes(HighScoreTable::bass), table);
}

// Ten records with known, non-blank content. Despite its name it is written to all three tables,
// so that a table cleared or changed by mistake differs from it.
const std::string trebleFile =
    record("Anna Lee", " 850", " 1000") + record("Ben", "-20", " 250.5") + blankRecords(8);

TEST_F(ScoreScreenTest, ThePagesShowEveryTableAsStoredAndWaitForAKeyEach) {
  writeFile(HighScoreTable::treble, trebleFile);
  writeFile(HighScoreTable::bass, blankRecords(10));
  // Bytes that a terminal would take as commands are shown as their glyphs; a short file reads blank.
  writeFile(HighScoreTable::noteValue, record("\x1b[2J\a\r\n", "\x1b]0;x\x07",
                                              "\x9b"
                                              "31m"));
  // One key for each page, none of them Enter: any of these keys moves on to the next page.
  play("xyz");
  EXPECT_EQ(showHighScores(ctx).id, ScreenId::MainMenu);
  // Three waits mean three pages; the assertion also guards the indexes used below.
  ASSERT_EQ(screens.size(), 3U);
  EXPECT_EQ(screens[0].toString(), goldenScreen(R"(
                                  HIGH SCORES
TREBLE CLEF SCORES:
 850       Anna Lee                   AT  1000
-20        Ben                        AT  250.5
                                      AT
                                      AT
                                      AT
                                      AT
                                      AT
                                      AT
                                      AT
                                      AT







                            PRESS ENTER TO CONTINUE
)"));
  EXPECT_EQ(screens[1].toString(), goldenScreen(R"(

BASS CLEF SCORES:
                                      AT
                                      AT
                                      AT
                                      AT
                                      AT
                                      AT
                                      AT
                                      AT
                                      AT
                                      AT







                            PRESS ENTER TO CONTINUE
)"));
  EXPECT_EQ(screens[2].rowText(2).substr(0, 17), "ALTERNATE SCORES:");
  // The literal is split after \x9b because a hex escape takes in all hex digits that follow it,
  // and "31" would become part of the same character.
  const std::string line = record("\x1b[2J\a\r\n", "\x1b]0;x\x07",
                                  "\x9b"
                                  "31m");
  // A shown line has the score (10), a blank, the name (25), "  AT " (5) and the time limit (10):
  // 51 columns. Cell codes are compared one by one, so a control byte that was acted on instead of
  // drawn would show up at its column.
  for (int column = 1; column <= 51; ++column) {
    const std::string shownOrder =
        line.substr(25, 10) + " " + line.substr(0, 25) + "  AT " + line.substr(35, 10);
    EXPECT_EQ(screens[2].at(3, column).code,
              static_cast<std::uint8_t>(shownOrder[static_cast<std::size_t>(column - 1)]))
        << "column " << column;
  }
  // The file holds only one record, so row 4 stands for a missing one: its fields are blank, but
  // the fixed "AT" is still drawn, at column 10 + 1 + 25 + 3 = 39.
  EXPECT_EQ(testing::textAt(screens[2], 4, 39, 2), "AT");
  EXPECT_EQ(screens[2].rowText(20).substr(28, 23), "PRESS ENTER TO CONTINUE");
  // No table is held open across a wait.
  EXPECT_EQ(openAtWait, (std::vector<int>{0, 0, 0}));
}

TEST_F(ScoreScreenTest, ThePagesSetColoursOnlyOnAColourMonitor) {
  for (const HighScoreTable table : allTables) writeFile(table, trebleFile);
  // Colours as letters: a is 0, c is 2, d is 3, e is 4.
  const std::vector<std::string> tableRows = {"3:d", "4:d", "5:d",  "6:d",  "7:d",
                                              "8:d", "9:d", "10:d", "11:d", "12:d"};
  // Only the first page has the heading in row 1 and the title in colour 2. The later pages start
  // with the title in row 2, in the same colour 3 as the records. Blank records are listed too,
  // because "AT" is visible in each of their rows.
  std::vector<std::string> page1 = {"1:e", "2:c"};
  page1.insert(page1.end(), tableRows.begin(), tableRows.end());
  page1.emplace_back("20:d");
  std::vector<std::string> laterPage = {"2:d"};
  laterPage.insert(laterPage.end(), tableRows.begin(), tableRows.end());
  laterPage.emplace_back("20:d");

  ctx.state.colourMonitor = true;
  // Starts in 7, which would show as 'h'. That letter is in none of the expected lists, so each
  // visible row must have been given its colour by the pages.
  console.setColour(7, 0);
  play("xyz");
  showHighScores(ctx);
  ASSERT_EQ(screens.size(), 3U);
  EXPECT_EQ(rowColours(screens[0]), page1);
  EXPECT_EQ(rowColours(screens[1]), laterPage);
  EXPECT_EQ(rowColours(screens[2]), laterPage);

  // Without a colour monitor the pages keep the colour in force, whatever it is.
  ctx.state.colourMonitor = false;
  // 5 is none of the colours the pages use on a colour monitor (2, 3 and 4), so a colour set by
  // mistake would show up as a letter other than 'f'.
  console.setColour(5, 0);
  screens.clear();
  play("xyz");
  showHighScores(ctx);
  ASSERT_EQ(screens.size(), 3U);
  for (const auto& screen : screens) {
    // Drops the row number and keeps ":f", so a row in which a second colour appears fails as
    // well.
    for (const std::string& row : rowColours(screen)) EXPECT_EQ(row.substr(row.find(':')), ":f");
  }
}

TEST_F(ScoreScreenTest, TheClearMenuClearsTheChosenTableOnly) {
  const std::string menu = goldenScreen(R"(
T-Clear TREBLE   B-Clear Bass   A-Clear alternate   M-Main Menu
)");
  // Choices work in either case, and each key that is no choice costs one beep: in "x1 \rq!t" the
  // six keys before t beep, Enter and the blank among them. An empty `cleared` means that the menu
  // is left without touching a table.
  const struct {
    std::string keys;
    std::optional<HighScoreTable> cleared;
    int beeps;
  } cases[] = {
      {"T", HighScoreTable::treble, 0},
      {"b", HighScoreTable::bass, 0},
      {"a", HighScoreTable::noteValue, 0},
      {"M", std::nullopt, 0},
      {"m", std::nullopt, 0},
      {"x1 \rq!t", HighScoreTable::treble, 6},
      // A character beyond ASCII is no choice: ö (148) would fold to t.
      {"\x94m", std::nullopt, 1},
  };
  for (const auto& c : cases) {
    for (const HighScoreTable table : allTables) writeFile(table, trebleFile);
    console.setColour(3, 0);
    // The fake platform's list of sounds runs on through all cases, so beeps are counted as a
    // difference.
    const int beepsBefore = host.beepCount();
    host.keys(c.keys);
    EXPECT_EQ(runClearMenu(ctx).id, ScreenId::MainMenu) << c.keys;
    EXPECT_EQ(host.beepCount() - beepsBefore, c.beeps) << c.keys;
    EXPECT_EQ(host.shown.toString(), menu) << c.keys;
    EXPECT_EQ(host.shown.rowText(1).substr(0, 64),
              "T-Clear TREBLE   B-Clear Bass   A-Clear alternate   M-Main Menu ");
    // Still the colour set before the menu ran: the menu sets none of its own.
    EXPECT_EQ(host.shown.at(1, 1).colour.foreground, 3);
    for (const HighScoreTable table : allTables) {
      // An empty optional is equal to no table, so for M and m all three files are expected
      // unchanged.
      EXPECT_EQ(fileBytes(table), c.cleared == table ? blankRecords(10) : trebleFile)
          << c.keys << " " << tableFileName(table);
    }
  }
  // A key without a character beeps too.
  host.key(Key::extended(platform::keys::scanUp));
  // The menu has to pass over the extended key before it and then take this one; the empty key
  // queue afterwards shows that both were read.
  host.keys("m");
  runClearMenu(ctx);
  EXPECT_EQ(host.pendingKeys(), 0U);
}

// In a shared directory of someone else's, T, B and A are refused with one beep and a line under the
// menu that stays until the next key; that key is the menu's as ever.
TEST_F(ScoreScreenTest, InAClassDirectoryOnlyItsOwnerClears) {
  const std::string menu = goldenScreen(R"(
T-Clear TREBLE   B-Clear Bass   A-Clear alternate   M-Main Menu
)");
  const std::string refused = goldenScreen(R"(
T-Clear TREBLE   B-Clear Bass   A-Clear alternate   M-Main Menu

Only the owner of this class directory can clear its tables.
)");
  host.memoryFiles().clearingAllowed = false;
  const struct {
    std::string keys;
    int beeps;
    // The screen at each wait for a key, from the first.
    std::vector<std::string> atWaits;
  } cases[] = {
      {"tm", 1, {menu, refused}},
      {"Bm", 1, {menu, refused}},
      {"aM", 1, {menu, refused}},
      // A refusal again, then a key that is no choice: the menu is drawn anew, without the line.
      {"tbxm", 3, {menu, refused, refused, menu}},
  };
  for (const auto& c : cases) {
    for (const HighScoreTable table : allTables) writeFile(table, trebleFile);
    screens.clear();
    play(c.keys);
    const int beepsBefore = host.beepCount();
    EXPECT_EQ(runClearMenu(ctx).id, ScreenId::MainMenu) << c.keys;
    EXPECT_EQ(host.beepCount() - beepsBefore, c.beeps) << c.keys;
    std::vector<std::string> atWaits;
    for (const platform::Screen& screen : screens) atWaits.push_back(screen.toString());
    EXPECT_EQ(atWaits, c.atWaits) << c.keys;
    for (const HighScoreTable table : allTables) EXPECT_EQ(fileBytes(table), trebleFile) << c.keys;
    EXPECT_EQ(host.memoryFiles().updates, 0) << c.keys;
  }
}

TEST_F(ScoreScreenTest, TheStartUpCheckWritesTheTablesBeforeTheMenuShows) {
  std::vector<std::string> atMenu;
  play("q");
  // Keeps a copy of the responder that play() installed, because the next statement replaces it.
  // The new one reads the files first and then passes the wait on to the copy.
  const auto answer = host.responder;
  host.responder = [&](std::optional<double> timeout) {
    for (const HighScoreTable table : allTables) atMenu.push_back(fileBytes(table));
    return answer(timeout);
  };
  runFrom({ScreenId::ProbeTables});
  EXPECT_EQ(titles(), (std::vector<std::string>{"STAVorix MAIN MENU"}));
  // Three entries are the files read at a single wait, the one at the main menu. The test writes
  // no table beforehand, so the ten blank records in each come from the start-up check.
  EXPECT_EQ(atMenu, std::vector<std::string>(3, blankRecords(10)));
}

TEST_F(ScoreScreenTest, TheMainMenuLeadsToThePagesAndTheClearMenu) {
  for (const HighScoreTable table : allTables) writeFile(table, trebleFile);
  // h opens the pages, then 1, 2 and the blank each answer one page; c opens the clear menu, b
  // clears the bass table and returns to the main menu, and q ends the run.
  play("h12 cbq");
  runFrom({ScreenId::MainMenu});
  // Pages two and three both have an empty first row, so titles() merges them into the single "".
  EXPECT_EQ(titles(),
            (std::vector<std::string>{"STAVorix MAIN MENU", "HIGH SCORES", "", "STAVorix MAIN MENU",
                                      "T-Clear TREBLE   B-Clear Bass   A-Clear alternate   M-Main Menu",
                                      "STAVorix MAIN MENU"}));
  EXPECT_EQ(fileBytes(HighScoreTable::bass), blankRecords(10));
  EXPECT_EQ(fileBytes(HighScoreTable::treble), trebleFile);
}

// Refusals of the system while a table is stored, cleared or shown: a directory in the file's place,
// and a disk that is full.
TEST_F(ScoreScreenTest, ATableThatCannotBeUsedShowsTheErrorScreenThenTheMenuWithStateKept) {
  using Kind = testing::MemoryFileSystem::Kind;
  const auto directory = [this](HighScoreTable t) { host.memoryFiles().setKind(path(t), Kind::directory); };
  // The content is written while the file is still an ordinary one and the kind is set afterwards,
  // so the table can be read and the refusal comes when the screen stores something.
  const auto fullDisk = [this](HighScoreTable t) {
    writeFile(t, trebleFile);
    host.memoryFiles().setKind(path(t), Kind::full);
  };
  // The titles show when each failure strikes. On a full disk the score and the name prompt still
  // appear, since only the storing fails; with a directory in the file's place the error comes
  // before the score is shown, so no name is typed. In all cases x answers the error screen and q
  // leaves the main menu.
  const struct {
    const char* what;
    Next start;
    HighScoreTable broken;
    bool asDirectory;
    std::string keys;
    std::vector<std::string> titles;
  } cases[] = {
      {"storing a score on a full disk",
       {ScreenId::Results, HighScoreTable::treble},
       HighScoreTable::treble,
       false,
       "Zed\rxq",
       {"YOUR SCORE IS:  4000", "Error 3  has occurred in 3 .", "STAVorix MAIN MENU"}},
      {"storing a score in a directory",
       {ScreenId::Results, HighScoreTable::bass},
       HighScoreTable::bass,
       true,
       "xq",
       {"Error 5  has occurred in 1 .", "STAVorix MAIN MENU"}},
      {"clearing on a full disk",
       {ScreenId::ClearMenu},
       HighScoreTable::bass,
       false,
       "bxq",
       {"T-Clear TREBLE   B-Clear Bass   A-Clear alternate   M-Main Menu", "Error 3  has occurred in 3 .",
        "STAVorix MAIN MENU"}},
      {"clearing a directory",
       {ScreenId::ClearMenu},
       HighScoreTable::noteValue,
       true,
       "Axq",
       {"T-Clear TREBLE   B-Clear Bass   A-Clear alternate   M-Main Menu", "Error 5  has occurred in 1 .",
        "STAVorix MAIN MENU"}},
      {"showing a directory",
       {ScreenId::HighScores},
       HighScoreTable::bass,
       true,
       " xq",
       {"HIGH SCORES", "Error 5  has occurred in 1 .", "STAVorix MAIN MENU"}},
      {"the start-up check meeting a directory",
       {ScreenId::ProbeTables},
       HighScoreTable::treble,
       true,
       "xq",
       {"Error 5  has occurred in 1 .", "STAVorix MAIN MENU"}},
  };
  for (const auto& c : cases) {
    for (const HighScoreTable table : allTables) {
      // Takes away what the case before left at this path, such as a directory, before the file is
      // set up anew.
      host.memoryFiles().remove(path(table));
      if (table == c.broken) {
        c.asDirectory ? directory(table) : fullDisk(table);
      } else {
        writeFile(table, trebleFile);
      }
    }
    ctx.state.colourMonitor = true;
    ctx.state.timeLimit = 250.5F;
    // Better than the 850 at the top of trebleFile, so the score ranks and the results screen has
    // to store it.
    ctx.state.round.score = 4000;
    screens.clear();
    play(c.keys);
    runFrom(c.start);
    EXPECT_EQ(titles(), c.titles) << c.what;
    // Leftover keys would mean that a screen waited fewer times than expected, and they would also
    // run into the next case.
    EXPECT_TRUE(playerKeys.empty()) << c.what;
    EXPECT_TRUE(ctx.state.colourMonitor) << c.what;
    EXPECT_EQ(ctx.state.timeLimit, 250.5F) << c.what;
    EXPECT_EQ(host.memoryFiles().openCount(), 0) << c.what;
    for (const HighScoreTable table : allTables) {
      if (table != c.broken) {
        EXPECT_EQ(fileBytes(table), trebleFile) << c.what << " " << tableFileName(table);
      }
    }
    // The next table operation opens its file normally.
    const HighScoreTable other =
        c.broken == HighScoreTable::treble ? HighScoreTable::bass : HighScoreTable::treble;
    // Called directly, outside runFrom, so a failure here is not turned into an error screen but
    // fails the test. The table is chosen to differ from the broken one.
    clearTable(host.files(), other);
    EXPECT_EQ(fileBytes(other), blankRecords(10)) << c.what;
  }
}

// A table the player may read but not write: a score that ranks is refused before the name is asked
// for, with the table as it was; one that does not rank never needs the table written.
TEST_F(ScoreScreenTest, AWriteProtectedTableIsRefusedBeforeTheName) {
  const std::string table = record("ANNA", " 900", " 1000") + blankRecords(9);
  for (const HighScoreTable t : allTables) writeFile(t, table);
  host.memoryFiles().setKind(path(HighScoreTable::treble), testing::MemoryFileSystem::Kind::readOnly);
  const struct {
    float score;
    std::vector<std::string> titles;
  } cases[] = {
      {4000, {"Error 2  has occurred in 3 .", "STAVorix MAIN MENU"}},
      {0, {"YOUR SCORE IS:  0", "STAVorix MAIN MENU"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    ctx.state.round.score = c.score;
    screens.clear();
    play("\rq");
    runFrom({ScreenId::Results, HighScoreTable::treble});
    EXPECT_EQ(titles(), c.titles);
    for (const platform::Screen& screen : screens) {
      EXPECT_EQ(screen.toString().find("Enter your name"), std::string::npos);
    }
    EXPECT_EQ(fileBytes(HighScoreTable::treble), table);
    EXPECT_EQ(host.memoryFiles().openCount(), 0);
  }
}

}  // namespace
}  // namespace stavorix::scores
