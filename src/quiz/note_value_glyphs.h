// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The six time values of the note-value quiz, with the letters and names they go by, and their
// pictures: a note with its stem up, a note with its stem down or a rest, seven rows each. The quiz,
// its reveal and the note-value reference screen all take them from here.

#include <array>
#include <span>
#include <string_view>

namespace stavorix::quiz {

// Time values 1 to 6: 32nd, 16th, 8th, quarter, half, whole.
inline constexpr int noteValueCount = 6;
inline constexpr int glyphHeight = 7;

// The kinds of picture, in the order of the table below.
enum class GlyphKind { stemUp, stemDown, rest };
inline constexpr std::array glyphKinds{GlyphKind::stemUp, GlyphKind::stemDown, GlyphKind::rest};
inline constexpr int glyphKindCount = static_cast<int>(glyphKinds.size());

// The kind a question draws as a number 1 to 3: 2 is the stem down, 3 the rest, and any other number
// the stem up.
constexpr GlyphKind glyphKindOf(int drawn) {
  if (drawn == 2) return GlyphKind::stemDown;
  if (drawn == 3) return GlyphKind::rest;
  return GlyphKind::stemUp;
}

struct NoteValueNames {
  std::string_view letter;      // the answer: "T"
  std::string_view heading;     // over its column on the reference screen: "32nd"
  std::string_view revealName;  // shown by the reveal: "T-32"
  std::string_view legendName;  // in the quiz's legend, where the quarter is "Q-quarter"
};

// Values 1 to 6 in order.
inline constexpr std::array<NoteValueNames, noteValueCount> noteValueNames{{
    {"T", "32nd", "T-32", "T-32"},
    {"S", "16th", "S-16", "S-16"},
    {"E", "8th", "E-8", "E-8"},
    {"Q", "quarter", "Q-QUARTER", "Q-quarter"},
    {"H", "half", "H-HALF", "H-HALF"},
    {"W", "whole", "W-WHOLE", "W-WHOLE"},
}};

// All 18 pictures in one table: the kinds in order; within a kind values 1 to 6; within a picture its rows
// from the top. Every row of a kind has the same width, trailing blanks included: 8 characters with
// the stem up, 9 with the stem down and for the rests.
inline constexpr std::array<std::string_view,
                            static_cast<std::size_t>(glyphKindCount) * noteValueCount * glyphHeight>
    noteValueGlyphRows{
        // stem up, 32nd
        "    █▀▀▄",
        "    █▄▄ ",
        "    █  ▀",
        "    █▀▀▄",
        "    █   ",
        "▄████   ",
        "▀███▀   ",
        // stem up, 16th
        "    █▀▀▄",
        "    █▄▄ ",
        "    █  ▀",
        "    █   ",
        "    █   ",
        "▄████   ",
        "▀███▀   ",
        // stem up, 8th
        "    █▀▀▄",
        "    █   ",
        "    █   ",
        "    █   ",
        "    █   ",
        "▄████   ",
        "▀███▀   ",
        // stem up, quarter
        "    █   ",
        "    █   ",
        "    █   ",
        "    █   ",
        "    █   ",
        "▄████   ",
        "▀███▀   ",
        // stem up, half
        "    █   ",
        "    █   ",
        "    █   ",
        "    █   ",
        "    █   ",
        "▄▀▀▀█   ",
        "▀▄▄▄▀   ",
        // stem up, whole
        "        ",
        "        ",
        "        ",
        "        ",
        "        ",
        "▄▀▀▀▄   ",
        "▀▄▄▄▀   ",
        // stem down, 32nd
        " ▄▄▄     ",
        "█████    ",
        "█▀▀▀     ",
        "█▄▄▀     ",
        "█  ▄     ",
        "█▀▀      ",
        "█▄▄▀     ",
        // stem down, 16th
        " ▄▄▄     ",
        "█████    ",
        "█▀▀▀     ",
        "█        ",
        "█  ▄     ",
        "█▀▀      ",
        "█▄▄▀     ",
        // stem down, 8th
        " ▄▄▄     ",
        "█████    ",
        "█▀▀▀     ",
        "█        ",
        "█        ",
        "█        ",
        "█▄▄▀     ",
        // stem down, quarter
        " ▄▄▄     ",
        "█████    ",
        "█▀▀▀     ",
        "█        ",
        "█        ",
        "█        ",
        "█        ",
        // stem down, half
        " ▄▄▄     ",
        "█   █    ",
        "█▀▀▀     ",
        "█        ",
        "█        ",
        "█        ",
        "█        ",
        // stem down, whole
        " ▄▄▄     ",
        "█   █    ",
        " ▀▀▀     ",
        "         ",
        "         ",
        "         ",
        "         ",
        // rest, 32nd
        "▀▄▄▄▄▌   ",
        "▄    ▌   ",
        " ▀▀▀▀▌   ",
        "▀▄▄▄▐    ",
        "    ▌    ",
        "   ▐     ",
        "         ",
        // rest, 16th
        "▀▄▄▄▄▌   ",
        "▄    ▌   ",
        " ▀▀▀▀▌   ",
        "    ▐    ",
        "    ▌    ",
        "   ▐     ",
        "         ",
        // rest, 8th
        "▀▄▄▄▄▌   ",
        "     ▌   ",
        "     ▌   ",
        "    ▐    ",
        "    ▌    ",
        "   ▐     ",
        "         ",
        // rest, quarter
        "█        ",
        " █       ",
        " ▄█▄     ",
        "▀█       ",
        " ▄█▄     ",
        "▀▄       ",
        "         ",
        // rest, half
        "         ",
        "         ",
        "         ",
        "▄▄███▄▄  ",
        "         ",
        "         ",
        "         ",
        // rest, whole
        "         ",
        "         ",
        "         ",
        "▀▀███▀▀  ",
        "         ",
        "         ",
        "         ",
    };

// The seven rows of one picture, top row first.
using NoteValueGlyph = std::span<const std::string_view, glyphHeight>;

// The picture of a value 1 to 6 in a kind.
constexpr NoteValueGlyph noteValueGlyph(GlyphKind kind, int value) {
  const std::size_t picture =
      static_cast<std::size_t>(kind) * noteValueCount + static_cast<std::size_t>(value - 1);
  return NoteValueGlyph(noteValueGlyphRows.data() + picture * glyphHeight, glyphHeight);
}

// The letter that answers a value 1 to 6, whatever the kind of its picture.
constexpr std::string_view noteValueAnswer(int value) {
  return noteValueNames[static_cast<std::size_t>(value - 1)].letter;
}

// The name the value form of the reveal shows for an answer letter ("Q" -> "Q-QUARTER"); empty for a
// letter that is no note value.
constexpr std::string_view noteValueName(std::string_view answer) {
  for (const NoteValueNames& names : noteValueNames) {
    if (names.letter == answer) return names.revealName;
  }
  return {};
}

}  // namespace stavorix::quiz
