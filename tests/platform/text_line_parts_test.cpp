// Text lines read in parts of bounded length, as the instruction printout reads them.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/posix_files.h"
#include "support/fake_platform.h"

namespace stavorix::platform {
namespace {

using Part = std::pair<std::string, bool>;  // the text, and whether the line ends with it

// Writes bytes to a file, reads them back through readLinePart with a given limit, and compares
// the pieces with a table. The helper opens the file, collects parts until atEnd, checks each
// against the limit and closes the file again. Every part carries a flag for whether its line ends
// there, which lets a caller join the pieces of a long line.
std::vector<Part> partsOf(testing::FakePlatform& host, const std::string& bytes, std::size_t most) {
  host.writeFile("T.DOC", bytes);
  PosixFileSystem& files = host.posixFiles();
  files.openTextFile("T.DOC");
  std::vector<Part> parts;
  while (!files.atEnd()) {
    FileSystem::LinePart part = files.readLinePart(most);
    EXPECT_LE(part.text.size(), most);
    parts.emplace_back(std::move(part.text), part.endsLine);
  }
  files.closeAll();
  return parts;
}

// Line ends are not part of the text. With a limit of 3, "abc" and CR LF gives "abc" unfinished
// and then an empty part that ends the line, since the CR begins a new part. A bare LF in the same
// place is taken with "abc" at once.
TEST(TextLineParts, ALineComesInPartsOfAtMostTheLengthAskedFor) {
  // Two such blocks without a line end check that text carries over correctly from one full part
  // of 4096 bytes to the next.
  const std::string x4096(4096, 'x');
  const struct {
    const char* what;
    std::string bytes;
    std::size_t most;
    std::vector<Part> parts;
  } cases[] = {
      {"short lines, one part each", "ab\r\n\r\ncd\n", 3, {{"ab", true}, {"", true}, {"cd", true}}},
      {"a long line in pieces",
       "abcdefg\r\nh",
       3,
       {{"abc", false}, {"def", false}, {"g", true}, {"h", true}}},
      {"a part that fills up at the end of the file ends its line", "abcd", 4, {{"abcd", true}}},
      {"a line end just after a full part is taken with it", "abc\ndef", 3, {{"abc", true}, {"def", true}}},
      {"a CR LF that the part's end splits", "ab\r\ncd", 3, {{"ab", true}, {"cd", true}}},
      {"a CR LF just after a full part", "abc\r\nd", 3, {{"abc", false}, {"", true}, {"d", true}}},
      {"a lone CR stays in the text", "abc\rdef\n", 4, {{"abc\r", false}, {"def", true}}},
      {"a part of one byte", "a\r\nb", 1, {{"a", false}, {"", true}, {"b", true}}},
      {"an empty file has no parts", "", 3, {}},
      {"parts across the reads of the file",
       x4096 + x4096 + "yy\r\nend",
       4096,
       {{x4096, false}, {x4096, false}, {"yy", true}, {"end", true}}},
  };
  for (const auto& c : cases) {
    // A fresh host for each case keeps the file and read position of one from reaching the next.
    testing::FakePlatform host;
    EXPECT_EQ(partsOf(host, c.bytes, c.most), c.parts) << c.what;
  }
}

}  // namespace
}  // namespace stavorix::platform
