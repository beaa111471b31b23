#pragma once
// Turning a list of draw commands into triangles, grouped in runs that share
// one texture, so that each run is one geometry call. Pure: the SDL side
// (draw.cpp) only submits the runs built here.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/frame.hpp"
#include "engine/text.hpp"
#include "engine/viewport.hpp"

namespace duskmoor::engine {

// Same layout as the renderer's own vertex record (position, float colour,
// texture coordinates), so a run is submitted without copying.
struct Vertex {
  float x, y;
  float r, g, b, a;
  float u, v;
};

enum class TextureKind : std::uint8_t { None, Atlas, Font, Image };

struct TextureGroup {
  TextureKind kind = TextureKind::None;
  std::uint32_t image = 0;  // index into the UI image list, for Image
  bool operator==(const TextureGroup&) const = default;
};

// A run of consecutive vertices drawn with one texture.
struct Run {
  TextureGroup group;
  std::size_t first = 0;
  std::size_t count = 0;
};

// Appends two triangles: TL, TR, BL then TR, BR, BL.
void quad(std::vector<Vertex>& out, const Transform& t, float x, float y, float w, float h,
          const std::array<float, 8>& uv, const std::array<float, 4>& color);

// What the commands refer to besides the atlas: the UI font and the names of
// the UI images (in texture order).
struct DrawResources {
  const FontAtlas* font = nullptr;
  std::span<const std::string> image_names;
};

// Reused across lists and frames so steady-state drawing allocates nothing.
class Batcher {
 public:
  // Replaces the vertices and runs with those of `commands`.
  void build(const std::vector<Command>& commands, const Transform& t, const DrawResources& resources);

  const std::vector<Vertex>& vertices() const { return vertices_; }
  const std::vector<Run>& runs() const { return runs_; }

 private:
  void switch_to(TextureGroup group);
  void pixel_text(const Command& c, const Transform& t);
  void font_text(const Command& c, const Transform& t, const FontAtlas& font);

  std::vector<Vertex> vertices_;
  std::vector<Run> runs_;
  TextureGroup current_;
};

}  // namespace duskmoor::engine
