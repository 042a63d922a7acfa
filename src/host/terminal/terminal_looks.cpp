// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/terminal/terminal_looks.h"

#include <vector>

#include "host/terminal/terminal_database.h"

namespace stavorix::platform {
namespace {

// The parameters of a select-graphic-rendition sequence in its standard form ("\e[31m": "31"); empty
// when `text` is anything else.
std::string sgrParameters(const std::string& text) {
  if (text.size() < 4 || text.compare(0, 2, "\x1b[") != 0 || text.back() != 'm') return {};
  std::string parameters = text.substr(2, text.size() - 3);
  if (parameters.find_first_not_of("0123456789;") != std::string::npos) return {};
  return parameters;
}

// The sequences of a change of look in as few bytes as the terminal's own strings allow: when they
// are all of the standard form, one sequence with all their parameters in the same order, and that
// within the reset when it ends in one ("\e(B\e[m": "\e(B\e[0;31;40m").
std::string joined(const std::string& reset, const std::vector<std::string>& parts) {
  std::string plain = reset;
  for (const std::string& part : parts) plain += part;
  std::string parameters;
  for (const std::string& part : parts) {
    const std::string these = sgrParameters(part);
    if (these.empty()) return plain;
    parameters += (parameters.empty() ? "" : ";") + these;
  }
  if (parameters.empty()) return plain;
  std::string out;
  if (reset.ends_with("\x1b[m") || reset.ends_with("\x1b[0m")) {
    out = reset.substr(0, reset.rfind("\x1b[")) + "\x1b[0;" + parameters + "m";
  } else {
    out = reset + "\x1b[" + parameters + "m";
  }
  return out.size() < plain.size() ? out : plain;
}

}  // namespace

LookSequences::LookSequences(const PaintCapabilities& capabilities, int colours)
    : reset_(withoutPadding(capabilities.reset)),
      bold_(withoutPadding(capabilities.bold)),
      blink_(withoutPadding(capabilities.blink)),
      reverse_(withoutPadding(capabilities.reverse)),
      colours_(colours) {
  const auto number = [&capabilities](int colour) {
    return capabilities.pcColourOrder ? (codec::ansiColour(colour & 7) | (colour & 8)) : colour;
  };
  for (std::size_t colour = 0; colour < foregrounds_.size(); ++colour)
    foregrounds_[colour] = expanded(capabilities.foreground, number(static_cast<int>(colour)));
  for (std::size_t colour = 0; colour < backgrounds_.size(); ++colour)
    backgrounds_[colour] = expanded(capabilities.background, number(static_cast<int>(colour)));
}

std::string LookSequences::change(const codec::TerminalLook* from, const codec::TerminalLook& to) const {
  if (from != nullptr && *from == to) return {};
  codec::TerminalLook now = from != nullptr ? *from : codec::TerminalLook{};
  bool coloursKnown = from != nullptr;
  std::string reset;
  if (from == nullptr || (now.bold && !to.bold) || (now.blink && !to.blink) || (now.reverse && !to.reverse)) {
    reset = reset_;
    now = codec::TerminalLook{};
    coloursKnown = false;
  }
  std::vector<std::string> parts;
  if (to.bold && !now.bold) parts.push_back(bold_);
  if (to.blink && !now.blink) parts.push_back(blink_);
  if (to.reverse && !now.reverse) parts.push_back(reverse_);
  if (colours_ != 0) {
    if (!coloursKnown || now.foreground != to.foreground)
      parts.push_back(foregrounds_[static_cast<std::size_t>(to.foreground & 15)]);
    if (!coloursKnown || now.background != to.background)
      parts.push_back(backgrounds_[static_cast<std::size_t>(to.background & 7)]);
  }
  std::erase_if(parts, [](const std::string& part) { return part.empty(); });
  return joined(reset, parts);
}

}  // namespace stavorix::platform
