// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of the real program: --help and --version answer without a terminal and fail when
// stdout takes nothing, -d and $STAVORIX_DIR keep the score files in another directory (else they are
// in the working directory), and a command line the program cannot use is refused in one line with
// status 2 before anything else happens.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "first_run.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/program_session.h"
#include "support/temp_dir.h"
#include "terminal_session.h"

namespace stavorix::e2e {
namespace {

namespace fs = std::filesystem;

// What the program said and how it ended (-1 for a signal), run with stdin from /dev/null and stdout
// and stderr to files (stdout to `stdoutPath` when one is given): no terminal anywhere.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome runWithoutTerminal(const std::vector<std::string>& arguments, const std::string& stdoutPath = "") {
  const testing::TempDir scratch("stavorix-cli");
  testing::ChildOptions options;
  options.stdoutPath = stdoutPath.empty() ? scratch / "stdout" : stdoutPath;
  options.stderrPath = scratch / "stderr";
  std::vector<std::string> argv = {TerminalSession::programPath()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Outcome outcome;
  // It answers at once; a program still running after this long has hung (and is killed: -1).
  outcome.status = testing::waitChild(testing::startChild(argv, options), std::chrono::seconds(60));
  // A device given as stdout (/dev/full) is not read back.
  if (stdoutPath.empty()) outcome.out = testing::readWholeFile(options.stdoutPath);
  outcome.err = testing::readWholeFile(options.stderrPath);
  return outcome;
}

std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TEST(CommandLine, HelpAndVersionAnswerOnStdoutWithoutATerminal) {
  const Outcome help = runWithoutTerminal({"--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out.rfind("Usage: stavorix [-d DIR]\n", 0), 0U) << help.out;
  for (const char* text :
       {"-d, --directory DIR", "--help", "--version", "$STAVORIX_DIR, else in the\nworking directory",
        "  less /", "/share/games/stavorix/INSTRUCT.DOC\n"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text << " missing from:\n" << help.out;
  EXPECT_EQ(help.err, "");

  const Outcome version = runWithoutTerminal({"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out.rfind(std::string("stavorix ") + STAVORIX_VERSION + "\nCopyright (C) 2026 ", 0), 0U)
      << version.out;
  EXPECT_NE(version.out.find("\nLicense GPLv3+: GNU GPL version 3 or later"), std::string::npos)
      << version.out;
  EXPECT_EQ(version.err, "");
}

TEST(CommandLine, HelpAndVersionFailWhenStdoutTakesNothing) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const Outcome outcome = runWithoutTerminal({option}, "/dev/full");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "stavorix: write error: No space left on device\n");
  }
}

TEST(CommandLine, ACommandLineItCannotUseIsRefusedInOneLineWithStatus2) {
  const testing::TempDir scratch("stavorix-cli");
  const fs::path file = scratch.path() / "a-file";
  std::ofstream(file) << "not a directory\n";
  const std::string tryHelp = "Try 'stavorix --help' for more information.\n";
  const struct {
    std::vector<std::string> arguments;
    std::string said;  // all of stderr
  } cases[] = {
      {{"--bogus"}, "stavorix: unrecognized option '--bogus'\n" + tryHelp},
      {{"--bogus=1"}, "stavorix: unrecognized option '--bogus'\n" + tryHelp},
      {{"-x"}, "stavorix: invalid option -- 'x'\n" + tryHelp},
      {{"-d"}, "stavorix: option requires an argument -- 'd'\n" + tryHelp},
      {{"--directory"}, "stavorix: option '--directory' requires an argument\n" + tryHelp},
      {{"--version=2"}, "stavorix: option '--version' doesn't allow an argument\n" + tryHelp},
      {{"stray"}, "stavorix: unexpected argument 'stray'\n" + tryHelp},
      {{"-d", scratch.path().string(), "stray"}, "stavorix: unexpected argument 'stray'\n" + tryHelp},
      {{"-d", (scratch.path() / "missing").string()},
       "stavorix: cannot keep the score files in '" + (scratch.path() / "missing").string() +
           "': No such file or directory\n"},
      {{"--directory", file.string()},
       "stavorix: cannot keep the score files in '" + file.string() + "': not a directory\n"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& argument : c.arguments) line += " " + argument;
    SCOPED_TRACE("stavorix" + line);
    const Outcome outcome = runWithoutTerminal(c.arguments);
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.said);
  }
}

TEST(CommandLine, DirectoryOptionKeepsTheScoreFilesThere) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  const testing::TempDir tables("stavorix-cli");
  // A treble table whose first record is Dora's, and two blank ones.
  const std::string dora = std::string("Dora") + std::string(21, ' ') + " 2900     " + " 1000     ";
  const std::string treble = dora + std::string(405, ' ');
  std::ofstream(tables.path() / "HIGHTREB.DAT", std::ios::binary) << treble;
  std::ofstream(tables.path() / "HIGHBASS.DAT", std::ios::binary) << std::string(450, ' ');
  std::ofstream(tables.path() / "HIGHALT.DAT", std::ios::binary) << std::string(450, ' ');

  TerminalSession::Options options;
  options.script = R"(sh -c 'echo $$ > "$STAVORIX_PID_FILE"; exec "$STAVORIX" -d "$0"' )" +
                   shellQuote(tables.path().string());
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText(testing::titlePrompt)) << session.screenText();
  session.sendKeys("m");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
  session.sendKeys("h");
  ASSERT_TRUE(session.waitForText("TREBLE CLEF SCORES:")) << session.screenText();
  const std::vector<std::string> lines = session.screenLines();
  const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("Dora") != std::string::npos;
  });
  ASSERT_TRUE(first != lines.end()) << session.screenText();
  EXPECT_NE(first->find(" 2900 "), std::string::npos) << *first;
  session.sendKeys("xx");
  ASSERT_TRUE(session.waitForText("ALTERNATE SCORES:")) << session.screenText();
  session.sendKeys("x");
  ASSERT_TRUE(session.waitForText("MAIN MENU")) << session.screenText();
  ASSERT_TRUE(testing::quitFromMainMenu(session));

