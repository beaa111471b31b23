/*
 * Returns the platform, version and key that the build supplies as macros, with no checking here.
 */
#include "engine/update/release.hpp"

namespace duskmoor::engine::update {

std::string_view release_platform() { return DUSKMOOR_PLATFORM; }
std::string_view release_version() { return DUSKMOOR_VERSION; }
std::string_view release_public_key() { return DUSKMOOR_UPDATE_PUBLIC_KEY; }

}  // namespace duskmoor::engine::update
