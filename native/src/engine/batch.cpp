/*
 * Flattens draw commands into one vertex list plus the runs that split it by texture, keeping
 * command order so later commands cover earlier ones. build walks the commands, lets switch_to
 * open or relabel a run when the texture changes, appends quads, then refreshes the last run's
 * count. Glyphs, rects and pictures all go through quad, which applies the transform and colour.
 * The open run is the last one in runs_, and current_ has to match its group.
 */
#include "engine/batch.hpp"

#include "engine/pixel_font.hpp"

namespace duskmoor::engine {

namespace {
// Filler for flat-coloured quads: they land in None runs, which Drawer::commands submits without
// texture coordinates.
constexpr std::array<float, 8> NO_UV{};
}

void quad(std::vector<Vertex>& out, const Transform& t, float x, float y, float w, float h,
          const std::array<float, 8>& uv, const std::array<float, 4>& color) {
  const float x0 = t.ox + x * t.scale;
  const float y0 = t.oy + y * t.scale;
  const float x1 = t.ox + (x + w) * t.scale;
  const float y1 = t.oy + (y + h) * t.scale;
  // Command colours run from 0 to 255 and vertices from 0 to 1, so 51 becomes 0.2.
  const float r = color[0] / 255.0f, g = color[1] / 255.0f, b = color[2] / 255.0f, a = color[3] / 255.0f;
  const Vertex tl{x0, y0, r, g, b, a, uv[0], uv[1]};
  const Vertex tr{x1, y0, r, g, b, a, uv[2], uv[3]};
  const Vertex bl{x0, y1, r, g, b, a, uv[4], uv[5]};
  const Vertex br{x1, y1, r, g, b, a, uv[6], uv[7]};
  out.insert(out.end(), {tl, tr, bl, tr, br, bl});
}

void Batcher::switch_to(TextureGroup group) {
  if (group == current_) return;
  current_ = group;
  // A group that collected nothing yet is simply relabelled: no empty call.
  if (!runs_.empty() && runs_.back().count == 0) {
    runs_.back().group = group;
    return;
  }
  runs_.push_back(Run{group, vertices_.size(), 0});
}

void Batcher::pixel_text(const Command& c, const Transform& t) {
  const float s = c.scale;
  std::size_t i = 0;
  // i counts characters, not bytes, and also moves on at `continue`, so a character without a
  // glyph leaves a blank cell.
  for (std::size_t pos = 0; pos < c.text.size(); ++i) {
    const pixel_font::Glyph* g = pixel_font::glyph(next_utf8(c.text, pos));
    if (g == nullptr) continue;
    const float cell = c.x + static_cast<float>(pixel_font::ADVANCE * i) * s;
    for (int row = 0; row < pixel_font::CELL_HEIGHT; ++row) {
      for (int col = 0; col < pixel_font::CELL_WIDTH; ++col) {
        if (!pixel_font::lit(*g, col, row)) continue;
        quad(vertices_, t, cell + static_cast<float>(col) * s, c.y + static_cast<float>(row) * s, s, s, NO_UV,
             c.color);
      }
    }
  }
}

void Batcher::font_text(const Command& c, const Transform& t, const FontAtlas& font) {
  const float aw = static_cast<float>(font.width());
  const float ah = static_cast<float>(font.height());
  const float s = c.scale;
  float pen = c.x;
  for (std::size_t pos = 0; pos < c.text.size();) {
    const Glyph* g = font.glyph(next_utf8(c.text, pos));
    // Unlike in pixel_text, a character without a glyph takes no room: the pen stays put.
    if (g == nullptr) continue;
    // A glyph with an empty bitmap draws nothing but still advances the pen.
    if (g->bitmap_width > 0 && g->bitmap_height > 0) {
      // In an atlas 256 wide, a bitmap 16 wide at x 64 spans u from 0.25 to 0.3125.
      const float u0 = static_cast<float>(g->atlas_x) / aw;
      const float v0 = static_cast<float>(g->atlas_y) / ah;
      const float u1 = static_cast<float>(g->atlas_x + g->bitmap_width) / aw;
      const float v1 = static_cast<float>(g->atlas_y + g->bitmap_height) / ah;
      quad(vertices_, t, pen + g->offset_x * s, c.y + g->offset_y * s, g->width * s, g->height * s,
           {u0, v0, u1, v0, u0, v1, u1, v1}, c.color);
    }
    pen += g->advance * s;
  }
}

void Batcher::build(const std::vector<Command>& commands, const Transform& t, const DrawResources& resources) {
  vertices_.clear();
  runs_.clear();
  current_ = TextureGroup{};
  // This opening run keeps runs_.back() valid for the whole loop and agrees with the freshly reset
  // current_.
  runs_.push_back(Run{current_, 0, 0});
  for (const Command& c : commands) {
    switch (c.kind) {
      case Command::Kind::Rect:
        switch_to({TextureKind::None, 0});
        quad(vertices_, t, c.x, c.y, c.w, c.h, NO_UV, c.color);
        break;
      case Command::Kind::Sprite:
        switch_to({TextureKind::Atlas, 0});
        quad(vertices_, t, c.x, c.y, c.w, c.h, c.uv, c.color);
        break;
      case Command::Kind::Image: {
        // An unknown image name draws nothing; it is not an error.
        std::uint32_t index = 0;
        while (index < resources.image_names.size() && resources.image_names[index] != c.text) ++index;
        if (index == resources.image_names.size()) break;
        switch_to({TextureKind::Image, index});
        quad(vertices_, t, c.x, c.y, c.w, c.h, c.uv, c.color);
        break;
      }
      case Command::Kind::Text:
        if (c.ui_font) {
          if (resources.font == nullptr) break;
          switch_to({TextureKind::Font, 0});
          font_text(c, t, *resources.font);
        } else {
          switch_to({TextureKind::None, 0});
          pixel_text(c, t);
        }
        break;
    }
    runs_.back().count = vertices_.size() - runs_.back().first;
  }
  // switch_to never pushes past an empty run, so only the last one can be empty; an empty command
  // list ends with no runs.
  if (runs_.back().count == 0) runs_.pop_back();
}

}  // namespace duskmoor::engine
