#include "protocol/json.hpp"

#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "protocol/float_text.hpp"

namespace duskmoor {

namespace {

// Builds Values straight from the parser's events: no intermediate document.
class Builder : public nlohmann::json_sax<nlohmann::json> {
 public:
  Value root;
  std::string error_reason;
  std::size_t error_pos = 0;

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
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    if (error_reason.empty()) {
      error_pos = position;
      const std::string what = ex.what();
      if (what.find("unexpected end of input") != std::string::npos) error_reason = "fim inesperado do texto";
      else if (what.find("UTF-8") != std::string::npos || what.find("surrogate") != std::string::npos)
        error_reason = "UTF-8 inválido em texto";
      else if (what.find("control character") != std::string::npos) error_reason = "caractere de controle em texto";
      else if (what.find("number overflow") != std::string::npos) error_reason = "número fora do intervalo";
      else error_reason = "sintaxe inválida";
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

}  // namespace

Result<Value> parse_json(std::string_view text) {
  Builder builder;
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                            true, false);
  if (!ok) {
    std::string reason = builder.error_reason.empty() ? "sintaxe inválida" : builder.error_reason;
    if (builder.error_pos == 0) return fail("JSON inválido: " + reason);
    std::size_t line = 0;
    std::size_t column = 0;
    // The parser reports the 1-based index of the last byte it read.
    position_of(text, builder.error_pos - 1, line, column);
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
