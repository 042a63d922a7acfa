// SPDX-License-Identifier: GPL-3.0-or-later
// Storing a score where another user can reach: a table clear (the quickest store) in a directory
// others may write in, with a link, a temporary name or a file planted there beforehand, run as root
// and as another user. Whatever was planted, no file or device the link leads to is written, and
// what can be stored is stored without losing the table's rights.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "quiz_player.h"
#include "support/child_process.h"
#include "terminal_session.h"

namespace stavorix::e2e {
namespace {

namespace fs = std::filesystem;

// Who plants: a user who is neither root nor the one playing.
const std::string attacker = "4242";

struct StorageCase {
  const char* what;
  bool asNobody;  // the program runs as nobody, else as root
  // sh commands run as root in the table's directory before the program starts; "$V" is a file
  // outside it that belongs to a user the program does not run as.
  std::string setup;
  std::string atStart;  // the error screen's first row when the start-up check fails, empty for none
  std::string error;    // the same when the clear fails
  std::string check;    // an sh test run as root in the directory afterwards, true when all is well
};

const std::string plantLink =
    "ln -s \"$V\" HIGHTREB.DAT && chown -h " + attacker + ":" + attacker + " HIGHTREB.DAT; ";
const std::string victimUntouched = "[ \"$(cat \"$V\")\" = precious ] && [ -L HIGHTREB.DAT ]";
const std::string cleared =
    "[ \"$(head -c 450 HIGHTREB.DAT | tr -d ' ')\" = '' ] && [ $(stat -c %s HIGHTREB.DAT) -ge 450 ]";

const StorageCase storageCases[] = {
    {"root, sticky directory, a link to another user's file", false, "chmod 1777 .; " + plantLink,
     "Error 2  has occurred in 1 .", "Error 2  has occurred in 3 .", victimUntouched},
    {"nobody, sticky directory, a link to another user's file", true, "chmod 1777 .; " + plantLink,
     "Error 2  has occurred in 1 .", "Error 2  has occurred in 3 .", victimUntouched},
    {"root, group directory, a link to another user's file", false, "chmod 2775 .; " + plantLink,
     "Error 2  has occurred in 1 .", "Error 2  has occurred in 3 .", victimUntouched},
    {"nobody, group directory, a link to another user's file", true,
     "chown nobody:nogroup .; chmod 2775 .; " + plantLink, "Error 2  has occurred in 1 .",
     "Error 2  has occurred in 3 .", victimUntouched},
    // Root's directory of mode 777 without the sticky bit: the kernel's protection of links does not
    // apply there, so only the program's own rule keeps the file safe.
    {"root, root's directory of mode 777, a link to another user's file", false, "chmod 777 .; " + plantLink,
     "Error 2  has occurred in 1 .", "Error 2  has occurred in 3 .", victimUntouched},
    {"nobody, root's directory of mode 777, a link to another user's file", true, "chmod 777 .; " + plantLink,
     "Error 2  has occurred in 1 .", "Error 2  has occurred in 3 .", victimUntouched},
    // Made as root: the kernel's protection of hard links would stop another user.
    {"nobody, sticky directory, a hard link to the user's private file", true,
     R"(chmod 1777 .; chown nobody "$V"; chmod 600 "$V"; ln "$V" HIGHTREB.DAT)", "",
     "Error 2  has occurred in 3 .",
     R"sh([ "$(cat "$V")" = precious ] && [ $(stat -c %h HIGHTREB.DAT) = 2 ])sh"},
    {"root, sticky directory, a link to a loop device", false,
     "chmod 1777 .; ln -s /dev/loop0 HIGHTREB.DAT && chown -h " + attacker + " HIGHTREB.DAT",
     "Error 2  has occurred in 1 .", "Error 2  has occurred in 3 .", "[ -L HIGHTREB.DAT ]"},
    {"root, group directory, my own link to a device", false, "chmod 2775 .; ln -s /dev/null HIGHTREB.DAT",
     "", "Error 5  has occurred in 3 .", "[ -L HIGHTREB.DAT ]"},
    {"nobody, sticky directory, temporary names planted", true,
     "chmod 1777 .; printf '%450s' '' > HIGHTREB.DAT; chown nobody HIGHTREB.DAT; "
     "for n in $(seq 1 300); do ln -s \"$V\" HIGHTREB.DAT.$n.new; ln -s \"$V\" HIGHTREB.DAT.X$n.new; done; "
     "chown -h " +
         attacker + " HIGHTREB.DAT.*.new",
     "", "", cleared + " && [ \"$(cat \"$V\")\" = precious ]"},
    {"nobody, a table shared by an access list", true,
     "chmod 1777 .; printf 'x%449s' '' > HIGHTREB.DAT; chmod 600 HIGHTREB.DAT; setfacl -m u:nobody:rw "
     "HIGHTREB.DAT",
     "", "",
     cleared +
         " && getfacl -p HIGHTREB.DAT | grep -q '^user:nobody:rw-' && [ $(stat -c %U HIGHTREB.DAT) = root ]"},
    {"root, a table that is a mount point", false,
     "printf 'x%449s' '' > ../table; printf '%450s' '' > HIGHTREB.DAT; "
     "mount --bind ../table HIGHTREB.DAT || echo no-mount > ../skip",
     "", "",
     "[ \"$(head -c 450 ../table | tr -d ' ')\" = '' ] && mountpoint -q HIGHTREB.DAT; r=$?; umount "
     "HIGHTREB.DAT; exit $r"},
    {"nobody, a leftover of a dead program", true,
     "printf 'x%449s' '' > HIGHTREB.DAT; chmod 777 .; chown nobody HIGHTREB.DAT; "
     "echo stale > HIGHTREB.DAT.a1B2c3.new; chown nobody HIGHTREB.DAT.a1B2c3.new",
     "", "", cleared + " && [ ! -e HIGHTREB.DAT.a1B2c3.new ]"},
};

TerminalSession::Options scriptFor(const StorageCase& c) {
  TerminalSession::Options options;
  const std::string run =
      c.asNobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups \"$STAVORIX\"" : "\"$STAVORIX\"";
  // The player owns the directory others write in: only its owner may clear the tables of a shared one.
  options.script =
      std::string("mkdir data && cd data || exit 1\n") + (c.asNobody ? "chown nobody .\n" : "") +
      R"(V="$PWD/../victim"; echo precious > "$V"; chown )" + attacker + ":" + attacker +
      " \"$V\"\n"
      "printf '%450s' '' > HIGHBASS.DAT; printf '%450s' '' > HIGHALT.DAT\n" +
      c.setup + "\n" + "sh -c 'echo $$ > \"$STAVORIX_PID_FILE\"; exec " + run + "'\n" + "if ( " + c.check +
      " ); then echo good > ../checked.part; else echo bad > ../checked.part; fi; mv ../checked.part "
      "../checked\n";
  return options;
}

TEST(ScoreSafetyEndToEnd, NothingPlantedBesideATableIsWrittenThrough) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is needed";
  for (const StorageCase& c : storageCases) {
    SCOPED_TRACE(c.what);
    if (c.setup.find("setfacl") != std::string::npos && ::access("/usr/bin/setfacl", X_OK) != 0) {
      std::cout << "skipped: " << c.what << ": setfacl (acl) is not installed\n";
      continue;
    }
    TerminalSession session(scriptFor(c));
    // The setup runs before the program starts; six hundred links take a while on a busy machine.
    ASSERT_TRUE(session.waitForText("Enter monitor type", std::chrono::seconds(60))) << session.screenText();
    session.sendKeys("m");
    if (session.readFile("skip") == "no-mount\n") {
      // No bind mounts here (a container without the right): this case cannot be set up.
      std::cout << "skipped: " << c.what << "\n";
      continue;
    }
    // A planted link fails already at the start-up check, the clear menu again.
    if (!c.atStart.empty()) {
      ASSERT_TRUE(session.waitForText(c.atStart)) << session.screenText();
      session.sendKeys("x");
    }
    ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
    session.sendKeys("c");
    ASSERT_TRUE(session.waitForText("T-Clear TREBLE")) << session.screenText();
    session.sendKeys("t");
    if (!c.error.empty()) {
      ASSERT_TRUE(session.waitForText(c.error)) << session.screenText();
      session.sendKeys("x");
    }
    ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
    EXPECT_EQ(session.screenText().find("has occurred"), std::string::npos);
    session.sendKeys("q");
    ASSERT_TRUE(session.waitForText("Press ENTER to conclude program")) << session.screenText();
    session.sendKey("Enter");
    ASSERT_TRUE(session.waitForFile("checked", std::chrono::seconds(30))) << session.screenText();
    EXPECT_EQ(session.readFile("checked"), "good\n");
  }
}

// Tables the player may read but not write (root's, mode 644, in root's directory): a score that
// ranks shows the error screen at once, before any name is asked for, and the tables stay as they
// were.
TEST(ScoreSafetyEndToEnd, AWriteProtectedTableIsRefusedBeforeTheName) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is needed";
  TerminalSession::Options options;
  options.script =
      "mkdir data && cd data || exit 1\n"
      "for t in HIGHTREB HIGHBASS HIGHALT; do printf '%450s' '' > $t.DAT; chmod 644 $t.DAT; done\n"
      "sh -c 'echo $$ > \"$STAVORIX_PID_FILE\"; exec setpriv --reuid=65534 --regid=65534 --clear-groups "
      "\"$STAVORIX\" 2>../stderr.log'\n"
      "if [ \"$(cat HIGHTREB.DAT)\" = \"$(printf '%450s' '')\" ]; then echo good; else echo bad; fi > "
      "../checked.part\n"
      "mv ../checked.part ../checked\n";
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText("Enter monitor type")) << session.screenText();
  session.sendKeys("m");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
  // The score is shown, but the error screen follows at once.
  ASSERT_NO_FATAL_FAILURE(playTrebleRun(session, false));
  // Nothing typed: a name prompt would wait for a name, and the error screen would never come.
  ASSERT_TRUE(session.waitForText("Error 2  has occurred in 3 .")) << session.screenText();
  EXPECT_EQ(session.screenText().find("Enter your name"), std::string::npos) << session.screenText();
  session.sendKeys("x");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
  session.sendKeys("q");
  ASSERT_TRUE(session.waitForText("Press ENTER to conclude program")) << session.screenText();
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForFile("checked", std::chrono::seconds(30))) << session.screenText();
  EXPECT_EQ(session.readFile("checked"), "good\n");
  EXPECT_EQ(session.readFile("stderr.log"),
            "stavorix: ./HIGHTREB.DAT: opening for writing: Permission denied\n");
}

