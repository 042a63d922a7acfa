// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/high_score_table.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "support/memory_files.h"

namespace stavorix::scores {
namespace {

// A record as it stands in the file: name 25, score text 10, time-limit text 10.
std::string record(std::string name, std::string score, std::string limit = " 1000") {
  // resize both pads and cuts, so a record is 45 bytes whatever is passed in. Scores are given
  // with their leading blank, because the text is stored as it stands.
  name.resize(25, ' ');
  score.resize(10, ' ');
  limit.resize(10, ' ');
  return name + score + limit;
}

// Braces here would make a string of two characters.
std::string blanks(std::size_t records) {
  // 45 is the sum of the three field widths. Zero records give an empty string, which tableOf
  // needs when it is handed ten scores.
  return std::string(45 * records, ' ');  // NOLINT(modernize-return-braced-init-list)
}

// Ten records holding the given score texts, blank records after them.
std::string tableOf(const std::vector<std::string>& scores) {
  // Takes at most ten scores: with more, the unsigned subtraction in the last line would wrap
  // round to a huge count.
  std::string bytes;
  char name = 'A';
  // The letter is repeated three times and then advanced, so the first record is AAA and the
  // second BBB.
  for (const std::string& score : scores) bytes += record(std::string(3, name++), score);
  return bytes + blanks(10 - scores.size());
}

// Ten descending scores 10000, 9000, ... 1000, named AAA to JJJ.
const std::string fullTable =
    tableOf({" 10000", " 9000", " 8000", " 7000", " 6000", " 5000", " 4000", " 3000", " 2000", " 1000"});

// Every test gets a fresh in-memory file system, so tables written by one test are not seen by
// another.
struct TableTest : ::testing::Test {
  testing::MemoryFileSystem files;

