// SPDX-License-Identifier: GPL-3.0-or-later
// Storing a table survives the program being killed, and a write, sync or rename being refused, at
// any moment: the real program runs with a shim preloaded that kills it, or fails the call, at the
// k-th call that changes the disk, for every k that storing makes; each time the table holds its old
// bytes or its new ones, never a mixture.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "quiz_player.h"
#include "score_records.h"
#include "support/program_session.h"
#include "terminal_session.h"

namespace stavorix::e2e {
namespace {

namespace fs = std::filesystem;

const std::string blankTable(450, ' ');
enum class Fault { none, kill, fail };

// One way of storing: how the files are laid out, how the program is led to store, and what the
// stored file holds before and after.
struct Storing {
  std::string setup;     // sh commands, run in the program's directory before it starts
  std::string stored;    // the file whose bytes are checked, in the program's directory
  std::string linkName;  // a table that must stay a link; empty for none
  std::string oldBytes;
  std::vector<std::string> calls;  // the counted calls that storing is to make, in order
  // From this call on (counted from 1) the new table is in place, and a failure loses nothing: the
  // program goes on as if the call had worked. 0 for none.
  int storedFrom = 0;
  // From the title screen up to the moment storing begins; returns the bytes to be stored, nothing
  // when the program did not get that far.
  std::function<std::optional<std::string>(TerminalSession&)> drive;
  std::string done;  // what the screen shows once it is stored
};

// The program in data/ of the session's directory, with the shim preloaded; the shim's log is
// faults.log beside data/.
TerminalSession::Options withShim(const Storing& storing, Fault fault, int at) {
  TerminalSession::Options options;
  const char* kind = fault == Fault::kill ? "kill" : fault == Fault::fail ? "fail" : "none";
  options.script =
      "mkdir data && cd data || exit 1\n" + storing.setup +
      "\n"
      "export STAVORIX_FAULT=" +
      kind + " STAVORIX_FAULT_AT=" + std::to_string(at) +
      " STAVORIX_FAULT_LOG=\"$PWD/../faults.log\"\n"
      "sh -c 'echo $$ > \"$STAVORIX_PID_FILE\"; "
      "export ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" LD_PRELOAD=" STAVORIX_FAULT_SHIM
      "; exec \"$STAVORIX\"'";
  return options;
}

std::vector<std::string> loggedCalls(const TerminalSession& session) {
  std::istringstream in(session.readFile("faults.log"));
  std::vector<std::string> calls;
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  return calls;
}

// Every name in the program's directory and below, but the temporary files a kill may leave.
std::set<std::string> namesIn(const TerminalSession& session, bool withLeftovers) {
  std::set<std::string> names;
  const fs::path data = session.workDir() / "data";
  for (const auto& entry : fs::recursive_directory_iterator(data)) {
    const std::string name = entry.path().lexically_relative(data).string();
    if (withLeftovers || name.size() < 4 || name.substr(name.size() - 4) != ".new") names.insert(name);
  }
  return names;
}

// The baseline run, then a kill and a failure at each of its calls.
void sweep(const Storing& storing) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  std::set<std::string> names;
  std::vector<std::string> calls;
  {
    SCOPED_TRACE("no fault");
    TerminalSession session(withShim(storing, Fault::none, 0));
    const std::optional<std::string> newBytes = storing.drive(session);
    ASSERT_TRUE(newBytes);
    ASSERT_TRUE(session.waitForText(storing.done)) << session.screenText();
    ASSERT_EQ(session.readFile("data/" + storing.stored), *newBytes);
    ASSERT_NE(*newBytes, storing.oldBytes);
    calls = loggedCalls(session);
    EXPECT_EQ(calls, storing.calls) << "storing took another way";
    names = namesIn(session, true);
  }
  for (const Fault fault : {Fault::kill, Fault::fail}) {
    for (int k = 1; k <= static_cast<int>(calls.size()); ++k) {
      SCOPED_TRACE((fault == Fault::kill ? "killed at call " : "failed call ") + std::to_string(k) + ", " +
                   calls[static_cast<std::size_t>(k - 1)]);
      TerminalSession session(withShim(storing, fault, k));
      const std::optional<std::string> newBytes = storing.drive(session);
      ASSERT_TRUE(newBytes);
      if (fault == Fault::kill) {
        ASSERT_TRUE(session.waitForExit()) << session.screenText();
        EXPECT_EQ(session.exitStatus(), 128 + SIGKILL);
      } else if (storing.storedFrom != 0 && k >= storing.storedFrom) {
        // The directory's sync after the rename: the score is stored, and nothing is reported.
        ASSERT_TRUE(session.waitForText(storing.done)) << session.screenText();
        EXPECT_EQ(session.screenText().find("has occurred in"), std::string::npos) << session.screenText();
        EXPECT_EQ(session.readFile("data/" + storing.stored), *newBytes);
        EXPECT_EQ(namesIn(session, true), names);
      } else {
        // A refusal is reported, and nothing is left behind.
        ASSERT_TRUE(session.waitForText("has occurred in")) << session.screenText();
        EXPECT_EQ(namesIn(session, true), names);
      }
      const std::string bytes = session.readFile("data/" + storing.stored);
      EXPECT_TRUE(bytes == storing.oldBytes || bytes == *newBytes) << "the table holds:\n" << bytes;
      EXPECT_EQ(namesIn(session, false), names);
      if (!storing.linkName.empty()) {
        EXPECT_TRUE(fs::is_symlink(session.workDir() / "data" / storing.linkName));
      }
    }
  }
}

// Waits for the text after typing the keys; false, with the screen in a failure, when it does not
// come.
bool typeAndSee(TerminalSession& session, const std::string& keys, std::string_view text) {
  if (!keys.empty()) session.sendKeys(keys);
  if (session.waitForText(text)) return true;
  ADD_FAILURE() << "no \"" << text << "\" after \"" << keys << "\":\n" << session.screenText();
  return false;
}

// Clears the table of the key from the clear menu.
std::function<std::optional<std::string>(TerminalSession&)> clearing(const std::string& key) {
  return [key](TerminalSession& session) -> std::optional<std::string> {
    if (!typeAndSee(session, "", testing::titlePrompt) || !typeAndSee(session, "m", "MAIN MENU") ||
        !typeAndSee(session, "c", "T-Clear TREBLE")) {
      return std::nullopt;
    }
    session.sendKeys(key);
    return blankTable + tableTail;
  };
}

const std::string blanks =
    "printf '%450s' '' > HIGHTREB.DAT; printf '%450s' '' > HIGHBASS.DAT; "
    "printf '%450s' '' > HIGHALT.DAT\n";

std::string writeTable(const std::string& file) {
  return "printf '%s' '" + scoredTable() + "' > " + file + "\n";
}

// Replacing a file: the new one is written (the ten records, then the tail), synced, renamed over
// the old one, and the directory is synced.
const std::vector<std::string> replacing = {"pwrite", "pwrite", "fsync", "rename", "fsync"};

TEST(ScoreStoringEndToEnd, ClearingATableIsOldOrNewWhereverItStops) {
  sweep({blanks + writeTable("HIGHTREB.DAT"), "HIGHTREB.DAT", "", scoredTable(), replacing, 5, clearing("t"),
         "MAIN MENU"});
}

TEST(ScoreStoringEndToEnd, ClearingATableThatIsALinkReplacesTheFileItLeadsTo) {
  sweep({blanks + "mkdir kept && rm HIGHBASS.DAT && ln -s kept/BASS.DAT HIGHBASS.DAT\n" +
             writeTable("kept/BASS.DAT"),
         "kept/BASS.DAT", "HIGHBASS.DAT", scoredTable(), replacing, 5, clearing("b"), "MAIN MENU"});
}

// A file of two names cannot be replaced without parting them: the changed block goes in place, in
// one write.
TEST(ScoreStoringEndToEnd, ClearingAHardLinkedTableWritesInPlace) {
  sweep({blanks + writeTable("HIGHALT.DAT") + "ln HIGHALT.DAT ALT.COPY\n",
         "ALT.COPY",
         "",
         scoredTable(),
         {"pwrite", "fdatasync"},
         0,
         clearing("a"),
         "MAIN MENU"});
}

// A treble run to its name prompt; the score ranks sixth.
std::optional<std::string> storeScore(TerminalSession& session) {
  if (!typeAndSee(session, "", testing::titlePrompt) || !typeAndSee(session, "m", "MAIN MENU")) {
    return std::nullopt;
  }
  playTrebleRun(session);
  if (::testing::Test::HasFatalFailure() || !typeAndSee(session, "", "Enter your name:")) return std::nullopt;
  const std::string screen = session.screenText();
  // The score as shown, a sign place and digits: the stored number form.
  const std::size_t at = screen.find("YOUR SCORE IS: ") + 15;
  const std::string score = screen.substr(at, screen.find('\n', at) - at);
  if (!typeAndSee(session, "Ann", "Enter your name: Ann")) return std::nullopt;
  session.sendKey("Enter");
  const std::string old = scoredTable();
  return old.substr(0, 5 * recordLength) + record("Ann", score) +
         old.substr(5 * recordLength, 4 * recordLength) + tableTail;
}

TEST(ScoreStoringEndToEnd, StoringAScoreIsOldOrNewWhereverItStops) {
  sweep({blanks + writeTable("HIGHTREB.DAT"), "HIGHTREB.DAT", "", scoredTable(), replacing, 5, storeScore,
         "Press ENTER to continue."});
}

}  // namespace
}  // namespace stavorix::e2e
