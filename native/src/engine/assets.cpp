/*
 * Builds one complete set of game assets, either from a project folder or from data compiled into
 * the executable. Both routes read the map, entities, catalog, atlas image, font and UI images in
 * that order and stop at the first error, so a caller gets a full set or none. They meet in a
 * shared last step that compares the catalog's atlas size with the decoded image. The UI image
 * list built here also fixes the order in which names are later reported.
 */
#include "engine/assets.hpp"

#include <algorithm>
#include <system_error>

#include "embedded.hpp"
#include "engine/file_io.hpp"
#include "protocol/json.hpp"
#include "protocol/mapbin.hpp"
#include "protocol/utf8.hpp"

namespace duskmoor::engine {

namespace fs = std::filesystem;

namespace {

// A read error gains the path as a prefix; a parse error is passed on as parse_json words it.
Result<Value> read_json_file(const fs::path& path) {
  auto text = read_file(path);
  if (!text) return fail(path.string() + ": " + text.message());
  return parse_json(*text);
}

Result<Assets> assemble(Value map, Value entities, Value catalog, Image atlas, FontAtlas font,
                        std::vector<std::pair<std::string, Image>> images) {
  // This must run before the moves below, which empty the catalog and atlas it reads.
  if (auto ok = check_atlas(catalog, atlas); !ok) return ok.error();
  Assets a;
  a.map = std::move(map);
  a.entities = std::move(entities);
  a.catalog = std::move(catalog);
  a.atlas = std::move(atlas);
  a.font = std::move(font);
  a.ui_images = std::move(images);
  return a;
}

// Compares names by content, row by row. An unknown name gives an empty view, which the caller's
// parser then receives as empty input.
std::string_view embedded_file(std::string_view name) {
  for (std::size_t i = 0; i < embedded::game_data_count; ++i) {
    if (embedded::game_data[i].name == name) return embedded::game_data[i].data;
  }
  return {};
}

}  // namespace

fs::path map_path(const fs::path& project, const settings::Env& env) {
  std::optional<std::string> chosen = env("DUSKMOOR_MAP");
  // The second variable is asked only when the first is unset, so DUSKMOOR_MAP wins if both are
  // present.
  if (!chosen) chosen = env("WRENHOLT_MAP");
  // An absolute value replaces the project folder in the join.
  return project / (chosen ? fs::path(*chosen) : fs::path(DEFAULT_MAP_PATH));
}

// A missing atlas entry, width or height leaves a null pointer and ends in the same error as a
// wrong size. An image of 256 by 128 passes only with the unsigned integers 256 and 128.
Status check_atlas(const Value& catalog, const Image& atlas) {
  const Value* index = catalog.find("atlas");
  const Value* w = index != nullptr ? index->find("width") : nullptr;
  const Value* h = index != nullptr ? index->find("height") : nullptr;
  // Only integers count: 256.0 is not the width of a 256-texel image.
  if (w == nullptr || h == nullptr || w->kind() != Value::Kind::UInt || h->kind() != Value::Kind::UInt ||
      w->as_uint() != atlas.width || h->as_uint() != atlas.height) {
    return fail("Atlas e índice incompatíveis: rode node tools/build-atlas.mjs");
  }
  return {};
}

Result<Assets> Assets::load(const fs::path& project) { return load(project, settings::process_env()); }

Result<Assets> Assets::load(const fs::path& project, const settings::Env& env) {
  // The path is settled once here, so the errors below name the file that was really opened.
  const fs::path map_file = protocol::prefer_compiled(map_path(project, env));
  auto map_bytes = read_file(map_file);
  if (!map_bytes) return fail(map_file.string() + ": " + map_bytes.message());
  auto map = protocol::load_map(std::string_view(*map_bytes));
  if (!map) return fail(map_file.string() + ": " + map.message());
  // The map is parsed by now, so its raw bytes are dropped before the other assets load.
  map_bytes = std::string();

  auto entities = read_json_file(project / ENTITIES_PATH);
  if (!entities) return entities.error();
  auto catalog = read_json_file(project / ATLAS_INDEX_PATH);
  if (!catalog) return catalog.error();
  auto atlas = Image::load(project / ATLAS_IMAGE_PATH);
  if (!atlas) return atlas.error();

  auto font_bytes = read_file(project / UI_FONT_PATH);
  if (!font_bytes) return fail(std::string(UI_FONT_PATH) + ": " + font_bytes.message());
  auto font = FontAtlas::build(*font_bytes);
  if (!font) return font.error();

  std::vector<std::pair<std::string, Image>> images;
  std::error_code ec;
  fs::directory_iterator it(project / UI_IMAGES_PATH, ec);
  // A folder that cannot be listed means no UI images, not a failure.
  if (!ec) {
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      const fs::path& path = it->path();
      // The match is exact: "icon.png" is loaded under the name "icon", while "icon.PNG" is
      // skipped.
      if (path.extension() != ".png") continue;
      const std::string name = path.stem().string();
      if (name.empty() || !protocol::valid_utf8(name)) return fail("Nome de imagem inválido");
      auto image = Image::load(path);
      if (!image) return image.error();
      images.emplace_back(name, std::move(*image));
    }
    // A failed increment also turns the iterator into the end one, so the loop stops as if the
    // folder were finished. Only the error code tells a partial listing from a whole one.
    if (ec) return fail((project / UI_IMAGES_PATH).string() + ": " + describe_errno(ec.value()));
  }
  // Folder listings come in no set order; sorting by name gives the same image order on every run.
  std::sort(images.begin(), images.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return assemble(std::move(*map), std::move(*entities), std::move(*catalog), std::move(*atlas),
                  std::move(*font), std::move(images));
}

Result<Assets> Assets::load_embedded() {
  auto map = protocol::load_map(embedded_file("map"));
  if (!map) return fail("mapa embutido: " + map.message());
  auto entities = parse_json(embedded_file("entities"));
  if (!entities) return entities.error();
  auto catalog = parse_json(embedded_file("atlas_index"));
  if (!catalog) return catalog.error();
  auto atlas = Image::decode(embedded_file("atlas_image"));
  if (!atlas) return atlas.error();
  auto font = FontAtlas::build(embedded_file("ui_font"));
  if (!font) return font.error();
  std::vector<std::pair<std::string, Image>> images;
  // Images keep the order of the table's rows, with no sorting here.
  for (std::size_t i = 0; i < embedded::ui_images_count; ++i) {
    auto image = Image::decode(embedded::ui_images[i].data);
    if (!image) return fail(std::string(embedded::ui_images[i].name) + ": " + image.message());
    images.emplace_back(embedded::ui_images[i].name, std::move(*image));
  }
  return assemble(std::move(*map), std::move(*entities), std::move(*catalog), std::move(*atlas),
                  std::move(*font), std::move(images));
}

// Gives an object keyed by image name: a 32 by 16 image "icon" becomes icon: {width: 32, height:
// 16}.
Value Assets::image_sizes() const {
  Object out;
  for (const auto& [name, image] : ui_images) {
    Object size;
    size.set("width", Value(image.width));
    size.set("height", Value(image.height));
    out.set(name, Value(std::move(size)));
  }
  return Value(std::move(out));
}

// Names keep the order of ui_images, so position i in the result belongs to the image at position
// i.
std::vector<std::string> Assets::image_names() const {
  std::vector<std::string> names;
  names.reserve(ui_images.size());
  for (const auto& entry : ui_images) names.push_back(entry.first);
  return names;
}

}  // namespace duskmoor::engine
