#include "runtime.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <lua.hpp>
#ifndef DUSKMOOR_SYSTEM_ALLOCATOR
#include <mimalloc.h>
#endif

#include "data.hpp"
#include "embedded.hpp"
#include "protocol/json.hpp"

namespace duskmoor::runtime {

namespace {

constexpr const char* ASSETS_MODULE = "core.assets";
constexpr const char* SCRIPT_ERROR_PREFIX = "Erro de script: ";

// Message handler for every host -> Lua call: the message plus a traceback.
int message_handler(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (msg == nullptr) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
      return 1;
    }
    msg = lua_pushfstring(L, "(objeto de erro do tipo %s)", luaL_typename(L, 1));
  }
  luaL_traceback(L, L, msg, 1);
  return 1;
}

std::string error_text(lua_State* L) {
  std::size_t len = 0;
  const char* s = lua_tolstring(L, -1, &len);
  std::string text = s ? std::string(s, len) : std::string("erro desconhecido");
  lua_pop(L, 1);
  return text;
}

// Loader kept in package.preload for one module. Upvalues: name, source.
// require passes (name, extra) but the loader ignores them.
int module_loader(lua_State* L) {
  std::size_t name_len = 0;
  std::size_t source_len = 0;
  const char* name = lua_tolstring(L, lua_upvalueindex(1), &name_len);
  const char* source = lua_tolstring(L, lua_upvalueindex(2), &source_len);
  // "=" makes the chunk name exactly the module name in messages.
  lua_pushfstring(L, "=%s", name);
  const std::string chunk_name = lua_tostring(L, -1);
  lua_pop(L, 1);
  if (luaL_loadbufferx(L, source, source_len, chunk_name.c_str(), "t") != LUA_OK) {
    return lua_error(L);
  }
  lua_call(L, 0, 1);
  if (!lua_istable(L, -1)) {
    return luaL_error(L, "O módulo %s não retornou uma tabela", name);
  }
  return 1;
}

int assets_loader(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  return 1;
}

// require(name) and check for a table; leaves the table on the stack.
int require_table(lua_State* L) {
  const char* name = lua_tostring(L, 1);
  lua_getglobal(L, "require");
  lua_pushvalue(L, 1);
  lua_call(L, 1, 1);
  if (!lua_istable(L, -1)) return luaL_error(L, "O módulo %s não é uma tabela", name);
  return 1;
}

// Stack: module name, function name. Returns module[function], which must be
// a function.
int lookup_function(lua_State* L) {
  lua_settop(L, 2);
  lua_pushcfunction(L, require_table);
  lua_pushvalue(L, 1);
  lua_call(L, 1, 1);
  lua_pushvalue(L, 2);
  if (lua_gettable(L, -2) != LUA_TFUNCTION) {
    return luaL_error(L, "Função %s não encontrada no módulo %s", lua_tostring(L, 2), lua_tostring(L, 1));
  }
  return 1;
}

struct CallContext {
  std::string_view module;
  std::string_view function;
  const std::vector<Value>* args;
  Result<Value>* out;
};

// Stack on entry: context. Looks the function up (loading its module on
// first use), converts the arguments, calls it and converts its first
// result into the context. Bad result data is an Error in the context; only
// the script itself and memory raise.
int call_function(lua_State* L) {
  auto* ctx = static_cast<CallContext*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  lua_pushcfunction(L, lookup_function);
  lua_pushlstring(L, ctx->module.data(), ctx->module.size());
  lua_pushlstring(L, ctx->function.data(), ctx->function.size());
  lua_call(L, 2, 1);
  const int n = static_cast<int>(ctx->args->size());
  luaL_checkstack(L, n + 2, "argumentos demais");
  for (const Value& v : *ctx->args) data::to_lua(L, v);
  lua_call(L, n, 1);
  *ctx->out = data::from_lua(L, 1);
  return 0;
}

struct RunContext {
  void (*fn)(lua_State*, void*);
  void* context;
};

int run_protected(lua_State* L) {
  auto* ctx = static_cast<RunContext*>(lua_touserdata(L, 1));
  lua_pop(L, 1);
  ctx->fn(L, ctx->context);
  return 0;
}

// Every host -> Lua call goes through here, as lua.c's docall: calls the
// function below its `nargs` arguments with message_handler slipped in
// beneath it and removed again. Leaves `nresults` results on success; on
// failure leaves the stack as it was before the function was pushed and
// returns the message with its traceback.
Status docall(lua_State* L, int nargs, int nresults) {
  const int function = lua_gettop(L) - nargs;
  lua_pushcfunction(L, message_handler);
  lua_insert(L, function);
  const int status = lua_pcall(L, nargs, nresults, function);
  lua_remove(L, function);
  if (status == LUA_OK) return {};
  return fail(SCRIPT_ERROR_PREFIX + error_text(L));
}

