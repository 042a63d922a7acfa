// SPDX-License-Identifier: GPL-3.0-or-later
// The score files through the real program in a real terminal: the start-up check with each table
// missing or broken, tables that can only be read, bytes of a file that would be commands to a
// terminal drawn as glyphs, and the program ended in the middle of storing a score leaving every file
// complete.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "quiz_player.h"
#include "support/program_session.h"
#include "terminal_session.h"

namespace stavorix::e2e {
namespace {

const std::string blankTable(450, ' ');

// Starts the program in a directory that already holds the three score files: the treble one as
// given, the others blank.
TerminalSession::Options withTrebleTable(const std::string& printfFormat) {
  TerminalSession::Options options;
  options.script = "printf '" + printfFormat + "' > HIGHTREB.DAT\n" +
                   "printf '%450s' '' > HIGHBASS.DAT\n"
                   "printf '%450s' '' > HIGHALT.DAT\n"
                   "sh -c 'echo $$ > \"$STAVORIX_PID_FILE\"; exec \"$STAVORIX\"'";
  return options;
}

namespace fs = std::filesystem;

constexpr const char* tableFiles[] = {"HIGHTREB.DAT", "HIGHBASS.DAT", "HIGHALT.DAT"};
constexpr const char* pageHeadings[] = {"TREBLE CLEF SCORES:", "BASS CLEF SCORES:", "ALTERNATE SCORES:"};

// Ten records of scores and names that tell the tables apart, and bytes past the tenth.
std::string scoresOf(int table) {
  std::string bytes;
  for (int rank = 1; rank <= 10; ++rank) {
    std::string record = "T" + std::to_string(table) + "R" + std::to_string(rank);
    record.resize(25, ' ');
    std::string score = " " + std::to_string(1000 * (11 - rank) + table);
    score.resize(10, ' ');
    bytes += record + score + " 1000     ";
  }
  return bytes + "tail " + std::to_string(table);
}

// What the start-up check meets, what it shows, and what shows when the table is used afterwards.
// The fields in the order a case reads, padding or not.
struct StartupCase {  // NOLINT(clang-analyzer-optin.performance.Padding)
  const char* what;
  int table;               // 0 to 2: the table that is missing or broken
  std::string setup;       // sh commands run in the program's directory, the three tables there
  fs::file_type type;      // what stands in the table's place afterwards
  bool asNobody;           // run as a user that permission bits stop, not as root
  std::string atStart;     // the error screen's first row after the title, empty for none
  std::string onPage;      // the same when the table's page is shown
  std::string onClearing;  // the same when the table is cleared
};

// A table removed; "$T" in a setup is the file name of the case's table.
const std::string removed = "rm \"$T\"; ";
const std::string errorOpening5 = "Error 5  has occurred in 1 .";

const StartupCase startupCases[] = {
    {"treble missing", 0, removed, fs::file_type::regular, false, "", "", ""},
    {"bass missing", 1, removed, fs::file_type::regular, false, "", "", ""},
    {"alternate missing", 2, removed, fs::file_type::regular, false, "", "", ""},
    {"bass a directory", 1, removed + "mkdir \"$T\"", fs::file_type::directory, false, errorOpening5,
     errorOpening5, errorOpening5},
    {"alternate a FIFO", 2, removed + "mkfifo \"$T\"", fs::file_type::fifo, false, errorOpening5,
     errorOpening5, errorOpening5},
    {"treble unreadable", 0, "chmod 000 \"$T\"", fs::file_type::regular, true, "Error 2  has occurred in 1 .",
     "Error 2  has occurred in 1 .", "Error 2  has occurred in 1 ."},
    {"treble a dangling link", 0, removed + "ln -s gone/HIGHTREB.DAT \"$T\"", fs::file_type::symlink, false,
     "Error 1  has occurred in 1 .", "Error 1  has occurred in 1 .", "Error 1  has occurred in 1 ."},
    // A device reads, and is never written.
    {"bass a link to /dev/full", 1, removed + "ln -s /dev/full \"$T\"", fs::file_type::symlink, false, "", "",
     "Error 5  has occurred in 3 ."},
    {"alternate a link to /dev/null", 2, removed + "ln -s /dev/null \"$T\"", fs::file_type::symlink, false,
     "", "", "Error 5  has occurred in 3 ."},
    // Only reading is asked for where nothing is written.
    {"everything read-only", 0, "chmod 444 HIGH*.DAT; chmod 555 .", fs::file_type::regular, true, "", "",
     "Error 2  has occurred in 3 ."},
    {"alternate missing in a read-only directory", 2, removed + "chmod 555 .", fs::file_type::not_found, true,
     "Error 2  has occurred in 3 .", "", "Error 2  has occurred in 3 ."},
    // A table that may be written in a directory that may not: written in place.
    {"bass writable in a read-only directory", 1, "chown nobody \"$T\"; chmod 555 .", fs::file_type::regular,
     true, "", "", ""},
};

TerminalSession::Options startupScript(const StartupCase& c) {
  TerminalSession::Options options;
  for (int table = 0; table < 3; ++table) {
    options.script += "printf '%s' '" + scoresOf(table) + "' > " + tableFiles[table] + "\n";
  }
  options.script += std::string("T=") + tableFiles[c.table] + "\n" + c.setup + "\n";
  // The process id is written as root; the program then runs as nobody when asked.
  const std::string run =
      c.asNobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups \"$STAVORIX\"" : "\"$STAVORIX\"";
  options.script += "sh -c 'echo $$ > \"$STAVORIX_PID_FILE\"; exec " + run + "'";
  return options;
}

// Goes on from an error screen, when one is expected, to the main menu.
void expectErrorThenMenu(TerminalSession& session, const std::string& error) {
  if (!error.empty()) {
    ASSERT_TRUE(session.waitForText(error)) << session.screenText();
    ASSERT_EQ(session.screenLines().at(0), error);
    session.sendKeys("x");
  }
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
  ASSERT_EQ(session.screenText().find("has occurred"), std::string::npos) << session.screenText();
}

void runStartupCase(const StartupCase& c) {
  TerminalSession session(startupScript(c));
  ASSERT_TRUE(session.waitForText(testing::titlePrompt)) << session.screenText();
  session.sendKeys("m");
  ASSERT_NO_FATAL_FAILURE(expectErrorThenMenu(session, c.atStart));

  // Only a missing table is made, blank; every other table keeps its bytes.
  for (int table = 0; table < 3; ++table) {
    const fs::path path = session.workDir() / tableFiles[table];
    if (table != c.table) {
      EXPECT_EQ(session.readFile(tableFiles[table]), scoresOf(table)) << tableFiles[table];
    } else if (c.setup == removed) {
      EXPECT_EQ(session.readFile(tableFiles[table]), std::string(450, ' ')) << tableFiles[table];
    }
    if (table == c.table) {
      EXPECT_EQ(fs::symlink_status(path).type(), c.type);
    }
  }

  // The pages, up to the table's own when it fails again there.
  session.sendKeys("h");
  for (int page = 0; page < 3; ++page) {
    if (page == c.table && !c.onPage.empty()) {
      ASSERT_NO_FATAL_FAILURE(expectErrorThenMenu(session, c.onPage));
      break;
    }
    ASSERT_TRUE(session.waitForText(pageHeadings[page])) << session.screenText();
    session.sendKeys(" ");
    if (page == 2) {
      ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
    }
  }

  // Clearing the table.
  session.sendKeys("c");
  ASSERT_TRUE(session.waitForText("T-Clear TREBLE")) << session.screenText();
  session.sendKeys(std::string(1, "tba"[c.table]));
  ASSERT_NO_FATAL_FAILURE(expectErrorThenMenu(session, c.onClearing));
  const fs::path path = session.workDir() / tableFiles[c.table];
  EXPECT_EQ(fs::symlink_status(path).type(), c.type) << "left as it was";
  for (int table = 0; table < 3; ++table) {
    if (table != c.table) {
      EXPECT_EQ(session.readFile(tableFiles[table]), scoresOf(table)) << tableFiles[table];
    }
  }
  if (c.type == fs::file_type::regular && c.onClearing.empty()) {
    // Bytes past the tenth record stay; a table made at the start had none.
    const std::string kept = c.setup == removed ? "" : scoresOf(c.table).substr(450);
    EXPECT_EQ(session.readFile(tableFiles[c.table]), std::string(450, ' ') + kept);
  }
}

TEST(ScoreFilesEndToEnd, TheStartUpCheckMakesOnlyAMissingTableAndWipesNothing) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  for (const StartupCase& c : startupCases) {
    SCOPED_TRACE(c.what);
    if (c.asNobody && ::access("/usr/bin/setpriv", X_OK) != 0) {
      ADD_FAILURE() << "setpriv (util-linux) is needed to run the program as another user";
      continue;
    }
    runStartupCase(c);
  }
}

TEST(ScoreFilesEndToEnd, BytesOfAFileThatWouldBeTerminalCommandsAreDrawnAsGlyphs) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  // Record 1: a name with a clear-screen sequence, a title-setting sequence ending in a bell, and a
  // time limit of control characters; record 2 cut short. The rest of the file is missing.
  const std::string name = "\x1b[2J\x1b]0;pwned\x07";
  const std::string limit =
      "\x01\x02\x1b"
      "c";
  const std::string record1 =
      name + std::string(25 - name.size(), ' ') + " 900      " + limit + std::string(10 - limit.size(), ' ');
  std::string format;
  for (const char c : record1 + "Short") {
    char octal[8];
    (void)std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
    format += octal;
  }
  TerminalSession session(withTrebleTable(format));
  ASSERT_TRUE(session.waitForText(testing::titlePrompt)) << session.screenText();
  session.sendKeys("m");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
  const int bells = session.bellCount();
  session.sendKeys("h");
  ASSERT_TRUE(session.waitForText("TREBLE CLEF SCORES:")) << session.screenText();

