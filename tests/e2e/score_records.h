// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Score tables as the end-to-end tests lay them out: records as they stand in a file, and a table of
// ten named scores with bytes past the tenth record, which storing keeps.

#include <cstddef>
#include <string>

namespace stavorix::e2e {

inline constexpr std::size_t recordLength = 45;

// Bytes past the tenth record.
inline const std::string tableTail = "past the tenth record";

// A record as it stands in a table: name 25, score text 10, time-limit text 10.
inline std::string record(std::string name, std::string score, std::string limit = " 1000") {
  name.resize(25, ' ');
  score.resize(10, ' ');
  limit.resize(10, ' ');
  return name + score + limit;
}

// Five scores above any run's and five below, named by rank (RANK1 to RANK10); then the tail.
inline std::string scoredTable() {
  const char* scores[] = {" 100000", " 90000", " 80000", " 70000", " 65000",
                          " 5000",   " 4000",  " 3000",  " 2000",  " 1000"};
  std::string bytes;
  for (int rank = 0; rank < 10; ++rank) bytes += record("RANK" + std::to_string(rank + 1), scores[rank]);
  return bytes + tableTail;
}

}  // namespace stavorix::e2e
