/*
 * Turns the command line into settings, picks the project folder and runs the game between two
 * update steps. run stops at the first bad argument, before touching any folder. If
 * install_at_start returns true the game is not started and the run counts as a success; otherwise
 * run_game follows, and only a true outcome from it leads to install_after_restart. Both update
 * steps get the same StartUp record, so they work on the same folder, key, executable and
 * arguments.
 */
#include "engine/mod.hpp"

#include <cstdint>
#include <iostream>
#include <system_error>

#include "engine/game.hpp"
#include "engine/update/manifest.hpp"
#include "engine/update/release.hpp"
#include "engine/update/startup.hpp"

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace duskmoor::engine {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view LOGIN_URL_OPTION = "--login-url";
constexpr std::string_view LOGIN_URL_PREFIX = "--login-url=";

// Decodes one UTF-8 sequence at s[i]; returns the code point and advances i.
// Malformed bytes decode as themselves so they never match a space.
std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  // The lead byte's high bits give the length. For E2 80 A8, E2 >> 4 is 14, so three bytes: the
  // lead leaves 2, then 0x80, then 0x2028, which is_white_space recognises as a line separator.
  std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  // A sequence cut short by the end of the text is read as a single byte, which keeps s[i + k]
  // inside the view.
  if (i + len > s.size()) len = 1;
  std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

}  // namespace

bool valid_login_url(std::string_view text) {
  std::string_view rest;
  if (text.starts_with("https://")) rest = text.substr(8);
  else if (text.starts_with("http://")) rest = text.substr(7);
  else return false;
  if (rest.empty() || rest.front() == '/') return false;
  for (std::size_t i = 0; i < rest.size();) {
    // Tested before decoding, because next_code_point moves i past the character.
    if (rest[i] == '#') return false;
    if (is_white_space(next_code_point(rest, i))) return false;
  }
  return true;
}

Result<Arguments> parse_arguments(const std::vector<std::string>& args) {
  Arguments out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--offline") {
      out.offline = true;
    } else if (arg == LOGIN_URL_OPTION) {
      if (i + 1 >= args.size()) return fail(USAGE);
      // Taking the value here skips it in the loop, so "--login-url --offline" fails as a bad URL
      // and does not switch offline on. When the option is repeated, the last one wins.
      const std::string& value = args[++i];
      if (!valid_login_url(value)) return fail(LOGIN_URL_MESSAGE);
      out.login_url = value;
    } else if (arg.size() >= LOGIN_URL_PREFIX.size() && arg.starts_with(LOGIN_URL_PREFIX)) {
      std::string_view value(arg);
      while (value.starts_with(LOGIN_URL_PREFIX)) value.remove_prefix(LOGIN_URL_PREFIX.size());
      if (!valid_login_url(value)) return fail(LOGIN_URL_MESSAGE);
      out.login_url = std::string(value);
    } else if (!arg.empty() && arg.front() == '-') {
      // A lone "-" is refused as well, while an empty argument passes on and counts as the project
      // folder.
      return fail(USAGE);
    } else if (out.project) {
      return fail(USAGE);
    } else {
      out.project = arg;
    }
  }
  return out;
}

fs::path build_time_project_folder() { return fs::path(DUSKMOOR_NATIVE_SOURCE_DIR) / ".."; }

fs::path settle_project_folder(const std::optional<std::string>& positional, const fs::path& build_time,
                               const std::optional<fs::path>& executable) {
  if (positional) return fs::path(*positional);
  std::error_code ec;
  // The atlas image marks a development checkout. With the error_code overload an unreadable path
  // counts as absent and does not throw.
  if (fs::is_regular_file(build_time / "src/design/assets/atlas.png", ec)) return build_time;
  if (executable && executable->has_parent_path()) return executable->parent_path();
  return build_time;
}

std::optional<fs::path> executable_path() {
#ifdef __APPLE__
  std::uint32_t size = 0;
  // With a size of 0 this call only stores the needed buffer size, which the second call then
  // uses.
  _NSGetExecutablePath(nullptr, &size);
  std::string buf(size, '\0');
  if (_NSGetExecutablePath(buf.data(), &size) != 0) return std::nullopt;
  std::error_code ec;
  auto p = fs::canonical(buf.c_str(), ec);
  if (ec) return std::nullopt;
  return p;
#else
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return p;
#endif
}

Status run(const std::vector<std::string>& args) {
  auto parsed = parse_arguments(args);
  if (!parsed) return parsed.error();
  const auto executable = executable_path();
  const fs::path project = settle_project_folder(parsed->project, build_time_project_folder(), executable);

  // Self-update only runs with a usable signing key; a build without one
  // never installs anything.
  const update::StartUp start_up{project, update::decode_public_key(update::release_public_key()), executable, args};
  if (update::install_at_start(start_up, std::cerr)) return {};

  auto outcome = run_game(project, parsed->offline, parsed->login_url);
  if (!outcome) return outcome.error();
  if (*outcome) update::install_after_restart(start_up, std::cerr);
  return {};
}

}  // namespace duskmoor::engine
