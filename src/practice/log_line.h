// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One line of the answer log, written and read: a CSV record of eight fields,
// `when,quiz,time_limit,note,answer,keys,seconds,outcome`, such as
// `2026-12-25T21:04:05Z,treble,1000,E4,E,DE,2.35,right`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "flow/flow.h"
#include "flow/quiz_hooks.h"

namespace stavorix::practice {

// UTC times: seconds since 1970-01-01 00:00, and days since that date.
std::string utcText(std::int64_t seconds);  // "2026-12-25T21:04:05Z"
std::string dayText(std::int64_t day);      // "2026-12-25"
// "YYYY-MM-DD" as a day, for `--since`; nullopt for anything else, an impossible date among them.
std::optional<std::int64_t> readDay(std::string_view text);

std::string_view outcomeName(flow::QuestionOutcome outcome);

// The log line of a question that ended at `when`.
std::string logLine(std::int64_t when, flow::HighScoreTable quiz, int position,
                    const flow::QuestionTrace& trace);

// A log line as read back. `keys` points into the line read.
struct LogEntry {
  std::int64_t when = 0;
  flow::HighScoreTable quiz = flow::HighScoreTable::treble;
  float timeLimit = 0;  // hundredths
  int position = 0;
  std::string_view keys;
  std::uint32_t hundredths = 0;
  flow::QuestionOutcome outcome = flow::QuestionOutcome::right;

  std::int64_t day() const;
  // Answered right with the first key pressed.
  bool firstTry() const { return outcome == flow::QuestionOutcome::right && keys.size() == 1; }
};

// Whether the line is the log's header, its fields quoted or not.
bool isLogHeader(std::string_view line);

// Nullopt for a line that is not a log entry: the header, a field missing or out of its range, a note
// of another quiz, an answer that is not the note's. A CR before the line end is allowed, and any
// field may be quoted as RFC 4180 has it.
std::optional<LogEntry> readLogLine(std::string_view line);

}  // namespace stavorix::practice
