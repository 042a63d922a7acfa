// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/high_score_table.h"

#include <optional>
#include <stdexcept>

#include "platform/failure.h"
#include "platform/numbers.h"

namespace stavorix::scores {
namespace {

// The order here is the order probeTables checks in, so when several tables fail, the failure
// reported is that of the earliest one listed.
constexpr HighScoreTable allTables[] = {HighScoreTable::treble, HighScoreTable::bass,
                                        HighScoreTable::noteValue};

}  // namespace

std::string_view tableFileName(HighScoreTable table) {
  switch (table) {
    case HighScoreTable::treble: return "HIGHTREB.DAT";
    case HighScoreTable::bass: return "HIGHBASS.DAT";
    case HighScoreTable::noteValue: return "HIGHALT.DAT";
  }
  // Reached only by a value outside the three enumerators, such as one made by a cast.
  throw std::invalid_argument("no such score table");
}

void probeTables(platform::FileSystem& files) {
  // Each table on its own: a table that fails leaves the others to be checked, and the first failure
  // is reported once all three have been.
  std::optional<platform::PlatformError> failure;
  for (const HighScoreTable table : allTables) {
    // The opened table is a temporary that is gone at the end of this statement, so the read
    // access has ended before clearTable opens the same table for update.
    try {
      // Nothing is read: the open tells whether the file is there and can be read.
      const bool exists = openTable(files, table, platform::RecordAccess::read).exists();
      // Only a missing table is made blank; one that is there keeps every byte, whatever it holds.
      if (exists) {
        files.removeLeftovers(tableFileName(table));
      } else {
        clearTable(files, table);
      }
    } catch (const platform::PlatformError& error) {
      // Only a PlatformError is held back for later; an exception of another type ends the check
      // at once.
      if (!failure) failure = error;
    }
  }
  if (failure) throw platform::PlatformError(*failure);
}

void clearTable(platform::FileSystem& files, HighScoreTable table) {
  platform::RecordFile file = openTable(files, table, platform::RecordAccess::update);
  // The fields are set once and the same blank record is then written at every rank.
  file.setField(nameField, "");
  file.setField(scoreField, "");
  file.setField(timeLimitField, "");
  for (int n = 1; n <= tableRanks; ++n) file.write(n);
  file.commit();
}

platform::RecordFile openTable(platform::FileSystem& files, HighScoreTable table,
                               platform::RecordAccess access) {
  // The widths must stand in the order of RecordField: name at bytes 0 to 24, score at 25 to 34,
  // time limit at 35 to 44.
  return {files, tableFileName(table), {nameWidth, numberWidth, numberWidth}, access};
}

int findRank(platform::RecordFile& table, float score) {
  for (int n = 1; n <= tableRanks; ++n) {
    table.read(n);
    // Strictly below, so a tie goes to the older score: with 900, 700, 700, 500 stored, a new 700
    // gets rank 4.
    if (platform::readNumber(table.field(scoreField)) < score) return n;
  }
  return 0;
}

int rankInTable(platform::FileSystem& files, HighScoreTable table, float score,
                platform::RecordAccess access) {
  platform::RecordFile file = openTable(files, table, access);
  return findRank(file, score);
}

void insertScore(platform::RecordFile& table, int rank, std::string_view name, float score, float timeLimit) {
  if (rank < 1 || rank > tableRanks) throw std::invalid_argument("a rank is 1 to 10");
  // Works from the bottom up so that each record is copied before it is overwritten: for rank 8, 9
  // goes to 10, then 8 to 9. For rank 10 nothing moves.
  for (int n = tableRanks; n > rank; --n) {
    table.read(n - 1);
    table.write(n);
  }
  // After a move the record's fields still hold the last one copied, so all three must be set
  // before the write.
  table.setField(nameField, name);
  table.setField(scoreField, platform::storedNumber(score));
  table.setField(timeLimitField, platform::storedNumber(timeLimit));
  table.write(rank);
}

int storeScore(platform::FileSystem& files, HighScoreTable table, std::string_view name, float score,
               float timeLimit) {
  platform::RecordFile file = openTable(files, table, platform::RecordAccess::update);
  const int rank = findRank(file, score);
  // Rank 0 has to stop here, since insertScore throws on it.
  if (rank == 0) return 0;
  insertScore(file, rank, name, score, timeLimit);
  file.commit();
  return rank;
}

std::array<HighScoreRecord, tableRanks> readTable(platform::FileSystem& files, HighScoreTable table) {
  platform::RecordFile file = openTable(files, table, platform::RecordAccess::read);
  std::array<HighScoreRecord, tableRanks> records;
  for (int n = 1; n <= tableRanks; ++n) {
    file.read(n);
    HighScoreRecord& record = records[static_cast<std::size_t>(n - 1)];
    record.name = file.field(nameField);
    record.scoreText = file.field(scoreField);
    record.timeLimitText = file.field(timeLimitField);
  }
  return records;
}

}  // namespace stavorix::scores
