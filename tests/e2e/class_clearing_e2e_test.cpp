// SPDX-License-Identifier: GPL-3.0-or-later
// Who may clear a table: in a class directory (setgid, group-writable, the teacher's) a student of the
// group is refused with one beep and a line, and the table stays; the teacher, and root, clear it; in
// a directory of the player's own the clear menu clears at once, as it always has.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>

#include "score_records.h"
#include "support/file_text.h"
#include "terminal_session.h"

namespace stavorix::e2e {
namespace {

// The teacher: a user who is neither root nor the student (nobody, in the group users).
const std::string teacher = "4243";
const std::string refusal = "Only the owner of this class directory can clear its tables.";

struct ClearCase {
  const char* what;
  std::string directory;  // sh commands run as root in the new directory, before the program starts
  std::string asUser;     // what runs the program: setpriv and its options, empty for root
  bool refused;
};

const std::string classDirectory = "chown " + teacher + ":users . && chmod 2775 .";
const std::string student = "setpriv --reuid=65534 --regid=65534 --groups=100";

const ClearCase clearCases[] = {
    {"a student in the class directory", classDirectory, student, true},
    {"the teacher in the class directory", classDirectory,
     "setpriv --reuid=" + teacher + " --regid=100 --groups=100", false},
    {"root in the class directory", classDirectory, "", false},
    {"a student in a directory of the student's own", "chown 65534:65534 . && chmod 755 .", student, false},
};

TEST(ClassClearingEndToEnd, OnlyTheOwnerOfASharedDirectoryClearsItsTables) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is needed";
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make the other users' directories";
  const std::string table = scoredTable();
  for (const ClearCase& c : clearCases) {
    SCOPED_TRACE(c.what);
    TerminalSession::Options options;
    // The script starts with the session; it waits until the test has written the table beside it.
    options.script =
        "until [ -e ready ]; do sleep 0.05; done\n"
        "umask 022; mkdir data && cd data || exit 1\n" +
        c.directory +
        "\n"
        "for t in HIGHTREB HIGHBASS HIGHALT; do cat ../table > $t.DAT; done\n"
        "chown " +
        teacher + ":users HIGHTREB.DAT HIGHBASS.DAT HIGHALT.DAT && chmod 664 *.DAT\n" +
        "sh -c 'echo $$ > \"$STAVORIX_PID_FILE\"; exec " + c.asUser + " \"$STAVORIX\"'\n";
    TerminalSession session(options);
    testing::writeWholeFile(session.workDir() / "table", table);
    testing::writeWholeFile(session.workDir() / "ready", "");
    ASSERT_TRUE(session.waitForText("Enter monitor type", std::chrono::seconds(30))) << session.screenText();
    session.sendKeys("m");
    ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
    session.sendKeys("c");
    ASSERT_TRUE(session.waitForText("T-Clear TREBLE")) << session.screenText();
    const int bells = session.bellCount();
    session.sendKeys("t");
    if (c.refused) {
      ASSERT_TRUE(session.waitForText(refusal)) << session.screenText();
      const auto lines = session.screenLines();
      ASSERT_GE(lines.size(), 3U);
      EXPECT_EQ(lines[2], refusal);
      EXPECT_TRUE(session.waitForBells(bells + 1)) << session.screenText();
      EXPECT_EQ(testing::readWholeFile(session.workDir() / "data" / "HIGHTREB.DAT"), table);
      // The menu waits for its next key: M leads back, and nothing was cleared on the way.
      session.sendKeys("m");
    }
    ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
    EXPECT_EQ(session.bellCount(), bells + (c.refused ? 1 : 0));
    EXPECT_EQ(session.screenText().find("has occurred"), std::string::npos) << session.screenText();
    session.sendKeys("q");
    ASSERT_TRUE(session.waitForText("Press ENTER to conclude program")) << session.screenText();
    session.sendKey("Enter");
    ASSERT_TRUE(session.waitForExit(std::chrono::seconds(30))) << session.screenText();
    const std::string treble = testing::readWholeFile(session.workDir() / "data" / "HIGHTREB.DAT");
    if (c.refused) {
      EXPECT_EQ(treble, table);
    } else {
      EXPECT_EQ(treble, std::string(10 * recordLength, ' ') + tableTail);
    }
    EXPECT_EQ(testing::readWholeFile(session.workDir() / "data" / "HIGHBASS.DAT"), table);
  }
}

}  // namespace
}  // namespace stavorix::e2e
