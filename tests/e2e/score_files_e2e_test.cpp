// The score files through the real program in a real terminal: bytes of a file that would be commands
// to a terminal are drawn as glyphs, and the program ended in the middle of storing a score leaves every
// file complete.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "platform/cp437.h"
#include "quiz_player.h"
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
    std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
    format += octal;
  }
  TerminalSession session(withTrebleTable(format));
  ASSERT_TRUE(session.waitForText("Enter monitor type")) << session.screenText();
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
  ASSERT_TRUE(session.waitForText("Enter monitor type")) << session.screenText();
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
