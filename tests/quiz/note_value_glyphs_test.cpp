#include "quiz/note_value_glyphs.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"

namespace stavorix::quiz {
namespace {

std::string cp437(std::string_view utf8) { return platform::utf8ToCp437(utf8); }

TEST(NoteValueGlyphs, EveryRowIsBlanksAndBlocksOfItsKindsWidth) {
  const std::string blocks = cp437(" █▀▄▌▐");
  for (int kind = 1; kind <= glyphKindCount; ++kind) {
    const std::size_t width = kind == 1 ? 8 : 9;
    for (int value = 1; value <= noteValueCount; ++value) {
      for (std::string_view row : noteValueGlyph(kind, value)) {
        const std::string bytes = cp437(row);
        EXPECT_EQ(bytes.size(), width) << kind << "," << value << ": \"" << row << "\"";
        EXPECT_EQ(bytes.find_first_not_of(blocks), std::string::npos) << "\"" << row << "\"";
      }
    }
  }
}

// All 18 pictures as they must look, written out here rather than taken from the program's table: one
// block per kind (stem up, stem down, rest), the values 32nd to whole side by side between bars, every
// row at its full width.
constexpr std::string_view expectedPictures[glyphKindCount] = {
    R"(
|    █▀▀▄|    █▀▀▄|    █▀▀▄|    █   |    █   |        |
|    █▄▄ |    █▄▄ |    █   |    █   |    █   |        |
|    █  ▀|    █  ▀|    █   |    █   |    █   |        |
|    █▀▀▄|    █   |    █   |    █   |    █   |        |
|    █   |    █   |    █   |    █   |    █   |        |
|▄████   |▄████   |▄████   |▄████   |▄▀▀▀█   |▄▀▀▀▄   |
|▀███▀   |▀███▀   |▀███▀   |▀███▀   |▀▄▄▄▀   |▀▄▄▄▀   |
)",
    R"(
| ▄▄▄     | ▄▄▄     | ▄▄▄     | ▄▄▄     | ▄▄▄     | ▄▄▄     |
|█████    |█████    |█████    |█████    |█   █    |█   █    |
|█▀▀▀     |█▀▀▀     |█▀▀▀     |█▀▀▀     |█▀▀▀     | ▀▀▀     |
|█▄▄▀     |█        |█        |█        |█        |         |
|█  ▄     |█  ▄     |█        |█        |█        |         |
|█▀▀      |█▀▀      |█        |█        |█        |         |
|█▄▄▀     |█▄▄▀     |█▄▄▀     |█        |█        |         |
)",
    R"(
|▀▄▄▄▄▌   |▀▄▄▄▄▌   |▀▄▄▄▄▌   |█        |         |         |
|▄    ▌   |▄    ▌   |     ▌   | █       |         |         |
| ▀▀▀▀▌   | ▀▀▀▀▌   |     ▌   | ▄█▄     |         |         |
|▀▄▄▄▐    |    ▐    |    ▐    |▀█       |▄▄███▄▄  |▀▀███▀▀  |
|    ▌    |    ▌    |    ▌    | ▄█▄     |         |         |
|   ▐     |   ▐     |   ▐     |▀▄       |         |         |
|         |         |         |         |         |         |
)",
};

// The pieces of a text between its separators, the empty ones included.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t at = text.find(separator);
    pieces.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    text.remove_prefix(at + 1);
  }
}

TEST(NoteValueGlyphs, EveryRowOfEveryPictureIsAsWrittenOutHere) {
  for (int kind = 1; kind <= glyphKindCount; ++kind) {
    std::string_view block = expectedPictures[kind - 1];
    block.remove_prefix(1);  // the literal's first line end
    block.remove_suffix(1);  // and its last
    const std::vector<std::string_view> rows = split(block, '\n');
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(glyphHeight)) << "kind " << kind;
    for (std::size_t row = 0; row < rows.size(); ++row) {
      // "|a|b|c|d|e|f|": an empty piece before the first bar and after the last.
      const std::vector<std::string_view> cells = split(rows[row], '|');
      ASSERT_EQ(cells.size(), static_cast<std::size_t>(noteValueCount) + 2) << "kind " << kind;
      for (int value = 1; value <= noteValueCount; ++value) {
        EXPECT_EQ(noteValueGlyph(kind, value)[row], cells[static_cast<std::size_t>(value)])
            << "kind " << kind << ", value " << value << ", row " << row + 1;
      }
    }
  }
}

// Where the stems and heads stand tells the kinds apart and puts each value in its place; the
// reference display's test checks the stem-up notes and the rests cell for cell.
TEST(NoteValueGlyphs, StemDownNotesHaveTheHeadOnTopAndTheStemInTheFirstColumn) {
  for (int value = 1; value <= 5; ++value) {
    const NoteValueGlyph glyph = noteValueGlyph(2, value);
    EXPECT_EQ(glyph[0], " ▄▄▄     ");
    for (std::size_t row = 2; row < 7; ++row) EXPECT_EQ(glyph[row].substr(0, 3), "█") << value << "," << row;
  }
  // Filled heads up to the quarter, hollow for the half; the whole note has no stem.
  EXPECT_EQ(noteValueGlyph(2, 4)[1], "█████    ");
  EXPECT_EQ(noteValueGlyph(2, 5)[1], "█   █    ");
  const NoteValueGlyph whole = noteValueGlyph(2, 6);
  EXPECT_EQ(whole[2], " ▀▀▀     ");
  for (std::size_t row = 3; row < 7; ++row) EXPECT_EQ(whole[row], "         ");
  // Flags from the bottom: three, two, one, none.
  EXPECT_EQ(noteValueGlyph(2, 1)[3], "█▄▄▀     ");
  EXPECT_EQ(noteValueGlyph(2, 2)[3], "█        ");
  EXPECT_EQ(noteValueGlyph(2, 3)[4], "█        ");
  EXPECT_EQ(noteValueGlyph(2, 3)[6], "█▄▄▀     ");
  EXPECT_EQ(noteValueGlyph(2, 4)[6], "█        ");
}

TEST(NoteValueGlyphs, AnyOtherKindDrawsTheStemUp) {
  for (int kind : {0, 1, 4, -1}) {
    for (int value = 1; value <= noteValueCount; ++value) {
      const NoteValueGlyph glyph = noteValueGlyph(kind, value);
      EXPECT_EQ(glyph.data(), noteValueGlyph(1, value).data()) << kind << "," << value;
    }
  }
  EXPECT_EQ(noteValueGlyph(1, 1).data(), noteValueGlyphRows.data());
  EXPECT_EQ(noteValueGlyph(3, 6)[6].data(), noteValueGlyphRows.back().data());
}

TEST(NoteValueGlyphs, TheValueAloneDecidesTheAnswer) {
  const struct {
    int value;
    std::string_view answer;
  } cases[] = {{1, "T"}, {2, "S"}, {3, "E"}, {4, "Q"}, {5, "H"}, {6, "W"}};
  for (const auto& c : cases) EXPECT_EQ(noteValueAnswer(c.value), c.answer);
}

}  // namespace
}  // namespace stavorix::quiz
