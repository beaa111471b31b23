// Protocol library costs on the world map and on a large state:
//  - JSON parse vs compiled map decode of the same map (goal: decode <= 0.5x parse);
//  - map_hash vs SHA-256 alone over the same canonical text (goal: <= 2x,
//    wall-clock: map_hash hashes on a second thread while it writes);
//  - unpack_state + StateDecoder::apply of a ~200 KB compressed state.
// The map is the shipped one (src/maps/dovoduder.json), or the file named by
// DUSKMOOR_BENCH_MAP, or else a synthetic map of about 1.6 MB of JSON.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "protocol/json.hpp"
#include "protocol/mapbin.hpp"
#include "protocol/state.hpp"
#include "tools/mapc/smap_writer.hpp"
#include "tools/mapc/synthetic_map.hpp"

using namespace duskmoor;
using namespace duskmoor::protocol;

namespace {

struct MapFixture {
  std::string json_text;
  std::vector<std::uint8_t> smap;
  Value document;
  std::string canonical_text;
  std::string origin;
};

const MapFixture& map_fixture() {
  static const MapFixture fixture = [] {
    MapFixture f;
    std::filesystem::path path = std::string(DUSKMOOR_SOURCE_DIR) + "/src/maps/dovoduder.json";
    if (const char* env = std::getenv("DUSKMOOR_BENCH_MAP")) path = env;
    std::ifstream in(path, std::ios::binary);
    if (in) {
      f.json_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      f.origin = path.string();
    }
    auto parsed = parse_json(f.json_text);
    if (f.json_text.empty() || !parsed.ok()) {
      f.document = mapc::synthetic_map(1600000);
      f.json_text = to_json(f.document);
      f.origin = "mapa sintético";
    } else {
      f.document = std::move(*parsed);
    }
    auto compiled = mapc::compile_map(f.document);
    if (!compiled.ok()) {
      std::fprintf(stderr, "bench_protocol: %s\n", compiled.message().c_str());
      std::exit(1);
    }
    f.smap = std::move(*compiled);
    write_canonical_json(f.canonical_text, f.document);
    std::fprintf(stderr, "bench_protocol: %s, JSON %zu bytes, .smap %zu bytes, texto canônico %zu bytes\n",
                 f.origin.c_str(), f.json_text.size(), f.smap.size(), f.canonical_text.size());
    return f;
  }();
  return fixture;
}

// A world state of creatures, items and tiles whose deflated MessagePack is
// about 200 KB (values are varied enough that it does not shrink to nothing).
const std::vector<std::uint8_t>& packed_state() {
  static const std::vector<std::uint8_t> packed = [] {
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t bound) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % bound;
    };
    Array creatures;
    Array tiles;
    std::vector<std::uint8_t> out;
    for (;;) {
      for (int i = 0; i < 500; ++i) {
        creatures.emplace_back(Object{{"id", Value(next(1000000))},
                                      {"kind", Value(next(2) ? "wolf" : "skeleton")},
                                      {"x", Value(next(4096))},
                                      {"y", Value(next(4096))},
                                      {"z", Value(7)},
                                      {"hp", Value(next(500))},
                                      {"speed", Value(0.5 + next(1000) / 1000.0)},
                                      {"name", Value("criatura " + std::to_string(next(100000)))}});
        tiles.emplace_back(Object{{"x", Value(next(4096))},
                                  {"y", Value(next(4096))},
                                  {"z", Value(7)},
                                  {"items", Value(Array{Value(next(3000)), Value(next(3000))})}});
      }
      Value state(Object{{"clockMs", Value(123456789)},
                         {"creatures", Value(creatures)},
                         {"tiles", Value(tiles)},
                         {"events", Value(Array{Value(Object{{"type", Value("hit")}, {"id", Value(1)}})})}});
      auto msgpack = to_msgpack(state);
      const auto body = mapc::detail::deflate_raw(*msgpack);
      if (body.size() >= 200 * 1024) {
        out.push_back(STATE_COMPRESSED);
        out.insert(out.end(), body.begin(), body.end());
        std::fprintf(stderr, "bench_protocol: estado de %zu bytes comprimidos, %zu de MessagePack\n", out.size(),
                     msgpack->size());
        return out;
      }
    }
  }();
  return packed;
}

void BM_MapJsonParse(benchmark::State& state) {
  const auto& f = map_fixture();
  for (auto _ : state) {
    auto v = parse_json(f.json_text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.json_text.size()));
}
BENCHMARK(BM_MapJsonParse)->Unit(benchmark::kMillisecond);

void BM_MapSmapDecode(benchmark::State& state) {
  const auto& f = map_fixture();
  for (auto _ : state) {
    auto v = decode_map(f.smap);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_MapSmapDecode)->Unit(benchmark::kMillisecond);

// Wall-clock milliseconds of `run`, the median of a few.
template <class Run>
double median_ms(Run run) {
  std::vector<double> times;
  for (int i = 0; i < 9; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// map_hash hashes on a second thread while it writes: its time is wall-clock
// time, and its CPU time counts both threads. The ratio to SHA-256 alone over
// the same text is measured right after, in the same run.
void BM_MapHash(benchmark::State& state) {
  const auto& f = map_fixture();
  double spent = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto d = map_hash(f.document);
    benchmark::DoNotOptimize(d);
    spent += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.canonical_text.size()));
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(f.canonical_text.data()),
                                            f.canonical_text.size());
  const double sha_ms = median_ms([&] {
    auto d = sha256(bytes);
    benchmark::DoNotOptimize(d);
  });
  state.counters["sha256_ms"] = sha_ms;
  state.counters["per_sha256"] = spent / static_cast<double>(state.iterations()) / sha_ms;
}
BENCHMARK(BM_MapHash)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_MapSha256Alone(benchmark::State& state) {
  const auto& f = map_fixture();
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(f.canonical_text.data()),
                                            f.canonical_text.size());
  for (auto _ : state) {
    auto d = sha256(bytes);
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.canonical_text.size()));
}
BENCHMARK(BM_MapSha256Alone)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_StateUnpackApply(benchmark::State& state) {
  const auto& packed = packed_state();
  for (auto _ : state) {
    StateDecoder decoder;
    auto delta = unpack_state(packed);
    auto full = decoder.apply(std::move(*delta));
    benchmark::DoNotOptimize(full);
  }
}
BENCHMARK(BM_StateUnpackApply)->Unit(benchmark::kMillisecond);

}  // namespace
