// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "support/file_text.h"

namespace stavorix::bench {
namespace {

// Collects a benchmark's figures as finished text and prints them as one aligned table, with
// helpers for arguments, the scratch directory and the statistics. Rows pile up in one
// process-wide list through record(), so printTable() belongs after the last of them and shows
// them in recording order. Numbers become text before they are recorded, so the table deals only
// with string lengths.
struct Row {
  std::string figure;
  std::string value;
  std::string goal;
};

std::vector<Row>& table() {
  static std::vector<Row> rows;
  return rows;
}

}  // namespace

Arguments parseArguments(int argc, char** argv, const std::string& defaultProgram) {
  Arguments arguments{defaultProgram};
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--quick") {
      arguments.quick = true;
    } else {
      // With several paths given, the last one wins.
      arguments.program = std::filesystem::absolute(argv[i]).string();
    }
  }
  return arguments;
}

Scratch::Scratch() {
  testing::writeWholeFile(alsaConfig(), "# no sound devices: every beep is the terminal bell\n");
  std::filesystem::create_directories(workDir());
}

void record(std::string figure, std::string value, std::string goal) {
  table().push_back({std::move(figure), std::move(value), std::move(goal)});
}

void printTable() {
  // The lengths of the three headings, so that no column gets narrower than its heading.
  std::size_t widths[3] = {6, 5, 4};
  for (const auto& row : table()) {
    widths[0] = std::max(widths[0], row.figure.size());
    widths[1] = std::max(widths[1], row.value.size());
    widths[2] = std::max(widths[2], row.goal.size());
  }
  auto line = [&](const std::string& a, const std::string& b, const std::string& c) {
    std::printf("%-*s | %*s | %s\n", static_cast<int>(widths[0]), a.c_str(), static_cast<int>(widths[1]),
                b.c_str(), c.c_str());
  };
  line("figure", "value", "goal");
  std::printf("%s-|-%s-|-%s\n", std::string(widths[0], '-').c_str(), std::string(widths[1], '-').c_str(),
              std::string(widths[2], '-').c_str());
  for (const auto& row : table()) line(row.figure, row.value, row.goal);
}

std::string fixed(double value, int decimals, std::string_view unit) {
  // Longer text is cut to 63 characters; the unit goes in with its length because a string_view
  // need not end in a null.
  char text[64];
  (void)std::snprintf(text, sizeof text, "%.*f %.*s", decimals, value, static_cast<int>(unit.size()),
                      unit.data());
  return text;
}

double milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  // Nearest rank, no interpolation: 60 values at p = 0.5 give 29.5, rounded to index 30, the 31st
  // smallest. Needs at least one value.
  const auto index = static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)));
  return values[std::min(index, values.size() - 1)];
}

}  // namespace stavorix::bench
