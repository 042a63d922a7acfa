// SPDX-License-Identifier: GPL-3.0-or-later
// The installed program, built as the package is: started in an empty directory it prints the
// instructions installed with it (the install prefix is built in), a copy in its data directory
// first, and it keeps the score files in the user's data home unless -d or $STAVORIX_DIR says
// otherwise. The jobs go to a CUPS server of the test's own; HOME and XDG_DATA_HOME lie in a directory
// of the test's own.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/stat.h>

#include "first_run.h"
#include "private_cupsd.h"
#include "support/file_text.h"
#include "support/program_session.h"
#include "support/temp_dir.h"
#include "terminal_session.h"

namespace stavorix {
namespace {

using e2e::TerminalSession;
using host_test::PrivateCupsd;
using testing::readWholeFile;
using testing::waitForOutput;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

using testing::printPrompt;
using testing::titlePrompt;
constexpr const char* failureText = "Something is preventing printout.";

TEST(InstalledProgram, PrintsTheDataDirectorysInstructionsElseTheInstalledOnes) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (!PrivateCupsd::installed()) GTEST_SKIP() << PrivateCupsd::missing();
  ASSERT_TRUE(std::filesystem::exists(STAVORIX_INSTALLED_PROGRAM))
      << STAVORIX_INSTALLED_PROGRAM << " is missing: the test install.build_installed makes it";
  const std::string installed = readWholeFile(STAVORIX_INSTRUCTIONS);
  ASSERT_FALSE(installed.empty());

  const struct {
    const char* how;
    std::string local;  // INSTRUCT.DOC in the data directory; empty: none there
    std::string printed;
  } cases[] = {
      {"an empty working directory", "", installed},
      {"a data directory with instructions of its own", "Our own copy.\r\n", "Our own copy.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    PrivateCupsd cupsd;
    const std::string printed = cupsd.addFileQueue("Instructions");
    cupsd.makeDefault("Instructions");
    const testing::TempDir home("stavorix-home");
    TerminalSession::Options options;
    options.environment = cupsd.clientEnvironment();
    for (const std::string& name : PrivateCupsd::clientUnset()) options.environment.emplace_back(name, "");
    options.environment.emplace_back("HOME", home.path().string());
    options.environment.emplace_back("XDG_DATA_HOME", "");
    options.script =
        std::string("sh -c 'echo $$ > \"$STAVORIX_PID_FILE\"; exec ") + STAVORIX_INSTALLED_PROGRAM + "'";
    TerminalSession session(options);
    ASSERT_TRUE(std::filesystem::is_empty(session.workDir()));
    if (!c.local.empty()) {
      fs::create_directories(home.path() / ".local/share/stavorix");
      std::ofstream(home.path() / ".local/share/stavorix/INSTRUCT.DOC", std::ios::binary) << c.local;
    }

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

std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

mode_t modeOf(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

// Where a run that reaches the main menu leaves the score files.
TEST(InstalledProgram, KeepsTheScoreFilesInTheUsersDataHome) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    const char* how;
    bool option;    // -d OTHER
    bool variable;  // STAVORIX_DIR=CHOSEN
    bool xdg;       // XDG_DATA_HOME=XDG
    std::string in;
  } cases[] = {
      {"-d", true, true, true, "other"},
      {"$STAVORIX_DIR", false, true, true, "chosen"},
      {"$XDG_DATA_HOME", false, false, true, "xdg/stavorix"},
      {"~/.local/share", false, false, false, "home/.local/share/stavorix"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const testing::TempDir scratch("stavorix-home");
    for (const char* sub : {"home", "other", "chosen"}) fs::create_directories(scratch.path() / sub);
    TerminalSession::Options options;
    options.environment = {{"HOME", scratch / "home"}, {"XDG_DATA_HOME", c.xdg ? scratch / "xdg" : ""}};
    if (c.variable) options.environment.emplace_back("STAVORIX_DIR", scratch / "chosen");
    options.script = e2e::scriptRunning(STAVORIX_INSTALLED_PROGRAM,
                                        c.option ? "-d " + shellQuote(scratch / "other") : std::string());
    TerminalSession session(options);
    e2e::runToTheMainMenuAndQuit(session);
    const fs::path expected = scratch.path() / c.in;
    for (const char* table : {"HIGHTREB.DAT", "HIGHBASS.DAT", "HIGHALT.DAT"})
      EXPECT_EQ(fs::file_size(expected / table), 450U) << table;
    // A data home the program made is the user's alone; nothing lands anywhere else.
    if (c.in.find("stavorix") != std::string::npos) {
      EXPECT_EQ(modeOf(expected), 0700U);
    }
    EXPECT_TRUE(fs::is_empty(session.workDir()));
    for (const char* other : {"other", "chosen"}) {
      if (c.in != other) {
        EXPECT_TRUE(fs::is_empty(scratch.path() / other)) << other;
      }
    }
    if (c.in.rfind("home", 0) != 0) {
      EXPECT_TRUE(fs::is_empty(scratch.path() / "home"));
    }
  }
}

}  // namespace
}  // namespace stavorix
