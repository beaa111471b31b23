#pragma once
// Helpers shared by the network tests: a temporary folder and polling with a
// deadline (the services answer on their own threads).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "protocol/value.hpp"

namespace net_test {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "duskmoor-net-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path_ = made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Polls `next` until it yields a value or the time runs out.
template <class F>
auto wait_for(F&& next, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) -> decltype(next()) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    auto v = next();
    if (v || std::chrono::steady_clock::now() >= deadline) return v;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

inline const duskmoor::Value& member(const duskmoor::Value& v, const char* key) {
  static const duskmoor::Value missing;
  const duskmoor::Value* m = v.find(key);
  return m ? *m : missing;
}

}  // namespace net_test
