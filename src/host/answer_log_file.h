// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The answer log in a file of the user's: appended a whole line per write, under an exclusive lock,
// so that two programs logging to one file never mix or double their lines; read back in parts of
// bounded size, so that a log of any length takes little memory.

#include "host/backend_only.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/answer_log.h"

namespace stavorix::platform {

class FileAnswerLog final : public AnswerLog {
 public:
  // `makeDirectory`: the directories on the way to the file are made when missing (for the default
  // log, whose directory a user seldom has yet). `classLog`: the log of a student in a class
  // directory's folder `answers/`, made mode 0640 so that the class's group can read it.
  explicit FileAnswerLog(std::string path, bool makeDirectory = false, bool classLog = false);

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
  bool classLog_;
  std::string failure_;
  int linesLost_ = 0;
};

// The log when no `--log` names one: $XDG_STATE_HOME/stavorix/answers.csv, or
// ~/.local/state/stavorix/answers.csv when XDG_STATE_HOME is unset, empty or not absolute.
std::string defaultAnswerLogPath();

// Every line of the file, without line ends, in parts of the file read one after another; a line
// longer than `longestLine` bytes comes as one line of its first bytes. False, with the system's
// reason in `why`, when the file cannot be opened or read; a file that does not exist is an empty
// log.
bool readLogFile(const std::string& path, const std::function<void(std::string_view line)>& each,
                 std::string& why, std::size_t longestLine = 4096);

}  // namespace stavorix::platform
