// SPDX-License-Identifier: GPL-3.0-or-later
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
  for (const GlyphKind kind : glyphKinds) {
    const std::size_t width = kind == GlyphKind::stemUp ? 8 : 9;
    for (int value = 1; value <= noteValueCount; ++value) {
      for (std::string_view row : noteValueGlyph(kind, value)) {
        const std::string bytes = cp437(row);
        EXPECT_EQ(bytes.size(), width) << static_cast<int>(kind) << "," << value << ": \"" << row << "\"";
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
  for (const GlyphKind kind : glyphKinds) {
    std::string_view block = expectedPictures[static_cast<std::size_t>(kind)];
    block.remove_prefix(1);  // the literal's first line end
    block.remove_suffix(1);  // and its last
    const std::vector<std::string_view> rows = split(block, '\n');
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(glyphHeight)) << "kind " << static_cast<int>(kind);
    for (std::size_t row = 0; row < rows.size(); ++row) {
      // "|a|b|c|d|e|f|": an empty piece before the first bar and after the last.
      const std::vector<std::string_view> cells = split(rows[row], '|');
      ASSERT_EQ(cells.size(), static_cast<std::size_t>(noteValueCount) + 2)
          << "kind " << static_cast<int>(kind);
      for (int value = 1; value <= noteValueCount; ++value) {
        EXPECT_EQ(noteValueGlyph(kind, value)[row], cells[static_cast<std::size_t>(value)])
            << "kind " << static_cast<int>(kind) << ", value " << value << ", row " << row + 1;
      }
    }
  }
}

// Where the stems and heads stand tells the kinds apart and puts each value in its place; the
// reference display's test checks the stem-up notes and the rests cell for cell.
TEST(NoteValueGlyphs, StemDownNotesHaveTheHeadOnTopAndTheStemInTheFirstColumn) {
  for (int value = 1; value <= 5; ++value) {
    const NoteValueGlyph glyph = noteValueGlyph(GlyphKind::stemDown, value);
    EXPECT_EQ(glyph[0], " ▄▄▄     ");
    for (std::size_t row = 2; row < 7; ++row) EXPECT_EQ(glyph[row].substr(0, 3), "█") << value << "," << row;
  }
  // Filled heads up to the quarter, hollow for the half; the whole note has no stem.
  EXPECT_EQ(noteValueGlyph(GlyphKind::stemDown, 4)[1], "█████    ");
  EXPECT_EQ(noteValueGlyph(GlyphKind::stemDown, 5)[1], "█   █    ");
  const NoteValueGlyph whole = noteValueGlyph(GlyphKind::stemDown, 6);
  EXPECT_EQ(whole[2], " ▀▀▀     ");
  for (std::size_t row = 3; row < 7; ++row) EXPECT_EQ(whole[row], "         ");
  // Flags from the bottom: three, two, one, none.
  EXPECT_EQ(noteValueGlyph(GlyphKind::stemDown, 1)[3], "█▄▄▀     ");
  EXPECT_EQ(noteValueGlyph(GlyphKind::stemDown, 2)[3], "█        ");
  EXPECT_EQ(noteValueGlyph(GlyphKind::stemDown, 3)[4], "█        ");
  EXPECT_EQ(noteValueGlyph(GlyphKind::stemDown, 3)[6], "█▄▄▀     ");
  EXPECT_EQ(noteValueGlyph(GlyphKind::stemDown, 4)[6], "█        ");
}

TEST(NoteValueGlyphs, TwoIsTheStemDownThreeTheRestAndAnyOtherNumberTheStemUp) {
  const struct {
    int drawn;
    GlyphKind kind;
  } cases[] = {{1, GlyphKind::stemUp}, {2, GlyphKind::stemDown}, {3, GlyphKind::rest},
               {0, GlyphKind::stemUp}, {4, GlyphKind::stemUp},   {-1, GlyphKind::stemUp}};
  for (const auto& c : cases) EXPECT_EQ(glyphKindOf(c.drawn), c.kind) << c.drawn;
}

TEST(NoteValueGlyphs, ThePicturesFillTheTableInOrder) {
  const std::string_view* next = noteValueGlyphRows.data();
  for (const GlyphKind kind : glyphKinds) {
    for (int value = 1; value <= noteValueCount; ++value) {
      EXPECT_EQ(noteValueGlyph(kind, value).data(), next) << static_cast<int>(kind) << "," << value;
      next += glyphHeight;
    }
  }
  EXPECT_EQ(&noteValueGlyph(GlyphKind::rest, 6)[6], &noteValueGlyphRows.back());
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