// A table made by the first player in a class directory (setgid, group-writable) can be stored into
// by the next player of the group.
TEST(ScoreSafetyEndToEnd, ATableMadeInAClassDirectoryIsTheClasssToWrite) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is needed";
  TerminalSession::Options options;
  options.script =
      "umask 022; mkdir data && chown root:users data && chmod 2775 data && cd data || exit 1\n"
      "sh -c 'echo $$ > \"$STAVORIX_PID_FILE\"; exec setpriv --reuid=65534 --regid=65534 --groups=100 "
      "\"$STAVORIX\"'\n"
      "stat -c '%a %G' HIGHTREB.DAT HIGHBASS.DAT HIGHALT.DAT > ../modes.part; mv ../modes.part ../modes\n";
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText("Enter monitor type")) << session.screenText();
  session.sendKeys("m");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
  EXPECT_EQ(session.screenText().find("has occurred"), std::string::npos);
  session.sendKeys("q");
  ASSERT_TRUE(session.waitForText("Press ENTER to conclude program")) << session.screenText();
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForFile("modes", std::chrono::seconds(30))) << session.screenText();
  EXPECT_EQ(session.readFile("modes"), "664 users\n664 users\n664 users\n");
}

// A table with a gibibyte past its records, nearly all of it a hole: storing copies no gibibyte, and
// an end signal right after the store ends the program at once with the tail kept.
TEST(ScoreSafetyEndToEnd, ATableWithAHugeSparseTailIsStoredQuicklyAndKeepsIt) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  TerminalSession::Options options;
  options.script =
      "mkdir data && cd data || exit 1\n"
      "printf 'x%449s' '' > HIGHTREB.DAT; truncate -s 1G HIGHTREB.DAT; printf END >> HIGHTREB.DAT\n"
      "printf '%450s' '' > HIGHBASS.DAT; printf '%450s' '' > HIGHALT.DAT\n"
      "sh -c 'echo $$ > \"$STAVORIX_PID_FILE\"; exec \"$STAVORIX\"'\n";
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText("Enter monitor type")) << session.screenText();
  session.sendKeys("m");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
  session.sendKeys("c");
  ASSERT_TRUE(session.waitForText("T-Clear TREBLE")) << session.screenText();
  session.sendKeys("t");
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(session.signalProgram(SIGTERM));
  ASSERT_TRUE(session.waitForExit(std::chrono::seconds(30))) << session.screenText();
  const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  std::cout << "ended " << took << " s after SIGTERM\n";
  EXPECT_EQ(session.exitStatus(), 128 + SIGTERM);

  const fs::path table = session.workDir() / "data" / "HIGHTREB.DAT";
  EXPECT_EQ(fs::file_size(table), (std::uintmax_t{1} << 30) + 3);
  std::ifstream in(table, std::ios::binary);
  std::string head(450, '\0');
  in.read(head.data(), 450);
  EXPECT_TRUE(head == std::string(450, ' ') || head == "x" + std::string(449, ' '));
  in.seekg(std::streamoff{1} << 30);
  std::string end(3, '\0');
  in.read(end.data(), 3);
  EXPECT_EQ(end, "END");
}

}  // namespace
}  // namespace stavorix::e2e
