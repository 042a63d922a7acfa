// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An answer log in memory for the unit tests: the lines appended, a clock of UTC seconds the test
// sets, and lines that were there before the program started.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/answer_log.h"

namespace stavorix::testing {

class MemoryAnswerLog final : public platform::AnswerLog {
 public:
  // Every line of the log, the header first once there is any.
  std::vector<std::string> lines{};
  // The time of day for the lines appended: moved on by `secondsPerAppend` after each.
  std::int64_t now = 1798192800;  // 2026-12-25T10:00:00Z
  std::int64_t secondsPerAppend = 0;

  void append(std::string_view line) override {
    if (lines.empty()) lines.emplace_back(platform::answerLogHeader);
    lines.emplace_back(line);
    now += secondsPerAppend;
  }
  void readLines(const std::function<void(std::string_view line)>& each) override {
    for (const std::string& line : lines) each(line);
  }
  std::int64_t utcSeconds() override { return now; }  // NOLINT(readability-make-member-function-const)
};

}  // namespace stavorix::testing
