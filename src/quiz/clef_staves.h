// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two clefs of the note quizzes: the staff pictures printed as rows 1 to 19 of the screen, and the
// 19 note positions of each clef from the lowest up. The pictures are written as they look; trailing
// blanks belong to the rows (a row is printed with a line end, so they change nothing on a cleared
// screen).

#include <array>
#include <string_view>

namespace stavorix::quiz {

inline constexpr int staffRows = 19;

using StaffPicture = std::array<std::string_view, staffRows>;

// A note head's place: its letter name and the screen row it sits on (staff lines on rows 5 to 13,
// ledger lines on 1, 3, 15, 17 and 19, spaces on the even rows).
struct NotePosition {
  std::string_view letter;
  int row;
};

// Pair n lies on row 20 - n: the lowest note first, one staff step up per pair.
using NoteTable = std::array<NotePosition, staffRows>;

// The treble staff: rows 1 and 3 are the same ledger row.
inline constexpr StaffPicture trebleStaffPicture{{
    "                                            ─────────        ",  // 1
    "            TREBLE CLEF                                     ",   // 2
    "                                            ─────────        ",  // 3
    "                  ███                                       ",   // 4
    "─────────────────█───█──────────────────────────────────────",   // 5
    "                 █  █                                       ",   // 6
    "─────────────────█─█────────────────────────────────────────",   // 7
    "                 ██                                         ",   // 8
    "────────────────██──────────────────────────────────────────",   // 9
    "              ██ █                                          ",   // 10
    "────────────██───█──────────────────────────────────────────",   // 11
    "          ██     █                                          ",   // 12
    "────────██─────█████────────────────────────────────────────",   // 13
    "         █    █  █  ██                                      ",   // 14
    "          ██     █    ██                    ─────────        ",  // 15
    "            ██   █   ██                                     ",   // 16
    "              ███████                       ───────── ",         // 17
    "                 █                                          ",   // 18
    "                 █                          ─────────        ",  // 19
}};

// The bass staff: rows 2, 4, 16 and 18 are the same blank row, 1, 15, 17 and 19 the same ledger row.
inline constexpr StaffPicture bassStaffPicture{{
    "                                              ───────── ",         // 1
    "                                  ",                               // 2
    "           BASS CLEF                          ───────── ",         // 3
    "                                  ",                               // 4
    "───────────██████──────────────────────────────────────────────",  // 5
    "         ██      ██               ",                               // 6
    "────────██────────██───────────────────────────────────────────",  // 7
    "        ████       ██    █        ",                               // 8
    "─────────███────────██─────────────────────────────────────────",  // 9
    "                    █             ",                               // 10
    "───────────────────██────█─────────────────────────────────────",  // 11
    "                  █               ",                               // 12
    "────────────────██─────────────────────────────────────────────",  // 13
    "             ███                  ",                               // 14
    "                                              ───────── ",         // 15
    "                                  ",                               // 16
    "                                              ───────── ",         // 17
    "                                  ",                               // 18
    "                                              ───────── ",         // 19
}};

// F3 on the third ledger line below up to C6 on the second ledger line above; middle C is row 15.
inline constexpr NoteTable trebleNoteTable{{
    {"F", 19}, {"G", 18}, {"A", 17}, {"B", 16}, {"C", 15}, {"D", 14}, {"E", 13},
    {"F", 12}, {"G", 11}, {"A", 10}, {"B", 9},  {"C", 8},  {"D", 7},  {"E", 6},
    {"F", 5},  {"G", 4},  {"A", 3},  {"B", 2},  {"C", 1},
}};

// A1 on the third ledger line below up to E4 on the second ledger line above; middle C is row 3.
inline constexpr NoteTable bassNoteTable{{
    {"A", 19}, {"B", 18}, {"C", 17}, {"D", 16}, {"E", 15}, {"F", 14}, {"G", 13},
    {"A", 12}, {"B", 11}, {"C", 10}, {"D", 9},  {"E", 8},  {"F", 7},  {"G", 6},
    {"A", 5},  {"B", 4},  {"C", 3},  {"D", 2},  {"E", 1},
}};

}  // namespace stavorix::quiz
