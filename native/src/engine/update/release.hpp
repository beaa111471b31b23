#pragma once
// Release data compiled into the build: the platform whose releases it
// installs, its own version and the key that signs its releases. They live in
// one translation unit so a program may link its own definitions instead (the
// end-to-end update test builds a client that trusts a throw-away key).
#include <string_view>

namespace duskmoor::engine::update {

// For example "linux-x86_64" or "macos-arm64".
std::string_view release_platform();
// 40 lower-case hex digits (the git commit of the build when known).
std::string_view release_version();
// 44 characters of standard base64, or empty when self-update is off.
std::string_view release_public_key();

}  // namespace duskmoor::engine::update
