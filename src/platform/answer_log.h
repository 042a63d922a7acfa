// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The answer log: one line of text per question answered, appended to a file of the user's. The
// quizzes write it and a practice run reads it back to find the notes that are weak.

#include <cstdint>
#include <functional>
#include <string_view>

namespace stavorix::platform {

// The first line of every log file.
inline constexpr std::string_view answerLogHeader = "when,quiz,time_limit,note,answer,keys,seconds,outcome";

class AnswerLog {
 public:
  virtual ~AnswerLog() = default;

  // Appends one line, given without its line end, in a single write, so that two programs logging to
  // one file never mix their lines; a file that is missing or empty gets the header first. Never
  // throws and never stops the program: a failure is kept for the program's end to report.
  virtual void append(std::string_view line) = 0;

  // Every line of the log in order, without line ends, the header among them; none when there is no
  // log yet. Never throws: what cannot be read is not there.
  virtual void readLines(const std::function<void(std::string_view line)>& each) = 0;

  // The time now: seconds since 1970-01-01 00:00 UTC.
  virtual std::int64_t utcSeconds() = 0;
};

}  // namespace stavorix::platform
