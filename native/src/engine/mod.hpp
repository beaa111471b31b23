#pragma once
// Start-up: the command line, the project folder and the order in which the
// session and the self-update steps run.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/result.hpp"

namespace duskmoor::engine {

inline constexpr const char* USAGE = "Uso: client [pasta-do-projeto] [--offline] [--login-url URL]";
inline constexpr const char* LOGIN_URL_MESSAGE = "--login-url precisa ser uma URL http:// ou https:// válida";

struct Arguments {
  std::optional<std::string> project;
  bool offline = false;
  std::optional<std::string> login_url;
};

// Arguments after the program name, matched byte for byte.
Result<Arguments> parse_arguments(const std::vector<std::string>& args);

bool valid_login_url(std::string_view text);

// The folder fixed at build time (the host library's source folder + "..").
std::filesystem::path build_time_project_folder();
// Positional argument if any; else a development checkout at the build-time
// folder; else the executable's folder; else the build-time folder.
std::filesystem::path settle_project_folder(const std::optional<std::string>& positional,
                                            const std::filesystem::path& build_time,
                                            const std::optional<std::filesystem::path>& executable);

std::optional<std::filesystem::path> executable_path();

// The whole program after argv has been read; the error's text is what main prints.
Status run(const std::vector<std::string>& args);

}  // namespace duskmoor::engine
