// mapedit: edits a map document with a script of operations.
//   mapedit ENTRADA.json|novo SAIDA.json [OPERAÇÕES.json] [--seed N] [--smap SAIDA.smap]
// The operations ({op, ...} records: a JSON array, or one record per line)
// come from the file or, without one, from standard input. The editing and
// the checks are the client's own scripts (editor.script) in the same
// sandboxed runtime; this program only reads and writes the files. Nothing
// is written unless the edited document passes the world's validation (and,
// with --smap, compiles to a file that reads back as the same document).
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/json.hpp"
#include "protocol/mapbin.hpp"
#include "runtime.hpp"
#include "tools/mapc/smap_writer.hpp"
#include "tools/shared/tool_io.hpp"

namespace {

using duskmoor::Array;
using duskmoor::Object;
using duskmoor::Result;
using duskmoor::Status;
using duskmoor::Value;
namespace tools = duskmoor::tools;

constexpr const char* USAGE =
    "uso: mapedit ENTRADA.json|novo SAIDA.json [OPERAÇÕES.json] [--seed N] [--smap SAIDA.smap]\n";

struct Options {
  std::string input;  // "novo" for a new document
  std::string output;
  std::optional<std::string> operations;
  std::uint64_t seed = 1;
  std::optional<std::string> smap;
};

// Returns false on a usage error.
bool parse_args(int argc, char** argv, Options& o) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view value;
    bool has_value = false;
    auto option = [&](std::string_view name) {
      if (arg == name) {
        if (i + 1 >= argc) return false;
        value = argv[++i];
        has_value = true;
        return true;
      }
      if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        has_value = true;
        return true;
      }
      return false;
    };
    if (option("--seed")) {
      if (!has_value || !tools::parse_unsigned(value, 4294967295ULL, o.seed)) return false;
    } else if (option("--smap")) {
      if (!has_value || value.empty()) return false;
      o.smap = std::string(value);
    } else if (arg.starts_with("--")) {
      return false;
    } else {
      positional.emplace_back(arg);
    }
  }
  if (positional.size() < 2 || positional.size() > 3) return false;
  o.input = positional[0];
  o.output = positional[1];
  if (positional.size() == 3) o.operations = positional[2];
  return true;
}

// A JSON array of records, one record, or one record per line.
Result<Array> parse_operations(const std::string& text, const std::string& source) {
  auto whole = duskmoor::parse_json(text);
  if (whole) {
    if (whole->is_array()) return whole->as_array();
    if (whole->is_object()) return Array{*whole};
  }
  Array ops;
  std::size_t start = 0;
  int line_number = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++line_number;
    std::string_view line(text.data() + start, end - start);
    const auto first = line.find_first_not_of(" \t\r");
    if (first != std::string_view::npos) {
      auto record = duskmoor::parse_json(line);
      if (!record) return duskmoor::fail(source + " linha " + std::to_string(line_number) + ": " + record.message());
      ops.push_back(std::move(*record));
    }
    start = end + 1;
  }
  return ops;
}

Result<Value> load_input(const Options& o) {
  Object input;
  if (o.input != "novo") {
    auto text = tools::read_file(o.input);
    if (!text) return text.error();
    auto document = duskmoor::protocol::load_map(*text);
    if (!document) return duskmoor::fail(o.input + ": " + document.message());
    input.set("map", std::move(*document));
  }
  std::string ops_text;
  std::string source = "entrada padrão";
  if (o.operations) {
    auto text = tools::read_file(*o.operations);
    if (!text) return text.error();
    ops_text = std::move(*text);
    source = *o.operations;
  } else {
    ops_text = tools::read_stdin();
  }
  auto ops = parse_operations(ops_text, source);
  if (!ops) return ops.error();
  input.set("operations", Value(std::move(*ops)));
  input.set("seed", Value(static_cast<unsigned long long>(o.seed)));
  return Value(std::move(input));
}

Status print_lines(const Value& answer) {
  std::string out;
  if (const Value* lines = answer.find("lines"); lines != nullptr && lines->is_array()) {
    for (const Value& line : lines->as_array()) {
      if (!line.is_string()) continue;
      out += line.as_string();
      out += '\n';
    }
  }
  return tools::write_stdout(out);
}

Status run(const Options& o) {
  auto input = load_input(o);
  if (!input) return input.error();
  auto core = duskmoor::runtime::Core::create();
  if (!core) return core.error();
  auto answer = (*core)->call("editor.script", "run", {*input});
  if (!answer) return answer.error();
  if (auto printed = print_lines(*answer); !printed) return printed;
  if (!tools::true_member(*answer, "ok")) return duskmoor::fail(tools::string_member(*answer, "message"));
  const Value* map = answer->find("map");
  if (map == nullptr) return duskmoor::fail("o editor não devolveu o mapa");

  // Everything is made before anything is written: a failure writes nothing.
  std::vector<std::uint8_t> compiled;
  if (o.smap) {
    auto bytes = duskmoor::mapc::compile_map(*map);
    if (!bytes) return duskmoor::fail(*o.smap + ": " + bytes.message());
    auto back = duskmoor::protocol::decode_map(*bytes);
    if (!back || !(*back == *map)) return duskmoor::fail(*o.smap + ": o mapa compilado não reproduz o documento");
    compiled = std::move(*bytes);
  }
  std::string text = duskmoor::to_json_pretty(*map);
  text += '\n';
  if (auto written = tools::write_file_atomic(o.output, text); !written) return written;
  if (o.smap) {
    std::string_view bytes(reinterpret_cast<const char*>(compiled.data()), compiled.size());
    if (auto written = tools::write_file_atomic(*o.smap, bytes); !written) return written;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_args(argc, argv, options)) {
    std::cerr << USAGE;
    return 2;
  }
  if (auto status = run(options); !status) {
    std::cerr << "mapedit: " << status.message() << '\n';
    return 1;
  }
  return 0;
}
