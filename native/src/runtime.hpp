#pragma once
// Core: one sandboxed Lua 5.4 interpreter with the script modules registered.
// Main thread only. Every operation reports failure as an Error value; no Lua
// error escapes (they are caught by protected calls inside).
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/result.hpp"
#include "protocol/value.hpp"

struct lua_State;

namespace duskmoor::runtime {

class Core {
 public:
  // Parses the embedded assets document and builds the runtime with it.
  static Result<std::unique_ptr<Core>> create();
  // Builds the sandbox, registers every embedded module and loads core.catalog.
  static Result<std::unique_ptr<Core>> with_assets(const Value& assets);

  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  Status install_module(std::string name, std::string source);
  // Requires a registered module and checks that it is a table.
  Status module(std::string_view name);
  // Calls module.function(args...) and returns its first result as data.
  Result<Value> call(std::string_view module_name, std::string_view function, const std::vector<Value>& args);

  bool registered(std::string_view name) const { return names_.count(std::string(name)) != 0; }

  // How the interpreter collects garbage. Incremental (the interpreter's
  // default) spreads each full cycle over many allocations; generational
  // sweeps the young objects often and cheaply, which suits a host whose
  // every call leaves mostly short-lived data behind (a world server's
  // views), and makes its pauses shorter.
  // Idle: the interpreter never collects on its own; the host spends its
  // idle moments on `collect_idle`, so a server's ticks and a client's frames
  // carry no collection work at all. Choosing it collects everything once.
  // A heap grown past four times its size after the last full cycle is
  // collected at once, so memory stays bounded when idle time runs short.
  enum class Collector { Incremental, Generational, Idle };
  void set_collector(Collector mode);
  // With the Idle collector: collection steps until `deadline` or until the
  // current cycle ends; a new cycle starts once the heap has grown by half
  // since the last one ended. Gives whether collection work is still due
  // (never when the deadline has already passed).
  bool collect_idle(std::chrono::steady_clock::time_point deadline);
  // The interpreter, for host code that drives it directly (the test runner).
  lua_State* state() { return L_; }

  // Runs fn(L) under a protected call with the traceback handler; fn must
  // leave the stack as it found it. Errors come back with their traceback.
  Status protected_run(void (*fn)(lua_State*, void*), void* context);

 private:
  Core();
  Status build(const Value& assets);
  // Idle collection: a cycle has just ended; the next follows its heap.
  void cycle_ended();

  lua_State* L_ = nullptr;
  std::set<std::string, std::less<>> names_;
  bool idle_collector_ = false;
  bool collecting_ = false;       // a cycle is under way
  int heap_after_cycle_kb_ = 0;  // heap size when the last cycle ended (0: none yet)
};

}  // namespace duskmoor::runtime
