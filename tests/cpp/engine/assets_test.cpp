/*
 * Checks PNG decoding to RGBA pixels and the loading of a whole project, from a folder or from
 * embedded data. The Png tests read single fixture images, good and bad. The Project tests each
 * work on their own temporary copy of the fixture project, change files in it through write, then
 * call load and inspect either the loaded assets or the exact error text. Since a load reads the
 * folder as it stands at that moment, every change has to come before the load that should see it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/assets.hpp"
#include "engine/image.hpp"
#include "protocol/json.hpp"

namespace duskmoor::engine {
namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = DUSKMOOR_SOURCE_DIR;
const fs::path FIXTURES = SOURCE / "tests/fixtures/engine";

// A failed load is reported here without stopping the test, and the empty vector then makes the
// caller's pixel comparison fail too. The conditional asks for message() just when there is an
// error to show.
std::vector<std::uint8_t> decode(const char* name) {
  auto image = Image::load(FIXTURES / "png" / name);
  EXPECT_TRUE(image.ok()) << name << ": " << (image.ok() ? "" : image.message());
  return image.ok() ? image->pixels : std::vector<std::uint8_t>{};
}

TEST(Png, ConversionsToRgba) {
  using P = std::vector<std::uint8_t>;
  // 2-bit palette with transparency for the first three entries.
  EXPECT_EQ(decode("palette2_trns.png"), (P{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 255}));
  // 1-bit grey expands to 0/255 with opaque alpha.
  EXPECT_EQ(decode("grey1.png"), (P{255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                    0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
  // 16-bit grey with alpha: equal R, G, B and the high bytes.
  EXPECT_EQ(decode("grey16_alpha.png"), (P{0x12, 0x12, 0x12, 0xAB, 0xFF, 0xFF, 0xFF, 0x00}));
  // A tRNS colour makes that RGB colour transparent.
  EXPECT_EQ(decode("rgb_trns.png"), (P{1, 2, 3, 0, 4, 5, 6, 255}));
  EXPECT_EQ(decode("rgba.png"), (P{9, 8, 7, 6}));
}

TEST(Png, Failures) {
  auto broken = Image::load(FIXTURES / "png/broken.png");
  ASSERT_FALSE(broken.ok());
  // rfind with position 0 can match at the very start and nowhere else, so this tests the prefix
  // and leaves the decoder's own detail after it free.
  EXPECT_EQ(broken.message().rfind("PNG inválido: ", 0), 0u) << broken.message();
  auto missing = Image::load(FIXTURES / "png/nada.png");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), (FIXTURES / "png/nada.png").string() + ": arquivo ou pasta não encontrado");
  // A header that claims 65536 x 65536 is refused before anything is allocated.
  std::string huge = "\x89PNG\r\n\x1a\n";
  const unsigned char ihdr[] = {0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 1, 0, 0, 0, 1, 0, 0, 8, 6, 0, 0, 0,
                                0x14, 0x1a, 0x26, 0x55};
  // The size is passed because the array holds zero bytes, and a plain C string append would stop
  // at the first of them. At four bytes a pixel the claimed picture would take 65536 * 65536 * 4
  // bytes, which is 16 GiB, far over the 64 MiB named in the message.
  huge.append(reinterpret_cast<const char*>(ihdr), sizeof ihdr);
  auto big = Image::decode(huge);
  ASSERT_FALSE(big.ok());
  EXPECT_NE(big.message().find("64 MiB"), std::string::npos) << big.message();
}

// A temporary project folder made from the fixture set plus the UI font.
class Project : public ::testing::Test {
 protected:
  // The process id and the test name keep folders apart when several test processes run together.
  // remove_all clears what an earlier run with the same id may have left, and the fonts folder is
  // made before copy_file, which creates no parent folders.
  void SetUp() override {
    root = fs::temp_directory_path() / ("duskmoor-assets-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::copy(FIXTURES / "project", root, fs::copy_options::recursive);
    fs::create_directories(root / "assets/fonts");
    fs::copy_file(SOURCE / UI_FONT_PATH, root / UI_FONT_PATH);
  }
  void TearDown() override { fs::remove_all(root); }

  // The lookup passed to Assets::load answers from vars in place of the process environment, so
  // variables set on the machine can't change a result. The map is captured by value, and a name
  // that isn't in it gives nullopt, as an unset variable would.
  Result<Assets> load(std::map<std::string, std::string> vars = {}) {
    return Assets::load(root, [vars](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    });
  }

  // Replaces the whole file if it exists and creates its parent folders if needed. The stream is a
  // temporary, so it is flushed and closed at the end of the statement and a load right after sees
  // the full text.
  void write(const fs::path& rel, std::string_view text) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary) << text;
  }

  fs::path root;
};

TEST_F(Project, LoadsEverything) {
  auto a = load();
  ASSERT_TRUE(a.ok()) << a.message();
  EXPECT_EQ(a->map.find("name")->as_string(), "Campo de teste");
  EXPECT_EQ(a->catalog.find("format")->as_string(), "duskmoor.atlas");
  EXPECT_EQ(a->atlas.width, 64u);
  EXPECT_EQ(a->atlas.height, 32u);
  ASSERT_EQ(a->ui_images.size(), 15u);
  // Sorted by name, not in the embedded order.
  EXPECT_EQ(a->ui_images[0].first, "background");
  EXPECT_EQ(a->ui_images[5].first, "duskmoor_lettering");
  const Value sizes = a->image_sizes();
  // Ties the two views of one image together: the size looked up by name must be that of entry 9
  // in the sorted list.
  EXPECT_EQ(sizes.find("gear")->find("width")->as_uint(), a->ui_images[9].second.width);
  EXPECT_GT(a->font.height(), 0u);
}

// A missing folder is accepted and gives no images, and image_sizes must still be an object, not
// null. With files present, the name is the file name without its extension.
TEST_F(Project, UiImagesFolder) {
  fs::remove_all(root / UI_IMAGES_PATH);
  auto none = load();
  ASSERT_TRUE(none.ok()) << none.message();
  EXPECT_TRUE(none->ui_images.empty());
  EXPECT_TRUE(none->image_sizes().is_object());
  EXPECT_TRUE(none->image_sizes().as_object().empty());

  fs::create_directories(root / UI_IMAGES_PATH);
  fs::copy_file(FIXTURES / "png/rgba.png", root / UI_IMAGES_PATH / "logo.PNG");
  fs::copy_file(FIXTURES / "png/rgba.png", root / UI_IMAGES_PATH / "gem.png");
  write(fs::path(UI_IMAGES_PATH) / "notes.txt", "x");
  auto some = load();
  ASSERT_TRUE(some.ok()) << some.message();
  // Of logo.PNG, gem.png and notes.txt one image is left, so the extension is matched with its
  // case and other files are passed over without an error.
  ASSERT_EQ(some->ui_images.size(), 1u);
  EXPECT_EQ(some->ui_images[0].first, "gem");

  // A file that has the right extension but doesn't decode fails the whole load; it isn't skipped
  // like notes.txt.
  write(fs::path(UI_IMAGES_PATH) / "bad.png", "nope");
  auto bad = load();
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.message().rfind("PNG inválido: ", 0), 0u) << bad.message();
}

// Both variables are set in the first load to show that DUSKMOOR_MAP wins. It holds a path
// relative to the project root, while the second load gives WRENHOLT_MAP a path that already
// includes the root, so both forms are covered.
TEST_F(Project, MapPathFromTheEnvironment) {
  const std::string other = R"({"format":"duskmoor.map","version":2,"name":"Outro","start":{},"floors":[],"spawns":[]})";
  write("maps/outro.json", other);
  // The replacement works on a copy, so other keeps its text; 5 is the length of "Outro".
  write("maps/terceiro.json", std::string(other).replace(other.find("Outro"), 5, "Terceiro"));
  auto relative = load({{"DUSKMOOR_MAP", "maps/outro.json"}, {"WRENHOLT_MAP", "maps/terceiro.json"}});
  ASSERT_TRUE(relative.ok()) << relative.message();
  EXPECT_EQ(relative->map.find("name")->as_string(), "Outro");
  auto fallback = load({{"WRENHOLT_MAP", (root / "maps/terceiro.json").string()}});
  ASSERT_TRUE(fallback.ok()) << fallback.message();
  EXPECT_EQ(fallback->map.find("name")->as_string(), "Terceiro");
  auto missing = load({{"DUSKMOOR_MAP", "maps/nada.json"}});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), (root / "maps/nada.json").string() + ": arquivo ou pasta não encontrado");
  write("maps/quebrado.json", "{");
  auto broken = load({{"DUSKMOOR_MAP", "maps/quebrado.json"}});
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.message().rfind((root / "maps/quebrado.json").string() + ": JSON inválido", 0), 0u)
      << broken.message();
}

TEST_F(Project, AtlasMustMatchItsIndex) {
  // 64.0 equals 64 as a number but is written as a float, and the check must refuse it. The same
  // index with 64 passes, and one without a height fails. The atlas image gets a size and no
  // pixels, as the check needs nothing more.
  auto index = parse_json(std::string_view(R"({"atlas":{"width":64.0,"height":32}})"));
  ASSERT_TRUE(index.ok());
  Image atlas;
  atlas.width = 64;
  atlas.height = 32;
  EXPECT_EQ(check_atlas(*index, atlas).message(), "Atlas e índice incompatíveis: rode node tools/build-atlas.mjs");
  EXPECT_TRUE(check_atlas(*parse_json(std::string_view(R"({"atlas":{"width":64,"height":32}})")), atlas).ok());
  EXPECT_FALSE(check_atlas(*parse_json(std::string_view(R"({"atlas":{"width":64}})")), atlas).ok());

  // The same refusal through a full load: the index now says 65 while the atlas picture is 64
  // wide.
  write(ATLAS_INDEX_PATH, R"({"atlas":{"width":65,"height":32}})");
  auto a = load();
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.message(), "Atlas e índice incompatíveis: rode node tools/build-atlas.mjs");
}

TEST_F(Project, MissingFilesNameTheirPath) {
  fs::remove(root / ENTITIES_PATH);
  auto a = load();
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.message(), (root / ENTITIES_PATH).string() + ": arquivo ou pasta não encontrado");
  // The entities file is put back first so that the font is the one missing file in the next load.
  // Its error shows the path relative to the project, unlike the full path expected above.
  write(ENTITIES_PATH, "{}");
  fs::remove(root / UI_FONT_PATH);
  a = load();
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.message(), std::string(UI_FONT_PATH) + ": arquivo ou pasta não encontrado");
}

// Embedded images keep the order of EMBEDDED_UI_IMAGES, whereas a load from a folder sorts them by
// name. Fifteen members in image_sizes also prove the names distinct, since duplicates would share
// one member.
TEST(EmbeddedAssets, FifteenImagesInOrder) {
  auto a = Assets::load_embedded();
  ASSERT_TRUE(a.ok()) << a.message();
  ASSERT_EQ(a->ui_images.size(), 15u);
  for (std::size_t i = 0; i < 15; ++i) EXPECT_EQ(a->ui_images[i].first, EMBEDDED_UI_IMAGES[i]);
  EXPECT_EQ(a->image_sizes().as_object().size(), 15u);
  EXPECT_TRUE(a->map.find("floors") != nullptr);
  EXPECT_EQ(a->catalog.find("atlas")->find("width")->as_uint(), a->atlas.width);
}

}  // namespace
}  // namespace duskmoor::engine
