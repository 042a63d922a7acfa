// SPDX-License-Identifier: GPL-3.0-or-later
// Programs sharing one score table, as two students with -d on one class directory, or one student
// in two terminals: every score stored is kept, a table cleared meanwhile is cleared, and a program
// that another keeps out of the table for too long says so on the error screen and on stderr.

#include <gtest/gtest.h>

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "quiz_player.h"
#include "score_records.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/temp_dir.h"
#include "terminal_session.h"

namespace stavorix::e2e {
namespace {

namespace fs = std::filesystem;

// The program with its files in the shared directory, its stderr in stderr.log of its own.
TerminalSession::Options inDirectory(const fs::path& data) {
  TerminalSession::Options options;
  options.script = R"(sh -c 'echo $$ > "$STAVORIX_PID_FILE"; exec "$STAVORIX" -d ")" + data.string() +
                   R"(" 2>stderr.log')";
  return options;
}

std::string nameOf(const std::string& table, int rank) {
  std::string name = table.substr(static_cast<std::size_t>(rank - 1) * recordLength, 25);
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

float scoreOf(const std::string& table, int rank) {
  return std::stof(table.substr(static_cast<std::size_t>(rank - 1) * recordLength + 25, 10));
}

void toNamePrompt(TerminalSession& session) {
  ASSERT_TRUE(session.waitForText("Enter monitor type")) << session.screenText();
  session.sendKeys("m");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
  ASSERT_NO_FATAL_FAILURE(playTrebleRun(session));
  ASSERT_TRUE(session.waitForText("Enter your name:")) << session.screenText();
}

void storeName(TerminalSession& session, const std::string& name) {
  session.sendKeys(name);
  ASSERT_TRUE(session.waitForText("Enter your name: " + name)) << session.screenText();
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForText("Press ENTER to continue.")) << session.screenText();
  EXPECT_EQ(session.screenText().find("has occurred"), std::string::npos) << session.screenText();
}

struct SharedTable : ::testing::Test {
  testing::TempDir data{"stavorix-class-"};
  fs::path table = data.path() / "HIGHTREB.DAT";

  void SetUp() override {
    if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
    testing::writeWholeFile(table, scoredTable());
    testing::writeWholeFile(data.path() / "HIGHBASS.DAT", std::string(450, ' '));
    testing::writeWholeFile(data.path() / "HIGHALT.DAT", std::string(450, ' '));
  }
};

// Both reach the name prompt on the same table before either stores: both scores are kept, in score
// order, with every record above them, and the cut falls below.
TEST_F(SharedTable, TwoProgramsStoringInTurnKeepBothScores) {
  TerminalSession first(inDirectory(data.path()));
  TerminalSession second(inDirectory(data.path()));
  ASSERT_NO_FATAL_FAILURE(toNamePrompt(first));
  ASSERT_NO_FATAL_FAILURE(toNamePrompt(second));
  ASSERT_NO_FATAL_FAILURE(storeName(first, "Ann"));
  ASSERT_NO_FATAL_FAILURE(storeName(second, "Bob"));

  const std::string after = testing::readWholeFile(table);
  const std::string before = scoredTable();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, 5 * recordLength), before.substr(0, 5 * recordLength)) << after;
  std::vector<std::string> names = {nameOf(after, 6), nameOf(after, 7)};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bob"})) << after;
  EXPECT_GE(scoreOf(after, 6), scoreOf(after, 7));
  EXPECT_EQ(after.substr(7 * recordLength), before.substr(5 * recordLength, 3 * recordLength) + tableTail);
}

// The table is cleared by another program while the name is typed: the score goes on top of the
// cleared table.
TEST_F(SharedTable, ATableClearedWhileTheNameIsTypedTakesTheScoreFirst) {
  TerminalSession storing(inDirectory(data.path()));
  TerminalSession clearing(inDirectory(data.path()));
  ASSERT_NO_FATAL_FAILURE(toNamePrompt(storing));
  ASSERT_TRUE(clearing.waitForText("Enter monitor type")) << clearing.screenText();
  clearing.sendKeys("m");
  ASSERT_TRUE(clearing.waitForText("MAIN MENU")) << clearing.screenText();
  clearing.sendKeys("c");
  ASSERT_TRUE(clearing.waitForText("T-Clear TREBLE")) << clearing.screenText();
  clearing.sendKeys("t");
  ASSERT_TRUE(clearing.waitForText("MAIN MENU")) << clearing.screenText();
  ASSERT_EQ(testing::readWholeFile(table), std::string(450, ' ') + tableTail);

  ASSERT_NO_FATAL_FAILURE(storeName(storing, "Ann"));
  const std::string after = testing::readWholeFile(table);
  EXPECT_EQ(nameOf(after, 1), "Ann");
  EXPECT_EQ(after.substr(recordLength), std::string(9 * recordLength, ' ') + tableTail);
}

// Another program holds the table locked for longer than the program waits: the error screen, the
// table as it was, and once the program ends, a line on stderr that says what failed.
TEST_F(SharedTable, ATableLockedForTooLongGivesTheErrorScreen) {
  TerminalSession::Options options = inDirectory(data.path());
  // Given up after half a second, not the full wait.
  options.environment = {{"STAVORIX_TEST_LOCK_WAIT", "0.5"}};
  TerminalSession session(options);
  ASSERT_NO_FATAL_FAILURE(toNamePrompt(session));
  const fs::path ready = data.path() / "locked";
  const pid_t holder = testing::startChild({STAVORIX_LOCK_HOLDER, table.string(), ready.string()});
  for (int tries = 0; !fs::exists(ready) && tries < 3000; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(ready)) << "the helper took no lock";
  fs::remove(ready);
  session.sendKeys("Ann");
  ASSERT_TRUE(session.waitForText("Enter your name: Ann")) << session.screenText();
  session.sendKey("Enter");
  // The wait is half a second; the bound here is only generous.
  ASSERT_TRUE(session.waitForText("Error 10  has occurred in 3 .", std::chrono::seconds(60)))
      << session.screenText();
  testing::stopChild(holder);
  EXPECT_EQ(testing::readWholeFile(table), scoredTable());

  session.sendKeys("x");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
  session.sendKeys("q");
  ASSERT_TRUE(session.waitForText("Press ENTER to conclude program")) << session.screenText();
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForExit()) << session.screenText();
  EXPECT_EQ(session.exitStatus(), 0);
  EXPECT_EQ(session.readFile("stderr.log"),
            "stavorix: " + table.string() + ": locking: another program kept the table locked\n");
}

}  // namespace
}  // namespace stavorix::e2e