// The interpreter's heap. A frame or a tick makes and drops tens of thousands
// of small tables and strings; the C library's allocator spent about a sixth
// of a game frame on them (splitting and merging free chunks), mimalloc's
// per-size free lists a fraction of that. -DDUSKMOOR_SYSTEM_ALLOCATOR=ON
// keeps the C library's, which memory checkers watch.
void* interpreter_alloc(void*, void* block, std::size_t, std::size_t size) {
#ifdef DUSKMOOR_SYSTEM_ALLOCATOR
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  return std::realloc(block, size);
#else
  if (size == 0) {
    mi_free(block);
    return nullptr;
  }
  return mi_realloc(block, size);
#endif
}

int interpreter_panic(lua_State* L) {
  const char* msg = lua_tostring(L, -1);
  std::fprintf(stderr, "Erro fatal do interpretador Lua: %s\n", msg != nullptr ? msg : "(sem mensagem)");
  return 0;  // the interpreter aborts
}

// `type` as the base library's, but its answers are the type names made
// once: the library's pushes the name as a C string, which looks it up in
// the interpreter's string cache on every call, and the scripts ask the
// type of nearly every value they are handed.
int type_of(lua_State* L) {
  const int t = lua_type(L, 1);
  luaL_argcheck(L, t != LUA_TNONE, 1, "value expected");
  lua_pushvalue(L, lua_upvalueindex(t + 1));
  return 1;
}

void install_type_of(lua_State* L) {
  for (int t = LUA_TNIL; t < LUA_NUMTYPES; ++t) lua_pushstring(L, lua_typename(L, t));
  lua_pushcclosure(L, type_of, LUA_NUMTYPES);
  lua_setglobal(L, "type");
}

struct BuildContext {
  const Value* assets;
};

void build_sandbox(lua_State* L, void* raw) {
  auto* ctx = static_cast<BuildContext*>(raw);
  luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
  luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 1);
  luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 1);
  luaL_requiref(L, LUA_UTF8LIBNAME, luaopen_utf8, 1);
  luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
  luaL_requiref(L, LUA_LOADLIBNAME, luaopen_package, 1);
  lua_pop(L, 6);
  install_type_of(L);

  // Only the preload searcher remains: code comes from registered modules only.
  lua_getglobal(L, LUA_LOADLIBNAME);
  lua_getfield(L, -1, "searchers");
  lua_createtable(L, 1, 0);
  lua_rawgeti(L, -2, 1);
  lua_rawseti(L, -2, 1);
  lua_setfield(L, -3, "searchers");
  lua_pop(L, 1);
  lua_pushstring(L, "");
  lua_setfield(L, -2, "path");
  lua_pushstring(L, "");
  lua_setfield(L, -2, "cpath");
  lua_pushnil(L);
  lua_setfield(L, -2, "loadlib");
  lua_pop(L, 1);
  for (const char* name : {"dofile", "loadfile", "load"}) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }

  // core.assets: converted once; every require sees the same table.
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  data::to_lua(L, *ctx->assets);
  lua_pushcclosure(L, assets_loader, 1);
  lua_setfield(L, -2, ASSETS_MODULE);
  lua_pop(L, 1);
}

struct InstallContext {
  const std::string* name;
  const std::string* source;
};

void install_preload(lua_State* L, void* raw) {
  auto* ctx = static_cast<InstallContext*>(raw);
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  lua_pushlstring(L, ctx->name->data(), ctx->name->size());
  lua_pushlstring(L, ctx->source->data(), ctx->source->size());
  lua_pushcclosure(L, module_loader, 2);
  lua_setfield(L, -2, ctx->name->c_str());
  lua_pop(L, 1);
}

}  // namespace

Core::Core() = default;

Core::~Core() {
  if (L_ != nullptr) lua_close(L_);
}

// The size of one basic step of the incremental collector, as a power of
// two of the bytes it pays for. The interpreter's default (2^13) makes a
// step sweep about a hundred thousand objects: 20 ms on a game's 45 MB heap,
// 100 ms on a heap three times that, far past any idle slice. Idle
// collection takes steps an eighth of that size.
constexpr int DEFAULT_STEP_SIZE_LOG2 = 13;
constexpr int IDLE_STEP_SIZE_LOG2 = 10;

