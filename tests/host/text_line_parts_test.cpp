// SPDX-License-Identifier: GPL-3.0-or-later
// Text lines read in parts of bounded length, as the instruction printout reads them.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/files/host_files.h"
#include "support/file_text.h"
#include "support/memory_files.h"
#include "support/temp_dir.h"

namespace stavorix::platform {
namespace {

using Part = std::pair<std::string, bool>;  // the text, and whether the line ends with it

// Reads the bytes back from a real file through PosixFileSystem. The end is tested before each
// read, so an empty file gives an empty list and not one empty part.
std::vector<Part> partsOf(const std::string& bytes, std::size_t most) {
  const testing::TempDir directory("stavorix-host-");
  testing::writeWholeFile(directory.path() / "T.DOC", bytes);
  PosixFileSystem files(directory.path().string());
  const auto text = files.openTextFile("T.DOC");
  std::vector<Part> parts;
  while (!text->atEnd()) {
    TextReader::LinePart part = text->readLinePart(most);
    // The limit counts the text alone: with 3, "abc\n" is still one part, because its line end is
    // dropped.
    EXPECT_LE(part.text.size(), most);
    parts.emplace_back(std::move(part.text), part.endsLine);
  }
  return parts;
}

// With a limit of 3, the LF in "abc\ndef" goes with the full part, but the CR LF in "abc\r\nd"
// doesn't: "abc" stays open and an empty part ends the line. In "ab\r\ncd" the CR is the third
// byte, and the LF after it makes both a line end, leaving "ab". A CR with no LF behind it is text
// and counts towards the limit.
TEST(TextLineParts, ALineComesInPartsOfAtMostTheLengthAskedFor) {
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
    EXPECT_EQ(partsOf(c.bytes, c.most), c.parts) << c.what;
    // The fake host's reader, which the printout's tests read through, gives the same parts.
    testing::MemoryFileSystem memory;
    // The file system is new for each case, so the reader can't see an earlier case's bytes.
    memory.writeFile("T.DOC", c.bytes);
    const auto text = memory.openTextFile("T.DOC");
    std::vector<Part> parts;
    while (!text->atEnd()) {
      TextReader::LinePart part = text->readLinePart(c.most);
      // Only the text is moved from, so endsLine can still be read in the same call.
      parts.emplace_back(std::move(part.text), part.endsLine);
    }
    // Comparing whole lists also checks the number of parts and where each line ends, not only the
    // joined text.
    EXPECT_EQ(parts, c.parts) << c.what << " (fake host)";
  }
}

}  // namespace
}  // namespace stavorix::platform
