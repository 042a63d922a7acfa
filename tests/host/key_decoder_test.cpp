#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include <curses.h>
#include <term.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace stavorix::platform {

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

// Everything the bytes make once they have come, together or a byte at a time, and the escape
// delay has passed.
std::vector<Key> keysOf(KeyDecoder& decoder, std::string_view bytes, bool byteByByte) {
  std::vector<Key> keys;
  if (byteByByte) {
    for (const char byte : bytes) {
      decoder.add(std::string_view(&byte, 1), start);
      while (auto key = decoder.next(start)) keys.push_back(*key);
    }
  } else {
    decoder.add(bytes, start);
    while (auto key = decoder.next(start)) keys.push_back(*key);
  }
  while (auto key = decoder.next(start + escapeDelay)) keys.push_back(*key);
  return keys;
}

Key scan(std::uint8_t code) { return Key::extended(code); }
const Key unknown = Key::extended(keys::scanUnknown);

TEST(KeyDecoder, WhatTerminalsSendBecomesOneKeyEach) {
  const struct {
    const char* terminal;
    std::string bytes;
    std::vector<Key> keys;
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
      {"xterm-256color", "\x1bq", {scan(16)}},
      {"xterm-256color", "\x1bp", {scan(25)}},
      {"xterm-256color", "\033a", {scan(30)}},
      {"xterm-256color", "\x1bl", {scan(38)}},
      {"xterm-256color", "\x1bz", {scan(44)}},
      {"xterm-256color", "\x1bx", {scan(45)}},
      {"xterm-256color", "\x1bM", {scan(50)}},  // Alt+Shift+M is Alt+M
      {"xterm-256color", "\0331", {scan(120)}},
      {"xterm-256color", "\0330", {scan(129)}},
      {"xterm-256color", "\x1b\r", {scan(28)}},
      {"xterm-256color", "\x1b\x7f", {scan(14)}},
      {"xterm-256color", "\x1b\x1b", {scan(1)}},
      {"xterm-256color", "\x1b[", {scan(26)}},  // Alt+[, nothing after it
      {"xterm-256color", "\x1bO", {scan(24)}},  // Alt+Shift+O
      {"xterm-256color", "\x1b!", {unknown}},
      {"xterm-256color", "\x1b\xc3\xb6", {unknown}},  // Alt+ö
      {"xterm-256color", "\x1b\x0c", {unknown}},      // Alt+Ctrl-L: a key, not a redraw
      // Escape alone; sequences no description knows, whole; a sequence cut short.
      {"xterm-256color", "\x1b", {Key::character(keys::escape)}},
      {"xterm-256color", "\x1b[99;9z", {unknown}},
      {"xterm-256color", "\x1b[?1;2c", {unknown}},
      {"xterm-256color", "\x1b[<0;10;5M", {unknown}},
      {"xterm-256color", "\x1b[1", {unknown}},
      {"xterm-256color", "\x1b[1;5", {unknown}},
      {"xterm-256color", "\x1bOz", {unknown}},
      {"xterm-256color", "\x1bO5P", {scan(94)}},  // SS3 with the modifier alone: Ctrl+F1
      {"xterm-256color", "\x1b[1\x7fq", {unknown, Key::character(keys::backspace), Key::character('q')}},
      {"xterm-256color", "\x1b[1;5Dq\x1b[A", {scan(115), Key::character('q'), scan(72)}},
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
      {"linux", "\x1b\t", {scan(15)}},  // its Shift-Tab, by its description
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
      {"rxvt-unicode", "\x1b\x1b[A", {scan(152)}},    // Alt+Up: Escape before the sequence
      {"rxvt-unicode", "\x1b\x1b[11~", {scan(104)}},  // Alt+F1
      {"rxvt-unicode", "\x1b\x1bOd", {unknown}},      // Ctrl+Alt+Left
      {"rxvt-unicode", "\x1b\x1bx", {scan(1), Key::character('x')}},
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
    for (const bool byteByByte : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.terminal << " " << ::testing::PrintToString(c.bytes)
                                        << (byteByByte ? " a byte at a time" : ""));
      KeyDecoder decoder(sequencesOf(c.terminal));
      EXPECT_EQ(keysOf(decoder, c.bytes, byteByByte), c.keys);
    }
  }
}

