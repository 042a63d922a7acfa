// SPDX-License-Identifier: GPL-3.0-or-later
#include "fuzz/record_reading.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "host/files/host_files.h"
#include "platform/numbers.h"
#include "scores/high_score_table.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace stavorix::fuzz {
namespace {

void require(bool holds, const char* what) {
  if (holds) return;
  (void)std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

// A directory of this process's own for the score file, removed at exit. The fuzzer stops (an
// exception it does not catch) when there can be none.
const std::filesystem::path& scratchDirectory() {
  static const testing::TempDir scratch("stavorix-fuzz");
  return scratch.path();
}

// Record n of the file's bytes as the program must see it: past the end, blanks.
std::string recordOf(const std::string& bytes, int n) {
  const std::size_t start = std::size_t{45} * static_cast<std::size_t>(n - 1);
  std::string record = start < bytes.size() ? bytes.substr(start, 45) : std::string();
  record.resize(45, ' ');
  return record;
}

// A score field's number, worked out apart from the program's own reading: leading blanks, an optional
// sign, then digits with at most one point; the first other byte ends it, and no digits read as 0. A
// field is 10 bytes, so the value is always within range.
float fieldValue(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  std::string number;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) number += field[i++];
  bool point = false;
  bool digits = false;
  for (; i < field.size(); ++i) {
    const char c = field[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    number += c;
  }
  if (!digits) return 0.0F;
  return static_cast<float>(std::strtod(number.c_str(), nullptr));
}

void checkNumberText(std::string_view text) {
  const float value = platform::readNumber(text);
  require(!std::isnan(value), "a text never reads as NaN");
  require(platform::readNumber(" " + std::string(text)) == value || text.empty(),
          "leading blanks are skipped");
  // What the program stores reads back as itself, within the seven digits kept.
  const float magnitude = std::fabs(value);
  if (magnitude >= 1.0F && magnitude < 1e7F) {
    const std::string stored = platform::storedNumber(value);
    require(stored.size() <= 10, "a stored score fits its field");
    const float back = platform::readNumber(stored);
    require(std::fabs(back - value) <= magnitude * 1e-6F, "a stored number reads back as itself");
  }
}

// A score the check stores, and its stored form as the score field must hold it.
struct StoredScore {
  float score;
  std::string_view field;
};

void checkScoreFile(const std::string& bytes, const StoredScore& stored) {
  const float score = stored.score;
  const std::filesystem::path path = scratchDirectory() / "HIGHTREB.DAT";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  platform::PosixFileSystem files(scratchDirectory().string());

  // Reading gives every record's bytes at full width, blanks past the end.
  const auto records = scores::readTable(files, scores::HighScoreTable::treble);
  for (int n = 1; n <= 10; ++n) {
    const auto& r = records[static_cast<std::size_t>(n - 1)];
    require(r.name + r.scoreText + r.timeLimitText == recordOf(bytes, n), "fields are the stored bytes");
  }
  require(files.openCount() == 0, "reading closes the table");

  // The rank is the first record whose score text reads below the score.
  int expected = 0;
  for (int n = 1; n <= 10 && expected == 0; ++n) {
    if (fieldValue(recordOf(bytes, n).substr(25, 10)) < score) expected = n;
  }
  const int rank = scores::rankInTable(files, scores::HighScoreTable::treble, score);
  require(rank == expected, "the rank follows the text-to-number reading");
  require(files.openCount() == 0, "ranking closes the table");
  const int storedRank =
      scores::storeScore(files, scores::HighScoreTable::treble, bytes.substr(0, 30), score, 1000);
  require(storedRank == rank, "storing ranks the score as the table stands");
  require(files.openCount() == 0, "storing closes the table");
  if (rank == 0) {
    require(testing::readWholeFile(path) == bytes, "a score that does not rank changes nothing");
    return;
  }
  const std::string after = testing::readWholeFile(path);
  require(after.size() == std::max<std::size_t>(bytes.size(), 450), "the file keeps ten records or more");
  for (int n = 1; n <= 10; ++n) {
    const std::string record = recordOf(after, n);
    if (n < rank) require(record == recordOf(bytes, n), "records above the rank stay");
    if (n > rank) require(record == recordOf(bytes, n - 1), "records below the rank move down by one");
  }
  const std::string fresh = recordOf(after, rank);
  require(fresh.substr(0, 25) == (bytes.substr(0, 25) + std::string(25, ' ')).substr(0, 25),
          "the name is cut to 25 and padded");
  require(fresh.substr(25, 10) == stored.field, "the score is stored in its stored form");
  if (bytes.size() > 450) require(after.substr(450) == bytes.substr(450), "bytes past the tenth stay");
}

}  // namespace

void checkRecordReading(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  // libFuzzer's bytes, read as the chars they are.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 1) {
    checkNumberText(rest);
    return;
  }
  // Scores around the ones the quizzes give, and the edges of the rank search.
  constexpr StoredScore scores[] = {
      {850.0F, " 850      "},    {0.0F, " 0        "},       {-500.0F, "-500      "},
      {0.5F, " .5       "},      {60000.0F, " 60000    "},   {2999.99F, " 2999.99  "},
      {-30000.0F, "-30000    "}, {1234567.0F, " 1234567  "},
  };
  checkScoreFile(rest.substr(0, 2000), scores[(data[0] / 2) % std::size(scores)]);
}

}  // namespace stavorix::fuzz