  const std::vector<std::string> lines = session.screenLines();
  ASSERT_GE(lines.size(), 4U);
  EXPECT_EQ(lines[0].find("HIGH SCORES"), 34U) << "nothing cleared the screen";
  const std::string expected = " 900       " + platform::cp437ToUtf8(name) +
                               std::string(25 - name.size(), ' ') + "  AT " + platform::cp437ToUtf8(limit);
  EXPECT_EQ(lines[2], expected);
  EXPECT_EQ(lines[3], std::string(11, ' ') + "Short" + std::string(22, ' ') + "AT");
  EXPECT_EQ(session.bellCount(), bells) << "the bell byte in the name rang";
  EXPECT_EQ(session.readFile("HIGHTREB.DAT"), record1 + "Short") << "showing the table changed it";
}

// A ranked treble run up to its name prompt, in a directory of blank score files.
void reachNamePrompt(TerminalSession& session) {
  ASSERT_TRUE(session.waitForText(testing::titlePrompt)) << session.screenText();
  session.sendKeys("m");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
  ASSERT_NO_FATAL_FAILURE(playTrebleRun(session));
  ASSERT_TRUE(session.waitForText("Enter your name:")) << session.screenText();
  session.sendKeys("Ann");
  ASSERT_TRUE(session.waitForText("Enter your name: Ann")) << session.screenText();
}

