#pragma once
// Files and the script runtime for the command-line tools that host the
// client's scripts (mapedit, itemlab). Header-only: each tool is one
// program with no library of its own. Failures come back as values with a
// Portuguese text that names the file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "protocol/json.hpp"
#include "protocol/result.hpp"
#include "protocol/value.hpp"

namespace duskmoor::tools {

inline Result<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("não foi possível abrir " + path.string());
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail("não foi possível ler " + path.string());
  return data;
}

inline std::string read_stdin() {
  return std::string((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
}

// Written beside the target and renamed over it: a failure never leaves a
// half-written file where the next run would read it.
inline Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return fail("não foi possível criar " + temp.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return fail("não foi possível gravar " + temp.string());
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return fail("não foi possível substituir " + path.string());
  }
  return {};
}

inline Status write_stdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0) return fail("não foi possível escrever a saída");
  return {};
}

// The string member `key` of an object value, or "" when absent.
inline std::string string_member(const Value& v, std::string_view key) {
  const Value* m = v.find(key);
  return m != nullptr && m->is_string() ? m->as_string() : std::string();
}

inline bool true_member(const Value& v, std::string_view key) {
  const Value* m = v.find(key);
  return m != nullptr && m->is_bool() && m->as_bool();
}

// Parses a whole decimal number in [0, max]; false for anything else.
inline bool parse_unsigned(std::string_view text, std::uint64_t max, std::uint64_t& out) {
  if (text.empty() || text.size() > 20) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (v > (max - digit) / 10) return false;
    v = v * 10 + digit;
  }
  out = v;
  return true;
}

}  // namespace duskmoor::tools
