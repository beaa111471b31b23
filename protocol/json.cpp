#include "protocol/json.hpp"

#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "protocol/float_text.hpp"
#include "protocol/utf8.hpp"

namespace duskmoor {

namespace {

// Builds Values straight from the parser's events: no intermediate document.
class Builder : public nlohmann::json_sax<nlohmann::json> {
 public:
  Value root;
  std::string error_reason;
  std::size_t error_pos = 0;
  int error_id = 0;

  bool null() override { return put(Value()); }
  bool boolean(bool v) override { return put(Value(v)); }
  bool number_integer(number_integer_t v) override { return put(Value(static_cast<long long>(v))); }
  bool number_unsigned(number_unsigned_t v) override { return put(Value(static_cast<unsigned long long>(v))); }
  bool number_float(number_float_t v, const string_t&) override {
    if (!std::isfinite(v)) return refuse("número fora do intervalo");
    return put(Value(static_cast<double>(v)));
  }
  bool string(string_t& v) override { return put(Value(std::move(v))); }
  bool binary(binary_t&) override { return refuse("sintaxe inválida"); }
  bool start_object(std::size_t) override { return open(Frame::Kind::Object); }
  bool key(string_t& v) override {
    stack_.back().key = std::move(v);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Frame::Kind::Array); }
  bool end_array() override { return close(); }
  // Only where and which kind: the library's message is English prose, not
  // a contract, so the reason is worked out from the text (fault_reason).
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    if (error_reason.empty()) {
      error_pos = position;
      error_id = ex.id;
    }
    return false;
  }

 private:
  struct Frame {
    enum class Kind { Array, Object } kind;
    Array array;
    std::vector<Member> members;
    std::string key;
  };
  std::vector<Frame> stack_;
  // Our own refusals come from value callbacks, which carry no position.
  bool refuse(const char* reason) {
    error_reason = reason;
    return false;
  }
  bool put(Value v) {
    if (stack_.empty()) {
      root = std::move(v);
    } else if (stack_.back().kind == Frame::Kind::Array) {
      stack_.back().array.push_back(std::move(v));
    } else {
      stack_.back().members.emplace_back(std::move(stack_.back().key), std::move(v));
    }
    return true;
  }
  bool open(Frame::Kind kind) {
    if (stack_.size() >= JSON_MAX_DEPTH) return refuse("aninhamento profundo demais");
    stack_.push_back(Frame{kind, {}, {}, {}});
    return true;
  }
  bool close() {
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    if (f.kind == Frame::Kind::Array) return put(Value(std::move(f.array)));
    return put(Value(Object::from_unsorted(std::move(f.members))));
  }
};

// ---- why a parse stopped -------------------------------------------------
// The parser gives the index of the last byte it read and an error id. The
// id tells a number too large for a double apart (out_of_range 406); the
// other reasons come from reading the text at that byte again.

constexpr int NUMBER_OVERFLOW_ID = 406;
constexpr const char* REASON_SYNTAX = "sintaxe inválida";
constexpr const char* REASON_END = "fim inesperado do texto";
constexpr const char* REASON_UTF8 = "UTF-8 inválido em texto";
constexpr const char* REASON_CONTROL = "caractere de controle em texto";
constexpr const char* REASON_NUMBER = "número fora do intervalo";

// The opening quote of the string that byte `at` lies in, or npos when it
// lies outside every string.
std::size_t string_open(std::string_view text, std::size_t at) {
  std::size_t open = std::string_view::npos;
  for (std::size_t i = 0; i < at && i < text.size(); ++i) {
    if (open == std::string_view::npos) {
      if (text[i] == '"') open = i;
    } else if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      open = std::string_view::npos;
    }
  }
  return open;
}

bool hex4(std::string_view text, std::size_t at, unsigned& out) {
  if (at + 4 > text.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return false;
    out = out * 16 + digit;
  }
  return true;
}

// Reads the string opening at `open` up to its first fault: a control
// byte, a malformed UTF-8 sequence or a broken surrogate pair each have
// their reason; anything else (a bad escape, no closing quote) is syntax.
const char* string_fault(std::string_view text, std::size_t open) {
  std::size_t i = open + 1;
  while (i < text.size() && text[i] != '"') {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20) return REASON_CONTROL;
    if (c >= 0x80) {
      const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      if (!protocol::valid_utf8(text.substr(i, length))) return REASON_UTF8;
      i += length;
    } else if (c != '\\') {
      ++i;
    } else if (i + 1 < text.size() && text[i + 1] == 'u') {
      unsigned unit = 0;
      if (!hex4(text, i + 2, unit)) return REASON_SYNTAX;
      i += 6;
      if (unit >= 0xDC00 && unit <= 0xDFFF) return REASON_UTF8;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (text.substr(i, 2) != "\\u") return REASON_UTF8;
        if (!hex4(text, i + 2, unit)) return REASON_SYNTAX;
        if (unit < 0xDC00 || unit > 0xDFFF) return REASON_UTF8;
        i += 6;
      }
    } else if (i + 1 < text.size() && std::string_view("\"\\/bfnrt").find(text[i + 1]) != std::string_view::npos) {
      i += 2;
    } else {
      return REASON_SYNTAX;
    }
  }
  return REASON_SYNTAX;
}