TEST(ScoreFilesEndToEnd, EndingWhileTheNameIsTypedLeavesEveryFileComplete) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    const char* how;
    int signal;  // 0: Ctrl-C typed
  } endings[] = {{"Ctrl-C", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.how);
    TerminalSession session(withTrebleTable("%450s"));
    ASSERT_NO_FATAL_FAILURE(reachNamePrompt(session));
    if (ending.signal == 0) {
      session.sendKey("C-c");
    } else {
      ASSERT_TRUE(session.signalProgram(ending.signal));
    }
    ASSERT_TRUE(session.waitForExit()) << session.screenText();
    EXPECT_EQ(session.exitStatus(), 128 + (ending.signal == 0 ? SIGINT : ending.signal));
    // The score was not stored yet: every table is as it was, whole.
    for (const char* file : {"HIGHTREB.DAT", "HIGHBASS.DAT", "HIGHALT.DAT"}) {
      EXPECT_EQ(session.readFile(file), blankTable) << file;
    }
  }
}

TEST(ScoreFilesEndToEnd, AScoreStoredIsKeptWhenTheProgramIsKilledRightAfter) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  TerminalSession session(withTrebleTable("%450s"));
  ASSERT_NO_FATAL_FAILURE(reachNamePrompt(session));
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForText("Press ENTER to continue.")) << session.screenText();
  const std::string screen = session.screenText();
  // "YOUR SCORE IS: " and the score in the console number form: a sign place, digits, a blank.
  const std::string score = screen.substr(screen.find("YOUR SCORE IS: ") + 15, 12);
  ASSERT_TRUE(session.signalProgram(SIGKILL));
  ASSERT_TRUE(session.waitForExit()) << session.screenText();

  const std::string table = session.readFile("HIGHTREB.DAT");
  ASSERT_EQ(table.size(), 450U);
  EXPECT_EQ(table.substr(0, 25), "Ann" + std::string(22, ' '));
  // The stored number is the score as shown, without the blank after it.
  const std::string shown = score.substr(0, score.find_first_of(" \n", 1));
  ASSERT_LE(shown.size(), 10U) << screen;
  EXPECT_EQ(table.substr(25, 10), shown + std::string(10 - shown.size(), ' '));
  EXPECT_EQ(table.substr(35, 10), " 1000     ");
  EXPECT_EQ(table.substr(45), std::string(405, ' '));
}

}  // namespace
}  // namespace stavorix::e2e
