#pragma once
// Assets: everything the game draws or hands to the scripts at start-up --
// the map document, the entities document, the art atlas and its index, the
// UI font and the UI images -- from a project folder on disk (development)
// or from the set compiled into the executable. Both give the same result.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/image.hpp"
#include "engine/settings.hpp"
#include "engine/text.hpp"
#include "protocol/result.hpp"
#include "protocol/value.hpp"

namespace duskmoor::engine {

inline constexpr const char* ATLAS_IMAGE_PATH = "src/design/assets/atlas.png";
inline constexpr const char* ATLAS_INDEX_PATH = "src/design/assets/atlas.json";
inline constexpr const char* ENTITIES_PATH = "src/data/entities.json";
inline constexpr const char* DEFAULT_MAP_PATH = "src/maps/dovoduder.json";
inline constexpr const char* UI_FONT_PATH = "assets/fonts/VT323-Regular.ttf";
inline constexpr const char* UI_IMAGES_PATH = "assets/ui/login";

// The embedded UI images, in the order the session makes their textures.
inline constexpr const char* EMBEDDED_UI_IMAGES[] = {
    "background", "btn_dark", "btn_dark_hover", "btn_red", "btn_red_hover",
    "field", "gear", "gem", "icon_lock", "icon_user",
    "logo", "panel", "duskmoor_lettering", "duskmoor_logo", "duskmoor_mark"};

struct Assets {
  Value map;
  Value entities;
  Value catalog;  // the atlas index
  Image atlas;
  FontAtlas font;
  std::vector<std::pair<std::string, Image>> ui_images;

  // From a project folder; the map path honours DUSKMOOR_MAP / WRENHOLT_MAP.
  static Result<Assets> load(const std::filesystem::path& project);
  static Result<Assets> load(const std::filesystem::path& project, const settings::Env& env);
  static Result<Assets> load_embedded();

  // {name: {width, height}} of every UI image: the load record's `uiImages`.
  Value image_sizes() const;
  std::vector<std::string> image_names() const;
};

// The map file a project folder uses, before the compiled twin is chosen.
std::filesystem::path map_path(const std::filesystem::path& project, const settings::Env& env);

// The atlas index must describe the atlas image exactly.
Status check_atlas(const Value& catalog, const Image& atlas);

}  // namespace duskmoor::engine
