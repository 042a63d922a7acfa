// SPDX-License-Identifier: GPL-3.0-or-later
#include "printout/instruction_printout.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "support/fake_platform.h"
#include "support/screen_fixture.h"
#include "support/screen_text.h"

namespace stavorix::printout {
namespace {

using flow::ScreenId;
using testing::FakePlatform;
using testing::goldenScreen;
using testing::textAt;

const std::string failureScreen = goldenScreen(R"(
Something is preventing printout.  Either your printer is not
ready, or you have an incomplete or damaged copy of the program.
Please call our technical support line for help.

Press ENTER to continue.
)");

// CR LF line ends, an empty line, a CP437 byte (0x81) and a last line without its line end.
const std::string instructionText = "HOW TO PLAY\r\n\r\nPress \x81 for nothing.\r\nThe end.";
const std::vector<std::string> instructionLines = {"HOW TO PLAY", "", "Press \x81 for nothing.", "The end."};

struct PrintoutTest : testing::ScreenTest {
  void writeInstructions(const std::string& bytes) { host.writeFile("INSTRUCT.DOC", bytes); }
  bool failureShown() const { return host.shown.toString() == failureScreen; }
};

TEST_F(PrintoutTest, PPrintsEveryLineAsItStandsInOneJob) {
  writeInstructions(instructionText);
  console.setColour(3, 0);
  host.keepShownScreens = true;
  host.keys("xp");
  EXPECT_EQ(runPrintout(ctx).id, ScreenId::Startup);
  EXPECT_EQ(host.fakePrinter.lines, instructionLines);
  EXPECT_EQ(host.fakePrinter.jobsStarted, 1);
  EXPECT_EQ(host.fakePrinter.jobsFinished, 1);
  EXPECT_EQ(host.memoryFiles().openCount(), 0);
  // The other key beeped and the prompt came again, without it.
  EXPECT_EQ(host.beepCount(), 1);
  ASSERT_GE(host.shownScreens.size(), 2U);
  EXPECT_EQ(host.shownScreens[1].toString(), goldenScreen(R"(




                    Press P to print instructions (Q to quit).
)"));
  // While printing: the prompt with the key after it, and the stop hint; all in 7 on 0.
  EXPECT_EQ(host.shown.toString(), goldenScreen(R"(




                    Press P to print instructions (Q to quit).p














                           Press S to stop printout.
)"));
  EXPECT_EQ(host.shown.at(5, 21).colour.foreground, 7);
  EXPECT_EQ(host.shown.at(20, 28).colour.foreground, 7);
}

TEST_F(PrintoutTest, QDeclinesAndNothingIsPrinted) {
  writeInstructions(instructionText);
  for (const char* key : {"Q", "q"}) {
    host.keys(key);
    EXPECT_EQ(runPrintout(ctx).id, ScreenId::Startup) << key;
    EXPECT_EQ(textAt(console.screen(), 5, 21, 43),
              std::string("Press P to print instructions (Q to quit).") + key);
  }
  EXPECT_TRUE(host.fakePrinter.lines.empty());
  EXPECT_EQ(host.fakePrinter.jobsStarted, 0);
  EXPECT_EQ(host.beepCount(), 0);
}

TEST_F(PrintoutTest, SIsLookedAtEveryFourKilobytesAndOtherKeysAreDropped) {
  // Lines of 2 KiB with their line ends: a key is looked at before the first line and after every
  // second one.
  const std::vector<std::string> lines = {std::string(2046, 'a'), std::string(2046, 'b'),
                                          std::string(2046, 'c'), std::string(2046, 'd'),
                                          std::string(2046, 'e'), std::string(2046, 'f')};
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  writeInstructions(text);
  const struct {
    const char* keys;
    std::size_t linesSent;
    bool stopped;
  } cases[] = {
      {"PS", 0, true},                         // typed ahead: stops before the first line
      {"ps", 0, true},   {"PxS", 2, true},     // one key is looked at every 4 KiB
      {"Pxys", 4, true}, {"Pxyzw", 6, false},  // no S: all of it
  };
  for (const auto& c : cases) {
    host.fakePrinter = {};
    host.keys(c.keys);
    EXPECT_EQ(runPrintout(ctx).id, ScreenId::Startup) << c.keys;
    const std::vector<std::string> expected(lines.begin(), lines.begin() + static_cast<long>(c.linesSent));
    EXPECT_EQ(host.fakePrinter.lines, expected) << c.keys;
    // A job only once there is a line to send, and never left open: printed whole, or taken back
    // after S.
    const int jobs = c.linesSent > 0 ? 1 : 0;
    EXPECT_EQ(host.fakePrinter.jobsStarted, jobs) << c.keys;
    EXPECT_EQ(host.fakePrinter.jobsFinished, c.stopped ? 0 : jobs) << c.keys;
    EXPECT_EQ(host.fakePrinter.jobsCancelled, c.stopped ? jobs : 0) << c.keys;
    EXPECT_FALSE(host.fakePrinter.jobOpen) << c.keys;
    EXPECT_EQ(host.memoryFiles().openCount(), 0) << c.keys;
    EXPECT_EQ(host.pendingKeys(), 0U) << c.keys;
  }
  EXPECT_EQ(host.beepCount(), 0);
}

TEST_F(PrintoutTest, ALongLineGoesToThePrinterInPartsAndPrintsAsItStands) {
  const std::string longLine(100000, 'L');
  const std::string lastLine(9000, 'E');  // no line end, and more than two parts
  writeInstructions("start\r\n" + longLine + "\r\n\r\n" + lastLine);
  host.keys("P");
  EXPECT_EQ(runPrintout(ctx).id, ScreenId::Startup);
  EXPECT_EQ(host.fakePrinter.lines, (std::vector<std::string>{"start", longLine, "", lastLine}));
  EXPECT_EQ(host.fakePrinter.partial, "");
  EXPECT_LE(host.fakePrinter.longestSend, 4096U) << "the memory a line takes is bounded";
  EXPECT_EQ(host.fakePrinter.jobsStarted, 1);
  EXPECT_EQ(host.fakePrinter.jobsFinished, 1);
}

TEST_F(PrintoutTest, SStopsALongLineBetweenItsParts) {
  writeInstructions(std::string(1000000, 'L'));
  host.keys("P");
  // S is pressed once some of the line has gone to the printer.
  host.responder = [this](std::optional<double>) -> std::optional<platform::Key> {
    if (host.fakePrinter.partial.size() < 10000) return std::nullopt;
    return platform::Key::character('S');
  };
  EXPECT_EQ(runPrintout(ctx).id, ScreenId::Startup);
  // The job is taken back with the line half sent: nothing of it prints.
  EXPECT_TRUE(host.fakePrinter.lines.empty());
  EXPECT_GE(host.fakePrinter.partial.size(), 10000U);
  EXPECT_LT(host.fakePrinter.partial.size(), 20000U) << "stopped soon after the S, not at the line's end";
  EXPECT_EQ(host.fakePrinter.jobsFinished, 0);
  EXPECT_EQ(host.fakePrinter.jobsCancelled, 1);
  EXPECT_EQ(host.memoryFiles().openCount(), 0);
}

TEST_F(PrintoutTest, AnEmptyFilePrintsNothingAndSaysNothing) {
  writeInstructions("");
  host.keys("P");
  EXPECT_EQ(runPrintout(ctx).id, ScreenId::Startup);
  EXPECT_TRUE(host.fakePrinter.lines.empty());
  EXPECT_EQ(host.fakePrinter.jobsStarted, 0);
  EXPECT_EQ(host.beepCount(), 0);
  EXPECT_EQ(textAt(console.screen(), 20, 28, 25), "Press S to stop printout.");
}

TEST_F(PrintoutTest, FailuresShowTheFailureScreenUntilAKey) {
  // The fields in the order a case reads, padding or not.
  const struct {  // NOLINT(clang-analyzer-optin.performance.Padding)
    const char* name = nullptr;
    bool fileThere = false;
    bool printerWontStart = false;
    std::optional<std::size_t> printerFailsAfter;
    bool outOfMemory = false;
    std::size_t linesPrinted = 0;
  } cases[] = {
      {"missing file", false, false, std::nullopt, false, 0},
      {"printer not ready", true, true, std::nullopt, false, 0},
      {"printer fails after two lines", true, false, 2, false, 2},
      {"memory runs out after two lines", true, false, 2, true, 2},
  };
  for (const auto& c : cases) {
    testing::ScreenRun run;
    FakePlatform& fresh = run.host;
    flow::Context& freshCtx = run.ctx;
    if (c.fileThere) {
      fresh.writeFile("INSTRUCT.DOC", instructionText);
    }
    fresh.fakePrinter.failToStart = c.printerWontStart;
    fresh.fakePrinter.failAfterLines = c.printerFailsAfter;
    fresh.fakePrinter.failForWantOfMemory = c.outOfMemory;
    fresh.keys("P");
    // Any key leaves the failure screen; it comes later, so that no poll between lines takes it.
    fresh.keyAfter(1.0, platform::Key::character('x'));
    EXPECT_EQ(runPrintout(freshCtx).id, ScreenId::Startup) << c.name;
    EXPECT_EQ(fresh.shown.toString(), failureScreen) << c.name;
    EXPECT_EQ(fresh.shown.at(1, 1).colour.foreground, 7) << c.name;
    EXPECT_EQ(fresh.beepCount(), 1) << c.name;
    EXPECT_EQ(fresh.fakePrinter.lines,
              std::vector<std::string>(instructionLines.begin(),
                                       instructionLines.begin() + static_cast<long>(c.linesPrinted)))
        << c.name;
    EXPECT_FALSE(fresh.fakePrinter.jobOpen) << c.name;
    // A job that had begun is taken back, not finished.
    const int jobs = c.linesPrinted > 0 ? 1 : 0;
    EXPECT_EQ(fresh.fakePrinter.cancelsAfterFailure, jobs) << c.name;
    EXPECT_EQ(fresh.fakePrinter.jobsFinished, 0) << c.name;
    EXPECT_EQ(fresh.memoryFiles().openCount(), 0) << c.name;
    EXPECT_EQ(fresh.pendingKeys(), 0U) << c.name;
  }
}

TEST_F(PrintoutTest, SIsLookedAtWhileThePrinterKeepsALineWaiting) {
  const struct {
    const char* what;
    bool sTyped;
  } cases[] = {
      {"S typed during the wait: the job is taken back and the program starts again", true},
      {"no S: the wait runs out, the failure screen, the job taken back", false},
  };
  for (const auto& c : cases) {
    testing::ScreenRun run;
    FakePlatform& fresh = run.host;
    fresh.writeFile("INSTRUCT.DOC", instructionText);
    fresh.fakePrinter.stallAfterLines = 2;
    fresh.keys("P");
    // The keys are typed once the printer keeps the third line waiting, S among them; without S one
    // more comes later, on the failure screen.
    bool typed = false;
    fresh.responder = [&](std::optional<double>) -> std::optional<platform::Key> {
      if (fresh.fakePrinter.stopChecks == 0 || typed) return std::nullopt;
      typed = true;
      fresh.keys(c.sTyped ? "xs" : "xy");
      if (!c.sTyped) fresh.keyAfter(1.0, platform::Key::character(platform::keys::enter));
      return std::nullopt;
    };
    EXPECT_EQ(runPrintout(run.ctx).id, ScreenId::Startup) << c.what;
    EXPECT_EQ(fresh.shown.toString() == failureScreen, !c.sTyped) << c.what;
    EXPECT_EQ(textAt(fresh.shown, 20, 28, 25) == "Press S to stop printout.", c.sTyped) << c.what;
    EXPECT_EQ(fresh.fakePrinter.stopChecks < 1000, c.sTyped) << c.what;
    EXPECT_EQ(fresh.fakePrinter.lines,
              std::vector<std::string>(instructionLines.begin(), instructionLines.begin() + 2))
        << c.what;
    // The job is taken back, not finished; the failure screen waited for the Enter.
    EXPECT_EQ(fresh.fakePrinter.jobsCancelled, 1) << c.what;
    EXPECT_EQ(fresh.fakePrinter.cancelsAfterFailure, c.sTyped ? 0 : 1) << c.what;
    EXPECT_EQ(fresh.fakePrinter.jobsFinished, 0) << c.what;
    EXPECT_EQ(fresh.beepCount(), c.sTyped ? 0 : 1) << c.what;
    EXPECT_EQ(fresh.pendingKeys(), 0U) << c.what;
  }
}

TEST_F(PrintoutTest, KeysTypedBeforeTheFailureScreenDoNotLeaveIt) {
  writeInstructions(instructionText);
  host.fakePrinter.failAfterLines = 2;
  // The first key is looked at before the first line; the rest wait while the printer fails.
  host.keys("Pabc");
  host.keyAfter(1.0, platform::Key::character('x'));
  const double typedOnTheScreen = host.now() + 1.0;
  EXPECT_EQ(runPrintout(ctx).id, ScreenId::Startup);
  EXPECT_EQ(host.shown.toString(), failureScreen);
  EXPECT_EQ(host.pendingKeys(), 0U) << "the key typed on the failure screen left it";
  EXPECT_GE(host.now(), typedOnTheScreen);
}

TEST_F(PrintoutTest, EveryWayOutEndsAtTheTitleWithFreshState) {
  const struct {
    const char* way;
    const char* keys;
    bool fileThere;
  } cases[] = {
      {"declined", "q", true},
      {"stopped", "PS", true},
      {"finished", "P", true},
      {"failed", "P", false},
  };
  for (const auto& c : cases) {
    testing::ScreenRun run;
    FakePlatform& fresh = run.host;
    flow::Context& freshCtx = run.ctx;
    if (c.fileThere) {
      fresh.writeFile("INSTRUCT.DOC", instructionText);
    }
    freshCtx.state.colourMonitor = true;
    freshCtx.state.timeLimit = 250.5F;
    freshCtx.state.round.score = 1234;
    freshCtx.state.title = {7, true};
    fresh.keys(c.keys);
    if (!c.fileThere) fresh.keyAfter(1.0, platform::Key::character(platform::keys::enter));
    flow::Next next = app::runScreen({ScreenId::Printout}, freshCtx);
    ASSERT_EQ(next.id, ScreenId::Startup) << c.way;
    next = app::runScreen(next, freshCtx);
    EXPECT_EQ(next.id, ScreenId::Title) << c.way;
    EXPECT_FALSE(freshCtx.state.colourMonitor) << c.way;
    EXPECT_EQ(freshCtx.state.timeLimit, 1000) << c.way;
    EXPECT_EQ(freshCtx.state.round.score, 0) << c.way;
    EXPECT_EQ(freshCtx.state.title.titleColour, 0) << c.way;
    // The title then asks for the monitor again and plays its scale again.
    fresh.keys("m");
    EXPECT_EQ(app::runScreen(next, freshCtx).id, ScreenId::ProbeTables) << c.way;
    EXPECT_EQ(fresh.tones().size(), 8U) << c.way;
  }
}

}  // namespace
}  // namespace stavorix::printout
