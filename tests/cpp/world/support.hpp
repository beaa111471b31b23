#pragma once
// What the world checks share: reading the shipped files of the tree and a
// runtime with the tree's own catalog and one check script.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "engine/file_io.hpp"
#include "protocol/json.hpp"
#include "runtime.hpp"

// A file that cannot be read reads as empty, which parse_json then refuses.
inline std::string read_text(const std::filesystem::path& path) {
  auto text = duskmoor::engine::read_file(path);
  return text ? std::move(text).value() : std::string();
}

// A file of the tree (path relative to its root) parsed as JSON; null and a
// test failure when it cannot be read or parsed.
inline duskmoor::Value shipped_json(const std::string& relative) {
  auto value = duskmoor::parse_json(read_text(std::filesystem::path(DUSKMOOR_SOURCE_DIR) / relative));
  if (!value) {
    ADD_FAILURE() << relative << ": " << value.message();
    return duskmoor::Value();
  }
  return std::move(*value);
}

// A runtime whose element catalog is read from the tree (so a build that
// embedded an older catalog cannot hide a mismatch or invent one), with the
// check script tests/cpp/world/`file` installed as module `name`; nullptr and
// a test failure when any of it fails.
inline std::unique_ptr<duskmoor::runtime::Core> check_runtime(const std::string& name, const std::string& file) {
  const duskmoor::Value assets = shipped_json("src/data/core_assets.json");
  if (assets.is_null()) return nullptr;
  auto core = duskmoor::runtime::Core::with_assets(assets);
  if (!core) {
    ADD_FAILURE() << core.message();
    return nullptr;
  }
  const auto path = std::filesystem::path(DUSKMOOR_SOURCE_DIR) / "tests/cpp/world" / file;
  if (auto installed = (*core)->install_module(name, read_text(path)); !installed) {
    ADD_FAILURE() << file << ": " << installed.message();
    return nullptr;
  }
  return std::move(*core);
}
