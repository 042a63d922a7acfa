// The installed program, started in an empty directory, prints the instructions installed with it (the
// install prefix is built in); a copy in the working directory comes first. The jobs go to a CUPS
// server of the test's own.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "private_cupsd.h"
#include "support/file_text.h"
#include "support/program_session.h"
#include "terminal_session.h"

namespace stavorix {
namespace {

using e2e::TerminalSession;
using host_test::PrivateCupsd;
using testing::readWholeFile;
using testing::waitForOutput;
using namespace std::chrono_literals;

using testing::printPrompt;
using testing::titlePrompt;
constexpr const char* failureText = "Something is preventing printout.";

TEST(InstalledProgram, PrintsTheDataDirectorysInstructionsElseTheInstalledOnes) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (!PrivateCupsd::installed()) GTEST_SKIP() << "cupsd is not installed (package cups)";
  ASSERT_TRUE(std::filesystem::exists(STAVORIX_INSTALLED_PROGRAM))
      << STAVORIX_INSTALLED_PROGRAM << " is missing: the test install.build_installed makes it";
  const std::string installed = readWholeFile(STAVORIX_INSTRUCTIONS);
  ASSERT_FALSE(installed.empty());

  const struct {
    const char* how;
    std::string local;  // INSTRUCT.DOC in the working directory; empty: none there
    std::string printed;
  } cases[] = {
      {"an empty working directory", "", installed},
      {"a working directory with instructions of its own", "Our own copy.\r\n", "Our own copy.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    PrivateCupsd cupsd;
    const std::string printed = cupsd.addFileQueue("Instructions");
    cupsd.makeDefault("Instructions");
    TerminalSession::Options options;
    options.environment = cupsd.clientEnvironment();
    for (const std::string& name : PrivateCupsd::clientUnset()) options.environment.emplace_back(name, "");
    options.script =
        std::string("sh -c 'echo $$ > \"$STAVORIX_PID_FILE\"; exec ") + STAVORIX_INSTALLED_PROGRAM + "'";
    TerminalSession session(options);
    ASSERT_TRUE(std::filesystem::is_empty(session.workDir()));
    if (!c.local.empty()) std::ofstream(session.workDir() / "INSTRUCT.DOC", std::ios::binary) << c.local;

    ASSERT_TRUE(session.waitForText(titlePrompt)) << session.screenText();
    session.sendKeys("p");
    ASSERT_TRUE(session.waitForText(printPrompt)) << session.screenText();
    session.sendKeys("p");
    // Printed, the program starts again at the title; failed, it shows why.
    ASSERT_TRUE(session.waitForNoText(printPrompt, 30s)) << session.screenText();
    ASSERT_TRUE(session.waitFor(
        [](const std::string& screen) {
          return screen.find(titlePrompt) != std::string::npos ||
                 screen.find(failureText) != std::string::npos;
        },
        30s))
        << session.screenText();
    EXPECT_EQ(session.screenText().find(failureText), std::string::npos) << session.screenText();
    EXPECT_EQ(waitForOutput(printed, c.printed), c.printed) << cupsd.log();
  }
}

}  // namespace
}  // namespace stavorix