  static std::string name(HighScoreTable table) { return std::string(tableFileName(table)); }
  void writeFile(HighScoreTable table, const std::string& bytes) { files.writeFile(name(table), bytes); }
  std::string fileBytes(HighScoreTable table) const { return files.readFile(name(table)); }
  // Puts the given bytes in place of the treble table and ranks through the public function, so
  // reading the file and parsing the score text are tested along with the comparison.
  int rankIn(const std::string& bytes, float score) {
    writeFile(HighScoreTable::treble, bytes);
    return rankInTable(files, HighScoreTable::treble, score);
  }
  // Inserts at the rank and stores, as the results screen's storing does after its own rank search.
  void insertAndStore(HighScoreTable table, int rank, std::string_view name, float score, float limit) {
    // The rank is used as given and not checked against the scores. This lets a test put 850 at
    // rank 5 of the full table, where its value would not place it.
    platform::RecordFile file = openTable(files, table, platform::RecordAccess::update);
    insertScore(file, rank, name, score, limit);
    // Comes after the whole insertion. The file object then goes out of scope, and the tests check
    // that no file is left open.
    file.commit();
  }
};

// A tie ranks below the older score: 8000 in the full table passes 10000, 9000 and the equal 8000,
// and stops at 7000, giving rank 4. Blank or unreadable text counts as 0, so any positive score
// beats it while zero and negative scores do not.
TEST_F(TableTest, FindRankTakesTheFirstRecordStrictlyBelowTheScore) {
  const struct {
    const char* what;
    std::string table;
    float score;
    // Counts from 1 to 10; 0 means the score does not enter the table.
    int rank;
  } cases[] = {
      {"blank table, positive score", blanks(10), 850, 1},
      {"blank table, tiny positive score", blanks(10), 0.5F, 1},
      {"blank table, zero", blanks(10), 0, 0},
      {"blank table, negative", blanks(10), -500, 0},
      {"full table, below the tenth", fullTable, 999.5F, 0},
      {"full table, equal to the tenth", fullTable, 1000, 0},
      {"full table, above the first", fullTable, 10000.5F, 1},
      {"tie with rank 3 goes below it", fullTable, 8000, 4},
      {"between ranks 5 and 6", fullTable, 5500, 6},
      {"just above the tenth", fullTable, 1000.5F, 10},
      {"negative scores stored", tableOf({" 100", "-200", "-700"}), -500, 3},
      {"a negative score above blank? blanks read 0", tableOf({" 100"}), -1, 0},
      {"text that reads as a number", tableOf({" 12abc", "xyz", " 5"}), 6, 2},
      {"binary bytes read as 0", tableOf({std::string("\x1b[2J\0", 5)}), 1, 1},
      {"empty file reads blank", "", 1, 1},
      {"short file: the rest reads blank", record("ZED", " 300").substr(0, 30), 299, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(rankIn(c.table, c.score), c.rank) << c.what;
}

// Inserting at rank 5 leaves AAA to DDD alone, moves EEE to III down by one and drops JJJ. At rank
// 10 only JJJ is replaced.
TEST_F(TableTest, InsertScoreMovesLowerRecordsDownAndWritesTheExactBytes) {
  const std::string r[] = {
      record("AAA", " 10000"), record("BBB", " 9000"), record("CCC", " 8000"), record("DDD", " 7000"),
      record("EEE", " 6000"),  record("FFF", " 5000"), record("GGG", " 4000"), record("HHH", " 3000"),
      record("III", " 2000"),  record("JJJ", " 1000"),
  };
  // All fields differ from those of the other records, the time limit too, so a field left over
  // from the old record would show up in the comparison.
  const std::string fresh = record("Zoe", " 850", " 250.5");
  const struct {
    int rank;
    std::string expected;
  } cases[] = {
      {1, fresh + r[0] + r[1] + r[2] + r[3] + r[4] + r[5] + r[6] + r[7] + r[8]},
      {5, r[0] + r[1] + r[2] + r[3] + fresh + r[4] + r[5] + r[6] + r[7] + r[8]},
      {10, r[0] + r[1] + r[2] + r[3] + r[4] + r[5] + r[6] + r[7] + r[8] + fresh},
  };
  for (const auto& c : cases) {
    // The table is rewritten for each case, and the extra bytes after the tenth record show that
    // moving records down does not spill past it.
    writeFile(HighScoreTable::bass, fullTable + "tail beyond the tenth");
    insertAndStore(HighScoreTable::bass, c.rank, "Zoe", 850, 250.5F);
    EXPECT_EQ(files.openCount(), 0) << "rank " << c.rank;
    EXPECT_EQ(fileBytes(HighScoreTable::bass), c.expected + "tail beyond the tenth") << "rank " << c.rank;
  }
}

// A number is stored with a blank in front, or a minus sign if negative, and without a zero before
// the decimal point: 0.25 becomes " .25". Names are cut at 25 bytes, so the 30-character one ends
// at Y, and bytes above 127 are stored unchanged.
TEST_F(TableTest, StoredFieldsAreCutOrPaddedInTheStoredNumberForm) {
  const struct {
    std::string name;
    float score;
    float limit;
    std::string expected;
  } cases[] = {
      {"Anna", 850, 1000, "Anna                      850       1000     "},
      {"", 3000, 100, "                          3000      100      "},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 250.5F, 3000, "ABCDEFGHIJKLMNOPQRSTUVWXY 250.5     3000     "},
      {"M\x81ller \xe1", -1500, 1000, "M\x81ller \xe1                 -1500      1000     "},
      {"x", 0.25F, 150.75F, "x                         .25       150.75   "},
      {"y", 1234567, 1000, "y                         1234567   1000     "},
  };
  for (const auto& c : cases) {
    writeFile(HighScoreTable::noteValue, blanks(10));
    insertAndStore(HighScoreTable::noteValue, 1, c.name, c.score, c.limit);
    // The whole file is compared, so the new record must be exactly 45 bytes or the nine blank
    // ones would shift.
    EXPECT_EQ(fileBytes(HighScoreTable::noteValue), c.expected + blanks(9)) << c.name;
  }
}

TEST_F(TableTest, InsertingIntoAShortFileFillsTheGapWithBlankRecords) {
  // Records past the end read as blanks; writing beyond them must store blanks, not zero bytes.
  // The file ends inside the first record's time-limit field.
  writeFile(HighScoreTable::treble, record("OLD", " 900").substr(0, 38));
  // The second record lies past the end and reads as 0, so 500 ranks below 900 and above the
  // blanks.
  ASSERT_EQ(storeScore(files, HighScoreTable::treble, "NEW", 500, 1000), 2);
  // The 38 bytes kept are name, score and three bytes of the limit, so the old limit remains as "
  // 10" padded with blanks. The file also grows to the full ten records.
  EXPECT_EQ(fileBytes(HighScoreTable::treble),
            record("OLD", " 900", " 10") + record("NEW", " 500") + blanks(8));
}

TEST_F(TableTest, ClearTableBlanksTenRecordsAndKeepsWhatLiesBeyond) {
  const struct {
    const char* what;
    // No value means that the file does not exist before the call.
    std::optional<std::string> before;
    std::string after;
  } cases[] = {
      {"missing file is created", std::nullopt, blanks(10)},
      {"full table", fullTable, blanks(10)},
      {"short junk", "\x01\x02junk", blanks(10)},
      {"longer file keeps its tail", fullTable + "EXTRA", blanks(10) + "EXTRA"},
  };
  for (const auto& c : cases) {
    // Removes the previous round's file, so that the missing-file case starts with none.
    files.remove(name(HighScoreTable::bass));
    if (c.before) writeFile(HighScoreTable::bass, *c.before);
    clearTable(files, HighScoreTable::bass);
    EXPECT_EQ(fileBytes(HighScoreTable::bass), c.after) << c.what;
    EXPECT_EQ(files.openCount(), 0) << c.what;
  }
}

TEST_F(TableTest, ReadTableGivesTheFieldsExactlyAsStored) {
  // Sixteen bytes: a NUL inside and one at the end.
  const std::string odd = std::string("\x1b[31mred\r\n\0name", 15) + '\0';
  // Two whole records and the single byte C: the third record begins in the file and ends beyond
  // it.
  writeFile(HighScoreTable::treble, record(odd, "12abc", "  7") + record("B", " 50") + "C");
  const auto records = readTable(files, HighScoreTable::treble);
  // The sixteen odd bytes and nine blanks make up the 25 of the name. Control characters and NULs
  // come back untouched, and the fields keep their padding.
  EXPECT_EQ(records[0], (HighScoreRecord{odd + std::string(9, ' '), "12abc     ", "  7       "}));
  EXPECT_EQ(records[1], (HighScoreRecord{"B" + std::string(24, ' '), " 50       ", " 1000     "}));
  // Only the first byte of this record was stored; everything after the end of the file reads as
  // blanks.
  EXPECT_EQ(records[2],
            (HighScoreRecord{"C" + std::string(24, ' '), std::string(10, ' '), std::string(10, ' ')}));
  for (std::size_t i = 3; i < records.size(); ++i) {
    EXPECT_EQ(records[i],
              (HighScoreRecord{std::string(25, ' '), std::string(10, ' '), std::string(10, ' ')}));
  }
  EXPECT_EQ(files.openCount(), 0);

  // A missing table reads blank and is not made by reading it.
  const auto missing = readTable(files, HighScoreTable::bass);
  EXPECT_EQ(missing[0], (HighScoreRecord{std::string(25, ' '), std::string(10, ' '), std::string(10, ' ')}));
  EXPECT_FALSE(files.exists(name(HighScoreTable::bass)));
}

// Which table is made blank and which failure comes out, by what stands in each table's place; the
// tables that are there keep every byte. A broken table does not stop the check of those after it.
TEST_F(TableTest, ProbeTablesMakesOnlyTheMissingTablesBlank) {
  // The kinds in each case follow this order.
  const HighScoreTable all[] = {HighScoreTable::treble, HighScoreTable::bass, HighScoreTable::noteValue};
  enum Kind { table, missing, directory };
  const struct {
    Kind kinds[3]{};
    // The code expected from the exception, or no value when probeTables must return normally.
    std::optional<platform::FailureCode> failure;
  } cases[] = {
      {{missing, missing, missing}, std::nullopt},
      {{missing, table, table}, std::nullopt},
      {{table, missing, table}, std::nullopt},
      {{table, table, missing}, std::nullopt},
      {{table, directory, missing}, platform::FailureCode::notAFile},
      {{directory, table, directory}, platform::FailureCode::notAFile},
  };
  for (const auto& c : cases) {
    for (std::size_t i = 0; i < 3; ++i) {
      // Clears what the last round left, be it a file or a directory. For the kind missing nothing
      // is put in its place.
      files.remove(name(all[i]));
      if (c.kinds[i] == table) writeFile(all[i], fullTable + "tail");
      if (c.kinds[i] == directory) files.setKind(name(all[i]), testing::MemoryFileSystem::Kind::directory);
    }
    // Stays empty if nothing is thrown, so one comparison covers both the failing and the
    // succeeding cases.
    std::optional<platform::FailureCode> thrown;
    try {
      probeTables(files);
    } catch (const platform::PlatformError& error) {
      EXPECT_EQ(error.place(), platform::FailurePlace::recordFileOpen);
      thrown = error.code();
    }
    // The kinds print as digits, 0 for table, 1 for missing and 2 for directory: "021" is the case
    // where the second table is a directory and the third must still be created.
    const std::string what =
        std::to_string(c.kinds[0]) + std::to_string(c.kinds[1]) + std::to_string(c.kinds[2]);
    EXPECT_EQ(thrown, c.failure) << what;
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(what + " table " + std::to_string(i + 1));
      // A directory must still be there afterwards, neither removed nor replaced by a blank table.
      if (c.kinds[i] == directory) {
        EXPECT_TRUE(files.exists(name(all[i])));
        EXPECT_EQ(fileBytes(all[i]), "");
      } else {
        EXPECT_EQ(fileBytes(all[i]), c.kinds[i] == table ? fullTable + "tail" : blanks(10));
      }
    }
    EXPECT_EQ(files.openCount(), 0) << what;
  }
}

TEST_F(TableTest, ProbeTablesAcceptsExistingFilesWhateverTheirContent) {
  // The explicit length of 5 keeps the leading NUL, which would otherwise end the literal at once.
  // The last content is also longer than ten records.
  const std::string contents[] = {fullTable, "", std::string("\0\xff\x1b[H", 5) + fullTable + fullTable};
  writeFile(HighScoreTable::treble, contents[0]);
  writeFile(HighScoreTable::bass, contents[1]);
  writeFile(HighScoreTable::noteValue, contents[2]);
  probeTables(files);
  EXPECT_EQ(fileBytes(HighScoreTable::treble), contents[0]);
  // An empty file counts as present, so it stays empty and is not filled up to ten blank records.
  EXPECT_EQ(fileBytes(HighScoreTable::bass), contents[1]);
  EXPECT_EQ(fileBytes(HighScoreTable::noteValue), contents[2]);
  EXPECT_EQ(files.openCount(), 0);
}

// Between the rank shown and the name typed, other programs may store into the table or clear it:
// the score goes where it ranks among the records stored at that moment, and every record above the
// cut stays.
TEST_F(TableTest, StoreScoreRanksAgainstTheTableAsItIsWhenStoring) {
  const std::string zoe = record("Zoe", " 7000");
  const std::string stored = tableOf({" 9000", " 5000"});
  const std::string crowded = tableOf({" 9000", " 8000", " 5000"});
  // The tenth score equals the 7000 being stored. A tie is not strictly below, so there is no rank
  // for it and the file must stay as it is.
  const std::string betterTen =
      tableOf({" 9900", " 9800", " 9700", " 9600", " 9500", " 9400", " 9300", " 9200", " 9100", " 7000"});
  const struct {
    const char* what;
    std::string now;  // the table when the score is stored
    int rank;         // where it goes, 0 for nowhere
    // Built from byte offsets in whole records. For rank 2 it is 45 bytes above, 45 for the new
    // record and 360 for the eight below, 450 in all; the last blank record drops out.
    std::string after;
  } cases[] = {
      {"as it was", stored, 2, stored.substr(0, 45) + zoe + stored.substr(45, 360)},
      {"another score above it came meanwhile", crowded, 3,
       crowded.substr(0, 90) + zoe + crowded.substr(90, 315)},
      {"cleared meanwhile", blanks(10), 1, zoe + blanks(9)},
      {"ten better scores came meanwhile", betterTen, 0, betterTen},
  };
  for (const auto& c : cases) {
    writeFile(HighScoreTable::treble, stored);
    // The rank as first shown: 7000 falls between 9000 and 5000. It is the same in each case,
    // which makes the differing results below come from the later change alone.
    ASSERT_EQ(rankInTable(files, HighScoreTable::treble, 7000), 2) << c.what;
    // Stands in for another program's change between ranking and storing.
    writeFile(HighScoreTable::treble, c.now);
    EXPECT_EQ(storeScore(files, HighScoreTable::treble, "Zoe", 7000, 1000), c.rank) << c.what;
    EXPECT_EQ(fileBytes(HighScoreTable::treble), c.after) << c.what;
    EXPECT_EQ(files.openCount(), 0) << c.what;
  }
}

// The bass table is left out on purpose. The map comparison is exact, so it shows one removal for
// each table that was there and no entry for the one that was missing.
TEST_F(TableTest, ProbeTablesTidiesBesideTheTablesThatAreThere) {
  writeFile(HighScoreTable::treble, fullTable);
  writeFile(HighScoreTable::noteValue, fullTable);
  probeTables(files);
  EXPECT_EQ(files.leftoversRemoved, (std::map<std::string, int>{{"HIGHTREB.DAT", 1}, {"HIGHALT.DAT", 1}}));
}

}  // namespace
}  // namespace stavorix::scores
