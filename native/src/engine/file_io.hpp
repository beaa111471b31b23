#pragma once
// Whole-file reads with Portuguese error texts, for the assets loader.
#include <filesystem>
#include <string>

#include "protocol/result.hpp"

namespace duskmoor::engine {

// The file's bytes, or an error text describing why it could not be read
// (without the path: callers put their own context in front).
Result<std::string> read_file(const std::filesystem::path& path);

// A Portuguese description of an errno value.
std::string describe_errno(int err);

}  // namespace duskmoor::engine
