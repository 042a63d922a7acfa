// The command line of the real program: --help and --version answer without a terminal, -d keeps the
// score files in another directory, and a command line the program cannot use is refused with the
// usage and status 2 before anything else happens.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/file_text.h"
#include "support/program_session.h"
#include "support/temp_dir.h"
#include "terminal_session.h"

namespace stavorix::e2e {
namespace {

namespace fs = std::filesystem;

// What the program said and how it ended (-1 for a signal), run with stdin from /dev/null and stdout
// and stderr to files: no terminal anywhere.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome runWithoutTerminal(const std::vector<std::string>& arguments) {
  const testing::TempDir scratch("stavorix-cli");
  testing::ChildOptions options;
  options.stdoutPath = scratch / "stdout";
  options.stderrPath = scratch / "stderr";
  std::vector<std::string> argv = {TerminalSession::programPath()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  Outcome outcome;
  // It answers at once; a program still running after this long has hung (and is killed: -1).
  outcome.status = testing::waitChild(testing::startChild(argv, options), std::chrono::seconds(60));
  outcome.out = testing::readWholeFile(options.stdoutPath);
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
  for (const char* option :
       {"-d, --directory DIR", "--help", "--version", "/share/doc/stavorix/INSTRUCT.DOC"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option << " missing from:\n" << help.out;
  EXPECT_EQ(help.err, "");

  const Outcome version = runWithoutTerminal({"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, std::string("stavorix ") + STAVORIX_VERSION + "\n");
  EXPECT_EQ(version.err, "");
}

TEST(CommandLine, ACommandLineItCannotUseIsRefusedWithStatus2) {
  const testing::TempDir scratch("stavorix-cli");
  const fs::path file = scratch.path() / "a-file";
  std::ofstream(file) << "not a directory\n";
  const struct {
    std::vector<std::string> arguments;
    const char* said;  // on stderr
  } cases[] = {
      {{"--bogus"}, "Usage: stavorix"},
      {{"-x"}, "Usage: stavorix"},
      {{"-d"}, "Usage: stavorix"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"-d", scratch.path().string(), "stray"}, "unexpected argument 'stray'"},
      {{"-d", (scratch.path() / "missing").string()}, "No such file or directory"},
      {{"--directory", file.string()}, "not a directory"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& argument : c.arguments) line += " " + argument;
    SCOPED_TRACE("stavorix" + line);
    const Outcome outcome = runWithoutTerminal(c.arguments);
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find(c.said), std::string::npos) << outcome.err;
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

}  // namespace
}  // namespace stavorix::e2e
