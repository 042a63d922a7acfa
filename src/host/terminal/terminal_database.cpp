// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal/terminal_database.h"

// Last: the terminal database's header names its capabilities as macros.
#include <term.h>

namespace stavorix::platform {
namespace {

// tigetstr's answer for a capability the terminal has; nullptr and (char*)-1 (not a string
// capability) for none.
const char* present(const char* value) {
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast,performance-no-int-to-ptr): terminfo's -1
  return value != nullptr && value != reinterpret_cast<const char*>(-1) ? value : nullptr;
}

const char* stringOf(const char* name) { return cur_term != nullptr ? present(tigetstr(name)) : nullptr; }

std::string cleaned(const char* value) { return value != nullptr ? withoutPadding(value) : std::string(); }

}  // namespace

DescriptionRead loadDescription(const char* type, int descriptor) {
  forgetDescription();
  int found = 0;
  if (setupterm(type, descriptor, &found) == 0) return DescriptionRead::loaded;
  // What could not be read is kept as far as it was read.
  forgetDescription();
  return found == 1 ? DescriptionRead::hardcopy : DescriptionRead::unknown;
}

void forgetDescription() {
  if (cur_term != nullptr) del_curterm(cur_term);
  cur_term = nullptr;
}

std::string capability(const char* name) { return cleaned(stringOf(name)); }

std::string capability(const char* name, int first) {
  const char* value = stringOf(name);
  return value != nullptr ? cleaned(tiparm(value, first)) : std::string();
}

std::string capability(const char* name, int first, int second) {
  const char* value = stringOf(name);
  return value != nullptr ? cleaned(tiparm(value, first, second)) : std::string();
}

std::string expanded(const std::string& text, int first) {
  return text.empty() ? std::string() : cleaned(tiparm(text.c_str(), first));
}

std::string expanded(const std::string& text, int first, int second) {
  return text.empty() ? std::string() : cleaned(tiparm(text.c_str(), first, second));
}

bool hasFlag(const char* name) { return cur_term != nullptr && tigetflag(name) > 0; }

int number(const char* name) {
  const int value = cur_term != nullptr ? tigetnum(name) : -1;
  return value >= 0 ? value : -1;
}

std::string withoutPadding(std::string text) {
  for (std::size_t at = text.find("$<"); at != std::string::npos; at = text.find("$<", at)) {
    const std::size_t end = text.find('>', at);
    if (end == std::string::npos || text.find_first_not_of("0123456789.*/", at + 2) != end || end == at + 2) {
      at += 2;
      continue;
    }
    text.erase(at, end + 1 - at);
  }
  return text;
}

}  // namespace stavorix::platform
