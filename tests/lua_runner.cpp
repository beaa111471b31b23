// Runs one Lua test file inside the real sandboxed runtime.
//
//   lua_test_runner <file.lua>
//
// The runtime is built from the embedded assets document, or from a fixture
// when the file's first line reads "-- assets: <path relative to the file>".
// The helper module "testing" (tests/lua/testing.lua) is registered beside the
// embedded modules; the test file is compiled with its own path as chunk name,
// so failures read "<file>:<line>: <message>".
#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "protocol/json.hpp"
#include "runtime.hpp"

namespace {

namespace fs = std::filesystem;

// Returns false only when the file cannot be opened, and then leaves out untouched; an empty file
// is a success.
bool read_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
  return true;
}

// Carries data through the void pointer that protected_run hands to run_file. The source is
// borrowed, so the string must outlive the run; total counts failed cases too.
struct RunContext {
  const std::string* source;
  std::string chunk_name;
  int total = 0;
  std::string report;
  int failed = 0;
};

// Runs under protected_run, so a Lua error raised here ends the function and comes back to main as
// a failed status. Keep locals with destructors out of this function, since an error may jump past
// them; that is why the report is built in ctx.
void run_file(lua_State* L, void* raw) {
  auto* ctx = static_cast<RunContext*>(raw);
  // Mode "t" accepts source text only and refuses precompiled chunks. On failure the message is
  // already on top of the stack, where lua_error expects it.
  if (luaL_loadbufferx(L, ctx->source->data(), ctx->source->size(), ctx->chunk_name.c_str(), "t") != LUA_OK) {
    lua_error(L);
  }
  // The test file must execute before testing.run is called, so that what it sets up is in place
  // by then.
  lua_call(L, 0, 0);
  lua_getglobal(L, "require");
  lua_pushliteral(L, "testing");
  lua_call(L, 1, 1);
  lua_getfield(L, -1, "run");
  lua_call(L, 0, 1);
  lua_getfield(L, -1, "total");
  ctx->total = static_cast<int>(lua_tointeger(L, -1));
  // Drops the number so that index -1 is the result table again for the next field.
  lua_pop(L, 1);
  lua_getfield(L, -1, "failed");
  const auto n = static_cast<lua_Integer>(luaL_len(L, -1));
  ctx->failed = static_cast<int>(n);
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(L, -1, i);
    lua_getfield(L, -1, "name");
    // The name now sits on top of the entry, so the entry has moved to -2. After this call the
    // name is at -2 and the message at -1.
    lua_getfield(L, -2, "message");
    ctx->report += "FALHOU [";
    // lua_tostring gives null for a value that is neither string nor number, and appending null to
    // a std::string is undefined.
    ctx->report += lua_tostring(L, -2) ? lua_tostring(L, -2) : "?";
    ctx->report += "] ";
    ctx->report += lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    ctx->report += "\n";
    lua_pop(L, 3);
  }
  lua_pop(L, 2);
}

}  // namespace

// Exit status 2 means bad usage or a fixture or helper that could not be loaded, 1 a runtime that
// did not start, a script error or failed cases, and 0 a full pass.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "uso: lua_test_runner <arquivo.lua>\n";
    return 2;
  }
  const fs::path file = argv[1];
  std::string source;
  if (!read_file(file, source)) {
    std::cerr << file.string() << ": não foi possível ler\n";
    return 2;
  }

  // Starts as a failure because the value is only known after one of the two branches below
  // assigns it.
  duskmoor::Result<std::unique_ptr<duskmoor::runtime::Core>> core = duskmoor::fail("");
  const std::string marker = "-- assets: ";
  if (source.starts_with(marker)) {
    const auto end = source.find('\n');
    // For "-- assets: a.json" the newline is at 17 and the marker is 11 long, so 6 characters are
    // taken. Without a newline the count is huge and substr stops at the end of the text.
    const fs::path fixture = file.parent_path() / source.substr(marker.size(), end - marker.size());
    std::string text;
    if (!read_file(fixture, text)) {
      std::cerr << fixture.string() << ": não foi possível ler\n";
      return 2;
    }
    auto doc = duskmoor::parse_json(text);
    if (!doc) {
      std::cerr << fixture.string() << ": " << doc.message() << '\n';
      return 2;
    }
    core = duskmoor::runtime::Core::with_assets(*doc);
  } else {
    core = duskmoor::runtime::Core::create();
  }
  if (!core) {
    std::cerr << "runtime: " << core.message() << '\n';
    return 1;
  }

  std::string testing;
  if (!read_file(fs::path(DUSKMOOR_LUA_TESTS_DIR) / "testing.lua", testing)) {
    std::cerr << "testing.lua não encontrado\n";
    return 2;
  }
  if (auto s = (*core)->install_module("testing", testing); !s) {
    std::cerr << s.message() << '\n';
    return 2;
  }
  // Shared checks that several suites use, registered beside "testing".
  for (const auto& [name, rel] : {std::pair{"testing.frame_rules", "view/frame_rules.lua"}}) {
    std::string helper;
    if (!read_file(fs::path(DUSKMOOR_LUA_TESTS_DIR) / rel, helper)) {
      std::cerr << rel << " não encontrado\n";
      return 2;
    }
    if (auto s = (*core)->install_module(name, helper); !s) {
      std::cerr << s.message() << '\n';
      return 2;
    }
  }

  RunContext ctx;
  ctx.source = &source;
  // The leading "@" makes Lua treat the chunk name as a file name in its messages. When no
  // relative path can be formed the result is just "@", and the path as given is used instead.
  ctx.chunk_name = "@" + file.lexically_relative(DUSKMOOR_SOURCE_DIR).string();
  if (ctx.chunk_name == "@") ctx.chunk_name = "@" + file.string();
  auto status = (*core)->protected_run(run_file, &ctx);
  if (!status) {
    std::cerr << status.message() << '\n';
    return 1;
  }
  std::cout << ctx.report << ctx.total - ctx.failed << " de " << ctx.total << " casos passaram\n";
  // A file that registers no cases fails too. With 12 cases and 2 failures it prints 10 of 12 and
  // returns 1.
  return ctx.failed == 0 && ctx.total > 0 ? 0 : 1;
}
