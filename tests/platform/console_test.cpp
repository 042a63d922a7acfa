// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_platform.h"

namespace stavorix::platform {
namespace {

// Drives a Console over a FakePlatform and checks what its input calls return, where they leave
// the cursor and what the screen holds. Each test queues its keys before the call that reads them,
// because the call takes them from that script and returns within the test. Prompts start at a
// known row, so the expected wraps follow from the length of the prompt, 17 columns, plus that of
// the entry. The later tests cover numeric entry, the random sequence and the showing of the
// screen before a wait.
TEST(Console, LineInputEchoesEditsAndReturnsTheLine) {
  testing::FakePlatform host;
  Console console(host);
  console.locate(2, 1);
  host.keys("Anna");
  host.key(Key::character(keys::backspace));
  host.keys("e");
  // An extended key inside an entry neither adds text nor moves the insertion point, so the e
  // typed before it stays the last letter.
  host.key(Key::extended(keys::scanLeft));  // ignored
  host.key(Key::character(keys::enter));
  EXPECT_EQ(console.inputText("Enter your name: "), "Anne");
  EXPECT_EQ(console.screen().rowText(2).substr(0, 21), "Enter your name: Anne");
  EXPECT_EQ(console.screen().cursorRow(), 3);
  EXPECT_EQ(console.screen().cursorColumn(), 1);
}

TEST(Console, CharactersTypedAsGlyphsAreTextWhateverTheirCode) {
  // ♪, ← and ◘ have the codes of Enter, Escape and Backspace; only those keys themselves edit.
  testing::FakePlatform host;
  Console console(host);
  console.locate(2, 1);
  host.keys("Ab");
  host.key(Key::glyph(keys::enter));
  host.keys("c");
  host.key(Key::glyph(keys::escape));
  host.keys("d");
  host.key(Key::glyph(keys::backspace));
  host.key(Key::glyph(127));
  host.key(Key::glyph(12));
  host.keys("x");
  // Takes back just the x. The Backspace glyph typed earlier stays in the result as \b, since the
  // kind of key decides and not its code.
  host.key(Key::character(keys::backspace));
  host.key(Key::character(keys::enter));
  EXPECT_EQ(console.inputText("Enter your name: "), "Ab\rc\033d\b\177\f");
  // The blank at the end is where the x stood. The comparison length is in UTF-8 bytes, which is
  // why it comes from the string and not from a count of columns.
  const std::string shown = "Enter your name: Ab♪c←d◘⌂♀ ";
  EXPECT_EQ(console.screen().rowText(2).substr(0, shown.size()), shown);
}

// Escape and a key typed soon after it come from the terminal as Alt with that key. In an entry both
// count: the line is wiped and the key typed. An Alt key that was no Escape and character (Alt+F1)
// does nothing.
TEST(Console, EscapeThenAKeyInAnEntryIsBothKeys) {
  testing::FakePlatform host;
  Console console(host);
  console.locate(2, 1);
  host.keys("Anna");
  host.key(Key::escapeThen(Key::extended(45), Key::character('x')));  // Alt+X
  host.keys("y");
  host.key(Key::escapeThen(Key::extended(keys::scanUnknown), Key::character(130)));  // é
  host.key(Key::extended(104));                                                      // Alt+F1
  host.key(Key::character(keys::enter));
  EXPECT_EQ(console.inputText("Enter your name: "), "\x82");
  EXPECT_EQ(console.screen().rowText(2).substr(0, 20), "Enter your name: \xc3\xa9 ");
}

TEST(Console, LongLineInputWrapsAndTheCursorEndsBelowIt) {
  testing::FakePlatform host;
  Console console(host);
  console.locate(2, 1);
  host.keys(std::string(70, 'x'));
  host.keys("\r");
  EXPECT_EQ(console.inputText("Enter your name: ").size(), 70U);
  // 17 columns of prompt and 70 of entry make 87: row 2 takes 80, row 3 the other 7, and Enter
  // moves on to row 4.
  EXPECT_EQ(console.screen().cursorRow(), 4);
}

TEST(Console, BackspaceOverTheWrapEndsTheEntryWhereItNowEnds) {
  // The name fills row 2 to column 80 exactly once the character wrapped into row 3 is taken back:
  // Enter then goes to row 3, as if that character had never been typed.
  testing::FakePlatform host;
  Console console(host);
  console.locate(2, 1);
  host.keys(std::string(64, 'x'));
  // The 64th x was the 81st column and so stood at row 3, column 1. Taking it back must blank that
  // cell as well as shorten the text.
  host.key(Key::character(keys::backspace));
  host.keys("\r");
  EXPECT_EQ(console.inputText("Enter your name: ").size(), 63U);
  EXPECT_EQ(console.screen().at(3, 1).code, ' ');
  EXPECT_EQ(console.screen().at(2, 80).code, 'x');
  EXPECT_EQ(console.screen().cursorRow(), 3);
  EXPECT_EQ(console.screen().cursorColumn(), 1);

  // Escape takes the whole entry back across the wrap, to just after the prompt.
  console.locate(10, 1);
  host.keys(std::string(70, 'y'));
  host.key(Key::character(keys::escape));
  host.keys("ok\r");
  EXPECT_EQ(console.inputText("Enter your name: "), "ok");
  EXPECT_EQ(console.screen().rowText(10).substr(0, 20), "Enter your name: ok ");
  // The first 70 letters ran 7 columns into row 11, and Escape has to blank those too, not just
  // the row with the prompt.
  EXPECT_EQ(console.screen().rowText(11).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(console.screen().cursorRow(), 11);
}

TEST(Console, NumberEntryThatIsNoNumberIsAskedForAgainInPlace) {
  testing::FakePlatform host;
  Console console(host);
  console.locate(10, 14);
  host.keys("abc\r250.5\r");
  EXPECT_EQ(console.inputNumber("limit: "), 250.5F);
  // The prompt starts at column 14, index 13 of the row text, and its 7 characters plus the 5 of
  // 250.5 give the 12 compared. The refused abc leaves no trace.
  EXPECT_EQ(console.screen().rowText(10).substr(13, 12), "limit: 250.5");
  // The Enter that ended abc must not leave a second prompt or any text on the next row.
  EXPECT_EQ(console.screen().rowText(11).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(host.beepCount(), 0);
}

TEST(Console, EmptyNumberEntryIsZero) {
  testing::FakePlatform host;
  Console console(host);
  host.keys("\r");
  EXPECT_EQ(console.inputNumber(""), 0.0F);
}

TEST(Console, RandomNumbersAreBelowOneAndFollowTheSeed) {
  testing::FakePlatform host;
  Console console(host);
  console.reseed(36000.5F);
  float first[5];
  for (float& r : first) {
    r = console.random();
    EXPECT_GE(r, 0.0F);
    EXPECT_LT(r, 1.0F);
  }
  console.reseed(36000.5F);
  // The same seed must give exactly the same floats, so they are compared without a tolerance.
  for (float r : first) EXPECT_EQ(console.random(), r);
}

TEST(Console, EveryWaitForInputShowsTheScreenFirst) {
  testing::FakePlatform host;
  Console console(host);
  console.print("before");
  host.keys("k");
  console.waitKey();
  // Printing changes the console's own screen; the host's copy is checked after the wait, which
  // must have handed the text over.
  EXPECT_EQ(host.shown.rowText(1).substr(0, 6), "before");
}

}  // namespace
}  // namespace stavorix::platform
