#pragma once
// What the world checks share: reading the shipped files of the tree.
#include <filesystem>
#include <string>
#include <utility>

#include "engine/file_io.hpp"

// A file that cannot be read reads as empty, which parse_json then refuses.
inline std::string read_text(const std::filesystem::path& path) {
  auto text = duskmoor::engine::read_file(path);
  return text ? std::move(text).value() : std::string();
}
