#pragma once
// JSON text <-> Value. Integers stay integers (unsigned or negative) and floats
// stay floats; object keys come out sorted and unique (a repeated key: the
// last one wins).
#include <cstddef>
#include <string>
#include <string_view>

#include "protocol/result.hpp"
#include "protocol/value.hpp"

namespace duskmoor {

// Nesting deeper than this is refused, so no hostile text can exhaust the
// stack of the recursive consumers of Value (writer, destructor, converters).
inline constexpr std::size_t JSON_MAX_DEPTH = 1024;

// Errors read "JSON inválido na linha L, coluna C: <reason>".
Result<Value> parse_json(std::string_view text);

void write_json(std::string& out, const Value& value);         // compact
void write_json_pretty(std::string& out, const Value& value);  // two-space indented
std::string to_json(const Value& value);
std::string to_json_pretty(const Value& value);

// Appends `text` as a JSON string literal: quotes, backslashes and control
// characters escaped, everything else (UTF-8 included) as it stands.
void append_json_string(std::string& out, std::string_view text);

}  // namespace duskmoor