void Core::set_collector(Collector mode) {
  if (L_ == nullptr) return;
  idle_collector_ = mode == Collector::Idle;
  if (mode == Collector::Generational) {
    lua_gc(L_, LUA_GCGEN, 0, 0);
  } else {
    lua_gc(L_, LUA_GCINC, 0, 0, idle_collector_ ? IDLE_STEP_SIZE_LOG2 : DEFAULT_STEP_SIZE_LOG2);
  }
  if (idle_collector_) {
    lua_gc(L_, LUA_GCSTOP);
    // Everything left over (a game's load leaves more garbage than it keeps)
    // is collected at once, and the heap that remains is the size the next
    // cycle and the bound follow.
    lua_gc(L_, LUA_GCCOLLECT);
    cycle_ended();
  } else {
    lua_gc(L_, LUA_GCRESTART);
  }
}

void Core::cycle_ended() {
  collecting_ = false;
  heap_after_cycle_kb_ = lua_gc(L_, LUA_GCCOUNT);
}

bool Core::collect_idle(std::chrono::steady_clock::time_point deadline) {
  if (L_ == nullptr || !idle_collector_ || std::chrono::steady_clock::now() >= deadline) return false;
  // Below this the heap is left alone: a tiny world has nothing to gain.
  constexpr int FLOOR_KB = 8 * 1024;
  const int heap_kb = lua_gc(L_, LUA_GCCOUNT);
  const int base_kb = std::max(heap_after_cycle_kb_, FLOOR_KB);
  if (heap_after_cycle_kb_ > 0 && heap_kb > 4 * base_kb) {
    lua_gc(L_, LUA_GCCOLLECT);
    cycle_ended();
    return false;
  }
  if (!collecting_) {
    if (heap_kb < base_kb + base_kb / 2) return false;
    collecting_ = true;
  }
  // One basic step at a time (a millisecond or two on a game's heap), so
  // the deadline holds within a step.
  while (std::chrono::steady_clock::now() < deadline) {
    if (lua_gc(L_, LUA_GCSTEP, 0) != 0) {
      cycle_ended();
      return false;
    }
  }
  return true;
}

Result<std::unique_ptr<Core>> Core::create() {
  if (embedded::core_assets_count == 0) return fail("Documento de recursos embutido ausente");
  auto assets = parse_json(embedded::core_assets[0].data);
  if (!assets) return assets.error();
  return with_assets(*assets);
}

Result<std::unique_ptr<Core>> Core::with_assets(const Value& assets) {
  std::unique_ptr<Core> core(new Core());
  auto built = core->build(assets);
  if (!built) return built.error();
  return core;
}

Status Core::protected_run(void (*fn)(lua_State*, void*), void* context) {
  RunContext ctx{fn, context};
  lua_pushcfunction(L_, run_protected);
  lua_pushlightuserdata(L_, &ctx);
  return docall(L_, 1, 0);
}

Status Core::build(const Value& assets) {
  L_ = lua_newstate(interpreter_alloc, nullptr);
  if (L_ == nullptr) return fail("Não foi possível criar o interpretador Lua");
  lua_atpanic(L_, interpreter_panic);
  lua_setwarnf(L_, nullptr, nullptr);  // warnings off, as the auxiliary library's default
  BuildContext ctx{&assets};
  auto sandbox = protected_run(build_sandbox, &ctx);
  if (!sandbox) return sandbox;
  names_.insert(ASSETS_MODULE);

  for (std::size_t i = 0; i < embedded::lua_modules_count; ++i) {
    const auto& m = embedded::lua_modules[i];
    auto installed = install_module(m.name, std::string(m.data));
    if (!installed) return installed;
  }
  return module("core.catalog");
}

Status Core::install_module(std::string name, std::string source) {
  if (registered(name)) return fail("Módulo já registrado: " + name);
  InstallContext ctx{&name, &source};
  auto installed = protected_run(install_preload, &ctx);
  if (!installed) return installed;
  names_.insert(std::move(name));
  return {};
}

Status Core::module(std::string_view name) {
  if (!registered(name)) return fail("Módulo do núcleo não registrado: " + std::string(name));
  lua_pushcfunction(L_, require_table);
  lua_pushlstring(L_, name.data(), name.size());
  auto status = docall(L_, 1, 1);
  if (status) lua_pop(L_, 1);
  return status;
}

Result<Value> Core::call(std::string_view module_name, std::string_view function,
                         const std::vector<Value>& args) {
  for (const Value& a : args) {
    if (a.is_null()) return fail("Argumento null não é ausência; omita parâmetros opcionais");
  }
  if (!registered(module_name)) return fail("Módulo do núcleo não registrado: " + std::string(module_name));

  Result<Value> out = Value();
  CallContext ctx{module_name, function, &args, &out};
  lua_pushcfunction(L_, call_function);
  lua_pushlightuserdata(L_, &ctx);
  if (auto called = docall(L_, 1, 0); !called) return called.error();
  return out;
}

}  // namespace duskmoor::runtime
