#pragma once
// Files compiled into the executable (see cmake/embed.cmake). Each table ends
// with a {nullptr, {}} row; `*_count` excludes it.
#include <cstddef>
#include <string_view>

namespace duskmoor {

struct EmbeddedFile {
  const char* name;
  std::string_view data;
};

namespace embedded {
// The script modules, (dotted name, source), sorted by byte order of the names.
extern const EmbeddedFile lua_modules[];
extern const std::size_t lua_modules_count;
// One row: the assets document read by the scripts as `core.assets`.
extern const EmbeddedFile core_assets[];
extern const std::size_t core_assets_count;
// The game's data: rows "map", "entities", "atlas_index", "atlas_image"
// and "ui_font", in that order.
extern const EmbeddedFile game_data[];
extern const std::size_t game_data_count;
// The 15 UI images by name, in the order their textures are made.
extern const EmbeddedFile ui_images[];
extern const std::size_t ui_images_count;
}  // namespace embedded

}  // namespace duskmoor
