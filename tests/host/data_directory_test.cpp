// SPDX-License-Identifier: GPL-3.0-or-later
// Where the score files are kept, under both rules of the build, with HOME and XDG_DATA_HOME in a
// directory of the test's own.

#include "host/files/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace stavorix::platform {
namespace {

namespace fs = std::filesystem;

// Answers as getenv does: null for a name that is not in the map, and a pointer to "" for one that
// is set but empty, so a case can tell the two apart. The lambda keeps a reference to the map and
// hands out pointers into its strings, so the map must outlive the lookup and stay unchanged while
// it is used.
EnvironmentLookup lookupIn(const std::map<std::string, std::string>& variables) {
  return [&variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

// Gives 0 when the path cannot be read, so a missing directory fails a comparison with 0700
// instead of stopping the test. The mask keeps the set-id and sticky bits too: a directory of mode
// 02700 would not pass as 0700.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

TEST(DataDirectory, EachRuleOfBothBuilds) {
  const testing::TempDir scratch("stavorix-data-dir");
  const std::string root = scratch.path().string();
  // These three stand before the search. The directory behind xdg is deliberately not made here,
  // so that its presence later shows that the search made it.
  fs::create_directories(root + "/given");
  fs::create_directories(root + "/chosen");
  fs::create_directories(root + "/home");
  const std::string home = root + "/home";
  const std::string xdg = root + "/xdg";

  using Env = std::map<std::string, std::string>;
  const struct {
    const char* how;
    DataHome rule;
    // No value means that -d was not given; an empty string would count as given.
    std::optional<std::string> option;
    Env environment;
    // Compared as text, not as a path: with XDG_DATA_HOME set to root/xdg/ the result has to be
    // root/xdg/stavorix, without a doubled slash.
    std::string expected;
  } cases[] = {
      {"working directory: -d",
       DataHome::workingDirectory,
       root + "/given",
       {{"STAVORIX_DIR", root + "/chosen"}, {"HOME", home}},
       root + "/given"},
      {"working directory: $STAVORIX_DIR",
       DataHome::workingDirectory,
       std::nullopt,
       {{"STAVORIX_DIR", root + "/chosen"}, {"HOME", home}, {"XDG_DATA_HOME", xdg}},
       root + "/chosen"},
      {"working directory: neither",
       DataHome::workingDirectory,
       std::nullopt,
       {{"HOME", home}, {"XDG_DATA_HOME", xdg}},
       "."},
      {"working directory: an empty $STAVORIX_DIR is none",
       DataHome::workingDirectory,
       std::nullopt,
       {{"STAVORIX_DIR", ""}, {"HOME", home}},
       "."},
      {"data home: -d",
       DataHome::userDataHome,
       root + "/given",
       {{"STAVORIX_DIR", root + "/chosen"}, {"HOME", home}, {"XDG_DATA_HOME", xdg}},
       root + "/given"},
      {"data home: $STAVORIX_DIR",
       DataHome::userDataHome,
       std::nullopt,
       {{"STAVORIX_DIR", root + "/chosen"}, {"HOME", home}, {"XDG_DATA_HOME", xdg}},
       root + "/chosen"},
      {"data home: $XDG_DATA_HOME",
       DataHome::userDataHome,
       std::nullopt,
       {{"HOME", home}, {"XDG_DATA_HOME", xdg + "/"}},
       xdg + "/stavorix"},
      {"data home: a relative $XDG_DATA_HOME is not used",
       DataHome::userDataHome,
       std::nullopt,
       {{"HOME", home}, {"XDG_DATA_HOME", "relative/data"}},
       home + "/.local/share/stavorix"},
      {"data home: ~/.local/share",
       DataHome::userDataHome,
       std::nullopt,
       {{"HOME", home}, {"XDG_DATA_HOME", ""}},
       home + "/.local/share/stavorix"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    // Both possible data homes go before each case, or a directory made by an earlier one would
    // satisfy or spoil the existence checks below.
    fs::remove_all(xdg);
    fs::remove_all(home + "/.local");
    const DataDirectory found = findDataDirectory(c.option, c.rule, lookupIn(c.environment));
    EXPECT_EQ(found.problem, "");
    EXPECT_EQ(found.exitStatus, 0);
    EXPECT_EQ(found.path, c.expected);
    // Only the directory of the data home is made, and then private to the user, with the ones above
    // it that were missing.
    const bool made = c.expected.rfind(home + "/.local", 0) == 0 || c.expected.rfind(xdg, 0) == 0;
    // rfind with position 0 asks whether the text starts with the prefix. Both places are checked
    // in each case, so for an expected "." neither may have appeared, and for the relative
    // XDG_DATA_HOME just .local may.
    EXPECT_EQ(fs::exists(xdg), c.expected.rfind(xdg, 0) == 0);
    EXPECT_EQ(fs::exists(home + "/.local"), c.expected.rfind(home + "/.local", 0) == 0);
    if (made) {
      EXPECT_TRUE(fs::is_directory(c.expected));
      EXPECT_EQ(modeOf(c.expected), 0700U);
      // The parent is xdg itself in one case and .local/share in the others; the mode of .local is
      // not looked at.
      EXPECT_EQ(modeOf(fs::path(c.expected).parent_path()), 0700U);
    }
  }
}

TEST(DataDirectory, AnExistingDataHomeKeepsItsMode) {
  const testing::TempDir scratch("stavorix-data-dir");
  const std::string there = scratch / "xdg/stavorix";
  fs::create_directories(there);
  ::chmod(there.c_str(), 0750);
  // HOME is left unset here: XDG_DATA_HOME has to be enough by itself.
  const std::map<std::string, std::string> environment = {{"XDG_DATA_HOME", scratch / "xdg"}};
  const DataDirectory found = findDataDirectory(std::nullopt, DataHome::userDataHome, lookupIn(environment));
  EXPECT_EQ(found.problem, "");
  EXPECT_EQ(found.path, there);
  // 0750 was set with chmod, which the umask does not touch, and differs from the 0700 of a newly
  // made directory, so a reset of the mode would show.
  EXPECT_EQ(modeOf(there), 0750U);
}

TEST(DataDirectory, ADirectoryThatCannotHoldTheFilesIsRefused) {
  const testing::TempDir scratch("stavorix-data-dir");
  const std::string file = scratch / "a-file";
  // The temporary stream closes at the end of this statement, so the file is complete before any
  // case looks at it.
  std::ofstream(file) << "not a directory\n";
  using Env = std::map<std::string, std::string>;
  const struct {
    const char* how;
    DataHome rule;
    // 2 where the directory came from -d, 1 where it came from the environment.
    int exitStatus;
    const char* said;
    // The "-d empty" row gives an empty string and is refused, whereas an empty $STAVORIX_DIR
    // counts as unset in the first test.
    std::optional<std::string> option;
    Env environment;
  } cases[] = {
      {"-d missing", DataHome::workingDirectory, 2, "No such file or directory", scratch / "missing", {}},
      {"-d empty", DataHome::userDataHome, 2, "No such file or directory", std::string(), {}},
      {"-d a file", DataHome::userDataHome, 2, "not a directory", file, {}},
      {"$STAVORIX_DIR missing",
       DataHome::workingDirectory,
       1,
       "($STAVORIX_DIR): No such file or directory",
       std::nullopt,
       {{"STAVORIX_DIR", scratch / "missing"}}},
      {"$STAVORIX_DIR a file",
       DataHome::userDataHome,
       1,
       "($STAVORIX_DIR): not a directory",
       std::nullopt,
       {{"STAVORIX_DIR", file}}},
      {"$XDG_DATA_HOME a file",
       DataHome::userDataHome,
       1,
       "cannot make",
       std::nullopt,
       {{"XDG_DATA_HOME", file}}},
      {"$HOME/.local a file",
       DataHome::userDataHome,
       1,
       "cannot make",
       std::nullopt,
       {{"HOME", scratch.path().string()}}},
  };
  // Blocks the last row, whose HOME is the scratch directory: .local/share/stavorix cannot be made
  // beneath a regular file. The other rows set no HOME, so this file does not affect them.
  std::ofstream(scratch / ".local") << "in the way\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const DataDirectory found = findDataDirectory(c.option, c.rule, lookupIn(c.environment));
    EXPECT_NE(found.problem.find(c.said), std::string::npos) << found.problem;
    // The message has to begin with this text, while the reason checked above may stand anywhere
    // in it.
    EXPECT_EQ(found.problem.rfind("cannot keep the score files in '", 0), 0U) << found.problem;
    EXPECT_EQ(found.exitStatus, c.exitStatus);
  }
}

}  // namespace
}  // namespace stavorix::platform
