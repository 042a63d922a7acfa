// SPDX-License-Identifier: GPL-3.0-or-later
#include "practice/log_line.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/answer_log.h"
#include "practice/notes.h"

namespace stavorix::practice {
namespace {

using flow::QuestionOutcome;

constexpr std::int64_t secondsPerDay = 86400;

// The order must match the values of QuestionOutcome: outcomeName indexes this array with the
// outcome, and readLogLine casts the index back.
constexpr std::array<std::string_view, 4> outcomeNames = {"right", "revealed", "timeout", "quit"};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
  // Years are counted from March, so that a leap day is the last day of its year and the lengths
  // of the earlier months don't shift.
  year -= month <= 2 ? 1 : 0;
  // Eras are blocks of 400 years, each of 146097 days. Subtracting 399 first makes the division
  // round down for negative years.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 31 for April,
  // 306 for January.
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 1970-01-01 itself the era is 4
  // and the day of the era 135080, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + dayOfEra - 719468;
}

struct CivilDate {
  std::int64_t year;
  int month;
  int day;
};
CivilDate civilFromDays(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  // The corrections take out the leap days before dividing by 365; without them the last days of
  // an era would land in a year 400. Day 146096 gives 399.
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  const auto day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the year that began the March before, so the civil year is one
  // higher for them.
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool leapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
int daysInMonth(std::int64_t year, int month) {
  constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12, as it indexes the array; readDate checks it before calling.
  return month == 2 && leapYear(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// A field of fixed digits; false unless every character is a digit.
bool digits(std::string_view text, std::size_t from, std::size_t count, int& value) {
  value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    // There is no bounds check here: callers test the length of the text first. After a failure
    // `value` may hold the digits read so far.
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// "YYYY-MM-DD" at the start of the text.
std::optional<std::int64_t> readDate(std::string_view text) {
  int year = 0;
  int month = 0;
  int day = 0;
  // The length is tested first because the tests after it index into the text. Anything after the
  // tenth character is ignored, which lets readWhen pass its whole text.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !digits(text, 0, 4, year) ||
      !digits(text, 5, 2, month) || !digits(text, 8, 2, day)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
  return daysFromCivil(year, month, day);
}

std::optional<std::int64_t> readWhen(std::string_view text) {
  if (text.size() != 20 || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
    return std::nullopt;
  }
  const auto day = readDate(text);
  int hour = 0;
  int minute = 0;
  int second = 0;
  // Second 60 is accepted for a leap second; 23:59:60 gives the same number as the next midnight.
  if (!day || !digits(text, 11, 2, hour) || !digits(text, 14, 2, minute) || !digits(text, 17, 2, second) ||
      hour > 23 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  return *day * secondsPerDay + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
}

// A number that is the whole field, of the plain form the log writes: digits with at most one point.
template <typename Number>
std::optional<Number> readNumber(std::string_view text) {
  // This filter refuses signs, exponents, "inf" and "nan", some of which from_chars would accept.
  // A second point passes it, but then parsing stops early and the end test refuses the field.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The next field of a CSV record, from `at`, as RFC 4180 has it: a field in quotes may hold commas
// and quotes written twice. No value of the log holds either, so such a field is taken as it
// stands and refused where its value is read. Nullopt when the record is not one of CSV.
std::optional<std::string_view> nextField(std::string_view line, std::size_t& at) {
  // A position equal to the size is still a field, an empty one, as after a trailing comma. One
  // past the size means that the last field has been taken.
  if (at > line.size()) return std::nullopt;
  std::string_view field;
  if (at < line.size() && line[at] == '"') {
    std::size_t close = at + 1;
    for (;; close += 2) {
      close = line.find('"', close);
      if (close == std::string_view::npos) return std::nullopt;
      // A quote followed by another is a doubled one, and the search goes on after the pair. In
      // `"a""b"` it skips the pair at 2 and 3 and closes at 5, leaving `a""b` with both quotes in
      // it.
      if (close + 1 >= line.size() || line[close + 1] != '"') break;
    }
    field = line.substr(at + 1, close - at - 1);
    at = close + 1;
    if (at < line.size() && line[at] != ',') return std::nullopt;
  } else {
    const std::size_t comma = std::min(line.find(',', at), line.size());
    field = line.substr(at, comma - at);
    if (field.find('"') != std::string_view::npos) return std::nullopt;
    at = comma;
  }
  ++at;  // past the comma, or past the end when there is none
  return field;
}

}  // namespace

std::string utcText(std::int64_t seconds) {
  // Plain division rounds towards zero, so times before 1970 are shifted to round down. Second -1
  // gives day -1 with 86399 seconds in it, 1969-12-31T23:59:59Z.
  const std::int64_t day =
      seconds >= 0 ? seconds / secondsPerDay : (seconds - secondsPerDay + 1) / secondsPerDay;
  const std::int64_t inDay = seconds - day * secondsPerDay;
  const CivilDate date = civilFromDays(day);
  std::array<char, 32> text{};
  (void)std::snprintf(text.data(), text.size(), "%04lld-%02d-%02dT%02d:%02d:%02dZ",
                      static_cast<long long>(date.year), date.month, date.day, static_cast<int>(inDay / 3600),
                      static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60));
  return text.data();
}

// Cutting at ten characters relies on a year of four digits.
std::string dayText(std::int64_t day) { return utcText(day * secondsPerDay).substr(0, 10); }

std::optional<std::int64_t> readDay(std::string_view text) {
  // readDate looks at the start of the text alone, so trailing characters must be refused here.
  if (text.size() != 10) return std::nullopt;
  return readDate(text);
}

std::string_view outcomeName(QuestionOutcome outcome) {
  return outcomeNames[static_cast<std::size_t>(outcome)];
}

std::string logLine(std::int64_t when, flow::HighScoreTable quiz, int position,
                    const flow::QuestionTrace& trace) {
  std::array<char, 32> limit{};
  // to_chars writes the shortest text that reads back as the same float, with no terminator;
  // `written.ptr` marks its end.
  const auto written = std::to_chars(limit.data(), limit.data() + limit.size(), trace.timeLimit);
  std::array<char, 32> seconds{};
  (void)std::snprintf(seconds.data(), seconds.size(), "%.2f",
                      std::max(0.0, static_cast<double>(trace.hundredths) / 100.0));
  // The fields are written unquoted, in the order in which readLogLine indexes them.
  std::string line = utcText(when);
  line += ',';
  line += quizName(quiz);
  line += ',';
  line.append(limit.data(), written.ptr);
  line += ',';
  line += positionName(quiz, position);
  line += ',';
  line += answerLetter(quiz, position);
  line += ',';
  line += trace.keys;
  line += ',';
  line += seconds.data();
  line += ',';
  line += outcomeName(trace.outcome);
  return line;
}

std::int64_t LogEntry::day() const {
  return when >= 0 ? when / secondsPerDay : (when - secondsPerDay + 1) / secondsPerDay;
}

bool isLogHeader(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line == platform::answerLogHeader) return true;
  // This cheap test spares ordinary entries the splitting below. It also ensures that the first
  // field is not empty, on which the placing of commas in the loop relies.
  if (line.rfind("\"when\"", 0) != 0 && line.rfind("when,", 0) != 0) return false;
  std::string unquoted;
  std::size_t at = 0;
  while (at <= line.size()) {
    const auto field = nextField(line, at);
    if (!field) return false;
    if (!unquoted.empty()) unquoted += ',';
    unquoted += *field;
  }
  return unquoted == platform::answerLogHeader;
}

std::optional<LogEntry> readLogLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::array<std::string_view, 8> fields;
  std::size_t at = 0;
  for (std::string_view& field : fields) {
    const auto read = nextField(line, at);
    if (!read) return std::nullopt;
    field = *read;
  }
  // After the eighth field `at` lies past the end only if no comma followed, so a lone trailing
  // comma is refused too.
  if (at <= line.size()) return std::nullopt;  // more fields than eight

  LogEntry entry;
  const auto when = readWhen(fields[0]);
  const auto quiz = quizNamed(fields[1]);
  const auto limit = readNumber<float>(fields[2]);
  if (!when || !quiz || !limit || *limit <= 0) return std::nullopt;
  const auto position = positionNamed(*quiz, fields[3]);
  // The length is checked before the character is read, and the position must be known before its
  // answer letter can be asked for.
  if (!position || fields[4].size() != 1 || fields[4][0] != answerLetter(*quiz, *position))
    return std::nullopt;
  if (fields[5].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ?") != std::string_view::npos)
    return std::nullopt;
  const auto seconds = readNumber<double>(fields[6]);
  // A million seconds is 100000000 hundredths, which fits the 32-bit field filled below and equals
  // the cap in recentAnswer.
  if (!seconds || *seconds > 1e6) return std::nullopt;
  std::optional<QuestionOutcome> outcome;
  for (std::size_t i = 0; i < outcomeNames.size(); ++i) {
    if (fields[7] == outcomeNames[i]) outcome = static_cast<QuestionOutcome>(i);
  }
  if (!outcome) return std::nullopt;
  // A right answer ends with its letter; the keys of a timeout may be none.
  if (*outcome == QuestionOutcome::right && (fields[5].empty() || fields[5].back() != fields[4][0])) {
    return std::nullopt;
  }

  entry.when = *when;
  entry.quiz = *quiz;
  entry.timeLimit = *limit;
  entry.position = *position;
  // This is a view, not a copy, so the buffer behind `line` must outlive the entry.
  entry.keys = fields[5];
  // Rounding is needed because decimals are inexact in binary: 1.15 * 100 comes out just below
  // 115, and a plain cast would give 114.
  entry.hundredths = static_cast<std::uint32_t>(std::llround(*seconds * 100));
  entry.outcome = *outcome;
  return entry;
}

}  // namespace stavorix::practice
