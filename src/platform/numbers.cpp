// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>

namespace stavorix::platform {
namespace {

// The value's digits in plain decimal, at most 7 significant digits, without a sign.
//
// A single-precision value carries about 7 significant digits, so the text is rounded to 7 and
// trailing zeros are dropped; a value between -1 and 1 has no 0 before its point. Values whose
// rounded magnitude is 10^7 or more, or below 10^-7, would need more than 7 digits or a long run of
// zeros in plain decimal: they are written with an exponent instead, the mantissa's trailing zeros
// dropped, as in "1.234568E+07" and "1E-08".
std::string magnitudeText(float magnitude) {
  if (magnitude == 0.0F) return "0";
  if (!std::isfinite(magnitude)) return std::isnan(magnitude) ? "NaN" : "Inf";

  // Seven significant digits, rounded as printf's %.6e rounds: d.dddddde±XX. A finite float's
  // exponent has two digits.
  char buffer[32];
  const auto printed = std::to_chars(std::begin(buffer), std::end(buffer), static_cast<double>(magnitude),
                                     std::chars_format::scientific, 6);
  std::string digits;
  digits += buffer[0];
  digits.append(buffer + 2, 6);
  int exponent = 0;
  std::from_chars(buffer + 10, printed.ptr, exponent);
  if (buffer[9] == '-') exponent = -exponent;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  if (exponent >= 7 || exponent < -7) {
    std::string text(1, digits[0]);
    if (digits.size() > 1) text += "." + digits.substr(1);
    text += exponent < 0 ? "E-" : "E+";
    if (std::abs(exponent) < 10) text += '0';
    return text + std::to_string(std::abs(exponent));
  }
  if (exponent < 0) return "." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  const auto intDigits = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= intDigits) return digits + std::string(intDigits - digits.size(), '0');
  return digits.substr(0, intDigits) + "." + digits.substr(intDigits);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Converts "[sign]digits[.digits]" (already checked) to single precision. Magnitudes beyond the
// single-precision range become infinite; those too small for it become 0.
float toFloat(std::string_view number) {
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  const bool negative = !number.empty() && number.front() == '-';
  if (negative) number.remove_prefix(1);
  if (number.find_first_of("0123456789") == std::string_view::npos) return 0.0F;
  double value = 0.0;
  auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large when a digit other than 0 stands before the point, too small otherwise.
    const auto point = std::min(number.find('.'), number.size());
    value = number.substr(0, point).find_first_of("123456789") != std::string_view::npos ? HUGE_VAL : 0.0;
  }
  const float magnitude =
      value > static_cast<double>(std::numeric_limits<float>::max()) ? HUGE_VALF : static_cast<float>(value);
  return negative ? -magnitude : magnitude;
}

// The length of the number at the start of text: optional sign, digits and at most one point.
std::size_t numberLength(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool point = false;
  while (i < text.size() && (isDigit(text[i]) || (text[i] == '.' && !point))) {
    point = point || text[i] == '.';
    ++i;
  }
  return i;
}

}  // namespace

std::string storedNumber(float value) {
  const bool negative = std::signbit(value) && value != 0.0F;
  return (negative ? "-" : " ") + magnitudeText(std::fabs(value));
}

std::string consoleNumber(float value) { return storedNumber(value) + " "; }

float readNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return toFloat(text.substr(0, numberLength(text)));
}

std::optional<float> parseNumberEntry(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return 0.0F;
  const auto length = numberLength(text);
  if (length != text.size()) return std::nullopt;
  bool anyDigit = false;
  for (char c : text) anyDigit = anyDigit || isDigit(c);
  if (!anyDigit) return std::nullopt;
  return toFloat(text);
}

}  // namespace stavorix::platform
