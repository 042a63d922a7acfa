// SPDX-License-Identifier: GPL-3.0-or-later
// Printing the instructions from the real program: the keys in a real terminal, the job through libcups
// to a CUPS server of the test's own whose queue writes to a file.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "private_cupsd.h"
#include "support/file_text.h"
#include "support/program_session.h"
#include "terminal_session.h"

namespace stavorix {
namespace {

using e2e::TerminalSession;
using host_test::PrivateCupsd;
using host_test::SilentPrintServer;
using testing::readWholeFile;
using testing::waitForOutput;
using namespace std::chrono_literals;

using testing::printPrompt;
using testing::titlePrompt;
constexpr const char* failureText = "Something is preventing printout.";

TerminalSession::Options clientOf(const std::vector<std::pair<std::string, std::string>>& environment) {
  TerminalSession::Options options;
  options.environment = environment;
  for (const std::string& name : PrivateCupsd::clientUnset()) options.environment.emplace_back(name, "");
  return options;
}

class PrintoutEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
    if (!PrivateCupsd::installed()) GTEST_SKIP() << PrivateCupsd::missing();
  }

  static void writeInstructions(const TerminalSession& session, const std::string& bytes) {
    std::ofstream(session.workDir() / "INSTRUCT.DOC", std::ios::binary) << bytes;
  }

  static void putInstructions(const TerminalSession& session) {
    std::filesystem::copy_file(STAVORIX_INSTRUCTIONS, session.workDir() / "INSTRUCT.DOC",
                               std::filesystem::copy_options::overwrite_existing);
  }

  static void quit(TerminalSession& session) {
    session.sendKeys("q");
    session.sendKey("Enter");
    EXPECT_TRUE(session.waitForExit()) << session.screenText();
  }
};

TEST_F(PrintoutEndToEnd, PrintsTheInstructionFileAsItStandsAndStartsAgain) {
  PrivateCupsd cupsd;
  const std::string printed = cupsd.addFileQueue("Instructions");
  cupsd.makeDefault("Instructions");

  TerminalSession session(clientOf(cupsd.clientEnvironment()));
  putInstructions(session);
  ASSERT_TRUE(session.waitForText(titlePrompt)) << session.screenText();
  session.sendKeys("p");
  ASSERT_TRUE(session.waitForText(printPrompt)) << session.screenText();
  session.sendKeys("p");
  // Printed to the end, the program starts again at the title.
  ASSERT_TRUE(session.waitForNoText(printPrompt, 30s)) << session.screenText();
  ASSERT_TRUE(session.waitForText(titlePrompt, 30s)) << session.screenText();
  EXPECT_EQ(session.screenText().find(failureText), std::string::npos);
  quit(session);

  // Every line of the file ends in CR LF, as every printer line does: the bytes are the file's.
  const std::string expected = readWholeFile(STAVORIX_INSTRUCTIONS);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(waitForOutput(printed, expected), expected) << cupsd.log();
}

TEST_F(PrintoutEndToEnd, AServerThatIsGoneShowsTheFailureScreenWithoutHanging) {
  PrivateCupsd cupsd;
  const std::string printed = cupsd.addFileQueue("Instructions");
  cupsd.makeDefault("Instructions");
  const auto environment = cupsd.clientEnvironment();
  cupsd.stop();

  TerminalSession session(clientOf(environment));
  putInstructions(session);
  ASSERT_TRUE(session.waitForText(titlePrompt)) << session.screenText();
  session.sendKeys("p");
  ASSERT_TRUE(session.waitForText(printPrompt)) << session.screenText();
  session.sendKeys("p");
  // The printer bounds its waits on the server to a few seconds; this is far beyond that.
  ASSERT_TRUE(session.waitForText(failureText, 30s)) << session.screenText();
  EXPECT_TRUE(session.waitForText("Press ENTER to continue.")) << session.screenText();
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForText(titlePrompt)) << session.screenText();
  quit(session);
  EXPECT_EQ(readWholeFile(printed), "");
}

TEST_F(PrintoutEndToEnd, LongLinesPrintAsTheyStand) {
  PrivateCupsd cupsd;
  const std::string printed = cupsd.addFileQueue("Instructions");
  cupsd.makeDefault("Instructions");

  TerminalSession session(clientOf(cupsd.clientEnvironment()));
  // Lines far longer than the parts they go in, the last without its line end.
  const std::string longLine(300000, 'A');
  const std::string lastLine(50000, 'B');
  writeInstructions(session, "short\r\n" + longLine + "\r\n" + lastLine);
  ASSERT_TRUE(session.waitForText(titlePrompt)) << session.screenText();
  session.sendKeys("p");
  ASSERT_TRUE(session.waitForText(printPrompt)) << session.screenText();
  session.sendKeys("p");
  ASSERT_TRUE(session.waitForNoText(printPrompt, 30s)) << session.screenText();
  ASSERT_TRUE(session.waitForText(titlePrompt, 30s)) << session.screenText();
  quit(session);

  const std::string expected = "short\r\n" + longLine + "\r\n" + lastLine + "\r\n";
  const std::string got = waitForOutput(printed, expected);
  EXPECT_EQ(got.size(), expected.size()) << cupsd.log();
  EXPECT_TRUE(got == expected) << "the printed bytes differ from the file's";
}

TEST_F(PrintoutEndToEnd, SigtermEndsTheProgramWhileTheServerDoesNotAnswer) {
  SilentPrintServer silent;
  auto environment = silent.clientEnvironment();
  TerminalSession session(clientOf(environment));
  putInstructions(session);
  ASSERT_TRUE(session.waitForText(titlePrompt)) << session.screenText();
  session.sendKeys("p");
  ASSERT_TRUE(session.waitForText(printPrompt)) << session.screenText();
  session.sendKeys("p");
  ASSERT_TRUE(silent.waitForClient(30s)) << session.screenText();
  const auto signalled = std::chrono::steady_clock::now();
  ASSERT_TRUE(session.signalProgram(SIGTERM));
  ASSERT_TRUE(session.waitForExit(30s)) << session.screenText();
  testing::noteIfSlow("the end after SIGTERM", std::chrono::steady_clock::now() - signalled, 1s);
  EXPECT_EQ(session.exitStatus(), 128 + SIGTERM);
  // It ended by the signal, not after the printer had given up on the server (it waits five seconds
  // at most): then the failure screen would have come first.
  EXPECT_EQ(session.output().find(failureText), std::string::npos) << session.screenText();
}

}  // namespace
}  // namespace stavorix
