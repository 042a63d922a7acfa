// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files of the real host, as the program's entry and the host platform see them: the score
// tables and texts of the data directory, the answer log, which directory that is, and what the
// report needs to know of standard output. The rest of this folder is how they are done.

#include "host/backend_only.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/answer_log.h"
#include "platform/failure.h"
#include "platform/files.h"

namespace stavorix::platform {

// Files through POSIX calls, in one directory (the program's data directory, or a test's own). A text
// file to be read that the directory lacks is read from the fallback directory when one is given: the
// instructions installed with the program.
//
// A record file opened for update is locked against the other programs that share the table (see
// file_access.h), read as it stands once the lock is held, and stored in one step (table_storing.h).

class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(std::string directory = ".", std::string fallbackDirectory = {});

  std::unique_ptr<OpenRecords> openRecordFile(std::string_view name, int recordLength,
                                              RecordAccess access) override;
  std::unique_ptr<TextReader> openTextFile(std::string_view name) override;
  void removeLeftovers(std::string_view name) override;
  bool mayClearTables() const override;
  std::string lastFailure() const override { return lastFailure_; }

  // How many files are open now: 0 or 1.
  int openCount() const { return openCount_; }

  // Counts a file as open for as long as it lives; refuses a second one. Notes the failures thrown
  // through it.
  class OpenFile {
   public:
    explicit OpenFile(PosixFileSystem& files);
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    OpenFile(OpenFile&&) = delete;
    OpenFile& operator=(OpenFile&&) = delete;
    // Runs the operation; a failure it throws is noted as the file system's last.
    template <typename Operation>
    auto noting(Operation&& operation) -> decltype(operation()) {
      try {
        return operation();
      } catch (const PlatformError& failure) {
        files_.lastFailure_ = failure.what();
        throw;
      }
    }

   private:
    PosixFileSystem& files_;
  };

 private:
  std::string pathOf(std::string_view name) const;
  // The path a text file is read from: in the directory, or else in the fallback directory.
  std::string textPathOf(std::string_view name) const;

  std::string directory_;
  std::string fallbackDirectory_;
  int openCount_ = 0;
  std::string lastFailure_;
};

// The answer log in a file of the user's: appended a whole line per write, under an exclusive lock,
// so that two programs logging to one file never mix or double their lines, and a line the disk took
// only part of is taken back out; read back in parts of bounded size, so that a log of any length
// takes little memory. It is opened as the tables are (file_access.h): in a directory others may write
// in, no link that is not the user's own to the user's own file, no file of several links; nothing
// but a regular file; a missing one made with O_EXCL.

// Who may read a log the program makes.
enum class LogSharing {
  personal,  // the user alone: mode 600
  classLog,  // the class's teacher too: mode 640, in the group of its directory
};

class FileAnswerLog final : public AnswerLog {
 public:
  // `makeDirectory`: the default log, whose directory a user seldom has yet. The directories on the
  // way to the file are made when missing, the last one mode 700, and that one is used only when it
  // is the user's own and nobody else may write in it; a path that is not absolute (no home was
  // found) is not used at all.
  explicit FileAnswerLog(std::string path, bool makeDirectory = false,
                         LogSharing sharing = LogSharing::personal);

  void append(std::string_view line) override;
  void readLines(const std::function<void(std::string_view line)>& each) override;
  std::int64_t utcSeconds() override;

  const std::string& path() const { return path_; }
  // What went wrong with the first line that could not be written, and how many were lost; empty and
  // 0 when every line went in.
  const std::string& failure() const { return failure_; }
  int linesLost() const { return linesLost_; }

 private:
  void fail(const std::string& why);

  std::string path_;
  bool makeDirectory_;
  LogSharing sharing_;
  std::string failure_;
  int linesLost_ = 0;
};

// The log when no `--log` names one: $XDG_STATE_HOME/stavorix/answers.csv, or
// ~/.local/state/stavorix/answers.csv when XDG_STATE_HOME is unset, empty or not absolute, the home
// being $HOME or else the password database's entry. With no absolute home, the path begins with "~/"
// (for the messages): the log and the report refuse it.
std::string defaultAnswerLogPath();

// The folder of a class's logs, when the data directory is a class directory: one others may write
// in that holds a folder `answers/` (not a link to one); empty otherwise.
std::string classAnswersFolder(const std::string& dataDirectory);

// Every line of the file, without line ends, in parts of the file read one after another; a line
// longer than `longestLine` bytes comes as one line of its first bytes. False, with the system's
// reason in `why`, when the file cannot be opened or read; a file that does not exist is an empty
// log.
bool readLogFile(const std::string& path, const std::function<void(std::string_view line)>& each,
                 std::string& why, std::size_t longestLine = 4096);

// Which directory the program keeps its score files in, found before the terminal is touched.
//
// The directory given with -d comes first, then $STAVORIX_DIR. Past those, a build for the working
// directory keeps the files where it was started; a build for the user's data home keeps them in
// $XDG_DATA_HOME/stavorix, or ~/.local/share/stavorix when that is not set, and makes that directory
// (mode 700, as a user's private data) the first time.

enum class DataHome {
  workingDirectory,  // the files lie where the program was started
  userDataHome,      // the files lie in the user's own data directory
};

// The value of an environment variable, or nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// The user's home: $HOME, else the password database's entry; empty when neither has one.
std::string homeDirectory(const EnvironmentLookup& environment);

struct DataDirectory {
  std::string path;
  // Empty when the directory can be used; else a line for stderr, and the status to exit with:
  // 2 for a -d the program cannot use, 1 for anything else.
  std::string problem;
  int exitStatus = 0;
};

// `option` is the -d argument, when one was given.
DataDirectory findDataDirectory(const std::optional<std::string>& option, DataHome home,
                                const EnvironmentLookup& environment);

// What the report needs to know of the standard output it prints on.

// Whether the report may colour its text: NO_COLOR is unset or empty, and stdout is a terminal whose
// type has at least eight colours.
bool standardOutputTakesColour();

}  // namespace stavorix::platform