bool parses(std::string_view text, std::size_t& error_pos);

// `last` is the index of the last byte read. Past the end outside a string,
// either the text stopped between two tokens (it is only cut short) or in
// the middle of a word or number (it is wrong as it stands). Text that goes
// on after a space tells them apart: the former then fails past that space,
// the latter at it.
const char* fault_reason(std::string_view text, std::size_t last, int id) {
  if (id == NUMBER_OVERFLOW_ID) return REASON_NUMBER;
  if (const std::size_t open = string_open(text, last); open != std::string_view::npos) {
    return string_fault(text, open);
  }
  if (last < text.size()) return REASON_SYNTAX;
  std::string longer(text);
  longer += " @";
  std::size_t again = 0;
  if (!parses(longer, again) && again > text.size() + 1) return REASON_END;
  return REASON_SYNTAX;
}

void position_of(std::string_view text, std::size_t pos, std::size_t& line, std::size_t& column) {
  line = 1;
  column = 1;
  const std::size_t end = pos < text.size() ? pos : text.size();
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
}

void write_value(std::string& out, const Value& v, int indent, int level);

void newline(std::string& out, int indent, int level) {
  out += '\n';
  out.append(static_cast<std::size_t>(indent * level), ' ');
}

void write_value(std::string& out, const Value& v, int indent, int level) {
  switch (v.kind()) {
    case Value::Kind::Null: out += "null"; break;
    case Value::Kind::Bool: out += v.as_bool() ? "true" : "false"; break;
    case Value::Kind::UInt: out += std::to_string(v.as_uint()); break;
    case Value::Kind::Int: out += std::to_string(v.as_negative()); break;
    case Value::Kind::Float: append_float_json(out, v.as_float()); break;
    case Value::Kind::String: append_json_string(out, v.as_string()); break;
    case Value::Kind::Array: {
      const Array& a = v.as_array();
      out += '[';
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (i) out += ',';
        if (indent) newline(out, indent, level + 1);
        write_value(out, a[i], indent, level + 1);
      }
      if (indent && !a.empty()) newline(out, indent, level);
      out += ']';
      break;
    }
    case Value::Kind::Object: {
      const Object& o = v.as_object();
      out += '{';
      bool first = true;
      for (const auto& [key, member] : o) {
        if (!first) out += ',';
        first = false;
        if (indent) newline(out, indent, level + 1);
        append_json_string(out, key);
        out += indent ? ": " : ":";
        write_value(out, member, indent, level + 1);
      }
      if (indent && !o.empty()) newline(out, indent, level);
      out += '}';
      break;
    }
  }
}

bool parses(std::string_view text, std::size_t& error_pos) {
  Builder builder;
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                            true, false);
  error_pos = builder.error_pos;
  return ok;
}

}  // namespace

Result<Value> parse_json(std::string_view text) {
  Builder builder;
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                            true, false);
  if (!ok) {
    // Our own refusals come from value callbacks, which carry no position.
    if (builder.error_pos == 0) {
      return fail("JSON inválido: " + (builder.error_reason.empty() ? std::string(REASON_SYNTAX) : builder.error_reason));
    }
    // The parser reports the 1-based index of the last byte it read.
    const std::size_t last = builder.error_pos - 1;
    const std::string reason =
        builder.error_reason.empty() ? fault_reason(text, last, builder.error_id) : builder.error_reason;
    std::size_t line = 0;
    std::size_t column = 0;
    position_of(text, last, line, column);
    return fail("JSON inválido na linha " + std::to_string(line) + ", coluna " + std::to_string(column) + ": " +
                reason);
  }
  return std::move(builder.root);
}

void append_json_string(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out += hex[u >> 4];
          out += hex[u & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void write_json(std::string& out, const Value& value) { write_value(out, value, 0, 0); }
void write_json_pretty(std::string& out, const Value& value) { write_value(out, value, 2, 0); }

std::string to_json(const Value& value) {
  std::string out;
  write_json(out, value);
  return out;
}

std::string to_json_pretty(const Value& value) {
  std::string out;
  write_json_pretty(out, value);
  return out;
}

}  // namespace duskmoor
