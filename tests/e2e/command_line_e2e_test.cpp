// The command line of the real program: --help and --version answer without a terminal, -d keeps the
// score files in another directory, and a command line the program cannot use is refused with the
// usage and status 2 before anything else happens.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "terminal_session.h"

extern char** environ;

namespace stavorix::e2e {
namespace {

namespace fs = std::filesystem;

// What the program said and how it ended, run with stdin from /dev/null and stdout and stderr to
// files: no terminal anywhere.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A directory of the test's own, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string base = (fs::temp_directory_path() / "stavorix-cli-XXXXXX").string();
    if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = base;
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

Outcome runWithoutTerminal(const std::vector<std::string>& arguments) {
  const ScratchDir scratch;
  const fs::path out = scratch.path() / "stdout";
  const fs::path err = scratch.path() / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string program = TerminalSession::programPath();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + program);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  Outcome outcome;
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.out = readWhole(out);
  outcome.err = readWhole(err);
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
  const ScratchDir scratch;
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
  const ScratchDir tables;
  // A treble table whose first record is Dora's, and two blank ones.
  const std::string dora = std::string("Dora") + std::string(21, ' ') + " 2900     " + " 1000     ";
  const std::string treble = dora + std::string(405, ' ');
  std::ofstream(tables.path() / "HIGHTREB.DAT", std::ios::binary) << treble;
  std::ofstream(tables.path() / "HIGHBASS.DAT", std::ios::binary) << std::string(450, ' ');
  std::ofstream(tables.path() / "HIGHALT.DAT", std::ios::binary) << std::string(450, ' ');

  TerminalSession::Options options;
  options.script = "sh -c 'echo $$ > \"$STAVORIX_PID_FILE\"; exec \"$STAVORIX\" -d \"$0\"' " +
                   shellQuote(tables.path().string());
  TerminalSession session(options);
  ASSERT_TRUE(session.waitForText("Enter monitor type")) << session.screenText();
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
  session.sendKeys("q");
  session.sendKey("Enter");
  ASSERT_TRUE(session.waitForExit()) << session.screenText();
  EXPECT_EQ(session.exitStatus(), 0);

  // The tables were read where they are and left as they were; nothing came into the working
  // directory.
  EXPECT_EQ(readWhole(tables.path() / "HIGHTREB.DAT"), treble);
  std::vector<std::string> created;
  for (const auto& entry : fs::directory_iterator(session.workDir()))
    created.push_back(entry.path().filename());
  EXPECT_TRUE(created.empty()) << created.front();
}

}  // namespace
}  // namespace stavorix::e2e
