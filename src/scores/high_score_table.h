// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The three score tables, one per quiz. Each is a file of ten 45-byte text records in the current
// directory, rank 1 first: name (25), score text (10), time-limit text (10), blank-padded, numbers in
// the stored number form. No table is held in memory: every operation opens its file, works record by
// record and closes it again; the records it changes are stored all at once, so that a table is never
// left half changed. Several programs may share a table: one that changes it reads it again first,
// with the others kept out until it is done.

#include <array>
#include <string>
#include <string_view>

#include "flow/flow.h"
#include "platform/files.h"
#include "platform/record_file.h"

namespace stavorix::scores {

using flow::HighScoreTable;

inline constexpr int nameWidth = 25;
inline constexpr int numberWidth = 10;
inline constexpr int recordLength = nameWidth + 2 * numberWidth;
inline constexpr int tableRanks = 10;

// The fields of a record, in their order in the record.
enum RecordField : std::size_t { nameField = 0, scoreField = 1, timeLimitField = 2 };

// "HIGHTREB.DAT", "HIGHBASS.DAT", "HIGHALT.DAT".
std::string_view tableFileName(HighScoreTable table);

// One record's three fields exactly as stored, blanks included.
struct HighScoreRecord {
  std::string name;           // 25 bytes, CP437
  std::string scoreText;      // 10 bytes
  std::string timeLimitText;  // 10 bytes
  friend bool operator==(const HighScoreRecord&, const HighScoreRecord&) = default;
};

// The start-up check: a table whose file does not exist is made blank; the others are left exactly as
// they are. A table that cannot be opened (a directory, no permission, a FIFO) is left alone too, and
// its failure is thrown once all three have been checked. What programs that died while storing left
// beside a table is taken away.
void probeTables(platform::FileSystem& files);

// Writes ten blank records over records 1 to 10, all at once, creating the file when missing; records
// beyond the tenth are left as they are.
void clearTable(platform::FileSystem& files, HighScoreTable table);

// Opens the table for record access: for reading, or for an update that no other program can come
// between. The file is made, when it is missing, only when records are stored.
platform::RecordFile openTable(platform::FileSystem& files, HighScoreTable table,
                               platform::RecordAccess access);

// The first rank whose stored score is strictly below the new one; 0 when every one of the ten is the
// same or higher. Reads no record past the one found.
int findRank(platform::RecordFile& table, float score);

// The rank the score has in the table as it stands now. With RecordAccess::readForStoring, a table the
// program could not store into fails here, as storing would.
int rankInTable(platform::FileSystem& files, HighScoreTable table, float score,
                platform::RecordAccess access = platform::RecordAccess::read);

// Moves the records from the rank down by one (the tenth drops out) and writes the new record at the
// rank, to be stored by the table's commit. The name is CP437 bytes, cut to 25 or padded.
void insertScore(platform::RecordFile& table, int rank, std::string_view name, float score, float timeLimit);

// Stores the score at the rank it has among the records the table holds now, which other programs
// may have changed since its rank was shown; returns that rank, 0 when it no longer ranks and nothing
// was stored.
int storeScore(platform::FileSystem& files, HighScoreTable table, std::string_view name, float score,
               float timeLimit);

// Records 1 to 10 in rank order, fields exactly as stored.
std::array<HighScoreRecord, tableRanks> readTable(platform::FileSystem& files, HighScoreTable table);

}  // namespace stavorix::scores