TEST(KeyDecoder, AnUnfinishedSequenceWaitsTheEscapeDelayAndNoLonger) {
  KeyDecoder decoder;
  // Escape alone: nothing until the delay has passed, then Escape.
  decoder.add("\x1b", start);
  EXPECT_EQ(decoder.next(start), std::nullopt);
  EXPECT_EQ(decoder.decideAt(), start + escapeDelay);
  EXPECT_EQ(decoder.next(start + escapeDelay - 1ms), std::nullopt);
  EXPECT_EQ(decoder.next(start + escapeDelay), Key::character(keys::escape));
  EXPECT_EQ(decoder.decideAt(), std::nullopt);

  // The rest within the delay: one key, at once.
  const Instant later = start + 1s;
  decoder.add("\x1b", later);
  EXPECT_EQ(decoder.next(later), std::nullopt);
  decoder.add("x", later + 10ms);
  EXPECT_EQ(decoder.next(later + 10ms), Key::extended(45));
  decoder.add("\x1b[", later + 20ms);
  EXPECT_EQ(decoder.next(later + 20ms), std::nullopt);
  decoder.add("A", later + 30ms);
  EXPECT_EQ(decoder.next(later + 30ms), Key::extended(keys::scanUp));

  // A complete sequence needs no wait.
  decoder.add("\x1b[1;5D\x1bq", later + 40ms);
  EXPECT_EQ(decoder.next(later + 40ms), Key::extended(115));
  EXPECT_EQ(decoder.next(later + 40ms), Key::extended(16));
  EXPECT_EQ(decoder.decideAt(), std::nullopt);

  // Escape, and the next key only after the delay (the program was busy meanwhile): two keys.
  decoder.add("\x1b", later + 100ms);
  decoder.add("x", later + 200ms);
  EXPECT_EQ(decoder.next(later + 200ms), Key::character(keys::escape));
  EXPECT_EQ(decoder.next(later + 200ms), Key::character('x'));

  // A sequence cut short is one key when its time is up, and what comes later is read afresh.
  decoder.add("\x1b[1", later + 300ms);
  EXPECT_EQ(decoder.next(later + 300ms), std::nullopt);
  EXPECT_EQ(decoder.next(later + 300ms + escapeDelay), Key::extended(keys::scanUnknown));
  decoder.add("~", later + 400ms);
  EXPECT_EQ(decoder.next(later + 400ms), Key::character('~'));

  // A character's UTF-8 in two pieces.
  decoder.add("\xe2\x99", later + 500ms);
  EXPECT_EQ(decoder.next(later + 500ms), std::nullopt);
  decoder.add("\xaa", later + 505ms);
  EXPECT_EQ(decoder.next(later + 505ms), Key::glyph(13));
}

TEST(KeyDecoder, AnOverlongSequenceIsOneKeyAndNoneOfItsBytesLeak) {
  KeyDecoder decoder;
  const std::string digits(200, '1');
  EXPECT_EQ(keysOf(decoder, "\x1b[" + digits + "Aq", false),
            (std::vector<Key>{Key::extended(keys::scanUnknown), Key::character('q')}));
  // Cut short by a byte that cannot be in it: that byte is read afresh.
  EXPECT_EQ(
      keysOf(decoder, "\x1b[" + digits + "\rq", true),
      (std::vector<Key>{Key::extended(keys::scanUnknown), Key::character(keys::enter), Key::character('q')}));
  // Left unfinished: after the delay the next bytes are keys again.
  EXPECT_EQ(keysOf(decoder, "\x1b[" + digits, false), (std::vector<Key>{Key::extended(keys::scanUnknown)}));
  EXPECT_EQ(keysOf(decoder, "12", false), (std::vector<Key>{Key::character('1'), Key::character('2')}));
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
}  // namespace stavorix::platform
