/*
 * Fills floors row by row from one pseudo-random sequence while adding up the approximate JSON
 * size, and all the loops stop once the target is reached. Every choice draws from that same
 * sequence, so adding, removing or moving a draw changes the rest of the map. Each floor has a
 * `tiles` array and each tile an integer `x` and `y`, the shape that the floor list of the map
 * writer asks for.
 */
#pragma once
// A made-up but plausible map document ("duskmoor.map" version 2) of about a
// requested JSON size, for benchmarks and fuzz seeds when no real map is at
// hand. Fully determined by its arguments.
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/json.hpp"
#include "protocol/value.hpp"

namespace duskmoor::mapc {

inline Value synthetic_map(std::size_t target_bytes, std::uint32_t seed = 1) {
  std::uint32_t state = seed;
  // A linear congruential generator modulo 2^32. The low 8 bits are dropped because they repeat
  // after short periods. `bound` must not be zero.
  auto next = [&state](std::uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  };
  static const char* GROUNDS[] = {"grass", "dirt", "sand", "stone-floor", "wood-floor", "water", "cave-floor", "snow"};
  static const char* ITEMS[] = {"tree-oak", "bush", "rock-small", "torch-wall", "chest", "barrel", "flowers-red",
                                "stairs-down", "sign", "table"};
  static const char* KINDS[] = {"rat", "wolf", "skeleton", "goblin", "spider"};

  Array floors;
  Array spawns;
  // Starts at 200 rather than zero, so a target of 200 or less gives a document without floors.
  std::size_t bytes = 200;
  const int width = 256;
  for (int z = 7; bytes < target_bytes && z < 16; ++z) {
    Array tiles;
    for (int y = 0; bytes < target_bytes && y < 4096; ++y) {
      for (int x = 0; x < width && bytes < target_bytes; ++x) {
        // Floor 7 makes no draw here, as the test stops at `z != 7`; the other floors keep about
        // one tile in four.
        if (z != 7 && next(4) != 0) continue;  // upper and lower floors are sparse
        Object tile{{"x", Value(x + 100)}, {"y", Value(y + 100)}, {"ground", Value(GROUNDS[next(8)])}};
        if (next(3) == 0) tile.set("groundVariant", Value(next(4)));
        if (next(4) == 0) {
          Array items;
          const std::uint32_t n = 1 + next(3);
          for (std::uint32_t i = 0; i < n; ++i) {
            if (next(5) == 0) {
              // Braced lists are evaluated left to right, so the `id` draw comes before the
              // `count` draw with every compiler.
              items.emplace_back(Object{{"id", Value(ITEMS[next(10)])}, {"count", Value(1 + next(20))}});
            } else {
              items.emplace_back(ITEMS[next(10)]);
            }
          }
          tile.set("items", Value(std::move(items)));
        }
        if (next(50) == 0) tile.set("groundManual", Value(true));
        if (next(200) == 0) tile.set("exit", Value(Object{{"dx", Value(0)}, {"dy", Value(-1)}}));
        Value v(std::move(tile));
        // Measured before `v` is moved away; the extra byte stands for the comma between tiles.
        bytes += to_json(v).size() + 1;
        tiles.push_back(std::move(v));
        if (next(400) == 0) {
          spawns.emplace_back(Object{{"x", Value(x + 100)},
                                     {"y", Value(y + 100)},
                                     {"z", Value(z)},
                                     {"kind", Value(KINDS[next(5)])},
                                     {"radius", Value(next(6))},
                                     {"respawnSeconds", Value(30 + next(90))}});
          bytes += 90;
        }
      }
    }
    // The last floor may be cut short when the target is reached in the middle of a row.
    floors.emplace_back(Object{{"z", Value(z)}, {"tiles", Value(std::move(tiles))}});
  }
  return Value(Object{{"format", Value("duskmoor.map")},
                      {"version", Value(2)},
                      {"name", Value("sintético")},
                      {"start", Value(Object{{"x", Value(110)}, {"y", Value(110)}, {"z", Value(7)}})},
                      {"floors", Value(std::move(floors))},
                      {"spawns", Value(std::move(spawns))},
                      {"meta", Value(Object{{"scale", Value(1.5)}, {"notes", Value("gerado\tpara \"testes\"")}})}});
}

}  // namespace duskmoor::mapc
