/*
 * Both layouts start from std::to_chars. The JSON one takes the shortest scientific form apart
 * into a bare digit string and a decimal point position, then chooses plain or exponent notation
 * from these two; the key one uses the library's text directly.
 */
#include "protocol/float_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace duskmoor {

void append_float_json(std::string& out, double value) {
  if (value == 0.0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // Scientific shortest form gives the digits and the exponent directly.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  bool negative = false;
  if (!sci.empty() && sci.front() == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  const auto e_pos = sci.find('e');
  std::string_view mantissa = sci.substr(0, e_pos);
  // atoi takes the sign and leading zeros that to_chars writes, so "-07" gives -7.
  const int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int n = static_cast<int>(digits.size());
  const int p = exponent + 1;  // position of the decimal point

  if (negative) out += '-';
  // 1500 arrives as 1.5e+03: digits "15", n 2, p 4, so two zeros are added and the result is
  // "1500.0".
  if (n <= p && p <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(p - n), '0');
    out += ".0";
  } else if (0 < p && p < n && p <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(p));
    out += '.';
    out.append(digits, static_cast<std::size_t>(p));
  } else if (-6 < p && p <= 0) {
    // For 0.001234, p is -2: two zeros go between "0." and "1234".
    out += "0.";
    out.append(static_cast<std::size_t>(-p), '0');
    out += digits;
  } else {
    // 1.5e-7 has p -6, just outside the plain range, and prints p - 1 as its exponent.
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(p - 1);
  }
}

std::string float_json(double value) {
  std::string out;
  append_float_json(out, value);
  return out;
}

std::string float_key_text(double value) {
  char buf[64];
  // Below 1e21 there are at most 21 digits and a sign, well within buf.
  if (std::trunc(value) == value && std::fabs(value) < 1e21) {
    // Integral and small enough to write every digit without an exponent.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0);
    return std::string(buf, res.ptr);
  }
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

}  // namespace duskmoor
