#pragma once
// The frame both boundary benchmarks measure, built by a script the way the
// application builds its frames: 5,000 sprites, each with 8 uv and 4 colour
// numbers, and a 60 x 44 light map. The marked variant marks every list with
// core.util.array (one shared metatable); the unmarked one marks nothing, so
// the boundary must list every entry to tell arrays from objects.
//
// Also a counting replacement of the global allocator, so a benchmark can
// report how many host allocations one step makes.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench {

inline constexpr int FRAME_COMMANDS = 5000;

inline constexpr const char* FRAME_SCENE_MODULE = R"lua(
local array = require("core.util").array
local M = {}
local function plain(t) return t end
-- build(n, marked) keeps the frame in the global SCENE.
function M.build(n, marked)
  local list = marked and array or plain
  local commands = list({})
  for i = 1, n do
    local u = (i % 64) / 64
    local v = (i // 64 % 30) / 30
    commands[i] = {
      kind = "sprite", x = (i % 60) * 4.0, y = (i // 60 % 44) * 4.0, w = 16, h = 16,
      uv = list({ u, v, u + 1 / 64, v, u, v + 1 / 30, u + 1 / 64, v + 1 / 30 }),
      color = list({ 255, 255, 255, 255 }),
    }
  end
  local pixels = list({})
  for i = 1, 60 * 44 * 4 do pixels[i] = (i * 7) % 256 end
  SCENE = { width = 240, height = 176, commands = commands, title = "bench",
            lightmap = { width = 60, height = 44, pixels = pixels } }
end
function M.drop() SCENE = nil end
return M
)lua";

// Host allocations since start (operator new only: the interpreter's own
// memory goes through its allocator, not through here).
inline std::atomic<std::size_t> allocations{0};

}  // namespace bench

// Defined in the benchmark's one translation unit that includes this header.
// Not inlined, so the compiler does not pair malloc and free across them.
[[gnu::noinline]] void* operator new(std::size_t size) {
  bench::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
