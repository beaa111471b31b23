#pragma once
// Text forms of finite doubles, built on the shortest digits that read back to
// the same binary64 value. Two layouts exist because two consumers fixed them:
// JSON text (integral floats keep ".0", large and small magnitudes switch to an
// exponent without "+"), and Lua table keys crossing to the host (2.0 -> "2").
#include <string>

namespace duskmoor {

// JSON layout: 1.0, 0.001234, 1e21, 1.5e-7, -0.0.
void append_float_json(std::string& out, double value);
std::string float_json(double value);

// Key layout: integral values without a fractional part ("2", "-0"), others as
// the shortest round-trip text (std::to_chars' own choice of notation).
std::string float_key_text(double value);

}  // namespace duskmoor