  // The tables were read where they are and left as they were; nothing came into the working
  // directory.
  EXPECT_EQ(testing::readWholeFile(tables.path() / "HIGHTREB.DAT"), treble);
  std::vector<std::string> created;
  for (const auto& entry : fs::directory_iterator(session.workDir()))
    created.push_back(entry.path().filename());
  EXPECT_TRUE(created.empty()) << created.front();
}

// Where a run that reaches the main menu leaves the score files, with HOME and XDG_DATA_HOME in a
// directory of the test's own: they must stay out of those.
TEST(CommandLine, TheScoreFilesGoToTheDirectoryGivenElseTheWorkingDirectory) {
  if (!TerminalSession::available()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    const char* how;
    bool option;     // -d OTHER
    bool variable;   // STAVORIX_DIR=CHOSEN
    const char* in;  // "other", "chosen" or "work"
  } cases[] = {
      {"-d", true, false, "other"},
      {"-d before $STAVORIX_DIR", true, true, "other"},
      {"$STAVORIX_DIR", false, true, "chosen"},
      {"neither", false, false, "work"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const testing::TempDir scratch("stavorix-cli");
    for (const char* sub : {"home", "xdg", "other", "chosen"}) fs::create_directories(scratch.path() / sub);
    TerminalSession::Options options;
    options.environment = {{"HOME", scratch / "home"}, {"XDG_DATA_HOME", scratch / "xdg"}};
    if (c.variable) options.environment.emplace_back("STAVORIX_DIR", scratch / "chosen");
    options.script = scriptRunning(TerminalSession::programPath(),
                                   c.option ? "-d " + shellQuote(scratch / "other") : std::string());
    TerminalSession session(options);
    runToTheMainMenuAndQuit(session);
    const fs::path expected = std::string(c.in) == "work" ? session.workDir() : scratch.path() / c.in;
    for (const char* table : {"HIGHTREB.DAT", "HIGHBASS.DAT", "HIGHALT.DAT"})
      EXPECT_EQ(fs::file_size(expected / table), 450U) << table;
    for (const fs::path& other :
         {fs::path(session.workDir()), scratch.path() / "home", scratch.path() / "xdg",
          scratch.path() / "other", scratch.path() / "chosen"}) {
      if (other != expected) {
        EXPECT_TRUE(fs::is_empty(other)) << other;
      }
    }
  }
}

}  // namespace
}  // namespace stavorix::e2e
