// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec/key_decoder.h"

#include <gtest/gtest.h>

#include <curses.h>
#include <term.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace stavorix::codec {

// Keys in failure messages: "'q'", "glyph 13", "0;115".
void PrintTo(const Key& key, std::ostream* out) {  // NOLINT(readability-identifier-naming): GoogleTest's name
  if (key.isExtended()) {
    *out << "0;" << int(key.scanCode());
  } else if (key.isGlyph()) {
    *out << "glyph " << int(key.code());
  } else if (key.code() >= 32 && key.code() < 127) {
    *out << "'" << char(key.code()) << "'";
  } else {
    *out << "character " << int(key.code());
  }
}

namespace {

using namespace std::chrono_literals;
using Instant = KeyDecoder::Instant;

// The key strings of a terminal description, as the program takes them from the installed terminfo.
const std::vector<KeySequence>& sequencesOf(const std::string& terminal) {
  static std::map<std::string, std::vector<KeySequence>> loaded;
  if (const auto found = loaded.find(terminal); found != loaded.end()) return found->second;
  TERMINAL* const previous = cur_term;
  int error = 0;
  std::vector<KeySequence> sequences;
  if (setupterm(terminal.c_str(), fileno(stderr), &error) == OK) {
    sequences = keySequencesOf([](const char* name) -> const char* {
      const char* value = tigetstr(name);
      // terminfo's own mark of a capability that is not a string: (char*)-1.
      // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr)
      return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
    });
    del_curterm(cur_term);
  } else {
    ADD_FAILURE() << "no terminfo entry for " << terminal;
  }
  set_curterm(previous);
  return loaded.emplace(terminal, std::move(sequences)).first->second;
}

const Instant start = Instant{} + 1h;

// Longer than every wait of the decoder: after it, everything that came is decided.
constexpr auto allDecided = sequenceDelay + 1ms;

// Everything the bytes make once they have come and every wait is over: together (no gap), or a
// byte at a time with the gap between them (0: all at the same instant).
std::vector<Key> keysOf(KeyDecoder& decoder, std::string_view bytes,
                        std::optional<std::chrono::milliseconds> gap = std::nullopt) {
  std::vector<Key> keys;
  Instant now = start;
  if (gap) {
    for (const char byte : bytes) {
      decoder.add(std::string_view(&byte, 1), now);
      while (auto key = decoder.next(now)) keys.push_back(*key);
      now += *gap;
    }
  } else {
    decoder.add(bytes, now);
    while (auto key = decoder.next(now)) keys.push_back(*key);
  }
  while (auto key = decoder.next(now + allDecided)) keys.push_back(*key);
  EXPECT_EQ(decoder.decideAt(), std::nullopt);
  return keys;
}

Key scan(std::uint8_t code) { return Key::extended(code); }
Key ch(char c) { return Key::character(static_cast<std::uint8_t>(c)); }
const Key unknown = Key::extended(keys::scanUnknown);
const Key escape = Key::character(keys::escape);

TEST(KeyDecoder, WhatTerminalsSendBecomesOneKeyEach) {
  const struct {
    const char* terminal;
    std::string bytes;
    std::vector<Key> keys;
    // The keys when the bytes come further apart than the escape delay, where they differ from
    // `keys` and from Escape and one unknown key (the default for a sequence that is one key).
    std::optional<std::vector<Key>> apart = std::nullopt;
    bool reply = false;  // the terminal's own, sent in one go: never split past the escape delay
  } cases[] = {
      // xterm: arrows in both cursor modes, and with Shift, Ctrl, Alt.
      {"xterm-256color", "\x1b[A", {scan(72)}},
      {"xterm-256color", "\x1bOA", {scan(72)}},
      {"xterm-256color", "\x1b[1;2A", {scan(72)}},  // Shift+Up is Up on the PC
      {"xterm-256color", "\x1b[1;5D", {scan(115)}},
      {"xterm-256color", "\x1b[1;5C", {scan(116)}},
      {"xterm-256color", "\x1b[1;5A", {scan(141)}},
      {"xterm-256color", "\x1b[1;3A", {scan(152)}},
      {"xterm-256color", "\x1b[1;6D", {scan(115)}},  // Ctrl+Shift is Ctrl
      {"xterm-256color", "\x1b[1;7A", {unknown}},    // Ctrl+Alt has no code
      // Home, End, PgUp, PgDn, Ins, Del, plain and modified.
      {"xterm-256color", "\x1b[H", {scan(71)}},
      {"xterm-256color", "\x1bOH", {scan(71)}},
      {"xterm-256color", "\x1b[F", {scan(79)}},
      {"xterm-256color", "\x1b[5~", {scan(73)}},
      {"xterm-256color", "\x1b[6~", {scan(81)}},
      {"xterm-256color", "\x1b[2~", {scan(82)}},
      {"xterm-256color", "\x1b[3~", {scan(83)}},
      {"xterm-256color", "\x1b[1;5H", {scan(119)}},
      {"xterm-256color", "\x1b[1;5F", {scan(117)}},
      {"xterm-256color", "\x1b[5;5~", {scan(132)}},
      {"xterm-256color", "\x1b[6;5~", {scan(118)}},
      {"xterm-256color", "\x1b[3;2~", {scan(83)}},
      {"xterm-256color", "\x1b[3;3~", {scan(163)}},
      {"xterm-256color", "\x1b[Z", {scan(15)}},
      {"xterm-256color", "\x1bOM", {Key::character(keys::enter)}},  // the keypad's Enter
      {"xterm-256color", "\x1bOw", {scan(71)}},                     // the keypad's upper left, Home on the PC
      {"xterm-256color", "\x1bOs", {scan(81)}},                     // its lower right, PgDn
      // F1 to F12, with Shift, Ctrl and Alt.
      {"xterm-256color", "\x1bOP", {scan(59)}},
      {"xterm-256color", "\x1b[15~", {scan(63)}},
      {"xterm-256color", "\x1b[21~", {scan(68)}},
      {"xterm-256color", "\x1b[23~", {scan(133)}},
      {"xterm-256color", "\x1b[24~", {scan(134)}},
      {"xterm-256color", "\x1b[1;2P", {scan(84)}},
      {"xterm-256color", "\x1b[21;2~", {scan(93)}},
      {"xterm-256color", "\x1b[1;5P", {scan(94)}},
      {"xterm-256color", "\x1b[21;5~", {scan(103)}},
      {"xterm-256color", "\x1b[1;3P", {scan(104)}},
      {"xterm-256color", "\x1b[21;3~", {scan(113)}},
      {"xterm-256color", "\x1b[23;2~", {scan(135)}},
      {"xterm-256color", "\x1b[24;5~", {scan(138)}},
      {"xterm-256color", "\x1b[24;3~", {scan(140)}},
      // Alt (Escape first) with letters, digits and other keys.
      // Alt (Escape first) with letters, digits and other keys; apart, they are Escape and the key.
      {"xterm-256color", "\x1bq", {scan(16)}, {{escape, ch('q')}}},
      {"xterm-256color", "\x1bp", {scan(25)}, {{escape, ch('p')}}},
      {"xterm-256color", "\033a", {scan(30)}, {{escape, ch('a')}}},
      {"xterm-256color", "\x1bl", {scan(38)}, {{escape, ch('l')}}},
      {"xterm-256color", "\x1bz", {scan(44)}, {{escape, ch('z')}}},
      {"xterm-256color", "\x1bx", {scan(45)}, {{escape, ch('x')}}},
      {"xterm-256color", "\x1bM", {scan(50)}, {{escape, ch('M')}}},  // Alt+Shift+M is Alt+M
      {"xterm-256color", "\x1bP", {scan(25)}, {{escape, ch('P')}}},  // a string's start, and no more
      {"xterm-256color", "\x1b]", {scan(27)}, {{escape, ch(']')}}},
      {"xterm-256color", "\0331", {scan(120)}, {{escape, ch('1')}}},
      {"xterm-256color", "\0330", {scan(129)}, {{escape, ch('0')}}},
      {"xterm-256color", "\x1b\r", {scan(28)}, {{escape, Key::character(keys::enter)}}},
      {"xterm-256color", "\x1b\x7f", {scan(14)}, {{escape, Key::character(keys::backspace)}}},
      {"xterm-256color", "\x1b[", {scan(26)}},  // Alt+[, nothing after it
      {"xterm-256color", "\x1bO", {scan(24)}},  // Alt+Shift+O
      {"xterm-256color", "\x1b!", {unknown}, {{escape, ch('!')}}},
      {"xterm-256color", "\x1b\xc3\xb6", {unknown}, {{escape, Key::character(148)}}},  // Alt+ö
      {"xterm-256color", "\x1b\x0c", {unknown}, {{escape}}},  // Alt+Ctrl-L: a key, not a redraw
      // Escape alone, and twice: two Escapes, unless a sequence follows the second.
      {"xterm-256color", "\x1b", {escape}},
      {"xterm-256color", "\x1b\x1b", {escape, escape}, {{escape, escape}}},
      {"xterm-256color", "\x1b\x1bx", {escape, scan(45)}, {{escape, escape, ch('x')}}},
      {"xterm-256color", "\x1b\x1b[A", {scan(152)}, {{escape, escape, unknown}}},
      {"xterm-256color", "\x1b\x1b[?1;2c", {escape}, {{escape, escape}}},
      // Sequences no description knows, whole; sequences cut short.
      {"xterm-256color", "\x1b[99;9z", {unknown}},
      {"xterm-256color", "\x1b[1", {unknown}},
      {"xterm-256color", "\x1b[1;5", {unknown}},
      {"xterm-256color", "\x1bOz", {unknown}},
      {"xterm-256color", "\x1bO5P", {scan(94)}},  // SS3 with the modifier alone: Ctrl+F1
      {"xterm-256color",
       "\x1b[1\x7fq",
       {unknown, Key::character(keys::backspace), ch('q')},
       {{escape, unknown, Key::character(keys::backspace), ch('q')}}},
      {"xterm-256color",
       "\x1b[1;5Dq\x1b[A",
       {scan(115), ch('q'), scan(72)},
       {{escape, unknown, ch('q'), escape, unknown}}},
      // What the terminal sends of its own is no key: mouse reports, answers, strings, the marks of a
      // paste. Ctrl+F3 is told from a cursor position by its 1.
      {"xterm-256color", "\x1b[M !!", {}, {{escape}}},
      {"xterm-256color", "\x1b[M\xff\x1b\x07q", {ch('q')}, {{escape, ch('q')}}},  // any three bytes
      {"xterm-256color", "\x1b[<0;10;5M", {}, {{escape}}},
      {"xterm-256color", "\x1b[<0;10;5m", {}, {{escape}}},
      {"xterm-256color", "\x1b[?1;2c", {}, {{escape}}},
      {"xterm-256color", "\x1b[>41;380;0c", {}, {{escape}}},
      {"xterm-256color", "\x1b[?2004;2$y", {}, {{escape}}},
      {"xterm-256color", "\x1b[12;40R", {}, {{escape}}},
      {"xterm-256color", "\x1b[1;5R", {scan(96)}},
      {"xterm-256color", "\x1b[0n", {}, {{escape}}},
      {"xterm-256color", "\x1b[I\x1b[O", {}, {{escape, escape}}},
      {"xterm-256color", "\x1b[200~zz\x1b[201~", {ch('z'), ch('z')}, {{escape, ch('z'), ch('z'), escape}}},
      {"xterm-256color", "\x1b]11;rgb:0000/0000/0000\x07", {}, std::nullopt, true},
      {"xterm-256color", "\x1b]0;t\xc3\xb6\x1b\\q", {ch('q')}, std::nullopt, true},
      {"xterm-256color", "\x1bP1$r0m\x1b\\", {}, std::nullopt, true},
      {"xterm-256color", "\x1b_apc\x1b\\", {}, std::nullopt, true},
      {"xterm-256color", "\x1b^pm\x07", {}, std::nullopt, true},
      // A string cut short by a byte that cannot be in one: that byte is read afresh.
      {"xterm-256color", "\x1b]11;rgb\rq", {Key::character(keys::enter), ch('q')}, std::nullopt, true},
      {"xterm-256color", "\x1b]0;t\x1b[A", {scan(72)}, std::nullopt, true},
      // tmux's own description knows the modified keys; under TERM=screen they are read by the rules.
      {"tmux-256color", "\x1b[1;5D", {scan(115)}},
      {"tmux-256color", "\x1b[1;2A", {scan(72)}},
      {"tmux-256color", "\x1b[1~", {scan(71)}},
      {"tmux-256color", "\x1b[4~", {scan(79)}},
      {"tmux-256color", "\x1b[1;5P", {scan(94)}},
      {"screen", "\x1b[1;5D", {scan(115)}},
      {"screen", "\x1b[1;2A", {scan(72)}},
      {"screen", "\x1b[1;3A", {scan(152)}},
      {"screen", "\x1b[1;5H", {scan(119)}},
      {"screen", "\x1b[1;5P", {scan(94)}},
      {"screen", "\x1b[A", {scan(72)}},
      {"screen", "\x1bOA", {scan(72)}},
      // The Linux console.
      {"linux", "\x1b[[A", {scan(59)}},
      {"linux", "\x1b[[E", {scan(63)}},
      {"linux", "\x1b[17~", {scan(64)}},
      {"linux", "\x1b[25~", {scan(86)}},  // Shift+F3
      {"linux", "\x1b[34~", {scan(93)}},  // Shift+F10
      {"linux", "\x1b[1~", {scan(71)}},
      {"linux", "\x1b[4~", {scan(79)}},
      {"linux", "\x1b[G", {scan(76)}},
      {"linux", "\x1b\t", {scan(15)}, {{escape, ch('\t')}}},  // its Shift-Tab, by its description
      // rxvt.
      {"rxvt-unicode", "\x1b[11~", {scan(59)}},
      {"rxvt-unicode", "\x1b[11^", {scan(94)}},
      {"rxvt-unicode", "\x1b[23$", {scan(135)}},
      {"rxvt-unicode", "\x1b[7~", {scan(71)}},
      {"rxvt-unicode", "\x1b[8~", {scan(79)}},
      {"rxvt-unicode", "\x1b[7^", {scan(119)}},
      {"rxvt-unicode", "\x1b[7$", {scan(71)}},
      {"rxvt-unicode", "\x1b[d", {scan(75)}},
      {"rxvt-unicode", "\x1bOd", {scan(115)}},
      {"rxvt-unicode", "\x1bOc", {scan(116)}},
      {"rxvt-unicode", "\x1bOa", {scan(141)}},
      {"rxvt-unicode", "\x1b\x1b[A", {scan(152)}, {{escape, escape, unknown}}},    // Alt+Up: Escape first
      {"rxvt-unicode", "\x1b\x1b[11~", {scan(104)}, {{escape, escape, unknown}}},  // Alt+F1
      {"rxvt-unicode", "\x1b\x1bOd", {unknown}, {{escape, escape, unknown}}},      // Ctrl+Alt+Left
      // Characters: CP437, as glyphs where the code is a control code; bytes that are not UTF-8 are
      // one "?" each, and what follows them is kept.
      {"xterm-256color", "q", {Key::character('q')}},
      {"xterm-256color", "\r", {Key::character(keys::enter)}},
      {"xterm-256color", "\x7f", {Key::character(keys::backspace)}},
      {"xterm-256color", "\xc3\xb6", {Key::character(148)}},
      {"xterm-256color", "\xe2\x99\xaa", {Key::glyph(13)}},
      {"xterm-256color", "\xe2\x86\x90", {Key::glyph(27)}},
      {"xterm-256color", "\xe2\x97\x98", {Key::glyph(8)}},
      {"xterm-256color", "\xe2\x99\x80", {Key::glyph(12)}},  // ♀ is code 12, as Ctrl-L is
      {"xterm-256color", "\xe2\x82\xac", {Key::character('?')}},
      {"xterm-256color", "\xe9", {Key::character('?')}},
      {"xterm-256color", "\xe9q", {Key::character('?'), Key::character('q')}},
      {"xterm-256color",
       "a\377\376b",
       {Key::character('a'), Key::character('?'), Key::character('?'), Key::character('b')}},
      {"xterm-256color", "\xe2\x99", {Key::character('?'), Key::character('?')}},
      {"xterm-256color", "\xc0\xaf", {Key::character('?'), Key::character('?')}},
      {"xterm-256color", "a\014b", {Key::character('a'), Key::character('b')}},  // Ctrl-L: no key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.terminal << " " << ::testing::PrintToString(c.bytes));
    {
      KeyDecoder decoder(sequencesOf(c.terminal));
      EXPECT_EQ(keysOf(decoder, c.bytes), c.keys) << "together";
    }
    // A byte at a time: at once, over a slow link, and further apart than an Escape alone waits.
    for (const auto gap : {0ms, 30ms, 60ms, 100ms, 400ms, 1000ms}) {
      SCOPED_TRACE(::testing::Message() << gap.count() << " ms apart");
      // Up to 100 ms apart a key is one key exactly, as if it came whole.
      const bool apart = gap > 100ms;
      if (apart && c.reply) continue;
      std::vector<Key> expected = c.keys;
      if (apart && c.apart) {
        expected = *c.apart;
      } else if (apart && c.bytes.size() > 1 && c.bytes.find('\x1b') != std::string::npos) {
        // A sequence whose Escape goes alone: the Escape, and the rest as one key that no screen offers.
        EXPECT_TRUE(c.bytes.size() >= 2 && (c.bytes[1] == '[' || c.bytes[1] == 'O') && c.keys.size() == 1)
            << "the table gives no keys apart";
        expected = {escape, unknown};
      }
      KeyDecoder decoder(sequencesOf(c.terminal));
      EXPECT_EQ(keysOf(decoder, c.bytes, gap), expected);
    }
  }
}

TEST(KeyDecoder, EscapeAloneWaitsTheEscapeDelayABegunSequenceTheSequenceDelay) {
  KeyDecoder decoder;
  // Escape alone: nothing until the delay has passed, then Escape.
  decoder.add("\x1b", start);
  EXPECT_EQ(decoder.next(start), std::nullopt);
  ASSERT_TRUE(decoder.decideAt());
  EXPECT_GT(*decoder.decideAt(), start + escapeDelay);
  EXPECT_LE(*decoder.decideAt(), start + escapeDelay + 1ms);
  EXPECT_EQ(decoder.next(start + escapeDelay), std::nullopt);
  EXPECT_EQ(decoder.next(*decoder.decideAt()), escape);
  EXPECT_EQ(decoder.decideAt(), std::nullopt);

  // Once ESC [ has come, the rest is awaited for the sequence delay.
  Instant t = start + 10s;
  decoder.add("\x1b[", t);
  EXPECT_EQ(decoder.next(t + escapeDelay + 1ms), std::nullopt);
  ASSERT_TRUE(decoder.decideAt());
  EXPECT_GT(*decoder.decideAt(), t + sequenceDelay);
  decoder.add("1", t + 1s);
  decoder.add("5", t + 2s);
  EXPECT_EQ(decoder.next(t + 2s + sequenceDelay), std::nullopt);
  decoder.add("~", t + 2s + sequenceDelay);
  EXPECT_EQ(decoder.next(t + 2s + sequenceDelay), scan(63));  // F5

  // A character's UTF-8, its bytes a second apart.
  t = start + 20s;
  decoder.add("\xe2", t);
  decoder.add("\x99", t + 1s);
  EXPECT_EQ(decoder.next(t + 1s + escapeDelay + 1ms), std::nullopt);
  decoder.add("\xaa", t + 2s);
  EXPECT_EQ(decoder.next(t + 2s), Key::glyph(13));

  // A sequence cut short is one key when its time is up, and what comes later is read afresh.
  t = start + 30s;
  decoder.add("\x1b[1", t);
  EXPECT_EQ(decoder.next(t + sequenceDelay), std::nullopt);
  EXPECT_EQ(decoder.next(t + allDecided), unknown);
  decoder.add("~", t + 5s);
  EXPECT_EQ(decoder.next(t + 5s), ch('~'));
}

TEST(KeyDecoder, TheRestOfASequenceAfterItsEscapeWentAloneIsOneUnknownKey) {
  const struct {
    const char* what;
    std::chrono::milliseconds gap;  // from the Escape's time to the rest
    std::string rest;
    std::vector<Key> keys;
  } cases[] = {
      {"Down", 400ms, "[B", {escape, unknown}},
      {"F1", 1000ms, "OP", {escape, unknown}},
      {"a mouse report", 400ms, "[M !!", {escape}},
      {"a paste's mark", 400ms, "[200~ab", {escape, ch('a'), ch('b')}},
      {"something else", 400ms, "xB", {escape, ch('x'), ch('B')}},
      {"a [ past the sequence delay", 1300ms, "[B", {escape, ch('['), ch('B')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeyDecoder decoder;
    std::vector<Key> keys;
    decoder.add("\x1b", start);
    // The Escape acts when its delay is up, before the rest has come.
    while (auto key = decoder.next(start + escapeDelay + 1ms)) keys.push_back(*key);
    EXPECT_EQ(keys, std::vector<Key>{escape});
    decoder.add(c.rest, start + c.gap);
    while (auto key = decoder.next(start + c.gap + allDecided)) keys.push_back(*key);
    EXPECT_EQ(keys, c.keys);
  }
}

TEST(KeyDecoder, BytesReadLateAreTakenAsComingAsEarlyAsTheyMayHave) {
  KeyDecoder decoder;
  decoder.add("\x1b", start);
  // The program was busy: "[B" was there 50 ms after the Escape, and read 300 ms after it.
  decoder.add("[B", start + 50ms, start + 300ms);
  EXPECT_EQ(decoder.next(start + 300ms), scan(keys::scanDown));
  // Read late after a gap longer than the delay: Escape and the key.
  decoder.add("\x1b", start + 1s);
  decoder.add("x", start + 1s + 200ms, start + 1s + 300ms);
  EXPECT_EQ(decoder.next(start + 1s + 300ms), escape);
  EXPECT_EQ(decoder.next(start + 1s + 300ms), ch('x'));
}

TEST(KeyDecoder, AnOverlongSequenceOrStringIsOneKeyAtMostAndNoneOfItsBytesLeak) {
  KeyDecoder decoder;
  const std::string digits(200, '1');
  EXPECT_EQ(keysOf(decoder, "\x1b[" + digits + "Aq"), (std::vector<Key>{unknown, ch('q')}));
  // Cut short by a byte that cannot be in it: that byte is read afresh.
  EXPECT_EQ(keysOf(decoder, "\x1b[" + digits + "\rq", 0ms),
            (std::vector<Key>{unknown, Key::character(keys::enter), ch('q')}));
  // Left unfinished: after the delay the next bytes are keys again.
  EXPECT_EQ(keysOf(decoder, "\x1b[" + digits), (std::vector<Key>{unknown}));
  EXPECT_EQ(keysOf(decoder, "12"), (std::vector<Key>{ch('1'), ch('2')}));

  // Strings past their bound: dropped up to their end, by BEL, ST or a byte that cannot be in them.
  const std::string text(3 * KeyDecoder::longestString, 'b');
  for (const auto gap : {std::optional<std::chrono::milliseconds>{}, std::optional{0ms}}) {
    EXPECT_EQ(keysOf(decoder, "\x1b]0;" + text + "\x07q", gap), (std::vector<Key>{ch('q')}));
    EXPECT_EQ(keysOf(decoder, "\x1bP" + text + "\x1b\\q", gap), (std::vector<Key>{ch('q')}));
    EXPECT_EQ(keysOf(decoder, "\x1b_" + text + "\rq", gap),
              (std::vector<Key>{Key::character(keys::enter), ch('q')}));
    EXPECT_EQ(keysOf(decoder, "\x1b^" + text + "\x1b[A", gap), (std::vector<Key>{scan(keys::scanUp)}));
  }
}

TEST(KeyDecoder, AStringGivenTwiceKeepsItsFirstKeyAndTheLongestStringWins) {
  // Out of order, one string twice, one the start of another.
  KeyDecoder decoder({{"\x1b[Z", scan(1)},
                      {"\x1bOPQ", scan(5)},
                      {"\x1bOP", scan(2)},
                      {"\x1b[Z", scan(3)},
                      {"\x1b[24;5~", scan(4)}});
  const struct {
    const char* bytes;
    std::vector<Key> keys;
  } cases[] = {
      {"\x1b[Z", {scan(1)}},     {"\x1bOP", {scan(2)}},
      {"\x1bOPQ", {scan(5)}},    {"\x1bOPx", {scan(2), ch('x')}},
      {"\x1b[24;5~", {scan(4)}}, {"\x1b\x1bOP", {unknown}},  // Alt with a key that has no Alt code
  };
  for (const auto& c : cases) EXPECT_EQ(keysOf(decoder, c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

// Alt with a printable key keeps the character that followed the Escape, for a line entry, where the
// two are Escape and that key; every other key keeps none.
TEST(KeyDecoder, AltWithAPrintableKeyKeepsTheCharacterAfterTheEscape) {
  const auto xterm = sequencesOf("xterm-256color");
  const struct {
    std::string bytes;
    Key key;
    std::optional<Key> afterEscape;
  } cases[] = {
      {"\x1bx", scan(45), ch('x')},
      {"\x1bT", scan(20), ch('T')},
      {"\x1b"
       "1",
       scan(120), ch('1')},
      {"\x1b ", unknown, ch(' ')},
      {"\x1b[", scan(26), ch('[')},  // cut short: ESC [ alone is Alt+[
      {"\x1bO", scan(24), ch('O')},
      {"\x1bP", scan(25), ch('P')},                    // a string's introducer with nothing after it
      {"\x1b\xc3\xa9", unknown, Key::character(130)},  // é
      {"\x1b\x7f", scan(14), std::nullopt},            // Alt+Backspace
      {"\x1b\r", scan(28), std::nullopt},              // Alt+Enter
      {"\x1b[A", scan(72), std::nullopt},
      {"\x1b\x1b[A", scan(152), std::nullopt},
      {"x", ch('x'), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    KeyDecoder decoder(xterm);
    const std::vector<Key> keys = keysOf(decoder, c.bytes);
    ASSERT_EQ(keys, std::vector<Key>{c.key});
    EXPECT_EQ(keys[0].afterEscape(), c.afterEscape);
  }
}

TEST(KeyDecoder, CtrlLAsksForARedrawAndIsNoKey) {
  KeyDecoder decoder;
  decoder.add("\x0c", start);
  EXPECT_EQ(decoder.next(start), std::nullopt);
  EXPECT_TRUE(decoder.takeRedrawRequest());
  EXPECT_FALSE(decoder.takeRedrawRequest());
  decoder.add("\xe2\x99\x80", start);  // ♀, code 12 as a character
  EXPECT_EQ(decoder.next(start), Key::glyph(12));
  EXPECT_FALSE(decoder.takeRedrawRequest());
}

}  // namespace
}  // namespace stavorix::codec
