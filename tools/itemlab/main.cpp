// itemlab: the item lab from the command line.
//   itemlab [--state ARQ.json] [--json] [AÇÃO chave=valor ...]
// With an action on the command line, that one request (values read as JSON
// when they parse, else as text: from={"tab":1,"slot":3}, base=sword);
// without one, one JSON request per line from standard input. --state
// imports the session from the file at start (when it exists) and writes it
// back, atomically, after every committed action, so work continues across
// runs. Answers print as Portuguese lines, or with --json as the raw answers,
// one per line. The exit status is 1 when any request was refused.
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "protocol/json.hpp"
#include "runtime.hpp"
#include "tools/shared/tool_io.hpp"

namespace {

using duskmoor::Object;
using duskmoor::Result;
using duskmoor::Status;
using duskmoor::Value;
namespace tools = duskmoor::tools;
using duskmoor::runtime::Core;

constexpr const char* USAGE = "uso: itemlab [--state ARQ.json] [--json] [AÇÃO chave=valor ...]\n";

struct Options {
  std::optional<std::string> state;
  bool json = false;
  std::vector<std::string> request;  // action and key=value pairs
};

bool parse_args(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (o.request.empty() && arg == "--json") {
      o.json = true;
    } else if (o.request.empty() && arg == "--state") {
      if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) return false;
      o.state = argv[++i];
    } else if (o.request.empty() && arg.starts_with("--state=")) {
      o.state = std::string(arg.substr(8));
      if (o.state->empty()) return false;
    } else if (o.request.empty() && arg.starts_with("--")) {
      return false;
    } else {
      o.request.emplace_back(arg);
    }
  }
  return true;
}

// The request of the command line: { action, key = value ... }.
Result<Value> command_line_request(const std::vector<std::string>& words) {
  Object request;
  request.set("action", Value(words[0]));
  for (std::size_t i = 1; i < words.size(); ++i) {
    const auto eq = words[i].find('=');
    if (eq == std::string::npos || eq == 0) {
      return duskmoor::fail("argumento sem chave=valor: " + words[i]);
    }
    const std::string key = words[i].substr(0, eq);
    const std::string text = words[i].substr(eq + 1);
    auto parsed = duskmoor::parse_json(text);
    request.set(key, parsed ? std::move(*parsed) : Value(text));
  }
  return Value(std::move(request));
}

class Session {
 public:
  Session(Core& core, const Options& o) : core_(core), options_(o) {}

  // Imports the state file when there is one; a missing file is a new session.
  Status load() {
    if (!options_.state) return {};
    std::error_code ec;
    if (!std::filesystem::exists(*options_.state, ec)) return {};
    auto text = tools::read_file(*options_.state);
    if (!text) return text.error();
    auto data = duskmoor::parse_json(*text);
    if (!data) return duskmoor::fail(*options_.state + ": " + data.message());
    Object request{{"action", Value("import")}, {"data", std::move(*data)}};
    auto outcome = run_one(Value(std::move(request)), false);
    if (!outcome) return outcome.error();
    const Value& answer = *outcome->find("answer");
    if (!tools::true_member(answer, "ok")) {
      return duskmoor::fail(*options_.state + ": sessão recusada: " + tools::string_member(answer, "reason") +
                            " — " + tools::string_member(answer, "message"));
    }
    return {};
  }

  // Runs one request: prints its answer and saves the session when it
  // committed. Returns whether the request was accepted.
  Result<bool> handle(Value request) {
    auto outcome = run_one(std::move(request), true);
    if (!outcome) return outcome.error();
    const Value* answer = outcome->find("answer");
    if (answer == nullptr) return duskmoor::fail("o laboratório não respondeu");
    std::string out;
    if (options_.json) {
      out = duskmoor::to_json(*answer);
      out += '\n';
    } else if (const Value* lines = outcome->find("lines"); lines != nullptr && lines->is_array()) {
      for (const Value& line : lines->as_array()) {
        if (line.is_string()) out += line.as_string() + '\n';
      }
    }
    if (auto written = tools::write_stdout(out); !written) return written.error();
    if (options_.state && tools::true_member(*outcome, "committed")) {
      const Value* data = outcome->find("export");
      if (data == nullptr) return duskmoor::fail("o laboratório não exportou a sessão");
      std::string text = duskmoor::to_json_pretty(*data);
      text += '\n';
      if (auto saved = tools::write_file_atomic(*options_.state, text); !saved) return saved.error();
    }
    return tools::true_member(*answer, "ok");
  }

 private:
  Result<Value> run_one(Value request, bool fill) {
    Object options{{"fillRevision", Value(fill)}, {"export", Value(options_.state.has_value())}};
    return core_.call("core.item_lab_report", "run", {std::move(request), Value(std::move(options))});
  }

  Core& core_;
  const Options& options_;
};

Result<bool> run(const Options& o) {
  auto core = Core::create();
  if (!core) return core.error();
  Session session(**core, o);
  if (auto loaded = session.load(); !loaded) return loaded.error();
  if (!o.request.empty()) {
    auto request = command_line_request(o.request);
    if (!request) return request.error();
    return session.handle(std::move(*request));
  }
  bool all_ok = true;
  const std::string input = tools::read_stdin();
  std::size_t start = 0;
  int line_number = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    ++line_number;
    std::string_view line(input.data() + start, end - start);
    start = end + 1;
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    auto request = duskmoor::parse_json(line);
    if (!request) return duskmoor::fail("entrada padrão linha " + std::to_string(line_number) + ": " + request.message());
    auto accepted = session.handle(std::move(*request));
    if (!accepted) return accepted.error();
    all_ok = all_ok && *accepted;
  }
  return all_ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_args(argc, argv, options)) {
    std::cerr << USAGE;
    return 2;
  }
  auto result = run(options);
  if (!result) {
    std::cerr << "itemlab: " << result.message() << '\n';
    return 1;
  }
  return *result ? 0 : 1;
}
